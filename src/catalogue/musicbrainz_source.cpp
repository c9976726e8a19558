// MusicBrainz, asked by the disc's MusicBrainz disc ID with its table of contents, so that
// a disc whose ID is not known yet still finds the releases of the same table of contents.
#include <algorithm>

#include "catalogue/disc_lookup.h"
#include "catalogue/musicbrainz_answer.h"
#include "platform/net/http_transfer.h"

namespace {

// When the last request to MusicBrainz ended, for the whole run: the next one goes out no
// sooner than kMusicBrainzSpacingMs after it, whichever disc asks.
std::int64_t lastRequestEndMs = -1;

std::string withoutTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string withPluses(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '+');
  return text;
}

class MusicBrainzSource : public DiscTextSource {
 public:
  explicit MusicBrainzSource(const LookupSettings& settings) : settings_(settings) {}

  std::string name() const override { return "MusicBrainz"; }
  std::string listHeader() const override { return "MUSICBRAINZ"; }

  void begin(const DiscToLookUp& disc) override {
    disc_ = MusicBrainzDisc{disc.ids.musicBrainz, disc.toc.firstTrack, disc.toc.trackCount};
    net::HttpRequest request;
    request.url = withoutTrailingSlashes(settings_.musicBrainzUrl) + "/ws/2/discid/" +
                  disc.ids.musicBrainz +
                  "?inc=recordings+artist-credits&fmt=json&toc=" + withPluses(disc.ids.toc);
    request.userAgent = settings_.userAgent;
    request.maxBytes = kMaxAnswerBytes;
    const std::int64_t now = net::steadyNowMs();
    const std::int64_t due = lastRequestEndMs < 0 ? now : lastRequestEndMs + kMusicBrainzSpacingMs;
    request.delayMs = static_cast<int>(std::max<std::int64_t>(0, due - now));
    // The wait for its turn counts against the source's time too.
    request.timeoutMs = std::max(1, settings_.timeLimitMs - request.delayMs);
    if (!transfer_.start(request)) conclude();
  }
  bool finished() const override { return done_; }
  void addDescriptors(std::vector<pollfd>* fds) const override { transfer_.addDescriptors(fds); }
  int waitLimitMs() const override {
    return transfer_.finished() ? 0 : transfer_.waitLimitMs();  // its answer is still to be taken
  }
  void advance(const std::vector<pollfd>& fds) override {
    transfer_.advance(fds);
    if (transfer_.finished()) conclude();
  }
  void giveUp() override {
    transfer_.cancel();
    conclude();
  }
  SourceFinding finding() const override { return finding_; }

 private:
  void conclude() {
    if (done_) return;
    done_ = true;
    const net::HttpAnswer& answer = transfer_.answer();
    lastRequestEndMs = net::steadyNowMs();
    switch (answer.outcome) {
      case net::HttpOutcome::kAnswered:
        break;
      case net::HttpOutcome::kCancelled:
        return;
      case net::HttpOutcome::kTooLarge:
        finding_.problem = "MusicBrainz: answer larger than 1 MiB";
        return;
      case net::HttpOutcome::kTimedOut:
        finding_.problem = "MusicBrainz: no answer in time";
        return;
      default:
        finding_.problem = "MusicBrainz: " + answer.reason;
        return;
    }
    if (answer.status == 404) {
      finding_.problem = "MusicBrainz does not know the disc";
      return;
    }
    if (answer.status != 200) {
      finding_.problem = "MusicBrainz answered " + std::to_string(answer.status);
      return;
    }
    MusicBrainzReleases releases = readMusicBrainzAnswer(answer.body, disc_);
    finding_.entries = std::move(releases.releases);
    if (!releases.problem.empty()) finding_.problem = "MusicBrainz: " + releases.problem;
  }

  LookupSettings settings_;
  MusicBrainzDisc disc_;
  net::HttpTransfer transfer_;
  bool done_ = false;
  SourceFinding finding_;
};

}  // namespace

std::unique_ptr<DiscTextSource> makeMusicBrainzSource(const LookupSettings& settings) {
  return std::make_unique<MusicBrainzSource>(settings);
}
