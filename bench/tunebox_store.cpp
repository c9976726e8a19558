// The TUNEBOX side: the program's table store, called through its operations in the order
// the program calls them (the new-disc routine, the check of the indexes and the lookup of
// the scan loop, the artist search, the purge walk and the printout's copy and walk). Values are
// put and got typed, as the program's field conversions end up doing, without the text formatting
// around them.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/bindings.h"
#include "catalogue/printout.h"
#include "catalogue/records.h"
#include "catalogue/table_store.h"
#include "catalogue_store.h"

namespace bench {
namespace {

// Field numbers of the tables as this store creates them: the program's own layout.
namespace disc_field {
constexpr FieldHandle DiscId = 1, Artist = 2, Title = 3, Tracks = 4, Min = 5, Sec = 6, Date = 7;
}
namespace track_field {
constexpr FieldHandle DiscId = 1, TrackId = 2, Title = 3, Min = 4, Sec = 5, Sec100 = 6;
}
namespace print_field {
constexpr FieldHandle Artist = 1, Title = 2, DiscId = 3, Tracks = 4, Min = 5, Sec = 6, Date = 7;
}

const char* const kDiscNames[] = {"Disc ID", "Artist", "Title",     "Tracks",
                                  "Min",     "Sec",    "Entry Date"};
const char* const kDiscTypes[] = {"N", "A80", "A80", "S", "S", "S", "D"};
const char* const kTrackNames[] = {"Disc ID", "Track ID", "Title", "Min", "Sec", "Sec100"};
const char* const kTrackTypes[] = {"N", "N", "A80", "S", "S", "S"};
const char* const kPrintNames[] = {"Artist", "Title", "Disc ID",   "Tracks",
                                   "Min",    "Sec",   "Entry Date"};
const char* const kPrintTypes[] = {"A80", "A80", "N", "S", "S", "S", "D"};
const FieldHandle kKeyFields[] = {1, 2, 3};

void must(ResultCode code, const char* what) {
  if (code == kOk) return;
  std::fprintf(stderr, "catalogue_bench: tunebox %s failed with code %d\n", what, code);
  std::exit(2);
}

// Where each DISC-shaped table keeps its fields.
struct DiscLayout {
  FieldHandle discId, artist, title, tracks, minutes, seconds, date;
};
constexpr DiscLayout kDiscLayout = {disc_field::DiscId, disc_field::Artist, disc_field::Title,
                                    disc_field::Tracks, disc_field::Min,    disc_field::Sec,
                                    disc_field::Date};
constexpr DiscLayout kPrintLayout = {print_field::DiscId, print_field::Artist, print_field::Title,
                                     print_field::Tracks, print_field::Min,    print_field::Sec,
                                     print_field::Date};

void putText(RecordHandle record, FieldHandle field, const char* text) {
  // The program blanks a field whose text is empty.
  if (text[0] == '\0') {
    must(putBlankValue(record, field), "putBlankValue");
  } else {
    must(putTextValue(record, field, text), "putTextValue");
  }
}

void putDisc(RecordHandle record, const DiscLayout& at, const DiscRow& row) {
  must(putNumberValue(record, at.discId, row.discId), "putNumberValue");
  putText(record, at.artist, row.artist);
  putText(record, at.title, row.title);
  must(putShortValue(record, at.tracks, row.tracks), "putShortValue");
  must(putShortValue(record, at.minutes, row.minutes), "putShortValue");
  must(putShortValue(record, at.seconds, row.seconds), "putShortValue");
  must(putDateValue(record, at.date, row.entryDate), "putDateValue");
}

void putTrack(RecordHandle record, const TrackRow& row) {
  must(putNumberValue(record, track_field::DiscId, row.discId), "putNumberValue");
  must(putNumberValue(record, track_field::TrackId, row.trackId), "putNumberValue");
  putText(record, track_field::Title, row.title);
  must(putShortValue(record, track_field::Min, row.minutes), "putShortValue");
  must(putShortValue(record, track_field::Sec, row.seconds), "putShortValue");
  must(putShortValue(record, track_field::Sec100, row.frames), "putShortValue");
}

// Each get is preceded by the blank test, as the program's field conversion does.
bool blank(RecordHandle record, FieldHandle field) {
  bool isBlank = false;
  must(isFieldBlank(record, field, &isBlank), "isFieldBlank");
  return isBlank;
}

void getNumber(RecordHandle record, FieldHandle field, double* value) {
  if (!blank(record, field)) must(getNumberValue(record, field, value), "getNumberValue");
}

void getShort(RecordHandle record, FieldHandle field, std::int16_t* value) {
  if (!blank(record, field)) must(getShortValue(record, field, value), "getShortValue");
}

void getText(RecordHandle record, FieldHandle field, char* text) {
  char buffer[kFieldTextSize];
  if (blank(record, field)) return;
  must(getTextValue(record, field, kFieldTextSize, buffer), "getTextValue");
  std::snprintf(text, kTextRoom, "%.80s", buffer);
}

void readDisc(TableHandle table, RecordHandle record, const DiscLayout& at, DiscRow* row) {
  must(readCurrentRecord(table, record), "readCurrentRecord");
  *row = DiscRow{};
  getNumber(record, at.discId, &row->discId);
  getText(record, at.artist, row->artist);
  getText(record, at.title, row->title);
  getShort(record, at.tracks, &row->tracks);
  getShort(record, at.minutes, &row->minutes);
  getShort(record, at.seconds, &row->seconds);
  if (!blank(record, at.date)) must(getDateValue(record, at.date, &row->entryDate), "getDateValue");
}

void readTrack(TableHandle table, RecordHandle record, TrackRow* row) {
  must(readCurrentRecord(table, record), "readCurrentRecord");
  *row = TrackRow{};
  getNumber(record, track_field::DiscId, &row->discId);
  getNumber(record, track_field::TrackId, &row->trackId);
  getText(record, track_field::Title, row->title);
  getShort(record, track_field::Min, &row->minutes);
  getShort(record, track_field::Sec, &row->seconds);
  getShort(record, track_field::Sec100, &row->frames);
}

std::uint64_t sizeOf(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

class TuneboxStore : public CatalogueStore {
 public:
  TuneboxStore() { must(initTableStore(), "initTableStore"); }

  void create() override {
    makeTable("DISC", 7, kDiscNames, kDiscTypes, 1);
    makeTable("TRACK", 6, kTrackNames, kTrackTypes, 2);
    openBoth();
  }

  void close() override {
    must(closeRecordBuffer(trackRecord_), "closeRecordBuffer TRACK");
    must(closeRecordBuffer(discRecord_), "closeRecordBuffer DISC");
    must(closeTable(track_), "closeTable TRACK");
    must(closeTable(disc_), "closeTable DISC");
  }

  long enterNewDiscs(const Catalogue& catalogue) override {
    long saved = 0;
    for (int arrival = 0; arrival < catalogue.discs; ++arrival) {
      for (int t = 1; t <= kTracksPerDisc; ++t) {
        putTrack(trackRecord_, trackRow(catalogue, arrival, t, Typed::No));
        must(appendRecord(track_, trackRecord_), "appendRecord TRACK");
        must(saveAllChanges(), "saveAllChanges");
        ++saved;
      }
      putDisc(discRecord_, kDiscLayout, discRow(catalogue, arrival, Typed::No));
      must(appendRecord(disc_, discRecord_), "appendRecord DISC");
      must(saveAllChanges(), "saveAllChanges");
      ++saved;
    }
    return saved;
  }

  long populate(const Catalogue& catalogue) override {
    long rows = 0;
    for (int arrival = 0; arrival < catalogue.discs; ++arrival) {
      for (int t = 1; t <= kTracksPerDisc; ++t) {
        putTrack(trackRecord_, trackRow(catalogue, arrival, t, Typed::Yes));
        must(appendRecord(track_, trackRecord_), "appendRecord TRACK");
        ++rows;
      }
      putDisc(discRecord_, kDiscLayout, discRow(catalogue, arrival, Typed::Yes));
      must(appendRecord(disc_, discRecord_), "appendRecord DISC");
      ++rows;
    }
    must(saveAllChanges(), "saveAllChanges");
    return rows;
  }

  long openAndFind(std::int32_t discId) override {
    openBoth();
    return lookUp(std::vector<std::int32_t>{discId});
  }

  long lookUp(const std::vector<std::int32_t>& discIds) override {
    long found = 0;
    DiscRow row;
    for (std::int32_t id : discIds) {
      must(putNumberValue(discRecord_, disc_field::DiscId, id), "putNumberValue");
      const ResultCode code = searchByKey(disc_, discRecord_, 1, SearchFirst);
      if (code == kRecordNotFound) continue;
      must(code, "searchByKey DISC");
      readDisc(disc_, discRecord_, kDiscLayout, &row);
      ++found;
    }
    return found;
  }

  long searchArtists(const std::vector<int>& artists) override {
    long found = 0;
    char name[kTextRoom];
    DiscRow row;
    for (int artist : artists) {
      artistName(artist, name);
      must(putTextValue(discRecord_, disc_field::Artist, name), "putTextValue");
      ResultCode code = searchByField(disc_, discRecord_, disc_field::Artist, SearchFirst);
      while (code == kOk) {
        readDisc(disc_, discRecord_, kDiscLayout, &row);
        ++found;
        code = searchByField(disc_, discRecord_, disc_field::Artist, SearchNext);
      }
      if (code != kRecordNotFound) must(code, "searchByField DISC");
    }
    return found;
  }

  void plant(const Strays& strays) override {
    for (const DiscRow& row : strays.discs) {
      putDisc(discRecord_, kDiscLayout, row);
      must(appendRecord(disc_, discRecord_), "appendRecord DISC");
    }
    for (const TrackRow& row : strays.tracks) {
      putTrack(trackRecord_, row);
      must(appendRecord(track_, trackRecord_), "appendRecord TRACK");
    }
    must(saveAllChanges(), "saveAllChanges");
    planted_ = strays;
  }

  // The program's own purge, through the binding lists, both of its halves. What it
  // removed is told on the status line; the rows counted are the planted ones found gone.
  long purge() override {
    bindForPrintout();
    (void)purgeDiscsWithoutTracks(disc_, track_, discRecord_, trackRecord_);
    long gone = 0;
    for (const DiscRow& row : planted_.discs) {
      must(putNumberValue(discRecord_, disc_field::DiscId, row.discId), "putNumberValue");
      if (searchByKey(disc_, discRecord_, 1, SearchFirst) == kRecordNotFound) ++gone;
    }
    for (const TrackRow& row : planted_.tracks) {
      must(putNumberValue(trackRecord_, track_field::DiscId, row.discId), "putNumberValue");
      must(putNumberValue(trackRecord_, track_field::TrackId, row.trackId), "putNumberValue");
      if (searchByKey(track_, trackRecord_, 2, SearchFirst) == kRecordNotFound) ++gone;
    }
    planted_ = Strays();
    return gone;
  }

  long printoutWalk(std::FILE* trace) override {
    must(createTable("PRINT", 7, kPrintNames, kPrintTypes), "createTable PRINT");
    must(addPrimaryKey("PRINT", 3, kKeyFields, 0), "addPrimaryKey PRINT");
    TableHandle print = -1;
    RecordHandle printRecord = -1;
    must(openTable("PRINT", 0, 0, &print), "openTable PRINT");
    must(openRecordBuffer(print, &printRecord), "openRecordBuffer PRINT");
    const long copied = copyIntoPrint(print, printRecord);
    const long read = walkPrint(print, printRecord, trace);
    must(closeRecordBuffer(printRecord), "closeRecordBuffer PRINT");
    must(closeTable(print), "closeTable PRINT");
    must(deleteTable("PRINT"), "deleteTable PRINT");
    return copied + read;
  }

  void dumpRows(std::FILE* out) override {
    DiscRow disc;
    for (ResultCode code = gotoFirstRecord(disc_); code == kOk; code = gotoNextRecord(disc_)) {
      readDisc(disc_, discRecord_, kDiscLayout, &disc);
      writeDiscLine(out, "disc", disc);
    }
    TrackRow track;
    for (ResultCode code = gotoFirstRecord(track_); code == kOk; code = gotoNextRecord(track_)) {
      readTrack(track_, trackRecord_, &track);
      writeTrackLine(out, "track", track);
    }
  }

  std::uint64_t fileBytes() override {
    return sizeOf("DISC.DB") + sizeOf("DISC.PX") + sizeOf("TRACK.DB") + sizeOf("TRACK.PX");
  }

  void reopen() {
    close();
    openBoth();
  }

  long checkIndexes() {
    must(checkTableIndexes(), "checkTableIndexes");
    return 2;
  }

  long printCatalogueInto(const char* printerPath) {
    bindForPrintout();
    choosePrinter(printerPath);
    (void)printCatalogue(disc_, track_, discRecord_, trackRecord_);
    return static_cast<long>(sizeOf(printerPath));
  }

 private:
  void makeTable(const char* name, int count, const char* const names[], const char* const types[],
                 int keys) {
    must(createTable(name, count, names, types), "createTable");
    must(addPrimaryKey(name, keys, kKeyFields, 0), "addPrimaryKey");
  }

  void openBoth() {
    must(openTable("DISC", 0, 0, &disc_), "openTable DISC");
    must(openRecordBuffer(disc_, &discRecord_), "openRecordBuffer DISC");
    must(openTable("TRACK", 0, 0, &track_), "openTable TRACK");
    must(openRecordBuffer(track_, &trackRecord_), "openRecordBuffer TRACK");
  }

  // The printout's copy: every DISC row read, moved field by field, loaded into PRINT,
  // which places them in its key order at the end.
  long copyIntoPrint(TableHandle print, RecordHandle printRecord) {
    long copied = 0;
    DiscRow row;
    must(beginLoad(print), "beginLoad PRINT");
    ResultCode code = gotoFirstRecord(disc_);
    while (code == kOk) {
      readDisc(disc_, discRecord_, kDiscLayout, &row);
      putDisc(printRecord, kPrintLayout, row);
      must(loadRecord(print, printRecord), "loadRecord PRINT");
      std::int32_t number = 0;
      must(currentRecordNumber(disc_, &number), "currentRecordNumber DISC");
      ++copied;
      code = gotoNextRecord(disc_);
    }
    if (code != kEndOfTable) must(code, "gotoNextRecord DISC");
    must(endLoad(print), "endLoad PRINT");
    return copied;
  }

  // The printout's walk: PRINT in key order, each disc followed by its TRACK rows.
  long walkPrint(TableHandle print, RecordHandle printRecord, std::FILE* trace) {
    long read = 0;
    DiscRow disc;
    TrackRow track;
    ResultCode code = gotoFirstRecord(print);
    while (code == kOk) {
      readDisc(print, printRecord, kPrintLayout, &disc);
      if (trace != nullptr) writeDiscLine(trace, "print", disc);
      ++read;
      must(putNumberValue(trackRecord_, track_field::DiscId, disc.discId), "putNumberValue");
      ResultCode found = searchByKey(track_, trackRecord_, 1, SearchFirst);
      while (found == kOk) {
        readTrack(track_, trackRecord_, &track);
        if (trace != nullptr) writeTrackLine(trace, "print", track);
        ++read;
        found = searchByKey(track_, trackRecord_, 1, SearchNext);
      }
      if (found != kRecordNotFound) must(found, "searchByKey TRACK");
      code = gotoNextRecord(print);
    }
    if (code != kEndOfTable) must(code, "gotoNextRecord PRINT");
    return read;
  }

  // The program's printout sees the tables through its binding lists, bound as at start-up.
  void bindForPrintout() {
    must(loadFieldNames(disc_), "loadFieldNames DISC");
    must(bindFields(disc_, DiscFields, kDiscFieldCount), "bindFields DISC");
    must(freeFieldNames(disc_), "freeFieldNames DISC");
    must(loadFieldNames(track_), "loadFieldNames TRACK");
    must(bindFields(track_, TrackFields, kTrackFieldCount), "bindFields TRACK");
    must(freeFieldNames(track_), "freeFieldNames TRACK");
  }

  Strays planted_;
  TableHandle disc_ = -1;
  TableHandle track_ = -1;
  RecordHandle discRecord_ = -1;
  RecordHandle trackRecord_ = -1;
};

}  // namespace

std::unique_ptr<CatalogueStore> makeTuneboxStore() { return std::make_unique<TuneboxStore>(); }

long runProgramPrintout(CatalogueStore& tunebox, const char* printerPath) {
  return static_cast<TuneboxStore&>(tunebox).printCatalogueInto(printerPath);
}

void reopenTuneboxTables(CatalogueStore& tunebox) { static_cast<TuneboxStore&>(tunebox).reopen(); }

long runIndexCheck(CatalogueStore& tunebox) {
  return static_cast<TuneboxStore&>(tunebox).checkIndexes();
}

}  // namespace bench
