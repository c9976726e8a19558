// The artist search: the DISC rows whose Artist equals the typed text, shown by title in a
// pick list; a pick loads the chosen row into FoundDiscFields.
#ifndef TUNEBOX_SCREENS_ARTIST_SEARCH_H_
#define TUNEBOX_SCREENS_ARTIST_SEARCH_H_

#include <cstdint>

#include "catalogue/table_store.h"

// What the item callback needs, since the list gives it no context of its own.
struct ArtistSearchContext {
  TableHandle table;
  RecordHandle record;
};
extern ArtistSearchContext SearchContext;

// The list shows each disc's Title in this many columns, one disc per row, at most
// kMaxVisibleMatches rows at once; more matches scroll.
inline constexpr int kArtistItemWidth = 35;
inline constexpr int kMaxVisibleMatches = 11;

// Screen row of the list's last interior row for `matches` matching discs.
int artistListLastRow(int matches);

// Shows the DISC rows whose Artist equals the Artist text of DiscFields and lets the operator
// pick one, which is then in FoundDiscFields. `discRecord` is not touched.
// 3 when the operator picked an item; 4 when nothing was found or the list was cancelled.
std::uint16_t searchByArtist(TableHandle disc, RecordHandle discRecord, RecordHandle searchRecord);
// The list's item callback: fills `text` (kArtistItemWidth + 1 bytes) with the Title of the
// item-th match, cut to the item width. Left as it was when there are fewer matches.
void artistItemText(int item, int mode, int state, char* text);

#endif  // TUNEBOX_SCREENS_ARTIST_SEARCH_H_
