// Text helpers that only tests and fuzz targets need: the tool itself never joins a list, turns
// text back into bytes or shows GBK as UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace kw {

// Each line followed by CR LF.
Text JoinLines(const LineList& lines);
// UTF-8 of GBK bytes (for test messages); a byte that is no GBK character becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace kw
