#include "platform/net/http_transfer.h"

#include <chrono>
#include <map>

#include "platform/net/curl_library.h"

namespace net {

namespace {

constexpr long kMaxRedirects = 5;

bool isHttpUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// A few words for the reason a transfer failed, as a status line can hold them.
std::string reasonOf(const CurlFunctions& curl, CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "host not found";
    case CURLE_COULDNT_CONNECT:
      return "cannot connect";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return "certificate not trusted";
    case CURLE_SSL_CONNECT_ERROR:
      return "TLS failed";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "redirected to neither http nor https";
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return "connection broken";
    default:
      return curl.easyStrerror(code);
  }
}

}  // namespace

struct HttpTransfer::Impl {
  explicit Impl(const CurlFunctions& functions) : curl(functions) {}
  const CurlFunctions& curl;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool added = false;
  std::int64_t startAtMs = 0;
  std::int64_t timerDueMs = -1;   // when libcurl wants its timeout action; -1 none
  std::map<int, short> sockets;   // what libcurl watches: descriptor, poll events
  std::size_t maxBytes = 0;
  bool tooLarge = false;
  std::string body;

  static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto* impl = static_cast<Impl*>(self);
    if (what == CURL_POLL_REMOVE) {
      impl->sockets.erase(fd);
    } else {
      short events = 0;
      if (what & CURL_POLL_IN) events |= POLLIN;
      if (what & CURL_POLL_OUT) events |= POLLOUT;
      impl->sockets[fd] = events;
    }
    return 0;
  }
  static int onTimer(CURLM*, long timeoutMs, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->timerDueMs = timeoutMs < 0 ? -1 : steadyNowMs() + timeoutMs;
    return 0;
  }
  static std::size_t onBody(char* bytes, std::size_t size, std::size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const std::size_t n = size * count;
    if (impl->body.size() + n > impl->maxBytes) {
      impl->tooLarge = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    impl->body.append(bytes, n);
    return n;
  }

  void action(curl_socket_t fd, int flags) {
    int running = 0;
    curl.multiSocketAction(multi, fd, flags, &running);
  }

  ~Impl() {
    if (easy != nullptr) {
      if (added) curl.multiRemoveHandle(multi, easy);
      curl.easyCleanup(easy);
    }
    if (multi != nullptr) curl.multiCleanup(multi);
  }
};

std::int64_t steadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

HttpTransfer::HttpTransfer() = default;
HttpTransfer::~HttpTransfer() = default;

bool HttpTransfer::start(const HttpRequest& request) {
  impl_.reset();
  answer_ = HttpAnswer{};
  if (!isHttpUrl(request.url)) {
    finish(HttpOutcome::kFailed, "not an http or https address");
    return false;
  }
  std::string problem;
  const CurlFunctions* curl = curlFunctions(&problem);
  if (curl == nullptr) {
    finish(HttpOutcome::kFailed, problem);
    return false;
  }
  impl_ = std::make_unique<Impl>(*curl);
  Impl& t = *impl_;
  t.maxBytes = request.maxBytes;
  t.multi = curl->multiInit();
  t.easy = curl->easyInit();
  if (t.multi == nullptr || t.easy == nullptr) {
    finish(HttpOutcome::kFailed, "out of memory");
    return false;
  }
  curl->multiSetopt(t.multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
  curl->multiSetopt(t.multi, CURLMOPT_SOCKETDATA, &t);
  curl->multiSetopt(t.multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
  curl->multiSetopt(t.multi, CURLMOPT_TIMERDATA, &t);
  curl->easySetopt(t.easy, CURLOPT_URL, request.url.c_str());
  curl->easySetopt(t.easy, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl->easySetopt(t.easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easySetopt(t.easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl->easySetopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl->easySetopt(t.easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl->easySetopt(t.easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->easySetopt(t.easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.trustedAuthorities.empty()) {
    curl->easySetopt(t.easy, CURLOPT_CAINFO, request.trustedAuthorities.c_str());
    curl->easySetopt(t.easy, CURLOPT_CAPATH, nullptr);
  }
  curl->easySetopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
  curl->easySetopt(t.easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
  curl->easySetopt(t.easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
  curl->easySetopt(t.easy, CURLOPT_WRITEDATA, &t);
  t.startAtMs = steadyNowMs() + (request.delayMs > 0 ? request.delayMs : 0);
  advance({});
  return true;
}

void HttpTransfer::addDescriptors(std::vector<pollfd>* fds) const {
  if (finished() || impl_ == nullptr) return;
  for (const auto& [fd, events] : impl_->sockets) fds->push_back(pollfd{fd, events, 0});
}

int HttpTransfer::waitLimitMs() const {
  if (finished() || impl_ == nullptr) return -1;
  const std::int64_t now = steadyNowMs();
  const std::int64_t due = impl_->added ? impl_->timerDueMs : impl_->startAtMs;
  if (due < 0) return -1;
  return static_cast<int>(due > now ? due - now : 0);
}

void HttpTransfer::advance(const std::vector<pollfd>& fds) {
  if (finished() || impl_ == nullptr) return;
  Impl& t = *impl_;
  const std::int64_t now = steadyNowMs();
  if (!t.added) {
    if (now < t.startAtMs) return;
    if (t.curl.multiAddHandle(t.multi, t.easy) != CURLM_OK) {
      finish(HttpOutcome::kFailed, "cannot begin");
      return;
    }
    t.added = true;
    t.action(CURL_SOCKET_TIMEOUT, 0);
  }
  for (const pollfd& fd : fds) {
    if (fd.revents == 0 || t.sockets.find(fd.fd) == t.sockets.end()) continue;
    int flags = 0;
    if (fd.revents & POLLIN) flags |= CURL_CSELECT_IN;
    if (fd.revents & POLLOUT) flags |= CURL_CSELECT_OUT;
    if (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) flags |= CURL_CSELECT_ERR;
    t.action(fd.fd, flags);
  }
  if (t.timerDueMs >= 0 && steadyNowMs() >= t.timerDueMs) {
    t.timerDueMs = -1;
    t.action(CURL_SOCKET_TIMEOUT, 0);
  }
  collectDone();
}

void HttpTransfer::collectDone() {
  Impl& t = *impl_;
  int left = 0;
  CURLMsg* message = nullptr;
  while ((message = t.curl.multiInfoRead(t.multi, &left)) != nullptr &&
         message->msg != CURLMSG_DONE) {
  }
  if (message == nullptr) return;
  {
    const CURLcode code = message->data.result;
    t.curl.easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &answer_.status);
    if (code == CURLE_OK) {
      answer_.body = std::move(t.body);
      finish(HttpOutcome::kAnswered, "");
    } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      finish(HttpOutcome::kTooLarge, "answer too large");
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      finish(HttpOutcome::kTimedOut, "no answer in time");
    } else {
      finish(HttpOutcome::kFailed, reasonOf(t.curl, code));
    }
  }
}

void HttpTransfer::cancel() {
  if (!finished()) finish(HttpOutcome::kCancelled, "given up");
}

void HttpTransfer::finish(HttpOutcome outcome, const std::string& reason) {
  answer_.outcome = outcome;
  answer_.reason = reason;
  if (outcome != HttpOutcome::kAnswered) answer_.body.clear();
  impl_.reset();  // closes the connection now, not when the next transfer begins
}

}  // namespace net
