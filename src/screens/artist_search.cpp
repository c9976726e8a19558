#include "screens/artist_search.h"

#include <algorithm>
#include <cstring>

#include "catalogue/bindings.h"
#include "catalogue/field_text.h"
#include "screens/toolkit/toolkit.h"
#include "vocabulary/status_sink.h"

ArtistSearchContext SearchContext = {0, 0};

namespace {

constexpr int kListLeft = 35, kListTop = 10, kListRight = 70;
constexpr std::uint32_t kListOptions = 0x0507;

FieldHandle artistField() { return FoundDiscFields[disc_row::Artist].fieldHandle; }
FieldHandle titleField() { return FoundDiscFields[disc_row::Title].fieldHandle; }

// Copies at most `room` - 1 bytes and always terminates.
void copyText(char* target, const char* source, std::size_t room) {
  const std::size_t length = std::min(std::strlen(source), room - 1);
  std::memcpy(target, source, length);
  target[length] = '\0';
}

void showSearchFailed() { showStatus("Artist Search Failed"); }

// How many rows follow the first match found in the search record; at least 1.
int countMatches(TableHandle disc, RecordHandle searchRecord) {
  int matches = 0;
  do {
    ++matches;
  } while (searchByField(disc, searchRecord, artistField(), SearchNext) == kOk);
  return matches;
}

// Loads the chosen row, which the list's last item call left in the search record, into
// FoundDiscFields, stopping at the first field that cannot be converted.
void loadChosenRow(RecordHandle searchRecord) {
  for (int row = 0; row < kDiscFieldCount; ++row) {
    if (fieldToText(FoundDiscFields, searchRecord, row) != kConverted) break;
  }
}

std::uint16_t runPickList(TableHandle disc, RecordHandle searchRecord, int matches) {
  SearchContext = {disc, searchRecord};
  initPickKeys();

  PickList list;
  std::uint16_t result = ccQuit;
  if (list.initPickList(kListLeft, kListTop, kListRight, artistListLastRow(matches), ScreenColours,
                        kListOptions, kArtistItemWidth, matches, artistItemText) == 0) {
    list.setPickSearch();
    list.addShadow(0, 1);
    list.addHeader(FoundDiscFields[disc_row::Artist].text, hpTopLeft);
    list.processScreen();
    list.eraseScreen();
    result = list.lastCommand();
    if (result == ccSelect) loadChosenRow(searchRecord);
  }
  list.doneScreen();
  return result;
}

}  // namespace

int artistListLastRow(int matches) {
  return kListTop - 1 + std::clamp(matches, 1, kMaxVisibleMatches);
}

std::uint16_t searchByArtist(TableHandle disc, RecordHandle /*discRecord*/,
                             RecordHandle searchRecord) {
  char* artist = FoundDiscFields[disc_row::Artist].text;
  copyText(artist, DiscFields[disc_row::Artist].text, kFieldTextSize);

  ResultCode rc = reportResult(putTextValue(searchRecord, artistField(), artist));
  if (rc == kOk) rc = searchByField(disc, searchRecord, artistField(), SearchFirst);
  if (rc != kOk) {
    showSearchFailed();
    return ccQuit;
  }
  return runPickList(disc, searchRecord, countMatches(disc, searchRecord));
}

void artistItemText(int item, int /*mode*/, int /*state*/, char* text) {
  // Every item walks the matches from the first: nothing is cached, so the search record
  // holds exactly the row of the item last asked for.
  const TableHandle disc = SearchContext.table;
  const RecordHandle record = SearchContext.record;
  ResultCode rc = reportResult(searchByField(disc, record, artistField(), SearchFirst));
  for (int match = 1; rc == kOk; ++match) {
    if (match == item) {
      char* title = FoundDiscFields[disc_row::Title].text;
      rc = reportResult(readCurrentRecord(disc, record));
      if (rc == kOk) rc = reportResult(getTextValue(record, titleField(), kFieldTextSize, title));
      copyText(text, title, kArtistItemWidth + 1);
      return;
    }
    rc = searchByField(disc, record, artistField(), SearchNext);
  }
}
