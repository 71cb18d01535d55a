// A helper program beside the executable that lives no longer than the tool: it runs without a
// console window and ends when the tool's process ends, however it ends (a job object that kills
// its processes on Windows, the parent's death signal on Linux). One file per system
// (tied_child_posix.cpp, tied_child_windows.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kw {

class TiedChild {
 public:
  virtual ~TiedChild() = default;
  // Waits for more of the child's output (its standard output and error together) and adds it to
  // `more`; false once the child has ended and everything it wrote has been read.
  virtual bool Read(std::string& more) = 0;
};

// Starts the program `name` (without ".exe") from the executable's folder with the arguments;
// nullptr when it can't be started.
std::unique_ptr<TiedChild> StartTiedChild(const std::string& name,
                                          const std::vector<std::string>& arguments);

}  // namespace kw
