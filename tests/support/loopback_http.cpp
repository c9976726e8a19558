/*
 * Serves small HTTP/1.1 replies on the loopback address, with the test's handler deciding each
 * one. The listener passes each connection to answer(), which reads the request head, records the
 * request under mutex_, calls the handler, then replies and closes or holds the connection open.
 * requests() copies the record under the same mutex.
 */
#include "loopback_http.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testhttp {

namespace {

constexpr int kRequestWaitMs = 5000;

const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The header's value in the request head, "" without it (names in any case).
std::string headerValue(const std::string& head, const std::string& name) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading line break ties the match to the start of a header line. Only the head is lowered,
  // so the name must be passed in lower case; the value is cut from the original and keeps its
  // case.
  const std::size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  std::size_t from = at + name.size() + 3;
  while (from < head.size() && head[from] == ' ') ++from;
  return head.substr(from, head.find("\r\n", from) - from);
}

void sendAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
    // hung up into an error return instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listener_.start([this](int connection) { answer(connection); });
}

LoopbackServer::~LoopbackServer() {
  listener_.stop();
  for (int fd : held_) ::close(fd);
}

std::string LoopbackServer::url() const {
  return listener_.port() == 0 ? "" : "http://127.0.0.1:" + std::to_string(listener_.port());
}

std::vector<Request> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackServer::answer(int connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd fd{connection, POLLIN, 0};
    // The wait applies to each read, not to the whole head; on timeout, whatever has arrived is
    // still handled as a request.
    if (::poll(&fd, 1, kRequestWaitMs) <= 0) break;
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  Request request;
  request.at = std::chrono::steady_clock::now();
  // The target lies between the first two spaces: "GET /a?x=1 HTTP/1.1" gives "/a?x=1".
  const std::size_t blank = head.find(' ');
  if (blank != std::string::npos)
    request.target = head.substr(blank + 1, head.find(' ', blank + 1) - blank - 1);
  request.userAgent = headerValue(head, "user-agent");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  // Called with mutex_ released, so a handler may itself call requests().
  const Response response = handler_(request);
  if (response.neverAnswer) {
    // Left open so the client keeps waiting; the destructor closes it.
    held_.push_back(connection);
    return;
  }
  sendAll(connection, "HTTP/1.1 " + std::to_string(response.status) + " " +
                          reasonOf(response.status) + "\r\nContent-Length: " +
                          std::to_string(response.body.size()) +
                          (response.location.empty() ? "" : "\r\nLocation: " + response.location) +
                          "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" +
                          response.body);
  ::shutdown(connection, SHUT_WR);
  ::close(connection);
}

std::string queryValue(const std::string& target, const std::string& name) {
  const std::size_t query = target.find('?');
  if (query == std::string::npos) return "";
  // The added "&" lets the first parameter match like the others: for "y" in "/a?x=1&y=2", the
  // match is at 4 and the value starts at 7. Values are not percent-decoded.
  const std::string all = "&" + target.substr(query + 1);
  const std::size_t at = all.find("&" + name + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 2;
  return all.substr(from, all.find('&', from) - from);
}

}  // namespace testhttp
