// One open Paradox table: NAME.DB with, when keyed, its primary index NAME.PX.
//
// Records live in Paradox's own block structure and are changed in place: an insert goes
// into the block of its predecessor in key order (a full block splits, or a new block
// follows the last), a delete closes the gap (an empty block goes on the free list), and
// the index tree is kept in step. Only the header and the index are read at open (of a
// large index only the levels above its leaves: look-ups read the leaves they reach, and
// any other use reads the rest; its whole file is checked by checkIndex, or before the
// first change); data blocks are read when first needed. Each block first
// read is checked against the index's entry for it (its count, first key and neighbours):
// an index that disagrees is built again from the data, and the look-up that met it starts
// again. The blocks, their
// cache, the files and the journal that makes each save atomic and durable are the
// pager's (pager.h); the table keeps the cursor, the records, the index and its policy.
//
// A Table has one current record, as a Paradox table handle has: open puts it on the
// first record, and every move, search, insert, update and delete sets it.
#ifndef TUNEBOX_PLATFORM_PARADOX_TABLE_H_
#define TUNEBOX_PLATFORM_PARADOX_TABLE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/paradox/block_index.h"
#include "platform/paradox/file_layer.h"
#include "platform/paradox/header.h"
#include "platform/paradox/pager.h"
#include "platform/paradox/status.h"

namespace paradox {

// Block size (KiB) of the data files this engine creates: 65,535 blocks of 4 KiB hold
// 1.3 million 102-byte rows even when every block is only half full.
inline constexpr std::uint8_t kCreatedBlockCode = 4;

class Table {
 public:
  // Creates an empty, unkeyed table NAME.DB (in capitals), replacing any table of that name.
  static Status create(FileSystem& fs, const std::string& directory, const std::string& name,
                       const std::vector<NewField>& fields);
  // Keys a closed table on its first `keyFields` fields and writes its index.
  static Status addPrimaryKey(FileSystem& fs, const std::string& directory, const std::string& name,
                              int keyFields);
  static Status open(FileSystem& fs, const std::string& directory, const std::string& name,
                     Access access, std::unique_ptr<Table>* table);
  // `journal`, when given, is what the open did about a journal beside the table (set
  // even when the open then fails: a journal may have been set aside first).
  static Status open(FileSystem& fs, const std::string& directory, const std::string& name,
                     Access access, const PagerOptions& options, std::unique_ptr<Table>* table,
                     JournalNotice* journal = nullptr);
  static Status remove(FileSystem& fs, const std::string& directory, const std::string& name);
  // The file name of NAME.DB found regardless of letter case.
  static bool find(FileSystem& fs, const std::string& directory, const std::string& name,
                   std::string* fileName);
  // A name the operations above take: 1 to 64 bytes, not starting with a dot, with no
  // control byte and none of / \ : * ? (no path, and nothing a DOS file name cannot hold).
  // The others refuse any other name.
  static bool isValidName(const std::string& name);

  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();  // releases the files; unsaved changes are lost, as in a crash

  Status save();
  Status close();  // saves, then releases the files and the lock
  // Writes the blocks changed since the last save out of memory, to be the first let go
  // (Pager::writeOut): for a table just filled in key order, which is read next once, in
  // that order, beside tables whose blocks are worth keeping. They count at the next save.
  void writeOutChanges();
  // Makes ready for the first save what it needs on the disk (the journal), so that a
  // table that cannot be saved is known at once.
  Status prepareSaves();

  const std::string& fileName() const { return dbName_; }  // NAME.DB as it is spelt on disk
  const DbHeader& header() const { return header_; }
  const std::vector<Field>& fields() const { return header_.fields; }
  int recordSize() const { return header_.recordSize; }
  bool keyed() const { return header_.keyed(); }
  int keyFieldCount() const { return header_.keyFields; }
  std::uint32_t recordCount() const { return header_.numRecords; }
  std::uint8_t indexBlockCode() const { return pxHeader_.blockCode; }
  // The index file did not agree with the data (seen at open, by the check of the whole
  // index, or when a data block first read disagreed with the index's entry for it) and the
  // index was built again from the data; a table open for writing writes the new one at its
  // next save.
  bool indexWasRebuilt() const { return indexRebuilt_; }
  bool hasUnsavedChanges() const { return modified_; }
  const SaveCost& lastSaveCost() const { return lastSave_; }
  // Data blocks read from the file since open.
  std::uint64_t blocksRead() const;
  // What the open did about a journal it found beside the table.
  const JournalNotice& journalNotice() const;
  // Compares the table's files at their paths with the ones it holds open (Pager::checkFiles).
  Status checkFiles();
  const FilesNotice& filesNotice() const;
  // Memory the table's blocks hold, now and at most since the open.
  std::size_t cachedBytes() const;
  std::size_t peakCachedBytes() const;

  Status first();
  Status next();
  Status read(std::uint8_t* record);
  Status position(std::uint32_t* number);  // 1-based, in key order
  // Finds the first record (or, with `afterCurrent`, the first after the current one)
  // whose first `fieldCount` fields equal those of `record`.
  Status searchKey(const std::uint8_t* record, int fieldCount, bool afterCurrent);
  // The same on field `field` (from 0) alone.
  Status searchField(const std::uint8_t* record, int field, bool afterCurrent);
  Status insert(const std::uint8_t* record);
  Status update(const std::uint8_t* record);
  Status erase();  // the next record becomes current; after the last, the new last one

  // Every record, in the order of the data file rather than of the key: the file is read
  // in long runs, with the changes not yet saved, and the cursor is left where it was.
  // `visit` gets each record's bytes, good for the call only, and must not change the
  // table; false from it ends the scan. Each block read is checked against the index: an
  // index that disagrees is built again from the data, `startOver` is called (what was
  // visited may have come from blocks the damaged index named), and the scan starts again.
  using RecordVisitor = std::function<bool(const std::uint8_t* record)>;
  Status scanInFileOrder(const RecordVisitor& visit, const std::function<void()>& startOver);

  // Checks the whole of a large index file against itself, reading no data block: its keys
  // in order within and across its leaves, each level agreeing with the one below, the
  // counts adding up to the table's. Damage in a leaf that no look-up of the run would
  // reach is found so. The open leaves it out, as it reads the whole index file; the first
  // insert, update, erase or save runs it when nobody asked for it before, so that no
  // change is made through an index that was not checked. A damaged index is built again
  // from the data (indexWasRebuilt), and a table open for writing saves the new one at
  // once, as an open that rebuilds an index does. Once an open: later calls, and tables
  // whose index was read whole, find nothing left to do.
  Status checkIndex();

  // Walks the whole table and its index and checks every invariant of the format.
  Status check(std::string* problem);

 private:
  Table() = default;
  Status openFiles(FileSystem& fs, const std::string& directory, const std::string& dbName,
                   Access access, const PagerOptions& options);
  Status loadState();
  Status moveFirst();
  Status moveNext();
  Status readCurrent(std::uint8_t* record);
  Status currentPosition(std::uint32_t* number);
  Status seekKey(const std::uint8_t* record, int fieldCount, bool afterCurrent);
  Status seekField(const std::uint8_t* record, int field, bool afterCurrent);
  Status walkFor(int offset, int length, const std::uint8_t* wanted, bool afterCurrent);
  Status scanForField(int field, const std::uint8_t* wanted, bool* whole);
  // The blocks of the chain in file order; `agreed` false: one disagreed with the index,
  // and the scan stopped there.
  using BlockVisitor = std::function<bool(std::uint16_t number, const std::uint8_t* block)>;
  Status scanBlocks(const BlockVisitor& visit, bool* agreed);
  Status insertRecord(const std::uint8_t* record);
  Status updateRecord(const std::uint8_t* record);
  Status eraseCurrent();
  Status checkOnce(std::string* problem);
  Status loadIndex();
  Status loadIndexFrom(bool usable, bool older);
  Status resolveIndex();
  Status putCursorOnFirst();
  Status loadWholeIndex(bool* usable);
  Status checkIndexBeforeWriting();
  Status checkWholeIndex(bool keepIt);
  Status mendUncheckedIndex();
  bool wholeIndexHoldsTogether(BlockIndex* whole);
  bool agreesWithHeader(BlockIndex& index) const;
  bool loadIndexLevels();
  bool indexOlderThanData();
  Status completeIndex();
  template <typename Lookup>
  Status lookUp(Lookup lookup);
  Status seekPrefix(const std::uint8_t* key, int prefix, bool afterCurrent);
  Status blockDisagrees();
  // Corrupt, noted as the engine's last problem: the data file, the block (-1: none) and
  // what is wrong with it.
  Status damaged(std::int64_t block, const char* what);
  bool agreesWithIndex(std::uint16_t number, const std::uint8_t* block);
  Status walkChain(std::vector<LeafEntry>* leaves, std::vector<std::uint16_t>* chain);
  Status dropEmptyBlocks(const std::vector<std::uint16_t>& chain, std::vector<LeafEntry>* leaves);
  Status indexFromChain();
  Status rebuildIndex();
  bool lastBlockUsedPartPresent(std::uint64_t length);
  Status checkWritable() const;
  Status rekey(int keyFields);
  void resetToEmpty();
  Status rollBack(Status cause);
  Status storeHeaders();
  Status storeIndexBlocks();
  std::uint64_t indexFileSpan() const;
  void layOutData();
  void layOutIndex();

  // Blocks of the data file, through the pager. A block read from the disk is checked
  // against what the index says of it. The bytes stay valid until the next trim.
  Status loadBlock(std::uint16_t number, const std::uint8_t** block,
                   Pager::Use use = Pager::Use::Look);
  Status loadBlockToChange(std::uint16_t number, std::uint8_t** block);
  Status loadFreeBlock(std::uint16_t number, std::uint8_t** block);
  Status allocateBlock(std::uint16_t* number, std::uint8_t** block);
  void freeBlock(std::uint16_t number, std::uint8_t* block);
  void markDirty() { modified_ = true; }

  int count(const std::uint8_t* block) const;
  std::uint8_t* recordAt(std::uint8_t* block, int index) const;
  const std::uint8_t* recordAt(const std::uint8_t* block, int index) const;
  void setCount(std::uint8_t* block, int records) const;
  int prefixLength(int fieldCount) const;

  Status lowerBound(const std::uint8_t* key, int prefix, std::uint16_t* block, int* index);
  Status locate(const std::uint8_t* key, std::uint16_t* block, int* index, bool* found);
  Status placeRecord(std::uint16_t number, int at, const std::uint8_t* record);
  Status shareWithNeighbour(std::uint16_t number, int at, const std::uint8_t* record, bool* shared);
  Status linkAfter(std::uint16_t existing, std::uint8_t* existingBlock, std::uint16_t added,
                   std::uint8_t* addedBlock);
  Status removeEmptyBlock(std::uint16_t number);
  // The block under the cursor, read to be changed: refused on a failed or read-only table,
  // an empty one, or a cursor past the end; the index complete and the cache trimmed first.
  Status currentBlockToChange(std::uint8_t** block);
  Status moveTo(std::uint16_t block, int index);
  Status stepForward(std::uint16_t* block, int* index);
  std::uint32_t rankOf(std::uint16_t block, int index) const;

  FileSystem* fs_ = nullptr;
  Access access_ = Access::ReadOnly;
  std::string directory_;
  std::string dbName_;
  std::string pxName_;
  std::vector<std::string> directoryNames_;  // as listed at open
  std::unique_ptr<Pager> pager_;

  DbHeader header_;
  PxHeader pxHeader_;
  BlockIndex index_;
  bool indexRebuilt_ = false;
  FilesNotice filesAtClose_;  // what the pager's look at the files found, once it is gone
  bool indexDeferred_ = false;      // a large index is read at the first use, not at open
  bool indexCheckPending_ = false;  // a large index read from its file, not yet checked whole
  std::uint32_t indexRepairs_ = 0;  // indexes built again from the data since open
  bool indexRewrite_ = false;       // the whole index file is written at the next save
  bool modified_ = false;
  Status failed_ = Status::Ok;  // set when the table can no longer be trusted

  // The records a field search found, in key order, found by one scan of the data file in
  // its own order; good until the table changes.
  struct FieldMatch {
    std::uint32_t rank;  // position in key order, from 1
    std::uint16_t block;
    int index;
  };
  std::uint64_t changes_ = 0;  // changes to the records since open
  int matchField_ = -1;
  std::vector<std::uint8_t> matchValue_;
  std::uint64_t matchChanges_ = 0;
  std::vector<FieldMatch> matches_;

  std::uint16_t curBlock_ = 0;  // 0: no current record
  int curIndex_ = 0;
  std::uint32_t curRank_ = 0;  // its position in key order, 0 until known

  SaveCost lastSave_;
};

const char* fieldTypeLetter(std::uint8_t type);

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_TABLE_H_
