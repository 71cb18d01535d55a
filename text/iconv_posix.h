// A converter between character sets through iconv, for the POSIX builds only.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace kw {

// One descriptor, to be used by one thread at a time: iconv descriptors are not shared between
// threads.
class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Converts in, replacing each input character that can't be converted by `replacement`;
  // skip(c) tells how many input bytes such a character starting with byte c takes. A character
  // cut off at the end is replaced once.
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
      const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        out += replacement;
        const size_t step =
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

}  // namespace kw
