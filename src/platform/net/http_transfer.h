// One HTTP(S) GET at a time, run without blocking: the caller waits on the descriptors and
// the time the transfer names (in whatever wait it keeps live for the user), then lets it
// go on. Built on libcurl's multi interface, the library opened by the first transfer: when
// it cannot be (missing, too old), each transfer fails at its start and says so.
//
// The answer comes from outside and is read as hostile: at most `maxBytes` of body, only
// http and https (redirects too, at most a few), certificates checked, and the whole
// transfer, redirects and all, given up after `timeoutMs`.
#ifndef TUNEBOX_PLATFORM_NET_HTTP_TRANSFER_H_
#define TUNEBOX_PLATFORM_NET_HTTP_TRANSFER_H_

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace net {

struct HttpRequest {
  std::string url;
  std::string userAgent;
  std::size_t maxBytes = 1 << 20;
  int timeoutMs = 10000;
  int delayMs = 0;  // the request goes out only after this long
  // A PEM file of the certificate authorities an https server is checked against, in place
  // of the system's; "" (as the program always asks) for the system's own.
  std::string trustedAuthorities;
};

enum class HttpOutcome {
  kPending,    // not finished yet
  kAnswered,   // a whole answer came: look at `status`
  kTooLarge,   // the body passed maxBytes; what was read is dropped
  kTimedOut,   // timeoutMs passed
  kFailed,     // no answer: `reason` says why (host not found, refused, TLS, ...)
  kCancelled,  // cancel() was called
};

struct HttpAnswer {
  HttpOutcome outcome = HttpOutcome::kPending;
  long status = 0;  // the HTTP status of the last answer, 200, 404, ...
  std::string body;
  std::string reason;  // for kFailed: a few words, "host not found"
};

class HttpTransfer {
 public:
  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Begins the request (after its delay). False, with the answer kFailed, when it cannot
  // even begin (a URL that is neither http nor https, no usable libcurl, no memory).
  bool start(const HttpRequest& request);
  bool finished() const { return answer_.outcome != HttpOutcome::kPending; }

  // What to wait for before the next advance: descriptors appended to `fds`, and the most
  // milliseconds to wait (-1: no limit from here).
  void addDescriptors(std::vector<pollfd>* fds) const;
  int waitLimitMs() const;
  // After a wait: `fds` as the wait returned them (descriptors of others are passed over).
  void advance(const std::vector<pollfd>& fds);

  void cancel();
  const HttpAnswer& answer() const { return answer_; }

  struct Impl;

 private:
  void finish(HttpOutcome outcome, const std::string& reason);
  void collectDone();
  std::unique_ptr<Impl> impl_;
  HttpAnswer answer_;
};

// Milliseconds on a steady clock, the one transfers count their time by.
std::int64_t steadyNowMs();

}  // namespace net

#endif  // TUNEBOX_PLATFORM_NET_HTTP_TRANSFER_H_
