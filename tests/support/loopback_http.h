// A small HTTP server on the loopback interface for the tests of the on-line look-ups:
// 127.0.0.1 on a port the system picks, one connection at a time on a thread of its own,
// each request answered by the test's handler and remembered. A handler may also hold a
// connection open and never answer, as a stuck server does.
#ifndef TUNEBOX_TESTS_SUPPORT_LOOPBACK_HTTP_H_
#define TUNEBOX_TESTS_SUPPORT_LOOPBACK_HTTP_H_

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_listener.h"

namespace testhttp {

struct Request {
  std::string target;     // "/ws/2/discid/...?inc=..."
  std::string userAgent;  // the User-Agent header's value
  std::chrono::steady_clock::time_point at;
};

struct Response {
  Response(int status = 200, std::string body = "") : status(status), body(std::move(body)) {}
  // Holds the connection open, saying nothing, as a stuck server does.
  static Response silent() {
    Response response;
    response.neverAnswer = true;
    return response;
  }
  static Response redirectTo(std::string location) {
    Response response(302);
    response.location = std::move(location);
    return response;
  }

  int status;
  std::string body;
  bool neverAnswer = false;
  std::string location;  // a Location header
};

class LoopbackServer {
 public:
  using Handler = std::function<Response(const Request&)>;
  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:<port>"; empty when the server could not start.
  std::string url() const;
  std::vector<Request> requests() const;

 private:
  void answer(int connection);

  Handler handler_;
  std::vector<int> held_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  LoopbackListener listener_;  // last: stopped before the rest goes
};

// The value of `name` in a request target's query ("cmd" of "/x?cmd=a+b&y=1": "a+b").
std::string queryValue(const std::string& target, const std::string& name);

}  // namespace testhttp

#endif  // TUNEBOX_TESTS_SUPPORT_LOOPBACK_HTTP_H_
