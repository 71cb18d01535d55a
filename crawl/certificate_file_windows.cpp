#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "crawl/certificate_file.h"

namespace kw {

CertificateFile CertificateFileSetting() {
  CertificateFile file;
  // libcurl takes the file's name in the system's code page, as getenv gives it.
  const char* path = std::getenv("SSL_CERT_FILE");
  const wchar_t* wide = _wgetenv(L"SSL_CERT_FILE");
  if (!path || !*path || !wide) return file;
  file.path = path;
  // The status shows the name in GBK whatever the system's code page; a character GBK can't
  // hold becomes '?'.
  const int size =
      ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, "?", nullptr);
  if (size > 1) {
    file.shown.resize(static_cast<size_t>(size));
    ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, -1, file.shown.data(), size, "?",
                          nullptr);
    file.shown.resize(static_cast<size_t>(size - 1));
  }
  return file;
}

bool ReadCertificateFileStart(const std::string& path, std::string& start, size_t max) {
  start.clear();
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = ::GetFileType(file) == FILE_TYPE_DISK;
  if (ok) {
    start.resize(max);
    size_t got = 0;
    while (got < max) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(max - got, 1 << 20));
      if (!::ReadFile(file, start.data() + got, want, &n, nullptr)) ok = false;
      if (!ok || n == 0) break;
      got += n;
    }
    start.resize(ok ? got : 0);
  }
  ::CloseHandle(file);
  return ok;
}

}  // namespace kw
