// The tool's own texts (status lines, messages, captions, file names) are written in the source
// as UTF-8 literals and turned into GBK bytes here, the one place where that conversion happens.
#pragma once

#include <string_view>

#include "text/text.h"

namespace kw {

// GBK bytes of a UTF-8 text. A character GBK can't hold becomes '?'.
Text Gbk(std::string_view utf8);

}  // namespace kw
