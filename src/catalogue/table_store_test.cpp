// The table-store operations against real files in a scratch directory.
#include "catalogue/table_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/bytes/byte_order.h"
#include "platform/paradox/format.h"
#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/table_test_support.h"
#include "vocabulary/status_sink.h"

namespace {

namespace fs = std::filesystem;

const char* const kDiscNames[] = {"Disc ID", "Artist", "Title",     "Tracks",
                                  "Min",     "Sec",    "Entry Date"};
const char* const kDiscTypes[] = {"N", "A80", "A80", "S", "S", "S", "D"};
const char* const kTrackNames[] = {"Disc ID", "Track ID", "Title", "Min", "Sec", "Sec100"};
const char* const kTrackTypes[] = {"N", "N", "A80", "S", "S", "S"};
const FieldHandle kKeyFields[] = {1, 2, 3};

class TableStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tunebox-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setTableStoreLocation(nullptr, dir_.c_str());
    ASSERT_EQ(initTableStore(), kOk);
  }
  void TearDown() override {
    closeAllTables();
    setTableStoreLocation(nullptr, nullptr);
    fs::remove_all(dir_);
  }

  // Creates, keys and opens a table; gives its handle and one record buffer.
  void make(const char* name, int count, const char* const names[], const char* const types[],
            int keys, TableHandle* table, RecordHandle* record) {
    ASSERT_EQ(createTable(name, count, names, types), kOk);
    ASSERT_EQ(addPrimaryKey(name, keys, kKeyFields, 0), kOk);
    ASSERT_EQ(openTable(name, 0, 0, table), kOk);
    ASSERT_EQ(openRecordBuffer(*table, record), kOk);
  }
  void makeDisc() { make("DISC", 7, kDiscNames, kDiscTypes, 1, &disc_, &discRec_); }
  void makeTrack() { make("TRACK", 6, kTrackNames, kTrackTypes, 2, &track_, &trackRec_); }

  void appendDisc(double id, const char* artist = "", int tracks = 1) {
    ASSERT_EQ(clearRecordBuffer(discRec_), kOk);
    ASSERT_EQ(putNumberValue(discRec_, 1, id), kOk);
    if (*artist) {
      ASSERT_EQ(putTextValue(discRec_, 2, artist), kOk);
    }
    ASSERT_EQ(putShortValue(discRec_, 4, static_cast<std::int16_t>(tracks)), kOk);
    ASSERT_EQ(appendRecord(disc_, discRec_), kOk);
  }
  void appendTrack(double disc, double track) {
    ASSERT_EQ(clearRecordBuffer(trackRec_), kOk);
    ASSERT_EQ(putNumberValue(trackRec_, 1, disc), kOk);
    ASSERT_EQ(putNumberValue(trackRec_, 2, track), kOk);
    ASSERT_EQ(appendRecord(track_, trackRec_), kOk);
  }
  double currentNumber(TableHandle table, RecordHandle record, FieldHandle field) {
    EXPECT_EQ(readCurrentRecord(table, record), kOk);
    double value = -1;
    EXPECT_EQ(getNumberValue(record, field, &value), kOk);
    return value;
  }
  std::vector<double> walkIds(TableHandle table, RecordHandle record) {
    std::vector<double> ids;
    ResultCode code = gotoFirstRecord(table);
    while (code == kOk) {
      ids.push_back(currentNumber(table, record, 1));
      code = gotoNextRecord(table);
    }
    EXPECT_TRUE(code == kEndOfTable || code == 105) << code;
    return ids;
  }

  std::string dir_;
  TableHandle disc_ = 0, track_ = 0;
  RecordHandle discRec_ = 0, trackRec_ = 0;
};

TEST_F(TableStoreTest, CreatesOpensClosesAndDeletesInCapitals) {
  bool exists = true;
  ASSERT_EQ(tableExists("disc", &exists), kOk);
  EXPECT_FALSE(exists);
  ASSERT_EQ(createTable("disc", 7, kDiscNames, kDiscTypes), kOk);
  EXPECT_TRUE(fs::exists(dir_ + "/DISC.DB"));
  ASSERT_EQ(addPrimaryKey("disc", 1, kKeyFields, 0), kOk);
  EXPECT_TRUE(fs::exists(dir_ + "/DISC.PX"));
  ASSERT_EQ(tableExists("Disc", &exists), kOk);
  EXPECT_TRUE(exists);
  TableHandle table = 0;
  ASSERT_EQ(openTable("dIsC", 0, 0, &table), kOk);
  int count = 0;
  ASSERT_EQ(countFields(table, &count), kOk);
  EXPECT_EQ(count, 7);
  const char* expectedTypes[] = {"N", "A80", "A80", "S", "S", "S", "D"};
  for (int f = 1; f <= 7; ++f) {
    char text[512];
    ASSERT_EQ(getFieldName(table, static_cast<FieldHandle>(f), 512, text), kOk);
    EXPECT_STREQ(text, kDiscNames[f - 1]);
    ASSERT_EQ(getFieldType(table, static_cast<FieldHandle>(f), 512, text), kOk);
    EXPECT_STREQ(text, expectedTypes[f - 1]);
  }
  char name[16];
  ASSERT_EQ(getTableName(table, sizeof name, name), kOk);
  EXPECT_STREQ(name, "DISC") << "the file's name, without .DB";
  EXPECT_EQ(getTableName(table, 4, name), kBufferTooSmall);
  EXPECT_EQ(deleteTable("DISC"), 83);  // still open here
  ASSERT_EQ(closeTable(table), kOk);
  EXPECT_EQ(getTableName(table, sizeof name, name), kInvalidTableHandle);
  EXPECT_FALSE(fs::exists(dir_ + "/DISC.JNL"));
  ASSERT_EQ(deleteTable("DISC"), kOk);
  EXPECT_FALSE(fs::exists(dir_ + "/DISC.DB"));
  EXPECT_FALSE(fs::exists(dir_ + "/DISC.PX"));
  EXPECT_EQ(deleteTable("DISC"), kTableNotFound);
  TableHandle missing = 0;
  EXPECT_EQ(openTable("DISC", 0, 0, &missing), kTableNotFound);
}

TEST_F(TableStoreTest, FindsLowerCaseFilesOfOtherWriters) {
  makeTrack();
  ASSERT_EQ(closeTable(track_), kOk);
  fs::rename(dir_ + "/TRACK.DB", dir_ + "/track.db");
  fs::rename(dir_ + "/TRACK.PX", dir_ + "/track.px");
  bool exists = false;
  ASSERT_EQ(tableExists("TRACK", &exists), kOk);
  EXPECT_TRUE(exists);
  ASSERT_EQ(openTable("TRACK", 0, 0, &track_), kOk);
  ASSERT_EQ(openRecordBuffer(track_, &trackRec_), kOk);
  appendTrack(10, 1);
  char name[16];
  ASSERT_EQ(getTableName(track_, sizeof name, name), kOk);
  EXPECT_STREQ(name, "track");
  ASSERT_EQ(closeTable(track_), kOk);
  EXPECT_TRUE(fs::exists(dir_ + "/track.px"));
  EXPECT_FALSE(fs::exists(dir_ + "/TRACK.PX"));
}

// An index file damaged where its structure holds shows when a record is first read: the
// table goes on with an index built from the data, and the status line says so once.
TEST_F(TableStoreTest, ADamagedIndexIsRebuiltAndTheStatusLineSaysSoOnce) {
  makeDisc();
  for (int i = 1; i <= 60; ++i) appendDisc(i * 10.0, "Someone", i % 20 + 1);
  ASSERT_EQ(closeTable(disc_), kOk);
  std::fstream px(dir_ + "/DISC.PX", std::ios::in | std::ios::out | std::ios::binary);
  px.seekp(0x809);  // inside the first index entry's key: the first block's first Disc ID
  px.put('\x01');
  px.close();
  StatusLine[0] = '\0';
  ASSERT_EQ(openTable("DISC", 0, 0, &disc_), kOk);
  ASSERT_EQ(openRecordBuffer(disc_, &discRec_), kOk);
  EXPECT_STREQ(StatusLine, "") << "the damage does not show at open";
  std::vector<double> expected;
  for (int i = 1; i <= 60; ++i) expected.push_back(i * 10.0);
  EXPECT_EQ(walkIds(disc_, discRec_), expected);
  EXPECT_STREQ(StatusLine, "TUNEBOX: the index of DISC was damaged and has been rebuilt");
  StatusLine[0] = '\0';
  ASSERT_EQ(putNumberValue(discRec_, 1, 10.0), kOk);
  EXPECT_EQ(searchByKey(disc_, discRec_, 1, SearchFirst), kOk);
  appendDisc(5.0);
  EXPECT_STREQ(StatusLine, "") << "said once";
  ASSERT_EQ(closeTable(disc_), kOk);
  ASSERT_EQ(openTable("DISC", 0, 0, &disc_), kOk);
  ASSERT_EQ(openRecordBuffer(disc_, &discRec_), kOk);
  expected.insert(expected.begin(), 5.0);
  EXPECT_EQ(walkIds(disc_, discRec_), expected);
  EXPECT_STREQ(StatusLine, "") << "the index written at close is whole";
}

TEST_F(TableStoreTest, RejectsBadNamesAndDefinitions) {
  bool exists;
  EXPECT_EQ(tableExists("../DISC", &exists), 99);
  EXPECT_EQ(tableExists("", &exists), 99);
  const char* badTypes[] = {"N", "A0"};
  const char* names2[] = {"A", "B"};
  EXPECT_EQ(createTable("BAD", 2, names2, badTypes), kInvalidArgument);
  const char* memoTypes[] = {"N", "M"};
  EXPECT_EQ(createTable("BAD", 2, names2, memoTypes), kInvalidArgument);
  const char* sameNames[] = {"Title", "TITLE"};
  const char* types2[] = {"N", "A10"};
  EXPECT_EQ(createTable("BAD", 2, sameNames, types2), 74);
  EXPECT_EQ(createTable("BAD", 0, names2, types2), kInvalidArgument);
  const FieldHandle wrongOrder[] = {2};
  ASSERT_EQ(createTable("GOOD", 2, names2, types2), kOk);
  EXPECT_EQ(addPrimaryKey("GOOD", 1, wrongOrder, 0), kInvalidArgument);
}

TEST_F(TableStoreTest, AppendKeepsKeyOrderAndMakesTheNewRecordCurrent) {
  makeDisc();
  for (double id : {50.0, 30.0, 90.0, 10.0, 70.0}) {
    appendDisc(id);
    EXPECT_EQ(currentNumber(disc_, discRec_, 1), id);
  }
  std::int32_t number = 0;
  ASSERT_EQ(currentRecordNumber(disc_, &number), kOk);
  EXPECT_EQ(number, 4);  // 70 is the fourth in key order
  EXPECT_EQ(walkIds(disc_, discRec_), (std::vector<double>{10, 30, 50, 70, 90}));
  ASSERT_EQ(clearRecordBuffer(discRec_), kOk);
  ASSERT_EQ(putNumberValue(discRec_, 1, 30), kOk);
  EXPECT_EQ(appendRecord(disc_, discRec_), kKeyViolation);
  EXPECT_EQ(walkIds(disc_, discRec_).size(), 5u);
}

TEST_F(TableStoreTest, MovesThroughTheTableAndReportsItsEnds) {
  makeDisc();
  EXPECT_EQ(gotoFirstRecord(disc_), 105);
  EXPECT_EQ(readCurrentRecord(disc_, discRec_), 105);
  EXPECT_EQ(deleteCurrentRecord(disc_), 105);
  appendDisc(1);
  appendDisc(2);
  ASSERT_EQ(gotoFirstRecord(disc_), kOk);
  std::int32_t number = 0;
  ASSERT_EQ(currentRecordNumber(disc_, &number), kOk);
  EXPECT_EQ(number, 1);
  ASSERT_EQ(gotoNextRecord(disc_), kOk);
  EXPECT_EQ(gotoNextRecord(disc_), kEndOfTable);
  EXPECT_EQ(currentNumber(disc_, discRec_, 1), 2);  // stays on the last record
}

TEST_F(TableStoreTest, SearchesByLeadingKeyFieldsFirstAndNext) {
  makeTrack();
  for (double disc : {300.0, 100.0, 200.0}) {
    for (double t : {3.0, 1.0, 2.0}) appendTrack(disc, t);
  }
  ASSERT_EQ(clearRecordBuffer(trackRec_), kOk);
  ASSERT_EQ(putNumberValue(trackRec_, 1, 200), kOk);
  ASSERT_EQ(searchByKey(track_, trackRec_, 1, SearchFirst), kOk);
  std::vector<double> tracks;
  do {
    tracks.push_back(currentNumber(track_, trackRec_, 2));
    ASSERT_EQ(putNumberValue(trackRec_, 1, 200), kOk);
  } while (searchByKey(track_, trackRec_, 1, SearchNext) == kOk);
  EXPECT_EQ(tracks, (std::vector<double>{1, 2, 3}));
  // The search ends on the last match; the record after it belongs to another disc.
  EXPECT_EQ(currentNumber(track_, trackRec_, 1), 200);
  ASSERT_EQ(putNumberValue(trackRec_, 1, 250), kOk);
  EXPECT_EQ(searchByKey(track_, trackRec_, 1, SearchFirst), kRecordNotFound);
  EXPECT_EQ(currentNumber(track_, trackRec_, 1), 200);  // a failed search moves nothing
  ASSERT_EQ(putNumberValue(trackRec_, 1, 300), kOk);
  ASSERT_EQ(putNumberValue(trackRec_, 2, 2), kOk);
  ASSERT_EQ(searchByKey(track_, trackRec_, 2, SearchFirst), kOk);
  std::int32_t number = 0;
  ASSERT_EQ(currentRecordNumber(track_, &number), kOk);
  EXPECT_EQ(number, 8);
  // SearchNext from a current record before the matches finds the first of them.
  ASSERT_EQ(gotoFirstRecord(track_), kOk);
  ASSERT_EQ(putNumberValue(trackRec_, 1, 300), kOk);
  ASSERT_EQ(searchByKey(track_, trackRec_, 1, SearchNext), kOk);
  EXPECT_EQ(currentNumber(track_, trackRec_, 2), 1);
  EXPECT_EQ(searchByKey(track_, trackRec_, 3, SearchFirst), kInvalidArgument);
  EXPECT_EQ(searchByKey(track_, trackRec_, 0, SearchFirst), kInvalidArgument);
}

TEST_F(TableStoreTest, SearchesByAnyFieldInKeyOrder) {
  makeDisc();
  appendDisc(4, "Abba");
  appendDisc(2, "Queen");
  appendDisc(3, "Abba");
  appendDisc(1);
  ASSERT_EQ(clearRecordBuffer(discRec_), kOk);
  ASSERT_EQ(putTextValue(discRec_, 2, "Abba"), kOk);
  std::vector<double> found;
  for (SearchMode mode = SearchFirst; searchByField(disc_, discRec_, 2, mode) == kOk;
       mode = SearchNext) {
    RecordHandle scratch = 0;
    ASSERT_EQ(openRecordBuffer(disc_, &scratch), kOk);
    found.push_back(currentNumber(disc_, scratch, 1));
    ASSERT_EQ(closeRecordBuffer(scratch), kOk);
  }
  EXPECT_EQ(found, (std::vector<double>{3, 4}));
  ASSERT_EQ(putBlankValue(discRec_, 2), kOk);
  ASSERT_EQ(searchByField(disc_, discRec_, 2, SearchFirst), kOk);
  EXPECT_EQ(currentNumber(disc_, discRec_, 1), 1);  // blank matches blank
  ASSERT_EQ(putTextValue(discRec_, 2, "abba"), kOk);
  EXPECT_EQ(searchByField(disc_, discRec_, 2, SearchFirst), kRecordNotFound);
  EXPECT_EQ(searchByField(disc_, discRec_, 8, SearchFirst), kInvalidFieldHandle);
}

TEST_F(TableStoreTest, UpdateRepositionsOnANewKeyAndRefusesATakenOne) {
  makeDisc();
  for (double id : {1.0, 2.0, 3.0}) appendDisc(id, "x");
  ASSERT_EQ(gotoFirstRecord(disc_), kOk);
  ASSERT_EQ(readCurrentRecord(disc_, discRec_), kOk);
  ASSERT_EQ(putTextValue(discRec_, 2, "Changed"), kOk);
  ASSERT_EQ(updateCurrentRecord(disc_, discRec_), kOk);
  ASSERT_EQ(putNumberValue(discRec_, 1, 9), kOk);
  ASSERT_EQ(updateCurrentRecord(disc_, discRec_), kOk);
  std::int32_t number = 0;
  ASSERT_EQ(currentRecordNumber(disc_, &number), kOk);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(walkIds(disc_, discRec_), (std::vector<double>{2, 3, 9}));
  ASSERT_EQ(gotoFirstRecord(disc_), kOk);
  ASSERT_EQ(readCurrentRecord(disc_, discRec_), kOk);
  ASSERT_EQ(putNumberValue(discRec_, 1, 3), kOk);
  EXPECT_EQ(updateCurrentRecord(disc_, discRec_), kKeyViolation);
  EXPECT_EQ(walkIds(disc_, discRec_), (std::vector<double>{2, 3, 9}));
  ASSERT_EQ(putNumberValue(discRec_, 1, 9), kOk);
  ASSERT_EQ(searchByKey(disc_, discRec_, 1, SearchFirst), kOk);
  char text[512];
  ASSERT_EQ(readCurrentRecord(disc_, discRec_), kOk);
  ASSERT_EQ(getTextValue(discRec_, 2, 512, text), kOk);
  EXPECT_STREQ(text, "Changed");
}

TEST_F(TableStoreTest, DeleteMakesTheNextRecordCurrent) {
  makeDisc();
  for (double id : {1.0, 2.0, 3.0}) appendDisc(id);
  ASSERT_EQ(gotoFirstRecord(disc_), kOk);
  ASSERT_EQ(deleteCurrentRecord(disc_), kOk);
  EXPECT_EQ(currentNumber(disc_, discRec_, 1), 2);
  ASSERT_EQ(gotoNextRecord(disc_), kOk);
  ASSERT_EQ(deleteCurrentRecord(disc_), kOk);  // the last: the new last becomes current
  EXPECT_EQ(currentNumber(disc_, discRec_, 1), 2);
  ASSERT_EQ(deleteCurrentRecord(disc_), kOk);
  EXPECT_EQ(gotoFirstRecord(disc_), 105);
  appendDisc(5);
  EXPECT_EQ(walkIds(disc_, discRec_), (std::vector<double>{5}));
}

struct DateCase {
  int month, day, year;
  ResultCode code;
  DateValue value;
};

TEST_F(TableStoreTest, EncodesAndDecodesDates) {
  const DateCase cases[] = {
      {1, 1, 1, kOk, 693961},         {1, 1, 100, kOk, 36160},
      {5, 4, 1996, kOk, 728783},      {12, 31, 9999, kOk, 3652059},
      {3, 7, 94, kOk, 727994},        {3, 7, 1994, kOk, 727994},
      {1, 1, 0, kOk, 693596},         {2, 29, 2000, kOk, 730179},
      {2, 29, 1900, kInvalidDate, 0}, {2, 30, 1994, kInvalidDate, 0},
      {13, 1, 1994, kInvalidDate, 0}, {0, 1, 1994, kInvalidDate, 0},
      {4, 31, 1994, kInvalidDate, 0}, {1, 0, 1994, kInvalidDate, 0},
      {1, 1, 10000, kInvalidDate, 0}, {1, 1, -1, kInvalidDate, 0},
  };
  for (const auto& c : cases) {
    DateValue value = 0;
    EXPECT_EQ(encodeDate(c.month, c.day, c.year, &value), c.code)
        << c.month << "/" << c.day << "/" << c.year;
    if (c.code != kOk) continue;
    EXPECT_EQ(value, c.value);
    int m, d, y;
    ASSERT_EQ(decodeDate(value, &m, &d, &y), kOk);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(y, c.year < 100 ? c.year + 1900 : c.year);
  }
  int m, d, y;
  for (DateValue bad : {0, -1, 3652060})
    EXPECT_EQ(decodeDate(bad, &m, &d, &y), kInvalidDate) << bad;
  ASSERT_EQ(decodeDate(1, &m, &d, &y), kOk);
  EXPECT_EQ(y * 10000 + m * 100 + d, 10101);
}

TEST_F(TableStoreTest, PutsAndGetsValuesOfEachType) {
  makeDisc();
  bool blank = false;
  ASSERT_EQ(isFieldBlank(discRec_, 1, &blank), kOk);
  EXPECT_TRUE(blank);
  for (double v : {0.0, 12.5, -2.25, 1e300, -1e-300, 4294967295.0}) {
    ASSERT_EQ(putNumberValue(discRec_, 1, v), kOk);
    double got = 1;
    ASSERT_EQ(getNumberValue(discRec_, 1, &got), kOk);
    EXPECT_EQ(got, v);
    ASSERT_EQ(isFieldBlank(discRec_, 1, &blank), kOk);
    EXPECT_FALSE(blank);
  }
  ASSERT_EQ(putNumberValue(discRec_, 1, -0.0), kOk);
  double got = 1;
  ASSERT_EQ(getNumberValue(discRec_, 1, &got), kOk);
  EXPECT_FALSE(std::signbit(got));
  EXPECT_EQ(putNumberValue(discRec_, 1, NAN), kArgumentOutOfRange);
  EXPECT_EQ(putNumberValue(discRec_, 1, INFINITY), kArgumentOutOfRange);
  for (std::int16_t v :
       {std::int16_t{0}, std::int16_t{-1}, std::int16_t{32767}, std::int16_t{-32767}}) {
    ASSERT_EQ(putShortValue(discRec_, 4, v), kOk);
    std::int16_t s = 0;
    ASSERT_EQ(getShortValue(discRec_, 4, &s), kOk);
    EXPECT_EQ(s, v);
  }
  ASSERT_EQ(putShortValue(discRec_, 4, -32768), kOk);
  ASSERT_EQ(isFieldBlank(discRec_, 4, &blank), kOk);
  EXPECT_TRUE(blank);
  std::string eighty(80, 'x');
  ASSERT_EQ(putTextValue(discRec_, 2, eighty.c_str()), kOk);
  char text[512];
  ASSERT_EQ(getTextValue(discRec_, 2, 512, text), kOk);
  EXPECT_EQ(text, eighty);
  EXPECT_EQ(getTextValue(discRec_, 2, 80, text), kBufferTooSmall);
  EXPECT_EQ(putTextValue(discRec_, 2, (eighty + "y").c_str()), kArgumentOutOfRange);
  ASSERT_EQ(getTextValue(discRec_, 2, 512, text), kOk);
  EXPECT_EQ(text, eighty);  // unchanged
  ASSERT_EQ(putTextValue(discRec_, 2, ""), kOk);
  ASSERT_EQ(isFieldBlank(discRec_, 2, &blank), kOk);
  EXPECT_TRUE(blank);
  ASSERT_EQ(putDateValue(discRec_, 7, 728783), kOk);
  DateValue date = 0;
  ASSERT_EQ(getDateValue(discRec_, 7, &date), kOk);
  EXPECT_EQ(date, 728783);
  EXPECT_EQ(putDateValue(discRec_, 7, 0), kInvalidDate);
  ASSERT_EQ(putBlankValue(discRec_, 7), kOk);
  ASSERT_EQ(isFieldBlank(discRec_, 7, &blank), kOk);
  EXPECT_TRUE(blank);
  EXPECT_EQ(getFieldName(disc_, 7, 10, text), kBufferTooSmall);  // "Entry Date" needs 11
  EXPECT_EQ(getFieldType(disc_, 2, 3, text), kBufferTooSmall);
}

struct MismatchCase {
  FieldHandle field;
  int op;  // 0 short, 1 number, 2 text, 3 date
};

TEST_F(TableStoreTest, GivesMismatchForTheWrongTypeAndBadHandles) {
  makeDisc();
  // Fields: 1 N, 2 A80, 4 S, 7 D.
  const MismatchCase cases[] = {{1, 0}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 3},
                                {4, 1}, {4, 2}, {4, 3}, {7, 0}, {7, 1}, {7, 2}};
  for (const auto& c : cases) {
    std::int16_t s;
    double n;
    char text[512];
    DateValue d;
    ResultCode get = c.op == 0   ? getShortValue(discRec_, c.field, &s)
                     : c.op == 1 ? getNumberValue(discRec_, c.field, &n)
                     : c.op == 2 ? getTextValue(discRec_, c.field, 512, text)
                                 : getDateValue(discRec_, c.field, &d);
    ResultCode put = c.op == 0   ? putShortValue(discRec_, c.field, 1)
                     : c.op == 1 ? putNumberValue(discRec_, c.field, 1)
                     : c.op == 2 ? putTextValue(discRec_, c.field, "a")
                                 : putDateValue(discRec_, c.field, 1);
    EXPECT_EQ(get, kDataTypeMismatch) << c.field << " " << c.op;
    EXPECT_EQ(put, kDataTypeMismatch) << c.field << " " << c.op;
  }
  std::int16_t s;
  EXPECT_EQ(getShortValue(discRec_, 0, &s), kInvalidFieldHandle);
  EXPECT_EQ(getShortValue(discRec_, 8, &s), kInvalidFieldHandle);
  EXPECT_EQ(getShortValue(99, 4, &s), kInvalidRecordHandle);
  int count;
  EXPECT_EQ(countFields(99, &count), kInvalidTableHandle);
  EXPECT_EQ(gotoFirstRecord(0), kInvalidTableHandle);
  makeTrack();
  EXPECT_EQ(appendRecord(disc_, trackRec_), kInvalidRecordHandle);
  ASSERT_EQ(closeRecordBuffer(discRec_), kOk);
  EXPECT_EQ(clearRecordBuffer(discRec_), kInvalidRecordHandle);
}

TEST_F(TableStoreTest, ThousandsOfRowsSurviveCloseAndReopenInKeyOrder) {
  makeTrack();
  std::vector<std::pair<int, int>> keys;
  for (int d = 1; d <= 300; ++d) {
    for (int t = 1; t <= 12; ++t) keys.emplace_back(d * 7919 % 100003, t);
  }
  std::mt19937 random(7);
  std::shuffle(keys.begin(), keys.end(), random);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    appendTrack(keys[i].first, keys[i].second);
    if (i % 97 == 0) {
      ASSERT_EQ(saveAllChanges(), kOk);
    }
  }
  ASSERT_EQ(closeTable(track_), kOk);
  ASSERT_EQ(openTable("TRACK", 0, 0, &track_), kOk);
  ASSERT_EQ(openRecordBuffer(track_, &trackRec_), kOk);
  std::sort(keys.begin(), keys.end());
  ResultCode code = gotoFirstRecord(track_);
  std::size_t i = 0;
  for (; code == kOk; ++i, code = gotoNextRecord(track_)) {
    ASSERT_LT(i, keys.size());
    EXPECT_EQ(currentNumber(track_, trackRec_, 1), keys[i].first);
    double t = 0;
    ASSERT_EQ(getNumberValue(trackRec_, 2, &t), kOk);
    EXPECT_EQ(t, keys[i].second);
    std::int32_t number = 0;
    ASSERT_EQ(currentRecordNumber(track_, &number), kOk);
    ASSERT_EQ(number, static_cast<std::int32_t>(i + 1));
  }
  EXPECT_EQ(code, kEndOfTable);
  EXPECT_EQ(i, keys.size());
}

TEST_F(TableStoreTest, SecondProgramIsRefusedWithTableLocked) {
  makeDisc();
  appendDisc(1);
  ASSERT_EQ(saveAllChanges(), kOk);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TableHandle other = 0;
    ResultCode code = openTable("DISC", 0, 0, &other);
    _exit(code == kTableLocked ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(deleteTable("DISC"), 83);
  ASSERT_EQ(closeTable(disc_), kOk);
}

TEST_F(TableStoreTest, ReadOnlyDirectoryAndFilesGiveTheirMessages) {
  if (geteuid() == 0) GTEST_SKIP() << "cannot run as root, who writes anywhere";
  makeDisc();
  ASSERT_EQ(closeTable(disc_), kOk);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  TableHandle table = 0;
  EXPECT_EQ(openTable("DISC", 0, 0, &table), 12);
  EXPECT_EQ(createTable("TRACK", 6, kTrackNames, kTrackTypes), 12);
  fs::permissions(dir_, fs::perms::owner_all);
  fs::permissions(dir_ + "/DISC.DB", fs::perms::owner_read);
  EXPECT_EQ(openTable("DISC", 0, 0, &table), 22);
}

// The same cases on the in-memory file layer, where they do not depend on who runs the
// tests, and a disk that fills up.
class MemoryTableStoreTest : public TableStoreTest {
 protected:
  void SetUp() override { setTableStoreLocation(&memory_, "m"); }
  void TearDown() override {
    closeAllTables();
    setTableStoreLocation(nullptr, nullptr);
  }
  paradox::MemoryFileSystem memory_;
};

TEST_F(MemoryTableStoreTest, ReadOnlyDirectoryAndFilesGiveTheirMessages) {
  makeDisc();
  ASSERT_EQ(closeTable(disc_), kOk);
  memory_.setDirectoryReadOnly("m", true);
  TableHandle table = 0;
  EXPECT_EQ(openTable("DISC", 0, 0, &table), 12);
  EXPECT_EQ(createTable("TRACK", 6, kTrackNames, kTrackTypes), 12);
  EXPECT_EQ(deleteTable("DISC"), 12);
  memory_.setDirectoryReadOnly("m", false);
  memory_.setReadOnly("m/DISC.DB", true);
  EXPECT_EQ(openTable("DISC", 0, 0, &table), 22);
}

// A copy of DISC put back over a DISC that crashed with its journal: the journal is set
// aside, the status line says so, and the copy opens with its rows.
TEST_F(MemoryTableStoreTest, AJournalOfOtherFilesIsSetAsideAndSaidSo) {
  makeDisc();
  appendDisc(1);
  ASSERT_EQ(closeTable(disc_), kOk);
  std::vector<std::uint8_t> db, px;
  ASSERT_TRUE(memory_.getFile("m/DISC.DB", &db));
  ASSERT_TRUE(memory_.getFile("m/DISC.PX", &px));
  ASSERT_EQ(openTable("DISC", 0, 0, &disc_), kOk);
  ASSERT_EQ(openRecordBuffer(disc_, &discRec_), kOk);
  for (int id = 2; id <= 5; ++id) {
    appendDisc(id);
    ASSERT_EQ(saveAllChanges(), kOk);
  }
  EXPECT_STREQ(setAsideJournals(), "");
  auto crashed = memory_.afterCrash(paradox::MemoryFileSystem::Survivors::Synced);
  crashed->putFile("m/DISC.DB", db);
  crashed->putFile("m/DISC.PX", px);
  closeAllTables();
  setTableStoreLocation(crashed.get(), "m");
  ASSERT_EQ(openTable("DISC", 0, 0, &disc_), kOk);
  const std::string said = setAsideJournals();
  EXPECT_EQ(said.rfind("Journal of other files set aside as DISC.JNL.stale-", 0), 0u) << said;
  EXPECT_EQ(std::string(StatusLine), "TUNEBOX: " + said);
  EXPECT_TRUE(crashed->exists("m/" + said.substr(said.find("DISC.JNL.stale-"))));
  ASSERT_EQ(openRecordBuffer(disc_, &discRec_), kOk);
  EXPECT_EQ(walkIds(disc_, discRec_), std::vector<double>{1});
  closeAllTables();
  setTableStoreLocation(&memory_, "m");
}

// A table cut short after its journal's last checkpoint has lost blocks the journal cannot
// give back: the journal is not spent on it but kept under a name that says why, and the
// operator hears of it beside the table's own failure.
TEST_F(MemoryTableStoreTest, AJournalThatCannotMendADamagedTableIsKeptAndSaidSo) {
  makeDisc();
  for (int id = 1; id <= 60; ++id) appendDisc(id);
  ASSERT_EQ(closeTable(disc_), kOk);
  ASSERT_EQ(openTable("DISC", 0, 0, &disc_), kOk);
  ASSERT_EQ(openRecordBuffer(disc_, &discRec_), kOk);
  for (int id = 61; id <= 64; ++id) {
    appendDisc(id);
    ASSERT_EQ(saveAllChanges(), kOk);
  }
  auto crashed = memory_.afterCrash(paradox::MemoryFileSystem::Survivors::Synced);
  std::vector<std::uint8_t> db;
  ASSERT_TRUE(crashed->getFile("m/DISC.DB", &db));
  db.resize(db.size() - 4096);  // its last block gone
  crashed->putFile("m/DISC.DB", db);
  std::vector<std::uint8_t> journal;
  ASSERT_TRUE(crashed->getFile("m/DISC.JNL", &journal));
  closeAllTables();
  setTableStoreLocation(crashed.get(), "m");
  EXPECT_NE(openTable("DISC", 0, 0, &disc_), kOk);
  const std::string said = setAsideJournals();
  EXPECT_NE(said.find("amaged table"), std::string::npos) << said;
  std::vector<std::string> names;
  ASSERT_EQ(crashed->list("m", &names), paradox::IoResult::Ok);
  std::vector<std::uint8_t> kept;
  for (const std::string& name : names) {
    if (name.rfind("DISC.JNL.stale-", 0) == 0) {
      EXPECT_TRUE(crashed->getFile("m/" + name, &kept));
    }
  }
  EXPECT_EQ(kept, journal) << "the journal is kept as it was";
  EXPECT_FALSE(crashed->exists("m/DISC.JNL"));
  ASSERT_FALSE(tableFileNotes().empty());
  EXPECT_EQ(tableFileNotes().back(), said) << "said beside the table's own failure";
  closeAllTables();
  setTableStoreLocation(&memory_, "m");
}

TEST_F(MemoryTableStoreTest, AFullDiskGivesItsMessageAndKeepsTheSavedRows) {
  makeDisc();
  appendDisc(1);
  ASSERT_EQ(saveAllChanges(), kOk);
  std::vector<std::uint8_t> db;
  ASSERT_TRUE(memory_.getFile("m/DISC.DB", &db));
  memory_.setSpaceLimit(0);
  ResultCode code = kOk;
  for (int id = 2; code == kOk && id < 200; ++id) {
    appendDisc(id);
    code = saveAllChanges();
  }
  EXPECT_EQ(code, kDiskFull);
  memory_.setSpaceLimit(UINT64_MAX);
  ASSERT_EQ(closeTable(disc_), kOk);
  ASSERT_EQ(openTable("DISC", 0, 0, &disc_), kOk);
  ASSERT_EQ(openRecordBuffer(disc_, &discRec_), kOk);
  std::vector<double> ids = walkIds(disc_, discRec_);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), 1);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<double>(i + 1));
}

// Damage and failing reads keep where they were found beside their codes: the file, the
// block and the system's error text.
TEST_F(MemoryTableStoreTest, DamageAndFailingReadsTellTheFileTheBlockAndTheError) {
  struct Case {
    const char* name;
    bool harmBeforeOpen;  // else between the open and the walk
    void (*harm)(paradox::MemoryFileSystem&);
    ResultCode code;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"a block whose count of records is out of range",
       true,
       [](paradox::MemoryFileSystem& files) {
         std::vector<std::uint8_t> db;
         ASSERT_TRUE(files.getFile("m/DISC.DB", &db));
         const std::uint32_t headerSize =
             bytes::getLe16(db.data() + paradox::format::at::kHeaderSize);
         const std::uint32_t blockSize = db[paradox::format::at::kBlockSizeCode] * 1024u;
         const std::uint64_t second = paradox::format::blockOffset(headerSize, blockSize, 2);
         bytes::putLe16(db.data() + second + paradox::format::block::kAddDataSize, 0x7FFF);
         files.putFile("m/DISC.DB", db);
       },
       kTableCorrupted,
       {"m/DISC.DB, block 2: the block's count of records is out of range"}},
      {"reads of the data file failing with EIO",
       false,
       [](paradox::MemoryFileSystem& files) { files.failReads("m/DISC.DB", EIO); },
       kGeneralSystemError,
       {"m/DISC.DB, block ", ": cannot be read (Input/output error)"}},
      {"reads of the data file failing with EIO from the open",
       true,
       [](paradox::MemoryFileSystem& files) { files.failReads("m/DISC.DB", EIO); },
       kGeneralSystemError,
       {"m/DISC.DB: cannot be read (Input/output error)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_ = paradox::MemoryFileSystem();
    setTableStoreLocation(&memory_, "m");
    makeDisc();
    for (int id = 1; id <= 200; ++id) appendDisc(id, "An artist of some length");
    ASSERT_EQ(closeTable(disc_), kOk);
    if (c.harmBeforeOpen) c.harm(memory_);
    ResultCode code = openTable("DISC", 0, 0, &disc_);
    if (code == kOk) {
      if (!c.harmBeforeOpen) c.harm(memory_);
      code = gotoFirstRecord(disc_);
      while (code == kOk) code = gotoNextRecord(disc_);
    }
    EXPECT_EQ(code, c.code);
    const std::string place = lastTableProblem();
    for (const std::string& text : c.said) EXPECT_NE(place.find(text), std::string::npos) << place;
    memory_.failReads("m/DISC.DB", 0);
    closeAllTables();
  }
}

TEST_F(TableStoreTest, RefusesToWriteTablesWithSecondaryIndexes) {
  makeDisc();
  ASSERT_EQ(closeTable(disc_), kOk);
  std::ofstream(dir_ + "/DISC.X02") << "x";
  TableHandle table = 0;
  EXPECT_EQ(openTable("DISC", 0, 0, &table), 136);
}

// A key damaged in a leaf of a large index, which the open keeps no more of than the
// levels above the leaves and no look-up of the run would reach, is found by the check of
// the open tables' indexes, or else by the table's first change: the index is rebuilt from
// the data, and the status line says so before anything is changed, as does the note kept
// for standard error. The index written at close is whole.
TEST_F(TableStoreTest, ADamagedLeafOfALargeIndexIsFoundByTheCheckOrTheFirstChangeAndSaidSo) {
  const char* const names[] = {"Name", "Count"};
  const char* const types[] = {"A200", "S"};  // wide keys: few entries an index block
  TableHandle table = 0;
  RecordHandle record = 0;
  make("WIDE", 2, names, types, 1, &table, &record);
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "Artist " + std::to_string(100000 + i * 7919 % 3000);
    ASSERT_EQ(clearRecordBuffer(record), kOk);
    ASSERT_EQ(putTextValue(record, 1, name.c_str()), kOk);
    ASSERT_EQ(appendRecord(table, record), kOk);
  }
  ASSERT_EQ(closeTable(table), kOk);
  auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
  };
  auto writeAll = [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  const std::vector<std::uint8_t> db = readAll(dir_ + "/WIDE.DB");
  std::vector<std::uint8_t> px = readAll(dir_ + "/WIDE.PX");
  const auto leaf = paradox::testing::leafInTheMiddle(db, px);
  ASSERT_GE(leaf.entries, 2u) << "the fixture must make an index of several levels";
  px[leaf.offset + 6 + leaf.keyLength + 6] = 0x01;  // the second key now sorts first
  struct FirstUse {
    const char* name;
    std::function<ResultCode(TableHandle, RecordHandle)> run;
    int rows;  // the table's rows after it
  };
  const FirstUse uses[] = {
      {"the check", [](TableHandle, RecordHandle) { return checkTableIndexes(); }, 3000},
      {"an append",
       [](TableHandle t, RecordHandle r) {
         if (ResultCode code = putTextValue(r, 1, "Artist 999999"); code != kOk) return code;
         return appendRecord(t, r);
       },
       3001},
      {"a load", [](TableHandle t, RecordHandle) { return beginLoad(t); }, 3000},
  };
  for (const FirstUse& use : uses) {
    SCOPED_TRACE(use.name);
    // Each round starts from the files as the damage left them.
    writeAll(dir_ + "/WIDE.DB", db);
    writeAll(dir_ + "/WIDE.PX", px);
    StatusLine[0] = '\0';
    ASSERT_EQ(openTable("WIDE", 0, 0, &table), kOk);
    ASSERT_EQ(openRecordBuffer(table, &record), kOk);
    EXPECT_STREQ(StatusLine, "") << "the open reads no leaf";
    const std::size_t notes = tableFileNotes().size();
    ASSERT_EQ(use.run(table, record), kOk);
    EXPECT_STREQ(StatusLine, "TUNEBOX: the index of WIDE was damaged and has been rebuilt");
    ASSERT_EQ(tableFileNotes().size(), notes + 1);
    EXPECT_EQ(tableFileNotes().back(), "the index of WIDE was damaged and has been rebuilt");
    StatusLine[0] = '\0';
    EXPECT_EQ(checkTableIndexes(), kOk);
    EXPECT_STREQ(StatusLine, "") << "said once";
    ASSERT_EQ(closeTable(table), kOk);
    ASSERT_EQ(openTable("WIDE", 0, 0, &table), kOk);
    ASSERT_EQ(openRecordBuffer(table, &record), kOk);
    EXPECT_EQ(checkTableIndexes(), kOk);
    int rows = 0;
    for (ResultCode code = gotoFirstRecord(table); code == kOk; code = gotoNextRecord(table))
      ++rows;
    EXPECT_EQ(rows, use.rows);
    EXPECT_STREQ(StatusLine, "") << "the index written at close is whole";
    ASSERT_EQ(closeTable(table), kOk);
  }
}

// A symbolic link where the store makes one of a table's files is never followed: the file
// it points at, outside the catalogue's folder, stays as it was (or is never made), and a
// refusal names the link.
struct LinkCase {
  const char* table;
  const char* link;  // the name in the folder that holds the link
  bool dangling;     // it points at nothing (else at a file outside the folder)
  enum Step { Create, Save, Reopen } step;  // what makes the file
  ResultCode expected;
};

class LinkedFileTest : public TableStoreTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedFileTest, IsNeverFollowedWhenTheFileIsMade) {
  const LinkCase& c = GetParam();
  const std::string outside = dir_ + "-outside";
  fs::create_directory(outside);
  const std::string target = outside + "/victim";
  if (!c.dangling) std::ofstream(target) << "the collector's own file";
  auto placeLink = [&] { fs::create_symlink(target, dir_ + "/" + c.link); };
  const std::size_t notesBefore = tableFileNotes().size();
  ResultCode got = kOk;
  TableHandle table = 0;
  RecordHandle record = 0;
  if (c.step == LinkCase::Create) {
    placeLink();
    got = createTable(c.table, 7, kDiscNames, kDiscTypes);
  } else {
    ASSERT_EQ(createTable(c.table, 7, kDiscNames, kDiscTypes), kOk);
    ASSERT_EQ(addPrimaryKey(c.table, 1, kKeyFields, 0), kOk);
    if (c.step == LinkCase::Reopen) fs::remove(dir_ + "/" + std::string(c.table) + ".PX");
    placeLink();
    got = openTable(c.table, 0, 0, &table);
    if (got == kOk && c.step == LinkCase::Save) {
      ASSERT_EQ(openRecordBuffer(table, &record), kOk);
      ASSERT_EQ(putNumberValue(record, 1, 42.0), kOk);
      got = appendRecord(table, record);
      if (got == kOk) got = saveAllChanges();
    }
  }
  EXPECT_EQ(got, c.expected);
  if (c.dangling) {
    EXPECT_FALSE(fs::exists(target)) << "a file was made outside the folder";
  } else {
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the collector's own file");
  }
  std::vector<std::string> outsideNow;
  for (const auto& entry : fs::directory_iterator(outside))
    outsideNow.push_back(entry.path().filename());
  EXPECT_EQ(outsideNow, c.dangling ? std::vector<std::string>{} : std::vector<std::string>{"victim"});
  if (c.expected != kOk) {
    ASSERT_GT(tableFileNotes().size(), notesBefore);
    EXPECT_EQ(tableFileNotes().back(),
              std::string(c.link) + " is a symbolic link: TUNEBOX makes no file through one");
  }
  closeAllTables();
  fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFileTheStoreMakes, LinkedFileTest,
    ::testing::Values(
        // A scratch copy's stale link goes, and the file is made new in its place.
        LinkCase{"DISC", "DISC.DB.new", false, LinkCase::Create, kOk},
        LinkCase{"DISC", "DISC.DB.new", true, LinkCase::Create, kOk},
        LinkCase{"PRINT", "PRINT.DB.new", false, LinkCase::Create, kOk},
        LinkCase{"DISC", "DISC.JNL", true, LinkCase::Save, kNoDirectoryAccess},
        LinkCase{"PRINT", "PRINT.JNL", true, LinkCase::Save, kNoDirectoryAccess},
        LinkCase{"DISC", "DISC.PX", true, LinkCase::Reopen, kNoDirectoryAccess},
        LinkCase{"PRINT", "PRINT.PX", true, LinkCase::Reopen, kNoDirectoryAccess}));

// A load's scratch file that a run cut short left behind goes by its name alone: a link in
// its place goes and what it points at stays; a folder of that name stays, and is said.
TEST_F(TableStoreTest, ALeftoverLoadFileGoesByItsNameAlone) {
  const std::string outside = dir_ + "-outside";
  fs::create_directory(outside);
  const std::string victim = outside + "/victim";
  std::ofstream(victim) << "the collector's own file";
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> place;
    bool stays;
  };
  const Case cases[] = {
      {"a file", [](const std::string& p) { std::ofstream(p) << "sorted runs"; }, false},
      {"a link to a file outside", [&](const std::string& p) { fs::create_symlink(victim, p); },
       false},
      {"a dangling link",
       [&](const std::string& p) { fs::create_symlink(outside + "/none", p); }, false},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/PRINT.SRT";
    c.place(path);
    const std::size_t notes = tableFileNotes().size();
    removeLeftoverLoadFile("PRINT");
    EXPECT_EQ(fs::symlink_status(path).type() != fs::file_type::not_found, c.stays);
    std::ifstream in(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "the collector's own file");
    ASSERT_EQ(tableFileNotes().size(), notes + (c.stays ? 1 : 0));
    if (c.stays) {
      EXPECT_EQ(tableFileNotes().back(),
                "PRINT.SRT is a folder, not TUNEBOX's scratch file: it is left as it is");
    }
    fs::remove_all(path);
  }
  removeLeftoverLoadFile("PRINT");  // none there: nothing to do, nothing said
  std::vector<std::string> outsideNow;
  for (const auto& entry : fs::directory_iterator(outside))
    outsideNow.push_back(entry.path().filename());
  EXPECT_EQ(outsideNow, std::vector<std::string>{"victim"});
  fs::remove_all(outside);
}

}  // namespace
