#include "catalogue/records.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/bindings.h"
#include "catalogue/catalogue_test_support.h"
#include "catalogue/field_text.h"
#include "cdrom/toc.h"
#include "platform/host/clock.h"
#include "platform/paradox/memory_file_layer.h"
#include "platform/mscdex/cdrom_calls.h"
#include "platform/mscdex/disc_list_changer.h"
#include "platform/mscdex/drive_letters.h"
#include "platform/mscdex/mscdex.h"
#include "vocabulary/track_slots.h"

namespace {

using catalogue_test::Row;

constexpr std::int16_t kDriveD = 3;
const host::Date kEntryDay{7, 3, 1994};
const char* const kEntryDate = "3/7/1994";

// ---- The length arithmetic ------------------------------------------------------------------

struct LengthCase {
  std::int32_t length;
  std::int32_t minutes, seconds, frames;
};

TEST(TrackLength, SplitsIntoMinutesSecondsAndFrames) {
  const LengthCase cases[] = {
      {4500, 1, 0, 0},     {4575, 1, 1, 0},
      {75, 0, 1, 0},       {8 * 4500 + 10 * 75 + 3, 8, 10, 3},
      {-1, 0, 0, -1},      {0, 0, 0, 0},
      {74, 0, 0, 74},      {4499, 0, 59, 74},
      {-4576, -1, -1, -1}, {99 * 4500 + 59 * 75 + 74, 99, 59, 74},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.length);
    PlayingTime t = splitTrackLength(c.length);
    EXPECT_EQ(t.minutes, c.minutes);
    EXPECT_EQ(t.seconds, c.seconds);
    EXPECT_EQ(t.frames, c.frames);
  }
}

TEST(TrackLength, TotalKeepsWholeSecondsOnly) {
  const LengthCase cases[] = {
      {4500 + 4575 + 75, 2, 2, 0},
      {4500 + 4575 + 75 + 74, 2, 2, 0},
      {0, 0, 0, 0},
      {74 * 4500 + 59 * 75 + 74, 74, 59, 0},
      {-1, 0, 0, 0},
      {-76, 0, -1, 0},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.length);
    PlayingTime t = splitTotalTime(c.length);
    EXPECT_EQ(t.minutes, c.minutes);
    EXPECT_EQ(t.seconds, c.seconds);
    EXPECT_EQ(t.frames, 0);
  }
}

// ---- The records against real tables -------------------------------------------------------

// One listed disc: first and last track, lead-out and track starts in absolute frames.
struct Disc {
  int first;
  int last;
  std::int64_t leadOut;
  std::vector<std::int64_t> starts;
};

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue_test::startTableStore();
    host::setFixedDateForTests(&kEntryDay);
    openCatalogue();
    catalogue_test::clearStatusLine();  // "Making TRACK" is not what the tests look at
  }

  void TearDown() override {
    releaseSlots();
    cd_free_toc(kDriveD);
    mscdex::removeAllDrives();
    host::setFixedDateForTests(nullptr);
    closeCatalogue();
  }

  // Opens or creates DISC and TRACK and binds their lists, as the program's start does.
  void openCatalogue() {
    openOne("DISC", DiscFields, kDiscFieldCount, &disc_, &discRecord_);
    ASSERT_EQ(bindFields(disc_, FoundDiscFields, kDiscFieldCount), kOk);
    ASSERT_EQ(freeFieldNames(disc_), kOk);
    openOne("TRACK", TrackFields, kTrackFieldCount, &track_, &trackRecord_);
    ASSERT_EQ(freeFieldNames(track_), kOk);
  }

  void openOne(const char* name, FieldBinding* list, int rows, TableHandle* table,
               RecordHandle* record) {
    bool exists = false;
    ASSERT_EQ(tableExists(name, &exists), kOk);
    if (exists) {
      ASSERT_EQ(openTable(name, 0, 0, table), kOk);
      ASSERT_EQ(openRecordBuffer(*table, record), kOk);
    } else {
      ASSERT_EQ(createCatalogueTable(table, list, name, record, rows), kOk);
    }
    ASSERT_EQ(loadFieldNames(*table), kOk);
    ASSERT_EQ(bindFields(*table, list, rows), kOk);
  }

  void closeCatalogue() {
    if (trackRecord_ >= 0) {
      EXPECT_EQ(closeRecordBuffer(trackRecord_), kOk);
    }
    if (discRecord_ >= 0) {
      EXPECT_EQ(closeRecordBuffer(discRecord_), kOk);
    }
    if (track_ >= 0) {
      EXPECT_EQ(closeTable(track_), kOk);
    }
    if (disc_ >= 0) {
      EXPECT_EQ(closeTable(disc_), kOk);
    }
    trackRecord_ = discRecord_ = track_ = disc_ = -1;
  }

  // Puts the discs in drive D:'s changer through a disc-list file, as a collector would.
  void loadDiscList(const std::vector<Disc>& discs) {
    std::ofstream list("discs.txt");
    for (const Disc& d : discs) {
      list << d.first << ' ' << d.last << ' ' << d.leadOut;
      for (std::int64_t s : d.starts) list << ' ' << s;
      list << '\n';
    }
    list.close();
    std::string path = std::filesystem::absolute("discs.txt").string();
    ASSERT_EQ(mscdex::startExtension("drive", path.c_str(), stderr), 1);
  }

  // Puts one disc in drive D: as it stands, even one whose starts do not rise (a disc
  // list would refuse it).
  void insertOddDisc(const Disc& d) {
    mscdex::removeAllDrives();
    mscdex::ListedDisc listed;
    listed.firstTrack = d.first;
    listed.lastTrack = d.last;
    listed.leadOut = d.leadOut;
    listed.starts = d.starts;
    std::vector<mscdex::ListedDisc> discs{listed};
    ASSERT_EQ(mscdex::installDrive(std::make_unique<mscdex::DiscListChanger>(discs)), kDriveD);
  }

  // What the scan loop does before it looks a disc up: texts emptied, slots 1..n given an
  // empty title, the Disc ID in DiscFields and in the DISC record buffer. True when the
  // disc is catalogued (and its DISC row current).
  bool prepareDisc(std::int32_t discId, int lastTrack) {
    catalogue_test::emptyTexts(DiscFields, kDiscFieldCount);
    catalogue_test::emptyTexts(TrackFields, kTrackFieldCount);
    catalogue_test::emptyTexts(FoundDiscFields, kDiscFieldCount);
    releaseSlots();
    for (int i = 1; i <= lastTrack && i <= kMaxTracks; ++i) {
      TrackSlots[i].title = new char[kTitleLength + 1]();
    }
    std::snprintf(DiscFields[disc_row::DiscId].text, kFieldTextSize, "%ld",
                  static_cast<long>(discId));
    if (textToField(DiscFields, discRecord_, disc_row::DiscId) != 0) return false;
    return searchByKey(disc_, discRecord_, 1, SearchFirst) == kOk;
  }

  void releaseSlots() {
    for (int i = kMaxTracks; i >= 1; --i) {
      delete[] TrackSlots[i].title;
      TrackSlots[i].title = nullptr;
    }
  }

  // Reads the disc in drive D: and enters it as the scan loop does for a new disc.
  std::int32_t enterDiscInDrive() {
    DiscInfo* info = cd_read_toc(kDriveD);
    EXPECT_NE(info, nullptr);
    if (info == nullptr) return 0;
    std::int32_t discId = static_cast<std::int32_t>(
        info->block[3] | (info->block[4] << 8) | (info->block[5] << 16) | (info->block[6] << 24));
    std::int16_t last = static_cast<std::int8_t>(info->block[2]);
    EXPECT_FALSE(prepareDisc(discId, last)) << "the disc is new";
    EXPECT_EQ(enterNewDisc(disc_, track_, discRecord_, trackRecord_, discId, last, kDriveD), 0);
    return discId;
  }

  std::vector<Row> discRows() { return catalogue_test::readRows(disc_); }
  std::vector<Row> trackRows() { return catalogue_test::readRows(track_); }

  void addDisc(const Row& row) { catalogue_test::appendRow(disc_, discRecord_, row); }
  void addTrack(const Row& row) { catalogue_test::appendRow(track_, trackRecord_, row); }
  // n TRACK rows of the disc: titles "<prefix> i", lengths i:i:i.
  void addTracks(const std::string& discId, int n, const std::string& prefix) {
    for (int i = 1; i <= n; ++i) {
      std::string v = std::to_string(i);
      addTrack({discId, v, prefix + " " + v, v, v, v});
    }
  }

  // Fills FoundDiscFields from the DISC row of `discId`, as a pick in the artist search does.
  void pickFromSearch(const std::string& discId) {
    RecordHandle found = -1;
    ASSERT_EQ(openRecordBuffer(disc_, &found), kOk);
    ASSERT_EQ(catalogue_test::putValue(disc_, found, 1, discId), kOk);
    ASSERT_EQ(searchByKey(disc_, found, 1, SearchFirst), kOk);
    ASSERT_EQ(readCurrentRecord(disc_, found), kOk);
    for (int row = 0; row < kDiscFieldCount; ++row) {
      ASSERT_EQ(fieldToText(FoundDiscFields, found, row), 0);
    }
    ASSERT_EQ(closeRecordBuffer(found), kOk);
  }

  catalogue_test::ScratchDirectory directory_;
  TableHandle disc_ = -1, track_ = -1;
  RecordHandle discRecord_ = -1, trackRecord_ = -1;
};

// ---- enterNewDisc ---------------------------------------------------------------------------

// An enhanced disc: audio, then a data track in a second session 11,400 frames after the
// audio's lead-out (Kir: lead-out of the audio 90928, data from 102328, disc 267049). Every
// track has its row; the data track's length counts nothing to the disc's time, and the
// audio track ends with its session. Where the drive says the disc has one session, the
// audio runs up to the data track.
TEST_F(RecordsTest, ADataTrackCountsNoPlayingTime) {
  const struct {
    const char* what;
    bool sessionsKnown;
    std::int64_t lastSession;
    std::int64_t dataStart;
    Row audio;    // track 1: Min, Sec, Sec100
    Row discTime;  // Min, Sec
  } cases[] = {
      {"sessions unknown", false, 0, 102328, {"20", "10", "28"}, {"20", "10"}},
      {"second session known", true, 102328, 102328, {"20", "10", "28"}, {"20", "10"}},
      {"one session known", true, 0, 102328, {"22", "42", "28"}, {"22", "42"}},
      {"audio shorter than a session gap", false, 0, 5000, {"1", "4", "50"}, {"1", "4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mscdex::removeAllDrives();
    mscdex::ListedDisc disc;
    disc.firstTrack = 1;
    disc.lastTrack = 2;
    disc.leadOut = 267049;
    disc.starts = {150, c.dataStart};
    disc.controls = {0x01, 0x41};
    disc.notes.sessionsKnown = c.sessionsKnown;
    disc.notes.lastSessionStart = c.lastSession;
    ASSERT_EQ(mscdex::installDrive(std::make_unique<mscdex::DiscListChanger>(
                  std::vector<mscdex::ListedDisc>{disc})),
              kDriveD);
    const std::string d = std::to_string(enterDiscInDrive());
    const PlayingTime data = splitTrackLength(static_cast<std::int32_t>(267049 - c.dataStart));
    const std::vector<Row> rows = trackRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{d, "1", "", c.audio[0], c.audio[1], c.audio[2]}));
    EXPECT_EQ(rows[1], (Row{d, "2", "", std::to_string(data.minutes), std::to_string(data.seconds),
                            std::to_string(data.frames)}));
    EXPECT_EQ(discRows(), (std::vector<Row>{{d, "", "", "2", c.discTime[0], c.discTime[1],
                                             kEntryDate}}));
    EXPECT_STREQ(TrackSlots[1].title, "");
    EXPECT_STREQ(TrackSlots[2].title, kDataTrackTitle);
    cd_free_toc(kDriveD);
    ASSERT_EQ(deleteDiscRows(disc_, track_, discRecord_, trackRecord_), kOk);
  }
}

TEST_F(RecordsTest, ANewDiscGetsOneTrackRowPerTrackAndItsDiscRow) {
  // Tracks of 4500, 4500 + 75 and 75 frames.
  loadDiscList({{1, 3, 9300, {150, 4650, 9225}}});
  std::int32_t id = enterDiscInDrive();
  ASSERT_EQ(id, 0x00020000 + (4 << 8) + 0);  // lead-out 9300 = 02:04:00
  std::string d = std::to_string(id);

  EXPECT_EQ(trackRows(), (std::vector<Row>{{d, "1", "", "1", "0", "0"},
                                           {d, "2", "", "1", "1", "0"},
                                           {d, "3", "", "0", "1", "0"}}));
  EXPECT_EQ(discRows(), (std::vector<Row>{{d, "", "", "3", "2", "2", kEntryDate}}));
  EXPECT_EQ(catalogue_test::statusLine(), "");

  const std::int16_t expected[3][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TrackSlots[i].discId, id);
    EXPECT_EQ(TrackSlots[i].trackNumber, i);
    EXPECT_EQ(TrackSlots[i].minutes, expected[i - 1][0]);
    EXPECT_EQ(TrackSlots[i].seconds, expected[i - 1][1]);
    EXPECT_EQ(TrackSlots[i].frames, expected[i - 1][2]);
    EXPECT_STREQ(TrackSlots[i].title, "");
  }
}

TEST_F(RecordsTest, TrackLengthsFromTheDrive) {
  struct Case {
    const char* what;
    Disc disc;
    std::vector<Row> lengths;  // Min, Sec, Sec100 of each TRACK row
    Row tracksMinSec;          // Tracks, Min, Sec of the DISC row
    std::int32_t discId;       // 0: not checked
  };
  const Case cases[] = {
      {"8 minutes 10 seconds 3 frames",
       {1, 1, 150 + 8 * 4500 + 10 * 75 + 3, {150}},
       {{"8", "10", "3"}},
       {"1", "8", "10"},
       0},
      {"a first track above 1 gives rows of the disc's own tracks, Tracks its last",
       {3, 5, 150 + 3 * 4500, {150, 150 + 4500, 150 + 2 * 4500}},
       {{"1", "0", "0"}, {"1", "0", "0"}, {"1", "0", "0"}},
       {"5", "3", "0"},
       0},
      {"a disc of track 99 alone gives one row",
       {99, 99, 150 + 4500, {150}},
       {{"1", "0", "0"}},
       {"99", "1", "0"},
       0},
      {"the Disc ID 3417356 of a lead-out at 52:37:12",
       {1, 2, 52 * 4500 + 37 * 75 + 12, {150, 150 + 20 * 4500}},
       {{"20", "0", "0"}, {"32", "35", "12"}},
       {"2", "52", "35"},
       3417356},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadDiscList({c.disc});
    std::int32_t id = enterDiscInDrive();
    if (c.discId != 0) {
      EXPECT_EQ(id, c.discId);
    }
    std::vector<Row> rows = trackRows();
    ASSERT_EQ(rows.size(), c.lengths.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i][0], std::to_string(id));
      EXPECT_EQ(rows[i][1], std::to_string(c.disc.first + static_cast<int>(i)));
      EXPECT_EQ((Row{rows[i][3], rows[i][4], rows[i][5]}), c.lengths[i]) << "track " << i + 1;
    }
    std::vector<Row> disc = discRows();
    ASSERT_EQ(disc.size(), 1u);
    EXPECT_EQ((Row{disc[0][3], disc[0][4], disc[0][5]}), c.tracksMinSec);
    // Empty the catalogue for the next case.
    ASSERT_TRUE(prepareDisc(id, 0));
    deleteDiscRows(disc_, track_, discRecord_, trackRecord_);
    ASSERT_EQ(saveAllChanges(), kOk);
    cd_free_toc(kDriveD);
  }
}

TEST_F(RecordsTest, TheDiscIdsOfTheLongestLeadOuts) {
  loadDiscList({{1, 1, 74 * 4500 + 59 * 75 + 74, {150}}});
  EXPECT_EQ(enterDiscInDrive(), 4864842);
  EXPECT_EQ(discRows()[0][0], "4864842");
}

TEST_F(RecordsTest, ALengthOfMinusOneIsKeptAsMinusOneFrames) {
  // Track 2 starts one frame before track 1: the drive gives -1 for track 1.
  insertOddDisc({1, 2, 151 + 4500, {151, 150}});
  std::int32_t id = enterDiscInDrive();
  std::string d = std::to_string(id);
  EXPECT_EQ(trackRows(),
            (std::vector<Row>{{d, "1", "", "0", "0", "-1"}, {d, "2", "", "1", "0", "1"}}));
  EXPECT_EQ(TrackSlots[1].frames, -1);
  // Total 4500 frames: 1 minute.
  EXPECT_EQ(discRows()[0][4], "1");
}

TEST_F(RecordsTest, ANewDiscIsEnteredOnTheDayItWasFirstSeen) {
  host::setFixedDateForTests(nullptr);
  loadDiscList({{1, 1, 150 + 4500, {150}}});
  host::Date before = host::today();
  enterDiscInDrive();
  host::Date after = host::today();
  auto text = [](host::Date d) {
    return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year);
  };
  std::string entered = discRows()[0][6];
  EXPECT_TRUE(entered == text(before) || entered == text(after)) << entered;
}

TEST_F(RecordsTest, ADiscWithoutTracksStillGetsTrackOne) {
  std::int32_t id = 424242;
  EXPECT_FALSE(prepareDisc(id, 0));
  EXPECT_EQ(enterNewDisc(disc_, track_, discRecord_, trackRecord_, id, 0, kDriveD), 0);
  EXPECT_EQ(trackRows(), (std::vector<Row>{{"424242", "1", "", "0", "0", "0"}}));
  EXPECT_EQ(discRows(), (std::vector<Row>{{"424242", "", "", "0", "0", "0", kEntryDate}}));
}

TEST_F(RecordsTest, MoreThan99TracksEnterTheFirst99) {
  std::int32_t id = 777777;
  EXPECT_FALSE(prepareDisc(id, 120));
  EXPECT_EQ(enterNewDisc(disc_, track_, discRecord_, trackRecord_, id, 120, kDriveD), 0);
  std::vector<Row> rows = trackRows();
  ASSERT_EQ(rows.size(), 99u);
  EXPECT_EQ(rows.back()[1], "99");
  EXPECT_EQ(discRows()[0][3], "99");
}

// TRACK rows of the Disc ID without a DISC row are what an entry that never finished left:
// they go, and the disc is entered whole. Rows of a disc that DISC holds (a lookup that
// failed otherwise took it for new) stay, and their keys stop the entry.
TEST_F(RecordsTest, LeftoverTrackRowsGoButACataloguedDiscsRowsStay) {
  loadDiscList({{1, 3, 9300, {150, 4650, 9225}}});
  std::int32_t id = (2 << 16) + (4 << 8);
  std::string d = std::to_string(id);
  addTrack({d, "2", "left over", "9", "9", "9"});
  addTrack({d, "7", "left over too", "9", "9", "9"});
  addTracks("999999", 1, "another disc's");
  enterDiscInDrive();
  EXPECT_EQ(catalogue_test::statusLine(), "");
  EXPECT_EQ(trackRows(), (std::vector<Row>{{d, "1", "", "1", "0", "0"},
                                           {d, "2", "", "1", "1", "0"},
                                           {d, "3", "", "0", "1", "0"},
                                           {"999999", "1", "another disc's 1", "1", "1", "1"}}));
  EXPECT_EQ(discRows(), (std::vector<Row>{{d, "", "", "3", "2", "2", kEntryDate}}));

  catalogue_test::clearStatusLine();
  ASSERT_TRUE(prepareDisc(id, 3)) << "catalogued now";
  EXPECT_EQ(enterNewDisc(disc_, track_, discRecord_, trackRecord_, id, 3, kDriveD), 0);
  EXPECT_EQ(catalogue_test::statusLine(), "TUNEBOX: Key violation");
  EXPECT_EQ(trackRows().size(), 4u);
  EXPECT_EQ(discRows().size(), 1u);
}

// ---- loadKnownDisc --------------------------------------------------------------------------

TEST_F(RecordsTest, AKnownDiscLoadsItsTextsAndTrackRows) {
  addDisc({"3417356", "Kate Bush", "Aerial", "3", "10", "20", "11/7/2005"});
  addTracks("3417356", 3, "Song");
  addTracks("3417357", 2, "Other disc");
  ASSERT_TRUE(prepareDisc(3417356, 3));
  loadKnownDisc(disc_, track_, discRecord_, trackRecord_);

  EXPECT_STREQ(DiscFields[disc_row::DiscId].text, "3417356");
  EXPECT_STREQ(DiscFields[disc_row::Artist].text, "Kate Bush");
  EXPECT_STREQ(DiscFields[disc_row::Title].text, "Aerial");
  EXPECT_STREQ(DiscFields[disc_row::Tracks].text, "3");
  EXPECT_STREQ(DiscFields[disc_row::Min].text, "10");
  EXPECT_STREQ(DiscFields[disc_row::Sec].text, "20");
  EXPECT_STREQ(DiscFields[disc_row::EntryDate].text, "11/7/2005");
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TrackSlots[i].discId, 3417356);
    EXPECT_EQ(TrackSlots[i].trackNumber, i);
    EXPECT_EQ(TrackSlots[i].minutes, i);
    EXPECT_EQ(TrackSlots[i].seconds, i);
    EXPECT_EQ(TrackSlots[i].frames, i);
    EXPECT_EQ(std::string(TrackSlots[i].title), "Song " + std::to_string(i));
  }
  EXPECT_EQ(catalogue_test::statusLine(), "");
}

TEST_F(RecordsTest, MoreTrackRowsThanSlotsFillOnlyTheSlots) {
  addDisc({"500000", "A", "B", "5", "0", "0", ""});
  addTracks("500000", 5, "Song");
  ASSERT_TRUE(prepareDisc(500000, 3));
  TrackSlots[4] = TrackSlot{1, 2, nullptr, 3, 4, 5};
  loadKnownDisc(disc_, track_, discRecord_, trackRecord_);
  EXPECT_STREQ(TrackSlots[3].title, "Song 3");
  EXPECT_EQ(TrackSlots[4].title, nullptr);
  EXPECT_EQ(TrackSlots[4].trackNumber, 2) << "slot 4 is not touched";
}

TEST_F(RecordsTest, FewerTrackRowsThanSlotsLeaveTheOtherSlotsAlone) {
  addDisc({"500000", "A", "B", "4", "0", "0", ""});
  addTracks("500000", 2, "Song");
  ASSERT_TRUE(prepareDisc(500000, 4));
  TrackSlots[3].discId = 11;
  TrackSlots[3].trackNumber = 12;
  TrackSlots[3].minutes = 13;
  loadKnownDisc(disc_, track_, discRecord_, trackRecord_);
  EXPECT_STREQ(TrackSlots[2].title, "Song 2");
  EXPECT_STREQ(TrackSlots[3].title, "");
  EXPECT_STREQ(TrackSlots[4].title, "");
  EXPECT_EQ(TrackSlots[3].discId, 11);
  EXPECT_EQ(TrackSlots[3].trackNumber, 12);
  EXPECT_EQ(TrackSlots[3].minutes, 13);
}

// ---- saveDisc -------------------------------------------------------------------------------

TEST_F(RecordsTest, SavingWritesTheTypedTextsAndTheSlots) {
  loadDiscList({{1, 3, 9300, {150, 4650, 9225}}});
  std::int32_t id = enterDiscInDrive();
  std::string d = std::to_string(id);
  // The operator types on the screens.
  std::snprintf(DiscFields[disc_row::Artist].text, kFieldTextSize, "Kate Bush");
  std::snprintf(DiscFields[disc_row::Title].text, kFieldTextSize, "Aerial");
  std::snprintf(TrackSlots[1].title, kTitleLength + 1, "King of the Mountain");
  std::snprintf(TrackSlots[3].title, kTitleLength + 1, "%s", std::string(80, 'x').c_str());

  saveDisc(disc_, track_, discRecord_, trackRecord_);
  EXPECT_EQ(discRows(), (std::vector<Row>{{d, "Kate Bush", "Aerial", "3", "2", "2", kEntryDate}}));
  EXPECT_EQ(trackRows(), (std::vector<Row>{{d, "1", "King of the Mountain", "1", "0", "0"},
                                           {d, "2", "", "1", "1", "0"},
                                           {d, "3", std::string(80, 'x'), "0", "1", "0"}}));
  EXPECT_EQ(catalogue_test::statusLine(), "");
}

TEST_F(RecordsTest, SavingADiscWithoutTrackRowsUpdatesItsDiscRowAndSaysSo) {
  addDisc({"600000", "", "", "2", "1", "1", "1/1/2000"});
  ASSERT_TRUE(prepareDisc(600000, 2));
  loadKnownDisc(disc_, track_, discRecord_, trackRecord_);
  std::snprintf(DiscFields[disc_row::Artist].text, kFieldTextSize, "Typed");
  catalogue_test::clearStatusLine();
  EXPECT_EQ(saveDisc(disc_, track_, discRecord_, trackRecord_), kRecordNotFound);
  EXPECT_EQ(catalogue_test::statusLine(), "TUNEBOX: Record was not found");
  EXPECT_EQ(lastUnsavedChange().code, kOk) << "its DISC row was saved, and it has no track rows";
  EXPECT_EQ(discRows(), (std::vector<Row>{{"600000", "Typed", "", "2", "1", "1", "1/1/2000"}}));
  EXPECT_TRUE(trackRows().empty());
}

TEST_F(RecordsTest, SavingTouchesNoOtherDisc) {
  addDisc({"600000", "Mine", "", "2", "0", "0", ""});
  addDisc({"600001", "Theirs", "", "2", "0", "0", ""});
  addTracks("600000", 2, "Mine");
  addTracks("600001", 2, "Theirs");
  ASSERT_TRUE(prepareDisc(600000, 2));
  loadKnownDisc(disc_, track_, discRecord_, trackRecord_);
  std::snprintf(TrackSlots[2].title, kTitleLength + 1, "Changed");
  saveDisc(disc_, track_, discRecord_, trackRecord_);
  std::vector<Row> rows = trackRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], (Row{"600000", "2", "Changed", "2", "2", "2"}));
  EXPECT_EQ(rows[2], (Row{"600001", "1", "Theirs 1", "1", "1", "1"}));
  EXPECT_EQ(rows[3], (Row{"600001", "2", "Theirs 2", "2", "2", "2"}));
  EXPECT_EQ(discRows()[1], (Row{"600001", "Theirs", "", "2", "0", "0", ""}));
}

// ---- deleteDiscRows -------------------------------------------------------------------------

TEST_F(RecordsTest, DeletingRemovesTheDiscsRowsAndNoOthers) {
  addDisc({"700000", "Gone", "", "3", "0", "0", ""});
  addDisc({"700001", "Stays", "", "1", "0", "0", ""});
  addTracks("700000", 3, "Gone");
  addTracks("700001", 1, "Stays");
  ASSERT_TRUE(prepareDisc(700000, 3));
  catalogue_test::clearStatusLine();
  EXPECT_EQ(deleteDiscRows(disc_, track_, discRecord_, trackRecord_), 0);
  EXPECT_EQ(discRows(), (std::vector<Row>{{"700001", "Stays", "", "1", "0", "0", ""}}));
  EXPECT_EQ(trackRows(), (std::vector<Row>{{"700001", "1", "Stays 1", "1", "1", "1"}}));
  EXPECT_EQ(catalogue_test::statusLine(), "");
}

// ---- adoptFoundDisc -------------------------------------------------------------------------

struct AdoptCase {
  int foundRows;   // TRACK rows of the picked entry
  int discTracks;  // tracks of the disc in the drive
};

TEST_F(RecordsTest, APickedEntryMovesOntoTheDiscInTheDrive) {
  const AdoptCase cases[] = {{10, 12}, {12, 10}, {3, 3}, {21, 11}};
  for (const AdoptCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.foundRows) + " rows onto " + std::to_string(c.discTracks));
    // Closed where it was opened: the store finds its tables by path.
    closeCatalogue();
    catalogue_test::ScratchDirectory dir;
    openCatalogue();

    const std::string oldId = "1000000";
    addDisc({oldId, "The Artist", "Old Title", std::to_string(c.foundRows), "40", "0", "1/2/1995"});
    addTracks(oldId, c.foundRows, "Old");
    // The disc in the drive was entered as new with its own lengths.
    Disc inDrive{1, c.discTracks, 150 + c.discTracks * 4575, {}};
    for (int i = 0; i < c.discTracks; ++i) inDrive.starts.push_back(150 + i * 4575);
    loadDiscList({inDrive});
    std::int32_t id = enterDiscInDrive();
    std::string newId = std::to_string(id);

    // The operator types the artist, searches and picks the old entry.
    std::snprintf(DiscFields[disc_row::Artist].text, kFieldTextSize, "The Artist");
    pickFromSearch(oldId);
    deleteDiscRows(disc_, track_, discRecord_, trackRecord_);
    EXPECT_EQ(adoptFoundDisc(disc_, track_, discRecord_, trackRecord_), 0);
    saveDisc(disc_, track_, discRecord_, trackRecord_);

    int moved = std::min(c.foundRows, c.discTracks);
    PlayingTime total = splitTotalTime(c.discTracks * 4575);
    // The picked entry's DISC row now carries the new Disc ID, with its own title and what
    // the disc in the drive gave for the rest; the drive's own new entry is gone.
    EXPECT_EQ(discRows(),
              (std::vector<Row>{{newId, "The Artist", "Old Title", std::to_string(c.discTracks),
                                 std::to_string(total.minutes), std::to_string(total.seconds),
                                 kEntryDate}}));

    // Rows beyond the drive's tracks go: none keeps the old Disc ID without its DISC row.
    std::vector<Row> expectedTracks;
    for (int i = 1; i <= moved; ++i) {
      std::string v = std::to_string(i);
      expectedTracks.push_back({newId, v, "Old " + v, "1", "1", "0"});
    }
    EXPECT_EQ(trackRows(), expectedTracks);
    // The titles of those rows are gone with them, which the operator is told.
    const DroppedTracks dropped = droppedByLastAdopt();
    EXPECT_EQ(dropped.first, c.foundRows > c.discTracks ? c.discTracks + 1 : 0);
    EXPECT_EQ(dropped.last, c.foundRows > c.discTracks ? c.foundRows : 0);

    for (int i = 1; i <= c.discTracks; ++i) {
      std::string want = i <= moved ? "Old " + std::to_string(i) : "";
      EXPECT_EQ(std::string(TrackSlots[i].title), want) << "slot " << i;
    }
    EXPECT_STREQ(DiscFields[disc_row::DiscId].text, newId.c_str());
    closeCatalogue();
    releaseSlots();
    cd_free_toc(kDriveD);
  }
  openCatalogue();
}

// ---- purgeDiscsWithoutTracks ----------------------------------------------------------------

TEST_F(RecordsTest, PurgingDeletesOnlyDiscsWithoutTracks) {
  addDisc({"100", "First, no tracks", "", "1", "0", "0", ""});
  addDisc({"200", "Has tracks", "", "1", "0", "0", ""});
  addDisc({"300", "No tracks", "", "1", "0", "0", ""});
  addDisc({"301", "No tracks either", "", "1", "0", "0", ""});
  addDisc({"400", "Has tracks too", "", "1", "0", "0", ""});
  addDisc({"500", "Last, no tracks", "", "1", "0", "0", ""});
  addTracks("200", 2, "t");
  addTracks("400", 1, "t");
  addTracks("999", 2, "orphan");  // track rows without a disc row go too
  addTracks("150", 1, "orphan");
  catalogue_test::clearStatusLine();
  EXPECT_EQ(purgeDiscsWithoutTracks(disc_, track_, discRecord_, trackRecord_), kEndOfTable);
  std::vector<Row> discs = discRows();
  ASSERT_EQ(discs.size(), 2u);
  EXPECT_EQ(discs[0][0], "200");
  EXPECT_EQ(discs[1][0], "400");
  std::vector<Row> tracks = trackRows();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0][0], "200");
  EXPECT_EQ(tracks[1][0], "200");
  EXPECT_EQ(tracks[2][0], "400");
  EXPECT_EQ(catalogue_test::statusLine(),
            "TUNEBOX: Removed 4 discs without tracks and 3 track rows without a disc");
}

TEST_F(RecordsTest, PurgingACatalogueWhereEveryDiscHasTracksDeletesNothing) {
  addDisc({"200", "A", "", "1", "0", "0", ""});
  addDisc({"400", "B", "", "1", "0", "0", ""});
  addTracks("200", 1, "t");
  addTracks("400", 1, "t");
  EXPECT_EQ(purgeDiscsWithoutTracks(disc_, track_, discRecord_, trackRecord_), kEndOfTable);
  EXPECT_EQ(discRows().size(), 2u);
  EXPECT_EQ(trackRows().size(), 2u);
  EXPECT_EQ(catalogue_test::statusLine(),
            "TUNEBOX: Removed 0 discs without tracks and 0 track rows without a disc");
}

// The removals are saved at once, in one save whatever their number: each table that lost
// rows is saved once, and nothing is left for a later save to write.
TEST_F(RecordsTest, PurgingSavesItsRemovalsOnce) {
  const struct {
    const char* what;
    int discsWithoutTracks, trackRowsWithoutDisc;
    std::uint64_t tablesSaved;
  } cases[] = {
      {"nothing to remove", 0, 0, 0},
      {"discs only", 3, 0, 1},
      {"track rows only", 0, 4, 1},
      {"both", 2, 5, 2},
  };
  addDisc({"1", "Kept", "", "1", "0", "0", ""});
  addTracks("1", 1, "kept");
  int id = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < c.discsWithoutTracks; ++i) {
      addDisc({std::to_string(++id), "No tracks", "", "1", "0", "0", ""});
    }
    addTracks(std::to_string(++id), c.trackRowsWithoutDisc, "orphan");
    const TableStoreSaveTotals before = tableStoreSaveTotals();
    EXPECT_EQ(purgeDiscsWithoutTracks(disc_, track_, discRecord_, trackRecord_), kEndOfTable);
    EXPECT_EQ(tableStoreSaveTotals().saves - before.saves, c.tablesSaved);
    const TableStoreSaveTotals after = tableStoreSaveTotals();
    ASSERT_EQ(saveAllChanges(), kOk);
    EXPECT_EQ(tableStoreSaveTotals().saves, after.saves) << "nothing was left unsaved";
    EXPECT_EQ(discRows().size(), 1u);
    EXPECT_EQ(trackRows().size(), 1u);
  }
}

// A flipped key byte of one TRACK.PX entry, the key order kept, shows in no look-up that
// misses its block; the purge reads every block and finds it.
TEST_F(RecordsTest, PurgingFindsADamagedIndexEntryRebuildsItAndSaysSo) {
  for (int id = 1; id <= 40; ++id) {
    addDisc({std::to_string(id), "Disc", "", "10", "0", "0", ""});
    addTracks(std::to_string(id), 10, "t");
  }
  addDisc({"100", "No tracks", "", "1", "0", "0", ""});
  closeCatalogue();
  std::vector<char> px;
  {
    std::ifstream in("TRACK.PX", std::ios::binary);
    px.assign(std::istreambuf_iterator<char>(in), {});
  }
  const int headerSize = 2048;      // the index file's first block
  const int entrySize = 8 + 8 + 6;  // Disc ID and Track ID, block number and two counts
  ASSERT_GT(px.size(), static_cast<std::size_t>(headerSize + 2 * entrySize));
  px[headerSize + 6 + entrySize + 15] ^= 0x01;  // the last bit of the second entry's Track ID
  {
    std::ofstream out("TRACK.PX", std::ios::binary | std::ios::trunc);
    out.write(px.data(), static_cast<std::streamsize>(px.size()));
  }
  openCatalogue();
  catalogue_test::clearStatusLine();
  EXPECT_EQ(purgeDiscsWithoutTracks(disc_, track_, discRecord_, trackRecord_), kEndOfTable);
  EXPECT_EQ(catalogue_test::statusLine(),
            "TUNEBOX: the index of TRACK was damaged and has been rebuilt");
  EXPECT_EQ(discRows().size(), 40u);
  EXPECT_EQ(trackRows().size(), 400u);
}

TEST_F(RecordsTest, PurgedRowsStayGoneAfterTheNextSave) {
  addDisc({"100", "No tracks", "", "1", "0", "0", ""});
  addDisc({"200", "Tracks", "", "1", "0", "0", ""});
  addTracks("200", 1, "t");
  EXPECT_EQ(purgeDiscsWithoutTracks(disc_, track_, discRecord_, trackRecord_), kEndOfTable);
  ASSERT_EQ(saveAllChanges(), kOk);
  closeCatalogue();
  openCatalogue();
  std::vector<Row> discs = discRows();
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_EQ(discs[0][0], "200");
}

// ---- Failures that leave a change unsaved ---------------------------------------------------

// The catalogue on a file layer that fails when told to, as a full or failing disk does.
class RecordsOnAFailingDiskTest : public RecordsTest {
 protected:
  void SetUp() override {
    setTableStoreLocation(&memory_, "m");
    RecordsTest::SetUp();
  }
  void TearDown() override {
    memory_.clearFault();
    RecordsTest::TearDown();
    setTableStoreLocation(nullptr, nullptr);
  }
  long rowsOf(const std::string& discId) {
    long rows = 0;
    for (const Row& row : trackRows()) rows += row[0] == discId ? 1 : 0;
    return rows;
  }

  paradox::MemoryFileSystem memory_;
};

TEST_F(RecordsOnAFailingDiskTest, AnEntryThatFailsSaysSoAndItsRetryLeavesNoRowBehind) {
  loadDiscList({{1, 3, 9300, {150, 4650, 9225}}});
  const std::string first = std::to_string(enterDiscInDrive());
  ASSERT_EQ(lastUnsavedChange().code, kOk);
  cd_free_toc(kDriveD);
  loadDiscList({{1, 6, 150 + 6 * 4500, {150, 4650, 9150, 13650, 18150, 22650}}});
  memory_.injectFault(5, paradox::MemoryFileSystem::Fault::NoSpace);  // two rows land first
  const std::string second = std::to_string(enterDiscInDrive());
  EXPECT_EQ(lastUnsavedChange().code, kDiskFull);
  EXPECT_EQ(lastUnsavedChange().table, kAllTables);
  EXPECT_EQ(discRows().size(), 1u) << "no DISC row for the disc whose entry failed";
  EXPECT_GT(rowsOf(second), 0) << "some of its rows landed";

  ASSERT_FALSE(prepareDisc(std::stoi(second), 6));
  EXPECT_EQ(enterNewDisc(disc_, track_, discRecord_, trackRecord_, std::stoi(second), 6, kDriveD),
            kOk);
  EXPECT_EQ(lastUnsavedChange().code, kOk);
  EXPECT_EQ(discRows().size(), 2u);
  EXPECT_EQ(rowsOf(second), 6);
  EXPECT_EQ(rowsOf(first), 3);
}

TEST_F(RecordsOnAFailingDiskTest, ASaveThatFailsSaysSoAndTheNextOneLandsWhole) {
  loadDiscList({{1, 3, 9300, {150, 4650, 9225}}});
  const std::int32_t id = enterDiscInDrive();
  std::snprintf(DiscFields[disc_row::Artist].text, kFieldTextSize, "Typed");
  std::snprintf(TrackSlots[3].title, kTitleLength + 1, "Last");
  for (long fault : {1, 3, 5}) {  // the DISC row's save, then one track row's or another's
    SCOPED_TRACE(fault);
    memory_.injectFault(fault, paradox::MemoryFileSystem::Fault::NoSpace);
    saveDisc(disc_, track_, discRecord_, trackRecord_);
    EXPECT_EQ(lastUnsavedChange().code, kDiskFull);
    memory_.clearFault();
  }
  saveDisc(disc_, track_, discRecord_, trackRecord_);
  EXPECT_EQ(lastUnsavedChange().code, kOk);
  const std::string d = std::to_string(id);
  EXPECT_EQ(discRows(), (std::vector<Row>{{d, "Typed", "", "3", "2", "2", kEntryDate}}));
  EXPECT_EQ(trackRows()[2], (Row{d, "3", "Last", "0", "1", "0"}));
}

TEST_F(RecordsOnAFailingDiskTest, ASaveOfADiscWithoutItsDiscRowIsNoSave) {
  ASSERT_FALSE(prepareDisc(800000, 2));
  std::snprintf(DiscFields[disc_row::Artist].text, kFieldTextSize, "Typed");
  saveDisc(disc_, track_, discRecord_, trackRecord_);
  EXPECT_EQ(lastUnsavedChange().code, kRecordNotFound);
  EXPECT_EQ(lastUnsavedChange().table, disc_);
}

}  // namespace

