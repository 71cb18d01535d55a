/*
 * Builds the paths of temporary files, recognises their names and deletes old ones. TemporaryPath
 * appends '.', at most 200 bytes of the name, '.', an 8-character random suffix and ".tmp" to the
 * folder text. IsTemporaryName accepts only names of that form. RemoveStaleTemporaries uses it to
 * delete leftover plain files that are older than a given age.
 */
#include "core/temporary_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>

#include "core/file_layer.h"
#include "core/text_file.h"

namespace kw {

namespace {

constexpr size_t kSuffixLength = 8;
constexpr std::string_view kTempEnd = ".tmp";

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread seeds its own generator, mixing the process id into the high bits so that two
  // processes are unlikely to draw the same suffixes.
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      (static_cast<uint64_t>(::getpid()) << 32)};
  std::string suffix(kSuffixLength, 'x');
  for (char& c : suffix) c = kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

}  // namespace

std::string TemporaryPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '.';
  path.append(name, 0, 200);
  path += '.';
  path += RandomSuffix();
  path += kTempEnd;
  return path;
}

bool IsTemporaryName(std::string_view name) {
  // The minimum is 14 bytes: the leading dot, the dot before the suffix, 8 suffix characters and
  // ".tmp". The name must be longer, so ".jg-1.txt.abcd1234.tmp" (22 bytes) passes.
  const size_t fixed = 1 + 1 + kSuffixLength + kTempEnd.size();
  if (name.size() <= fixed || name[0] != '.' || !name.ends_with(kTempEnd)) return false;
  const std::string_view suffix =
      name.substr(name.size() - kTempEnd.size() - kSuffixLength, kSuffixLength);
  for (char c : suffix)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return name[name.size() - kTempEnd.size() - kSuffixLength - 1] == '.';
}

int RemoveStaleTemporaries(const Text& folder, std::chrono::seconds age) {
  const std::string native = NativePath(folder);
  // An empty path stands for the working folder, so entries are then named bare.
  DIR* dir = ::opendir(native.empty() ? "." : native.c_str());
  if (!dir) return 0;
  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    const std::string path = (native.empty() ? std::string() : native + "/") + std::string(name);
    struct stat st;
    // Never a link, a folder or anything but a plain file, and nothing that may still be written.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // A recent file may still be in the middle of being written, so it is kept.
    if (now - changed < age) continue;
    // Only unlinks that succeed are counted.
    if (Files().Unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace kw
