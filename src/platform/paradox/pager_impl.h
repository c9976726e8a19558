// The pager's inside, shared by its sources: pager.cpp (states, open), pager_recovery.cpp
// (a journal found at open), pager_cache.cpp (blocks, the budget, spills), pager_commit.cpp
// (commit, checkpoint, roll back, close) and pager_state.cpp (the states checked). Nothing outside
// the pager and its tests includes it.
#ifndef TUNEBOX_PLATFORM_PARADOX_PAGER_IMPL_H_
#define TUNEBOX_PLATFORM_PARADOX_PAGER_IMPL_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/paradox/journal.h"
#include "platform/paradox/pager.h"

namespace paradox {

inline constexpr int kPageFiles = 2;
inline constexpr std::uint32_t kGenerationBytes = 4;  // the header's generation word

// Debug and sanitizer builds check the state list on the way into and out of each of the
// pager's steps (Pager::Impl::checkState); other builds leave the checks out.
#if !defined(NDEBUG) || defined(TUNEBOX_CHECKED_BUILD)
inline constexpr bool kCheckState = true;
#else
inline constexpr bool kCheckState = false;
#endif
inline int indexOf(PageFile file) { return static_cast<int>(file); }

// One cached block (or header) of a table file.
struct Page {
  PageFile file = PageFile::Data;
  std::uint16_t number = 0;
  std::uint32_t size = 0;
  std::unique_ptr<std::uint8_t[]> data;  // the latest bytes
  // The bytes the journal gives the block before the next commit's frame: kept from the
  // first change after a commit (or a spill) until that commit; null while unchanged, and
  // for a block that no frame or file holds yet (`fresh`).
  std::unique_ptr<std::uint8_t[]> base;
  bool dirty = false;       // changed since the last commit or spill
  bool fresh = false;       // added since the last commit: nothing holds an image of it
  bool held = false;        // committed since the last checkpoint, in no table file yet
  bool spilled = false;     // written out since the last commit (to the journal or in place)
  bool cut = false;         // past the end of its file since a truncate, until the commit
  bool referenced = false;  // used since the clock last passed
  bool walked = false;      // read by a walk, and not used otherwise since
  bool queued = false;      // in Impl::clock
  std::size_t slot = 0;     // in Impl::pages
};

// Committed changes seen by a read-only open without being applied: byte ranges over the
// files, in the order they were made, and each file's length after them.
class Overlay {
 public:
  void add(PageFile file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);
  void setLength(PageFile file, std::uint64_t length);
  bool empty() const { return chunks_.empty() && !hasLength_[0] && !hasLength_[1]; }
  // Lays the changes over `length` bytes read at `offset`, of which `got` came from the
  // file; `got` becomes what the file holds after them.
  void apply(PageFile file, std::uint64_t offset, std::uint8_t* bytes, std::size_t length,
             std::size_t* got) const;
  // The file's length after the changes, from its length on disk.
  std::uint64_t lengthOf(PageFile file, std::uint64_t onDisk) const;

 private:
  static constexpr std::uint64_t kChunk = 4096;
  struct Piece {
    std::uint32_t from;  // within the chunk
    std::vector<std::uint8_t> bytes;
  };
  std::map<std::pair<int, std::uint64_t>, std::vector<Piece>> chunks_;
  std::uint64_t reach_[kPageFiles] = {0, 0};  // the end of the furthest change
  std::uint64_t length_[kPageFiles] = {0, 0};
  bool hasLength_[kPageFiles] = {false, false};
};

// One table file as the pager keeps it.
struct PagerFileState {
  std::unique_ptr<File> file;
  PageLayout layout;
  bool laidOut = false;
  std::uint16_t blocks = 0;           // now, with the changes since the last commit
  std::uint16_t committedBlocks = 0;  // as the last commit left them
  std::uint16_t highWater = 0;        // the most any commit since the last checkpoint gave
  std::uint64_t length = 0;           // of the file on disk, as far as this pager knows
  std::uint64_t committedLength = 0;  // as the last commit left it (what a reader sees)
  std::uint64_t reservedEnd = 0;      // room taken on the device up to here
  std::uint32_t generation = 0;       // in its header on disk
  bool generationKnown = false;       // read with the header at open
  std::int64_t modifiedAtOpen = 0;    // the time it was last written, as the open found it
  bool placed = false;                // blocks written in place since the last commit
  std::vector<std::uint32_t> slotOf;  // by block number: Impl::pages slot + 1, 0 if none
};

class Pager::Impl {
 public:
  using Use = Pager::Use;
  enum class State { Reader, Idle, Changed, Spilled, Failed };

  Impl(FileSystem& fs, const FileFormat& format, const Names& names, Access access,
       const PagerOptions& options);
  ~Impl();

  // pager.cpp
  Status openFiles();
  Status readRaw(PageFile file, std::uint64_t offset, std::uint8_t* bytes, std::size_t length,
                 std::size_t* got);
  Status readStart(PageFile file, std::size_t length, std::vector<std::uint8_t>* bytes,
                   std::size_t* got);
  // For messages: the file's path, and a failed call's result noted with it (problem.h's
  // record) when it is an I/O error. Must come first after the call, before errno changes.
  std::string pathOf(PageFile file) const;
  Status noteFailedCall(IoResult r, PageFile file, std::int64_t block, const char* what);
  Status createIndexFile();
  void setLayout(PageFile file, const PageLayout& layout);

  // pager_recovery.cpp
  Status recover();
  Status recoverLegacy(const std::vector<std::uint8_t>& bytes);
  Status setAside(JournalNotice::Reason reason);
  Status removeJournal();

  // pager_cache.cpp
  Status get(PageFile file, std::uint16_t number, Page** page, Use use);
  Status getForChange(PageFile file, std::uint16_t number, std::uint8_t** bytes);
  Status allocate(PageFile file, std::uint16_t* number, std::uint8_t** bytes);
  void truncate(PageFile file, std::uint16_t blocks);
  void trim();
  void writeOut();
  Page* cached(PageFile file, std::uint16_t number) const;
  enum class Source { Nothing, Journal, Placed, File };
  Status readBlock(PageFile file, std::uint16_t number, std::uint8_t* bytes, Source* where);
  Status readBlockBytes(PageFile file, std::uint16_t number, std::uint8_t* bytes, Source* where);
  Status pastTheEnd(PageFile file, std::uint16_t number);
  Status load(PageFile file, std::uint16_t number, Page** page);
  Status peek(PageFile file, std::uint16_t number, std::vector<std::uint8_t>* scratch,
              const std::uint8_t** bytes);
  Status readRun(PageFile file, std::uint16_t first, std::uint16_t count, std::uint8_t* bytes);
  Page* keep(PageFile file, std::uint16_t number, std::uint32_t size);
  void drop(Page* page);
  std::unique_ptr<std::uint8_t[]> buffer(std::uint32_t size);
  void giveBack(std::unique_ptr<std::uint8_t[]> bytes, std::uint32_t size);
  void enqueue(Page* page);
  bool evictOne(bool spareCurrent = false);
  bool evictWalked();
  bool evictFromPool();
  void evictedFor(Impl* member);
  std::size_t spillableBytes() const;
  bool releaseSpare();
  void countUsed(long bytes);
  void countSpare(long bytes);
  std::size_t heldLimit() const;
  Status spill();
  Status writeInPlace(const std::vector<Page*>& pages, SaveCost* cost);
  std::uint32_t pageSize(PageFile file, std::uint16_t number) const;
  std::uint64_t offsetOf(PageFile file, std::uint16_t number) const;
  void markChanged();

  // pager_commit.cpp
  Status commit(SaveCost* cost);
  Status rollBack();
  Status prepareJournal();
  Status checkpoint(SaveCost* cost);
  Status putSavesInPlace(SaveCost* cost);
  Status close();
  Status createJournal(SaveCost* cost);
  std::vector<Page*> changedPages();
  Status placeFreshBlocks(const std::vector<Page*>& changed, SaveCost* cost);
  Status reserveGrowth();
  void buildCommitFrame(const std::vector<Page*>& changed);
  Status writeFrames(const std::vector<Page*>& changed, SaveCost* cost);
  void afterCommit(const std::vector<Page*>& changed);
  bool wantsCheckpoint() const;
  void bindingFacts(journal::Header* header);
  Status writeHeaderSlot(const journal::Header& header, int slot, SaveCost* cost);
  void patchGeneration(Page* page, std::uint32_t generation);
  const std::uint8_t* committedImage(const Page& page) const;
  Status fail(Status cause);

  // pager_state.cpp: the state list of pager.cpp as checks. `problem` names the first
  // thing that breaks it, or is null; checkState aborts on one, in builds that check.
  enum class Check { State, StateAndPages };
  const char* problem(Check check) const;
  void checkState(Check check, const char* where) const;
  const char* stateProblem() const;
  const char* pagesProblem() const;
  const char* pageProblem(const Page& page) const;
  // pager_files.cpp
  const std::string& nameOf(int file) const;
  bool heldIntact(int file);
  bool standsAtItsPath(const std::string& name, File& file);
  Status checkFilesAtPaths(SaveCost* cost);
  Status keepBeside(int changed, SaveCost* cost);
  Status writeCachedBlocks(const bool intact[kPageFiles]);

  FileSystem& fs;
  const FileFormat& fileFormat;  // what the table says of its blocks and headers
  Names names;
  Access access;
  PagerOptions options;
  State state = State::Idle;
  Status failure = Status::Ok;
  int readErrno = 0;  // errno of the last read that failed, for its problem
  JournalNotice notice;
  FilesNotice filesNotice;

  std::shared_ptr<BlockPool> pool;  // the memory this pager's blocks take part of
  std::uint32_t lastKey = ~0u;      // the block it last handed out
  std::uint64_t lastUse = 0;        // the pool's count of uses when this pager was last used
  PagerFileState files[kPageFiles];
  Overlay overlay;  // a read-only open's view of a journal it found

  // The cache.
  struct Cache {
    std::vector<std::unique_ptr<Page>> pages;  // by slot; null slots are free
    std::vector<std::size_t> freeSlots;
    // The pages the clock may take, each once, the next to look at first: a page goes in
    // when it becomes evictable and comes out when the clock finds it is not (any more).
    std::deque<std::uint32_t> clock;
    std::size_t used = 0;        // bytes of the pages' buffers and of the spare ones
    std::size_t spareBytes = 0;  // of the spare ones
    std::vector<std::unique_ptr<Page>> pagePool;  // pages let go, to be used again
    std::vector<std::uint32_t> walkedKeys;        // blocks walks read, the last read last
    std::size_t peak = 0;
    std::size_t heldBytes = 0;
    std::size_t evictable = 0;  // pages neither changed, held, spilled nor cut
    std::map<std::uint32_t, std::vector<std::unique_ptr<std::uint8_t[]>>> spares;  // by size
    std::uint64_t blocksRead = 0;  // of the data file
    std::uint64_t reads = 0;       // of any block
  };
  Cache cache;

  // The journal.
  struct JournalState {
    std::unique_ptr<File> journalFile;
    journal::Header header;                              // in force
    int slotInUse = 0;                                   // of the header
    std::uint64_t capacity = 0;                          // bytes of frames the file has room for
    std::uint64_t committedEnd = journal::kFramesStart;  // after the last committed frame
    std::uint32_t committedSequence = 1;                 // the next frame's, after it
    std::uint32_t committedCrc = 0;                      // of the last committed frame
    std::uint64_t writeAt = journal::kFramesStart;       // after the last frame written
    journal::FrameWriter writer;                         // frames of the save under way
    std::vector<std::uint32_t> changedKeys;              // pages changed since the last commit
    bool spilledToJournal = false;                       // since the last commit
    bool spilledAny = false;                             // to the journal or in place
    bool cutSinceCommit = false;                         // a truncate marked held blocks cut
    bool mustCheckpoint = false;  // a commit left blocks whole in the journal
    std::unordered_map<std::uint32_t, std::uint64_t> spillAt;  // block key -> image offset
    Status spillFailure = Status::Ok;
    SaveCost spillCost;
  };
  JournalState journalState;
};

// Checks the state list when one of the pager's steps starts and again when it returns.
class StateCheck {
 public:
  StateCheck(const Pager::Impl& pager, Pager::Impl::Check check, const char* where)
      : pager_(pager), check_(check), where_(where) {
    pager_.checkState(check_, where_);
  }
  ~StateCheck() { pager_.checkState(check_, where_); }
  StateCheck(const StateCheck&) = delete;
  StateCheck& operator=(const StateCheck&) = delete;

 private:
  const Pager::Impl& pager_;
  Pager::Impl::Check check_;
  const char* where_;
};
// ".KIND-YYYYMMDD-HHMMSS" of the local time now, for files moved or kept aside.
std::string datedSuffix(const char* kind);
// `base`, or `base` with "-2", "-3", ... when a file of `existing` has that name.
std::string unusedName(const std::vector<std::string>& existing, const std::string& base);

inline std::uint32_t pageKey(PageFile file, std::uint16_t number) {
  return (static_cast<std::uint32_t>(file) << 16) | number;
}

// A page the clock may take: as a file or the journal has it, and needed by no roll back.
inline bool evictableNow(const Page& page) { return !page.dirty && !page.held && !page.cut; }

// Changes a page's flags, keeping the pager's counts of evictable and held pages.
template <typename Change>
void changeFlags(Pager::Impl& pager, Page* page, Change change) {
  const bool wasEvictable = evictableNow(*page);
  const bool wasHeld = page->held;
  change(*page);
  if (wasEvictable != evictableNow(*page)) {
    if (evictableNow(*page)) {
      ++pager.cache.evictable;
      pager.enqueue(page);
    } else {
      --pager.cache.evictable;
    }
  }
  if (wasHeld != page->held) {
    if (page->held) {
      pager.cache.heldBytes += page->size;
    } else {
      pager.cache.heldBytes -= page->size;
    }
  }
}

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_PAGER_IMPL_H_
