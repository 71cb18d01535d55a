// The one name a file has in this process. The tool names a file in more than one form: the data
// folder's files as "data\jg-3.txt", taken from the working folder, and by the working folder's own
// path followed by "\data\...". Whatever keeps something about a file by its name (the saves that
// wait for it, the record of what this process wrote to it last, the current category's files)
// keeps it under this one form, so that two forms of one file never miss each other.
#pragma once

#include <string>

#include "text/text.h"

namespace kw {

// The file at path by its one name, in the tool's own text (GBK), as NativePath takes it:
// absolute, folders separated by '/', without "." segments,
// empty segments or a separator at the end. A relative path is taken from the working folder. A
// backslash separates folders, except within the working folder's own path where a path starts
// with it: the system's name there may hold a backslash as a character. ".." is kept as it is:
// after a symbolic link it leads elsewhere than dropping the segment before it would. Asks the
// system nothing but the working folder; the empty path stays empty.
std::string FileName(const Text& path);

// The path as the file system takes it: the file's one name in this process (FileName), under
// which the record of what this process wrote last keeps it.
std::string NativePath(const Text& path);

}  // namespace kw
