#include "text/gbk.h"
#include "text/iconv_posix.h"

namespace kw {

namespace {

// Length of the UTF-8 sequence that starts with lead byte c (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

Text Gbk(std::string_view utf8) {
  thread_local IconvConverter converter("GBK", "UTF-8");
  return converter.Run(utf8, "?", Utf8Length);
}

}  // namespace kw
