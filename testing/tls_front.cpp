/*
 * Makes throwaway RSA certificates with OpenSSL and runs a TLS relay on loopback for tests.
 * MakeTestCertificates builds a CA, a server certificate signed by that CA and a self-signed
 * server certificate, and returns each one with its key as PEM text. TlsFront loads one such pair,
 * listens on an ephemeral port and runs an accept thread. Each accepted connection gets its own
 * thread, which completes the handshake, reads the request head, forwards it over a fresh plain
 * connection to the backend port and writes the backend's bytes back over TLS until the backend
 * closes. Stop wakes the acceptor through a pipe, shuts down the client sockets still open and
 * joins every thread; the destructor calls Stop before it releases anything.
 */
#include "testing/tls_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace kw {

namespace {

// Set as the receive and send timeout on every client and backend socket, so a blocked read or
// write gives up after this many seconds.
constexpr int kTimeoutSeconds = 10;
// The head loop stops reading once this many bytes have arrived. Because a whole 16384-byte read
// is appended each time, the head can end up nearly 16 KiB longer than this.
constexpr size_t kMaxHead = 64 * 1024;

// Lets std::unique_ptr call an OpenSSL free function, so keys, certificates and BIOs are released
// on every path, including the throws from Check.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// The context names both issuer and subject, so that "hash" and "keyid:always" can be worked out
// from their keys. The extension goes at the end of the list (-1).
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for key, named cn, signed by issuer (itself when issuer is null).
Cert MakeCert(EVP_PKEY* key, const std::string& cn, long serial, X509* issuer, EVP_PKEY* issuerKey,
              bool isCa, const std::string& altNames) {
  Cert cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // 2 is the zero-based code for an X.509 version 3 certificate, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Keyword Crawler tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // With no issuer the certificate names itself as issuer and, at the signing step below, is
  // signed with its own key.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (isCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, altNames.c_str());
    // Only a certificate signed by a separate CA names that CA's key.
    if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

// Writes whichever of cert and key is non-null into a memory BIO, the key without a cipher, and
// copies the bytes out before the BIO is freed.
std::string Pem(X509* cert, EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  Check(bio != nullptr, "BIO_new");
  if (cert) PEM_write_bio_X509(bio.get(), cert);
  if (key) PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

void SetTimeouts(int fd) {
  timeval tv{kTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int ConnectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  SetTimeouts(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TestCertificates MakeTestCertificates(const std::string& serverName) {
  // RSA keys: every TLS stack a test meets (OpenSSL, Schannel under wine) takes them.
  Key caKey(EVP_RSA_gen(2048)), serverKey(EVP_RSA_gen(2048)), selfKey(EVP_RSA_gen(2048));
  Check(caKey && serverKey && selfKey, "EVP_RSA_gen");
  const std::string names = "IP:127.0.0.1,IP:::1,DNS:localhost,DNS:" + serverName;
  Cert ca = MakeCert(caKey.get(), "Keyword Crawler test CA", 1, nullptr, nullptr, true, "");
  Cert server = MakeCert(serverKey.get(), serverName, 2, ca.get(), caKey.get(), false, names);
  Cert self = MakeCert(selfKey.get(), serverName, 3, nullptr, nullptr, false, names);
  TestCertificates out;
  out.ca = {Pem(ca.get(), nullptr), Pem(nullptr, caKey.get())};
  out.server = {Pem(server.get(), nullptr), Pem(nullptr, serverKey.get())};
  out.selfSigned = {Pem(self.get(), nullptr), Pem(nullptr, selfKey.get())};
  return out;
}

// ctx is freed by hand on each failure, because the destructor does not run when a constructor
// throws.
TlsFront::TlsFront(uint16_t backendPort, const TestCertificate& certificate)
    : backendPort_(backendPort) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("SSL_CTX_new");
  ctx_ = ctx;
  Bio certBio(
      BIO_new_mem_buf(certificate.certPem.data(), static_cast<int>(certificate.certPem.size())));
  Bio keyBio(
      BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size())));
  Cert cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!cert || !key || SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("TLS front: certificate");
  }

  // sin_port is left zero, so the kernel picks the port, and getsockname reads it back.
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int pipeFds[2];
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 64) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (listenFd_ >= 0) close(listenFd_);
    SSL_CTX_free(ctx);
    throw std::runtime_error("TLS front: listen");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  port_ = ntohs(addr.sin_port);
  // Started last, once every field the thread reads has been set.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TlsFront::~TlsFront() {
  Stop();
  close(listenFd_);
  close(wakeRead_);
  close(wakeWrite_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// The exchange lets only the first call go on. The acceptor is joined before threads_ is walked,
// so no thread is added during the walk. Shutting down the client sockets makes blocked reads and
// writes on them return; a wait on a backend socket ends at its timeout.
void TlsFront::Stop() {
  if (stopping_.exchange(true)) return;
  const char byte = 1;
  (void)!write(wakeWrite_, &byte, 1);
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_) shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : threads_) t.join();
}

void TlsFront::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // The wake pipe is checked before accept, so Stop wins even when a connection is pending. The
    // pipe is never drained, so every later poll would see it too.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    SetTimeouts(fd);
    std::lock_guard lock(mutex_);
    // open_ and threads_ are changed under the same lock that Stop takes.
    open_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TlsFront::Serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[16384];
    // Everything read so far is forwarded, including any bytes that came after the blank line in
    // the same reads. Nothing more is read from the client.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    const int backend = ConnectLoopback(backendPort_);
    if (backend >= 0) {
      // A partial send counts as failure. A failed send or write skips the TLS close_notify.
      bool sent = send(backend, head.data(), head.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(head.size());
      for (ssize_t n; sent && (n = recv(backend, buffer, sizeof buffer, 0)) > 0;) {
        sent = SSL_write(ssl, buffer, static_cast<int>(n)) == n;
      }
      close(backend);
      if (sent) SSL_shutdown(ssl);
    }
  } else {
    ++refused_;
  }
  // Clears this thread's OpenSSL error queue, so a failed handshake or write leaves no errors
  // queued on the thread.
  ERR_clear_error();
  SSL_free(ssl);
  // The socket is closed and dropped from open_ under the lock, so Stop never shuts down a
  // descriptor number that has already been closed and reused.
  std::lock_guard lock(mutex_);
  shutdown(fd, SHUT_RDWR);
  close(fd);
  std::erase(open_, fd);
}

}  // namespace kw
