#include "loopback_tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

namespace testhttp {

namespace {

constexpr int kRequestWaitSeconds = 5;

bool isAddress(const std::string& name) {
  in_addr address{};
  return ::inet_pton(AF_INET, name.c_str(), &address) == 1;
}

bool addExtension(X509* certificate, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  const bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// Self-signed for `name`, valid from a minute ago for an hour.
X509* certificateFor(EVP_PKEY* key, const std::string& name) {
  X509* certificate = X509_new();
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* subject = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(certificate, subject);
  const bool signed_ =
      addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
      addExtension(certificate, NID_subject_key_identifier, "hash") &&
      addExtension(certificate, NID_subject_alt_name,
                   (isAddress(name) ? "IP:" : "DNS:") + name) &&
      X509_sign(certificate, key, EVP_sha256()) > 0;
  if (signed_) return certificate;
  X509_free(certificate);
  return nullptr;
}

}  // namespace

struct LoopbackTlsServer::Tls {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  SSL_CTX* context = nullptr;
  ~Tls() {
    SSL_CTX_free(context);
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

LoopbackTlsServer::LoopbackTlsServer(const std::string& certifiedName) : tls_(std::make_unique<Tls>()) {
  // A client that drops the connection must not end the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  if (!makeIdentity(certifiedName)) return;
  if (!listener_.start([this](int connection) {
        answer(connection);
        ::close(connection);
      })) {
    problem_ = "cannot listen on 127.0.0.1";
  }
}

LoopbackTlsServer::~LoopbackTlsServer() {
  listener_.stop();
  if (!certificateFile_.empty()) std::filesystem::remove(certificateFile_);
}

std::string LoopbackTlsServer::url() const {
  return listener_.port() == 0 ? "" : "https://127.0.0.1:" + std::to_string(listener_.port());
}

bool LoopbackTlsServer::makeIdentity(const std::string& certifiedName) {
  Tls& t = *tls_;
  t.key = EVP_EC_gen("P-256");
  t.certificate = t.key == nullptr ? nullptr : certificateFor(t.key, certifiedName);
  t.context = SSL_CTX_new(TLS_server_method());
  if (t.certificate == nullptr || t.context == nullptr ||
      SSL_CTX_use_certificate(t.context, t.certificate) != 1 ||
      SSL_CTX_use_PrivateKey(t.context, t.key) != 1) {
    problem_ = "cannot make a certificate";
    return false;
  }
  std::string path = (std::filesystem::temp_directory_path() / "tunebox-tls-XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "w");
  const bool written = file != nullptr && PEM_write_X509(file, t.certificate) == 1;
  if (file != nullptr) std::fclose(file);
  if (fd >= 0) certificateFile_ = path;
  if (!written) problem_ = "cannot write the certificate to " + path;
  return written;
}

// The handshake, the request's head, the answer; a client that refuses the certificate
// ends it at the handshake.
void LoopbackTlsServer::answer(int connection) {
  const timeval wait{kRequestWaitSeconds, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  SSL* ssl = SSL_new(tls_->context);
  if (ssl == nullptr) return;
  SSL_set_fd(ssl, connection);
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[4096];
    int n = 0;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 &&
           (n = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
      head.append(buffer, static_cast<std::size_t>(n));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      ++answered_;
      const std::string body = kBody;
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                std::to_string(body.size()) +
                                "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
      SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
      SSL_shutdown(ssl);
    }
  }
  ERR_clear_error();
  SSL_free(ssl);
}

}  // namespace testhttp
