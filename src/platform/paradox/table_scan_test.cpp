// A scan in file order sees the table as it now stands: saved records, records changed in
// blocks the cache holds, blocks written out ahead of a save, and a damaged index, which it
// rebuilds on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/table.h"
#include "platform/paradox/table_test_support.h"

namespace paradox {
namespace {

using testing::Model;
using testing::Shape;

class TableScanTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::createKeyed(fs_, "d", shape_), Status::Ok);
    auto table = open();
    ASSERT_TRUE(table);
    insertShuffled(*table, 0, 2000);
    ASSERT_EQ(table->close(), Status::Ok);
  }

  // The table open with a budget of `GetParam()` bytes for its blocks.
  std::unique_ptr<Table> open() {
    PagerOptions options;
    options.budgetBytes = GetParam();
    std::unique_ptr<Table> table;
    const Status s = Table::open(fs_, "d", shape_.name, Access::ReadWrite, options, &table);
    EXPECT_EQ(s, Status::Ok) << statusName(s);
    return table;
  }

  void insertShuffled(Table& table, std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t seed = from; seed < to; ++seed) seeds.push_back(seed);
    std::shuffle(seeds.begin(), seeds.end(), std::mt19937(from + 1));
    for (std::uint32_t seed : seeds) {
      auto record = testing::makeRecord(shape_, seed);
      model_[testing::keyOf(shape_, record)] = record;
      ASSERT_EQ(table.insert(record.data()), Status::Ok);
    }
  }

  // What a scan visits, by key, and how often it started over.
  struct Scanned {
    Model records;
    std::size_t visits = 0;
    int startsOver = 0;
  };
  Scanned scan(Table& table) {
    Scanned scanned;
    const auto visit = [&](const std::uint8_t* record) {
      std::vector<std::uint8_t> bytes(record, record + table.recordSize());
      scanned.records[testing::keyOf(shape_, bytes)] = bytes;
      ++scanned.visits;
      return true;
    };
    const auto startOver = [&] {
      scanned.records.clear();
      scanned.visits = 0;
      ++scanned.startsOver;
    };
    EXPECT_EQ(table.scanInFileOrder(visit, startOver), Status::Ok);
    return scanned;
  }

  void expectScanMatchesModel(Table& table) {
    const Scanned scanned = scan(table);
    EXPECT_EQ(scanned.visits, model_.size()) << "each record once";
    EXPECT_TRUE(scanned.records == model_);
  }

  const Shape shape_ = testing::discShape();
  MemoryFileSystem fs_;
  Model model_;
};

TEST_P(TableScanTest, SeesTheChangesNotYetSaved) {
  auto table = open();
  ASSERT_TRUE(table);
  expectScanMatchesModel(*table);
  // Inserts that split blocks and add new ones past the file's end, updates and erases,
  // none of them saved: with a small budget, changed blocks are written out ahead.
  insertShuffled(*table, 5000, 5600);
  std::vector<std::uint8_t> read(table->recordSize());
  int step = 0;
  for (auto it = model_.begin(); it != model_.end(); ++step) {
    ASSERT_EQ(table->searchKey(it->second.data(), 1, false), Status::Ok);
    if (step % 7 == 0) {
      ASSERT_EQ(table->erase(), Status::Ok);
      it = model_.erase(it);
    } else if (step % 5 == 0) {
      it->second[shape_.fields[0].size + 3] ^= 0x20;  // a letter of the artist
      ASSERT_EQ(table->update(it->second.data()), Status::Ok);
      ++it;
    } else {
      ++it;
    }
  }
  ASSERT_TRUE(table->hasUnsavedChanges());
  expectScanMatchesModel(*table);
  ASSERT_EQ(table->save(), Status::Ok);
  expectScanMatchesModel(*table);
  ASSERT_EQ(table->close(), Status::Ok);
  table = open();
  ASSERT_TRUE(table);
  expectScanMatchesModel(*table);
}

TEST_P(TableScanTest, LeavesTheCursorWhereItWas) {
  auto table = open();
  ASSERT_TRUE(table);
  const auto& middle = std::next(model_.begin(), 777)->second;
  ASSERT_EQ(table->searchKey(middle.data(), 1, false), Status::Ok);
  scan(*table);
  std::vector<std::uint8_t> read(table->recordSize());
  ASSERT_EQ(table->read(read.data()), Status::Ok);
  EXPECT_EQ(read, middle);
}

TEST_P(TableScanTest, AVisitThatSaysStopEndsTheScan) {
  auto table = open();
  ASSERT_TRUE(table);
  int visits = 0;
  EXPECT_EQ(table->scanInFileOrder([&](const std::uint8_t*) { return ++visits < 10; }, {}),
            Status::Ok);
  EXPECT_EQ(visits, 10);
}

// A key byte of one index entry changed, the key order kept: only a read of that entry's
// block can tell, and the scan reads every block.
TEST_P(TableScanTest, AnIndexEntryUnlikeItsBlockIsRebuiltAndTheScanStartsOver) {
  std::vector<std::uint8_t> px;
  ASSERT_TRUE(fs_.getFile("d/DISC.PX", &px));
  std::vector<std::uint8_t> db;
  ASSERT_TRUE(fs_.getFile("d/DISC.DB", &db));
  DbHeader dbHeader;
  ASSERT_EQ(parseDbHeader(db, db.size(), &dbHeader), Status::Ok);
  PxHeader pxHeader;
  ASSERT_EQ(parsePxHeader(px, px.size(), dbHeader, &pxHeader), Status::Ok);
  // The second entry of the first index block: the low byte of its key's double, which
  // moves its key a hair within the gap to its neighbours.
  const std::size_t entry = pxHeader.headerSize + 6 + (dbHeader.keyLength + 6);
  px[entry + 7] ^= 0x01;
  fs_.putFile("d/DISC.PX", px);
  auto table = open();
  ASSERT_TRUE(table);
  const Scanned scanned = scan(*table);
  EXPECT_TRUE(table->indexWasRebuilt());
  EXPECT_EQ(scanned.startsOver, 1);
  EXPECT_EQ(scanned.visits, model_.size());
  EXPECT_TRUE(scanned.records == model_);
  EXPECT_TRUE(testing::matchesModel(*table, model_));
  ASSERT_EQ(table->close(), Status::Ok);
  table = open();
  ASSERT_TRUE(table);
  std::string problem;
  EXPECT_EQ(table->check(&problem), Status::Ok) << problem;
  EXPECT_FALSE(table->indexWasRebuilt());
}

INSTANTIATE_TEST_SUITE_P(Budgets, TableScanTest,
                         ::testing::Values(std::size_t{2} << 20, std::size_t{48} << 10),
                         [](const auto& info) {
                           return info.param > (1u << 20) ? "ample" : "tight";
                         });

}  // namespace
}  // namespace paradox
