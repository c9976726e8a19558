// The pager on the in-memory file layer: what a commit writes, when the table file is
// written, what a crash leaves and what an open makes of it, roll back after a failed
// write, the memory budget through a large save, and journals that must not be applied.
#include "platform/paradox/pager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/paradox/codec.h"
#include "platform/paradox/format.h"
#include "platform/paradox/journal.h"
#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/pager_impl.h"
#include "platform/paradox/table_format.h"

namespace paradox {
namespace {

constexpr std::uint32_t kHeader = 0x800;
constexpr std::uint32_t kBlock = 4096;
constexpr int kRecord = 10;
// Records that fill a block: its used part is the whole block.
constexpr int kRecords = (kBlock - format::kBlockHeaderSize) / kRecord;
constexpr std::size_t kMark = 100;  // where a block's content byte is looked at

using Survivors = MemoryFileSystem::Survivors;

class PagerTest : public ::testing::Test {
 protected:
  // A data file of `blocks` full blocks; block n holds the byte n everywhere but its words.
  void makeTable(std::uint16_t blocks) {
    std::vector<std::uint8_t> bytes(kHeader + static_cast<std::size_t>(blocks) * kBlock, 0);
    putLe16(bytes.data() + format::at::kHeaderSize, kHeader);
    putLe16(bytes.data() + format::at::kFileBlocks, blocks);
    bytes[format::at::kStamp] = 5;
    for (std::uint16_t n = 1; n <= blocks; ++n) {
      std::uint8_t* b = bytes.data() + format::blockOffset(kHeader, kBlock, n);
      std::memset(b, n, kBlock);
      format::setNext(b, n < blocks ? n + 1 : 0);
      format::setPrev(b, n - 1);
      format::setRecordCount(b, kRecords, kRecord);
    }
    fs_.putFile("d/T.DB", bytes);
  }

  std::unique_ptr<Pager> open(MemoryFileSystem& fs, Access access = Access::ReadWrite,
                              PagerOptions options = {}) {
    return open(fs, names_, access, options);
  }
  std::unique_ptr<Pager> open(MemoryFileSystem& fs, const Pager::Names& names, Access access,
                              PagerOptions options) {
    std::unique_ptr<Pager> pager;
    Status s = Pager::open(fs, tableFileFormat(), names, access, options, &pager);
    EXPECT_EQ(s, Status::Ok) << statusName(s);
    if (!pager) return pager;
    std::vector<std::uint8_t> head;
    std::size_t got = 0;
    EXPECT_EQ(pager->readStart(PageFile::Data, format::kFixedPart, &head, &got), Status::Ok);
    PageLayout layout;
    layout.headerSize = kHeader;
    layout.blockSize = kBlock;
    layout.recordSize = kRecord;
    layout.blocks = getLe16(head.data() + format::at::kFileBlocks);
    pager->setLayout(PageFile::Data, layout);
    return pager;
  }
  std::unique_ptr<Pager> open(Access access = Access::ReadWrite, PagerOptions options = {}) {
    return open(fs_, access, options);
  }

  // Block `n` takes the content byte `value` (its words stay).
  static void write(Pager& pager, std::uint16_t n, std::uint8_t value) {
    std::uint8_t* b = nullptr;
    ASSERT_EQ(pager.getForChange(PageFile::Data, n, &b), Status::Ok) << n;
    std::memset(b + format::kBlockHeaderSize, value, kBlock - format::kBlockHeaderSize);
  }
  // One record of block `n`, the one at the byte looked at, takes the value.
  static void touch(Pager& pager, std::uint16_t n, std::uint8_t value) {
    std::uint8_t* b = nullptr;
    ASSERT_EQ(pager.getForChange(PageFile::Data, n, &b), Status::Ok) << n;
    std::memset(b + kMark, value, kRecord);
  }
  static std::uint8_t contentOf(Pager& pager, std::uint16_t n) {
    const std::uint8_t* b = nullptr;
    EXPECT_EQ(pager.get(PageFile::Data, n, &b), Status::Ok) << n;
    return b == nullptr ? 0 : b[kMark];
  }
  // A new block of content `value`, counted in the header as a table would.
  static std::uint16_t add(Pager& pager, std::uint8_t value) {
    std::uint16_t n = 0;
    std::uint8_t* b = nullptr;
    EXPECT_EQ(pager.allocate(PageFile::Data, &n, &b), Status::Ok);
    std::memset(b, value, kBlock);
    format::setNext(b, 0);
    format::setPrev(b, 0);
    format::setRecordCount(b, kRecords, kRecord);
    std::uint8_t* h = nullptr;
    EXPECT_EQ(pager.getForChange(PageFile::Data, 0, &h), Status::Ok);
    putLe16(h + format::at::kFileBlocks, n);
    return n;
  }
  static void commit(Pager& pager) {
    SaveCost cost;
    ASSERT_EQ(pager.commit(&cost), Status::Ok);
  }
  std::vector<std::uint8_t> file(const MemoryFileSystem& fs, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    fs.getFile(path, &bytes);
    return bytes;
  }
  // The counted part of the data file as its header gives it, without the generation that
  // ties it to its journal (which the checkpoint that starts a journal writes).
  static std::vector<std::uint8_t> countedPart(std::vector<std::uint8_t> bytes) {
    const std::uint16_t blocks = getLe16(bytes.data() + format::at::kFileBlocks);
    bytes.resize(format::fileLength(kHeader, kBlock, blocks));
    putLe32(bytes.data() + format::at::kGeneration, 0);
    return bytes;
  }

  MemoryFileSystem fs_;
  Pager::Names names_{"d", "T.DB", "T.PX", "T.JNL"};
};

TEST_F(PagerTest, ACommitIsOneWriteAndOneSyncAndLeavesTheTableFileAlone) {
  makeTable(20);
  const auto before = countedPart(file(fs_, "d/T.DB"));
  auto pager = open();
  write(*pager, 3, 0xA1);
  commit(*pager);  // the first commit also makes the journal
  ASSERT_TRUE(fs_.exists("d/T.JNL"));
  for (int save = 0; save < 30; ++save) {
    const long mutations = fs_.mutations();
    const long syncs = fs_.syncs();
    touch(*pager, static_cast<std::uint16_t>(1 + save % 20), static_cast<std::uint8_t>(save));
    SaveCost cost;
    ASSERT_EQ(pager->commit(&cost), Status::Ok);
    EXPECT_EQ(fs_.mutations() - mutations, 2) << save;
    EXPECT_EQ(fs_.syncs() - syncs, 1) << save;
    EXPECT_EQ(cost.syncs, 1);
    EXPECT_LT(cost.bytesWritten, 100u) << "the record's change, not the block";
  }
  // Between checkpoints the table file is as it was.
  EXPECT_EQ(countedPart(file(fs_, "d/T.DB")), before);
  EXPECT_EQ(file(fs_, "d/T.DB").size(), format::fileLength(kHeader, kBlock, 20));
  // What a power failure leaves holds every commit.
  auto crashed = fs_.afterCrash(Survivors::Synced);
  pager.reset();
  auto reopened = open(*crashed);
  for (int save = 10; save < 30; ++save)
    EXPECT_EQ(contentOf(*reopened, static_cast<std::uint16_t>(1 + save % 20)), save);
  EXPECT_FALSE(crashed->exists("d/T.JNL"));  // replayed, and let go
}

TEST_F(PagerTest, ACheckpointPutsCommittedSavesInPlaceAndStartsTheJournalAgain) {
  makeTable(50);
  PagerOptions options;
  options.journalBytes = 16 << 10;
  auto pager = open(Access::ReadWrite, options);
  write(*pager, 1, 1);
  commit(*pager);
  std::vector<std::uint8_t> slots = file(fs_, "d/T.JNL");
  journal::Header first;
  ASSERT_TRUE(journal::decodeHeader(slots.data(), &first));
  // Each save changes half a block: a few dozen fill the journal's room.
  for (int save = 0; save < 60; ++save) {
    std::uint8_t* b = nullptr;
    ASSERT_EQ(pager->getForChange(PageFile::Data, static_cast<std::uint16_t>(2 + save % 40), &b),
              Status::Ok);
    std::memset(b + 6, 0x40 + save, kBlock / 2);
    commit(*pager);
  }
  slots = file(fs_, "d/T.JNL");
  EXPECT_EQ(slots.size(), journal::kFramesStart + options.journalBytes) << "never grown";
  journal::Header in[2];
  const bool whole[2] = {journal::decodeHeader(slots.data(), &in[0]),
                         journal::decodeHeader(slots.data() + journal::kSlotOffsets[1], &in[1])};
  ASSERT_TRUE(whole[1]) << "a checkpoint writes the other slot";
  const journal::Header& now = whole[0] && in[0].slotSequence > in[1].slotSequence ? in[0] : in[1];
  EXPECT_GT(now.slotSequence, first.slotSequence);
  EXPECT_NE(now.generation, first.generation);
  // The table file carries the generation the journal now starts from, and the saves
  // before the last checkpoint.
  const auto db = file(fs_, "d/T.DB");
  EXPECT_EQ(getLe32(db.data() + format::at::kGeneration), now.generation);
  EXPECT_EQ(db[format::blockOffset(kHeader, kBlock, 1) + kMark], 1);
  ASSERT_EQ(pager->close(), Status::Ok);
  EXPECT_FALSE(fs_.exists("d/T.JNL"));
  const auto closed = file(fs_, "d/T.DB");
  for (int save = 20; save < 60; ++save) {
    EXPECT_EQ(closed[format::blockOffset(kHeader, kBlock, 2 + save % 40) + kMark], 0x40 + save);
  }
}

TEST_F(PagerTest, AnOpenAfterACrashReplaysTheCommittedSavesAndAReaderSeesThemUnapplied) {
  makeTable(30);
  auto pager = open();
  for (std::uint8_t save = 1; save <= 12; ++save) {
    write(*pager, save, static_cast<std::uint8_t>(0x80 + save));
    add(*pager, static_cast<std::uint8_t>(0xC0 + save));
    commit(*pager);
  }
  write(*pager, 20, 0xEE);  // not committed
  for (Survivors survivors : {Survivors::Written, Survivors::Synced, Survivors::SomeWrites}) {
    auto crashed = fs_.afterCrash(survivors, 3);
    const auto db = file(*crashed, "d/T.DB");
    const long mutations = crashed->mutations();
    auto reader = open(*crashed, Access::ReadOnly);
    EXPECT_EQ(reader->notice().kind, JournalNotice::Kind::SeenThrough);
    EXPECT_EQ(reader->notice().saves, 12u);
    EXPECT_EQ(reader->blockCount(PageFile::Data), 42);
    for (std::uint8_t save = 1; save <= 12; ++save) {
      EXPECT_EQ(contentOf(*reader, save), 0x80 + save);
      EXPECT_EQ(contentOf(*reader, static_cast<std::uint16_t>(30 + save)), 0xC0 + save);
    }
    EXPECT_EQ(contentOf(*reader, 20), 20);
    reader.reset();
    EXPECT_EQ(crashed->mutations(), mutations) << "a reader writes nothing";
    EXPECT_EQ(file(*crashed, "d/T.DB"), db);
    auto writer = open(*crashed);
    EXPECT_EQ(writer->notice().kind, JournalNotice::Kind::Replayed);
    EXPECT_EQ(writer->notice().saves, 12u);
    for (std::uint8_t save = 1; save <= 12; ++save) {
      EXPECT_EQ(contentOf(*writer, save), 0x80 + save);
      EXPECT_EQ(contentOf(*writer, static_cast<std::uint16_t>(30 + save)), 0xC0 + save);
    }
    EXPECT_EQ(contentOf(*writer, 20), 20);
    EXPECT_FALSE(crashed->exists("d/T.JNL"));
    EXPECT_EQ(file(*crashed, "d/T.DB").size(), format::fileLength(kHeader, kBlock, 42));
  }
}

// A reader counts the saves a journal holds, not its frames: a save larger than a frame
// writes several, of which only the last ends it. A writer's open folds them all in and
// its close leaves no journal, so the next reader finds the table files whole.
TEST_F(PagerTest, AReaderCountsTheSavesAJournalHoldsAndAWritersOpenAndCloseFoldThemIn) {
  makeTable(400);
  PagerOptions options;
  options.budgetBytes = 64u << 20;
  options.journalBytes = 8u << 20;
  auto pager = open(Access::ReadWrite, options);
  for (std::uint16_t n = 1; n <= 300; ++n) write(*pager, n, 0x61);
  commit(*pager);  // over a megabyte of ranges: two frames
  touch(*pager, 350, 0x62);
  commit(*pager);
  touch(*pager, 351, 0x63);  // not committed
  auto crashed = fs_.afterCrash(Survivors::Written);
  pager.reset();
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(crashed->getFile("d/T.JNL", &bytes));
  journal::Header header;
  ASSERT_TRUE(journal::decodeHeader(bytes.data(), &header));
  std::unique_ptr<File> jnl;
  ASSERT_EQ(crashed->open("d/T.JNL", OpenMode::ReadOnly, &jnl), IoResult::Ok);
  journal::Scan scan;
  ASSERT_EQ(journal::scanFrames(*jnl, bytes.size(), header, false, &scan), IoResult::Ok);
  jnl.reset();
  ASSERT_EQ(scan.committed, 3u) << "the first save took two frames";
  {
    auto reader = open(*crashed, Access::ReadOnly, options);
    EXPECT_EQ(reader->notice().kind, JournalNotice::Kind::SeenThrough);
    EXPECT_EQ(reader->notice().saves, 2u);
    EXPECT_EQ(contentOf(*reader, 350), 0x62);
  }
  {
    auto writer = open(*crashed, Access::ReadWrite, options);
    EXPECT_EQ(writer->notice().kind, JournalNotice::Kind::Replayed);
    EXPECT_EQ(writer->notice().saves, 2u);
    ASSERT_EQ(writer->close(), Status::Ok);
  }
  EXPECT_FALSE(crashed->exists("d/T.JNL"));
  const auto db = file(*crashed, "d/T.DB");
  EXPECT_EQ(db[format::blockOffset(kHeader, kBlock, 300) + kMark], 0x61);
  EXPECT_EQ(db[format::blockOffset(kHeader, kBlock, 350) + kMark], 0x62);
  EXPECT_EQ(db[format::blockOffset(kHeader, kBlock, 351) + kMark], 351 % 256);
  auto reader = open(*crashed, Access::ReadOnly, options);
  EXPECT_EQ(reader->notice().kind, JournalNotice::Kind::None);
  EXPECT_EQ(reader->notice().saves, 0u);
}

// A commit refused at any of its writes leaves the blocks as the last commit did; the
// next one goes through, and a crash after it gives that one and never the refused one.
TEST_F(PagerTest, AFailedCommitRollsBackAndTheNextOneCounts) {
  makeTable(10);
  auto pager = open();
  write(*pager, 1, 1);
  commit(*pager);
  for (long n = 1; n <= 2; ++n) {
    write(*pager, 2, 0x77);
    add(*pager, 0x78);
    fs_.injectFault(n, MemoryFileSystem::Fault::NoSpace);
    SaveCost cost;
    EXPECT_EQ(pager->commit(&cost), Status::DiskFull) << n;
    fs_.clearFault();
    EXPECT_FALSE(pager->hasChanges());
    EXPECT_EQ(contentOf(*pager, 2), 2) << n;
    EXPECT_EQ(pager->blockCount(PageFile::Data), 10) << n;
    // What was refused never comes back, even from a frame that reached the disk.
    auto crashed = fs_.afterCrash(Survivors::Written);
    auto reopened = open(*crashed);
    EXPECT_EQ(contentOf(*reopened, 2), 2) << n;
    EXPECT_EQ(reopened->blockCount(PageFile::Data), 10) << n;
  }
  write(*pager, 3, 0x33);
  commit(*pager);
  auto crashed = fs_.afterCrash(Survivors::Synced);
  pager.reset();
  auto reopened = open(*crashed);
  EXPECT_EQ(contentOf(*reopened, 1), 1);
  EXPECT_EQ(contentOf(*reopened, 2), 2);
  EXPECT_EQ(contentOf(*reopened, 3), 0x33);
  EXPECT_EQ(reopened->blockCount(PageFile::Data), 10);
}

// A save of far more blocks than the budget: changed blocks are written out before the
// commit (new ones to their place past the file's end, others to the journal), and the
// cache stays near its budget all along.
TEST_F(PagerTest, TheBudgetHoldsThroughASaveLargerThanIt) {
  makeTable(200);
  const auto before = countedPart(file(fs_, "d/T.DB"));
  PagerOptions options;
  options.budgetBytes = 64 << 10;
  auto pager = open(Access::ReadWrite, options);
  for (std::uint16_t n = 1; n <= 200; ++n) {
    write(*pager, n, static_cast<std::uint8_t>(n + 1));
    pager->trim();
  }
  for (int i = 0; i < 300; ++i) {
    add(*pager, static_cast<std::uint8_t>(i));
    pager->trim();
  }
  EXPECT_LE(pager->peakCachedBytes(), options.budgetBytes + 2 * kBlock);
  // Nothing the header counts has changed in the file yet.
  EXPECT_EQ(countedPart(file(fs_, "d/T.DB")), before);
  commit(*pager);
  auto crashed = fs_.afterCrash(Survivors::Synced);
  pager.reset();
  auto reopened = open(*crashed, Access::ReadWrite, options);
  ASSERT_EQ(reopened->blockCount(PageFile::Data), 500);
  for (std::uint16_t n = 1; n <= 200; ++n) {
    ASSERT_EQ(contentOf(*reopened, n), static_cast<std::uint8_t>(n + 1)) << n;
    reopened->trim();
  }
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(contentOf(*reopened, static_cast<std::uint16_t>(201 + i)),
              static_cast<std::uint8_t>(i));
    reopened->trim();
  }
  EXPECT_LE(reopened->peakCachedBytes(), options.budgetBytes + 2 * kBlock);
}

TEST_F(PagerTest, ALargeSaveRolledBackLeavesNothingBehind) {
  makeTable(50);
  const auto before = countedPart(file(fs_, "d/T.DB"));
  PagerOptions options;
  options.budgetBytes = 32 << 10;
  auto pager = open(Access::ReadWrite, options);
  for (std::uint16_t n = 1; n <= 50; ++n) {
    write(*pager, n, 0x99);
    pager->trim();
  }
  for (int i = 0; i < 40; ++i) {
    add(*pager, 0x55);
    pager->trim();
  }
  ASSERT_EQ(pager->rollBack(), Status::Ok);
  EXPECT_EQ(pager->blockCount(PageFile::Data), 50);
  for (std::uint16_t n = 1; n <= 50; ++n) {
    EXPECT_EQ(contentOf(*pager, n), n);
    pager->trim();
  }
  ASSERT_EQ(pager->close(), Status::Ok);
  EXPECT_EQ(countedPart(file(fs_, "d/T.DB")), before);
  EXPECT_EQ(file(fs_, "d/T.DB").size(), format::fileLength(kHeader, kBlock, 50));
}

TEST_F(PagerTest, ReadBlocksAreLetGoWithinTheBudget) {
  makeTable(400);
  PagerOptions options;
  options.budgetBytes = 128 << 10;
  auto pager = open(Access::ReadOnly, options);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint16_t n = 1; n <= 400; ++n) {
      ASSERT_EQ(contentOf(*pager, n), static_cast<std::uint8_t>(n));
      pager->trim();
    }
  }
  EXPECT_LE(pager->peakCachedBytes(), options.budgetBytes + kBlock);
  EXPECT_GE(pager->blocksRead(), 800u);
}

// Pagers that share a pool share its budget: the table in use takes the memory of the
// blocks another table read before, a walk's first of all, but for the block each of the
// others stands on.
TEST_F(PagerTest, TheTableInUseTakesThePoolsMemoryFromTheOthers) {
  makeTable(400);
  fs_.putFile("d/U.DB", file(fs_, "d/T.DB"));
  fs_.putFile("d/V.DB", file(fs_, "d/T.DB"));
  PagerOptions options;
  options.pool = std::make_shared<BlockPool>(256 << 10);
  auto walked = open(fs_, Access::ReadWrite, options);
  const Pager::Names otherNames{"d", "U.DB", "U.PX", "U.JNL"};
  auto looked = open(fs_, otherNames, Access::ReadWrite, options);
  auto inUse = open(fs_, {"d", "V.DB", "V.PX", "V.JNL"}, Access::ReadOnly, options);
  const std::uint8_t* b = nullptr;
  for (std::uint16_t n = 1; n <= 20; ++n) {
    ASSERT_EQ(walked->get(PageFile::Data, n, &b, nullptr, Pager::Use::Walk), Status::Ok);
    ASSERT_EQ(looked->get(PageFile::Data, n, &b), Status::Ok);
    walked->trim();
    looked->trim();
  }
  EXPECT_EQ(walked->cachedBytes(), 20u * kBlock);
  EXPECT_EQ(looked->cachedBytes(), 20u * kBlock);
  // The walk's blocks go first, then the looked-at ones: the table in use keeps its own.
  for (std::uint16_t n = 1; n <= 40; ++n) {
    ASSERT_EQ(contentOf(*inUse, n), static_cast<std::uint8_t>(n));
    inUse->trim();
  }
  EXPECT_LT(walked->cachedBytes(), 20u * kBlock);
  EXPECT_EQ(looked->cachedBytes(), 20u * kBlock);
  EXPECT_GE(inUse->cachedBytes(), 40u * kBlock);
  for (std::uint16_t n = 41; n <= 400; ++n) {
    ASSERT_EQ(contentOf(*inUse, n), static_cast<std::uint8_t>(n));
    inUse->trim();
  }
  // Each keeps only the block it handed out last, where its table stands.
  EXPECT_LE(walked->cachedBytes(), kBlock);
  EXPECT_LE(looked->cachedBytes(), kBlock);
  EXPECT_GE(inUse->cachedBytes(), (256u << 10) / 2);
  EXPECT_LE(inUse->pool().peak(), (256u << 10) + kBlock);
  EXPECT_LE(inUse->pool().used(), (256u << 10) + kBlock);
}

// A walk of one table beside look-ups in another that turn the pool over: the block the
// walk stands on stays until it moves on, so that each block is read once.
TEST_F(PagerTest, AWalkBesideLookUpsInAnotherTableReadsEachBlockOnce) {
  makeTable(200);
  fs_.putFile("d/V.DB", file(fs_, "d/T.DB"));
  PagerOptions options;
  options.pool = std::make_shared<BlockPool>(64 << 10);
  auto walking = open(fs_, Access::ReadOnly, options);
  auto looking = open(fs_, {"d", "V.DB", "V.PX", "V.JNL"}, Access::ReadOnly, options);
  std::uint16_t other = 1;
  for (std::uint16_t n = 1; n <= 200; ++n) {
    // Each record of the block read in turn, with a look-up elsewhere between them.
    for (int record = 0; record < 5; ++record) {
      const std::uint8_t* b = nullptr;
      ASSERT_EQ(walking->get(PageFile::Data, n, &b, nullptr, Pager::Use::Walk), Status::Ok);
      ASSERT_EQ(b[kMark], static_cast<std::uint8_t>(n));
      walking->trim();
      other = static_cast<std::uint16_t>(other * 37 % 199 + 1);
      ASSERT_EQ(contentOf(*looking, other), static_cast<std::uint8_t>(other));
      looking->trim();
    }
  }
  EXPECT_EQ(walking->blocksRead(), 200u);
  EXPECT_LE(looking->pool().peak(), (64u << 10) + kBlock);
}

// A table in use that needs the memory another table's changes hold has them written
// out: they count at that table's own commit, and a crash before it loses them whole.
TEST_F(PagerTest, ChangesWrittenOutForAnotherTableCountAtTheirOwnCommit) {
  makeTable(200);
  fs_.putFile("d/V.DB", file(fs_, "d/T.DB"));
  const auto before = countedPart(file(fs_, "d/T.DB"));
  PagerOptions options;
  options.pool = std::make_shared<BlockPool>(128 << 10);
  auto changing = open(fs_, Access::ReadWrite, options);
  auto inUse = open(fs_, {"d", "V.DB", "V.PX", "V.JNL"}, Access::ReadOnly, options);
  for (std::uint16_t n = 1; n <= 60; ++n) write(*changing, n, static_cast<std::uint8_t>(n + 7));
  EXPECT_GT(changing->cachedBytes(), 200u << 10);
  for (std::uint16_t n = 1; n <= 200; ++n) {
    ASSERT_EQ(contentOf(*inUse, n), static_cast<std::uint8_t>(n));
    inUse->trim();
  }
  EXPECT_LE(changing->cachedBytes(), 128u << 10);
  EXPECT_LE(inUse->pool().used(), (128u << 10) + kBlock);
  EXPECT_EQ(countedPart(file(fs_, "d/T.DB")), before);
  {
    // A crash now: the changes were never saved.
    auto crashed = fs_.afterCrash(Survivors::Written);
    auto reopened = open(*crashed, Access::ReadWrite, PagerOptions{});
    for (std::uint16_t n = 1; n <= 200; ++n)
      ASSERT_EQ(contentOf(*reopened, n), static_cast<std::uint8_t>(n)) << n;
  }
  commit(*changing);
  auto crashed = fs_.afterCrash(Survivors::Synced);
  changing.reset();
  inUse.reset();
  auto reopened = open(*crashed, Access::ReadWrite, PagerOptions{});
  for (std::uint16_t n = 1; n <= 200; ++n) {
    ASSERT_EQ(contentOf(*reopened, n), static_cast<std::uint8_t>(n <= 60 ? n + 7 : n)) << n;
  }
}

// A table just filled, whose blocks are read next once each in order, writes them out so
// that they make room for another table's look-ups: its last blocks go first and its first
// ones stay for the reader. They count only at its own commit.
TEST_F(PagerTest, BlocksWrittenOutAfterAFillMakeRoomForLookUpsAndCountAtTheCommit) {
  makeTable(200);
  fs_.putFile("d/V.DB", file(fs_, "d/T.DB"));
  const auto before = countedPart(file(fs_, "d/T.DB"));
  PagerOptions options;
  options.pool = std::make_shared<BlockPool>(256 << 10);  // 64 blocks
  auto filling = open(fs_, Access::ReadWrite, options);
  auto looking = open(fs_, {"d", "V.DB", "V.PX", "V.JNL"}, Access::ReadOnly, options);
  std::vector<std::uint16_t> added;
  for (int i = 0; i < 40; ++i) added.push_back(add(*filling, static_cast<std::uint8_t>(i + 1)));
  filling->writeOut();
  EXPECT_EQ(countedPart(file(fs_, "d/T.DB")), before);
  for (std::uint16_t n = 1; n <= 48; ++n) {
    ASSERT_EQ(contentOf(*looking, n), static_cast<std::uint8_t>(n));
    looking->trim();
  }
  EXPECT_GE(looking->cachedBytes(), 48u * kBlock);
  EXPECT_NE(filling->ifCached(PageFile::Data, added.front()), nullptr);
  EXPECT_EQ(filling->ifCached(PageFile::Data, added.back()), nullptr);
  {
    auto crashed = fs_.afterCrash(Survivors::Written);
    auto reopened = open(*crashed, Access::ReadWrite, PagerOptions{});
    EXPECT_EQ(reopened->blockCount(PageFile::Data), 200);
  }
  // Blocks let go are read back as they were written out.
  for (std::size_t i = 0; i < added.size(); ++i) {
    ASSERT_EQ(contentOf(*filling, added[i]), static_cast<std::uint8_t>(i + 1)) << i;
    filling->trim();
  }
  commit(*filling);
  auto crashed = fs_.afterCrash(Survivors::Synced);
  filling.reset();
  looking.reset();
  auto reopened = open(*crashed, Access::ReadWrite, PagerOptions{});
  ASSERT_EQ(reopened->blockCount(PageFile::Data), 240);
  for (std::size_t i = 0; i < added.size(); ++i)
    ASSERT_EQ(contentOf(*reopened, added[i]), static_cast<std::uint8_t>(i + 1)) << i;
}

// New blocks are written to their place in long runs: a disk that fills in the middle of
// one fails the save, and nothing of it counts.
TEST_F(PagerTest, ADiskFullInTheMiddleOfARunOfNewBlocksFailsTheSaveWhole) {
  makeTable(10);
  const auto before = countedPart(file(fs_, "d/T.DB"));
  auto pager = open();
  for (int i = 0; i < 100; ++i) add(*pager, 0x42);
  // Room for the journal and for 50 of the new blocks.
  ASSERT_EQ(pager->prepareJournal(), Status::Ok);
  const std::uint64_t journal = file(fs_, "d/T.JNL").size();
  fs_.setSpaceLimit(file(fs_, "d/T.DB").size() + journal + 50 * kBlock);
  SaveCost cost;
  EXPECT_EQ(pager->commit(&cost), Status::DiskFull);
  EXPECT_FALSE(pager->hasChanges());
  EXPECT_EQ(pager->blockCount(PageFile::Data), 10);
  {
    auto crashed = fs_.afterCrash(Survivors::Written);
    EXPECT_EQ(countedPart(file(*crashed, "d/T.DB")), before);
  }
  // With room again, the same save goes through whole.
  fs_.setSpaceLimit(~std::uint64_t{0});
  for (int i = 0; i < 100; ++i) add(*pager, static_cast<std::uint8_t>(i));
  commit(*pager);
  auto crashed = fs_.afterCrash(Survivors::Synced);
  pager.reset();
  auto reopened = open(*crashed);
  ASSERT_EQ(reopened->blockCount(PageFile::Data), 110);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(contentOf(*reopened, static_cast<std::uint16_t>(11 + i)), i) << i;
}

// A frame carries nothing past a block's last record, so a replay leaves there whatever the
// file has. Records a block gains past where it ended at its last commit are carried whole,
// even where they equal what memory held there.
TEST_F(PagerTest, RecordsAddedPastWhereABlockEndedAreCarriedWhole) {
  makeTable(4);
  // Bytes past the counted end of the file, left there by something before.
  auto bytes = file(fs_, "d/T.DB");
  bytes.resize(bytes.size() + kBlock, 0x77);
  fs_.putFile("d/T.DB", bytes);
  auto pager = open();
  std::uint16_t n = 0;
  std::uint8_t* b = nullptr;
  ASSERT_EQ(pager->allocate(PageFile::Data, &n, &b), Status::Ok);
  format::setRecordCount(b, 10, kRecord);
  std::uint8_t* h = nullptr;
  ASSERT_EQ(pager->getForChange(PageFile::Data, 0, &h), Status::Ok);
  putLe16(h + format::at::kFileBlocks, n);
  commit(*pager);
  // Ten more records, all zeros: as memory held them, not as the file does.
  ASSERT_EQ(pager->getForChange(PageFile::Data, n, &b), Status::Ok);
  format::setRecordCount(b, 20, kRecord);
  commit(*pager);
  auto crashed = fs_.afterCrash(Survivors::Synced);
  pager.reset();
  auto reopened = open(*crashed);
  const std::uint8_t* read = nullptr;
  ASSERT_EQ(reopened->get(PageFile::Data, n, &read), Status::Ok);
  for (int i = 6; i < 6 + 20 * kRecord; ++i) ASSERT_EQ(read[i], 0) << i;
}

// A copy of the table put back over a crashed one: the journal beside it was written for
// other files and is never applied. It is kept under a name that says so.
TEST_F(PagerTest, AJournalOfOtherFilesIsSetAsideAndNeverApplied) {
  makeTable(10);
  {
    auto pager = open();
    write(*pager, 1, 0x11);
    commit(*pager);
    ASSERT_EQ(pager->close(), Status::Ok);
  }
  const auto copy = file(fs_, "d/T.DB");  // the backup
  auto pager = open();
  for (std::uint8_t save = 2; save <= 6; ++save) {
    write(*pager, save, 0x60);
    commit(*pager);
  }
  auto crashed = fs_.afterCrash(Survivors::Written);
  pager.reset();
  crashed->putFile("d/T.DB", copy);  // the backup put back
  {
    const long mutations = crashed->mutations();
    auto reader = open(*crashed, Access::ReadOnly);
    EXPECT_EQ(reader->notice().kind, JournalNotice::Kind::Ignored);
    EXPECT_EQ(reader->notice().reason, JournalNotice::Reason::OtherFiles);
    for (std::uint8_t save = 2; save <= 6; ++save) EXPECT_EQ(contentOf(*reader, save), save);
    EXPECT_EQ(crashed->mutations(), mutations);
  }
  auto writer = open(*crashed);
  const JournalNotice& notice = writer->notice();
  EXPECT_EQ(notice.kind, JournalNotice::Kind::SetAside);
  EXPECT_EQ(notice.reason, JournalNotice::Reason::OtherFiles);
  EXPECT_EQ(notice.journalName, "T.JNL");
  EXPECT_EQ(notice.setAsideName.rfind("T.JNL.stale-", 0), 0u) << notice.setAsideName;
  EXPECT_FALSE(crashed->exists("d/T.JNL"));
  EXPECT_TRUE(crashed->exists("d/" + notice.setAsideName));
  EXPECT_EQ(contentOf(*writer, 1), 0x11);
  for (std::uint8_t save = 2; save <= 6; ++save) EXPECT_EQ(contentOf(*writer, save), save);
  EXPECT_EQ(file(*crashed, "d/T.DB"), copy);
  // And the table goes on: its next saves make a journal of its own.
  write(*writer, 7, 0x70);
  commit(*writer);
  ASSERT_EQ(writer->close(), Status::Ok);
  EXPECT_EQ(file(*crashed, "d/T.DB")[format::blockOffset(kHeader, kBlock, 7) + kMark], 0x70);
}

TEST_F(PagerTest, AJournalThatCannotBeReadIsSetAsideAndAnEmptyOneRemoved) {
  makeTable(3);
  const auto db = file(fs_, "d/T.DB");
  fs_.putFile("d/T.JNL", std::vector<std::uint8_t>(9000, 0));
  {
    auto pager = open();
    EXPECT_EQ(pager->notice().kind, JournalNotice::Kind::None);
    EXPECT_FALSE(fs_.exists("d/T.JNL"));
  }
  std::vector<std::uint8_t> other(5000, 0x3C);
  fs_.putFile("d/T.JNL", other);
  auto pager = open();
  EXPECT_EQ(pager->notice().kind, JournalNotice::Kind::SetAside);
  EXPECT_EQ(pager->notice().reason, JournalNotice::Reason::Unreadable);
  EXPECT_EQ(file(fs_, "d/" + pager->notice().setAsideName), other);
  EXPECT_EQ(file(fs_, "d/T.DB"), db);
}

// The journal of the engine before this one: records of whole blocks and lengths, the
// table file written after each. Left by a crash, it is replayed as that engine did.
TEST_F(PagerTest, AJournalOfThePreviousVersionIsReplayed) {
  makeTable(4);
  std::vector<std::uint8_t> block(kBlock, 0x5E);
  format::setNext(block.data(), 0);
  format::setPrev(block.data(), 4);
  format::setRecordCount(block.data(), kRecords, kRecord);
  std::vector<std::uint8_t> head = file(fs_, "d/T.DB");
  head.resize(format::kCounterBytes);
  putLe16(head.data() + format::at::kFileBlocks, 5);
  const std::uint64_t end = format::fileLength(kHeader, kBlock, 5);
  std::vector<std::uint8_t> journal = encodeLegacyJournalRecord(
      {{JournalFile::Data, false, 0, head.data(), head.size()},
       {JournalFile::Data, false, format::blockOffset(kHeader, kBlock, 5), block.data(), 500},
       {JournalFile::Data, true, end, nullptr, 0}},
      1234, 1);
  fs_.putFile("d/T.JNL", journal);
  {
    auto reader = open(Access::ReadOnly);
    EXPECT_EQ(reader->notice().kind, JournalNotice::Kind::SeenThrough);
    EXPECT_EQ(reader->notice().saves, 1u);
  }
  auto pager = open();
  EXPECT_EQ(pager->notice().kind, JournalNotice::Kind::Replayed);
  EXPECT_EQ(pager->notice().saves, 1u);
  EXPECT_EQ(pager->blockCount(PageFile::Data), 5);
  EXPECT_EQ(contentOf(*pager, 5), 0x5E);
  EXPECT_EQ(file(fs_, "d/T.DB").size(), end);
  EXPECT_FALSE(fs_.exists("d/T.JNL"));
}

}  // namespace
// The state list is checked, not only written down: a count of held bytes that no held
// block accounts for is named, and in builds that check, stops the next step.
TEST(PagerStateTest, ABrokenInvariantIsNamedAndStopsTheNextStep) {
  MemoryFileSystem fs;
  Pager::Impl pager(fs, tableFileFormat(), Pager::Names{"d", "T.DB", "T.PX", "T.JNL"},
                    Access::ReadWrite, {});
  using Check = Pager::Impl::Check;
  EXPECT_EQ(pager.problem(Check::StateAndPages), nullptr);
  pager.cache.heldBytes = kBlock;
  EXPECT_EQ(pager.problem(Check::State), nullptr) << "the pages are looked at only when asked";
  EXPECT_STREQ(pager.problem(Check::StateAndPages), "the bytes of held blocks do not add up");
  if (kCheckState) {
    EXPECT_DEATH(pager.rollBack(), "the bytes of held blocks do not add up \\(roll back\\)");
  }
  pager.cache.heldBytes = 0;
}

}  // namespace paradox
