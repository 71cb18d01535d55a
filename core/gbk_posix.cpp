#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "core/gbk.h"

namespace kw {

namespace {

// One converter per thread and direction: iconv descriptors are not shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in, replacing each input character that can't be converted by `replacement`;
  // skip(c) tells how many input bytes such a character starting with byte c takes.
  std::string Run(std::string_view in, std::string_view replacement,
                  size_t (*skip)(unsigned char)) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[4096];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        out += replacement;
        size_t step =
            errno == EINVAL ? srcLeft : std::min(skip(static_cast<unsigned char>(*src)), srcLeft);
        src += step;
        srcLeft -= step;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with lead byte c (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

Text Gbk(std::string_view utf8) {
  thread_local Converter converter("GBK", "UTF-8");
  return converter.Run(utf8, "?", Utf8Length);
}

}  // namespace kw
