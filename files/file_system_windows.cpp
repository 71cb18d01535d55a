// The file system's part of the file code on Windows: every path goes through the wide (UTF-16)
// API, in the extended form once it is too long for the usual one (LongPathForm), every file is
// opened shared for reading, writing and deleting (so that a whole write's rename replaces a file
// that is still open, such as one kept open for appends), a flush is FlushFileBuffers, and a
// rename replaces its target and is on the disk when it returns: the renamed file is flushed
// through a handle opened after the rename.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "files/file_layer.h"
#include "files/file_system.h"
#include "files/wide_windows.h"
#include "files/windows_file_rules.h"

namespace kw::sys {

std::wstring Wide(const char* utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), size);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

namespace {

std::string FromWide(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return std::string();
  const int n = static_cast<int>(wide.size());
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
  const int size =
      ::WideCharToMultiByte(codePage, flags, wide.data(), n, nullptr, 0, fallback, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(codePage, flags, wide.data(), n, out.data(), size, fallback, nullptr);
  return out;
}

// errno for the system's last error, as the callers check it.
void SetErrno() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      errno = ENOENT;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    // Another program holds the file open without sharing what was asked for.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EBUSY;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
  }
}

// Whether an error says that another program's open holds the call off for now.
bool HeldOff(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Nanoseconds since 1970 of a FILETIME (100 ns since 1601), as the system clock counts.
int64_t Nanoseconds(uint64_t ticks) {
  constexpr uint64_t kFrom1601To1970 = 116444736000000000ULL;
  return (static_cast<int64_t>(ticks) - static_cast<int64_t>(kFrom1601To1970)) * 100;
}

uint64_t Ticks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The working folder as the system names it, without a closing separator (but for a drive's
// root, "C:\\").
std::wstring CurrentFolder() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::wstring();
  std::wstring folder(size, L'\0');
  const DWORD n = ::GetCurrentDirectoryW(size, folder.data());
  if (n == 0 || n >= size) return std::wstring();
  folder.resize(n);
  return folder;
}

// What the wide API is given for a native path.
std::wstring ApiPath(const std::string& native) {
  return LongPathForm(Wide(native), CurrentFolder());
}

// Whether the file that h names is a link: a reparse point whose tag says so. A reparse point
// whose tag can't be read counts as one (the tool then leaves the file as it is).
bool IsLink(HANDLE h, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return ReparseTagIsLink(tag.ReparseTag);
}

bool Fill(HANDLE h, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    SetErrno();
    return false;
  }
  const DWORD attributes = info.dwFileAttributes;
  status.link = IsLink(h, attributes);
  status.regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !status.link &&
                   ::GetFileType(h) == FILE_TYPE_DISK;
  // The volume is left out of the file's identity: a handle whose file was renamed reports
  // volume 0 on some systems (wine), and a path names one volume anyway. The file index, the
  // size and the times tell a file from its replacement.
  status.device = 0;
  status.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modified = Nanoseconds(Ticks(info.ftLastWriteTime));
  status.changed = status.modified;
  FILE_BASIC_INFO basic;
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    status.changed = Nanoseconds(static_cast<uint64_t>(basic.ChangeTime.QuadPart));
  status.ownerReads = true;
  status.ownerWrites = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  return true;
}

bool StatusByPath(const std::string& path, FileStatus& status, DWORD flags) {
  HANDLE h = ::CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetErrno();
    return false;
  }
  // A file removed while a handle still holds it open keeps its name until that handle closes:
  // it is gone all the same.
  FILE_STANDARD_INFO standard;
  if (::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    ::CloseHandle(h);
    errno = ENOENT;
    return false;
  }
  const bool ok = Fill(h, status);
  ::CloseHandle(h);
  return ok;
}

}  // namespace

}  // namespace kw::sys

namespace kw {

int SystemFileLayer::Open(const char* path, int flags, mode_t) {
  const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  // Every handle may read the file's status (a write-only one could not otherwise).
  DWORD desired = GENERIC_READ;
  if (access == O_WRONLY) desired = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  if (access == O_RDWR) desired = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) && (flags & O_EXCL)) {
    disposition = CREATE_NEW;
  } else if ((flags & O_CREAT) && (flags & O_TRUNC)) {
    disposition = CREATE_ALWAYS;
  } else if (flags & O_CREAT) {
    disposition = OPEN_ALWAYS;
  } else if (flags & O_TRUNC) {
    disposition = TRUNCATE_EXISTING;
  }
  HANDLE h = ::CreateFileW(sys::ApiPath(path).c_str(), desired, sys::kShareAll, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    sys::SetErrno();
    return -1;
  }
  int crt = _O_BINARY | _O_NOINHERIT;
  if (access == O_RDONLY) crt |= _O_RDONLY;
  if (flags & O_APPEND) crt |= _O_APPEND;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crt);
  if (fd < 0) {
    ::CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

ssize_t SystemFileLayer::Write(int fd, const void* data, size_t size) {
  const auto chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
  return ::_write(fd, data, chunk);
}

int SystemFileLayer::Truncate(int fd, off_t size) {
  const errno_t rc = ::_chsize_s(fd, static_cast<long long>(size));
  if (rc == 0) return 0;
  errno = rc;
  return -1;
}

int SystemFileLayer::Sync(int fd) {
  if (::FlushFileBuffers(sys::HandleOf(fd))) return 0;
  sys::SetErrno();
  return -1;
}

int SystemFileLayer::Rename(const char* from, const char* to) {
  const std::wstring source = sys::ApiPath(from);
  const std::wstring target = sys::ApiPath(to);
  // Another program that has the file open without letting it be deleted (a reader, an
  // indexer, a virus scanner) holds the replace off: it is tried again for up to a second.
  bool moved = false;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0;; ++attempt) {
    // MOVEFILE_WRITE_THROUGH covers a move made as a copy and a delete only; the flush below
    // makes a rename durable.
    moved = ::MoveFileExW(source.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    error = moved ? ERROR_SUCCESS : ::GetLastError();
    if (moved || !sys::HeldOff(error) || attempt == 100) break;
    ::Sleep(10);
  }
  if (!moved) {
    // A file opened by another program without letting it be deleted (a viewer that opened it
    // for reading only, sharing reading, does so) refuses to be replaced with "access denied",
    // although nothing denies writing it: that is a file held, tried again, not one that can't be
    // written. The system's own code for it varies (sharing, lock or access violation).
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool writable = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (sys::HeldOff(error) && writable) {
      errno = EBUSY;
    } else {
      ::SetLastError(error);
      sys::SetErrno();
    }
    return -1;
  }
  // The file under its new name, flushed through a handle opened by that name: its data, its
  // size and the entry that names it are on the disk when the flush returns. A program that opened
  // it meanwhile without sharing writes holds the open off for a moment; a rename that is not
  // known to be on the disk counts as failed (the file may still hold the new bytes).
  for (int attempt = 0;; ++attempt) {
    HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE, sys::kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      const bool flushed = ::FlushFileBuffers(h) != 0;
      if (!flushed) sys::SetErrno();
      ::CloseHandle(h);
      return flushed ? 0 : -1;
    }
    if (!sys::HeldOff(::GetLastError()) || attempt == 100) break;
    ::Sleep(10);
  }
  sys::SetErrno();
  return -1;
}

int SystemFileLayer::Unlink(const char* path) {
  if (::DeleteFileW(sys::ApiPath(path).c_str())) return 0;
  sys::SetErrno();
  return -1;
}

int SystemFileLayer::Close(int fd) {
  return ::_close(fd);
}

}  // namespace kw

namespace kw::sys {

const bool kNativePathsAreUtf8 = true;
const int kNoInherit = 0;  // every file is opened uninherited (see SystemFileLayer::Open)
const int kNoBlock = 0;

bool StatusOf(int fd, FileStatus& status) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return Fill(h, status);
}

bool StatusAt(const std::string& path, FileStatus& status) {
  return StatusByPath(path, status, 0);
}

bool LinkStatusAt(const std::string& path, FileStatus& status) {
  return StatusByPath(path, status, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool MayWrite(const std::string&, const FileStatus& status) {
  return status.ownerWrites;
}

std::string FollowLinks(std::string path) {
  return path;
}

bool TakeOwnerAndMode(int, const FileStatus&) {
  return true;
}

int HoldFile(const std::string&) {
  return -1;
}

void ReleaseHeld(int) {}

void SyncFolder(const std::string&) {
  // The rename was flushed to the disk before it returned (SystemFileLayer::Rename).
}

void Prefault(char*, size_t) {}

long long Read(int fd, void* data, size_t size) {
  return ::_read(fd, data, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  const std::wstring pattern = ApiPath((folder.empty() ? std::string(".") : folder) + "/*");
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(FromWide(name, CP_UTF8));
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return names;
}

uint64_t ProcessId() {
  return ::GetCurrentProcessId();
}

bool EnterExecutableFolder() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return false;
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const size_t slash = exe.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  std::wstring folder = exe.substr(0, slash);
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  return ::SetCurrentDirectoryW(folder.c_str()) != 0;
}

Text WorkingFolder() {
  std::wstring folder = CurrentFolder();
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return FromWide(folder, 936);
}

std::vector<std::string> FallbackFolders() {
  std::vector<std::string> folders;
  auto add = [&folders](std::wstring folder) {
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
      folder.pop_back();
    if (folder.empty()) return;
    for (wchar_t& c : folder)
      if (c == L'\\') c = L'/';
    folders.push_back(FromWide(folder, CP_UTF8));
  };
  std::wstring home(32768, L'\0');
  const DWORD n =
      ::GetEnvironmentVariableW(L"USERPROFILE", home.data(), static_cast<DWORD>(home.size()));
  if (n > 0 && n < home.size()) add(home.substr(0, n));
  // The temporary folder only where it is the user's own (within the user's profile, as it
  // usually is): a copy of the box's keywords must not land where other users read it.
  std::wstring temp(MAX_PATH + 2, L'\0');
  const DWORD t = ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  if (t > 0 && t < temp.size() && n > 0 && n < home.size()) {
    const std::wstring profile = home.substr(0, n) + L"\\";
    const std::wstring folder = temp.substr(0, t);
    if (folder.size() > profile.size() &&
        ::CompareStringOrdinal(folder.data(), static_cast<int>(profile.size()), profile.data(),
                               static_cast<int>(profile.size()), TRUE) == CSTR_EQUAL)
      add(folder);
  }
  return folders;
}

Text ShownPath(const std::string& native) {
  std::wstring wide = Wide(native.c_str());
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // Character by character: GBK where it holds the character, else GB18030's four bytes.
  Text shown;
  for (size_t at = 0; at < wide.size();) {
    const bool pair =
        at + 1 < wide.size() && IS_HIGH_SURROGATE(wide[at]) && IS_LOW_SURROGATE(wide[at + 1]);
    const int n = pair ? 2 : 1;
    char bytes[8];
    BOOL usedDefault = FALSE;
    int size = ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data() + at, n, bytes,
                                     sizeof bytes, "?", &usedDefault);
    if (size <= 0 || usedDefault) {
      // GB18030 (code page 54936) takes no default character: it holds every character.
      const int four = ::WideCharToMultiByte(54936, 0, wide.data() + at, n, bytes, sizeof bytes,
                                             nullptr, nullptr);
      if (four == 4) {
        size = four;
      } else {
        bytes[0] = '?';
        size = 1;
      }
    }
    shown.append(bytes, static_cast<size_t>(size));
    at += static_cast<size_t>(n);
  }
  return shown;
}

bool IsAbsolute(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return true;
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

std::string NativePath(const Text& path) {
  // The working folder's part is the system's own name of it: a folder whose name GBK can't
  // hold is still found.
  std::wstring wide;
  std::string_view rest = path;
  const Text folder = WorkingFolder();
  if (!folder.empty() && path.size() > folder.size() &&
      (path[folder.size()] == '\\' || path[folder.size()] == '/') &&
      path.compare(0, folder.size(), folder) == 0) {
    wide = CurrentFolder();
    if (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    rest = rest.substr(folder.size());
  }
  if (!rest.empty()) {
    const int n = static_cast<int>(rest.size());
    const int size = ::MultiByteToWideChar(936, 0, rest.data(), n, nullptr, 0);
    if (size > 0) {
      std::wstring part(static_cast<size_t>(size), L'\0');
      ::MultiByteToWideChar(936, 0, rest.data(), n, part.data(), size);
      wide += part;
    }
  }
  for (wchar_t& c : wide)
    if (c == L'\\') c = L'/';
  return FromWide(wide, CP_UTF8);
}

}  // namespace kw::sys
