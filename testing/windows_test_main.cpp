// The Windows test programs' main: the tests' result, then the process ends at once, without the
// static destructors and DLL detach routines that an ordinary exit runs while workers the tests
// left behind (a scripted engine's connections, a crawl's level) may still hold the system's
// locks: such an exit can wait for ever.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
