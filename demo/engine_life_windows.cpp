// The demo engine's end on Windows: the console's control events.
#include <windows.h>

#include <string>

#include "demo/engine_life.h"
#include "files/wide_windows.h"

namespace kw {

namespace {

// A manual-reset event, created on the first call and never closed. Once it is set, every later
// WaitForEnd returns at once. PrepareForEnd creates it before the handler can run.
HANDLE EndEvent() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// Called on a thread of its own for each console control event. Returning TRUE keeps the default
// handler from being called.
BOOL WINAPI OnControl(DWORD) {
  ::SetEvent(EndEvent());
  return TRUE;
}

}  // namespace

void PrepareForEnd() {
  EndEvent();
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

void WaitForEnd() {
  ::WaitForSingleObject(EndEvent(), INFINITE);
}

int RunToEnd(const char* program) {
  // The path is quoted so one containing spaces stays a single argument. CreateProcessW needs a
  // writable command line, which is why this is a non-const string.
  std::wstring commandLine = L"\"" + sys::Wide(program) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
    return -1;
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace kw
