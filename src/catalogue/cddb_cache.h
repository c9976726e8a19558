// The local CDDB cache: a folder of xmcd files, one a disc, as CD tools on Linux keep them
// (libcddb's ~/.cddb) and as the freedb data dumps are laid out: <category>/<disc id>, the
// category one of freedb's eleven, the disc ID in eight lowercase hexadecimal digits. Only
// files are read; nothing here ever opens a connection.
//
// A look-up reads at most one file per category, each of at most kMaxCddbFileBytes, and an
// entry counts only when its tracks match the disc's by freedb's own test. A file that is
// damaged, huge or hostile, or a folder that cannot be read, is passed over and named in
// the look-up's `problem`.
#ifndef TUNEBOX_CATALOGUE_CDDB_CACHE_H_
#define TUNEBOX_CATALOGUE_CDDB_CACHE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/disc_texts.h"
#include "cdrom/cddb_id.h"
#include "platform/host/folder_files.h"

inline constexpr std::size_t kMaxCddbFileBytes = 256 * 1024;
inline constexpr const char* kCddbCategories[] = {
    "blues", "classical", "country", "data", "folk",       "jazz",
    "misc",  "newage",    "reggae",  "rock", "soundtrack",
};
inline constexpr std::size_t kCddbTextWidth = kDiscTextWidth;

// One entry that fits the disc, its texts in code page 437, cut to kCddbTextWidth.
struct CddbMatch {
  std::string category;  // "rock"
  std::string discId;    // "7f09350a"
  int revision = 0;
  std::string artist;
  std::string title;
  int firstTrack = 1;                    // the disc's first track number
  std::vector<std::string> trackTitles;  // [k]: track firstTrack + k ("" when none)
};

struct CddbLookup {
  std::vector<CddbMatch> matches;  // in category order; entries alike in every text once
  std::string problem;             // what was passed over, for the status line; "" if nothing
};

// The texts of an entry that fits the disc, in code page 437.
struct XmcdEntry;
CddbMatch cddbMatchOf(const XmcdEntry& entry, const std::string& category,
                      const std::string& discId, const CddbToc& disc);

// The entries of the cache for the disc.
CddbLookup findInCddbCache(const host::FolderFiles& cache, const CddbToc& disc);

// The cache folder the run uses: "" for none (no look-up at all). The run chooses it once,
// from its settings.
void chooseCddbCache(const std::string& folder);
const std::string& chosenCddbCache();
// The entries of the chosen cache for the disc; nothing when there is none. The folder is
// opened for each look-up, so that one made during the run is found.
CddbLookup findInChosenCddbCache(const CddbToc& disc);

// The entry's texts as a source of the chain gives them: the pick list's "Artist / Title"
// and the note "Filled in from the CDDB cache (rock/7f09350a)"; `from` names another place
// the entry came from ("gnudb").
DiscTexts cddbTextsOf(const CddbMatch& match, const std::string& from = "the CDDB cache");

// Puts the entry's artist, title and track titles into DiscFields and the track slots that
// have a title buffer, as if typed, and says so on the status line. No table is touched.
void fillFromCddbMatch(const CddbMatch& match);

#endif  // TUNEBOX_CATALOGUE_CDDB_CACHE_H_
