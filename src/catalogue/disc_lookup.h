// Where a new disc's texts come from: a chain of sources tried in the order the run chose
// (the local CDDB cache, MusicBrainz, gnudb; the disc's own CD-Text first where the drive
// reads it). The first source that has the disc fills it in; the others are not asked.
//
// A source is asked with the disc's table of contents and identifiers and answers with the
// texts of the entries it holds for the disc (several make a pick list), or with nothing,
// and with a problem for the status line when it failed. A source that asks over the
// network answers later: until it has finished, the caller waits on its descriptors and
// time (in the screens' own wait, so that keys, resizes and signals stay live) and lets it
// go on; it may give it up at any time. No source takes longer than its time limit.
//
// Nothing but the disc's identifiers, its table of contents and the program's name and
// version is sent; answers are read as hostile, at most kMaxAnswerBytes each.
#ifndef TUNEBOX_CATALOGUE_DISC_LOOKUP_H_
#define TUNEBOX_CATALOGUE_DISC_LOOKUP_H_

#include <poll.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/disc_texts.h"
#include "cdrom/cddb_id.h"
#include "cdrom/disc_ids.h"

inline constexpr std::size_t kMaxAnswerBytes = 1 << 20;
inline constexpr int kSourceTimeLimitMs = 10000;
// MusicBrainz asks every client for at most one request a second.
inline constexpr int kMusicBrainzSpacingMs = 1000;
// The most of a gnudb query's matches that are read.
inline constexpr std::size_t kMaxGnudbReads = 10;

enum class LookupSource { kCache, kMusicBrainz, kGnudb };

struct LookupSettings {
  std::vector<LookupSource> order{LookupSource::kCache};
  std::string musicBrainzUrl;  // "https://musicbrainz.org"
  std::string gnudbUrl;        // "https://gnudb.gnudb.org/~cddb/cddb.cgi"
  std::string userAgent;       // "tunebox/1.0.0 ( contact )"
  std::string programVersion;  // "1.0.0", for gnudb's greeting
  std::string cacheToWrite;    // where entries read from gnudb are kept; "" for nowhere
  int timeLimitMs = kSourceTimeLimitMs;
};

// The run chooses once, from its settings.
void chooseLookup(const LookupSettings& settings);
const LookupSettings& chosenLookup();

struct DiscToLookUp {
  CddbToc toc;
  DiscIds ids;
};

struct SourceFinding {
  std::vector<DiscTexts> entries;  // none: the source does not have the disc
  std::string problem;             // what went wrong, for the status line; "" when nothing
};

class DiscTextSource {
 public:
  virtual ~DiscTextSource() = default;
  // "MusicBrainz", as the status line names the source while it is asked.
  virtual std::string name() const = 0;
  // The header of the pick list of its entries, "MUSICBRAINZ".
  virtual std::string listHeader() const = 0;
  virtual void begin(const DiscToLookUp& disc) = 0;
  virtual bool finished() const = 0;
  // Until finished: what to wait for, and what to do after the wait.
  virtual void addDescriptors(std::vector<pollfd>* /*fds*/) const {}
  virtual int waitLimitMs() const { return -1; }
  virtual void advance(const std::vector<pollfd>& /*fds*/) {}
  // Stops asking at once; the source is then finished with nothing.
  virtual void giveUp() {}
  virtual SourceFinding finding() const = 0;
};

// The sources of the chosen settings, in their order.
std::vector<std::unique_ptr<DiscTextSource>> chosenSources();

// The sources one by one, for tests and the chain.
std::unique_ptr<DiscTextSource> makeCacheSource();
std::unique_ptr<DiscTextSource> makeMusicBrainzSource(const LookupSettings& settings);
std::unique_ptr<DiscTextSource> makeGnudbSource(const LookupSettings& settings);

#endif  // TUNEBOX_CATALOGUE_DISC_LOOKUP_H_
