// What the on-line sources share: one HTTP transfer at a time, waited on as the chain's
// caller waits, each answer handed to the source as it comes.
#ifndef TUNEBOX_CATALOGUE_TRANSFER_SOURCE_H_
#define TUNEBOX_CATALOGUE_TRANSFER_SOURCE_H_

#include <string>
#include <vector>

#include "catalogue/disc_lookup.h"
#include "platform/net/http_transfer.h"

class TransferSource : public DiscTextSource {
 public:
  bool finished() const override { return done_; }
  void addDescriptors(std::vector<pollfd>* fds) const override { transfer_.addDescriptors(fds); }
  int waitLimitMs() const override {
    return transfer_.finished() ? 0 : transfer_.waitLimitMs();  // its answer is still to be taken
  }
  void advance(const std::vector<pollfd>& fds) override {
    transfer_.advance(fds);
    // A copy: the source may send its next request while it reads this answer.
    if (transfer_.finished() && !done_) takeAnswer(net::HttpAnswer(transfer_.answer()));
  }
  // The source learns of it as of any answer (kCancelled), then has nothing.
  void giveUp() override {
    transfer_.cancel();
    if (!done_) takeAnswer(net::HttpAnswer(transfer_.answer()));
    done_ = true;
    finding_.entries.clear();
  }
  SourceFinding finding() const override { return finding_; }

 protected:
  // A GET of `url` with the program's User-Agent and the answer's cap.
  void send(const std::string& url, const std::string& userAgent, int timeoutMs, int delayMs = 0) {
    net::HttpRequest request;
    request.url = url;
    request.userAgent = userAgent;
    request.maxBytes = kMaxAnswerBytes;
    request.timeoutMs = timeoutMs;
    request.delayMs = delayMs;
    if (!transfer_.start(request)) takeAnswer(net::HttpAnswer(transfer_.answer()));
  }
  // Each transfer's end: a whole answer, or why there is none.
  virtual void takeAnswer(const net::HttpAnswer& answer) = 0;

  // Why the answer gives nothing, in a few words ("answered 503", "no answer in time"); ""
  // for a whole answer with status 200, and for one given up.
  static std::string failureOf(const net::HttpAnswer& answer) {
    switch (answer.outcome) {
      case net::HttpOutcome::kAnswered:
        return answer.status == 200 ? "" : "answered " + std::to_string(answer.status);
      case net::HttpOutcome::kCancelled:
      case net::HttpOutcome::kPending:
        return "";
      case net::HttpOutcome::kTooLarge:
        return "answer larger than 1 MiB";
      case net::HttpOutcome::kTimedOut:
        return "no answer in time";
      case net::HttpOutcome::kFailed:
        break;
    }
    return answer.reason;
  }

  bool done_ = false;
  SourceFinding finding_;

 private:
  net::HttpTransfer transfer_;
};

#endif  // TUNEBOX_CATALOGUE_TRANSFER_SOURCE_H_
