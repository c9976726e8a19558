// A large index is kept a level at a time: the open keeps the levels above the leaves,
// look-ups keep the leaves they reach, and everything else keeps the rest. The whole index
// file is checked when asked for, or before the first change, without keeping it. A
// damaged leaf is no reason to fail: the check finds it, and the index is rebuilt from the
// data.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/paradox/block_index.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/header.h"
#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/table.h"
#include "platform/paradox/table_test_support.h"

namespace paradox {
namespace {

using testing::Model;
using testing::Shape;

// Wide keys put eight entries in an index block, so a few thousand rows make an index
// of three levels and dozens of blocks.
Shape wideShape() { return {"WIDE", {{"Name", kAlpha, 200}, {"Count", kShort, 2}}, 1}; }

class PartialIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::createKeyed(fs_, "d", shape_), Status::Ok);
    auto table = open(Access::ReadWrite);
    ASSERT_TRUE(table);
    std::vector<std::uint32_t> seeds(3000);
    for (std::uint32_t i = 0; i < seeds.size(); ++i) seeds[i] = i;
    std::shuffle(seeds.begin(), seeds.end(), std::mt19937(7));
    for (std::uint32_t seed : seeds) {
      auto record = testing::makeRecord(shape_, seed);
      model_[testing::keyOf(shape_, record)] = record;
      ASSERT_EQ(table->insert(record.data()), Status::Ok);
    }
    ASSERT_EQ(table->close(), Status::Ok);
    ASSERT_TRUE(fs_.getFile("d/WIDE.DB", &goodData_));
    ASSERT_TRUE(fs_.getFile("d/WIDE.PX", &goodIndex_));
    ASSERT_GT(goodIndex_.size(), 32u * 2048) << "the fixture must make a large index";
  }

  std::unique_ptr<Table> open(Access access) {
    std::unique_ptr<Table> table;
    Status s = Table::open(fs_, "d", "WIDE", access, &table);
    EXPECT_EQ(s, Status::Ok) << statusName(s);
    return table;
  }

  // Every record found by its key, in an order unlike the key order.
  void expectEveryKeyFound(Table& table) {
    std::vector<const std::vector<std::uint8_t>*> records;
    for (const auto& entry : model_) records.push_back(&entry.second);
    std::shuffle(records.begin(), records.end(), std::mt19937(11));
    std::vector<std::uint8_t> read(table.recordSize());
    for (const auto* record : records) {
      ASSERT_EQ(table.searchKey(record->data(), 1, false), Status::Ok);
      ASSERT_EQ(table.read(read.data()), Status::Ok);
      ASSERT_EQ(read, *record);
    }
  }

  testing::IndexLeaf middleLeaf() {
    std::vector<std::uint8_t> db;
    EXPECT_TRUE(fs_.getFile("d/WIDE.DB", &db));
    testing::IndexLeaf leaf = testing::leafInTheMiddle(db, goodIndex_);
    entrySize_ = leaf.keyLength + 6;
    keyLength_ = leaf.keyLength;
    return leaf;
  }

  const Shape shape_ = wideShape();
  MemoryFileSystem fs_;
  Model model_;
  std::vector<std::uint8_t> goodData_;
  std::vector<std::uint8_t> goodIndex_;
  std::size_t entrySize_ = 0;
  std::size_t keyLength_ = 0;
};

TEST_F(PartialIndexTest, OpenReadsAFewBlocksTheCheckReadsTheIndexOnceAndLookupsFindEveryRecord) {
  for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
    const std::uint64_t before = fs_.bytesRead();
    auto table = open(access);
    ASSERT_TRUE(table);
    // The levels above the leaves and the data file's header: no data block.
    EXPECT_LT(fs_.bytesRead() - before, goodIndex_.size() / 4);
    EXPECT_EQ(table->blocksRead(), 0u);
    const std::uint64_t opened = fs_.bytesRead();
    ASSERT_EQ(table->checkIndex(), Status::Ok);
    // The index file once, kept no more than before.
    EXPECT_LE(fs_.bytesRead() - opened, goodIndex_.size());
    EXPECT_EQ(table->blocksRead(), 0u);
    EXPECT_LT(table->cachedBytes(), goodIndex_.size() / 4);
    const std::uint64_t checked = fs_.bytesRead();
    ASSERT_EQ(table->checkIndex(), Status::Ok);
    EXPECT_EQ(fs_.bytesRead(), checked) << "once an open";
    expectEveryKeyFound(*table);
    EXPECT_FALSE(table->indexWasRebuilt());
    // A search for the next match, a walk and a position use the whole index.
    const auto& last = *model_.rbegin();
    ASSERT_EQ(table->searchKey(last.second.data(), 1, false), Status::Ok);
    EXPECT_EQ(table->searchKey(last.second.data(), 1, true), Status::NotFound);
    std::uint32_t position = 0;
    ASSERT_EQ(table->position(&position), Status::Ok);
    EXPECT_EQ(position, model_.size());
    EXPECT_TRUE(testing::matchesModel(*table, model_));
    std::string problem;
    EXPECT_EQ(table->check(&problem), Status::Ok) << problem;
  }
}

TEST_F(PartialIndexTest, AScanInFileOrderAsTheFirstUseSeesEveryRecord) {
  for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
    auto table = open(access);
    ASSERT_TRUE(table);
    Model scanned;
    ASSERT_EQ(table->scanInFileOrder(
                  [&](const std::uint8_t* record) {
                    std::vector<std::uint8_t> bytes(record, record + table->recordSize());
                    scanned[testing::keyOf(shape_, bytes)] = bytes;
                    return true;
                  },
                  {}),
              Status::Ok);
    EXPECT_TRUE(scanned == model_);
    EXPECT_FALSE(table->indexWasRebuilt());
  }
}

// The check before the first change keeps the index it read: the change needs it whole,
// and it is not read a second time.
TEST_F(PartialIndexTest, TheFirstChangeReadsTheIndexFileOnce) {
  auto table = open(Access::ReadWrite);
  ASSERT_TRUE(table);
  const std::uint64_t before = fs_.bytesRead();
  auto record = testing::makeRecord(shape_, 9000);
  ASSERT_EQ(table->insert(record.data()), Status::Ok);
  // The index file and the few data blocks the insert reads.
  EXPECT_LT(fs_.bytesRead() - before, goodIndex_.size() + goodIndex_.size() / 4);
  EXPECT_LT(table->blocksRead(), 4u);
  model_[testing::keyOf(shape_, record)] = record;
  EXPECT_TRUE(testing::matchesModel(*table, model_));
}

TEST_F(PartialIndexTest, ChangesAfterLookupsAreSavedWithTheWholeIndex) {
  auto table = open(Access::ReadWrite);
  ASSERT_TRUE(table);
  auto it = model_.begin();
  std::advance(it, model_.size() / 2);
  ASSERT_EQ(table->searchKey(it->second.data(), 1, false), Status::Ok);
  ASSERT_EQ(table->erase(), Status::Ok);
  model_.erase(it);
  for (std::uint32_t seed = 5000; seed < 5100; ++seed) {
    auto record = testing::makeRecord(shape_, seed);
    model_[testing::keyOf(shape_, record)] = record;
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  table = open(Access::ReadWrite);
  ASSERT_TRUE(table);
  expectEveryKeyFound(*table);
  EXPECT_FALSE(table->indexWasRebuilt());
  std::string problem;
  EXPECT_EQ(table->check(&problem), Status::Ok) << problem;
  EXPECT_TRUE(testing::matchesModel(*table, model_));
}

// Whichever comes first finds a damaged leaf that no look-up reaches: the check asked for,
// or the first change of a table open for writing (which makes no change through the
// damaged index). The writer saves the rebuilt index; a reader writes nothing.
TEST_F(PartialIndexTest, ADamagedLeafIsFoundByTheCheckOrTheFirstChangeAndRebuilt) {
  const testing::IndexLeaf leaf = middleLeaf();
  ASSERT_GE(leaf.entries, 2u);
  const std::size_t second = leaf.offset + 6 + entrySize_;
  struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>*)> apply;
  };
  const Damage damages[] = {
      {"size word", [&](auto* px) { putLe16(&(*px)[leaf.offset + 4], 0x7FFF); }},
      {"block number beyond the data", [&](auto* px) { (*px)[second + keyLength_] = 0x7F; }},
      {"block number of the first entry repeated",
       [&](auto* px) {
         std::copy_n(&(*px)[leaf.offset + 6 + keyLength_], 2, &(*px)[second + keyLength_]);
       }},
      {"keys out of order",
       [&](auto* px) {
         std::swap_ranges(&(*px)[leaf.offset + 6], &(*px)[second], &(*px)[second]);
       }},
      {"first key unlike the parent's", [&](auto* px) { (*px)[leaf.offset + 6 + 10] ^= 0x01; }},
      {"record count", [&](auto* px) { (*px)[second + keyLength_ + 3] ^= 0x01; }},
  };
  // The first use of the table after its open, and what it does to the records.
  struct FirstUse {
    const char* name;
    Access access;
    std::function<Status(Table&, Model&)> run;
  };
  const FirstUse uses[] = {
      {"the check, reading", Access::ReadOnly, [](Table& t, Model&) { return t.checkIndex(); }},
      {"the check, writing", Access::ReadWrite, [](Table& t, Model&) { return t.checkIndex(); }},
      {"an insert", Access::ReadWrite,
       [this](Table& t, Model& model) {
         auto record = testing::makeRecord(shape_, 9000);
         model[testing::keyOf(shape_, record)] = record;
         return t.insert(record.data());
       }},
      {"an update of the first record", Access::ReadWrite,
       [](Table& t, Model& model) {
         std::vector<std::uint8_t> record = model.begin()->second;
         record.back() ^= 0x01;
         model.begin()->second = record;
         return t.update(record.data());
       }},
      {"an erase of the first record", Access::ReadWrite,
       [](Table& t, Model& model) {
         model.erase(model.begin());
         return t.erase();
       }},
  };
  const Model good = model_;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::vector<std::uint8_t> damaged = goodIndex_;
    damage.apply(&damaged);
    for (const auto& use : uses) {
      SCOPED_TRACE(use.name);
      // A save changes the data file's stamp: each round starts from the files as made.
      fs_.putFile("d/WIDE.DB", goodData_);
      fs_.putFile("d/WIDE.PX", damaged);
      model_ = good;
      auto table = open(use.access);
      ASSERT_TRUE(table);
      EXPECT_FALSE(table->indexWasRebuilt()) << "the open reads no leaf";
      ASSERT_EQ(use.run(*table, model_), Status::Ok);
      EXPECT_TRUE(table->indexWasRebuilt());  // though no look-up has reached the leaf
      expectEveryKeyFound(*table);
      EXPECT_TRUE(testing::matchesModel(*table, model_));
      ASSERT_EQ(table->close(), Status::Ok);
      std::vector<std::uint8_t> after;
      ASSERT_TRUE(fs_.getFile("d/WIDE.PX", &after));
      if (use.access == Access::ReadOnly) {
        EXPECT_EQ(after, damaged);  // a reader writes nothing
        continue;
      }
      // The writer saved the rebuilt index: the next check trusts it again.
      table = open(Access::ReadWrite);
      ASSERT_TRUE(table);
      ASSERT_EQ(table->checkIndex(), Status::Ok);
      EXPECT_FALSE(table->indexWasRebuilt());
      expectEveryKeyFound(*table);
      std::string problem;
      EXPECT_EQ(table->check(&problem), Status::Ok) << problem;
      EXPECT_TRUE(testing::matchesModel(*table, model_));
    }
  }
}

}  // namespace
}  // namespace paradox
