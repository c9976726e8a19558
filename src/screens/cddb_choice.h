// The pick list of the entries a source has for a new disc (the CDDB cache's, MusicBrainz's
// releases, gnudb's), one line each: "Artist / Title", with the year and country where the
// source tells them.
#ifndef TUNEBOX_SCREENS_CDDB_CHOICE_H_
#define TUNEBOX_SCREENS_CDDB_CHOICE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/cddb_cache.h"
#include "catalogue/disc_texts.h"

// The list shows one entry a row in this many columns, at most kMaxVisibleEntries rows at
// once; more entries scroll.
inline constexpr int kCddbItemWidth = 60;
inline constexpr int kMaxVisibleEntries = 10;

// The pick list of the entries, under `header`: the index of the one picked, or -1 when
// the operator left.
int pickDiscTexts(const std::vector<DiscTexts>& entries, const std::string& header);
// The same for the CDDB cache's entries.
int pickCddbEntry(const std::vector<CddbMatch>& matches);
// An entry's line in the list, cut to the item width.
std::string itemLine(const DiscTexts& entry);
// A cache entry's line: "Artist / Title", cut to the item width.
std::string cddbItemLine(const CddbMatch& match);

#endif  // TUNEBOX_SCREENS_CDDB_CHOICE_H_
