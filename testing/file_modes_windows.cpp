/*
 * Windows half of the test file helpers. Paths are widened from the ANSI code page for the wide
 * API calls, permissions map onto the read-only attribute alone, and capabilities Windows lacks
 * answer false or, for MakeFifo and MakeLink, fail with -1.
 */
#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <filesystem>

#include "testing/file_modes.h"

namespace kw {

namespace {

std::wstring Wide(const std::string& path) {
  // The first call only measures, counting the terminating null. If it fails with 0, the buffer
  // still gets one character, so the resize below yields an empty string instead of underflowing.
  const int size = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? static_cast<size_t>(size) : 1, L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, out.data(), size);
  // Drops the null the conversion wrote: "ab" measures 3 and ends as 2 characters.
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

int SetMode(const std::string& path, unsigned mode) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  // Only the owner's write bit matters: 0644 clears read-only, 0444 sets it, and every other
  // attribute is kept.
  const DWORD wanted =
      (mode & 0200) ? attributes & ~FILE_ATTRIBUTE_READONLY : attributes | FILE_ATTRIBUTE_READONLY;
  return ::SetFileAttributesW(wide.c_str(), wanted) ? 0 : -1;
}

unsigned ModeOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

bool CanMakeUnreadable() {
  return false;
}

bool CanMakeFifos() {
  return false;
}

bool CanMakeLinks() {
  return false;
}

bool NamesMayHoldBackslashes() {
  return false;
}

bool RunningAsRoot() {
  return false;
}

int MakeFolder(const std::string& path) {
  return ::CreateDirectoryW(Wide(path).c_str(), nullptr) ? 0 : -1;
}

int MakeFifo(const std::string&) {
  return -1;
}

int MakeLink(const std::string&, const std::string&) {
  return -1;
}

bool ReplacesOpenFiles() {
  return false;
}

bool SyncsFolders() {
  return false;
}

bool HasGroupAndOtherBits() {
  return false;
}

bool CountsProcessIo() {
  return false;
}

void RemoveAll(const std::string& path) {
  // Windows removes no read-only file: the attribute goes first.
  std::error_code error;
  // Clears read-only on everything below the folder first; the error code keeps a missing path
  // from throwing.
  if (std::filesystem::is_directory(path, error)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
      SetMode(entry.path().string(), 0644);
  } else {
    SetMode(path, 0644);
  }
  std::filesystem::remove_all(path);
}

void SetEnvironment(const char* name, const char* value) {
  ::_putenv_s(name, value);
  ::_tzset();
}

}  // namespace kw
