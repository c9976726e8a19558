// Records: the data blocks through the pager, moving, searching, inserting, updating and
// deleting.
#include <algorithm>
#include <cstring>

#include "platform/paradox/codec.h"
#include "platform/paradox/format.h"
#include "platform/paradox/table.h"

namespace paradox {

int Table::count(const std::uint8_t* block) const {
  return format::addDataSizeOf(block) / header_.recordSize + 1;
}

std::uint8_t* Table::recordAt(std::uint8_t* block, int index) const {
  return format::recordIn(block, index, header_.recordSize);
}

const std::uint8_t* Table::recordAt(const std::uint8_t* block, int index) const {
  return format::recordIn(block, index, header_.recordSize);
}

void Table::setCount(std::uint8_t* block, int records) const {
  format::setRecordCount(block, records, header_.recordSize);
}

int Table::prefixLength(int fieldCount) const {
  int length = 0;
  for (int i = 0; i < fieldCount; ++i) length += header_.fields[i].size;
  return length;
}

// A block first read from the disk must agree with what the index says of it; one the
// index does not name, or names otherwise, has the index built again from the data (a
// partly read one is read whole first), and the look-up that met it starts again.
Status Table::loadBlock(std::uint16_t number, const std::uint8_t** block, Pager::Use use) {
  if (!index_.contains(number) && index_.partial()) return blockDisagrees();
  bool fromDisk = false;
  // A block the file does not hold (cut short, or unreadable) leaves nothing to trust.
  if (Status s = pager_->get(PageFile::Data, number, block, &fromDisk, use); s != Status::Ok)
    return failed_ = s;
  if ((!fromDisk && index_.contains(number)) || agreesWithIndex(number, *block)) return Status::Ok;
  if (Status s = blockDisagrees(); s != Status::Ok) return s;
  // The index is the data's now. A block it still does not name was reached through a
  // wrong entry: the look-up that went there starts again.
  if (Status s = pager_->get(PageFile::Data, number, block); s != Status::Ok) return failed_ = s;
  if (!agreesWithIndex(number, *block))
    return damaged(number, "the block disagrees with the index");
  return Status::Ok;
}

// Whether a block just read is what the index says of it: its record count, its first
// key and its neighbours in the chain.
bool Table::agreesWithIndex(std::uint16_t number, const std::uint8_t* block) {
  if (!index_.contains(number)) return false;
  int used = format::addDataSizeOf(block);
  if (used < 0 || used % header_.recordSize != 0 ||
      used / header_.recordSize >= header_.recordsPerBlock()) {
    return false;
  }
  const BlockIndex::BlockFacts facts = index_.factsOf(number);
  return static_cast<std::uint32_t>(count(block)) == facts.count &&
         format::nextOf(block) == facts.next && format::prevOf(block) == facts.prev &&
         (!header_.keyed() ||
          std::memcmp(facts.firstKey, format::recordIn(block, 0, header_.recordSize),
                      header_.keyLength) == 0);
}

// A block that disagrees with a partly read index may as well be the index's fault: the
// look-up is made again over the whole index. A block that disagrees with the whole index
// means a damaged index file (the data blocks are checked as they are walked): the index
// is built again from the data blocks, as the table now stands, and the table goes on.
Status Table::blockDisagrees() {
  if (index_.partial()) {
    index_.markDamaged();
    return Status::Corrupt;
  }
  const bool fromFile = header_.keyed() && header_.sortOrder == kSortAscii;
  if (Status s = fromFile ? rebuildIndex() : indexFromChain(); s != Status::Ok) return failed_ = s;
  forgetProblem();  // the index is the data's now
  ++indexRepairs_;
  ++changes_;
  curRank_ = 0;
  return Status::Ok;
}

// Runs a look-up, which may read leaves of a partly read index; when one of them turns
// out damaged the answer is void, and the look-up is made again over the whole index
// (read and checked, or rebuilt).
template <typename Lookup>
Status Table::lookUp(Lookup lookup) {
  const std::uint32_t repairs = indexRepairs_;
  Status s = lookup();
  if (!index_.damaged() && indexRepairs_ == repairs) return s;
  if (Status c = completeIndex(); c != Status::Ok) return c;
  return lookup();
}

Status Table::loadBlockToChange(std::uint16_t number, std::uint8_t** block) {
  const std::uint8_t* read = nullptr;
  if (Status s = loadBlock(number, &read); s != Status::Ok) return s;
  modified_ = true;
  return pager_->getForChange(PageFile::Data, number, block);
}

// A free block is read only to be changed.
Status Table::loadFreeBlock(std::uint16_t number, std::uint8_t** block) {
  if (number == 0 || number > header_.fileBlocks || index_.contains(number))
    return failed_ = Status::Corrupt;
  modified_ = true;
  return pager_->getForChange(PageFile::Data, number, block);
}

Status Table::allocateBlock(std::uint16_t* number, std::uint8_t** block) {
  if (header_.firstFree != 0) {
    std::uint16_t n = header_.firstFree;
    std::uint8_t* b = nullptr;
    if (Status s = loadFreeBlock(n, &b); s != Status::Ok) return s;
    std::uint16_t following = format::nextOf(b);
    if (following > header_.fileBlocks || following == n) return failed_ = Status::Corrupt;
    header_.firstFree = following;
    std::memset(b, 0, header_.blockSize);
    *number = n;
    *block = b;
    return Status::Ok;
  }
  if (header_.fileBlocks == format::kBlockNumberLimit) return Status::TableFull;
  std::uint16_t n = 0;
  if (Status s = pager_->allocate(PageFile::Data, &n, block); s != Status::Ok) return s;
  if (n != header_.fileBlocks + 1) return failed_ = Status::Corrupt;
  header_.fileBlocks = n;
  modified_ = true;
  *number = n;
  return Status::Ok;
}

void Table::freeBlock(std::uint16_t number, std::uint8_t* block) {
  format::setNext(block, header_.firstFree);
  format::setRecordCount(block, 0, header_.recordSize);
  header_.firstFree = number;
  modified_ = true;
}

std::uint32_t Table::rankOf(std::uint16_t block, int index) const {
  return index_.recordsBefore(block) + static_cast<std::uint32_t>(index) + 1;
}

Status Table::moveTo(std::uint16_t block, int index) {
  curBlock_ = block;
  curIndex_ = index;
  curRank_ = 0;
  return Status::Ok;
}

// The record after (block, index) in key order; EndOfTable after the last.
Status Table::stepForward(std::uint16_t* block, int* index) {
  const std::uint8_t* b = nullptr;
  if (Status s = loadBlock(*block, &b, Pager::Use::Walk); s != Status::Ok) return s;
  if (*index + 1 < count(b)) {
    ++*index;
    return Status::Ok;
  }
  std::uint16_t following = format::nextOf(b);
  if (following == 0) return Status::EndOfTable;
  *block = following;
  *index = 0;
  return Status::Ok;
}

Status Table::moveFirst() {
  if (failed_ != Status::Ok) return failed_;
  pager_->trim();
  if (index_.empty()) return Status::EmptyTable;
  return lookUp([this] {
    moveTo(index_.firstBlock(), 0);
    curRank_ = 1;
    return Status::Ok;
  });
}

Status Table::moveNext() {
  if (failed_ != Status::Ok) return failed_;
  pager_->trim();
  if (index_.empty()) return Status::EmptyTable;
  if (curBlock_ == 0) return first();
  if (Status s = completeIndex(); s != Status::Ok) return s;
  std::uint16_t block = curBlock_;
  int index = curIndex_;
  Status s = stepForward(&block, &index);
  if (s != Status::Ok) return s;
  // A walk keeps count of its position, so that asking for it costs nothing.
  std::uint32_t rank = curRank_;
  moveTo(block, index);
  curRank_ = rank != 0 ? rank + 1 : 0;
  return Status::Ok;
}

Status Table::readCurrent(std::uint8_t* record) {
  if (failed_ != Status::Ok) return failed_;
  pager_->trim();
  if (index_.empty()) return Status::EmptyTable;
  if (curBlock_ == 0) return Status::EndOfTable;
  return lookUp([this, record] {
    const std::uint8_t* b = nullptr;
    if (Status s = loadBlock(curBlock_, &b, Pager::Use::Walk); s != Status::Ok) return s;
    std::memcpy(record, recordAt(b, curIndex_), header_.recordSize);
    return Status::Ok;
  });
}

Status Table::currentPosition(std::uint32_t* number) {
  if (failed_ != Status::Ok) return failed_;
  if (index_.empty()) return Status::EmptyTable;
  if (curBlock_ == 0) return Status::EndOfTable;
  if (Status s = completeIndex(); s != Status::Ok) return s;
  if (curRank_ == 0) curRank_ = rankOf(curBlock_, curIndex_);
  *number = curRank_;
  return Status::Ok;
}

// The first record whose first `prefix` key bytes are not below `key`; block 0 when
// every record is below it.
Status Table::lowerBound(const std::uint8_t* key, int prefix, std::uint16_t* block, int* index) {
  // A search for a key near the last one (a walk of another table in the same order) finds
  // it in the current block, at hand, when that block's first record is below the key and
  // its last is not: the index is not asked.
  const std::uint8_t* b = curBlock_ != 0 ? pager_->ifCached(PageFile::Data, curBlock_) : nullptr;
  if (b != nullptr && count(b) > 0 && compareKeys(recordAt(b, 0), key, prefix) < 0 &&
      compareKeys(recordAt(b, count(b) - 1), key, prefix) >= 0) {
    *block = curBlock_;
  } else {
    *block = index_.blockForLowerBound(key, prefix);
    if (*block == 0) return Status::Ok;
    if (Status s = loadBlock(*block, &b); s != Status::Ok) return s;
  }
  int lo = 0, hi = count(b);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (compareKeys(recordAt(b, mid), key, prefix) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < count(b)) {
    *index = lo;
    return Status::Ok;
  }
  *block = format::nextOf(b);
  *index = 0;
  return Status::Ok;
}

Status Table::locate(const std::uint8_t* key, std::uint16_t* block, int* index, bool* found) {
  *found = false;
  // A key above every record (a table filled in key order) belongs after the last one: the
  // last block, at hand, says so without a descent of the index.
  const std::uint16_t last = index_.lastBlock();
  const std::uint8_t* tail = last != 0 ? pager_->ifCached(PageFile::Data, last) : nullptr;
  if (tail != nullptr && count(tail) > 0 &&
      compareKeys(recordAt(tail, count(tail) - 1), key, header_.keyLength) < 0) {
    *block = last;
    *index = count(tail);
    return Status::Ok;
  }
  *block = index_.blockForInsert(key);
  if (*block == 0) return Status::Ok;
  const std::uint8_t* b = nullptr;
  if (Status s = loadBlock(*block, &b); s != Status::Ok) return s;
  int lo = 0, hi = count(b);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (compareKeys(recordAt(b, mid), key, header_.keyLength) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  *index = lo;
  *found = lo < count(b) && compareKeys(recordAt(b, lo), key, header_.keyLength) == 0;
  // A key above every record of the block belongs here only if the next block starts
  // above it, as the index says: reading that block checks what the index says of it.
  const std::uint16_t following = format::nextOf(b);
  if (lo == count(b) && following != 0) {
    const std::uint8_t* next = nullptr;
    if (Status s = loadBlock(following, &next); s != Status::Ok) return s;
  }
  return Status::Ok;
}

Status Table::seekKey(const std::uint8_t* record, int fieldCount, bool afterCurrent) {
  if (failed_ != Status::Ok) return failed_;
  pager_->trim();
  if (fieldCount < 1 || fieldCount > static_cast<int>(header_.fields.size()))
    return Status::InvalidArgument;
  if (!header_.keyed() || fieldCount > header_.keyFields || header_.sortOrder != kSortAscii) {
    // Without an index that orders these fields, look at every record.
    if (fieldCount == 1) return searchField(record, 0, afterCurrent);
    if (Status s = completeIndex(); s != Status::Ok) return s;
    const int prefix = prefixLength(fieldCount);
    if (index_.empty()) return Status::NotFound;
    return walkFor(0, prefix, record, afterCurrent);
  }
  const int prefix = prefixLength(fieldCount);
  return lookUp(
      [this, record, prefix, afterCurrent] { return seekPrefix(record, prefix, afterCurrent); });
}

// The first record whose first `prefix` key bytes equal `key`, or the first such after
// the current record.
Status Table::seekPrefix(const std::uint8_t* key, int prefix, bool afterCurrent) {
  if (index_.empty()) return Status::NotFound;
  bool fromCurrent = false;
  const std::uint8_t* current = nullptr;
  if (afterCurrent && curBlock_ != 0) {
    // Keys are unique and in order: when the current record's prefix is not below `key`,
    // the first match lies at or before it, so the next one can only follow it.
    if (Status s = loadBlock(curBlock_, &current); s != Status::Ok) return s;
    fromCurrent = compareKeys(recordAt(current, curIndex_), key, prefix) >= 0;
  }
  std::uint16_t block = 0;
  int index = 0;
  if (fromCurrent && curIndex_ + 1 < count(current)) {
    // The next record is in the block at hand, as it most often is.
    if (std::memcmp(recordAt(current, curIndex_ + 1), key, prefix) != 0) return Status::NotFound;
    return moveTo(curBlock_, curIndex_ + 1);
  }
  if (fromCurrent) {
    block = curBlock_;
    index = curIndex_;
    Status s = stepForward(&block, &index);
    if (s == Status::EndOfTable) return Status::NotFound;
    if (s != Status::Ok) return s;
  } else {
    if (Status s = lowerBound(key, prefix, &block, &index); s != Status::Ok) return s;
    if (block == 0) return Status::NotFound;
  }
  const std::uint8_t* b = nullptr;
  if (Status s = loadBlock(block, &b); s != Status::Ok) return s;
  if (std::memcmp(recordAt(b, index), key, prefix) != 0) return Status::NotFound;
  return moveTo(block, index);
}

Status Table::seekField(const std::uint8_t* record, int field, bool afterCurrent) {
  if (failed_ != Status::Ok) return failed_;
  pager_->trim();
  if (field < 0 || field >= static_cast<int>(header_.fields.size())) return Status::InvalidArgument;
  if (field == 0 && header_.keyed() && header_.sortOrder == kSortAscii) {
    return searchKey(record, 1, afterCurrent);
  }
  if (Status s = completeIndex(); s != Status::Ok) return s;
  if (index_.empty()) return Status::NotFound;
  const Field& f = header_.fields[field];
  const std::uint8_t* wanted = record + f.offset;
  // The records that match are found by one scan of the file in its own order, where a
  // walk in key order would read block after block scattered through it; the next search
  // for the same value finds them at hand.
  const bool known = matchField_ == field && matchChanges_ == changes_ &&
                     std::memcmp(matchValue_.data(), wanted, f.size) == 0;
  if (!known) {
    bool whole = false;
    if (Status s = scanForField(field, wanted, &whole); s != Status::Ok) return s;
    // A block that does not agree with the index: the walk finds out what is wrong.
    if (!whole) return walkFor(f.offset, f.size, wanted, afterCurrent);
  }
  const std::uint32_t after = afterCurrent && curBlock_ != 0 ? rankOf(curBlock_, curIndex_) : 0;
  auto next =
      std::upper_bound(matches_.begin(), matches_.end(), after,
                       [](std::uint32_t rank, const FieldMatch& m) { return rank < m.rank; });
  if (next == matches_.end()) return Status::NotFound;
  moveTo(next->block, next->index);
  curRank_ = next->rank;
  return Status::Ok;
}

// Reads the whole data file in runs of blocks and keeps every record whose field holds the
// value, in key order. `whole` false: a block disagreed with the index, nothing is kept.
Status Table::scanForField(int field, const std::uint8_t* wanted, bool* whole) {
  const Field& f = header_.fields[field];
  *whole = false;
  matchField_ = -1;
  matches_.clear();
  bool agreed = false;
  const auto matching = [&](std::uint16_t number, const std::uint8_t* b) {
    std::uint32_t before = 0;
    bool counted = false;
    const int records = count(b);
    for (int i = 0; i < records; ++i) {
      if (std::memcmp(recordAt(b, i) + f.offset, wanted, f.size) != 0) continue;
      if (!counted) {
        before = index_.recordsBefore(number);
        counted = true;
      }
      matches_.push_back({before + static_cast<std::uint32_t>(i) + 1, number, i});
    }
    return true;
  };
  if (Status s = scanBlocks(matching, &agreed); s != Status::Ok) return s;
  if (!agreed) {
    matches_.clear();
    return Status::Ok;
  }
  std::sort(matches_.begin(), matches_.end(),
            [](const FieldMatch& a, const FieldMatch& b) { return a.rank < b.rank; });
  matchField_ = field;
  matchValue_.assign(wanted, wanted + f.size);
  matchChanges_ = changes_;
  *whole = true;
  return Status::Ok;
}

// A search as a walk in key order, from the first record or the one after the current: the
// first record whose `length` bytes from `offset` equal `wanted`.
Status Table::walkFor(int offset, int length, const std::uint8_t* wanted, bool afterCurrent) {
  return lookUp([&] {
    std::uint16_t block = index_.firstBlock();
    int index = 0;
    if (afterCurrent && curBlock_ != 0) {
      block = curBlock_;
      index = curIndex_;
      Status s = stepForward(&block, &index);
      if (s == Status::EndOfTable) return Status::NotFound;
      if (s != Status::Ok) return s;
    }
    for (;;) {
      pager_->trim();
      const std::uint8_t* b = nullptr;
      if (Status s = loadBlock(block, &b, Pager::Use::Walk); s != Status::Ok) return s;
      const int records = count(b);
      for (int i = index; i < records; ++i) {
        if (std::memcmp(recordAt(b, i) + offset, wanted, length) == 0) return moveTo(block, i);
      }
      block = format::nextOf(b);
      index = 0;
      if (block == 0) return Status::NotFound;
    }
  });
}

Status Table::linkAfter(std::uint16_t existing, std::uint8_t* existingBlock, std::uint16_t added,
                        std::uint8_t* addedBlock) {
  // Every block is read before any changes, as a read may find the index damaged and
  // build it again from the blocks as they stand.
  std::uint16_t following = format::nextOf(existingBlock);
  std::uint8_t* f = nullptr;
  if (following != 0) {
    if (Status s = loadBlockToChange(following, &f); s != Status::Ok) return s;
  }
  format::setNext(addedBlock, following);
  format::setPrev(addedBlock, existing);
  format::setNext(existingBlock, added);
  if (f != nullptr) {
    format::setPrev(f, added);
  }
  return Status::Ok;
}

Status Table::placeRecord(std::uint16_t number, int at, const std::uint8_t* record) {
  std::uint8_t* b = nullptr;
  if (Status s = loadBlockToChange(number, &b); s != Status::Ok) return s;
  const int records = count(b);
  const int capacity = header_.recordsPerBlock();
  const int size = header_.recordSize;
  const int keyLength = header_.keyed() ? header_.keyLength : 0;
  if (records < capacity) {
    std::uint8_t* slot = recordAt(b, at);
    std::memmove(slot + size, slot, static_cast<std::size_t>(records - at) * size);
    std::memcpy(slot, record, size);
    setCount(b, records + 1);
    index_.addCount(number, 1);
    if (at == 0 && keyLength > 0) index_.setFirstKey(number, recordAt(b, 0));
    return moveTo(number, at);
  }
  // Full. After the last record of the last block a new block follows. Elsewhere a
  // neighbour with room takes some records first, which keeps blocks fuller than
  // splitting alone would; only when both neighbours are full does the block split.
  const bool atEnd = format::nextOf(b) == 0 && at == records;
  if (!atEnd) {
    bool shared = false;
    if (Status s = shareWithNeighbour(number, at, record, &shared); s != Status::Ok || shared)
      return s;
    if (Status s = loadBlockToChange(number, &b); s != Status::Ok) return s;
  }
  std::uint16_t added = 0;
  std::uint8_t* a = nullptr;
  if (Status s = allocateBlock(&added, &a); s != Status::Ok) return s;
  if (Status s = loadBlockToChange(number, &b); s != Status::Ok) return s;
  if (Status s = linkAfter(number, b, added, a); s != Status::Ok) return s;
  if (atEnd) {
    std::memcpy(recordAt(a, 0), record, size);
    setCount(a, 1);
    index_.insertAfter(number, added, recordAt(a, 0), 1);
    return moveTo(added, 0);
  }
  const int mid = records / 2;
  const int moved = records - mid;
  std::memcpy(recordAt(a, 0), recordAt(b, mid), static_cast<std::size_t>(moved) * size);
  setCount(a, moved);
  setCount(b, mid);
  index_.addCount(number, -moved);
  index_.insertAfter(number, added, recordAt(a, 0), static_cast<std::uint32_t>(moved));
  return at <= mid ? placeRecord(number, at, record) : placeRecord(added, at - mid, record);
}

// Inserts `record` at `at` of the full block `number` by moving records into the next or
// the previous block when one has room. `shared` tells whether it did.
Status Table::shareWithNeighbour(std::uint16_t number, int at, const std::uint8_t* record,
                                 bool* shared) {
  *shared = false;
  std::uint8_t* b = nullptr;
  if (Status s = loadBlockToChange(number, &b); s != Status::Ok) return s;
  const int size = header_.recordSize;
  const int capacity = header_.recordsPerBlock();
  const int records = count(b);
  const bool keyed = header_.keyed();
  for (int side = 0; side < 2; ++side) {
    std::uint16_t other = side == 0 ? format::nextOf(b) : format::prevOf(b);
    if (other == 0) continue;
    std::uint8_t* o = nullptr;
    if (Status s = loadBlockToChange(other, &o); s != Status::Ok) return s;
    if (Status s = loadBlockToChange(number, &b); s != Status::Ok) return s;
    const int otherRecords = count(o);
    const int room = capacity - otherRecords;
    if (room <= 0) continue;
    const int moved = (room + 1) / 2;
    // The block's records with the new one in its place.
    std::vector<std::uint8_t> all(static_cast<std::size_t>(records + 1) * size);
    std::memcpy(all.data(), recordAt(b, 0), static_cast<std::size_t>(at) * size);
    std::memcpy(all.data() + static_cast<std::size_t>(at) * size, record, size);
    std::memcpy(all.data() + static_cast<std::size_t>(at + 1) * size, recordAt(b, at),
                static_cast<std::size_t>(records - at) * size);
    const int kept = records + 1 - moved;
    if (side == 0) {
      // The last records go to the front of the next block.
      std::memmove(recordAt(o, moved), recordAt(o, 0),
                   static_cast<std::size_t>(otherRecords) * size);
      std::memcpy(recordAt(o, 0), all.data() + static_cast<std::size_t>(kept) * size,
                  static_cast<std::size_t>(moved) * size);
      std::memcpy(recordAt(b, 0), all.data(), static_cast<std::size_t>(kept) * size);
    } else {
      // The first records go to the end of the previous block.
      std::memcpy(recordAt(o, otherRecords), all.data(), static_cast<std::size_t>(moved) * size);
      std::memcpy(recordAt(b, 0), all.data() + static_cast<std::size_t>(moved) * size,
                  static_cast<std::size_t>(kept) * size);
    }
    setCount(o, otherRecords + moved);
    setCount(b, kept);
    index_.addCount(number, 1 - moved);
    index_.addCount(other, moved);
    if (keyed) {
      index_.setFirstKey(number, recordAt(b, 0));
      index_.setFirstKey(other, recordAt(o, 0));
    }
    *shared = true;
    if (side == 0) return at < kept ? moveTo(number, at) : moveTo(other, at - kept);
    return at < moved ? moveTo(other, otherRecords + at) : moveTo(number, at - moved);
  }
  return Status::Ok;
}

Status Table::insertRecord(const std::uint8_t* record) {
  if (failed_ != Status::Ok) return failed_;
  if (access_ == Access::ReadOnly) return Status::ReadOnly;
  if (Status s = completeIndex(); s != Status::Ok) return s;
  pager_->trim();
  if (index_.empty()) {
    std::uint16_t number = 0;
    std::uint8_t* b = nullptr;
    if (Status s = allocateBlock(&number, &b); s != Status::Ok) return s;
    std::memcpy(recordAt(b, 0), record, header_.recordSize);
    setCount(b, 1);
    index_.insertFirst(number, record, 1);
    ++header_.numRecords;
    return moveTo(number, 0);
  }
  std::uint16_t block = 0;
  int at = 0;
  if (header_.keyed()) {
    bool found = false;
    if (Status s = lookUp([&] { return locate(record, &block, &at, &found); }); s != Status::Ok)
      return s;
    if (found) return Status::KeyViolation;
  } else {
    block = index_.lastBlock();
    at = static_cast<int>(index_.countOf(block));
  }
  Status s = placeRecord(block, at, record);
  if (s == Status::Ok) ++header_.numRecords;
  return s;
}

Status Table::currentBlockToChange(std::uint8_t** block) {
  if (failed_ != Status::Ok) return failed_;
  if (access_ == Access::ReadOnly) return Status::ReadOnly;
  if (Status s = completeIndex(); s != Status::Ok) return s;
  pager_->trim();
  if (index_.empty()) return Status::EmptyTable;
  if (curBlock_ == 0) return Status::EndOfTable;
  return loadBlockToChange(curBlock_, block);
}

Status Table::updateRecord(const std::uint8_t* record) {
  std::uint8_t* b = nullptr;
  if (Status s = currentBlockToChange(&b); s != Status::Ok) return s;
  std::uint8_t* current = recordAt(b, curIndex_);
  if (!header_.keyed() || std::memcmp(current, record, header_.keyLength) == 0) {
    std::memcpy(current, record, header_.recordSize);
    return Status::Ok;
  }
  // A new key moves the record: the new one goes in first, so that a failure leaves the
  // table as it was; then the old one goes.
  std::vector<std::uint8_t> oldKey(current, current + header_.keyLength);
  if (Status s = insert(record); s != Status::Ok) return s;
  std::uint16_t block = 0;
  int index = 0;
  bool found = false;
  if (Status s = lookUp([&] { return locate(oldKey.data(), &block, &index, &found); });
      s != Status::Ok)
    return s;
  if (!found) return failed_ = Status::Corrupt;
  moveTo(block, index);
  if (Status s = erase(); s != Status::Ok) return s;
  if (Status s = lookUp([&] { return locate(record, &block, &index, &found); }); s != Status::Ok)
    return s;
  if (!found) return failed_ = Status::Corrupt;
  return moveTo(block, index);
}

Status Table::eraseCurrent() {
  std::uint8_t* b = nullptr;
  if (Status s = currentBlockToChange(&b); s != Status::Ok) return s;
  const int records = count(b);
  const int size = header_.recordSize;
  if (header_.numRecords == 1) {
    resetToEmpty();
    return Status::Ok;
  }
  if (records == 1) return removeEmptyBlock(curBlock_);
  --header_.numRecords;
  std::uint8_t* slot = recordAt(b, curIndex_);
  std::memmove(slot, slot + size, static_cast<std::size_t>(records - curIndex_ - 1) * size);
  setCount(b, records - 1);
  index_.addCount(curBlock_, -1);
  if (curIndex_ == 0 && header_.keyed()) index_.setFirstKey(curBlock_, recordAt(b, 0));
  if (curIndex_ < records - 1) return Status::Ok;
  std::uint16_t following = format::nextOf(b);
  if (following != 0) return moveTo(following, 0);
  return moveTo(curBlock_, records - 2);
}

// The only record of the block goes, and the block with it. Block 1 is never freed: it
// takes over the records of a neighbour, and the neighbour is freed instead. Every block
// is read before anything changes, as a read may find the index damaged and build it
// again from the blocks as they stand.
Status Table::removeEmptyBlock(std::uint16_t number) {
  std::uint8_t* b = nullptr;
  if (Status s = loadBlockToChange(number, &b); s != Status::Ok) return s;
  std::uint16_t following = format::nextOf(b);
  std::uint16_t preceding = format::prevOf(b);
  const int size = header_.recordSize;
  if (number == 1) {
    std::uint16_t donor = following != 0 ? following : preceding;
    std::uint8_t* d = nullptr;
    if (Status s = loadBlockToChange(donor, &d); s != Status::Ok) return s;
    std::uint16_t outer = donor == following ? format::nextOf(d) : format::prevOf(d);
    std::uint8_t* o = nullptr;
    if (outer != 0) {
      if (Status s = loadBlockToChange(outer, &o); s != Status::Ok) return s;
    }
    if (Status s = loadBlockToChange(number, &b); s != Status::Ok) return s;
    --header_.numRecords;
    const int moved = count(d);
    std::memcpy(recordAt(b, 0), recordAt(d, 0), static_cast<std::size_t>(moved) * size);
    setCount(b, moved);
    if (donor == following) {
      format::setNext(b, outer);
    } else {
      format::setPrev(b, outer);
    }
    if (o != nullptr) {
      if (donor == following) {
        format::setPrev(o, number);
      } else {
        format::setNext(o, number);
      }
    }
    index_.remove(donor);
    index_.addCount(number, moved - 1);
    if (header_.keyed()) index_.setFirstKey(number, recordAt(b, 0));
    if (Status s = loadFreeBlock(donor, &d); s != Status::Ok) return s;
    freeBlock(donor, d);
    return donor == following ? moveTo(number, 0) : moveTo(number, moved - 1);
  }
  std::uint8_t* p = nullptr;
  std::uint8_t* f = nullptr;
  if (preceding != 0) {
    if (Status s = loadBlockToChange(preceding, &p); s != Status::Ok) return s;
  }
  if (following != 0) {
    if (Status s = loadBlockToChange(following, &f); s != Status::Ok) return s;
  }
  --header_.numRecords;
  if (p != nullptr) {
    format::setNext(p, following);
  }
  if (f != nullptr) {
    format::setPrev(f, preceding);
  }
  index_.remove(number);
  if (Status s = loadFreeBlock(number, &b); s != Status::Ok) return s;
  freeBlock(number, b);
  if (following != 0) return moveTo(following, 0);
  return moveTo(preceding, static_cast<int>(index_.countOf(preceding)) - 1);
}

// Every operation finds the index read, when the open put that off; every change finds it
// checked whole first.
Status Table::first() {
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  return moveFirst();
}
Status Table::next() {
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  return moveNext();
}
Status Table::read(std::uint8_t* record) {
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  return readCurrent(record);
}
Status Table::position(std::uint32_t* number) {
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  return currentPosition(number);
}
Status Table::searchKey(const std::uint8_t* record, int fieldCount, bool afterCurrent) {
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  return seekKey(record, fieldCount, afterCurrent);
}
Status Table::searchField(const std::uint8_t* record, int field, bool afterCurrent) {
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  return seekField(record, field, afterCurrent);
}
Status Table::insert(const std::uint8_t* record) {
  if (Status s = checkIndexBeforeWriting(); s != Status::Ok) return s;
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  ++changes_;
  return insertRecord(record);
}
Status Table::update(const std::uint8_t* record) {
  if (Status s = checkIndexBeforeWriting(); s != Status::Ok) return s;
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  ++changes_;
  return updateRecord(record);
}
Status Table::erase() {
  if (Status s = checkIndexBeforeWriting(); s != Status::Ok) return s;
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  ++changes_;
  return eraseCurrent();
}

}  // namespace paradox
