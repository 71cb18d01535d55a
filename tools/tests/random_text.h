// Random GBK-ish texts for comparing the tools with plain reference scans: a few ASCII letters and
// blanks, lone CR and LF, lead bytes (also right before a CR, so the CR joins their character),
// and trail bytes that also stand alone. Small alphabets and short pieces make repeats, matches
// and near-misses frequent.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "text/text.h"

namespace kw::testing {

class RandomText {
 public:
  explicit RandomText(unsigned seed) : engine_(seed) {}

  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

  // A piece of 0 to maxBytes bytes.
  Text Piece(int maxBytes) {
    static const std::string kAlphabet =
        "ab A\r\n\xB9\xD8\xBC\xFC\x81"
        "@";
    Text piece;
    const int size = Int(0, maxBytes);
    for (int i = 0; i < size; ++i)
      piece += kAlphabet[Int(0, static_cast<int>(kAlphabet.size()) - 1)];
    return piece;
  }

  // A box of up to maxLines lines drawn from a small pool, so lines repeat; lines are joined with
  // CR LF, sometimes with a CR LF at the end too.
  Text Box(int maxLines, int maxBytes) {
    std::vector<Text> pool;
    const int poolSize = Int(1, 8);
    for (int i = 0; i < poolSize; ++i) pool.push_back(Piece(maxBytes));
    Text box;
    const int lines = Int(0, maxLines);
    for (int i = 0; i < lines; ++i) {
      if (i > 0) box += kCrLf;
      box += pool[Int(0, poolSize - 1)];
    }
    if (lines > 0 && Int(0, 2) == 0) box += kCrLf;
    return box;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace kw::testing
