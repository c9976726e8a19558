#include "run/run_scanner.h"

#include <cstdio>

#include "catalogue/bindings.h"
#include "catalogue/printout.h"
#include "catalogue/table_store.h"
#include "run/catalogue_watch.h"
#include "run/status_window.h"
#include "screens/toolkit/toolkit.h"
#include "vocabulary/result_messages.h"

namespace {

// A handle that no open call has handed out yet.
constexpr std::int16_t kNotOpen = -1;

struct OpenedTable {
  TableHandle table = kNotOpen;
  RecordHandle record = kNotOpen;
};

// A table that cannot be opened is named with its file: the message alone would not say
// which of the catalogue's files is damaged, locked or no file at all (a folder or FIFO in
// its place gives "General System error").
ResultCode reportOpenFailure(const char* name, ResultCode code) {
  if (code == kOk) return code;
  char text[kStatusLineLength + 1];
  std::snprintf(text, sizeof text, "%s.DB: %s", name, resultMessage(code));
  showFailure(text);
  return code;
}

// Opens the table with one record buffer, or creates it from `list` when it is missing.
ResultCode openOrCreate(const char* name, FieldBinding* list, int rowCount, OpenedTable* t) {
  bool exists = false;
  ResultCode code = reportOpenFailure(name, tableExists(name, &exists));
  if (code != kOk) return code;
  if (!exists) return createCatalogueTable(&t->table, list, name, &t->record, rowCount);
  TableHandle table = kNotOpen;
  code = reportOpenFailure(name, openTable(name, 0, 0, &table));
  if (code != kOk) return code;
  t->table = table;
  RecordHandle record = kNotOpen;
  code = reportResult(openRecordBuffer(table, &record));
  if (code == kOk) t->record = record;
  return code;
}

// Checks the open table's fields against each list that describes it and binds them.
ResultCode bindLists(TableHandle table, FieldBinding* first, FieldBinding* second, int rowCount) {
  ResultCode code = loadFieldNames(table);
  if (code == kOk) code = bindFields(table, first, rowCount);
  if (code == kOk && second != nullptr) code = bindFields(table, second, rowCount);
  if (code == kOk) code = freeFieldNames(table);
  return code;
}

// Only what was opened is closed, record buffers before tables, TRACK before DISC; the
// first failure ends the closing.
ResultCode closeOpened(const OpenedTable& disc, const OpenedTable& track) {
  ResultCode code = kOk;
  if (code == kOk && track.record != kNotOpen) code = reportResult(closeRecordBuffer(track.record));
  if (code == kOk && disc.record != kNotOpen) code = reportResult(closeRecordBuffer(disc.record));
  if (code == kOk && track.table != kNotOpen) code = reportResult(closeTable(track.table));
  if (code == kOk && disc.table != kNotOpen) code = reportResult(closeTable(disc.table));
  return code;
}

// A catalogue that cannot take a save (a full disk, a folder without the right to write)
// is said before the first disc, not at the end of the operator's typing. The run goes on:
// each save that fails keeps its disc on the screen until there is room. The first table
// that cannot is named.
void tellIfSavesWillFail(const OpenedTable& disc, const OpenedTable& track) {
  const ResultCode discCode = prepareSaves(disc.table);
  const ResultCode trackCode = prepareSaves(track.table);
  if (discCode == kOk && trackCode == kOk) return;
  char text[kStatusLineLength + 1];
  std::snprintf(text, sizeof text, "Can't save into %s: %s", discCode != kOk ? "DISC" : "TRACK",
                resultMessage(discCode != kOk ? discCode : trackCode));
  showFailure(text);
}

}  // namespace

ResultCode runScanner(ScanStep scan) {
  openStatusWindow();

  OpenedTable disc;
  OpenedTable track;
  ResultCode code = openOrCreate("DISC", DiscFields, kDiscFieldCount, &disc);
  if (code == kOk) code = bindLists(disc.table, DiscFields, FoundDiscFields, kDiscFieldCount);
  if (code == kOk) code = openOrCreate("TRACK", TrackFields, kTrackFieldCount, &track);
  if (code == kOk) code = bindLists(track.table, TrackFields, nullptr, kTrackFieldCount);
  if (code == kOk) removePrintoutLeftovers();
  if (code == kOk) tellIfSavesWillFail(disc, track);
  if (code == kOk) {
    const char* const watched[] = {"DISC", "TRACK"};
    watchCatalogue(watched, 2);
    scan(disc.table, track.table, disc.record, track.record);
    stopWatchingCatalogue();
  }

  const ResultCode closing = closeOpened(disc, track);
  finishStatusWindow();
  return closing;
}
