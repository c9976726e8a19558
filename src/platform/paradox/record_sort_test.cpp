// The bounded sort: records out in key order, equal keys in the order they came, whatever
// the memory, with the scratch file gone from the directory while it is used: never named
// there where the file system makes files without a name, and removed as soon as it is
// open where it does not.
#include "platform/paradox/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/paradox/memory_file_layer.h"

namespace paradox {
namespace {

// Records of 32 bytes: a key of 24, then the number of the record in the order added.
constexpr int kRecordSize = 32;
constexpr int kKeyLength = 24;

using Record = std::vector<std::uint8_t>;

Record recordOf(const std::string& key, std::uint32_t added) {
  Record r(kRecordSize, 0);
  std::copy_n(key.begin(), std::min<std::size_t>(key.size(), kKeyLength), r.begin());
  for (int i = 0; i < 4; ++i) r[kKeyLength + i] = static_cast<std::uint8_t>(added >> (8 * i));
  return r;
}

// The order a stable sort on the key gives.
std::vector<Record> expectedOrder(std::vector<Record> records) {
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return std::lexicographical_compare(a.begin(), a.begin() + kKeyLength, b.begin(),
                                        b.begin() + kKeyLength);
  });
  return records;
}

std::vector<Record> keysOf(std::size_t count, std::uint32_t seed, int distinct) {
  std::mt19937 random(seed);
  std::vector<Record> records;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(recordOf("key " + std::to_string(random() % distinct), i));
  }
  return records;
}

// Keys alike in all but their last byte.
std::vector<Record> lateDifferences(std::size_t count) {
  std::vector<Record> records;
  for (std::size_t i = 0; i < count; ++i) {
    Record r = recordOf(std::string(kKeyLength, 'k'), i);
    r[kKeyLength - 1] = static_cast<std::uint8_t>((count - i) * 37 % 251);
    records.push_back(r);
  }
  return records;
}

struct SortCase {
  const char* name;
  std::vector<Record> records;
  std::size_t memoryBytes;
  std::size_t minimumRuns;  // written to the scratch file
};

TEST(RecordSortTest, GivesEveryRecordInKeyOrderEqualKeysAsTheyCame) {
  const SortCase cases[] = {
      {"empty", {}, 4096, 0},
      {"one record", {recordOf("only", 0)}, 4096, 0},
      {"in memory", keysOf(100, 1, 1000), 1 << 20, 0},
      {"equal keys across runs", keysOf(3000, 2, 3), 4096, 20},
      {"keys differing only in their last byte, across runs", lateDifferences(2000), 4096, 15},
      // 4 KiB holds 128 records a run and few readers: the runs are merged in passes.
      {"more runs than one merge reads", keysOf(20000, 3, 50000), 4096, 300},
      {"a run of exactly the memory", keysOf(128, 4, 100), 4096, 0},
  };
  for (const bool unnamedRefused : {false, true}) {
    SCOPED_TRACE(unnamedRefused ? "made with a name, removed at once" : "made without a name");
    for (const SortCase& c : cases) {
      SCOPED_TRACE(c.name);
      MemoryFileSystem fs;
      fs.refuseUnnamedFiles(unnamedRefused);
      fs.keepLog();
      RecordSort sort(fs, "d/T.SRT", {kRecordSize, kKeyLength}, c.memoryBytes);
      for (const Record& r : c.records) ASSERT_EQ(sort.add(r.data()), Status::Ok);
      EXPECT_FALSE(fs.exists("d/T.SRT")) << "the scratch file has no name while in use";
      std::vector<Record> out;
      ASSERT_EQ(sort.drain([&](const std::uint8_t* r) {
        out.emplace_back(r, r + kRecordSize);
        return Status::Ok;
      }),
                Status::Ok);
      EXPECT_GE(sort.runsWritten(), c.minimumRuns);
      EXPECT_EQ(sort.records(), c.records.size());
      EXPECT_TRUE(out == expectedOrder(c.records));
      // Made without a name, or with one that is removed before the first write.
      const bool spilled = sort.runsWritten() > 0;
      EXPECT_EQ(fs.unnamedFilesMade(), spilled && !unnamedRefused ? 1 : 0);
      using Kind = MemoryFileSystem::Mutation::Kind;
      const auto& log = fs.log();
      const auto firstWrite = std::find_if(log.begin(), log.end(), [](const auto& m) {
        return m.kind == Kind::Write;
      });
      EXPECT_EQ(firstWrite == log.end(), !spilled);
      const auto removalsBefore = std::count_if(log.begin(), firstWrite, [](const auto& m) {
        return m.path == "d/T.SRT" && m.kind == Kind::Remove;
      });
      // The stale file's name goes first; then the name just made, where there was one.
      EXPECT_EQ(removalsBefore, !spilled ? 0 : unnamedRefused ? 2 : 1);
      if (firstWrite != log.end()) {
        EXPECT_EQ(firstWrite->path, unnamedRefused ? "d/T.SRT" : "d/");
      }
    }
  }
}

TEST(RecordSortTest, AStatusFromTheTakerEndsTheDrain) {
  MemoryFileSystem fs;
  RecordSort sort(fs, "d/T.SRT", {kRecordSize, kKeyLength}, 4096);
  for (const Record& r : keysOf(1000, 5, 1000)) ASSERT_EQ(sort.add(r.data()), Status::Ok);
  int taken = 0;
  EXPECT_EQ(sort.drain([&](const std::uint8_t*) {
    return ++taken == 10 ? Status::KeyViolation : Status::Ok;
  }),
            Status::KeyViolation);
  EXPECT_EQ(taken, 10);
}

TEST(RecordSortTest, AStaleScratchFileIsRemovedAndAFullDiskIsReported) {
  MemoryFileSystem fs;
  fs.putFile("d/T.SRT", std::vector<std::uint8_t>(100, 0xEE));
  {
    RecordSort sort(fs, "d/T.SRT", {kRecordSize, kKeyLength}, 4096);
    for (const Record& r : keysOf(500, 6, 500)) ASSERT_EQ(sort.add(r.data()), Status::Ok);
    EXPECT_FALSE(fs.exists("d/T.SRT"));
  }
  fs.setSpaceLimit(1000);
  RecordSort sort(fs, "d/T.SRT", {kRecordSize, kKeyLength}, 4096);
  Status s = Status::Ok;
  for (const Record& r : keysOf(500, 7, 500)) {
    if ((s = sort.add(r.data())) != Status::Ok) break;
  }
  EXPECT_EQ(s, Status::DiskFull);
  EXPECT_EQ(sort.drain([](const std::uint8_t*) { return Status::Ok; }), Status::DiskFull);
}

}  // namespace
}  // namespace paradox
