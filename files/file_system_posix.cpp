// The file system's part of the file code on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "files/file_layer.h"
#include "files/file_system.h"
#include "text/gbk.h"
#include "text/iconv_posix.h"

namespace kw::sys {}  // namespace kw::sys

namespace kw {

int SystemFileLayer::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t SystemFileLayer::Write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}

int SystemFileLayer::Truncate(int fd, off_t size) {
  return ::ftruncate(fd, size);
}

int SystemFileLayer::Sync(int fd) {
  return ::fsync(fd);
}

int SystemFileLayer::Rename(const char* from, const char* to) {
  return ::rename(from, to);
}

int SystemFileLayer::Unlink(const char* path) {
  return ::unlink(path);
}

int SystemFileLayer::Close(int fd) {
  return ::close(fd);
}

}  // namespace kw

namespace kw::sys {

const bool kNativePathsAreUtf8 = false;
const int kNoInherit = O_CLOEXEC | O_NOCTTY;
const int kNoBlock = O_NONBLOCK;

namespace {

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Fill(const struct stat& st, FileStatus& status) {
  status.regular = S_ISREG(st.st_mode);
  status.link = S_ISLNK(st.st_mode);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.file = static_cast<uint64_t>(st.st_ino);
  status.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  status.modified = Nanoseconds(st.st_mtim);
  status.changed = Nanoseconds(st.st_ctim);
  // As root, access() and open() let a write through on any file: the owner's bits decide.
  status.ownerReads = (st.st_mode & S_IRUSR) != 0;
  status.ownerWrites = (st.st_mode & S_IWUSR) != 0;
  status.mode = st.st_mode & 07777;
  status.owner = st.st_uid;
  status.group = st.st_gid;
}

}  // namespace

bool StatusOf(int fd, FileStatus& status) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  Fill(st, status);
  return true;
}

bool StatusAt(const std::string& path, FileStatus& status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  Fill(st, status);
  return true;
}

bool LinkStatusAt(const std::string& path, FileStatus& status) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  Fill(st, status);
  return true;
}

bool MayWrite(const std::string& path, const FileStatus& status) {
  return status.ownerWrites && ::access(path.c_str(), W_OK) == 0;
}

std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    if (target.empty()) return path;
    if (target[0] != '/') {
      size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = std::move(target);
  }
  return path;
}

bool TakeOwnerAndMode(int fd, const FileStatus& old) {
  // The owner first: changing it clears set-id bits, which the mode then restores.
  if (::fchown(fd, old.owner, old.group) != 0) {
    // Not permitted for another user's file; the file then belongs to us, as a rewrite would.
  }
  return ::fchmod(fd, old.mode) == 0;
}

int HoldFile(const std::string& path) {
  // A path-only descriptor needs no permission on the file.
  return ::open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
}

void ReleaseHeld(int held) {
  if (held >= 0) ::close(held);
}

void SyncFolder(const std::string& folder) {
  // A folder that can't be opened or flushed (some file systems refuse) leaves the rename as
  // durable as the system makes it.
  int fd;
  do {
    fd = Files().Open(folder.empty() ? "." : folder.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  while (Files().Sync(fd) != 0 && errno == EINTR) {
  }
  Files().Close(fd);
}

void Prefault(char* data, size_t size) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

long long Read(int fd, void* data, size_t size) {
  return ::read(fd, data, size);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

uint64_t ProcessId() {
  return static_cast<uint64_t>(::getpid());
}

bool EnterExecutableFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return false;
  std::filesystem::current_path(exe.parent_path(), error);
  return !error;
}

Text WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? Text() : folder.string();
}

std::vector<std::string> FallbackFolders() {
  std::vector<std::string> folders;
  auto add = [&folders](const char* folder) {
    std::string path = folder ? folder : "";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!path.empty() && path[0] == '/') folders.push_back(path);
  };
  add(std::getenv("HOME"));
  if (const passwd* user = ::getpwuid(::getuid())) add(user->pw_dir);
  add(std::getenv("TMPDIR"));
  add("/tmp");
  return folders;
}

Text ShownPath(const std::string& native) {
  // Names are UTF-8 by the desktop's convention; the tool's texts are GBK. Character by
  // character: GBK where it holds the character, else GB18030's four bytes.
  thread_local IconvConverter wider("GB18030", "UTF-8");
  auto length = [](unsigned char c) -> size_t {
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  };
  Text shown;
  for (size_t at = 0; at < native.size();) {
    const size_t size =
        std::min(length(static_cast<unsigned char>(native[at])), native.size() - at);
    const std::string_view character(native.data() + at, size);
    Text bytes = Gbk(character);
    if (bytes == "?" && character != "?") {
      const Text four = wider.Run(character, "?", +length);
      if (four.size() == 4) bytes = four;
    }
    shown += bytes;
    at += size;
  }
  return shown;
}

bool IsAbsolute(std::string_view path) {
  return !path.empty() && path[0] == '/';
}

std::string NativePath(const Text& path) {
  std::string native(path);
  // Start-up names the files by the working folder's own path: that part is the system's and
  // may hold a backslash of its own, so only what follows it is mapped.
  size_t from = 0;
  if (!native.empty() && native[0] == '/') {
    const std::string folder = WorkingFolder();
    if (!folder.empty() && native.size() > folder.size() &&
        (native[folder.size()] == '\\' || native[folder.size()] == '/') &&
        native.compare(0, folder.size(), folder) == 0)
      from = folder.size();
  }
  for (size_t i = from; i < native.size(); ++i)
    if (native[i] == '\\') native[i] = '/';
  return native;
}

}  // namespace kw::sys
