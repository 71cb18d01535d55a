#include "testing/text_support.h"
#include "text/iconv_posix.h"

namespace kw {

std::string GbkToUtf8(std::string_view gbk) {
  // A byte that starts no GBK character, or a character cut off at the end, becomes U+FFFD.
  IconvConverter converter("UTF-8", "GBK");
  return converter.Run(gbk, "\xEF\xBF\xBD", [](unsigned char) { return size_t{1}; });
}

}  // namespace kw
