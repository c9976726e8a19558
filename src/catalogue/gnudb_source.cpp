// gnudb, asked in the CDDB protocol over HTTP: a query by the freedb ID, the track offsets
// and the disc length, then a read of each match (at most kMaxGnudbReads), all within the
// source's time limit. Each entry that fits the disc is kept in the local cache folder, so
// that the disc is found off line the next time.
#include <algorithm>

#include "catalogue/cddb_cache.h"
#include "catalogue/disc_lookup.h"
#include "catalogue/gnudb_answer.h"
#include "catalogue/xmcd_entry.h"
#include "platform/host/folder_add.h"
#include "platform/net/http_transfer.h"

namespace {

class GnudbSource : public DiscTextSource {
 public:
  explicit GnudbSource(const LookupSettings& settings) : settings_(settings) {}

  std::string name() const override { return "gnudb"; }
  std::string listHeader() const override { return "GNUDB"; }

  void begin(const DiscToLookUp& disc) override {
    disc_ = disc;
    deadlineMs_ = net::steadyNowMs() + settings_.timeLimitMs;
    ask(gnudbQueryCommand(disc.toc, disc.ids.freedb));
  }
  bool finished() const override { return done_; }
  void addDescriptors(std::vector<pollfd>* fds) const override { transfer_.addDescriptors(fds); }
  int waitLimitMs() const override {
    return transfer_.finished() ? 0 : transfer_.waitLimitMs();  // its answer is still to be taken
  }
  void advance(const std::vector<pollfd>& fds) override {
    transfer_.advance(fds);
    if (transfer_.finished()) takeAnswer();
  }
  void giveUp() override {
    transfer_.cancel();
    finding_.entries.clear();
    done_ = true;
  }
  SourceFinding finding() const override { return finding_; }

 private:
  void ask(const std::string& command) {
    net::HttpRequest request;
    request.url = settings_.gnudbUrl + "?cmd=" + command + "&hello=anonymous+localhost+tunebox+" +
                  settings_.programVersion + "&proto=6";
    request.userAgent = settings_.userAgent;
    request.maxBytes = kMaxAnswerBytes;
    request.timeoutMs = static_cast<int>(std::max<std::int64_t>(1, deadlineMs_ - net::steadyNowMs()));
    if (!transfer_.start(request)) takeAnswer();
  }

  // The answer of the query or of a read; then the next read, or the end.
  void takeAnswer() {
    const net::HttpAnswer& answer = transfer_.answer();
    if (answer.outcome != net::HttpOutcome::kAnswered || answer.status != 200) {
      fail(answer);
      return;
    }
    if (!queried_) {
      queried_ = true;
      const GnudbQuery query = readGnudbQuery(answer.body);
      note(query.problem);
      matches_ = query.matches;
      if (matches_.size() > kMaxGnudbReads) matches_.resize(kMaxGnudbReads);
    } else {
      keepEntry(answer.body, matches_[nextRead_ - 1]);
    }
    if (nextRead_ < matches_.size()) {
      ask(gnudbReadCommand(matches_[nextRead_++]));
      return;
    }
    done_ = true;
  }

  void keepEntry(const std::string& answer, const GnudbMatch& match) {
    std::string text, problem;
    XmcdEntry entry;
    if (!readGnudbEntry(answer, &text, &problem)) {
      note(problem);
      return;
    }
    if (text.size() > kMaxCddbFileBytes) {  // the cache would pass it over: so is it here
      note("an entry larger than 256 KiB " + match.category + "/" + match.discId);
      return;
    }
    if (parseXmcdEntry(text, &entry) != kXmcdOk) {
      note("a damaged entry " + match.category + "/" + match.discId);
      return;
    }
    if (!entryMatchesDisc(entry, disc_.toc)) return;  // another disc of the same ID
    const CddbMatch found = cddbMatchOf(entry, match.category, match.discId, disc_.toc);
    finding_.entries.push_back(cddbTextsOf(found, "gnudb"));
    if (settings_.cacheToWrite.empty()) return;
    if (host::addFileBeneath(settings_.cacheToWrite, match.category, match.discId, text) ==
        host::kFolderAddFailed)
      note("cannot keep " + match.category + "/" + match.discId + " in the CDDB cache");
  }

  void fail(const net::HttpAnswer& answer) {
    done_ = true;
    switch (answer.outcome) {
      case net::HttpOutcome::kCancelled:
        return;
      case net::HttpOutcome::kAnswered:
        note("answered " + std::to_string(answer.status));
        return;
      case net::HttpOutcome::kTooLarge:
        note("answer larger than 1 MiB");
        return;
      case net::HttpOutcome::kTimedOut:
        note("no answer in time");
        return;
      default:
        note(answer.reason);
        return;
    }
  }

  void note(const std::string& problem) {
    if (!problem.empty() && finding_.problem.empty()) finding_.problem = "gnudb: " + problem;
  }

  LookupSettings settings_;
  DiscToLookUp disc_;
  std::int64_t deadlineMs_ = 0;
  net::HttpTransfer transfer_;
  bool queried_ = false;
  std::vector<GnudbMatch> matches_;
  std::size_t nextRead_ = 0;
  bool done_ = false;
  SourceFinding finding_;
};

}  // namespace

std::unique_ptr<DiscTextSource> makeGnudbSource(const LookupSettings& settings) {
  return std::make_unique<GnudbSource>(settings);
}
