// The guard on Windows: a mutex named after the data folder in the session's namespace. The
// process that owns it is the folder's tool; Windows hands an owner's mutex on as abandoned when
// its process ends, however it ends. The owner serves a named pipe of the same name, over which a
// later start asks it to bring its window forward.
#include <windows.h>

#include <cstdio>
#include <thread>

#include "app/instance_guard.h"
#include "core/wide_windows.h"

namespace kw {

namespace {

// A later start asks with kShowYourself; the tool answers kShown, or kEnding when its window has
// closed (and keeps its end of the pipe open until it has ended, so that the asker learns the end).
constexpr char kShowYourself = 'R';
constexpr char kShown = 'S';
constexpr char kEnding = 'E';

HANDLE pipe = INVALID_HANDLE_VALUE;
std::wstring pipeName;

std::string Utf8(const std::wstring& wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                          nullptr, nullptr);
  return utf8;
}

// The folder's final path, links and short names resolved, in lower case (names don't differ by
// case on Windows); empty when it can't be opened.
std::wstring FinalPath(const wchar_t* folder) {
  const HANDLE handle =
      ::CreateFileW(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring path(32768, L'\0');
  const DWORD size =
      ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  ::CloseHandle(handle);
  if (size == 0 || size >= path.size()) return {};
  path.resize(size);
  ::CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

std::string CanonicalDataFolder() {
  std::wstring path = FinalPath(L"data");
  if (path.empty()) {
    path = FinalPath(L".");
    // No data folder yet: the one the tool will use, beside the working folder.
    if (!path.empty()) path += L"\\data";
  }
  return Utf8(path);
}

// Reads one byte; false when the pipe broke (its other end has closed).
bool ReadByte(HANDLE handle, char& byte) {
  DWORD got = 0;
  return ::ReadFile(handle, &byte, 1, &got, nullptr) && got == 1;
}

bool WriteByte(HANDLE handle, char byte) {
  DWORD put = 0;
  return ::WriteFile(handle, &byte, 1, &put, nullptr) && put == 1;
}

HANDLE NewPipeEnd(DWORD flags) {
  return ::CreateNamedPipeW(
      pipeName.c_str(), PIPE_ACCESS_DUPLEX | flags,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, 16, 16, 0, nullptr);
}

enum class Asked { kShown, kGone, kNotYet };

// Asks the tool that owns the mutex to show itself; waits through its end when it is ending.
Asked AskRunningTool() {
  const HANDLE handle = ::CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Busy with another caller, or between owning the mutex and opening its pipe.
    if (::GetLastError() == ERROR_PIPE_BUSY) ::WaitNamedPipeW(pipeName.c_str(), 2000);
    return Asked::kNotYet;
  }
  // Windows lets only the foreground process hand the foreground on: this start has it.
  ULONG pid = 0;
  if (::GetNamedPipeServerProcessId(handle, &pid)) ::AllowSetForegroundWindow(pid);
  char answer = 0;
  Asked asked = Asked::kGone;
  if (WriteByte(handle, kShowYourself) && ReadByte(handle, answer)) {
    if (answer == kShown) {
      asked = Asked::kShown;
    } else {
      // Ending: the pipe breaks when its process has ended.
      while (ReadByte(handle, answer)) {
      }
    }
  }
  ::CloseHandle(handle);
  return asked;
}

}  // namespace

Claim ClaimDataFolder() {
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  const std::wstring key = sys::Wide(FolderKey(CanonicalDataFolder()));
  pipeName = L"\\\\.\\pipe\\keyword-crawler-" + std::to_wstring(session) + L"-" + key;
  // Never closed: the mutex is this process's for as long as it runs.
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\keyword-crawler-" + key).c_str());
  if (!mutex) {
    std::fprintf(stderr, "keyword-crawler: the one-instance guard can't work here (%lu)\n",
                 ::GetLastError());
    return Claim::kFirst;
  }
  for (int attempt = 0; attempt < 500; ++attempt) {
    // Owned by this thread, the process's main thread, which lives until the process ends.
    const DWORD wait = ::WaitForSingleObject(mutex, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      pipe = NewPipeEnd(FILE_FLAG_FIRST_PIPE_INSTANCE);
      return Claim::kFirst;
    }
    switch (AskRunningTool()) {
      case Asked::kShown:
        return Claim::kOtherShown;
      case Asked::kGone:
        continue;  // the running tool has ended: its mutex is abandoned now
      case Asked::kNotYet:
        ::Sleep(20);
        continue;
    }
  }
  // The owner is alive but never opened its pipe: a second window would still overwrite its
  // files.
  return Claim::kOtherShown;
}

void ServeLaterStarts(std::function<void()> show) {
  if (pipe == INVALID_HANDLE_VALUE) return;
  // Ends with the process.
  std::thread([show = std::move(show)] {
    HANDLE current = pipe;
    for (;;) {
      if (!::ConnectNamedPipe(current, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
        ::CloseHandle(current);
        current = NewPipeEnd(0);
        if (current == INVALID_HANDLE_VALUE) return;
        continue;
      }
      // The next caller's end exists before this one is done, so a caller always finds one.
      const HANDLE next = NewPipeEnd(0);
      char request = 0;
      if (ReadByte(current, request) && request == kShowYourself) {
        if (ShowForLaterStart(show)) {
          WriteByte(current, kShown);
          ::FlushFileBuffers(current);
          ::CloseHandle(current);
        } else {
          // Left open: the asker learns from its breaking that this process has ended.
          WriteByte(current, kEnding);
        }
      } else {
        ::CloseHandle(current);
      }
      if (next == INVALID_HANDLE_VALUE) return;
      current = next;
    }
  }).detach();
}

}  // namespace kw
