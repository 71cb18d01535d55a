// What tests do to files beyond their bytes: permissions, folders, links, FIFOs. One file per
// system (file_modes_posix.cpp, file_modes_windows.cpp): Windows has a read-only attribute but
// no unreadable file, no FIFO in a folder, and links only for some users; a test that needs one
// of those asks first and skips where the system has none.
#pragma once

#include <string>

namespace kw {

// chmod: 0 on success. On Windows only the owner's write bit counts (the read-only attribute).
int SetMode(const std::string& path, unsigned mode);
// The file's permission bits (Windows: 0644, or 0444 for a read-only file); 0 when it can't tell.
unsigned ModeOf(const std::string& path);
// Whether a file can be made unreadable for its owner (SetMode without 0400), FIFOs and symbolic
// links made (MakeFifo, MakeLink), and the tests run as root (POSIX's root reads any file).
bool CanMakeUnreadable();
bool CanMakeFifos();
bool CanMakeLinks();
bool RunningAsRoot();
// Whether a file or folder name may hold a backslash (on Windows it separates folders).
bool NamesMayHoldBackslashes();
// Whether a whole write also flushes the folder after its rename (Windows writes the rename
// through instead), and whether /proc/self/io counts this process's reads and writes.
bool SyncsFolders();
// Whether a rename may replace a file that another handle has open (not on Windows).
bool ReplacesOpenFiles();
// Whether files have permission bits for the owner's group and others (not on Windows, where a
// file's privacy is its folder's).
bool HasGroupAndOtherBits();
bool CountsProcessIo();
// Sets an environment variable of this process (TZ takes effect for local times at once).
void SetEnvironment(const char* name, const char* value);
// std::filesystem::remove_all, read-only files included (Windows removes none otherwise).
void RemoveAll(const std::string& path);
int MakeFolder(const std::string& path);  // 0 on success
int MakeFifo(const std::string& path);
int MakeLink(const std::string& target, const std::string& path);

}  // namespace kw
