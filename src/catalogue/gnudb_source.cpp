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
#include "catalogue/transfer_source.h"

namespace {

class GnudbSource : public TransferSource {
 public:
  explicit GnudbSource(const LookupSettings& settings) : settings_(settings) {}

  std::string name() const override { return "gnudb"; }
  std::string listHeader() const override { return "GNUDB"; }

  void begin(const DiscToLookUp& disc) override {
    disc_ = disc;
    deadlineMs_ = net::steadyNowMs() + settings_.timeLimitMs;
    ask(gnudbQueryCommand(disc.toc, disc.ids.freedb));
  }

 private:
  void ask(const std::string& command) {
    send(settings_.gnudbUrl + "?cmd=" + command + "&hello=anonymous+localhost+tunebox+" +
             settings_.programVersion + "&proto=6",
         settings_.userAgent,
         static_cast<int>(std::max<std::int64_t>(1, deadlineMs_ - net::steadyNowMs())));
  }

  // The answer of the query or of a read; then the next read, or the end.
  void takeAnswer(const net::HttpAnswer& answer) override {
    if (answer.outcome != net::HttpOutcome::kAnswered || answer.status != 200) {
      note(failureOf(answer));
      done_ = true;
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

  void note(const std::string& problem) {
    if (!problem.empty() && finding_.problem.empty()) finding_.problem = "gnudb: " + problem;
  }

  LookupSettings settings_;
  DiscToLookUp disc_;
  std::int64_t deadlineMs_ = 0;
  bool queried_ = false;
  std::vector<GnudbMatch> matches_;
  std::size_t nextRead_ = 0;
};

}  // namespace

std::unique_ptr<DiscTextSource> makeGnudbSource(const LookupSettings& settings) {
  return std::make_unique<GnudbSource>(settings);
}
