// New files kept beside a file of the tool: the box's bytes that the close could not save
// (jg-1.txt.未保存-20261213-153000.txt), or the version another program saved over what the tool
// last read or wrote, kept before the box is saved over it
// (jg-1.txt.其他程序改过-20261214-093000.txt). Such a file never replaces anything: a taken name
// gets a number ("...-093000-2.txt"). Where the file's folder takes no new file, it goes into the
// user's home or temporary folder instead, readable by the user alone.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace kw {

// What a kept-aside file's name adds to its file's name: "." + why + "-20261213-153000" (local
// time `at`) + "-N" from the second attempt on + ".txt". UTF-8, as native names take it.
std::string AsideEnding(std::string_view why, std::time_t at, int attempt);

// Makes a new file for the file at native (a native path) with make(path, privately), which
// creates the file at path, never replacing anything (false with errno EEXIST when the name is
// taken), readable by the user alone when privately is set. Tries beside the file first, then
// the fallback folders. The new file as the tool names it to the user (for a file of the data
// folder: data\jg-1.txt.未保存-...txt), or nothing when none could be made.
std::optional<Text> PlaceAside(const std::string& native, std::string_view why, std::time_t at,
                               const std::function<bool(const std::string&, bool)>& make);

}  // namespace kw
