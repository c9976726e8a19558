// The pager: the files of one table (NAME.DB, NAME.PX and the journal NAME.JNL), the cache
// of their blocks, and the protocol that makes each save atomic and durable: commit,
// checkpoint, recovery and roll back. The table above it (table.h) sees blocks only: it
// gets them, gets them to change them, adds them at the end of a file, cuts a file short,
// and commits. What the blocks mean (records, chains, the index tree, the free list) is
// the table's; how they reach the disk is the pager's.
//
// Blocks are numbered from 1; block 0 of a file is its header. Where blocks lie, how much of
// one holds anything and the header words a journal is bound to, the table tells the pager
// (FileFormat): the pager itself reads nothing of what they mean.
// A save costs one write and one sync of the journal: the changed byte ranges of the blocks
// and headers, in one frame (journal.h). The table files are written only at checkpoints,
// so that between them they stay exactly as the last checkpoint left them: a program that
// reads them after a crash sees an older table, but a whole one.
//
// Memory is bounded by a budget. Read blocks are let go by a clock sweep; blocks changed by
// saves since the last checkpoint are held until it, and a checkpoint comes when they hold
// half the budget; changed blocks beyond it are written out before the save (new blocks to
// their place past the committed end of the file, others to the journal).
#ifndef TUNEBOX_PLATFORM_PARADOX_PAGER_H_
#define TUNEBOX_PLATFORM_PARADOX_PAGER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/paradox/file_layer.h"
#include "platform/paradox/status.h"

namespace paradox {

enum class Access { ReadOnly, ReadWrite };

// What a failure of the file layer means for a table; a file that is not there, a table
// that is not there.
Status statusOf(IoResult r);

// The two table files the pager keeps; the numbers are the journal's.
enum class PageFile : std::uint8_t { Data = 0, Index = 1 };

struct SaveCost {
  std::uint64_t bytesWritten = 0;
  int syncs = 0;
};

class BlockPool;

struct PagerOptions {
  // Memory for blocks, changed and read (held blocks count against it), of a pager alone.
  std::size_t budgetBytes = 2u << 20;
  // The memory the pagers of a program's tables share instead, so that the table in use can
  // have most of it: a pager over the budget lets go of read blocks of the others too.
  std::shared_ptr<BlockPool> pool;
  // The room of the journal, written ahead when it is made; a checkpoint comes when the
  // frames since the last one fill it.
  std::uint64_t journalBytes = 1u << 20;
};

// What the open did about a journal it found beside the table.
struct JournalNotice {
  enum class Kind {
    None,         // no journal, or one that held no save
    Replayed,     // saves it held were put in place
    SeenThrough,  // saves it held are read through (a read-only open): the table files do
                  // not hold them yet, and other programs reading them see the table without
    SetAside,     // not applied, moved aside under `setAsideName`
    Ignored,      // not applied (a read-only open, which moves nothing)
  };
  enum class Reason {
    None,
    OtherFiles,  // written for other files than the ones beside it (a copy put back)
    Unreadable,  // not a journal this engine can read
    Damaged,     // for these files, but they lost bytes since (cut short): applying its saves
                 // could not make the table whole again
  };
  Kind kind = Kind::None;
  Reason reason = Reason::None;
  std::string journalName;    // NAME.JNL
  std::string setAsideName;   // NAME.JNL.stale-YYYYMMDD-HHMMSS
  bool indexSkipped = false;  // the journal's changes to NAME.PX were not applied to a
                              // NAME.PX of other saves: the index must be rebuilt
  std::size_t saves = 0;      // committed saves it held, Replayed or SeenThrough
};

// What the pager found when it compared the files at their paths with the ones it holds
// open: at each checkpoint, at close, and when asked (Pager::checkFiles).
struct FilesNotice {
  // The journal had gone from its path (or another file stood there): every save it held
  // was put in place in the table files, and the next save makes a new journal.
  bool journalMadeAgain = false;
  // NAME.DB or NAME.PX, found removed, replaced or written by another program; empty when
  // none was. The table then takes no more saves (Status::FilesChanged) and writes nothing
  // at that path.
  std::string changedName;
  // The table's files as this pager held them, written beside the changed one with every
  // save: NAME.DB.kept-YYYYMMDD-HHMMSS, NAME.PX.kept-YYYYMMDD-HHMMSS.
  std::vector<std::string> keptNames;
  // False when the copies may lack blocks: the other program wrote into the very file held
  // open, and not every block of it was in memory or the journal (or a copy failed).
  bool keptWhole = true;
};

// How a file is cut into blocks, known once its header is read.
struct PageLayout {
  std::uint32_t headerSize = 0;
  std::uint32_t blockSize = 0;
  int recordSize = 0;           // for the used part of a block (FileFormat::usedBytes)
  std::uint16_t blocks = 0;     // as the header counts them
  bool shortLastBlock = false;  // the file may end inside its last block after the block's
                                // used part; the rest reads as zeros
};

// What the pager must know of a table file's blocks and header, told by the table, which
// alone knows what they mean: where a block lies, how much of one holds anything, and the
// header's words that bind a journal to the files (the 32-bit little-endian generation the
// pager writes at each checkpoint, the block count and the stamp).
class FileFormat {
 public:
  virtual ~FileFormat() = default;
  virtual std::uint16_t blockLimit() const = 0;  // block numbers stay below it
  virtual std::uint64_t blockOffset(const PageLayout& layout, std::uint16_t number) const = 0;
  virtual std::uint64_t fileLength(const PageLayout& layout, std::uint16_t blocks) const = 0;
  // A block's own header, and the bytes from the block's start that hold anything.
  virtual std::size_t blockHeaderSize() const = 0;
  virtual std::size_t usedBytes(const std::uint8_t* block, std::size_t size,
                                int recordSize) const = 0;
  // A file's header holds the words below when it has this many bytes.
  virtual std::size_t headerWordsSize() const = 0;
  virtual std::uint32_t generationOffset() const = 0;
  struct Binding {
    std::uint32_t generation = 0;
    std::uint16_t blocks = 0;
    std::uint8_t stamp = 0;
  };
  // From headerWordsSize() bytes of the header of `file`.
  virtual Binding bindingOf(PageFile file, const std::uint8_t* header) const = 0;
};

class Pager {
 public:
  struct Names {
    std::string directory;
    std::string data;     // NAME.DB, as spelt on disk
    std::string index;    // NAME.PX
    std::string journal;  // NAME.JNL
  };

  // Opens the files (the data file locked: exclusive for writing, shared for reading) and
  // recovers what a journal beside them holds: replayed into the files when writing, seen
  // through when reading. `out` is set only on success; `format`, the table's, must outlive
  // the pager.
  static Status open(FileSystem& fs, const FileFormat& format, const Names& names, Access access,
                     const PagerOptions& options, std::unique_ptr<Pager>* out);
  ~Pager();
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  // ---- Before the layout is known ----

  // The first `length` bytes of a file as the last save left them; `got` tells how many
  // there were. Nothing is cached.
  Status readStart(PageFile file, std::size_t length, std::vector<std::uint8_t>* bytes,
                   std::size_t* got);
  // The length of a file as the last save left it (no call to the system).
  std::uint64_t fileLength(PageFile file) const;
  bool hasIndexFile() const;
  // When the file was last written, as the open found it (0 when it is not there).
  std::int64_t modifiedAtOpen(PageFile file) const;
  // Makes an empty NAME.PX when there is none (writing only).
  Status createIndexFile();
  // Gives a file its layout. Blocks cached from it are let go.
  void setLayout(PageFile file, const PageLayout& layout);

  // ---- Blocks ----

  // The bytes of block `number` (0: the header), read from the disk unless cached, which
  // `fromDisk` tells. Bytes handed out stay valid until the next trim(), commit() or
  // rollBack(), and until a truncate() that cuts their block.
  // A walk (a read of the blocks in their order, as a scan of the table) says so: the
  // blocks it reads are the first to be let go.
  enum class Use { Look, Walk };
  Status get(PageFile file, std::uint16_t number, const std::uint8_t** bytes,
             bool* fromDisk = nullptr, Use use = Use::Look);
  // The bytes of block `number` as they now are, without keeping them in the cache when
  // they are not there already, for a walk that reads every block once: they are then read
  // into `scratch`. Valid as get's are.
  Status peek(PageFile file, std::uint16_t number, std::vector<std::uint8_t>* scratch,
              const std::uint8_t** bytes);
  // The bytes of block `number` when the cache holds them, else null: no read.
  const std::uint8_t* ifCached(PageFile file, std::uint16_t number) const;
  // Blocks `first` to `first + count - 1` as they now are, copied into `bytes` (count
  // blocks' worth) with as few reads as it takes, without keeping them in the cache: for a
  // scan of a whole file in its own order.
  Status readRun(PageFile file, std::uint16_t first, std::uint16_t count, std::uint8_t* bytes);
  // The same as get, to change them: the change is part of the next commit (a table open
  // for reading may change blocks too, in memory only, to mend what it read).
  Status getForChange(PageFile file, std::uint16_t number, std::uint8_t** bytes);
  // A new block after the last, all zeros, to be filled; its number in `number`.
  Status allocate(PageFile file, std::uint16_t* number, std::uint8_t** bytes);
  // The file keeps its first `blocks` blocks; those after them go at the next commit.
  void truncate(PageFile file, std::uint16_t blocks);
  std::uint16_t blockCount(PageFile file) const;
  // Blocks changed (or files cut) since the last commit, even by a reader, which keeps its
  // changes in memory only.
  bool hasChanges() const;
  // Lets blocks go until the cache is within its budget (which may checkpoint, or write
  // changed blocks out). Bytes handed out before it may no longer be valid after it: call it
  // where no block is in use.
  void trim();

  // Writes the blocks changed since the last commit out of memory, as a trim over the
  // budget does (they count only at the next commit), and lets them be the first to go,
  // as a walk's blocks are: for a table just filled in order, whose blocks are next read
  // once each, in that order. A failure is kept for the next commit, as a trim's is.
  void writeOut();

  // ---- Saves ----

  // Makes every change since the last commit durable and atomic. On failure nothing of it
  // counts: the blocks are as the last commit left them (as after rollBack).
  Status commit(SaveCost* cost);
  // Forgets every change since the last commit.
  Status rollBack();
  // Makes the journal now, as the first save would, so that a folder that cannot take one
  // (a full disk, no right to write) is known before anything is saved.
  Status prepareJournal();
  // Puts every committed save in place in the table files and lets the journal go.
  Status close();

  const JournalNotice& notice() const;
  // Compares each file at its path with the one held open, as every checkpoint and the
  // close do: see FilesNotice. Only between saves; Ok when nothing needed doing, or it was
  // done (a lost journal); FilesChanged once a table file was taken away.
  Status checkFiles();
  const FilesNotice& filesNotice() const;
  // Data blocks read from the disk since the open.
  std::uint64_t blocksRead() const;
  // Memory the cache holds now, and the most it held.
  std::size_t cachedBytes() const;
  std::size_t peakCachedBytes() const;
  const BlockPool& pool() const;
  // A read-only open reads through a journal it found (and did not apply).
  bool seesJournal() const;

  class Impl;

 private:
  explicit Pager(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Memory for blocks that several pagers share (PagerOptions::pool): a budget, and what they
// hold of it. Pagers join it at their open and leave it when they go.
class BlockPool {
 public:
  explicit BlockPool(std::size_t budgetBytes) : budget_(budgetBytes) {}
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  std::size_t budget() const { return budget_; }
  std::size_t used() const { return used_; }  // spare buffers included
  std::size_t peak() const { return peak_; }

 private:
  friend class Pager::Impl;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::size_t spare_ = 0;
  std::size_t peak_ = 0;
  std::uint64_t uses_ = 0;  // gets of blocks, of every member
  std::vector<Pager::Impl*> members_;
};

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_PAGER_H_
