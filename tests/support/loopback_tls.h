// An HTTPS server on the loopback interface for the tests of certificate checks: 127.0.0.1
// on a port the system picks, one connection at a time on a thread of its own. When it
// starts it makes a throwaway certificate (a fresh key, self-signed, for the one name
// given) and writes it to a file a client may be told to trust. Every request that gets
// through the handshake is answered 200 with kBody, and counted.
#ifndef TUNEBOX_TESTS_SUPPORT_LOOPBACK_TLS_H_
#define TUNEBOX_TESTS_SUPPORT_LOOPBACK_TLS_H_

#include <atomic>
#include <memory>
#include <string>

#include "loopback_listener.h"

namespace testhttp {

class LoopbackTlsServer {
 public:
  static constexpr const char* kBody = "answered over TLS";

  // `certifiedName`: what the certificate is for, an address ("127.0.0.1") or a host name.
  explicit LoopbackTlsServer(const std::string& certifiedName);
  ~LoopbackTlsServer();
  LoopbackTlsServer(const LoopbackTlsServer&) = delete;
  LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

  // "https://127.0.0.1:<port>"; empty when the server could not start (see problem()).
  std::string url() const;
  std::string problem() const { return problem_; }
  // The server's certificate as a PEM file: its own authority.
  std::string certificateFile() const { return certificateFile_; }
  // Requests that came through a handshake.
  int requestsAnswered() const { return answered_.load(); }

 private:
  bool makeIdentity(const std::string& certifiedName);
  void answer(int connection);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  std::string problem_;
  std::string certificateFile_;
  std::atomic<int> answered_{0};
  LoopbackListener listener_;  // last: stopped before the rest goes
};

}  // namespace testhttp

#endif  // TUNEBOX_TESTS_SUPPORT_LOOPBACK_TLS_H_
