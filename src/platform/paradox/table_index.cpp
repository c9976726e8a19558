// The index policy: when the index file is trusted, read whole or a level at a time, and
// when it is rebuilt from the data; and how the tree goes back into the index file's
// blocks at a save.
#include <algorithm>
#include <cstring>

#include "platform/paradox/codec.h"
#include "platform/paradox/format.h"
#include "platform/paradox/table.h"

namespace paradox {
namespace {

// An index of up to this many blocks is read whole at open; a larger one a level at a time.
constexpr std::uint16_t kWholeIndexBlocks = 16;

// Paradox ends an index file where the last block's entries end, so only the start of the
// last block need be there.
bool indexFileLongEnough(const PxHeader& header, std::uint64_t length) {
  if (header.fileBlocks == 0) return length >= header.headerSize;
  return length >= format::blockOffset(header.headerSize, header.blockSize, header.fileBlocks) +
                       kBlockHeaderSize;
}

std::uint8_t blockCodeForKeys(int keyLength) {
  const int entry = keyLength + static_cast<int>(format::entry::kTail);
  if ((2048 - kBlockHeaderSize) / entry >= 4) return 2;
  if ((4096 - kBlockHeaderSize) / entry >= 4) return 4;
  return 0;
}

}  // namespace

// Walks the chain of data blocks as the table now stands (a block changed since the last
// save as it is in memory) and gives a leaf for each block that holds records, in chain
// order, and every block of the chain in `chain`: other programs leave blocks in it that
// hold none (pxlib after deleting rows).
Status Table::walkChain(std::vector<LeafEntry>* leaves, std::vector<std::uint16_t>* chain) {
  leaves->clear();
  chain->clear();
  const bool ordered = header_.keyed() && header_.sortOrder == kSortAscii;
  const int keyLength = header_.keyed() ? header_.keyLength : 0;
  const int capacity = header_.recordsPerBlock();
  // The header's chain words hold until a block changes; then the index knows the head.
  const bool asSaved = !pager_->hasChanges();
  std::vector<bool> visited(static_cast<std::size_t>(header_.fileBlocks) + 1, false);
  std::vector<std::uint8_t> scratch;
  std::vector<std::uint8_t> lastKey;
  std::uint32_t total = 0;
  std::uint16_t prev = 0;
  for (std::uint16_t n = asSaved ? header_.firstBlock : index_.firstBlock(); n != 0;) {
    if (n > header_.fileBlocks || visited[n])
      return damaged(n, "the chain of blocks loops or leaves the file here");
    visited[n] = true;
    // Read without keeping: a walk may run in the middle of a change, whose blocks the
    // cache must keep where they are.
    const std::uint8_t* image = nullptr;
    if (Status s = pager_->peek(PageFile::Data, n, &scratch, &image); s != Status::Ok) return s;
    const int used = format::addDataSizeOf(image);
    const bool empty = used == -header_.recordSize;
    if (!empty &&
        (used < 0 || used % header_.recordSize != 0 || used / header_.recordSize >= capacity)) {
      return damaged(n, "the block's count of records is out of range");
    }
    const int records = empty ? 0 : used / header_.recordSize + 1;
    if (format::prevOf(image) != prev)
      return damaged(n, "the block's link to the one before does not match the chain");
    if (ordered) {
      for (int i = 0; i < records; ++i) {
        const std::uint8_t* key = format::recordIn(image, i, header_.recordSize);
        if (!lastKey.empty() && std::memcmp(lastKey.data(), key, keyLength) >= 0)
          return damaged(n, "the block's keys are out of order");
        lastKey.assign(key, key + keyLength);
      }
    }
    if (records > 0) {
      const std::uint8_t* first = format::recordIn(image, 0, header_.recordSize);
      leaves->push_back(LeafEntry{n, std::vector<std::uint8_t>(first, first + keyLength),
                                  static_cast<std::uint32_t>(records)});
    }
    chain->push_back(n);
    total += static_cast<std::uint32_t>(records);
    prev = n;
    n = format::nextOf(image);
  }
  if (total != header_.numRecords)
    return damaged(-1, "the chain of blocks holds another count of records than the header");
  if (asSaved && (prev != header_.lastBlock || chain->size() != header_.blocksInUse))
    return damaged(-1, "the chain of blocks ends elsewhere than the header says");
  return Status::Ok;
}

// Takes the blocks of the chain that hold no records out of it, as it is held in memory,
// onto the free list: a save writes the chain so, and until then (or for a table open for
// reading) the blocks changed stay in memory. Block 1, which Paradox never frees, takes
// the records of a neighbour, which is freed instead, as when the engine empties it
// itself. The index is not built yet: every block reads as not in it.
Status Table::dropEmptyBlocks(const std::vector<std::uint16_t>& chain,
                              std::vector<LeafEntry>* leaves) {
  if (chain.size() == leaves->size()) return Status::Ok;
  const bool wasModified = modified_;
  std::vector<std::uint16_t> empty;
  for (std::uint16_t n : chain) {
    if (std::none_of(leaves->begin(), leaves->end(),
                     [n](const LeafEntry& leaf) { return leaf.block == n; })) {
      empty.push_back(n);
    }
  }
  if (leaves->empty()) {
    resetToEmpty();
  } else {
    auto one = std::find(empty.begin(), empty.end(), 1);
    if (one != empty.end()) {
      // The block after block 1 in the chain gives its records, or the one before it.
      const std::size_t at = std::find(chain.begin(), chain.end(), 1) - chain.begin();
      auto donor = std::find_if(leaves->begin(), leaves->end(), [&](const LeafEntry& leaf) {
        return std::find(chain.begin(), chain.end(), leaf.block) - chain.begin() >
               static_cast<long>(at);
      });
      if (donor == leaves->end()) --donor;
      std::uint8_t* from = nullptr;
      std::uint8_t* to = nullptr;
      if (Status s = loadFreeBlock(donor->block, &from); s != Status::Ok) return s;
      if (Status s = loadFreeBlock(1, &to); s != Status::Ok) return s;
      const int records = static_cast<int>(donor->count);
      std::memcpy(recordAt(to, 0), recordAt(from, 0),
                  static_cast<std::size_t>(records) * header_.recordSize);
      setCount(to, records);
      *one = donor->block;
      donor->block = 1;
    }
    for (std::size_t i = 0; i < leaves->size(); ++i) {
      const std::uint16_t n = (*leaves)[i].block;
      const std::uint16_t prev = i > 0 ? (*leaves)[i - 1].block : 0;
      const std::uint16_t next = i + 1 < leaves->size() ? (*leaves)[i + 1].block : 0;
      std::uint8_t* b = nullptr;
      if (Status s = loadFreeBlock(n, &b); s != Status::Ok) return s;
      format::setPrev(b, prev);
      format::setNext(b, next);
    }
    for (std::uint16_t n : empty) {
      std::uint8_t* b = nullptr;
      if (Status s = loadFreeBlock(n, &b); s != Status::Ok) return s;
      freeBlock(n, b);
    }
    header_.blocksInUse = static_cast<std::uint16_t>(leaves->size());
    header_.firstBlock = leaves->front().block;
    header_.lastBlock = leaves->back().block;
  }
  if (access_ == Access::ReadOnly) modified_ = wasModified;
  return Status::Ok;
}

// Unkeyed tables, and keyed ones whose keys collate in a way this engine does not know,
// are walked in chain order from an index kept in memory only.
Status Table::indexFromChain() {
  std::vector<LeafEntry> leaves;
  std::vector<std::uint16_t> chain;
  if (Status s = walkChain(&leaves, &chain); s != Status::Ok) return s;
  index_.reset(header_.keyed() ? header_.keyLength : 0, 4096, header_.fileBlocks);
  if (Status s = dropEmptyBlocks(chain, &leaves); s != Status::Ok) return s;
  index_.build(leaves);
  index_.clearDirty();
  pxHeader_ = PxHeader{};
  return Status::Ok;
}

Status Table::loadIndex() {
  if (!header_.keyed() || header_.sortOrder != kSortAscii) return indexFromChain();
  bool usable = false;
  // A journal's changes that were not applied to this index file (it was not the one the
  // journal was written with) leave it behind the data.
  if (pager_->hasIndexFile() && !pager_->notice().indexSkipped) {
    const std::uint64_t pxLength = pager_->fileLength(PageFile::Index);
    std::vector<std::uint8_t> bytes;
    std::size_t got = 0;
    if (Status s = pager_->readStart(PageFile::Index, kHeaderSize, &bytes, &got); s != Status::Ok)
      return s;
    bytes.resize(got);
    std::uint16_t headerSize = parseHeaderSize(bytes);
    if (headerSize >= format::kFixedPart && headerSize <= got) {
      bytes.resize(headerSize);
      usable = parsePxHeader(bytes, pxLength, header_, &pxHeader_) == Status::Ok &&
               pxHeader_.dbStamp == header_.stamp && pxHeader_.sortOrder == header_.sortOrder &&
               indexFileLongEnough(pxHeader_, pxLength);
    }
  }
  if (usable) layOutIndex();
  // An index file older than its data file may have missed changes made by another
  // program: it is compared with the chain before it is trusted.
  const bool seesJournal = pager_->seesJournal();
  const bool older = usable && !seesJournal && indexOlderThanData();
  if (usable && !older && !seesJournal && pxHeader_.levels >= 2 &&
      pxHeader_.fileBlocks > kWholeIndexBlocks) {
    // Kept in memory from the first use on: an open that only looks at another table holds
    // no more of this index than its header. The check of the whole file waits too (see
    // checkIndex): an open that finds one record costs what the look-up reads.
    indexDeferred_ = true;
    indexCheckPending_ = true;
    return Status::Ok;
  }
  return loadIndexFrom(usable, older);
}

// The index whose loading an open put off: its levels above the leaves, or the whole of it
// when they do not hold together (rebuilt when it does not either); then the cursor goes
// on the first record, where the open put it.
Status Table::resolveIndex() {
  if (!indexDeferred_) return failed_;
  indexDeferred_ = false;
  Status s = loadIndexLevels() ? Status::Ok : loadIndexFrom(true, false);
  if (s == Status::Ok) s = putCursorOnFirst();
  if (s != Status::Ok) failed_ = s;
  return s;
}

Status Table::loadIndexFrom(bool usable, bool older) {
  if (usable) {
    if (Status s = loadWholeIndex(&usable); s != Status::Ok) return s;
  }
  if (usable && older) {
    std::vector<LeafEntry> leaves;
    std::vector<std::uint16_t> chain;
    if (Status s = walkChain(&leaves, &chain); s != Status::Ok) return s;
    usable = chain.size() == leaves.size();
    for (const auto& leaf : leaves) {
      if (!index_.contains(leaf.block) || index_.countOf(leaf.block) != leaf.count ||
          std::memcmp(index_.firstKeyOf(leaf.block), leaf.key.data(), leaf.key.size()) != 0) {
        usable = false;
        break;
      }
    }
  }
  if (usable) return Status::Ok;
  return rebuildIndex();
}

bool Table::indexOlderThanData() {
  return pager_->modifiedAtOpen(PageFile::Index) < pager_->modifiedAtOpen(PageFile::Data);
}

// A large index is read a level at a time: the levels above the leaves now, each leaf
// when a look-up first needs it, so that an open reads a few blocks of it. A leaf is read
// in the middle of a look-up, which may hold data blocks: the cache is not trimmed then.
bool Table::loadIndexLevels() {
  auto readNode = [this](std::uint16_t number) -> const std::uint8_t* {
    if (number == 0 || number > pxHeader_.fileBlocks) return nullptr;
    const std::uint8_t* bytes = nullptr;
    return pager_->get(PageFile::Index, number, &bytes) == Status::Ok ? bytes : nullptr;
  };
  std::string problem;
  index_.reset(header_.keyLength, pxHeader_.blockSize, header_.fileBlocks);
  return index_.loadUpper(pxHeader_.root, pxHeader_.levels, pxHeader_.fileBlocks,
                          header_.fileBlocks, header_.numRecords, readNode, &problem) &&
         index_.firstBlock() == header_.firstBlock && !index_.damaged();
}

// Everything but a look-up needs the whole index: a partly read one is read whole and
// checked now (a damaged one is rebuilt from the data file, which nothing has changed
// while the index was partly read).
Status Table::completeIndex() {
  if (!index_.partial()) return Status::Ok;
  bool usable = false;
  Status s = loadWholeIndex(&usable);
  if (s == Status::Ok && !usable) s = rebuildIndex();
  if (s != Status::Ok) failed_ = s;
  return s;
}

// Reads the whole index file and checks it against the data file's header. No block is in
// use while it is read, so the cache is kept within its budget as it goes. The file is then
// checked whole: a damaged one the caller builds again from the data.
Status Table::loadWholeIndex(bool* usable) {
  indexCheckPending_ = false;
  index_.reset(header_.keyLength, pxHeader_.blockSize, header_.fileBlocks);
  auto readNode = [this](std::uint16_t number) -> const std::uint8_t* {
    if (number == 0 || number > pxHeader_.fileBlocks) return nullptr;
    pager_->trim();
    const std::uint8_t* bytes = nullptr;
    return pager_->get(PageFile::Index, number, &bytes) == Status::Ok ? bytes : nullptr;
  };
  std::string problem;
  *usable = index_.load(pxHeader_.root, pxHeader_.levels, pxHeader_.fileBlocks, pxHeader_.firstFree,
                        pxHeader_.firstBlock, header_.fileBlocks, readNode, &problem) &&
            agreesWithHeader(index_);
  return Status::Ok;
}

// What a loaded index must say of the data file that its header says too.
bool Table::agreesWithHeader(BlockIndex& index) const {
  return index.leafCount() == header_.blocksInUse && index.totalRecords() == header_.numRecords &&
         index.firstBlock() == header_.firstBlock && index.lastBlock() == header_.lastBlock &&
         index.entryCount() == pxHeader_.numEntries;
}

Status Table::checkIndex() { return checkWholeIndex(false); }

// A change needs the whole index anyway: the one checked is kept, so that it is not read a
// second time. A table open for reading refuses the change: nothing to check for it.
Status Table::checkIndexBeforeWriting() {
  if (access_ == Access::ReadOnly) return Status::Ok;
  return checkWholeIndex(true);
}

// The check of a large index that the open put off, on the index as the file holds it
// (nothing has changed it yet: every change runs the check first). Without `keepIt` the
// memory stays as it was: the levels the look-ups keep, not the whole index.
Status Table::checkWholeIndex(bool keepIt) {
  if (failed_ != Status::Ok) return failed_;
  if (!indexCheckPending_) return Status::Ok;
  indexCheckPending_ = false;
  BlockIndex whole;
  if (!wholeIndexHoldsTogether(&whole)) return mendUncheckedIndex();
  if (!keepIt) return Status::Ok;
  index_ = std::move(whole);
  if (!indexDeferred_) return Status::Ok;
  indexDeferred_ = false;
  Status s = putCursorOnFirst();
  if (s != Status::Ok) failed_ = s;
  return s;
}

// An index the check found not holding together goes the way a damaged one found at open
// went: read whole through the cache (a run the check could not read may read block by
// block) and, failing that, built again from the data, which the table then saves when it
// can, so that the next open finds a sound index.
Status Table::mendUncheckedIndex() {
  const bool cursorUnplaced = indexDeferred_;
  indexDeferred_ = false;
  Status s = loadIndexFrom(true, false);
  if (s == Status::Ok && cursorUnplaced) s = putCursorOnFirst();
  if (s != Status::Ok) return failed_ = s;
  if (!indexRebuilt_) return Status::Ok;
  // As after a block that disagreed: what a look-up or a field search held may name
  // blocks the old index got wrong.
  ++indexRepairs_;
  ++changes_;
  curRank_ = 0;
  return access_ == Access::ReadWrite ? save() : Status::Ok;
}

// The check of a large index that needs no data block: every block of the index file read
// once, and the tree they make checked (keys in order within and across its leaves, each
// level's counts and first keys those of the level below, the counts summing to the
// records of the data file) into `whole`.
bool Table::wholeIndexHoldsTogether(BlockIndex* whole) {
  // Read in long runs, in the file's order: a few reads, whatever order the tree's blocks
  // lie in.
  constexpr std::uint16_t kRunBlocks = 256;
  const std::size_t blockSize = pxHeader_.blockSize;
  std::vector<std::uint8_t> file(static_cast<std::size_t>(pxHeader_.fileBlocks) * blockSize);
  for (std::uint32_t first = 1; first <= pxHeader_.fileBlocks; first += kRunBlocks) {
    const auto count = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(kRunBlocks, pxHeader_.fileBlocks - first + 1));
    if (pager_->readRun(PageFile::Index, static_cast<std::uint16_t>(first), count,
                        file.data() + (first - 1) * blockSize) != Status::Ok)
      return false;
  }
  whole->reset(header_.keyLength, pxHeader_.blockSize, header_.fileBlocks);
  auto readNode = [this, &file, blockSize](std::uint16_t number) -> const std::uint8_t* {
    if (number == 0 || number > pxHeader_.fileBlocks) return nullptr;
    return file.data() + (number - 1) * blockSize;
  };
  std::string problem;
  return whole->load(pxHeader_.root, pxHeader_.levels, pxHeader_.fileBlocks, pxHeader_.firstFree,
                     pxHeader_.firstBlock, header_.fileBlocks, readNode, &problem) &&
         agreesWithHeader(*whole);
}

Status Table::rebuildIndex() {
  std::vector<LeafEntry> leaves;
  std::vector<std::uint16_t> chain;
  if (Status s = walkChain(&leaves, &chain); s != Status::Ok) return s;
  std::uint8_t code = blockCodeForKeys(header_.keyLength);
  if (code == 0) return Status::Corrupt;
  pxHeader_ = newPxHeader(pxName_, header_, code);
  index_.reset(header_.keyLength, pxHeader_.blockSize, header_.fileBlocks);
  if (Status s = dropEmptyBlocks(chain, &leaves); s != Status::Ok) return s;
  index_.build(leaves);
  indexCheckPending_ = false;  // the index is the data's now
  indexRebuilt_ = true;
  forgetProblem();  // what was wrong with the index file is mended
  indexRewrite_ = true;
  if (access_ == Access::ReadWrite) {
    if (Status s = pager_->createIndexFile(); s != Status::Ok) return s;
    layOutIndex();
    modified_ = true;
  }
  return Status::Ok;
}

Status Table::rekey(int keyFields) {
  if (keyFields < 1 || keyFields > static_cast<int>(header_.fields.size()))
    return Status::InvalidArgument;
  int keyLength = 0;
  for (int i = 0; i < keyFields; ++i) keyLength += header_.fields[i].size;
  std::uint8_t code = blockCodeForKeys(keyLength);
  if (code == 0) return Status::InvalidArgument;
  // Every record, sorted on the new key; two equal keys are a key violation.
  std::vector<std::vector<std::uint8_t>> records;
  if (header_.numRecords > 0) {
    if (Status s = first(); s != Status::Ok) return s;
    do {
      std::vector<std::uint8_t> record(header_.recordSize);
      if (Status s = read(record.data()); s != Status::Ok) return s;
      records.push_back(std::move(record));
    } while (next() == Status::Ok);
  }
  auto less = [keyLength](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return std::memcmp(a.data(), b.data(), keyLength) < 0;
  };
  std::sort(records.begin(), records.end(), less);
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (!less(records[i - 1], records[i])) return Status::KeyViolation;
  }
  header_.fileType = kFileKeyed;
  header_.keyFields = static_cast<std::uint16_t>(keyFields);
  header_.keyLength = static_cast<std::uint16_t>(keyLength);
  resetToEmpty();
  if (Status s = pager_->createIndexFile(); s != Status::Ok) return s;
  pxHeader_ = newPxHeader(pxName_, header_, code);
  layOutIndex();
  index_.reset(keyLength, pxHeader_.blockSize, 0);
  indexRewrite_ = true;
  for (const auto& record : records) {
    if (Status s = insert(record.data()); s != Status::Ok) return s;
  }
  return save();
}

// The index blocks the tree changed since the last save, each as it belongs in the file.
Status Table::storeIndexBlocks() {
  if (!header_.keyed()) return Status::Ok;
  const std::uint16_t blocks = index_.fileBlocks();
  std::vector<std::uint8_t> image;
  for (std::uint16_t n : index_.dirty()) {
    if (n == 0 || n > blocks) continue;
    if (n <= pager_->blockCount(PageFile::Index)) {
      std::uint8_t* bytes = nullptr;
      if (Status s = pager_->getForChange(PageFile::Index, n, &bytes); s != Status::Ok) return s;
      index_.serialize(n, &image);
      std::memcpy(bytes, image.data(), image.size());
    }
    // New blocks are added in order up to this one (every block past the file's end is
    // new, so in the set, but each is written as the tree has it all the same).
    while (pager_->blockCount(PageFile::Index) < n) {
      std::uint16_t added = 0;
      std::uint8_t* bytes = nullptr;
      if (Status s = pager_->allocate(PageFile::Index, &added, &bytes); s != Status::Ok) return s;
      index_.serialize(added, &image);
      std::memcpy(bytes, image.data(), image.size());
    }
    pager_->trim();
  }
  if (pager_->blockCount(PageFile::Index) > blocks) pager_->truncate(PageFile::Index, blocks);
  return Status::Ok;
}

}  // namespace paradox
