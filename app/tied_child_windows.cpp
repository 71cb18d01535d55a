// Tied children on Windows: started without a console window (CREATE_NO_WINDOW) into a job object
// that kills its processes when its last handle closes. The tool never closes it: Windows closes
// it when the tool's process ends, however it ends.
#include <windows.h>

#include "app/tied_child.h"

namespace kw {

namespace {

class WindowsChild : public TiedChild {
 public:
  WindowsChild(HANDLE process, HANDLE output) : process_(process), output_(output) {}
  ~WindowsChild() override {
    if (output_) ::CloseHandle(output_);
    ::CloseHandle(process_);
  }
  bool Read(std::string& more) override {
    if (!output_) return false;
    char buffer[512];
    DWORD got = 0;
    if (::ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      more.append(buffer, got);
      return true;
    }
    ::CloseHandle(output_);
    output_ = nullptr;
    ::WaitForSingleObject(process_, INFINITE);
    return false;
  }

 private:
  HANDLE process_;
  HANDLE output_;
};

std::wstring ExecutableFolder() {
  std::wstring path(32768, L'\0');
  const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (size == 0 || size >= path.size()) return {};
  path.resize(size);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// The job the tool's children run in; created once and never closed.
HANDLE ChildrenJob() {
  static const HANDLE job = [] {
    const HANDLE created = ::CreateJobObjectW(nullptr, nullptr);
    if (!created) return HANDLE{};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
      ::CloseHandle(created);
      return HANDLE{};
    }
    return created;
  }();
  return job;
}

std::wstring Quoted(const std::wstring& argument) {
  // The arguments passed here hold no quotes or backslashes before one.
  return L"\"" + argument + L"\"";
}

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

std::unique_ptr<TiedChild> StartTiedChild(const std::string& name,
                                          const std::vector<std::string>& arguments) {
  const HANDLE job = ChildrenJob();
  const std::wstring folder = ExecutableFolder();
  if (!job || folder.empty()) return nullptr;
  const std::wstring program = folder + Wide(name) + L".exe";
  std::wstring commandLine = Quoted(program);
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));

  // The child inherits the pipe's writing end as its output; the reading end stays the tool's.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return nullptr;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so no moment exists in which it could outlive the tool.
  const bool started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                                        folder.c_str(), &startup, &process);
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    return nullptr;
  }
  if (!::AssignProcessToJobObject(job, process.hProcess)) {
    // Untied it could keep its port after the tool ended: it does not run.
    ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(readEnd);
    return nullptr;
  }
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  return std::make_unique<WindowsChild>(process.hProcess, readEnd);
}

}  // namespace kw
