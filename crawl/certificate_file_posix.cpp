/*
 * Reads the SSL_CERT_FILE setting, and up to max bytes from the start of a regular file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "crawl/certificate_file.h"
#include "text/gbk.h"

namespace kw {

CertificateFile CertificateFileSetting() {
  CertificateFile file;
  if (const char* path = std::getenv("SSL_CERT_FILE"); path && *path) {
    file.path = path;
    file.shown = Gbk(file.path);  // names are UTF-8 by the desktop's convention
  }
  return file;
}

bool ReadCertificateFileStart(const std::string& path, std::string& start, size_t max) {
  start.clear();
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer; the fstat check below then turns
  // it down.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    start.resize(max);
    size_t got = 0;
    while (got < max) {
      const ssize_t n = ::read(fd, start.data() + got, max - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A read error drops the partial bytes; a 300-byte file read with max 4096 leaves start at 300
    // bytes.
    start.resize(ok ? got : 0);
  }
  ::close(fd);
  return ok;
}

}  // namespace kw
