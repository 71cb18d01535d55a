/*
 * Makes names for the temporary files of whole writes, recognizes such names, and deletes old ones
 * from a folder. TemporaryPath and IsTemporaryName share kSuffixLength and kTempEnd, so the two
 * stay in step. RemoveStaleTemporaries uses IsTemporaryName as its first filter.
 */
#include "files/temporary_files.h"

#include <cstdint>
#include <random>

#include "files/file_layer.h"
#include "files/file_names.h"
#include "files/file_system.h"

namespace kw {

namespace {

constexpr size_t kSuffixLength = 8;
constexpr std::string_view kTempEnd = ".tmp";

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // thread_local gives each thread its own generator, so no lock is needed; mixing in the process
  // id makes the seeds of processes differ.
  thread_local std::mt19937_64 random{std::random_device{}() ^ (sys::ProcessId() << 32)};
  std::string suffix(kSuffixLength, 'x');
  // Subtracting one drops the terminating NUL, leaving 36 choices.
  for (char& c : suffix) c = kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

}  // namespace

std::string TemporaryPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '.';
  // A name shorter than 200 bytes is appended whole.
  path.append(name, 0, 200);
  path += '.';
  path += RandomSuffix();
  path += kTempEnd;
  return path;
}

bool IsTemporaryName(std::string_view name) {
  // The leading dot, the dot before the suffix, 8 suffix characters and ".tmp" make 14 bytes. A
  // name must be longer than that, so ".a.abcd1234.tmp" (15) is the shortest that passes.
  const size_t fixed = 1 + 1 + kSuffixLength + kTempEnd.size();
  if (name.size() <= fixed || name[0] != '.' || !name.ends_with(kTempEnd)) return false;
  const std::string_view suffix =
      name.substr(name.size() - kTempEnd.size() - kSuffixLength, kSuffixLength);
  for (char c : suffix)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  // The dot that separates the kept name from the random suffix.
  return name[name.size() - kTempEnd.size() - kSuffixLength - 1] == '.';
}

int RemoveStaleTemporaries(const Text& folder, std::chrono::seconds age) {
  const std::string native = NativePath(folder);
  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  for (const std::string& name : sys::FolderNames(native)) {
    if (!IsTemporaryName(name)) continue;
    const std::string path = (native.empty() ? std::string() : native + "/") + name;
    sys::FileStatus st;
    // Never a link, a folder or anything but a plain file, and nothing that may still be written.
    if (!sys::LinkStatusAt(path, st) || !st.regular) continue;
    // st.modified is read as nanoseconds since the system clock's epoch.
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(st.modified)));
    // A change time in the future gives a negative difference, so that file is kept.
    if (now - changed < age) continue;
    if (Files().Unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace kw
