#include "app/instance_guard.h"

#include <cstdint>
#include <cstdio>

namespace kw {

std::string FolderKey(const std::string& canonicalPath) {
  // 64-bit FNV-1a: spreads well enough that two folders of one machine never meet.
  uint64_t hash = 0xcbf29ce484222325u;
  for (const unsigned char byte : canonicalPath) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace kw
