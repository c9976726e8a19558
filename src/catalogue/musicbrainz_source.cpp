// MusicBrainz, asked by the disc's MusicBrainz disc ID with its table of contents, so that
// a disc whose ID is not known yet still finds the releases of the same table of contents.
#include <algorithm>

#include "catalogue/disc_lookup.h"
#include "catalogue/musicbrainz_answer.h"
#include "catalogue/transfer_source.h"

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

class MusicBrainzSource : public TransferSource {
 public:
  explicit MusicBrainzSource(const LookupSettings& settings) : settings_(settings) {}

  std::string name() const override { return "MusicBrainz"; }
  std::string listHeader() const override { return "MUSICBRAINZ"; }

  void begin(const DiscToLookUp& disc) override {
    disc_ = MusicBrainzDisc{disc.ids.musicBrainz, disc.toc.firstTrack, disc.ids.musicBrainzTracks};
    const std::int64_t now = net::steadyNowMs();
    const std::int64_t due = lastRequestEndMs < 0 ? now : lastRequestEndMs + kMusicBrainzSpacingMs;
    const int delayMs = static_cast<int>(std::max<std::int64_t>(0, due - now));
    // The wait for its turn counts against the source's time too.
    send(withoutTrailingSlashes(settings_.musicBrainzUrl) + "/ws/2/discid/" +
             disc.ids.musicBrainz +
             "?inc=recordings+artist-credits&fmt=json&toc=" + withPluses(disc.ids.toc),
         settings_.userAgent, std::max(1, settings_.timeLimitMs - delayMs), delayMs);
  }

 private:
  void takeAnswer(const net::HttpAnswer& answer) override {
    done_ = true;
    lastRequestEndMs = net::steadyNowMs();  // a request given up may have reached it too
    if (answer.outcome == net::HttpOutcome::kAnswered && answer.status == 404) {
      finding_.problem = "MusicBrainz does not know the disc";
      return;
    }
    if (const std::string failure = failureOf(answer); !failure.empty()) {
      finding_.problem = "MusicBrainz: " + failure;
      return;
    }
    if (answer.outcome != net::HttpOutcome::kAnswered) return;  // given up
    MusicBrainzReleases releases = readMusicBrainzAnswer(answer.body, disc_);
    finding_.entries = std::move(releases.releases);
    if (!releases.problem.empty()) finding_.problem = "MusicBrainz: " + releases.problem;
  }

  LookupSettings settings_;
  MusicBrainzDisc disc_;
};

}  // namespace

std::unique_ptr<DiscTextSource> makeMusicBrainzSource(const LookupSettings& settings) {
  return std::make_unique<MusicBrainzSource>(settings);
}
