// The frame of the run on the in-memory file layer: which tables runScanner makes, opens and
// binds, when the scan runs, what it closes, and the exit status a failing close gives. A
// stand-in takes the scan loop's place and records what it was handed.
#include "run/run_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/bindings.h"
#include "catalogue/table_store.h"
#include "platform/paradox/memory_file_layer.h"
#include "run/status_window.h"
#include "vocabulary/result_messages.h"

namespace {

constexpr const char* kDir = "catalogue";

struct Scan {
  int runs = 0;
  TableHandle disc = 0, track = 0;
  RecordHandle discRecord = 0, trackRecord = 0;
};
Scan scanned;
// What the stand-in does while the tables are open, before it hands back.
void (*duringScan)(const Scan&) = nullptr;

ResultCode standInScan(TableHandle disc, TableHandle track, RecordHandle discRecord,
                       RecordHandle trackRecord) {
  scanned = {scanned.runs + 1, disc, track, discRecord, trackRecord};
  if (duringScan != nullptr) duringScan(scanned);
  return kOk;
}

struct Field {
  const char* name;
  const char* type;
};
const std::vector<Field> kDiscTable = {{"Disc ID", "N"},   {"Artist", "A80"}, {"Title", "A80"},
                                       {"Tracks", "S"},    {"Min", "S"},      {"Sec", "S"},
                                       {"Entry Date", "D"}};
const std::vector<Field> kTrackTable = {{"Disc ID", "N"}, {"Track ID", "N"}, {"Title", "A80"},
                                        {"Min", "S"},     {"Sec", "S"},      {"Sec100", "S"}};

class RunScannerTest : public testing::Test {
 protected:
  void SetUp() override {
    setTableStoreLocation(&memory_, kDir);
    ASSERT_EQ(initTableStore(), kOk);
    scanned = {};
    duringScan = nullptr;
  }
  void TearDown() override {
    closeAllTables();
    setTableStoreLocation(nullptr, nullptr);
  }

  void makeTable(const char* name, const std::vector<Field>& fields, int keys) {
    std::vector<const char*> names, types;
    for (const Field& f : fields) {
      names.push_back(f.name);
      types.push_back(f.type);
    }
    const FieldHandle keyFields[] = {1, 2};
    ASSERT_EQ(createTable(name, static_cast<int>(fields.size()), names.data(), types.data()), kOk);
    ASSERT_EQ(addPrimaryKey(name, keys, keyFields, 0), kOk);
  }

  std::vector<std::string> files() {
    std::vector<std::string> names;
    EXPECT_EQ(memory_.list(kDir, &names), paradox::IoResult::Ok);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The table's fields as "name type", read back after the run; opening it also shows that
  // the run left it closed.
  std::vector<std::string> fieldsOf(const char* name) {
    TableHandle table = 0;
    EXPECT_EQ(openTable(name, 0, 0, &table), kOk) << name;
    int count = 0;
    EXPECT_EQ(countFields(table, &count), kOk);
    std::vector<std::string> fields;
    for (FieldHandle k = 1; k <= count; ++k) {
      char text[kFieldTextSize], type[kFieldTextSize];
      EXPECT_EQ(getFieldName(table, k, sizeof text, text), kOk);
      EXPECT_EQ(getFieldType(table, k, sizeof type, type), kOk);
      fields.push_back(std::string(text) + " " + type);
    }
    EXPECT_EQ(closeTable(table), kOk);
    return fields;
  }

  static std::vector<std::string> described(const std::vector<Field>& fields) {
    std::vector<std::string> lines;
    for (const Field& f : fields) lines.push_back(std::string(f.name) + " " + f.type);
    return lines;
  }

  paradox::MemoryFileSystem memory_;
};

TEST_F(RunScannerTest, AFreshDirectoryGetsBothTablesAndTheScanRunsOnThem) {
  EXPECT_EQ(runScanner(standInScan), kOk);

  EXPECT_EQ(scanned.runs, 1);
  EXPECT_GT(scanned.disc, 0);
  EXPECT_GT(scanned.track, 0);
  EXPECT_NE(scanned.disc, scanned.track);
  EXPECT_GT(scanned.discRecord, 0);
  EXPECT_GT(scanned.trackRecord, 0);
  EXPECT_NE(scanned.discRecord, scanned.trackRecord);
  // Closed again: no journal is left beside the tables.
  EXPECT_EQ(files(), (std::vector<std::string>{"DISC.DB", "DISC.PX", "TRACK.DB", "TRACK.PX"}));
  EXPECT_EQ(fieldsOf("DISC"), described(kDiscTable));
  EXPECT_EQ(fieldsOf("TRACK"), described(kTrackTable));
}

// Tables made by an earlier run, or by another program with the fields in its own order and
// one of its own: opened as they are, never made again, and bound by name.
TEST_F(RunScannerTest, ExistingTablesAreOpenedAndBoundByFieldName) {
  std::vector<Field> disc = {{"Disc ID", "N"},    {"Title", "A80"}, {"Artist", "A80"},
                             {"Entry Date", "D"}, {"Tracks", "S"},  {"Min", "S"},
                             {"Sec", "S"},        {"Label", "A20"}};
  makeTable("DISC", disc, 1);
  makeTable("TRACK", kTrackTable, 2);
  duringScan = [](const Scan& s) {
    ASSERT_EQ(putNumberValue(s.discRecord, DiscFields[disc_row::DiscId].fieldHandle, 4398082), kOk);
    ASSERT_EQ(appendRecord(s.disc, s.discRecord), kOk);
    ASSERT_EQ(saveAllChanges(), kOk);
  };

  ASSERT_EQ(runScanner(standInScan), kOk);
  EXPECT_EQ(DiscFields[disc_row::Artist].fieldHandle, 3);
  EXPECT_EQ(DiscFields[disc_row::Title].fieldHandle, 2);
  EXPECT_EQ(DiscFields[disc_row::EntryDate].fieldHandle, 4);
  EXPECT_EQ(FoundDiscFields[disc_row::Sec].fieldHandle, 7);
  EXPECT_EQ(fieldsOf("DISC"), described(disc));

  duringScan = [](const Scan& s) {
    ASSERT_EQ(gotoFirstRecord(s.disc), kOk);
    ASSERT_EQ(readCurrentRecord(s.disc, s.discRecord), kOk);
    double id = 0;
    ASSERT_EQ(getNumberValue(s.discRecord, DiscFields[disc_row::DiscId].fieldHandle, &id), kOk);
    EXPECT_EQ(id, 4398082) << "the second run sees what the first saved";
  };
  EXPECT_EQ(runScanner(standInScan), kOk);
  EXPECT_EQ(scanned.runs, 2);
}

// A table that cannot be used: its reason on the status line, no scan, the other table
// left alone (TRACK is never made after a DISC that failed), what was opened closed, and
// the run ends with status 0 as after quitting.
struct UnusableCase {
  const char* what;
  std::vector<Field> disc;  // empty: a DISC.DB of junk
  std::vector<Field> track;
  const char* statusLine;
  std::vector<std::string> filesAfter;
};

void PrintTo(const UnusableCase& c, std::ostream* out) { *out << c.what; }

class RunScannerUnusableTest : public RunScannerTest,
                               public testing::WithParamInterface<UnusableCase> {};

TEST_P(RunScannerUnusableTest, StopsBeforeTheScan) {
  const UnusableCase& c = GetParam();
  if (c.disc.empty()) {
    memory_.putFile(std::string(kDir) + "/DISC.DB", std::vector<std::uint8_t>(3000, 'x'));
  } else {
    makeTable("DISC", c.disc, 1);
  }
  if (!c.track.empty()) makeTable("TRACK", c.track, 2);

  EXPECT_EQ(runScanner(standInScan), kOk);
  EXPECT_EQ(scanned.runs, 0);
  EXPECT_EQ(std::string(StatusLine), c.statusLine);
  EXPECT_EQ(files(), c.filesAfter);
  if (!c.disc.empty()) {
    EXPECT_EQ(fieldsOf("DISC"), described(c.disc));
  }
}

std::vector<Field> without(std::vector<Field> fields, const char* name) {
  std::erase_if(fields, [&](const Field& f) { return std::string(f.name) == name; });
  return fields;
}
std::vector<Field> retyped(std::vector<Field> fields, const char* name, const char* type) {
  for (Field& f : fields) {
    if (std::string(f.name) == name) f.type = type;
  }
  return fields;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RunScannerUnusableTest,
    testing::Values(UnusableCase{"DiscOfJunk", {}, {}, "TUNEBOX: DISC.DB: Table is corrupted",
                                 {"DISC.DB"}},
                    UnusableCase{"DiscWithoutEntryDate",
                                 without(kDiscTable, "Entry Date"),
                                 {},
                                 "ERROR: 7 Entry Date MISSING in DISC",
                                 {"DISC.DB", "DISC.PX"}},
                    UnusableCase{"DiscArtistTooShort",
                                 retyped(kDiscTable, "Artist", "A40"),
                                 {},
                                 "ERROR: Type mismatch (A40 vs. A80) for Field #2 (Artist) in DISC",
                                 {"DISC.DB", "DISC.PX"}},
                    UnusableCase{"TrackWithoutSec100",
                                 kDiscTable,
                                 without(kTrackTable, "Sec100"),
                                 "ERROR: 6 Sec100 MISSING in TRACK",
                                 {"DISC.DB", "DISC.PX", "TRACK.DB", "TRACK.PX"}},
                    UnusableCase{"TrackTitleANumber",
                                 kDiscTable,
                                 retyped(kTrackTable, "Title", "N"),
                                 "ERROR: Type mismatch (N vs. A80) for Field #3 (Title) in TRACK",
                                 {"DISC.DB", "DISC.PX", "TRACK.DB", "TRACK.PX"}}),
    [](const testing::TestParamInfo<UnusableCase>& info) { return info.param.what; });

// A catalogue on a full disk is said on the status line before the scan begins, naming the
// first table that cannot be saved, and the scan runs all the same. (A folder without the
// right to write is refused at the tables' open already.)
std::string statusAtScan;
void noteStatusAtScan(const Scan&) { statusAtScan = StatusLine; }

TEST_F(RunScannerTest, ACatalogueOnAFullDiskIsSaidBeforeTheScan) {
  ASSERT_EQ(runScanner(standInScan), kOk);  // the tables are made, empty
  memory_.setSpaceLimit(0);
  duringScan = noteStatusAtScan;
  runScanner(standInScan);
  duringScan = nullptr;
  EXPECT_EQ(scanned.runs, 2);
  EXPECT_EQ(statusAtScan,
            "TUNEBOX: Can't save into DISC: Not enough disk space to complete operation");
}

// The first save of a run finds its journal made: a run that saves nothing leaves none.
TEST_F(RunScannerTest, TheJournalsMadeAtTheStartGoAtTheEnd) {
  ASSERT_EQ(runScanner(standInScan), kOk);
  statusAtScan.clear();
  duringScan = noteStatusAtScan;
  ASSERT_EQ(runScanner(standInScan), kOk);
  duringScan = nullptr;
  EXPECT_EQ(statusAtScan.find("Can't save"), std::string::npos) << statusAtScan;
  for (const std::string& name : files()) {
    EXPECT_EQ(name.find(".JNL"), std::string::npos) << name;
  }
}

// The disk fills up while the scan has changes of one table unsaved: closing that table
// fails, and its code is the run's exit status.
struct ClosingCase {
  const char* what;
  void (*change)(const Scan&);
};

void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.what; }

class RunScannerClosingTest : public RunScannerTest,
                              public testing::WithParamInterface<ClosingCase> {};

paradox::MemoryFileSystem* filling = nullptr;

TEST_P(RunScannerClosingTest, AFailingCloseGivesTheExitStatus) {
  ASSERT_EQ(runScanner(standInScan), kOk);  // the tables are made, empty
  filling = &memory_;
  duringScan = GetParam().change;
  EXPECT_EQ(runScanner(standInScan), kDiskFull);
  EXPECT_EQ(std::string(StatusLine), std::string("TUNEBOX: ") + resultMessage(kDiskFull));
  filling = nullptr;
}

void changeDisc(const Scan& s) {
  ASSERT_EQ(putNumberValue(s.discRecord, DiscFields[disc_row::DiscId].fieldHandle, 1), kOk);
  ASSERT_EQ(appendRecord(s.disc, s.discRecord), kOk);
  filling->setSpaceLimit(0);
}
void changeTrack(const Scan& s) {
  ASSERT_EQ(putNumberValue(s.trackRecord, TrackFields[track_row::DiscId].fieldHandle, 1), kOk);
  ASSERT_EQ(putNumberValue(s.trackRecord, TrackFields[track_row::TrackId].fieldHandle, 1), kOk);
  ASSERT_EQ(appendRecord(s.track, s.trackRecord), kOk);
  filling->setSpaceLimit(0);
}

INSTANTIATE_TEST_SUITE_P(Tables, RunScannerClosingTest,
                         testing::Values(ClosingCase{"Disc", changeDisc},
                                         ClosingCase{"Track", changeTrack}),
                         [](const testing::TestParamInfo<ClosingCase>& info) {
                           return info.param.what;
                         });

}  // namespace
