// The engine on the in-memory file layer: structure, order, index, damage, full disks,
// locks and what a save costs.
#include "platform/paradox/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/table_test_support.h"

namespace paradox {
namespace {

using testing::Model;
using testing::Shape;

class TableTest : public ::testing::Test {
 protected:
  std::unique_ptr<Table> create(const Shape& shape) {
    EXPECT_EQ(testing::createKeyed(fs_, "d", shape), Status::Ok);
    return open(shape.name);
  }
  std::unique_ptr<Table> open(const char* name, Access access = Access::ReadWrite) {
    std::unique_ptr<Table> table;
    Status s = Table::open(fs_, "d", name, access, &table);
    EXPECT_EQ(s, Status::Ok) << statusName(s);
    return table;
  }
  void expectConsistent(Table& table) {
    std::string problem;
    EXPECT_EQ(table.check(&problem), Status::Ok) << problem;
  }
  std::vector<std::uint8_t> file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(fs_.getFile(path, &bytes)) << path;
    return bytes;
  }

  MemoryFileSystem fs_;
};

TEST_F(TableTest, WritesTheHeaderOfAParadoxFourTable) {
  auto table = create(testing::discShape());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->close(), Status::Ok);
  auto db = file("d/DISC.DB");
  ASSERT_EQ(db.size(), 0x800u);  // an empty table is its header
  struct Byte {
    std::size_t offset;
    std::uint8_t value;
  };
  const Byte expected[] = {
      {0x00, 178},  {0x01, 0},    {0x02, 0x00},
      {0x03, 0x08}, {0x04, 0},    {0x05, kCreatedBlockCode},
      {0x06, 0},    {0x0A, 0},    {0x0C, 0},
      {0x0E, 0},    {0x10, 0},    {0x21, 7},
      {0x23, 1},    {0x25, 0x00}, {0x26, 0xFF},
      {0x27, 0x00}, {0x28, 0xFF}, {0x29, 0},
      {0x2E, 1},    {0x30, 0x86}, {0x34, 0x78},
      {0x39, 0x09}, {0x3E, 0x1F}, {0x3F, 0x0F},
      {0x51, 0x38}, {0x52, 0x01}, {0x56, 0x20},
      {0x58, 0x09}, {0x59, 0x01}, {0x5A, 0x09},
      {0x5B, 0x01}, {0x64, 8},    {0x66, 0xCC},
      {0x6A, 0xB5}, {0x6B, 0x01}, {0x6C, 1},
      {0x6D, 1},    {0x6E, 0xDA}, {0x70, 1},
      {0x78, 0x06}, {0x79, 0x08}, {0x7A, 0x01},
      {0x7B, 0x50}, {0x7E, 0x03}, {0x7F, 0x02},
      {0x84, 0x02}, {0x85, 0x04},
  };
  for (const auto& e : expected) EXPECT_EQ(db[e.offset], e.value) << std::hex << e.offset;
  EXPECT_NE(db[0x16] | db[0x17] | db[0x18] | db[0x19], 0);  // keyed
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&db[0x78 + 14 + 4 + 28])), "DISC.DB");
  std::size_t names = 0x78 + 14 + 4 + 28 + 79;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&db[names])), "Disc ID");
  std::size_t sortName = 312 - 6;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&db[sortName])), "ascii");
  EXPECT_EQ(db[sortName - 14], 1);  // field numbers 1..7 before it
  EXPECT_EQ(db[sortName - 2], 7);
  EXPECT_EQ(db[0x2D], file("d/DISC.PX")[0x2C]);  // the stamps that tie the pair
  auto px = file("d/DISC.PX");
  ASSERT_EQ(px.size(), 0x800u);
  EXPECT_EQ(px[0x00], 14);
  EXPECT_EQ(px[0x04], 1);
  EXPECT_EQ(px[0x05], 2);
  EXPECT_EQ(px[0x1E], 1);  // root 1, no levels, no blocks
  EXPECT_EQ(px[0x20], 0);
  EXPECT_EQ(px[0x21], 1);
  EXPECT_EQ(px[0x39], 0x09);
  EXPECT_EQ(px[0x51], 173);
  EXPECT_EQ(px[0x58], 0x06);
  EXPECT_EQ(px[0x59], 0x08);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&px[0x58 + 2 + 4])), "DISC.PX");
}

struct ShapeCase {
  Shape (*shape)();
  int rows;
};

class TableShapeTest : public TableTest, public ::testing::WithParamInterface<ShapeCase> {};

// Random inserts, updates and deletes against a model, with a full check along the way.
TEST_P(TableShapeTest, KeepsKeyOrderThroughRandomChanges) {
  const Shape shape = GetParam().shape();
  const int rows = GetParam().rows;
  auto table = create(shape);
  ASSERT_TRUE(table);
  Model model;
  std::mt19937 random(42);
  for (int i = 0; i < rows; ++i) {
    std::uint32_t seed = random() % 1000000;
    auto record = testing::makeRecord(shape, seed, seed % 13);
    Status s = table->insert(record.data());
    std::string key = testing::keyOf(shape, record);
    if (model.count(key)) {
      ASSERT_EQ(s, Status::KeyViolation);
      continue;
    }
    ASSERT_EQ(s, Status::Ok);
    model[key] = record;
    std::vector<std::uint8_t> current(record.size());
    ASSERT_EQ(table->read(current.data()), Status::Ok);
    ASSERT_EQ(current, record);
    std::uint32_t position = 0;
    ASSERT_EQ(table->position(&position), Status::Ok);
    ASSERT_EQ(position,
              static_cast<std::uint32_t>(std::distance(model.begin(), model.find(key)) + 1));
    if (i % 500 == 0) {
      ASSERT_EQ(table->save(), Status::Ok);
    }
  }
  expectConsistent(*table);
  ASSERT_TRUE(testing::matchesModel(*table, model));
  // Delete about a third, at random positions, through key searches.
  std::vector<std::string> keys;
  for (const auto& [key, record] : model) keys.push_back(key);
  std::shuffle(keys.begin(), keys.end(), random);
  for (std::size_t i = 0; i < keys.size() / 3; ++i) {
    std::vector<std::uint8_t> probe = model[keys[i]];
    ASSERT_EQ(table->searchKey(probe.data(), shape.keyFields, false), Status::Ok);
    ASSERT_EQ(table->erase(), Status::Ok);
    auto next = model.erase(model.find(keys[i]));
    std::vector<std::uint8_t> current(probe.size());
    if (next != model.end()) {
      ASSERT_EQ(table->read(current.data()), Status::Ok);
      ASSERT_EQ(current, next->second);
    }
  }
  ASSERT_EQ(table->save(), Status::Ok);
  expectConsistent(*table);
  // Change the key of some survivors: each moves to its new place.
  std::size_t moved = 0;
  for (auto it = model.begin(); it != model.end() && moved < 50; ++moved) {
    std::vector<std::uint8_t> record = it->second;
    auto changed = testing::makeRecord(shape, 2000000 + static_cast<std::uint32_t>(moved));
    ASSERT_EQ(table->searchKey(record.data(), shape.keyFields, false), Status::Ok);
    ASSERT_EQ(table->update(changed.data()), Status::Ok);
    it = model.erase(it);
    model[testing::keyOf(shape, changed)] = changed;
  }
  ASSERT_EQ(table->close(), Status::Ok);
  table = open(shape.name);
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->indexWasRebuilt());
  expectConsistent(*table);
  EXPECT_TRUE(testing::matchesModel(*table, model));
}

INSTANTIATE_TEST_SUITE_P(Shapes, TableShapeTest,
                         ::testing::Values(ShapeCase{testing::discShape, 3000},
                                           ShapeCase{testing::trackShape, 6000},
                                           ShapeCase{testing::printShape, 4000}));

// After an open, blocks come straight from the file's view until they change: every
// kind of change to them must land in the table and survive a reopen.
TEST_F(TableTest, ChangesToBlocksReadAfterAnOpenAreKept) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  ASSERT_TRUE(table);
  Model model;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    auto record = testing::makeRecord(shape, i * 3, i % 7);
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
    model[testing::keyOf(shape, record)] = record;
  }
  ASSERT_EQ(table->close(), Status::Ok);
  std::mt19937 random(7);
  for (int round = 0; round < 4; ++round) {
    table = open(shape.name);
    ASSERT_TRUE(table);
    for (int op = 0; op < 300; ++op) {
      auto pick = model.begin();
      std::advance(pick, random() % model.size());
      std::vector<std::uint8_t> probe = pick->second;
      switch (random() % 4) {
        case 0: {  // a new record, often into a full block
          auto record = testing::makeRecord(shape, 1000000 + round * 1000 + op, op % 5);
          ASSERT_EQ(table->insert(record.data()), Status::Ok);
          model[testing::keyOf(shape, record)] = record;
          break;
        }
        case 1:
          ASSERT_EQ(table->searchKey(probe.data(), shape.keyFields, false), Status::Ok);
          ASSERT_EQ(table->erase(), Status::Ok);
          model.erase(pick);
          break;
        case 2: {  // the same key, another title
          std::vector<std::uint8_t> changed = probe;
          changed[20] ^= 0x11;
          ASSERT_EQ(table->searchKey(probe.data(), shape.keyFields, false), Status::Ok);
          ASSERT_EQ(table->update(changed.data()), Status::Ok);
          pick->second = changed;
          break;
        }
        default: {  // a new key: the record moves
          auto changed = testing::makeRecord(shape, 2000000 + round * 1000 + op, 1);
          ASSERT_EQ(table->searchKey(probe.data(), shape.keyFields, false), Status::Ok);
          ASSERT_EQ(table->update(changed.data()), Status::Ok);
          model.erase(pick);
          model[testing::keyOf(shape, changed)] = changed;
          break;
        }
      }
      if (op % 50 == 49) {
        ASSERT_EQ(table->save(), Status::Ok);
      }
    }
    expectConsistent(*table);
    ASSERT_TRUE(testing::matchesModel(*table, model));
    ASSERT_EQ(table->close(), Status::Ok);
  }
  table = open(shape.name);
  expectConsistent(*table);
  EXPECT_TRUE(testing::matchesModel(*table, model));
}

// Another program that ignores the lock and cuts the data file short under an open table
// makes it fail with an error, never crash or save: the blocks read after the cut come back
// short, and that operation fails, as every later one does.
TEST_F(TableTest, ADataFileCutShortUnderAnOpenTableGivesAnError) {
  const Shape shape = testing::discShape();
  auto table = create(shape);
  ASSERT_TRUE(table);
  for (std::uint32_t i = 0; i < 2000; ++i) {
    auto record = testing::makeRecord(shape, i);
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  std::vector<std::uint8_t> record(testing::recordSizeOf(shape));
  auto cutAfter = [&](int recordsRead) {
    auto table = open(shape.name);
    ASSERT_TRUE(table);
    Status s = table->read(record.data());
    for (int i = 1; i < recordsRead && s == Status::Ok; ++i) {
      s = table->next();
      if (s == Status::Ok) s = table->read(record.data());
    }
    ASSERT_EQ(s, Status::Ok);
    std::vector<std::uint8_t> whole = file("d/DISC.DB");
    std::vector<std::uint8_t> index = file("d/DISC.PX");
    std::unique_ptr<File> other;
    ASSERT_EQ(fs_.open("d/DISC.DB", OpenMode::ReadWrite, &other), IoResult::Ok);
    ASSERT_EQ(other->truncate(0x800 + 4096), IoResult::Ok);
    for (int i = 0; i < 3000 && s == Status::Ok; ++i) {
      s = table->next();
      if (s == Status::Ok) s = table->read(record.data());
    }
    auto changed = testing::makeRecord(shape, 999999);
    EXPECT_EQ(s, Status::Corrupt) << recordsRead << ": " << statusName(s);
    EXPECT_NE(table->insert(changed.data()), Status::Ok) << recordsRead;
    EXPECT_EQ(table->save(), Status::Corrupt) << recordsRead;
    table.reset();
    // Both files as they were, the index written last as it was.
    fs_.putFile("d/DISC.DB", whole);
    fs_.putFile("d/DISC.PX", index);
  };
  cutAfter(1);
  cutAfter(1000);
}

TEST_F(TableTest, DeletingEveryRecordLeavesHeaderOnlyFiles) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  for (std::uint32_t i = 0; i < 200; ++i) {
    ASSERT_EQ(table->insert(testing::makeRecord(shape, i).data()), Status::Ok);
  }
  ASSERT_EQ(table->save(), Status::Ok);
  ASSERT_EQ(table->first(), Status::Ok);
  while (table->recordCount() > 0) ASSERT_EQ(table->erase(), Status::Ok);
  EXPECT_EQ(table->first(), Status::EmptyTable);
  ASSERT_EQ(table->close(), Status::Ok);
  EXPECT_EQ(file("d/TRACK.DB").size(), 0x800u);
  EXPECT_EQ(file("d/TRACK.PX").size(), 0x800u);
  table = open("TRACK");
  expectConsistent(*table);
  ASSERT_EQ(table->insert(testing::makeRecord(shape, 5).data()), Status::Ok);
  ASSERT_EQ(table->close(), Status::Ok);
}

// A table filled in key order, as a load fills it: each record goes after the last, the
// last key once more is refused, and records that belong elsewhere still find their place.
TEST_F(TableTest, RecordsAddedInKeyOrderGoAfterTheLastAndItsKeyAgainIsRefused) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  Model model;
  const auto add = [&](std::uint32_t disc, Status expected) {
    const auto record = testing::makeRecord(shape, disc, 1);
    ASSERT_EQ(table->insert(record.data()), expected) << disc;
    if (expected != Status::Ok) return;
    model[testing::keyOf(shape, record)] = record;
    std::uint32_t position = 0;
    ASSERT_EQ(table->position(&position), Status::Ok);
    const auto key = testing::keyOf(shape, record);
    ASSERT_EQ(position,
              static_cast<std::uint32_t>(std::distance(model.begin(), model.find(key)) + 1));
  };
  for (std::uint32_t disc = 10; disc <= 6000; disc += 10) {
    add(disc, Status::Ok);
    if (disc % 500 == 0) add(disc, Status::KeyViolation);
  }
  add(2500, Status::KeyViolation);
  add(5, Status::Ok);
  add(3005, Status::Ok);
  add(6001, Status::Ok);
  expectConsistent(*table);
  EXPECT_TRUE(testing::matchesModel(*table, model));
}

// Every disc's tracks, found as the printout finds them: the first by key, then each next
// one, whether it lies in the same block or the next; after the last, nothing. Discs of
// 1 to 13 tracks lie across block boundaries at every place.
TEST_F(TableTest, EveryDiscsTracksAreFoundInOrderWithinAndAcrossBlocks) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  const auto tracksOf = [](std::uint32_t disc) { return disc % 13 + 1; };
  for (std::uint32_t disc = 1; disc <= 120; ++disc) {
    for (std::uint32_t track = 1; track <= tracksOf(disc); ++track)
      ASSERT_EQ(table->insert(testing::makeRecord(shape, disc * 10, track).data()), Status::Ok);
  }
  std::vector<std::uint8_t> current(testing::recordSizeOf(shape));
  for (std::uint32_t disc = 120; disc >= 1; --disc) {
    const auto probe = testing::makeRecord(shape, disc * 10, 0);
    ASSERT_EQ(table->searchKey(probe.data(), 1, false), Status::Ok) << disc;
    for (std::uint32_t track = 1;; ++track) {
      ASSERT_EQ(table->read(current.data()), Status::Ok);
      ASSERT_EQ(current, testing::makeRecord(shape, disc * 10, track)) << disc << " " << track;
      const Status next = table->searchKey(probe.data(), 1, true);
      if (track == tracksOf(disc)) {
        EXPECT_EQ(next, Status::NotFound) << disc;
        break;
      }
      ASSERT_EQ(next, Status::Ok) << disc << " " << track;
    }
  }
  expectConsistent(*table);
}

TEST_F(TableTest, SearchesFindTheFirstMatchAndTheNext) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  for (std::uint32_t disc = 1; disc <= 40; ++disc) {
    for (std::uint32_t track = 12; track >= 1; --track) {
      ASSERT_EQ(table->insert(testing::makeRecord(shape, disc * 10, track).data()), Status::Ok);
    }
  }
  auto probe = testing::makeRecord(shape, 170, 0);
  ASSERT_EQ(table->searchKey(probe.data(), 1, false), Status::Ok);
  std::uint32_t position = 0;
  ASSERT_EQ(table->position(&position), Status::Ok);
  EXPECT_EQ(position, 16u * 12 + 1);
  int found = 1;
  while (table->searchKey(probe.data(), 1, true) == Status::Ok) ++found;
  EXPECT_EQ(found, 12);
  auto missing = testing::makeRecord(shape, 175, 0);
  EXPECT_EQ(table->searchKey(missing.data(), 1, false), Status::NotFound);
  auto beyond = testing::makeRecord(shape, 9999, 0);
  EXPECT_EQ(table->searchKey(beyond.data(), 1, false), Status::NotFound);
  // A field search walks in key order from the start, or on from the current record.
  // Every track of a disc has the same title here: the first in key order is found.
  auto titled = testing::makeRecord(shape, 30, 5);
  ASSERT_EQ(table->searchField(titled.data(), 2, false), Status::Ok);
  std::vector<std::uint8_t> current(titled.size());
  ASSERT_EQ(table->read(current.data()), Status::Ok);
  EXPECT_EQ(current, testing::makeRecord(shape, 30, 1));
  ASSERT_EQ(table->searchField(titled.data(), 2, true), Status::Ok);
  ASSERT_EQ(table->read(current.data()), Status::Ok);
  EXPECT_EQ(current, testing::makeRecord(shape, 30, 2));
}

// A key search answers the same wherever the cursor stands: near the key, in the block
// that holds it, before it, after it, or on a disc with no tracks.
TEST_F(TableTest, AKeySearchFindsTheFirstMatchWhereverTheCursorStands) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  std::map<std::uint32_t, std::uint32_t> tracksOf;  // disc -> tracks; even discs have none
  std::mt19937 random(7);
  for (std::uint32_t disc = 1; disc <= 600; disc += 2) tracksOf[disc] = 1 + random() % 15;
  for (const auto& [disc, tracks] : tracksOf) {
    for (std::uint32_t track = 1; track <= tracks; ++track) {
      ASSERT_EQ(table->insert(testing::makeRecord(shape, disc, track).data()), Status::Ok);
    }
  }
  ASSERT_EQ(table->save(), Status::Ok);
  std::vector<std::uint8_t> current(testing::recordSizeOf(shape));
  for (int probe = 0; probe < 3000; ++probe) {
    // The cursor somewhere, then a search for a disc a little after, before, or far away.
    const std::uint32_t start = 1 + 2 * (random() % 300);
    ASSERT_EQ(table->searchKey(testing::makeRecord(shape, start, 0).data(), 1, false), Status::Ok);
    const int step = static_cast<int>(random() % 9) - 3;
    const std::uint32_t disc =
        probe % 50 == 0 ? 1 + random() % 620
                        : static_cast<std::uint32_t>(std::max(0, static_cast<int>(start) + step));
    const Status found = table->searchKey(testing::makeRecord(shape, disc, 0).data(), 1, false);
    if (tracksOf.count(disc) == 0) {
      EXPECT_EQ(found, Status::NotFound) << disc;
      continue;
    }
    ASSERT_EQ(found, Status::Ok) << disc;
    ASSERT_EQ(table->read(current.data()), Status::Ok);
    EXPECT_EQ(current, testing::makeRecord(shape, disc, 1)) << disc;
  }
}

// A field search finds its matches by one scan of the file; changes between its steps
// make it look again, so that each step answers from the table as it then stands.
TEST_F(TableTest, AFieldSearchFollowsChangesMadeBetweenItsSteps) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  // Titles repeat every 7 records: "Text 3/..." is the title of every record whose seed
  // leaves 3 when divided by 977; the second key field spreads them over many blocks.
  std::vector<std::vector<std::uint8_t>> wanted;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    auto record = testing::makeRecord(shape, i % 50 == 0 ? 977 * 3 + 3 : i + 5000, i);
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
    if (i % 50 == 0) wanted.push_back(record);
  }
  ASSERT_EQ(table->save(), Status::Ok);
  std::sort(wanted.begin(), wanted.end());
  auto probe = wanted.front();
  auto found = [&](std::size_t k) {
    std::vector<std::uint8_t> current(probe.size());
    return table->read(current.data()) == Status::Ok && current == wanted[k];
  };
  ASSERT_EQ(table->searchField(probe.data(), 2, false), Status::Ok);
  ASSERT_TRUE(found(0));
  ASSERT_EQ(table->searchField(probe.data(), 2, true), Status::Ok);
  ASSERT_TRUE(found(1));
  // A new match right after the current one, and the next one gone.
  auto added = wanted[1];
  encodeDouble(decodeDouble(&added[8]) + 0.5, &added[8]);
  ASSERT_EQ(table->insert(added.data()), Status::Ok);
  ASSERT_EQ(table->searchKey(wanted[2].data(), 2, false), Status::Ok);
  ASSERT_EQ(table->erase(), Status::Ok);
  ASSERT_EQ(table->searchKey(wanted[1].data(), 2, false), Status::Ok);
  ASSERT_EQ(table->searchField(probe.data(), 2, true), Status::Ok);
  std::vector<std::uint8_t> current(probe.size());
  ASSERT_EQ(table->read(current.data()), Status::Ok);
  EXPECT_EQ(current, added);
  ASSERT_EQ(table->searchField(probe.data(), 2, true), Status::Ok);
  EXPECT_TRUE(found(3));
  // To the last, and no further.
  std::size_t steps = 0;
  while (table->searchField(probe.data(), 2, true) == Status::Ok) ++steps;
  EXPECT_EQ(steps, wanted.size() - 4);
  EXPECT_EQ(table->searchField(probe.data(), 2, true), Status::NotFound);
}

TEST_F(TableTest, OpenReadsTheIndexAndNotTheData) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  for (std::uint32_t i = 0; i < 20000; ++i) {
    ASSERT_EQ(table->insert(testing::makeRecord(shape, i * 7919 % 20011, i % 12).data()),
              Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  table = open("TRACK");
  EXPECT_EQ(table->blocksRead(), 0u);
  auto probe = testing::makeRecord(shape, 1234, 0);
  ASSERT_EQ(table->searchKey(probe.data(), 1, false), Status::Ok);
  EXPECT_EQ(table->blocksRead(), 1u);
}

TEST_F(TableTest, ASaveWritesWhatTheChangeTouched) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  for (std::uint32_t i = 0; i < 30000; ++i) {
    ASSERT_EQ(table->insert(testing::makeRecord(shape, i * 7919 % 30011, i % 12).data()),
              Status::Ok);
  }
  ASSERT_EQ(table->save(), Status::Ok);
  std::uint64_t worst = 0;
  for (std::uint32_t i = 0; i < 100; ++i) {
    ASSERT_EQ(table->insert(testing::makeRecord(shape, 40000 + i * 31, 1).data()), Status::Ok);
    ASSERT_EQ(table->save(), Status::Ok);
    worst = std::max(worst, table->lastSaveCost().bytesWritten);
    EXPECT_LE(table->lastSaveCost().syncs, 3);
  }
  // A few blocks through the journal and into place: far below the table's megabytes.
  EXPECT_LT(worst, 64u * 1024);
}

TEST_F(TableTest, RebuildsAMissingStaleOrDamagedIndex) {
  const Shape shape = testing::discShape();
  auto table = create(shape);
  Model model;
  for (std::uint32_t i = 0; i < 500; ++i) {
    auto record = testing::makeRecord(shape, i * 37 % 1009);
    model[testing::keyOf(shape, record)] = record;
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  auto goodIndex = file("d/DISC.PX");
  auto stale = goodIndex;
  stale[0x2C] ^= 0x55;
  auto damaged = goodIndex;
  damaged[0x800 + 6 + 8] ^= 0x01;  // the first entry's block number
  auto truncated = goodIndex;
  truncated.resize(0x900);
  // Cut inside its header, as a power failure leaves an index file whose header only
  // partly reached the disk.
  auto headerCut = goodIndex;
  headerCut.resize(0x200);
  for (const auto* variant : {&stale, &damaged, &truncated, &headerCut}) {
    fs_.putFile("d/DISC.PX", *variant);
    auto reader = open("DISC", Access::ReadOnly);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->indexWasRebuilt());
    EXPECT_TRUE(testing::matchesModel(*reader, model));
    reader.reset();
    EXPECT_EQ(file("d/DISC.PX"), *variant);  // a reader writes nothing
    table = open("DISC");
    EXPECT_TRUE(table->indexWasRebuilt());
    expectConsistent(*table);
    EXPECT_TRUE(testing::matchesModel(*table, model));
    ASSERT_EQ(table->close(), Status::Ok);
    table = open("DISC");
    EXPECT_FALSE(table->indexWasRebuilt());
    table.reset();
  }
  fs_.remove("d/DISC.PX");
  table = open("DISC");
  EXPECT_TRUE(table->indexWasRebuilt());
  EXPECT_TRUE(fs_.exists("d/DISC.PX"));
  EXPECT_TRUE(testing::matchesModel(*table, model));
}

// Damage to an index file that leaves its structure whole (a first key, two counts moved
// by one, two blocks named the other way round) shows only when the data block an entry
// names is first read. The index is then built again from the data, and the table goes on:
// every record is found, and changes made around the damage keep the table in order.
TEST_F(TableTest, ADamagedIndexEntryIsFoundWhenItsBlockIsFirstReadAndTheIndexBuiltAgain) {
  const Shape shape = testing::discShape();
  auto table = create(shape);
  Model model;
  for (std::uint32_t i = 0; i < 500; ++i) {
    auto record = testing::makeRecord(shape, i * 37 % 1009);
    model[testing::keyOf(shape, record)] = record;
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  const auto goodData = file("d/DISC.DB");
  const auto good = file("d/DISC.PX");
  constexpr std::size_t kEntries = 0x800 + 6;
  constexpr std::size_t kEntry = 8 + 6;  // the key, then the block, its count and a zero
  auto entry = [](std::vector<std::uint8_t>& px, int i) { return &px[kEntries + i * kEntry]; };
  struct Damage {
    const char* what;
    void (*apply)(std::vector<std::uint8_t>&, std::uint8_t* (*)(std::vector<std::uint8_t>&, int));
  };
  const Damage cases[] = {
      {"the first key", [](auto& px, auto) { px[0x809] ^= 0x01; }},
      {"a later key", [](auto& px, auto at) { at(px, 10)[7] ^= 0x01; }},
      {"two counts moved by one",
       [](auto& px, auto at) {
         encodeShort(static_cast<std::int16_t>(decodeShort(at(px, 3) + 10) + 1), at(px, 3) + 10);
         encodeShort(static_cast<std::int16_t>(decodeShort(at(px, 4) + 10) - 1), at(px, 4) + 10);
       }},
      {"two blocks named the other way round",
       [](auto& px, auto at) { std::swap_ranges(at(px, 5) + 8, at(px, 5) + 10, at(px, 6) + 8); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto damaged = good;
    c.apply(damaged, +entry);
    fs_.putFile("d/DISC.DB", goodData);
    fs_.putFile("d/DISC.PX", damaged);  // newer than the data file
    auto reader = open("DISC", Access::ReadOnly);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->indexWasRebuilt()) << "the damage is not seen at open";
    expectConsistent(*reader);
    EXPECT_TRUE(testing::matchesModel(*reader, model));
    EXPECT_TRUE(reader->indexWasRebuilt());
    reader.reset();
    EXPECT_EQ(file("d/DISC.PX"), damaged) << "a reader writes nothing";

    // Changes first, then look-ups, all before a save: the damage may show in the middle.
    Model changed = model;
    table = open("DISC");
    for (std::uint32_t v = 1; v < 1009 && changed.size() < model.size() + 40; v += 7) {
      auto record = testing::makeRecord(shape, v);
      if (changed.count(testing::keyOf(shape, record)) != 0) continue;
      ASSERT_EQ(table->insert(record.data()), Status::Ok) << v;
      changed[testing::keyOf(shape, record)] = record;
    }
    for (std::uint32_t v = 3; v < 1009 && changed.size() > model.size() + 20; v += 11) {
      auto record = testing::makeRecord(shape, v);
      if (changed.count(testing::keyOf(shape, record)) == 0) continue;
      ASSERT_EQ(table->searchKey(record.data(), 1, false), Status::Ok) << v;
      ASSERT_EQ(table->erase(), Status::Ok);
      changed.erase(testing::keyOf(shape, record));
    }
    for (const auto& [key, record] : changed) {
      ASSERT_EQ(table->searchKey(record.data(), 1, false), Status::Ok);
    }
    EXPECT_TRUE(table->indexWasRebuilt());
    ASSERT_EQ(table->close(), Status::Ok);
    table = open("DISC");
    EXPECT_FALSE(table->indexWasRebuilt());
    expectConsistent(*table);
    EXPECT_TRUE(testing::matchesModel(*table, changed));
    table.reset();
  }
}

TEST_F(TableTest, DamagedDataGivesCorruptAndNeverACrash) {
  const Shape shape = testing::discShape();
  auto table = create(shape);
  for (std::uint32_t i = 0; i < 300; ++i) {
    ASSERT_EQ(table->insert(testing::makeRecord(shape, i).data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  const auto good = file("d/DISC.DB");
  const std::uint32_t block = 0x800;
  struct Damage {
    const char* what;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    std::size_t truncateTo;
  };
  const Damage cases[] = {
      {"record size", 0x00, {0x07, 0x00}, 0},
      {"header size", 0x02, {0xFF, 0xFF}, 0},
      {"block size code", 0x05, {0x09}, 0},
      {"file blocks beyond the file", 0x0C, {0xFF, 0x00}, 0},
      {"field count", 0x21, {0x00, 0x00}, 0},
      {"keyed without key fields", 0x23, {0x00, 0x00}, 0},
      {"field type size", 0x79, {0x07}, 0},
      {"rebuild flag", 0x14, {0x01}, 0},
      {"chain loops", block + 0, {0x01, 0x00}, 0},
      {"block size word", block + 4, {0x01, 0x7F}, 0},
      {"records out of order", block + 6, {0xFF, 0xFF}, 0},
      {"file ends inside the last block's records", 0, {}, good.size() - 4096 + 100},
      {"header only", 0, {}, 0x40},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.offset));
    if (c.truncateTo) bytes.resize(c.truncateTo);
    fs_.putFile("d/DISC.DB", bytes);
    fs_.remove("d/DISC.PX");  // force the walk of the whole chain
    std::unique_ptr<Table> damaged;
    Status s = Table::open(fs_, "d", "DISC", Access::ReadOnly, &damaged);
    if (s == Status::Ok) {
      // Damage the open could not see must show when the records are walked.
      std::string problem;
      s = damaged->check(&problem);
    }
    EXPECT_EQ(s, Status::Corrupt) << c.what;
    fs_.putFile("d/DISC.PX", good);
  }
}

// A data file that ends inside its last block is looked at by the open; that look must not
// pass the block for one the table has read and checked. Here the block's size word says
// fewer than no records: an insert into it is refused, not made over a negative count.
TEST_F(TableTest, AShortLastBlockWithADamagedSizeWordIsRefusedAtItsFirstUse) {
  const Shape shape = testing::discShape();
  auto table = create(shape);
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(table->insert(testing::makeRecord(shape, i).data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  table.reset();
  auto bytes = file("d/DISC.DB");
  const std::size_t last = 0x800;  // the one data block
  ASSERT_GE(bytes.size(), last + 0x800);
  bytes[last + 4] = 0x25;  // -8155: no count of records
  bytes[last + 5] = 0xE0;
  bytes.resize(last + 0x800 - 64);
  fs_.putFile("d/DISC.DB", bytes);
  // The index stays newer than the data, so that the open trusts it without a walk.
  const auto index = file("d/DISC.PX");
  fs_.putFile("d/DISC.PX", index);

  std::unique_ptr<Table> damaged;
  Status s = Table::open(fs_, "d", "DISC", Access::ReadWrite, &damaged);
  if (s == Status::Ok) s = damaged->insert(testing::makeRecord(shape, 7).data());
  EXPECT_EQ(s, Status::Corrupt);
  damaged.reset();
  EXPECT_EQ(file("d/DISC.DB"), bytes);
  EXPECT_EQ(file("d/DISC.PX"), index);
}

// Block numbers are 16-bit: a table of 65,535 blocks takes no more, and says so. Blocks
// of 1 KiB holding one record each keep the table small enough to fill quickly.
TEST_F(TableTest, ATableOfEveryBlockNumberIsFullAndStaysWhole) {
  const Shape shape{"FULL",
                    {{"Number", kNumber, 8},
                     {"Name", kAlpha, 255},
                     {"Place", kAlpha, 255},
                     {"Notes", kAlpha, 255}},
                    1};
  ASSERT_EQ(Table::create(fs_, "d", shape.name, shape.fields), Status::Ok);
  auto header = file("d/FULL.DB");
  header[0x05] = 1;  // 1 KiB blocks, which an empty table can take
  fs_.putFile("d/FULL.DB", header);
  ASSERT_EQ(Table::addPrimaryKey(fs_, "d", shape.name, 1), Status::Ok);
  auto table = open("FULL");
  ASSERT_EQ(table->header().recordsPerBlock(), 1);
  // Every second number, so that a record also fits between two others.
  constexpr std::uint32_t kBlocks = 65535;
  for (std::uint32_t i = 0; i < kBlocks; ++i) {
    ASSERT_EQ(table->insert(testing::makeRecord(shape, 2 * i + 2).data()), Status::Ok) << i;
    if (i % 8192 == 8191) {
      ASSERT_EQ(table->save(), Status::Ok);
    }
  }
  ASSERT_EQ(table->save(), Status::Ok);
  EXPECT_EQ(table->header().fileBlocks, kBlocks);
  EXPECT_EQ(table->insert(testing::makeRecord(shape, 2 * kBlocks + 2).data()), Status::TableFull);
  EXPECT_EQ(table->insert(testing::makeRecord(shape, 1001).data()), Status::TableFull);
  EXPECT_EQ(table->insert(testing::makeRecord(shape, 1).data()), Status::TableFull);
  EXPECT_EQ(table->recordCount(), kBlocks);
  expectConsistent(*table);
  // A record that takes the place of another still fits.
  auto second = testing::makeRecord(shape, 4);
  ASSERT_EQ(table->searchKey(second.data(), 1, false), Status::Ok);
  ASSERT_EQ(table->erase(), Status::Ok);
  ASSERT_EQ(table->insert(testing::makeRecord(shape, 3).data()), Status::Ok);
  ASSERT_EQ(table->close(), Status::Ok);
  // The index of every block is built afresh from the data as well.
  fs_.remove("d/FULL.PX");
  table = open("FULL");
  EXPECT_TRUE(table->indexWasRebuilt());
  EXPECT_EQ(table->recordCount(), kBlocks);
  expectConsistent(*table);
  auto third = testing::makeRecord(shape, 3);
  EXPECT_EQ(table->searchKey(third.data(), 1, false), Status::Ok);
  EXPECT_EQ(table->insert(testing::makeRecord(shape, 5).data()), Status::TableFull);
  ASSERT_EQ(table->close(), Status::Ok);
}

TEST_F(TableTest, AFullDiskGivesDiskFullAndLeavesTheTableAsItWas) {
  const Shape shape = testing::trackShape();
  auto table = create(shape);
  Model model;
  for (std::uint32_t i = 0; i < 400; ++i) {
    auto record = testing::makeRecord(shape, i, 1);
    model[testing::keyOf(shape, record)] = record;
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->save(), Status::Ok);
  // Each write and sync of a save in turn runs out of room. Before the journal is
  // committed the save fails and nothing changed; after it, the save is finished all the same.
  auto db = file("d/TRACK.DB");
  auto px = file("d/TRACK.PX");
  int refused = 0;
  for (long n = 1;; ++n) {
    Model pending = model;
    for (std::uint32_t i = 0; i < 60; ++i) {
      auto record = testing::makeRecord(shape, 5000 + static_cast<std::uint32_t>(n) * 100 + i, 2);
      pending[testing::keyOf(shape, record)] = record;
      ASSERT_EQ(table->insert(record.data()), Status::Ok);
    }
    fs_.injectFault(n, MemoryFileSystem::Fault::NoSpace);
    Status s = table->save();
    bool hit = !fs_.faultPending();
    fs_.clearFault();
    if (s == Status::DiskFull) {
      ++refused;
      EXPECT_EQ(file("d/TRACK.DB"), db) << n;
      EXPECT_EQ(file("d/TRACK.PX"), px) << n;
      EXPECT_TRUE(testing::matchesModel(*table, model)) << n;
    } else {
      ASSERT_EQ(s, Status::Ok) << n;
      model = pending;
      db = file("d/TRACK.DB");
      px = file("d/TRACK.PX");
      EXPECT_TRUE(testing::matchesModel(*table, model)) << n;
    }
    expectConsistent(*table);
    if (!hit) break;
  }
  // A save is one write and one sync of the journal: each can be refused.
  EXPECT_GE(refused, 2);
  // The same with a device that simply has no room to grow.
  table.reset();
  table = open("TRACK");
  std::vector<std::uint8_t> all;
  fs_.setSpaceLimit(db.size() + px.size() + 200000);
  Status s = Status::Ok;
  std::uint32_t i = 0;
  for (; s == Status::Ok && i < 100000; ++i) {
    s = table->insert(testing::makeRecord(shape, 100000 + i, 3).data());
    if (s == Status::Ok) s = table->save();
  }
  EXPECT_EQ(s, Status::DiskFull);
  fs_.setSpaceLimit(UINT64_MAX);
  table.reset();
  table = open("TRACK");
  expectConsistent(*table);
  EXPECT_EQ(table->recordCount(), model.size() + i - 1);
}

TEST_F(TableTest, RefusesWhatItMustNotWrite) {
  const Shape shape = testing::discShape();
  auto table = create(shape);
  ASSERT_EQ(table->close(), Status::Ok);
  std::unique_ptr<Table> first = open("DISC");
  std::unique_ptr<Table> second;
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadWrite, &second), Status::Locked);
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadOnly, &second), Status::Locked);
  first.reset();
  fs_.setDirectoryReadOnly("d", true);
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadWrite, &second),
            Status::DirectoryNotWritable);
  EXPECT_EQ(Table::create(fs_, "d", "TRACK", testing::trackShape().fields),
            Status::DirectoryNotWritable);
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadOnly, &second), Status::Ok);
  second.reset();
  fs_.setDirectoryReadOnly("d", false);
  fs_.setReadOnly("d/DISC.DB", true);
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadWrite, &second), Status::WriteProtected);
  fs_.setReadOnly("d/DISC.DB", false);
  auto bytes = file("d/DISC.DB");
  bytes[0x29] = 0xB7;  // intl
  fs_.putFile("d/DISC.DB", bytes);
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadWrite, &second), Status::UnsupportedSort);
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadOnly, &second), Status::Ok);
  second.reset();
  bytes[0x29] = 0;
  bytes[0x39] = 0x0C;
  fs_.putFile("d/DISC.DB", bytes);
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadWrite, &second), Status::NewVersion);
  bytes[0x39] = 0x09;
  bytes[0x5C] = 1;
  fs_.putFile("d/DISC.DB", bytes);
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadOnly, &second), Status::Encrypted);
  bytes[0x5C] = 0;
  fs_.putFile("d/DISC.DB", bytes);
  fs_.putFile("d/disc.y01", {1});
  EXPECT_EQ(Table::open(fs_, "d", "DISC", Access::ReadWrite, &second), Status::SecondaryIndexes);
}

TEST_F(TableTest, ReadOnlyTablesRefuseChanges) {
  const Shape shape = testing::discShape();
  auto table = create(shape);
  ASSERT_EQ(table->insert(testing::makeRecord(shape, 1).data()), Status::Ok);
  ASSERT_EQ(table->close(), Status::Ok);
  table = open("DISC", Access::ReadOnly);
  EXPECT_EQ(table->insert(testing::makeRecord(shape, 2).data()), Status::ReadOnly);
  EXPECT_EQ(table->erase(), Status::ReadOnly);
  EXPECT_EQ(table->close(), Status::Ok);
}

TEST(TableName, PathsControlBytesAndWhatDosNamesCannotHoldAreRefused) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"DISC", true},
      {"track", true},
      {"My Discs 2", true},
      {std::string(64, 'A'), true},
      {std::string(65, 'A'), false},
      {"", false},
      {".hidden", false},
      {"../DISC", false},
      {"sub\\DISC", false},
      {"A:DISC", false},
      {"DISC*", false},
      {"DISC?", false},
      {"TAB\tLE", false},
      {std::string("NUL\0L", 5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(Table::isValidName(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace paradox
