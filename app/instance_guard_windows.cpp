// The guard on Windows: a mutex named after the data folder, machine-wide (Global\) so that one
// tool holds the folder across all sessions, or the session's own (Local\) where the system denies
// a global one or another user holds that name. The process that owns it is the folder's tool;
// Windows hands an owner's mutex on as abandoned when its process ends, however it ends. The owner
// serves a named pipe, over which a later start asks it to bring its window forward. Both objects
// can be opened by this user alone, and a later start talks to a pipe only when its server is a
// process of the same user in the same namespace; every connect, read and write is bounded.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "app/instance_guard.h"
#include "files/wide_windows.h"

namespace kw {

namespace {

// A later start asks with kShowYourself; the tool answers kShown, or kEnding when its window has
// closed (it then lets the mutex go as its process ends).
constexpr char kShowYourself = 'R';
constexpr char kShown = 'S';
constexpr char kEnding = 'E';
// How long either end waits for the other's byte once connected, and the tool for a caller to
// take its answer and go.
constexpr DWORD kRequestMs = 5000;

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

// The user SID of a process's token; empty when it can't be read.
std::vector<BYTE> UserSid(HANDLE process) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  std::vector<BYTE> sid;
  if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
    const PSID id = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(id);
    sid.assign(bytes, bytes + ::GetLengthSid(id));
  }
  ::CloseHandle(token);
  return sid;
}

const std::vector<BYTE>& OwnSid() {
  static const std::vector<BYTE> sid = UserSid(::GetCurrentProcess());
  return sid;
}

bool IsOwnSid(PSID sid) {
  return sid && !OwnSid().empty() &&
         ::EqualSid(sid, const_cast<BYTE*>(OwnSid().data()));  // NOLINT: EqualSid takes PSID
}

bool SameUserProcess(ULONG pid) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  std::vector<BYTE> sid = UserSid(process);
  ::CloseHandle(process);
  return !sid.empty() && IsOwnSid(sid.data());
}

// Objects that this user alone may open, owned by the user (also when the process runs elevated,
// so that its elevated and plain starts agree on whose the objects are).
class OnlyThisUser {
 public:
  OnlyThisUser() {
    if (OwnSid().empty()) return;
    const PSID sid = const_cast<BYTE*>(OwnSid().data());
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    ACL* acl = reinterpret_cast<ACL*>(acl_.data());
    if (::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
        ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
        ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) &&
        ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
        ::SetSecurityDescriptorOwner(&descriptor_, sid, FALSE)) {
      attributes_ = {sizeof attributes_, &descriptor_, FALSE};
      ready_ = true;
    }
  }
  SECURITY_ATTRIBUTES* get() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

OnlyThisUser& Security() {
  static OnlyThisUser security;
  return security;
}

// The mutex of that name when this user made it; nullptr when it can't be had, or is another
// user's. Only waiting and reading its owner are asked for: an elevated start's mutex is open to
// the same user's plain starts for that much.
HANDLE OwnMutex(const std::wstring& name) {
  const HANDLE mutex =
      ::CreateMutexExW(Security().get(), name.c_str(), 0, SYNCHRONIZE | READ_CONTROL);
  if (!mutex || ::GetLastError() != ERROR_ALREADY_EXISTS) return mutex;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const bool own = ::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                     nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                   IsOwnSid(owner);
  if (descriptor) ::LocalFree(descriptor);
  if (own) return mutex;
  ::CloseHandle(mutex);
  ::SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

// Moves one byte within ms milliseconds: 1 when moved, 0 when the pipe broke (its other end has
// closed), -1 when the time ran out (the transfer is then cancelled).
int Transfer(HANDLE handle, char& byte, bool write, DWORD ms) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return 0;
  const BOOL done = write ? ::WriteFile(handle, &byte, 1, nullptr, &overlapped)
                          : ::ReadFile(handle, &byte, 1, nullptr, &overlapped);
  int result = 0;
  DWORD moved = 0;
  if (done || ::GetLastError() == ERROR_IO_PENDING) {
    if (::WaitForSingleObject(overlapped.hEvent, ms) == WAIT_OBJECT_0) {
      result = ::GetOverlappedResult(handle, &overlapped, &moved, FALSE) && moved == 1 ? 1 : 0;
    } else {
      ::CancelIoEx(handle, &overlapped);
      ::GetOverlappedResult(handle, &overlapped, &moved, TRUE);
      result = -1;
    }
  }
  ::CloseHandle(overlapped.hEvent);
  return result;
}

DWORD MsUntil(ULONGLONG deadline) {
  const ULONGLONG now = ::GetTickCount64();
  return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

HANDLE NewPipeEnd(DWORD flags) {
  return ::CreateNamedPipeW(
      pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | flags,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, 16, 16, 0, Security().get());
}

enum class Asked { kShown, kEnding, kNotYet, kNoAnswer, kOtherSession };

// Asks the tool that owns the mutex to show itself, by the deadline.
Asked AskRunningTool(ULONGLONG deadline) {
  const HANDLE handle = ::CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Busy with another caller, or between owning the mutex and opening its pipe.
    if (::GetLastError() == ERROR_PIPE_BUSY) {
      const DWORD left = MsUntil(deadline);
      ::WaitNamedPipeW(pipeName.c_str(), left < 500 ? left + 1 : 500);
    }
    return Asked::kNotYet;
  }
  Asked asked = Asked::kNotYet;
  ULONG pid = 0;
  DWORD ownSession = 0;
  DWORD itsSession = 0;
  char answer = kShowYourself;
  // A pipe of that name that another user made (before the tool could) is never talked to.
  if (::GetNamedPipeServerProcessId(handle, &pid) && pid != ::GetCurrentProcessId() &&
      SameUserProcess(pid)) {
    if (::ProcessIdToSessionId(::GetCurrentProcessId(), &ownSession) &&
        ::ProcessIdToSessionId(pid, &itsSession) && ownSession != itsSession) {
      asked = Asked::kOtherSession;
    } else {
      // Windows lets only the foreground process hand the foreground on: this start has it.
      ::AllowSetForegroundWindow(pid);
      if (Transfer(handle, answer, true, MsUntil(deadline)) == 1) {
        const int read = Transfer(handle, answer, false, MsUntil(deadline));
        if (read < 0) {
          asked = Asked::kNoAnswer;
        } else if (read > 0 && answer == kShown) {
          asked = Asked::kShown;
        } else if (read > 0 && answer == kEnding) {
          asked = Asked::kEnding;
        }
      } else {
        asked = Asked::kNoAnswer;
      }
    }
  }
  ::CloseHandle(handle);
  return asked;
}

// This process owns the mutex: it is the folder's tool.
Claim BecomeTheTool() {
  pipe = NewPipeEnd(FILE_FLAG_FIRST_PIPE_INSTANCE);
  // Still the folder's only tool (the mutex says so), but later starts can't reach it: they say
  // that it doesn't answer instead of bringing it forward.
  if (pipe == INVALID_HANDLE_VALUE)
    std::fprintf(stderr, "keyword-crawler: later starts can't reach this one (%lu)\n",
                 ::GetLastError());
  return Claim::kFirst;
}

bool Owned(DWORD wait) {
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

}  // namespace

Claim ClaimDataFolder() {
  const std::wstring key = sys::Wide(FolderKey(CanonicalDataFolder()));
  // Never closed: the mutex is this process's for as long as it runs.
  HANDLE mutex = OwnMutex(L"Global\\keyword-crawler-" + key);
  pipeName = L"\\\\.\\pipe\\keyword-crawler-" + key;
  if (!mutex && ::GetLastError() == ERROR_ACCESS_DENIED) {
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    mutex = OwnMutex(L"Local\\keyword-crawler-" + key);
    pipeName = L"\\\\.\\pipe\\keyword-crawler-" + std::to_wstring(session) + L"-" + key;
  }
  if (!mutex) {
    std::fprintf(stderr, "keyword-crawler: the one-instance guard can't work here (%lu)\n",
                 ::GetLastError());
    return Claim::kFirst;
  }
  const ULONGLONG answerBy = ::GetTickCount64() + kAnswerMs;
  for (;;) {
    // Owned by this thread, the process's main thread, which lives until the process ends.
    if (Owned(::WaitForSingleObject(mutex, 0))) return BecomeTheTool();
    switch (AskRunningTool(answerBy)) {
      case Asked::kShown:
        return Claim::kOtherShown;
      case Asked::kNoAnswer:
        return Claim::kNoAnswer;
      case Asked::kOtherSession:
        return Claim::kOtherSession;
      case Asked::kNotYet:
        // Starting (it owns the mutex and has no pipe yet), or ended just now.
        if (Owned(::WaitForSingleObject(mutex, 20))) return BecomeTheTool();
        if (MsUntil(answerBy) == 0) return Claim::kNoAnswer;
        continue;
      case Asked::kEnding:
        // Its window has closed and its last saves are under way: the mutex is let go at its end.
        if (Owned(::WaitForSingleObject(mutex, kEndMs))) return BecomeTheTool();
        return Claim::kNotEnding;
    }
  }
}

void ServeLaterStarts(std::function<void()> show) {
  if (pipe == INVALID_HANDLE_VALUE) return;
  // Ends with the process.
  std::thread([show = std::move(show)] {
    HANDLE current = pipe;
    const HANDLE connected = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (;;) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = connected;
      ::ResetEvent(connected);
      bool ready = ::ConnectNamedPipe(current, &overlapped) != 0;
      if (!ready) {
        const DWORD error = ::GetLastError();
        DWORD unused = 0;
        ready = error == ERROR_PIPE_CONNECTED ||
                (error == ERROR_IO_PENDING &&
                 ::GetOverlappedResult(current, &overlapped, &unused, TRUE));
      }
      if (!ready) {
        ::CloseHandle(current);
        current = NewPipeEnd(0);
        if (current == INVALID_HANDLE_VALUE) return;
        continue;
      }
      // The next caller's end exists before this one is done, so a caller always finds one.
      const HANDLE next = NewPipeEnd(0);
      char request = 0;
      // Only this user can open the pipe: its access list says so (the caller's token is not read,
      // as a plain tool can't read an elevated caller's). One that says nothing within a few
      // seconds is dropped.
      if (Transfer(current, request, false, kRequestMs) == 1 && request == kShowYourself) {
        char answer = ShowForLaterStart(show) ? kShown : kEnding;
        // Closed once the caller has read the answer and gone (closing first could drop it).
        if (Transfer(current, answer, true, kRequestMs) == 1)
          Transfer(current, request, false, kRequestMs);
      }
      ::CloseHandle(current);
      if (next == INVALID_HANDLE_VALUE) return;
      current = next;
    }
  }).detach();
}

}  // namespace kw
