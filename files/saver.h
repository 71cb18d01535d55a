// Saves the boxes' files and the settings file. A change asks for a save and goes on; the saver
// makes the saves of each file in the order they were asked for, on a thread of its own once
// started (until then, and in most tests, on the asking thread before the call returns).
//
// Saves of one file that wait together cost one write: a whole write reads the box's bytes when it
// is made, not when it was asked for, so a burst of keystrokes costs one write of the latest bytes;
// appends that wait together are added in one go. A whole write under way is abandoned, leaving the
// file as it was, when a newer whole write of the same file comes to wait and nothing waits for the
// older one, so that the last keystroke of a burst waits for one write, not for the end of an older
// one first; but never once the oldest change it carries has waited a second, so that steady typing
// still reaches the file. The file equals the box whenever the saver is idle and no save failed.
//
// A file whose last write failed (another program holds it, writing is denied, the disk is full)
// is written again every few seconds, with the bytes of the latest content asked for it, until a
// write gets through or a newer save of the file takes over; so the file reaches what the box
// holds soon after the other program lets go, with no change needed. Such a retry is not a save
// asked for: Idle, After and Wait don't wait for it.
//
// No write replaces a version of a file that this process has not seen: a file that another
// program changed since this process last read or wrote it is first copied to a new file beside
// it (jg-1.txt.其他程序改过-20261214-093000.txt, the time that version was saved), and the write's
// report names the copy. Where no copy can be made, the write fails (and is tried again).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "files/file_content.h"
#include "files/text_file.h"
#include "text/text.h"

namespace kw {

class Saver {
 public:
  struct Outcome {
    bool ok = false;         // the file holds what the save asked for
    bool whole = false;      // the file was written whole (else extended by an append)
    uint64_t contentId = 0;  // the content whose bytes were saved (FileContent::id)
    // The write was a retry of a failed one. A retry is reported only when it gets through, or
    // when it kept another program's version: its failure was told already.
    bool retried = false;
    // The write failed because another program holds the file open (it is tried again).
    bool held = false;
    // The copy of another program's version of the file made before the write, as the tool names
    // it to the user (data\jg-1.txt.其他程序改过-...txt); empty when there was none.
    Text otherKept = {};
  };
  // Told what became of each write, on the thread that made it (the saver's, once started).
  using Report = std::function<void(const Outcome&)>;

  // How long the oldest change of a whole write under way may have waited for the write still to
  // be abandoned for a newer one.
  static constexpr std::chrono::milliseconds kPatience{1000};
  // How long after a failed write the file is written again.
  static constexpr std::chrono::milliseconds kRetry{3000};

  explicit Saver(std::chrono::milliseconds patience = kPatience,
                 std::chrono::milliseconds retry = kRetry)
      : patience_(patience), retry_(retry) {}
  // Makes every save still asked for, then stops the thread.
  ~Saver();
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  // From now on saves are made on the saver's own thread. False when no thread could be started:
  // the saves are then still made, on the asking thread.
  bool StartThread();

  // The file at path is to hold content's bytes as they are when the save is made.
  void SaveWhole(const Text& path, std::shared_ptr<FileContent> content, Report report);
  // content (now at `version`, sizeAfter bytes long) got `bytes` added at its end: the file is
  // extended by them when it is still what this process wrote last, else written whole.
  void SaveAppend(const Text& path, std::string_view bytes, size_t sizeAfter,
                  std::shared_ptr<FileContent> content, uint64_t version, Report report);

  // The saves waiting for the file at path are made before every save asked from now on, of any
  // file: a file whose saves wait ahead of them takes no later change into those saves. A record
  // that must never fall behind the file it describes asks for its save, then this. A whole write
  // of that file is never abandoned for a newer one, which would leave the saves between them
  // ahead of it.
  void KeepAhead(const Text& path);
  // Saves asked from now on, of any file, are made after every save waiting now.
  void Fence();
  // Removes the file at path once every save asked before is made; saves asked later, of any
  // file, come after the removal, and a failed write of it waiting to be tried again is given up.
  void Remove(const Text& path);

  // Boxes of up to `bytes` bytes are shown now (a category was loaded), the longest one saved to
  // the file at path: the room the saver copies a box into before writing it is made that large
  // and resident on the saver's thread, so that neither the first save nor the box's change it
  // copies from waits for fresh memory; room kept for much longer boxes is let go. Saves copy
  // into that room, never shrinking it; one that finds it too small makes larger room, before the
  // box is read. The file at path is read into the room once, so that the system has copied
  // into it before the first save copies from it. Nothing without the saver's thread.
  void Reserve(const Text& path, size_t bytes);

  // Runs fn once every save asked for before has been made and reported: on the saver's thread,
  // or at once before the call returns when there is no such thread.
  void After(std::function<void()> fn);
  // Returns once every save asked for before has been made and reported. A report may call the
  // window, so the window's thread waits only while it keeps serving its calls.
  void Wait();
  // Nothing waits to be saved and nothing is being saved.
  bool Idle() const;
  // What the file at path holds once the saves asked for it are made: the bytes of the content
  // saved last, and that content's id (FileContent::id); no bytes when no save of it waits.
  struct Waiting {
    std::shared_ptr<const Text> bytes;
    uint64_t contentId = 0;
    bool failed = false;  // the bytes are those of a failed write that waits to be tried again
  };
  Waiting PendingSave(const Text& path) const;
  // The bytes alone; null when none waits.
  std::shared_ptr<const Text> Pending(const Text& path) const { return PendingSave(path).bytes; }

  // The files whose last write failed and waits to be tried again, by their one name (FileName),
  // each with the bytes it is to hold.
  struct Unsaved {
    Text path;
    std::shared_ptr<const Text> bytes;
  };
  std::vector<Unsaved> Failed() const;
  // Tries every failed write again now, rather than at its time: on the saver's thread (Idle is
  // false until they are made), or before the call returns when there is no such thread.
  void RetryNow();
  // From now on failed writes are tried again only by RetryNow (the close tries them itself).
  void RetryOnlyWhenAsked();
  // Gives up every failed write, returning what Failed would: none is tried again (their bytes
  // are kept elsewhere). A newer save of such a file is made as usual.
  std::vector<Unsaved> TakeFailed();

  // The copies of other programs' versions made since the last call (for the close's message).
  struct OtherKept {
    Text path;  // the file, by its one name (FileName)
    Text copy;  // the copy, as the tool names it to the user
  };
  std::vector<OtherKept> TakeOthersKept();

 private:
  struct Append {
    // The bytes in the pieces they were asked with: joining them as more come would copy a long
    // run of appends again and again on the asking thread; the saver joins them once.
    std::vector<Text> pieces;
    size_t sizeAfter = 0;
    std::shared_ptr<FileContent> content;
    uint64_t version = 0;
  };
  // What one file waits for: a whole write (of `whole`'s bytes when made) and the appends after it.
  struct FileSaves {
    Text path;
    // When the oldest change these saves carry was asked for (an abandoned write's, carried on).
    std::chrono::steady_clock::time_point asked;
    std::shared_ptr<FileContent> whole;
    std::vector<Append> appends;
    Report report;
    bool retry = false;  // a failed write tried again, and nothing asked for since
    Text otherKept;      // another program's version kept by a write abandoned since
    // Saves asked later go into saves of their own, behind what was asked in between (KeepAhead).
    bool sealed = false;
    bool ahead = false;  // made ahead of later saves of other files: never abandoned
    // The whole write's bytes as they were when these saves were sealed: a sealed whole write
    // writes them, not the content's later bytes, which may carry changes that are to come after a
    // save kept ahead (a crawl's block whose record entry is not written yet).
    FileContent::Snapshot sealedWhole;
  };
  // A file whose last write failed: the content whose bytes it is to hold, and when to try again.
  struct Retry {
    std::shared_ptr<FileContent> content;
    Report report;
    std::chrono::steady_clock::time_point due;
  };
  // One entry of the queue: the saves of a file, a function run after what came before, or the
  // room to make (Reserve).
  struct Entry {
    std::shared_ptr<FileSaves> saves;
    std::function<void()> after;
    size_t room = 0;
    Text roomPath;  // the longest box's file, read into the room once it is made
  };

  void Ask(const Text& path, const std::shared_ptr<FileContent>& content,
           const std::function<void(FileSaves&)>& merge, Report report);
  // Makes the saves, copying the box's bytes into room. Returns the content whose write failed
  // last, when the file did not get the bytes asked for (null when it did, or when the saves were
  // abandoned for newer ones).
  std::shared_ptr<FileContent> Make(FileSaves& saves, Text& room);
  // What a file's saves left (the result of Make): a failed write waits to be tried again, unless
  // a newer save of the file waits already. With mutex_ held.
  void Settle(const FileSaves& saves, std::shared_ptr<FileContent> failed);
  // Queues the failed writes that are due (all with `all`) as saves of their own. With mutex_ held.
  void QueueRetries(bool all);
  // Makes failed writes due now on the asking thread (no saver's thread).
  void RetryHere();
  // The saves that try a failed write again.
  static FileSaves RetrySaves(const Text& path, Retry&& retry);
  // Makes saves on the asking thread (no saver's thread), with lock (of mutex_) held on the way in
  // and out but not while the file is written, and settles what they left.
  void MakeHere(FileSaves& saves, std::unique_lock<std::mutex>& lock);
  // Gives room (kept on the saver's thread) `bytes` bytes and some to spare, or lets go of room
  // far larger than that.
  static void Fit(Text& room, size_t bytes);
  // Seals the waiting saves that stand in the queue before `until` (all of them when null). With
  // mutex_ held.
  void Seal(const FileSaves* until);
  // Whether the whole write of saves under way is to be abandoned (see the top of this file).
  bool Superseded(const FileSaves& saves);
  // Gives the copy of another program's version that an abandoned write of saves made to the
  // newer saves of the file that abandoned it, which tell it.
  void CarryOtherKept(const FileSaves& saves, const Text& copy);
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Entry> queue_;
  // By the file's one name (FileName), whatever form of its path the saves were asked with.
  std::map<Text, std::shared_ptr<FileSaves>> waiting_;   // not yet taken
  std::map<Text, std::shared_ptr<FileContent>> latest_;  // until saved
  std::map<Text, int> outstanding_;                      // entries not done
  std::map<Text, Retry> retries_;                        // files whose last write failed
  // Files kept ahead (KeepAhead): their whole writes are never abandoned, also one the saver's
  // thread took up before KeepAhead was asked.
  std::set<Text> keptAhead_;
  const std::chrono::milliseconds patience_;
  const std::chrono::milliseconds retry_;
  bool busy_ = false;
  bool stopping_ = false;
  bool retryOnTime_ = true;
  std::vector<OtherKept> othersKept_;
  std::thread thread_;
  Text room_;  // the saver's thread's: where a whole write copies the box's bytes
};

// The file at path as the saves asked for it will leave it: the bytes of its waiting saves, else
// what the disk holds (ReadTextFile). Where they are the bytes of a failed write, the result also
// says whether the file is held or read-only now. *carried, when given, is set to the content whose
// waiting saves gave the text, else 0.
ReadResult ReadAsSaved(const Saver& saver, const Text& path, uint64_t* carried = nullptr);

}  // namespace kw
