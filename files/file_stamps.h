// What reading and writing files share about the files this process has seen: the stamp of each
// file as it was last read or written here, kept in one book for the process. For the file code's
// own sources only.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "files/file_layer.h"
#include "files/file_system.h"

namespace kw {

// What a file looked like when this process last read it or right after it last wrote it. A file
// that still looks so holds exactly the bytes read or written then: any other writer changes the
// inode (replacing the file), the size, or the modification and change times.
using sys::FileStatus;

struct Stamp {
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
};

inline Stamp StampOf(const FileStatus& st) {
  return {st.device, st.file, st.size, st.modified, st.changed};
}

inline bool Matches(const FileStatus& st, const Stamp& s) {
  return st.device == s.device && st.file == s.file && st.size == s.size &&
         st.modified == s.modified && st.changed == s.changed;
}

// Whether the file still holds the version the stamp was taken of, as far as another program's
// save shows: the same file, size and modification time. The change time is left out here: a
// change of the file's permissions or attributes alone (a chmod, a backup program's marks) is no
// other version of its bytes.
inline bool SameVersion(const FileStatus& st, const Stamp& s) {
  return st.device == s.device && st.file == s.file && st.size == s.size &&
         st.modified == s.modified;
}

// The stamps of the files this process read or wrote, by the path the caller named, each with the
// descriptor that appends to that file: kept open between appends so that a save after an append
// costs a stat and a write, not a path lookup to open and close the file every time. Every write
// and append holds the mutex from the check to the new record, so two threads can't interleave on
// one file's record.
struct Known {
  Stamp stamp;
  bool absent = false;      // nothing stood at the path when it was read
  bool ours = false;        // the stamp is of what this process wrote (else of what it read)
  uint64_t generation = 0;  // counts the records made, so that a read records only its own
  int appendFd = -1;
};

struct StampBook {
  std::mutex mutex;
  std::map<std::string, Known> files;
  uint64_t generations = 0;

  void Record(Known& known, const FileStatus& st, bool ours) {
    known.stamp = StampOf(st);
    known.absent = false;
    known.ours = ours;
    known.generation = ++generations;
  }
  // Closes the descriptor kept for appends. Some systems set a file's times when the last handle
  // that wrote it closes (Windows does): a file that was ours before the close is taken again
  // after it, so that the close does not look like another program's change.
  void CloseAppend(Known& known, const std::string& path) {
    if (known.appendFd < 0) return;
    FileStatus before, after;
    const bool wasOurs =
        known.ours && sys::StatusAt(path, before) && SameVersion(before, known.stamp);
    Files().Close(known.appendFd);
    known.appendFd = -1;
    if (wasOurs && sys::StatusAt(path, after) && after.file == before.file &&
        after.device == before.device && after.size == before.size)
      Record(known, after, true);
  }
};

inline StampBook& Book() {
  static StampBook book;
  return book;
}

}  // namespace kw
