#include "files/file_names.h"

#include <string_view>

#include "files/file_system.h"

namespace kw {

namespace {

// Whether path starts with folder followed by a separator of either kind.
bool StartsWithFolder(std::string_view path, std::string_view folder) {
  return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) &&
         (path[folder.size()] == '\\' || path[folder.size()] == '/');
}

}  // namespace

std::string FileName(const Text& path) {
  if (path.empty()) return {};
  const std::string folder = sys::WorkingFolder();
  // The name is built as a kept start (the working folder's path, verbatim) and the segments that
  // follow it.
  std::string name;
  std::string_view rest = path;
  if (sys::IsAbsolute(path)) {
    if (StartsWithFolder(path, folder)) {
      name = folder;
      rest.remove_prefix(folder.size());
    }
  } else if (!folder.empty()) {
    name = folder;
  }
  while (!name.empty() && name.back() == '/') name.pop_back();
  const bool absolute = sys::IsAbsolute(path) || !folder.empty();
  // From the root of the file system the name starts with its separator; from a drive ("C:")
  // with the drive.
  const bool fromRoot = path[0] == '/' || path[0] == '\\';
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view segment = rest.substr(at, end - at);
    if (!segment.empty() && segment != ".") {
      if (!name.empty() || (absolute && fromRoot)) name += '/';
      name += segment;
    }
    at = end + 1;
  }
  if (name.empty()) return absolute ? "/" : ".";
  return name;
}

std::string NativePath(const Text& path) {
  return sys::NativePath(FileName(path));
}

}  // namespace kw
