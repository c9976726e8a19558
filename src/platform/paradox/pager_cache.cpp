// The pager's blocks in memory: reading, changing, adding and cutting them, and keeping
// their memory within the budget (a clock sweep over the blocks that are as the disk has
// them, a checkpoint that lets held blocks go, and spills of changed ones).
#include <algorithm>
#include <cstring>

#include "platform/paradox/pager_impl.h"

namespace paradox {
namespace {

// Spare buffers kept of each size, so that a cache that turns over does not go back to
// the allocator for every block.
constexpr std::size_t kSparesPerSize = 8;

}  // namespace

std::uint32_t Pager::Impl::pageSize(PageFile file, std::uint16_t number) const {
  const PageLayout& layout = files[indexOf(file)].layout;
  return number == 0 ? layout.headerSize : layout.blockSize;
}

std::uint64_t Pager::Impl::offsetOf(PageFile file, std::uint16_t number) const {
  const PageLayout& layout = files[indexOf(file)].layout;
  return number == 0 ? 0 : fileFormat.blockOffset(layout, number);
}

void Pager::Impl::countUsed(long bytes) {
  cache.used += bytes;
  pool->used_ += bytes;
  cache.peak = std::max(cache.peak, cache.used);
  pool->peak_ = std::max(pool->peak_, pool->used_);
}

void Pager::Impl::countSpare(long bytes) {
  cache.spareBytes += bytes;
  pool->spare_ += bytes;
}

std::unique_ptr<std::uint8_t[]> Pager::Impl::buffer(std::uint32_t size) {
  auto& spare = cache.spares[size];
  if (!spare.empty()) {
    auto bytes = std::move(spare.back());
    spare.pop_back();
    countSpare(-static_cast<long>(size));
    return bytes;
  }
  countUsed(size);
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

bool Pager::Impl::releaseSpare() {
  for (auto& [size, spare] : cache.spares) {
    if (spare.empty()) continue;
    spare.pop_back();
    countSpare(-static_cast<long>(size));
    countUsed(-static_cast<long>(size));
    return true;
  }
  return false;
}

// Each pager of a pool may hold a share of half its budget in blocks committed since its
// last checkpoint.
std::size_t Pager::Impl::heldLimit() const {
  return pool->budget_ / 2 / std::max<std::size_t>(1, pool->members_.size());
}

// A buffer no page needs stays spare for the next block read, so that a cache that turns
// over does not go back to the allocator for every block; trim lets spares go when the
// budget needs their memory.
void Pager::Impl::giveBack(std::unique_ptr<std::uint8_t[]> bytes, std::uint32_t size) {
  if (!bytes) return;
  cache.spares[size].push_back(std::move(bytes));
  countSpare(size);
}

Page* Pager::Impl::cached(PageFile file, std::uint16_t number) const {
  const auto& slots = files[indexOf(file)].slotOf;
  if (number >= slots.size() || slots[number] == 0) return nullptr;
  return cache.pages[slots[number] - 1].get();
}

Page* Pager::Impl::keep(PageFile file, std::uint16_t number, std::uint32_t size) {
  std::unique_ptr<Page> page;
  if (!cache.pagePool.empty()) {
    page = std::move(cache.pagePool.back());
    cache.pagePool.pop_back();
    *page = Page{};
  } else {
    page = std::make_unique<Page>();
  }
  page->file = file;
  page->number = number;
  page->size = size;
  page->data = buffer(size);
  page->referenced = true;
  std::size_t slot = 0;
  if (!cache.freeSlots.empty()) {
    slot = cache.freeSlots.back();
    cache.freeSlots.pop_back();
  } else {
    slot = cache.pages.size();
    cache.pages.emplace_back();
  }
  page->slot = slot;
  auto& slots = files[indexOf(file)].slotOf;
  if (number >= slots.size()) slots.resize(static_cast<std::size_t>(number) + 1, 0);
  slots[number] = static_cast<std::uint32_t>(slot + 1);
  cache.pages[slot] = std::move(page);
  ++cache.evictable;
  enqueue(cache.pages[slot].get());
  return cache.pages[slot].get();
}

void Pager::Impl::drop(Page* page) {
  if (evictableNow(*page)) --cache.evictable;
  if (page->held) cache.heldBytes -= page->size;
  giveBack(std::move(page->data), page->size);
  giveBack(std::move(page->base), page->size);
  files[indexOf(page->file)].slotOf[page->number] = 0;
  const std::size_t slot = page->slot;
  cache.pagePool.push_back(std::move(cache.pages[slot]));
  cache.freeSlots.push_back(slot);
}

// Reads block `number` as the last commit, or a spill since, left it: `where` tells what
// holds it now (nothing yet, the journal, or the table file). A block that cannot be read,
// or that the file ends inside, is noted as the engine's last problem.
Status Pager::Impl::readBlock(PageFile file, std::uint16_t number, std::uint8_t* bytes,
                              Source* where) {
  readErrno = 0;
  const Status s = readBlockBytes(file, number, bytes, where);
  if (s == Status::IoError || s == Status::Corrupt) {
    const char* what = s == Status::Corrupt ? "the file ends inside the block" : "cannot be read";
    noteProblem(Problem{pathOf(file), number, readErrno, what});
  }
  return s;
}

// A block number beyond the file's blocks: a chain or index that points past the end.
Status Pager::Impl::pastTheEnd(PageFile file, std::uint16_t number) {
  noteProblem(Problem{pathOf(file), number, 0, "lies past the last block of the file"});
  return Status::Corrupt;
}

Status Pager::Impl::readBlockBytes(PageFile file, std::uint16_t number, std::uint8_t* bytes,
                                   Source* where) {
  const std::uint32_t size = pageSize(file, number);
  const PagerFileState& f = files[indexOf(file)];
  std::size_t got = 0;
  if (number == 0 && f.committedLength == 0) {
    // The header of a file the table is making: nothing holds it yet.
    std::memset(bytes, 0, size);
    *where = Source::Nothing;
    return Status::Ok;
  }
  if (auto spilled = journalState.spillAt.find(pageKey(file, number));
      spilled != journalState.spillAt.end()) {
    // Written out to the journal by a save that is not committed yet.
    *where = Source::Journal;
    IoResult r = journalState.journalFile->read(spilled->second, bytes, size, &got);
    if (r != IoResult::Ok) {
      readErrno = errno;
      return statusOf(r);
    }
    return got == size ? Status::Ok : Status::IoError;
  }
  *where = number > f.committedBlocks ? Source::Placed : Source::File;
  if (Status s = readRaw(file, offsetOf(file, number), bytes, size, &got); s != Status::Ok)
    return s;
  if (got == size) return Status::Ok;
  std::memset(bytes + got, 0, size - got);
  // An index header is read through here only to be written over whole, when the table
  // builds the index again (one whose file ends inside its header, say, as a power failure
  // can leave it): the bytes the file holds are what the save's changes are measured
  // against, and past its end it holds nothing.
  if (number == 0) return file == PageFile::Index ? Status::Ok : Status::Corrupt;
  // Paradox may end a file inside its last block, just after the block's last record: the
  // rest of the block means nothing and reads as zeros.
  const bool whole = f.layout.shortLastBlock && got >= fileFormat.blockHeaderSize() &&
                     got >= fileFormat.usedBytes(bytes, size, f.layout.recordSize);
  return whole ? Status::Ok : Status::Corrupt;
}

Status Pager::Impl::load(PageFile file, std::uint16_t number, Page** out) {
  Page* page = keep(file, number, pageSize(file, number));
  Source where = Source::File;
  if (Status s = readBlock(file, number, page->data.get(), &where); s != Status::Ok) {
    drop(page);
    return s;
  }
  changeFlags(*this, page, [where](Page& p) {
    p.fresh = where == Source::Nothing;
    p.spilled = where == Source::Journal || where == Source::Placed;
  });
  ++cache.reads;
  if (file == PageFile::Data && number != 0) ++cache.blocksRead;
  *out = page;
  return Status::Ok;
}

Status Pager::Impl::readRun(PageFile file, std::uint16_t first, std::uint16_t count,
                            std::uint8_t* bytes) {
  if (state == State::Failed) return failure;
  const PagerFileState& f = files[indexOf(file)];
  const std::uint32_t last = static_cast<std::uint32_t>(first) + count - 1;
  if (!f.laidOut || first == 0 || count == 0 || last > f.blocks) return Status::Corrupt;
  const std::uint32_t size = f.layout.blockSize;
  std::size_t got = 0;
  // The blocks the last commit left in the file, in one read.
  const std::uint32_t inFile = std::min<std::uint32_t>(last, f.committedBlocks) >= first
                                   ? std::min<std::uint32_t>(last, f.committedBlocks) - first + 1
                                   : 0;
  if (inFile > 0) {
    if (Status s = readRaw(file, offsetOf(file, first), bytes, inFile * size, &got);
        s != Status::Ok)
      return s;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    const auto number = static_cast<std::uint16_t>(first + k);
    std::uint8_t* at = bytes + static_cast<std::size_t>(k) * size;
    if (const Page* page = cached(file, number)) {
      std::memcpy(at, page->data.get(), size);  // as it now is
    } else if (k >= inFile || (k + 1) * size > got ||
               journalState.spillAt.count(pageKey(file, number)) != 0) {
      // Past the file's end, written out by a save under way, or short: read alone.
      Source where = Source::File;
      if (Status s = readBlock(file, number, at, &where); s != Status::Ok) return s;
    }
  }
  if (file == PageFile::Data) cache.blocksRead += count;
  return Status::Ok;
}

Status Pager::Impl::peek(PageFile file, std::uint16_t number, std::vector<std::uint8_t>* scratch,
                         const std::uint8_t** bytes) {
  if (state == State::Failed) return failure;
  const PagerFileState& f = files[indexOf(file)];
  if (!f.laidOut || number > f.blocks) return pastTheEnd(file, number);
  if (Page* found = cached(file, number)) {
    *bytes = found->data.get();
    return Status::Ok;
  }
  scratch->resize(pageSize(file, number));
  Source where = Source::File;
  if (Status s = readBlock(file, number, scratch->data(), &where); s != Status::Ok) return s;
  if (file == PageFile::Data && number != 0) ++cache.blocksRead;
  *bytes = scratch->data();
  return Status::Ok;
}

Status Pager::Impl::get(PageFile file, std::uint16_t number, Page** page, Use use) {
  if (state == State::Failed) return failure;
  lastUse = ++pool->uses_;
  lastKey = pageKey(file, number);
  const PagerFileState& f = files[indexOf(file)];
  if (!f.laidOut || number > f.blocks) return pastTheEnd(file, number);
  if (Page* found = cached(file, number)) {
    // A walk passing again does not make a block worth keeping; any other use does.
    if (use == Use::Look) {
      found->referenced = true;
      found->walked = false;
    }
    *page = found;
    return Status::Ok;
  }
  if (Status s = load(file, number, page); s != Status::Ok) return s;
  if (use == Use::Walk) {
    (*page)->referenced = false;
    (*page)->walked = true;
    cache.walkedKeys.push_back(pageKey(file, number));
  }
  return Status::Ok;
}

void Pager::Impl::markChanged() {
  if (state == State::Idle) state = State::Changed;
}

Status Pager::Impl::getForChange(PageFile file, std::uint16_t number, std::uint8_t** bytes) {
  Page* page = nullptr;
  if (Status s = get(file, number, &page, Use::Look); s != Status::Ok) return s;
  if (!page->dirty) {
    changeFlags(*this, page, [this](Page& p) {
      // The bytes the next frame's ranges are measured against.
      if (!p.fresh && !p.base) {
        p.base = buffer(p.size);
        std::memcpy(p.base.get(), p.data.get(), p.size);
      }
      p.dirty = true;
    });
    journalState.changedKeys.push_back(pageKey(file, number));
    markChanged();
  }
  *bytes = page->data.get();
  return Status::Ok;
}

Status Pager::Impl::allocate(PageFile file, std::uint16_t* number, std::uint8_t** bytes) {
  if (access != Access::ReadWrite) return Status::ReadOnly;
  if (state == State::Failed) return failure;
  lastUse = ++pool->uses_;
  PagerFileState& f = files[indexOf(file)];
  if (f.blocks >= fileFormat.blockLimit()) return Status::TableFull;
  const std::uint16_t n = ++f.blocks;
  Page* page = cached(file, n);
  if (page != nullptr && page->cut) {
    // Cut by a truncate since the last commit, whose image the journal still gives it:
    // the new bytes are measured against that image.
    changeFlags(*this, page, [this](Page& p) {
      p.cut = false;
      if (!p.base) p.base = std::move(p.data);
      p.data = buffer(p.size);
      p.dirty = true;
    });
  } else {
    if (page != nullptr) drop(page);
    journalState.spillAt.erase(pageKey(file, n));
    page = keep(file, n, pageSize(file, n));
    changeFlags(*this, page, [](Page& p) {
      p.fresh = true;
      p.dirty = true;
    });
  }
  std::memset(page->data.get(), 0, page->size);
  journalState.changedKeys.push_back(pageKey(file, n));
  markChanged();
  *number = n;
  *bytes = page->data.get();
  return Status::Ok;
}

void Pager::Impl::truncate(PageFile file, std::uint16_t blocks) {
  PagerFileState& f = files[indexOf(file)];
  if (blocks >= f.blocks) return;
  for (std::uint32_t n = static_cast<std::uint32_t>(blocks) + 1; n <= f.blocks; ++n) {
    const auto number = static_cast<std::uint16_t>(n);
    journalState.spillAt.erase(pageKey(file, number));
    Page* page = cached(file, number);
    if (page == nullptr) continue;
    if (!page->held) {
      drop(page);
      continue;
    }
    // A held block's committed image is in no file yet: a roll back needs it again.
    changeFlags(*this, page, [this](Page& p) {
      if (p.dirty && p.base) {
        giveBack(std::move(p.data), p.size);
        p.data = std::move(p.base);
      }
      p.dirty = false;
      p.cut = true;
    });
    journalState.cutSinceCommit = true;
  }
  f.blocks = blocks;
  markChanged();
}

void Pager::Impl::enqueue(Page* page) {
  if (page->queued) return;
  // A page let go other than by the clock leaves its key behind: when those outnumber the
  // pages, the clock is made again from the pages.
  const std::size_t live = cache.pages.size() - cache.freeSlots.size();
  if (cache.clock.size() > 2 * live + 64) {
    cache.clock.clear();
    for (const auto& held : cache.pages) {
      if (!held) continue;
      held->queued = evictableNow(*held);
      if (held->queued) cache.clock.push_back(pageKey(held->file, held->number));
    }
    if (page->queued) return;
  }
  page->queued = true;
  cache.clock.push_back(pageKey(page->file, page->number));
}

// A second-chance clock over the evictable pages alone: a sweep costs the pages it may
// take, not every page the cache holds (most of a table's being written, changed ones).
bool Pager::Impl::evictOne(bool spareCurrent) {
  if (cache.evictable == 0) return false;
  if (evictWalked()) return true;
  // Each page in the clock is looked at at most twice: once to clear its mark, once to go.
  for (std::size_t steps = 2 * cache.clock.size(); steps > 0 && !cache.clock.empty(); --steps) {
    const std::uint32_t key = cache.clock.front();
    cache.clock.pop_front();
    Page* page = cached(static_cast<PageFile>(key >> 16), static_cast<std::uint16_t>(key));
    if (page == nullptr) continue;  // let go since it came in
    if (!evictableNow(*page)) {
      page->queued = false;  // back in when it is evictable again
      continue;
    }
    if ((spareCurrent && key == lastKey) || page->referenced) {
      if (!spareCurrent || key != lastKey) page->referenced = false;
      cache.clock.push_back(key);
      continue;
    }
    page->queued = false;
    drop(page);
    return true;
  }
  return false;
}

// Blocks a walk read go first, the one read last first of all: a walk that comes round
// again finds the blocks it read first still there, where taking the oldest would have it
// find none (a table walked whole, again and again, in a cache smaller than it).
// The block the walk stands on, the last this pager handed out, stays: its next records
// are read from it.
bool Pager::Impl::evictWalked() {
  if (cache.evictable == 0) return false;
  bool keptCurrent = false;
  bool evicted = false;
  while (!cache.walkedKeys.empty() && !evicted) {
    const std::uint32_t key = cache.walkedKeys.back();
    cache.walkedKeys.pop_back();
    Page* page = cached(static_cast<PageFile>(key >> 16), static_cast<std::uint16_t>(key));
    if (page == nullptr || !page->walked || !evictableNow(*page)) continue;
    if (key == lastKey && !keptCurrent) {
      keptCurrent = true;
      continue;
    }
    drop(page);
    evicted = true;
  }
  if (keptCurrent) cache.walkedKeys.push_back(lastKey);
  return evicted;
}

// A read block of any pager of the pool: one a walk read first, wherever it is; then one
// of the pager used longest ago (another table's blocks, left from work that is over, go
// before the blocks of the table in use).
bool Pager::Impl::evictFromPool() {
  auto& members = pool->members_;
  for (Impl* member : members) {
    if (member->state != State::Failed && member->evictWalked()) {
      evictedFor(member);
      return true;
    }
  }
  std::vector<Impl*> byAge;
  for (Impl* member : members) {
    if (member->state != State::Failed && member->cache.evictable > 0) byAge.push_back(member);
  }
  std::sort(byAge.begin(), byAge.end(),
            [](const Impl* a, const Impl* b) { return a->lastUse < b->lastUse; });
  // The block each pager handed out last is what its table is reading: it goes last.
  for (bool spareCurrent : {true, false}) {
    for (Impl* member : byAge) {
      if (member->evictOne(spareCurrent)) {
        evictedFor(member);
        return true;
      }
    }
  }
  return false;
}

// Bytes of changed blocks that a spill would write.
std::size_t Pager::Impl::spillableBytes() const {
  std::size_t bytes = 0;
  for (const auto& page : cache.pages) {
    if (page && page->dirty && !page->held) bytes += page->size;
  }
  return bytes;
}

// A block another pager let go leaves it a spare buffer it has no use for: this pager,
// which needs one, takes it over.
void Pager::Impl::evictedFor(Impl* member) {
  if (member == this) return;
  for (auto& [size, spare] : member->cache.spares) {
    while (!spare.empty()) {
      cache.spares[size].push_back(std::move(spare.back()));
      spare.pop_back();
      member->cache.spareBytes -= size;
      member->cache.used -= size;
      cache.spareBytes += size;
      cache.used += size;
      cache.peak = std::max(cache.peak, cache.used);
    }
  }
}

void Pager::Impl::trim() {
  // Trims come before every change: the pages are walked only at the rarer steps.
  const StateCheck check(*this, Check::State, "trim");
  BlockPool& p = *pool;
  auto live = [&p] { return p.used_ - p.spare_; };
  if (state == State::Failed || p.used_ <= p.budget_) return;
  // A reader only lets blocks go: what it changed stays in memory.
  const bool writing = state != State::Reader;
  // Down to seven eighths, so that the next few blocks do not each make a trim.
  const std::size_t target = p.budget_ - p.budget_ / 8;
  while (live() > target) {
    if (evictFromPool()) continue;
    if (writing && !journalState.spilledToJournal && cache.heldBytes > 0 &&
        journalState.spillFailure == Status::Ok) {
      SaveCost cost;
      if (Status s = checkpoint(&cost); s != Status::Ok) {
        journalState.spillFailure = s;
        break;
      }
      journalState.spillCost.bytesWritten += cost.bytesWritten;
      journalState.spillCost.syncs += cost.syncs;
      continue;
    }
    // The pager that holds the most changed blocks writes them out, this one or another:
    // writing a few blocks of one while another holds the memory would free little, and
    // soon again.
    Impl* most = nullptr;
    std::size_t mostBytes = 0;
    for (Impl* member : p.members_) {
      if (member->state == State::Reader || member->state == State::Failed ||
          member->journalState.spillFailure != Status::Ok) {
        continue;
      }
      const std::size_t bytes = member->spillableBytes();
      if (bytes > mostBytes) {
        most = member;
        mostBytes = bytes;
      }
    }
    if (most == nullptr) break;
    if (Status s = most->spill(); s != Status::Ok) {
      most->journalState.spillFailure = s;
      break;
    }
  }
  // Spare buffers only up to the budget, this pager's first.
  while (p.used_ > p.budget_ && releaseSpare()) {
  }
  for (Impl* member : p.members_) {
    while (p.used_ > p.budget_ && member->releaseSpare()) {
    }
  }
}

void Pager::Impl::writeOut() {
  const StateCheck check(*this, Check::State, "writeOut");
  if (state == State::Failed || state == State::Reader ||
      journalState.spillFailure != Status::Ok) {
    return;
  }
  std::vector<Page*> out;
  for (const auto& page : cache.pages) {
    if (page && page->dirty && !page->held) out.push_back(page.get());
  }
  if (out.empty()) return;
  if (Status s = spill(); s != Status::Ok) {
    journalState.spillFailure = s;
    return;
  }
  // In the order they will be read: the last of them goes first, so that the reader finds
  // the first ones still there.
  std::sort(out.begin(), out.end(), [](const Page* a, const Page* b) {
    return a->file != b->file ? a->file < b->file : a->number < b->number;
  });
  for (Page* page : out) {
    page->referenced = false;
    page->walked = true;
    cache.walkedKeys.push_back(pageKey(page->file, page->number));
  }
}

namespace {

// Neighbouring blocks written in place go in one write of at most this many bytes.
constexpr std::size_t kPlaceRunBytes = 64u << 10;

}  // namespace

// Writes `pages` (in block order) to their places in their files, each run of neighbouring
// blocks in one write: a table filled at its end writes long runs, not a call a block. A
// run that cannot be written is tried again a block at a time, so that the failure names
// the block.
Status Pager::Impl::writeInPlace(const std::vector<Page*>& pages, SaveCost* cost) {
  std::vector<std::uint8_t> run;
  for (std::size_t first = 0; first < pages.size();) {
    const PageFile file = pages[first]->file;
    const std::uint64_t at = offsetOf(file, pages[first]->number);
    std::size_t end = first + 1;
    std::uint64_t bytes = pages[first]->size;
    while (end < pages.size() && pages[end]->file == file &&
           offsetOf(file, pages[end]->number) == at + bytes &&
           bytes + pages[end]->size <= kPlaceRunBytes) {
      bytes += pages[end]->size;
      ++end;
    }
    PagerFileState& f = files[indexOf(file)];
    // Whatever part of a write lands counts as placed, so that a roll back cuts it off.
    f.placed = true;
    bool written = false;
    if (end - first > 1) {
      run.resize(bytes);
      std::size_t offset = 0;
      for (std::size_t k = first; k < end; ++k) {
        std::memcpy(run.data() + offset, pages[k]->data.get(), pages[k]->size);
        offset += pages[k]->size;
      }
      written = f.file->write(at, run.data(), run.size()) == IoResult::Ok;
    }
    for (std::size_t k = first; k < end && !written; ++k) {
      const Page& page = *pages[k];
      const std::uint64_t place = offsetOf(file, page.number);
      if (IoResult r = f.file->write(place, page.data.get(), page.size); r != IoResult::Ok)
        return noteFailedCall(r, file, page.number, "cannot be written");
      f.length = std::max<std::uint64_t>(f.length, place + page.size);
    }
    cost->bytesWritten += bytes;
    f.length = std::max<std::uint64_t>(f.length, at + bytes);
    first = end;
  }
  return Status::Ok;
}

// Writes every changed block that is not held out of memory: a block past every end a
// commit since the last checkpoint gave its file goes to its place there (the headers do
// not count it, so a crash leaves only a tail that is never read), any other one whole to
// the journal, in frames that only the save's commit makes count.
Status Pager::Impl::spill() {
  std::vector<Page*> out;
  for (const auto& page : cache.pages) {
    if (page && page->dirty && !page->held) out.push_back(page.get());
  }
  std::sort(out.begin(), out.end(), [](const Page* a, const Page* b) {
    return a->file != b->file ? a->file < b->file : a->number < b->number;
  });
  std::vector<Page*> toJournal;
  std::vector<Page*> toPlace;
  for (Page* page : out) {
    if (page->number <= files[indexOf(page->file)].highWater) {
      toJournal.push_back(page);
    } else {
      toPlace.push_back(page);
    }
  }
  if (Status s = writeInPlace(toPlace, &journalState.spillCost); s != Status::Ok) return s;
  if (!toJournal.empty()) {
    if (!journalState.journalFile) {
      if (Status s = createJournal(&journalState.spillCost); s != Status::Ok) return s;
    }
    if (!journalState.spilledToJournal)
      journalState.writer.start(journalState.header.generation, journalState.committedSequence,
                                journalState.committedCrc);
    journalState.writer.clear();
    std::vector<std::size_t> where;
    for (Page* page : toJournal) {
      journal::Range range{static_cast<JournalFile>(page->file),
                           static_cast<std::uint32_t>(offsetOf(page->file, page->number)),
                           page->data.get(), static_cast<std::uint16_t>(page->size)};
      where.push_back(journalState.writer.add(range));
    }
    journalState.writer.endFrame(false, 0, 0);
    const auto& bytes = journalState.writer.bytes();
    if (IoResult r =
            journalState.journalFile->write(journalState.writeAt, bytes.data(), bytes.size());
        r != IoResult::Ok)
      return statusOf(r);
    journalState.spillCost.bytesWritten += bytes.size();
    for (std::size_t i = 0; i < toJournal.size(); ++i) {
      journalState.spillAt[pageKey(toJournal[i]->file, toJournal[i]->number)] =
          journalState.writeAt + where[i];
    }
    journalState.writeAt += bytes.size();
    journalState.capacity =
        std::max(journalState.capacity, journalState.writeAt - journal::kFramesStart);
    journalState.spilledToJournal = true;
  }
  for (Page* page : out) {
    changeFlags(*this, page, [this](Page& p) {
      giveBack(std::move(p.base), p.size);
      p.dirty = false;
      p.fresh = false;
      p.spilled = true;
    });
  }
  journalState.spilledAny = true;
  state = State::Spilled;
  return Status::Ok;
}

}  // namespace paradox
