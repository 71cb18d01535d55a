// What the file code needs of the operating system beyond the file layer's calls: a file's
// status, links, owners, folders, the working folder and the executable's folder. One file per
// system implements it (file_system_posix.cpp, file_system_windows.cpp); the logic above it is
// the same on both.
//
// Native paths are the system's own names as bytes: on Linux the bytes as they are, on Windows
// UTF-8 (the file code turns them into UTF-16 for the wide API). Folders are separated by '/'
// in native paths on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kw::sys {

// Whether native paths are UTF-8 (Windows) rather than the system's bytes as they are (Linux).
extern const bool kNativePathsAreUtf8;

// Flags for FileLayer::Open beyond the plain access and creation flags (O_RDONLY, O_WRONLY,
// O_RDWR, O_CREAT, O_EXCL, O_APPEND): 0 where the system has no such flag.
extern const int kNoInherit;  // the descriptor is not inherited by programs started later
extern const int kNoBlock;    // opening a FIFO or device does not wait

// What the tool needs to know of a file.
struct FileStatus {
  bool regular = false;  // a plain file (not a folder, link, FIFO or device)
  bool link = false;     // a symbolic link (only from LinkStatusAt)
  // Which file this is: two statuses with the same pair name the same file.
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  // Last change of the data, and of the data or the file's properties, in nanoseconds.
  int64_t modified = 0;
  int64_t changed = 0;
  // The owner's rights (Windows: a read-only file can't be written; everything can be read).
  bool ownerReads = false;
  bool ownerWrites = false;
  // Where the system has them: the permission bits (set-id bits included), owner and group.
  unsigned mode = 0;
  unsigned owner = 0;
  unsigned group = 0;
};

// The status of an open file; false (errno set) when the system can't tell.
bool StatusOf(int fd, FileStatus& status);
// The status of the file at a native path, links followed; false with errno set (ENOENT when
// nothing stands there).
bool StatusAt(const std::string& path, FileStatus& status);
// The same without following a link at the end of the path.
bool LinkStatusAt(const std::string& path, FileStatus& status);
// Whether the file at path, with that status, can be written by this process.
bool MayWrite(const std::string& path, const FileStatus& status);

// The file a native path finally names when it is a symbolic link (a path that is no link comes
// back as it is), so that a rewrite replaces the link's target and keeps the link.
std::string FollowLinks(std::string path);

// Gives the new file open as fd the owner and the permissions of the file (with status old) that
// it is about to replace; false when the permissions can't be set. Where the system has no
// owners or permission bits to carry over, it does nothing.
bool TakeOwnerAndMode(int fd, const FileStatus& old);

// A reference to the file at path that keeps the file (not its name) alive until ReleaseHeld,
// needing no permission on it; -1 where the system has none or it can't be made.
int HoldFile(const std::string& path);
void ReleaseHeld(int held);

// Makes a rename in folder (a native path ending in '/', or empty for the working folder)
// durable where the system needs that done apart from the rename itself.
void SyncFolder(const std::string& folder);

// Makes a long buffer's pages resident before it is first written, where the system can do
// that in one call. Best effort.
void Prefault(char* data, size_t size);

// read(2): bytes read, 0 at the end, -1 with errno set.
long long Read(int fd, void* data, size_t size);

// The names in a folder (a native path, empty for the working folder), "." and ".." left out.
std::vector<std::string> FolderNames(const std::string& folder);

// A number that tells this process from others running now.
uint64_t ProcessId();

// Makes the folder of the running executable the working folder; false when it can't.
bool EnterExecutableFolder();
// The working folder, as the tool names it in its own paths: GBK, with the system's separator
// ('/' on Linux, '\' on Windows); empty when it can't be read.
Text WorkingFolder();

// Folders where a file that can't be written beside its own may go instead, best first: the
// user's home folder, then the temporary folder (native paths without a closing separator; those
// the system names).
std::vector<std::string> FallbackFolders();
// A native path as the tool shows it to the user: GBK, with the system's separator. A character
// GBK can't hold is written as its four bytes of GB18030 (GBK's extension to every character),
// which the window shows as that character in a status or message: the name stays exact.
Text ShownPath(const std::string& native);

// Whether a path of the tool names a file from the root of a drive or of the file system
// ("/..." on Linux; "C:\...", "C:/..." or "\\server\..." on Windows).
bool IsAbsolute(std::string_view path);

// The native path of a path of the tool (GBK; '\' and '/' both separate folders; relative to
// the working folder). Where the path starts with the working folder as WorkingFolder names it,
// that part is the system's own name of the folder, taken as it is.
std::string NativePath(const Text& path);

}  // namespace kw::sys
