// Tied children on Linux: started by fork and exec, with the parent's death signal set in the
// child, so the kernel ends it when the tool's process ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/tied_child.h"

namespace kw {

namespace {

class PosixChild : public TiedChild {
 public:
  PosixChild(pid_t pid, int output) : pid_(pid), output_(output) {}
  ~PosixChild() override {
    if (output_ >= 0) close(output_);
  }
  bool Read(std::string& more) override {
    if (output_ < 0) return false;
    char buffer[512];
    ssize_t got;
    while ((got = read(output_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (got > 0) {
      more.append(buffer, static_cast<size_t>(got));
      return true;
    }
    close(output_);
    output_ = -1;
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
  }

 private:
  pid_t pid_;
  int output_;
};

}  // namespace

std::unique_ptr<TiedChild> StartTiedChild(const std::string& name,
                                          const std::vector<std::string>& arguments) {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return nullptr;
  const std::string program = (exe.parent_path() / name).string();
  if (access(program.c_str(), X_OK) != 0) return nullptr;
  // Everything the child needs is made before the fork: after it, only what is safe there.
  std::vector<char*> argv{const_cast<char*>(name.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  const pid_t parent = getpid();
  // The death signal follows the thread that forks: this is the process's main thread, which
  // lives until the process ends.
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);  // the tool ended before the signal was set
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return nullptr;
  }
  return std::make_unique<PosixChild>(pid, fds[0]);
}

}  // namespace kw
