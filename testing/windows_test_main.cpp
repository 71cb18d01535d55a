// The Windows test programs' main: the tests' result, then the process ends at once, as the tool
// itself ends, without running static destructors while workers that the tests left detached
// may still hold the system's locks (on Windows such an exit can wait for them for ever).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);
}
