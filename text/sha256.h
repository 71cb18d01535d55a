// SHA-256 over a stream of bytes: the crawl's record stamps the seed and result files with it, so
// that a file changed by anyone since is told from the one the crawl left.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

class Sha256 {
 public:
  Sha256();
  // Adds bytes to what was hashed so far.
  void Add(std::string_view bytes);
  // The digest of everything added so far, as 64 lowercase hexadecimal digits; the state is kept,
  // so more bytes may follow.
  std::string Hex() const;
  // How many bytes were added.
  uint64_t length() const { return length_; }

  static std::string HexOf(std::string_view bytes) {
    Sha256 h;
    h.Add(bytes);
    return h.Hex();
  }

 private:
  void Compress(const unsigned char* block);

  std::array<uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t length_ = 0;
};

}  // namespace kw
