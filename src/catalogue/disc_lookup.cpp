/*
 * Keeps the run's look-up settings and turns their order into a list of sources to ask. Until
 * chooseLookup has run the defaults hold, which ask the local cache alone. The cache source does
 * its whole look-up inside begin, so its finding is ready as soon as begin returns and its caller
 * has nothing to wait for.
 */
#include "catalogue/disc_lookup.h"

#include "catalogue/cddb_cache.h"

namespace {

LookupSettings theSettings;

// The local cache answers at once: it is only read.
class CacheSource : public DiscTextSource {
 public:
  std::string name() const override { return "the CDDB cache"; }
  std::string listHeader() const override { return "CDDB CACHE"; }
  void begin(const DiscToLookUp& disc) override {
    const CddbLookup lookup = findInChosenCddbCache(disc.toc);
    finding_.problem = lookup.problem;
    // Adds to what finding_ holds, so a source object serves one disc.
    for (const CddbMatch& match : lookup.matches) finding_.entries.push_back(cddbTextsOf(match));
  }
  bool finished() const override { return true; }
  SourceFinding finding() const override { return finding_; }

 private:
  SourceFinding finding_;
};

}  // namespace

void chooseLookup(const LookupSettings& settings) { theSettings = settings; }

const LookupSettings& chosenLookup() { return theSettings; }

std::unique_ptr<DiscTextSource> makeCacheSource() { return std::make_unique<CacheSource>(); }

std::vector<std::unique_ptr<DiscTextSource>> chosenSources() {
  std::vector<std::unique_ptr<DiscTextSource>> sources;
  // A source named twice in the order is made twice; an empty order gives an empty list.
  for (LookupSource source : theSettings.order) {
    switch (source) {
      case LookupSource::kCache:
        sources.push_back(makeCacheSource());
        break;
      case LookupSource::kMusicBrainz:
        sources.push_back(makeMusicBrainzSource(theSettings));
        break;
      case LookupSource::kGnudb:
        sources.push_back(makeGnudbSource(theSettings));
        break;
    }
  }
  return sources;
}
