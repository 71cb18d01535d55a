// The tool works on the data folder beside its executable and on no other.
#pragma once

namespace kw {

// Makes the executable's folder the working folder. When that can't be done (a path the system
// can't enter, a folder without the right to enter it), says so in a message box and ends the
// process with status 1: the tool never works on the data folder of the folder it was started in.
void EnterExecutableFolderOrStop(int argc, char** argv);

}  // namespace kw
