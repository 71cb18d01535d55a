// Two decisions of the Windows file code that need nothing of Windows, so that the tests of every
// build check them: which reparse points the tool takes for links, and the form of a path the
// wide API is given. file_system_windows.cpp applies them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw::sys {

// Reparse tags as the system's documentation numbers them.
inline constexpr uint32_t kReparseSymlink = 0xA000000C;     // a symbolic link
inline constexpr uint32_t kReparseMountPoint = 0xA0000003;  // a junction (or a mounted volume)

// Whether a file carrying a reparse point with this tag is a link, whose target the tool does not
// rewrite in place; every other reparse point (a cloud-storage placeholder, a deduplicated or
// compressed file, an app execution alias, ...) marks a plain file that reads and writes as any.
bool ReparseTagIsLink(uint32_t tag);

// Paths this long or longer (in UTF-16 units, without the terminating NUL) fail in the system's
// calls unless given in the extended form; the limit of a folder's path (MAX_PATH less room for a
// file name of 8.3 characters) is the lower one.
inline constexpr size_t kLongPathFrom = 260 - 12;

// The path to give the wide API for `path` (a path of the tool turned UTF-16, either separator,
// relative to `workingFolder`, which is the system's own name of the working folder): the path as
// it is while its full form is shorter than kLongPathFrom; else the full form in the extended
// syntax, which the system takes as it stands: "\\?\C:\..." for a drive, "\\?\UNC\server\share\..."
// for a network share, with '\' as the only separator and "." and ".." resolved by their text as
// the system resolves them in a path of the usual form. A path already in an extended or device
// form ("\\?\", "\\.\") and one relative to another drive's working folder ("D:x") are left as
// they are.
std::wstring LongPathForm(std::wstring_view path, std::wstring_view workingFolder);

}  // namespace kw::sys
