// Reading files: whole, as the boxes take them, or only what ReadTextFile would find of them.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "files/file_descriptor.h"
#include "files/file_layer.h"
#include "files/file_names.h"
#include "files/file_stamps.h"
#include "files/file_system.h"
#include "files/text_file.h"

namespace kw {

namespace {

using sys::FileStatus;

// Makes the pages of a long buffer resident in one call before it is first written: touched page
// by page, 40 MB of fresh memory costs the window's thread about a third more. Best effort.
void Populate(char* data, size_t size) {
  constexpr size_t kFrom = size_t{1} << 20;
  if (size >= kFrom) sys::Prefault(data, size);
}

// Reads straight into out, sized by the file's size as stat gave it; a file that grows meanwhile
// is read to its end all the same.
bool ReadAll(int fd, uint64_t sizeHint, std::string& out) {
  size_t size = 0;
  const size_t expected =
      std::max<size_t>(sizeHint > 0 ? static_cast<size_t>(sizeHint) + 1 : 0, 65536);
  out.reserve(ReadCapacity(expected));
  Populate(out.data(), expected);
  out.resize(expected);
  for (;;) {
    const long long n = ReadUpTo(fd, out.data() + size, out.size() - size);
    if (n < 0) return false;
    size += static_cast<size_t>(n);
    if (size < out.size()) break;  // the file's end
    out.resize(out.size() * 2);
  }
  out.resize(size);
  return true;
}

// Where a file's text ends (see FileBytesToText). Most files hold neither a NUL nor a 0x1A: two
// quick searches say so; only otherwise are the characters stepped through.
size_t TextEnd(std::string_view bytes) {
  const size_t n = bytes.size();
  if (std::memchr(bytes.data(), '\0', n) == nullptr &&
      std::memchr(bytes.data(), '\x1A', n) == nullptr) {
    return n;
  }
  size_t i = 0;
  while (i < n) {
    const char c = bytes[i];
    if (c == '\0' || c == '\x1A') break;
    if (IsLeadByte(c)) {
      if (i + 1 < n && bytes[i + 1] == '\0') break;  // a lead byte before a NUL ends the text too
      i += i + 1 < n ? 2 : 1;
    } else {
      ++i;
    }
  }
  return i;
}

// The same rule for reading: the owner's read bit decides, also as root.
bool IsUnreadable(const FileStatus& st) {
  return !st.regular || !st.ownerReads;
}

}  // namespace

Text FileBytesToText(std::string_view bytes) {
  return Text(bytes.substr(0, TextEnd(bytes)));
}

size_t ReadCapacity(size_t size) {
  constexpr size_t kRoomFrom = size_t{1} << 20;
  return size < kRoomFrom ? size : size + size / 8;
}

namespace {

// Opens the file at native for reading as ReadTextFile takes it, setting in result what it finds
// (all but the text); -1 when there is nothing to read.
int OpenToRead(const std::string& native, ReadResult& result, FileStatus& st) {
  // Opened for reading and writing, as a file the tool may rewrite; never created here. A FIFO
  // or device must not block the window, hence no waiting on open. A file that can't be opened so
  // but can be read (another program holds it, or writing is denied) is read all the same: the box
  // must show all it holds, or the first save that gets through would write the box over it.
  const int noWait = sys::kNoInherit | sys::kNoBlock;
  int raw = OpenRetrying(native.c_str(), O_RDWR | noWait);
  const int writeError = raw < 0 ? errno : 0;
  if (raw < 0) {
    if (writeError == ENOENT || writeError == ENOTDIR) {
      result.missing = true;
      return -1;
    }
    raw = OpenRetrying(native.c_str(), O_RDONLY | noWait);
    if (raw < 0) {
      result.missing = errno == ENOENT;
      result.unreadable = !result.missing;
      return -1;
    }
  }
  if (!sys::StatusOf(raw, st) || IsUnreadable(st)) {
    Files().Close(raw);
    result.unreadable = true;
    return -1;
  }
  if (writeError != 0) {
    result.held = HeldElsewhere(writeError);
    result.readOnly = !result.held;
  } else {
    result.readOnly = IsReadOnly(native, st);
  }
  result.opened = true;
  return raw;
}

}  // namespace

ReadResult ReadTextFile(const Text& path) {
  ReadResult result;
  if (path.empty()) return result;
  const std::string native = NativePath(path);
  StampBook& book = Book();
  uint64_t generation = 0;
  {
    std::lock_guard lock(book.mutex);
    auto known = book.files.find(native);
    if (known != book.files.end()) {
      book.CloseAppend(known->second, native);
      generation = known->second.generation;
    }
  }
  // What was read is what this process last saw of the file, unless a write made meanwhile
  // recorded something newer.
  auto record = [&](const FileStatus* st) {
    std::lock_guard lock(book.mutex);
    auto known = book.files.find(native);
    if (known != book.files.end() && known->second.generation != generation) return;
    Known& file = book.files[native];
    if (!st) {
      file.absent = true;
      file.ours = false;
      file.generation = ++book.generations;
      return;
    }
    book.Record(file, *st, file.ours && !file.absent && Matches(*st, file.stamp));
  };
  FileStatus st;
  FileDescriptor fd(OpenToRead(native, result, st));
  if (!fd.ok()) {
    if (result.missing) record(nullptr);
    return result;
  }
  std::string bytes;
  // A read error after a good open gives the empty text, but the file still counts as opened,
  // so that a load does not overwrite it.
  if (ReadAll(fd.get(), st.size, bytes)) {
    bytes.resize(TextEnd(bytes));
    result.text = std::move(bytes);
    record(&st);
  } else {
    result.unreadable = true;
  }
  return result;
}

ReadResult LookAtFile(const Text& path) {
  ReadResult result;
  if (path.empty()) return result;
  FileStatus st;
  FileDescriptor fd(OpenToRead(NativePath(path), result, st));
  return result;
}

void ReadIntoRoom(const Text& path, Text& room) {
  room.clear();
  if (path.empty()) return;
  FileDescriptor fd(
      OpenRetrying(NativePath(path).c_str(), O_RDONLY | sys::kNoInherit | sys::kNoBlock));
  FileStatus st;
  if (!fd.ok() || !sys::StatusOf(fd.get(), st) || IsUnreadable(st)) return;
  room.resize(std::min<size_t>(room.capacity(), st.size));
  room.resize(static_cast<size_t>(std::max(0LL, ReadUpTo(fd.get(), room.data(), room.size()))));
}

}  // namespace kw
