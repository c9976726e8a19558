// What the tests' loopback servers share: a socket listening on 127.0.0.1 at a port the
// system picks, and a thread of its own that hands each connection, one at a time, to the
// server's code until the listener stops.
#ifndef TUNEBOX_TESTS_SUPPORT_LOOPBACK_LISTENER_H_
#define TUNEBOX_TESTS_SUPPORT_LOOPBACK_LISTENER_H_

#include <functional>
#include <thread>

namespace testhttp {

class LoopbackListener {
 public:
  // Given each accepted connection, which it closes or keeps.
  using Serve = std::function<void(int connection)>;

  LoopbackListener() = default;
  ~LoopbackListener() { stop(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // False when it cannot listen; port() is then 0.
  bool start(Serve serve);
  // Waits for the connection being served, then listens no more.
  void stop();
  int port() const { return port_; }

 private:
  void run();

  Serve serve_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testhttp

#endif  // TUNEBOX_TESTS_SUPPORT_LOOPBACK_LISTENER_H_
