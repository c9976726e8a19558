// The artist search alone, for its journeys: opens the DISC table of the current directory as
// the program does, runs the search for the artist given as the one argument, and after the
// terminal is given back writes the command and the seven FoundDiscFields texts, one a line.
#include <cstdio>

#include "catalogue/bindings.h"
#include "catalogue/table_store.h"
#include "screens/artist_search.h"
#include "screens/toolkit/toolkit.h"

namespace {

ResultCode openDisc(TableHandle* disc, RecordHandle* record) {
  ResultCode code = openTable("DISC", 0, 0, disc);
  if (code == kOk) code = openRecordBuffer(*disc, record);
  if (code == kOk) code = loadFieldNames(*disc);
  if (code == kOk) code = bindFields(*disc, DiscFields, kDiscFieldCount);
  if (code == kOk) code = bindFields(*disc, FoundDiscFields, kDiscFieldCount);
  if (code == kOk) code = freeFieldNames(*disc);
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: artist_search_demo ARTIST\n");
    return 2;
  }
  TableHandle disc = -1;
  RecordHandle record = -1, search = -1;
  ResultCode code = initTableStore();
  if (code == kOk) code = openDisc(&disc, &record);
  if (code == kOk) code = openRecordBuffer(disc, &search);
  if (code != kOk) {
    std::fprintf(stderr, "cannot open DISC: %d\n", code);
    return 1;
  }
  std::snprintf(DiscFields[disc_row::Artist].text, kFieldTextSize, "%s", argv[1]);

  initVideo();
  const std::uint16_t command = searchByArtist(disc, record, search);
  doneVideo();

  std::printf("command=%u\n", static_cast<unsigned>(command));
  for (const FieldBinding& field : FoundDiscFields)
    std::printf("%s=[%s]\n", field.fieldName, field.text);
  std::fflush(stdout);
  (void)closeRecordBuffer(search);
  (void)closeRecordBuffer(record);
  (void)closeTable(disc);
  return 0;
}
