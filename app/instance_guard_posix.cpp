// The guard on Linux: a lock file and a Unix socket named after the data folder, in a folder that
// only this user can write in (so no other user can take, hold or answer for the names). Holding
// the lock (flock) makes this process the folder's tool; the kernel lets it go when the process
// ends, however it ends, so a killed tool never blocks the next start. The socket is how a later
// start reaches the tool that holds the lock; a socket file left by a killed tool is replaced by
// the next holder of the lock, and only that holder ever touches it.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/instance_guard.h"

namespace kw {

namespace {

using Clock = std::chrono::steady_clock;

// A later start asks with kShowYourself; the tool answers kShown, or kEnding when its window has
// closed (it then lets the lock go as its process ends).
constexpr char kShowYourself = 'R';
constexpr char kShown = 'S';
constexpr char kEnding = 'E';

int lockFd = -1;
int listening = -1;

std::string CanonicalDataFolder() {
  char path[PATH_MAX];
  if (realpath("data", path)) return path;
  // No data folder yet: the one the tool will use, beside the canonical working folder.
  if (realpath(".", path)) return std::string(path) + "/data";
  return {};
}

// A folder of this user's that nobody else may enter or write in, and not a link to one.
bool Private(const std::string& folder) {
  struct stat info {};
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

bool MadePrivate(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return Private(folder);
}

// Where the guard's names live: the session's runtime folder, else the user's one under /run/user,
// else a folder of the user's own in /tmp, else (another user took that name first) one in the
// user's home. Every candidate is checked to be private; empty when none is.
std::string GuardFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && Private(runtime)) return runtime;
  const std::string uid = std::to_string(geteuid());
  if (Private("/run/user/" + uid)) return "/run/user/" + uid;
  if (MadePrivate("/tmp/keyword-crawler-" + uid)) return "/tmp/keyword-crawler-" + uid;
  const passwd* user = getpwuid(geteuid());
  if (!user || !user->pw_dir || user->pw_dir[0] != '/') return {};
  const std::string cache = std::string(user->pw_dir) + "/.cache";
  mkdir(cache.c_str(), 0700);  // usually there already
  return MadePrivate(cache + "/keyword-crawler") ? cache + "/keyword-crawler" : std::string();
}

bool SameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Reads one byte within ms milliseconds: 1 when read, 0 when the peer has gone, -1 when the time
// ran out.
int ReadByte(int fd, int ms, char& byte) {
  pollfd wait{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&wait, 1, ms)) < 0 && errno == EINTR) {
  }
  if (ready == 0) return -1;
  if (ready < 0) return 0;
  ssize_t got;
  while ((got = recv(fd, &byte, 1, MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  return got == 1 ? 1 : 0;
}

bool WriteByte(int fd, char byte) {
  ssize_t put;
  while ((put = send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  return put == 1;
}

int MsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

enum class Asked { kShown, kEnding, kNotYet, kNoAnswer };

// Asks the tool behind the socket to show itself, by the deadline. Nothing here blocks: a socket
// whose queue is full, or that nobody serves yet, is "not yet".
Asked AskRunningTool(const sockaddr_un& address, Clock::time_point deadline) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Asked::kNotYet;
  Asked asked = Asked::kNotYet;
  char answer = 0;
  // Only this user can make a socket in the guard's folder; the peer is checked all the same
  // before anything is sent or read.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      SameUser(fd) && WriteByte(fd, kShowYourself)) {
    const int read = ReadByte(fd, MsUntil(deadline), answer);
    if (read < 0) {
      asked = Asked::kNoAnswer;
    } else if (read > 0 && answer == kShown) {
      asked = Asked::kShown;
    } else if (read > 0 && answer == kEnding) {
      asked = Asked::kEnding;
    }
  }
  close(fd);
  return asked;
}

bool Fits(const std::string& path) {
  return path.size() < sizeof(sockaddr_un{}.sun_path);
}

// Takes the lock and serves the socket: this process is the folder's tool.
Claim BecomeTheTool(int lock, const sockaddr_un& address) {
  lockFd = lock;
  // A socket file that a killed tool left behind.
  unlink(address.sun_path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      listen(fd, 16) == 0) {
    listening = fd;
  } else {
    // Still the folder's only tool (the lock says so), but later starts can't reach it: they say
    // that it doesn't answer instead of bringing it forward.
    std::fprintf(stderr, "keyword-crawler: later starts can't reach this one: %s\n",
                 std::strerror(errno));
    if (fd >= 0) close(fd);
  }
  return Claim::kFirst;
}

}  // namespace

Claim ClaimDataFolder() {
  const std::string folder = GuardFolder();
  const std::string name = folder + "/keyword-crawler-" + FolderKey(CanonicalDataFolder());
  const std::string socketPath = name + ".sock";
  if (folder.empty() || !Fits(socketPath)) {
    std::fprintf(stderr,
                 "keyword-crawler: the one-instance guard can't work here: no private folder for "
                 "its names (XDG_RUNTIME_DIR, /tmp, the home folder)\n");
    return Claim::kFirst;
  }
  const int lock = open((name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) {
    std::fprintf(stderr, "keyword-crawler: the one-instance guard can't work here: %s\n",
                 std::strerror(errno));
    return Claim::kFirst;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

  const Clock::time_point answerBy = Clock::now() + std::chrono::milliseconds(kAnswerMs);
  for (;;) {
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) return BecomeTheTool(lock, address);
    if (errno != EWOULDBLOCK && errno != EINTR) {
      std::fprintf(stderr, "keyword-crawler: the one-instance guard can't work here: %s\n",
                   std::strerror(errno));
      close(lock);
      return Claim::kFirst;
    }
    switch (AskRunningTool(address, answerBy)) {
      case Asked::kShown:
        return Claim::kOtherShown;
      case Asked::kNoAnswer:
        return Claim::kNoAnswer;
      case Asked::kNotYet:
        // Starting (it holds the lock and doesn't listen yet), or ended just now.
        if (MsUntil(answerBy) == 0) return Claim::kNoAnswer;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      case Asked::kEnding: {
        // Its window has closed and its last saves are under way: the lock is let go at its end.
        const Clock::time_point endBy = Clock::now() + std::chrono::milliseconds(kEndMs);
        while (flock(lock, LOCK_EX | LOCK_NB) != 0) {
          if (MsUntil(endBy) == 0) return Claim::kNotEnding;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return BecomeTheTool(lock, address);
      }
    }
  }
}

void ServeLaterStarts(std::function<void()> show) {
  if (listening < 0) return;
  // Ends with the process.
  std::thread([show = std::move(show)] {
    for (;;) {
      const int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      char request = 0;
      // A caller that says nothing within a few seconds is dropped: the next one is served.
      if (!SameUser(fd) || ReadByte(fd, 5000, request) != 1 || request != kShowYourself) {
        close(fd);
        continue;
      }
      // A caller that gave up before it was served (this tool was stopped meanwhile) is not
      // shown the window it no longer waits for.
      pollfd gone{fd, POLLRDHUP, 0};
      if (poll(&gone, 1, 0) == 1 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        close(fd);
        continue;
      }
      WriteByte(fd, ShowForLaterStart(show) ? kShown : kEnding);
      close(fd);
    }
  }).detach();
}

}  // namespace kw
