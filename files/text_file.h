// The only way the tool reads and writes files. Files are read whole and written whole, as the
// bytes of their text: no byte-order mark, no terminating NUL, no line-end translation.
//
// A whole write never leaves a torn file: the text goes to a temporary file in the same folder,
// is flushed to the disk, then replaces the old one, and the folder is flushed after the rename. A
// change that only appended bytes may extend the file instead, when the file on disk is still
// exactly what this process wrote last.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "files/file_names.h"
#include "text/text.h"

namespace kw {

struct ReadResult {
  Text text;            // the bytes up to the first NUL or 0x1A (lead-byte rule applies)
  bool opened = false;  // false: missing or unreadable file; the text is then empty
  // Why the file was not opened, when it was not: nothing stands at the path (a file may be
  // created there), or something stands there that can't be read as a file (no read permission
  // for its owner, a folder, a read error).
  bool missing = false;
  bool unreadable = false;
  // A file that was read whole but can't be written now: another program holds it open without
  // sharing writing (held), or its permissions or read-only attribute deny writing (readOnly).
  // Its saves are tried all the same and fail until that changes.
  bool held = false;
  bool readOnly = false;
};

// Reads the file at path (backslashes are folder separators; relative to the working directory).
// A long file's text gets room to grow (ReadCapacity).
ReadResult ReadTextFile(const Text& path);
// What ReadTextFile would find of the file at path, without reading its bytes (no text).
ReadResult LookAtFile(const Text& path);
// The room a text of `size` bytes read for a box is given: a long one an eighth more, memory that
// is only address space until it is written, so that the box's first edits grow the text where it
// is rather than copying it.
size_t ReadCapacity(size_t size);

// Reads the start of the file at path into room, as much as room holds without growing; room is
// left empty when the path names no readable file. Never waits on a FIFO or device.
void ReadIntoRoom(const Text& path, Text& room);

// Replaces the file at path by content. False when nothing was written: empty path, missing
// folder, read-only file. Never creates a folder; keeps the file's permissions.
bool WriteTextFile(const Text& path, std::string_view content);

// What became of a whole write that may be abandoned. Held: not written because another program
// holds the file open without letting it be written or replaced (tried again, it may get through).
enum class Written { Yes, No, Held, Abandoned };
// Called before a write replaces a version of the file that this process has not seen: the file
// at the native path `target` is not what this process last read (ReadTextFile) or wrote there.
// Keeps that version (say, as a copy beside it); false refuses the write, which then fails and
// leaves the file as it is. A file that is gone is no such version: there is nothing to keep.
using KeepOtherVersion = std::function<bool(const std::string& target)>;
// The saver's whole write: as WriteTextFile, asking `abandon` while the bytes go out to the
// temporary file and are flushed to the disk. Once it answers true the write stops before anything
// replaces the file: the temporary file is removed and the file stays as it was. A write that must
// overwrite the file where it stands is never abandoned, since that would leave it torn. The file
// it replaced is kept open until LetReplacedFileGo. With keepOther, a file that another program
// changed since this process last read or wrote it (its identity, size or times differ from what
// they were then) is given to keepOther before anything is written.
Written WriteTextFile(const Text& path, std::string_view content,
                      const std::function<bool()>& abandon, const KeepOtherVersion& keepOther = {});
// A long write abandoned while its bytes were flushed to the disk leaves the flush to finish on
// its own, which then removes the temporary file. Returns once every such flush has finished.
void FinishAbandonedWrites();
// The saver's whole write keeps the file it replaced open, so that freeing that file's room on the
// disk is not part of the write; the next such write or this call lets it go.
void LetReplacedFileGo();

// Adds appended at the end of the file at path when the file is the one this process wrote last
// (same file, size and times, unchanged since) and its size plus the appended bytes is sizeAfter.
// Returns false, having changed nothing, when that does not hold: the caller then writes whole.
// The added bytes are flushed to the disk before it returns.
bool AppendTextFile(const Text& path, std::string_view appended, size_t sizeAfter);

// Removes the file at path, if it is there, and makes the removal durable; the record of what
// this process wrote to it last is forgotten. False when a file stays there.
bool RemoveTextFile(const Text& path);

// Writes content to a new file at the native path `native`, never replacing anything that stands
// there: created, written, flushed to the disk; readable and writable by its owner alone when
// `privately` is set (where the system has permission bits). False, leaving nothing behind, when
// it can't be made; errno is then EEXIST when the name is taken.
bool WriteNewFile(const std::string& native, std::string_view content, bool privately = false);
// The same with the bytes of the file at the native path `source`, exactly as they are (a NUL
// does not end them).
bool CopyToNewFile(const std::string& source, const std::string& native, bool privately = false);

// Closes the descriptors kept open for appends; a later append opens its file again. On Windows a
// folder can't be removed while a file in it is open: tests call this before removing theirs.
void CloseKeptFiles();

// The text of a file's bytes as ReadTextFile makes it: up to the first NUL or 0x1A, where a
// byte of 0x80 or above carries the byte after it unless that byte is a NUL.
Text FileBytesToText(std::string_view bytes);

}  // namespace kw
