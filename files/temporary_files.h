// The temporary files that whole writes make beside the file they replace: their names, and the
// removal of those that a killed process left behind.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "text/text.h"

namespace kw {

// A new name for the temporary file of a whole write of the file `name` in folder (a path that
// ends in '/', or empty for the working folder): "." + the name's first 200 bytes (within the file
// system's name length) + "." + eight random letters or digits + ".tmp".
std::string TemporaryPath(const std::string& folder, const std::string& name);

// Whether name has the form TemporaryPath gives.
bool IsTemporaryName(std::string_view name);

// Removes the temporary files that whole writes into folder left behind when the process was
// killed mid-write: only names of the form ".NAME.XXXXXXXX.tmp" that whole writes give them, only
// plain files, and only those last changed at least `age` ago, since another instance of the tool
// may be writing one now. Returns how many it removed.
int RemoveStaleTemporaries(const Text& folder, std::chrono::seconds age);

}  // namespace kw
