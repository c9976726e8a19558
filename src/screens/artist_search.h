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

// 3 when the operator picked an item; 4 when nothing was found or the list was cancelled.
std::uint16_t searchByArtist(TableHandle disc, RecordHandle discRecord, RecordHandle searchRecord);
void artistItemText(int item, int mode, int state, char* text);

#endif  // TUNEBOX_SCREENS_ARTIST_SEARCH_H_
