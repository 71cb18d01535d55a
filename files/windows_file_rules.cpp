#include "files/windows_file_rules.h"

#include <vector>

namespace kw::sys {

bool ReparseTagIsLink(uint32_t tag) {
  return tag == kReparseSymlink || tag == kReparseMountPoint;
}

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// "X:" followed by a separator.
bool IsDriveAbsolute(std::wstring_view path) {
  return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]);
}

// Two separators: a network share (once extended and device forms are told apart).
bool IsUnc(std::wstring_view path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

bool IsExtendedOrDevice(std::wstring_view path) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
         (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3]);
}

// The working folder in the usual syntax, should the system name it in the extended one.
std::wstring UsualForm(std::wstring_view folder) {
  if (!IsExtendedOrDevice(folder) || folder[2] != L'?') return std::wstring(folder);
  std::wstring_view rest = folder.substr(4);
  if (rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') &&
      (rest[1] == L'N' || rest[1] == L'n') && (rest[2] == L'C' || rest[2] == L'c') &&
      IsSeparator(rest[3]))
    return L"\\\\" + std::wstring(rest.substr(4));
  return std::wstring(rest);
}

// The path's components after `from`, "." left out and ".." taking the one before it away (never
// the root).
std::vector<std::wstring_view> Components(std::wstring_view path, size_t from) {
  std::vector<std::wstring_view> parts;
  size_t at = from;
  while (at < path.size()) {
    while (at < path.size() && IsSeparator(path[at])) ++at;
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::wstring_view part = path.substr(at, end - at);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    at = end;
  }
  return parts;
}

// The end of a share's root in "\\server\share...": the position after "share"; 0 when the path
// names no server and share.
size_t ShareRootEnd(std::wstring_view path) {
  size_t at = 2;
  const size_t server = at;
  while (at < path.size() && !IsSeparator(path[at])) ++at;
  if (at == server || at == path.size()) return 0;
  const size_t share = ++at;
  while (at < path.size() && !IsSeparator(path[at])) ++at;
  return at == share ? 0 : at;
}

}  // namespace

std::wstring LongPathForm(std::wstring_view path, std::wstring_view workingFolder) {
  const std::wstring original(path);
  if (path.empty() || IsExtendedOrDevice(path)) return original;
  std::wstring full;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
    if (!IsDriveAbsolute(path)) return original;  // another drive's working folder
    full = original;
  } else if (IsUnc(path)) {
    full = original;
  } else {
    const std::wstring folder = UsualForm(workingFolder);
    if (!IsDriveAbsolute(folder) && !IsUnc(folder)) return original;
    if (IsSeparator(path[0])) {
      // From the root of the working folder's drive or share.
      const size_t root = IsUnc(folder) ? ShareRootEnd(folder) : 2;
      if (root == 0) return original;
      full = folder.substr(0, root) + original;
    } else {
      full = folder + L'\\' + original;
    }
  }
  const bool unc = IsUnc(full);
  const size_t rootEnd = unc ? ShareRootEnd(full) : 2;
  if (rootEnd == 0) return original;
  std::wstring formed = full.substr(0, rootEnd);
  for (wchar_t& c : formed)
    if (c == L'/') c = L'\\';
  const std::vector<std::wstring_view> parts = Components(full, rootEnd);
  if (parts.empty()) formed += L'\\';
  for (std::wstring_view part : parts) {
    formed += L'\\';
    formed += part;
  }
  if (formed.size() < kLongPathFrom) return original;
  return unc ? L"\\\\?\\UNC\\" + formed.substr(2) : L"\\\\?\\" + formed;
}

}  // namespace kw::sys
