// The file of CA certificates that SSL_CERT_FILE names, read as the request's TLS library reads it
// (one file per platform).
#pragma once

#include <cstddef>
#include <string>

#include "text/text.h"

namespace kw {

struct CertificateFile {
  std::string path;  // as the TLS library opens it; empty when the variable is unset or empty
  Text shown;        // the same path as the user is told of it (GBK)
};

CertificateFile CertificateFileSetting();

// Up to max bytes of the start of the file at path (a plain file only; never waits on a FIFO or
// device); false when it can't be opened or read.
bool ReadCertificateFileStart(const std::string& path, std::string& start, size_t max);

}  // namespace kw
