// The guard on Linux: an abstract Unix socket named after the data folder. Binding it makes this
// process the folder's tool; the kernel frees the name when the process ends, however it ends.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/instance_guard.h"

namespace kw {

namespace {

// A later start asks with kShowYourself; the tool answers kShown, or kEnding when its window has
// closed (and keeps the connection open until it has ended, so that the asker learns the end).
constexpr char kShowYourself = 'R';
constexpr char kShown = 'S';
constexpr char kEnding = 'E';
// How long a later start waits for the running tool's answer: its window's thread answers
// between two slices of work, so only a hung tool takes that long.
constexpr int kAnswerMs = 30000;

int listening = -1;

std::string CanonicalDataFolder() {
  char path[PATH_MAX];
  if (realpath("data", path)) return path;
  // No data folder yet: the one the tool will use, beside the canonical working folder.
  if (realpath(".", path)) return std::string(path) + "/data";
  return {};
}

sockaddr_un Address(socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "keyword-crawler-" + FolderKey(CanonicalDataFolder());
  // Abstract namespace: a leading NUL, no file anywhere.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

bool SameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Reads one byte within ms milliseconds (-1: no limit): 1 when read, 0 when the peer has gone
// (its end, or its connection reset as its process ended), -1 when the time ran out.
int ReadByte(int fd, int ms, char& byte) {
  pollfd wait{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&wait, 1, ms)) < 0 && errno == EINTR) {
  }
  if (ready == 0) return -1;
  if (ready < 0) return 0;
  ssize_t got;
  while ((got = read(fd, &byte, 1)) < 0 && errno == EINTR) {
  }
  return got == 1 ? 1 : 0;
}

bool WriteByte(int fd, char byte) {
  ssize_t put;
  while ((put = send(fd, &byte, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return put == 1;
}

enum class Asked { kShown, kGone, kNoAnswer, kStranger };

// Asks the tool behind the name to show itself; waits through its end when it is ending.
Asked AskRunningTool(const sockaddr_un& address, socklen_t length) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Asked::kNoAnswer;
  Asked asked = Asked::kGone;
  char answer = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    asked = Asked::kGone;  // it ended between our bind and our connect
  } else if (!SameUser(fd)) {
    asked = Asked::kStranger;
  } else if (!WriteByte(fd, kShowYourself)) {
    asked = Asked::kGone;
  } else {
    const int read = ReadByte(fd, kAnswerMs, answer);
    if (read < 0) {
      asked = Asked::kNoAnswer;
    } else if (read == 0) {
      asked = Asked::kGone;
    } else if (answer == kShown) {
      asked = Asked::kShown;
    } else {
      // Ending: the connection closes when its process has ended.
      while (ReadByte(fd, -1, answer) > 0) {
      }
      asked = Asked::kGone;
    }
  }
  close(fd);
  return asked;
}

}  // namespace

Claim ClaimDataFolder() {
  socklen_t length = 0;
  const sockaddr_un address = Address(length);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 16) == 0) {
      listening = fd;
      return Claim::kFirst;
    }
    const int error = errno;
    close(fd);
    if (error != EADDRINUSE) break;
    switch (AskRunningTool(address, length)) {
      case Asked::kShown:
        return Claim::kOtherShown;
      case Asked::kGone:
        continue;  // the running tool has ended: take the folder over
      case Asked::kNoAnswer:
        // Alive but not answering: a second window would still overwrite its files.
        std::fprintf(stderr,
                     "keyword-crawler: another keyword-crawler uses this data folder and does not "
                     "answer; not starting a second one\n");
        return Claim::kOtherShown;
      case Asked::kStranger:
        std::fprintf(stderr,
                     "keyword-crawler: another user's process holds this data folder's name; "
                     "starting without the one-instance guard\n");
        return Claim::kFirst;
    }
  }
  std::fprintf(stderr, "keyword-crawler: the one-instance guard can't work here: %s\n",
               std::strerror(errno));
  return Claim::kFirst;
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
      if (ShowForLaterStart(show)) {
        WriteByte(fd, kShown);
        close(fd);
      } else {
        // Left open: the asker learns from its closing that this process has ended.
        WriteByte(fd, kEnding);
      }
    }
  }).detach();
}

}  // namespace kw
