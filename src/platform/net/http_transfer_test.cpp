// HTTPS against a server on the loopback interface that the test starts, with a throwaway
// certificate made at run time: a certificate nobody vouches for, or one for another host,
// is refused before anything is asked; one the transfer is told to trust is taken. Without a
// usable libcurl, every transfer fails at its start and says why.
#include "platform/net/http_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_tls.h"
#include "platform/net/curl_library.h"

namespace {

using testhttp::LoopbackTlsServer;

net::HttpAnswer runToEnd(const net::HttpRequest& request) {
  net::HttpTransfer transfer;
  transfer.start(request);
  while (!transfer.finished()) {
    std::vector<pollfd> fds;
    transfer.addDescriptors(&fds);
    ::poll(fds.data(), fds.size(), transfer.waitLimitMs());
    transfer.advance(fds);
  }
  return transfer.answer();
}

TEST(HttpTransferTest, CertificatesAreCheckedBeforeAnythingIsAsked) {
  struct Case {
    const char* what;
    const char* certifiedName;
    bool trustTheServer;
    net::HttpOutcome outcome;
    std::string reason;
  };
  const Case cases[] = {
      {"self-signed, trusted by nobody", "127.0.0.1", false, net::HttpOutcome::kFailed,
       "certificate not trusted"},
      {"trusted, but for another host", "elsewhere.invalid", true, net::HttpOutcome::kFailed,
       "certificate not trusted"},
      {"trusted and for this address", "127.0.0.1", true, net::HttpOutcome::kAnswered, ""},
  };
  for (const Case& c : cases) {
    LoopbackTlsServer server(c.certifiedName);
    ASSERT_FALSE(server.url().empty()) << server.problem();
    net::HttpRequest request;
    request.url = server.url() + "/ws/2/discid/x";
    request.userAgent = "tunebox/test";
    request.timeoutMs = 5000;
    if (c.trustTheServer) request.trustedAuthorities = server.certificateFile();
    const net::HttpAnswer answer = runToEnd(request);
    EXPECT_EQ(answer.outcome, c.outcome) << c.what << ": " << answer.reason;
    EXPECT_EQ(answer.reason, c.reason) << c.what;
    const bool taken = c.outcome == net::HttpOutcome::kAnswered;
    EXPECT_EQ(answer.body, taken ? LoopbackTlsServer::kBody : "") << c.what;
    EXPECT_EQ(server.requestsAnswered(), taken ? 1 : 0) << c.what;
  }
}

TEST(HttpTransferTest, WithoutAUsableLibcurlEachTransferSaysSoAndAsksNothing) {
  struct Case {
    const char* what;
    std::string library;
  };
  const Case cases[] = {
      {"no such library", "libcurl-not-installed.so.4"},
      {"a library without libcurl's functions", "libc.so.6"},
      {"a libcurl older than the transfers need", OLD_LIBCURL_FAKE},
  };
  LoopbackTlsServer server("127.0.0.1");
  ASSERT_FALSE(server.url().empty()) << server.problem();
  net::HttpRequest request;
  request.url = server.url() + "/ws/2/discid/x";
  request.timeoutMs = 5000;
  request.trustedAuthorities = server.certificateFile();
  for (const Case& c : cases) {
    net::useCurlLibrary(c.library);
    net::HttpTransfer transfer;
    EXPECT_FALSE(transfer.start(request)) << c.what;
    EXPECT_EQ(transfer.answer().outcome, net::HttpOutcome::kFailed) << c.what;
    EXPECT_EQ(transfer.answer().reason, "libcurl 7.85 or later is needed to go on line") << c.what;
  }
  EXPECT_EQ(server.requestsAnswered(), 0);
  // The library that is there is taken again once named.
  net::useCurlLibrary(net::kCurlSoname);
  const net::HttpAnswer answer = runToEnd(request);
  EXPECT_EQ(answer.outcome, net::HttpOutcome::kAnswered) << answer.reason;
  EXPECT_EQ(server.requestsAnswered(), 1);
}

}  // namespace
