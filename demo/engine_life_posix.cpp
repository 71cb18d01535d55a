// The demo engine's end on Linux and other POSIX systems: the ending signals, taken by sigwait.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include "demo/engine_life.h"

extern char** environ;

namespace kw {

namespace {

sigset_t& EndSignals() {
  static sigset_t signals;
  return signals;
}

}  // namespace

void PrepareForEnd() {
  // Every thread started later inherits the mask, so only sigwait takes these signals.
  sigemptyset(&EndSignals());
  sigaddset(&EndSignals(), SIGINT);
  sigaddset(&EndSignals(), SIGTERM);
  pthread_sigmask(SIG_BLOCK, &EndSignals(), nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void WaitForEnd() {
  int signal = 0;
  sigwait(&EndSignals(), &signal);
}

int RunToEnd(const char* program) {
  // The child starts with the ending signals as they were before the engine blocked them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid;
  const int rc = posix_spawnp(&pid, program, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kw
