// The pager's saves: the commit (one frame, one sync), the checkpoint that puts committed
// saves in place in the table files, the journal's making, roll back and close.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/paradox/codec.h"
#include "platform/paradox/pager_impl.h"

namespace paradox {
namespace {

// New blocks of one save beyond this many bytes go to their place past the committed end
// of the file rather than through the journal, so that a bulk load is not written twice.
constexpr std::uint64_t kDirectBytes = 256u << 10;
// Equal bytes between two changed runs of a block that are still carried in one range:
// fewer cost more than a range's head.
constexpr std::size_t kRangeGap = 16;
// Bytes written at a time when the journal is written ahead: the system then keeps the
// file in small pages, and a later frame costs the device only the pages it lands on.
constexpr std::size_t kAheadWrite = 4096;
// A pager that held this much gives the freed memory back to the system at its close.
constexpr std::size_t kTrimBytes = 4u << 20;

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A number no earlier journal of these files is likely to have used: from the clock and
// a counter, never 0 and never `avoid`.
std::uint32_t freshNumber(std::uint32_t avoid) {
  static std::uint64_t counter = 0;
  for (;;) {
    const auto now =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto value = static_cast<std::uint32_t>(mix(now ^ mix(++counter)));
    if (value != 0 && value != avoid) return value;
  }
}

std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from,
                            std::size_t to) {
  std::size_t i = from;
  // Most of a changed block is as it was: the library's compare passes over it a chunk at a
  // time, much faster than a loop of words.
  constexpr std::size_t kChunk = 64;
  while (i + kChunk <= to && std::memcmp(a + i, b + i, kChunk) == 0) i += kChunk;
  for (; i + 8 <= to; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < to && a[i] == b[i]) ++i;
  return i;
}

// Adds the runs of [0, length) where `now` differs from `before` as ranges of `file`
// starting at `offset`.
void addDifferences(journal::FrameWriter* writer, PageFile file, std::uint64_t offset,
                    const std::uint8_t* before, const std::uint8_t* now, std::size_t length) {
  std::size_t i = firstDifference(before, now, 0, length);
  while (i < length) {
    // The run goes on until kRangeGap equal bytes in a row, or the end.
    std::size_t end = i + 1;
    for (;;) {
      while (end < length && before[end] != now[end]) ++end;
      const std::size_t next = firstDifference(before, now, end, length);
      if (next >= length || next - end >= kRangeGap) break;
      end = next;
    }
    writer->add(journal::Range{static_cast<JournalFile>(file),
                               static_cast<std::uint32_t>(offset + i), now + i,
                               static_cast<std::uint16_t>(end - i)});
    i = firstDifference(before, now, end, length);
  }
}

bool byPlace(const Page* a, const Page* b) {
  if (a->file != b->file) return a->file < b->file;
  // Headers last: a checkpoint's header says the blocks before it are there.
  if ((a->number == 0) != (b->number == 0)) return b->number == 0;
  return a->number < b->number;
}

}  // namespace

const std::uint8_t* Pager::Impl::committedImage(const Page& page) const {
  return page.dirty && page.base ? page.base.get() : page.data.get();
}

void Pager::Impl::patchGeneration(Page* page, std::uint32_t generation) {
  const std::uint32_t at = fileFormat.generationOffset();
  if (page->number != 0 || page->size < at + kGenerationBytes) return;
  putLe32(page->data.get() + at, generation);
  if (page->base) putLe32(page->base.get() + at, generation);
}

Status Pager::Impl::fail(Status cause) {
  state = State::Failed;
  failure = cause;
  return cause;
}

// What the headers of the table files say now (their committed images), for the
// journal's binding.
void Pager::Impl::bindingFacts(journal::Header* h) {
  for (int i = 0; i < kPageFiles; ++i) {
    const auto file = static_cast<PageFile>(i);
    PagerFileState& f = files[i];
    std::vector<std::uint8_t> head(fileFormat.headerWordsSize());
    bool known = false;
    if (Page* page = f.laidOut ? cached(file, 0) : nullptr; page && !page->fresh) {
      std::memcpy(head.data(), committedImage(*page), head.size());
      known = true;
    } else if (f.file && f.length >= head.size()) {
      std::size_t got = 0;
      known = f.file->read(0, head.data(), head.size(), &got) == IoResult::Ok && got == head.size();
    }
    const FileFormat::Binding words =
        known ? fileFormat.bindingOf(file, head.data()) : FileFormat::Binding{};
    const std::uint16_t blocks = words.blocks;
    const std::uint8_t stamp = words.stamp;
    if (i == 0) {
      h->dataBlocks = blocks;
      h->dataStamp = stamp;
      h->dataLength = f.committedLength;
    } else {
      h->hasIndex = known;
      h->indexBlocks = blocks;
      h->indexStamp = stamp;
      h->indexLength = f.committedLength;
    }
  }
}

Status Pager::Impl::writeHeaderSlot(const journal::Header& h, int slot, SaveCost* cost) {
  std::uint8_t bytes[journal::kSlotBytes];
  journal::encodeHeader(h, bytes);
  IoResult r = journalState.journalFile->write(journal::kSlotOffsets[slot], bytes, sizeof bytes);
  if (r == IoResult::Ok) r = journalState.journalFile->sync();
  cost->bytesWritten += sizeof bytes;
  ++cost->syncs;
  return statusOf(r);
}

// The first save since the open makes the journal. The table files first take a new
// generation, so that no journal of an earlier run (or of the files they were copied from)
// can ever pass for theirs; then the journal is written ahead, all of its room at once,
// with its header binding it to them.
Status Pager::Impl::createJournal(SaveCost* cost) {
  const std::uint32_t generation = freshNumber(files[0].generation);
  for (int i = 0; i < kPageFiles; ++i) {
    PagerFileState& f = files[i];
    if (!f.file || !f.laidOut || f.length < fileFormat.headerWordsSize()) continue;
    std::uint8_t word[kGenerationBytes];
    putLe32(word, generation);
    IoResult r = f.file->write(fileFormat.generationOffset(), word, sizeof word);
    if (r == IoResult::Ok) r = f.file->sync();
    cost->bytesWritten += sizeof word;
    ++cost->syncs;
    if (r != IoResult::Ok) return statusOf(r);
    f.generation = generation;
    f.generationKnown = true;
    if (Page* page = cached(static_cast<PageFile>(i), 0)) patchGeneration(page, generation);
  }
  journal::Header h;
  h.slotSequence = 1;
  h.generation = generation;
  h.nextGeneration = freshNumber(generation);
  h.salt = freshNumber(0);
  bindingFacts(&h);
  const std::string path = joinPath(names.directory, names.journal);
  std::unique_ptr<File> made;
  IoResult r = fs.open(path, OpenMode::CreateTruncate, &made);
  if (r != IoResult::Ok) return statusOf(r);
  std::vector<std::uint8_t> page(kAheadWrite, 0);
  journal::encodeHeader(h, page.data());
  const std::uint64_t total = journal::kFramesStart + options.journalBytes;
  for (std::uint64_t at = 0; at < total && r == IoResult::Ok; at += kAheadWrite) {
    r = made->write(at, page.data(), kAheadWrite);
    cost->bytesWritten += kAheadWrite;
    if (at == 0) std::fill(page.begin(), page.end(), 0);
  }
  if (r == IoResult::Ok) r = made->sync();
  if (r == IoResult::Ok) r = fs.syncDirectory(names.directory);
  cost->syncs += 2;
  if (r != IoResult::Ok) {
    made.reset();
    fs.remove(path);
    return statusOf(r);
  }
  journalState.journalFile = std::move(made);
  journalState.header = h;
  journalState.slotInUse = 0;
  journalState.capacity = options.journalBytes;
  journalState.writeAt = journalState.committedEnd = journal::kFramesStart;
  journalState.committedSequence = 1;
  journalState.committedCrc = journal::seedOf(journalState.header);
  return Status::Ok;
}

// The pages changed since the last commit, in file order.
std::vector<Page*> Pager::Impl::changedPages() {
  std::sort(journalState.changedKeys.begin(), journalState.changedKeys.end());
  journalState.changedKeys.erase(
      std::unique(journalState.changedKeys.begin(), journalState.changedKeys.end()),
      journalState.changedKeys.end());
  std::vector<Page*> changed;
  for (std::uint32_t key : journalState.changedKeys) {
    Page* page = cached(static_cast<PageFile>(key >> 16), static_cast<std::uint16_t>(key));
    if (page != nullptr && page->dirty) changed.push_back(page);
  }
  std::sort(changed.begin(), changed.end(), byPlace);
  return changed;
}

// A large growth goes to its place past the end of the file: blocks no frame of this
// journal names, and that the headers do not count until the commit.
Status Pager::Impl::placeFreshBlocks(const std::vector<Page*>& changed, SaveCost* cost) {
  for (int i = 0; i < kPageFiles; ++i) {
    PagerFileState& f = files[i];
    std::uint64_t bytes = 0;
    for (const Page* page : changed) {
      if (indexOf(page->file) == i && page->number > f.highWater) bytes += page->size;
    }
    if (bytes == 0 || (!f.placed && bytes <= kDirectBytes)) continue;
    std::vector<Page*> fresh;
    for (Page* page : changed) {
      if (indexOf(page->file) == i && page->number > f.highWater) fresh.push_back(page);
    }
    if (Status s = writeInPlace(fresh, cost); s != Status::Ok) return s;
    journalState.spilledAny = true;
    for (Page* page : fresh) {
      changeFlags(*this, page, [this](Page& p) {
        giveBack(std::move(p.base), p.size);
        p.dirty = false;
        p.fresh = false;
        p.spilled = true;
      });
    }
  }
  return Status::Ok;
}

// The room the files grow to by this save is taken before it commits, so that a full disk
// fails the save that needs the room, not a checkpoint long after it.
Status Pager::Impl::reserveGrowth() {
  for (PagerFileState& f : files) {
    if (!f.file || !f.laidOut) continue;
    const std::uint64_t wanted = fileFormat.fileLength(f.layout, f.blocks);
    f.reservedEnd = std::max(f.reservedEnd, f.length);
    if (wanted <= f.reservedEnd) continue;
    if (IoResult r = f.file->reserve(f.reservedEnd, wanted - f.reservedEnd); r != IoResult::Ok)
      return statusOf(r);
    f.reservedEnd = wanted;
  }
  return Status::Ok;
}

// The save's frame: every changed range of every changed block, and each file's length.
void Pager::Impl::buildCommitFrame(const std::vector<Page*>& changed) {
  if (!journalState.spilledToJournal)
    journalState.writer.start(journalState.header.generation, journalState.committedSequence,
                              journalState.committedCrc);
  journalState.writer.clear();
  for (Page* page : changed) {
    if (!page->dirty) continue;
    const PagerFileState& f = files[indexOf(page->file)];
    // The generation is the pager's to write, at checkpoints: never in a frame.
    patchGeneration(page, f.generation);
    const std::size_t used =
        page->number == 0 ? page->size
                          : fileFormat.usedBytes(page->data.get(), page->size, f.layout.recordSize);
    const std::uint64_t at = offsetOf(page->file, page->number);
    if (page->base) {
      // Only the used part of the block before is as the journal gives it (the frames
      // carry nothing past a block's last record): past it every byte is carried.
      const std::size_t known =
          page->number == 0 ? used
                            : std::min(used, fileFormat.usedBytes(page->base.get(), page->size,
                                                                  f.layout.recordSize));
      addDifferences(&journalState.writer, page->file, at, page->base.get(), page->data.get(),
                     known);
      if (known < used) {
        journalState.writer.add(journal::Range{
            static_cast<JournalFile>(page->file), static_cast<std::uint32_t>(at + known),
            page->data.get() + known, static_cast<std::uint16_t>(used - known)});
      }
    } else {
      journalState.writer.add(journal::Range{static_cast<JournalFile>(page->file),
                                             static_cast<std::uint32_t>(at), page->data.get(),
                                             static_cast<std::uint16_t>(used)});
    }
  }
  auto lengthOf = [this](PageFile file) -> std::uint32_t {
    const PagerFileState& f = files[indexOf(file)];
    if (!f.laidOut) return static_cast<std::uint32_t>(f.committedLength);
    return static_cast<std::uint32_t>(fileFormat.fileLength(f.layout, f.blocks));
  };
  journalState.writer.endFrame(true, lengthOf(PageFile::Data), lengthOf(PageFile::Index));
}

// Writes the save's frames after the last committed one and syncs the journal: the moment
// the save is committed. Blocks written in place are synced first, as the frame counts
// them.
Status Pager::Impl::writeFrames(const std::vector<Page*>& changed, SaveCost* cost) {
  if (journalState.writeAt + journalState.writer.bytes().size() >
          journal::kFramesStart + journalState.capacity &&
      !journalState.spilledToJournal && journalState.committedEnd > journal::kFramesStart) {
    // No room left: the committed saves go in place first, and this one opens the journal
    // again.
    if (Status s = checkpoint(cost); s != Status::Ok) return s;
    buildCommitFrame(changed);
  }
  for (PagerFileState& f : files) {
    if (!f.placed) continue;
    ++cost->syncs;
    if (IoResult r = f.file->sync(); r != IoResult::Ok) return statusOf(r);
  }
  const auto& bytes = journalState.writer.bytes();
  cost->bytesWritten += bytes.size();
  if (IoResult r =
          journalState.journalFile->write(journalState.writeAt, bytes.data(), bytes.size());
      r != IoResult::Ok)
    return statusOf(r);
  ++cost->syncs;
  if (IoResult r = journalState.journalFile->sync(); r != IoResult::Ok) return statusOf(r);
  journalState.writeAt += bytes.size();
  journalState.capacity =
      std::max(journalState.capacity, journalState.writeAt - journal::kFramesStart);
  journalState.committedEnd = journalState.writeAt;
  journalState.committedSequence = journalState.writer.nextSequence();
  journalState.committedCrc = journalState.writer.lastCrc();
  return Status::Ok;
}

// The save is committed: what it changed is held until the checkpoint puts it in place.
void Pager::Impl::afterCommit(const std::vector<Page*>& changed) {
  for (Page* page : changed) {
    if (!page->dirty) continue;
    changeFlags(*this, page, [this](Page& p) {
      giveBack(std::move(p.base), p.size);
      p.dirty = false;
      p.fresh = false;
      p.held = true;
    });
  }
  if (journalState.spilledAny) {
    for (auto& slot : cache.pages) {
      Page* page = slot.get();
      if (page == nullptr) continue;
      if (page->cut) {
        drop(page);
        continue;
      }
      if (!page->spilled) continue;
      // Whole in the journal, or in place past the old end of its file (synced).
      const bool inJournal = journalState.spillAt.count(pageKey(page->file, page->number)) != 0;
      changeFlags(*this, page, [inJournal](Page& p) {
        p.spilled = false;
        p.held = inJournal;
      });
    }
  } else if (journalState.cutSinceCommit) {
    for (auto& slot : cache.pages) {
      if (slot && slot->cut) drop(slot.get());
    }
  }
  journalState.cutSinceCommit = false;
  for (PagerFileState& f : files) {
    f.committedBlocks = f.blocks;
    f.highWater = std::max(f.highWater, f.blocks);
    if (f.laidOut) f.committedLength = fileFormat.fileLength(f.layout, f.blocks);
    f.placed = false;
  }
  journalState.changedKeys.clear();
  journalState.mustCheckpoint = journalState.spilledToJournal;
  journalState.spilledToJournal = false;
  journalState.spilledAny = false;
  state = State::Idle;
}

bool Pager::Impl::wantsCheckpoint() const {
  return journalState.mustCheckpoint ||
         journalState.writeAt - journal::kFramesStart > journalState.capacity / 4 * 3 ||
         cache.heldBytes > heldLimit();
}

Status Pager::Impl::commit(SaveCost* cost) {
  const StateCheck check(*this, Check::StateAndPages, "commit");
  *cost = SaveCost{};
  if (state == State::Failed) return failure;
  if (state == State::Reader) return Status::ReadOnly;
  if (state == State::Idle) return Status::Ok;
  *cost = journalState.spillCost;
  journalState.spillCost = SaveCost{};
  Status s = journalState.spillFailure;
  std::vector<Page*> changed = changedPages();
  if (s == Status::Ok && !journalState.journalFile) s = createJournal(cost);
  if (s == Status::Ok) s = placeFreshBlocks(changed, cost);
  if (s == Status::Ok) s = reserveGrowth();
  if (s == Status::Ok) {
    buildCommitFrame(changed);
    s = writeFrames(changed, cost);
  }
  if (s != Status::Ok) {
    // Nothing of the save counts. The frame may have reached the disk all the same (a
    // sync that failed): spoil its start, so that no later scan reads it.
    if (journalState.journalFile) {
      static const std::uint8_t kSpoilt[journal::kFrameHeadBytes] = {};
      journalState.journalFile->write(journalState.committedEnd, kSpoilt, sizeof kSpoilt);
    }
    if (Status r = rollBack(); r != Status::Ok) fail(r);
    return s;
  }
  afterCommit(changed);
  if (wantsCheckpoint()) {
    Status c = checkpoint(cost);
    // Frames that held whole blocks must be put in place before the blocks they hold can
    // be let go; otherwise a failed checkpoint only waits for the next commit.
    if (c != Status::Ok && journalState.mustCheckpoint) fail(c);
  }
  return Status::Ok;
}

// Puts every committed save in place: the held blocks (and blocks a commit left whole in
// the journal), then the headers with the next generation; syncs the table files; then
// writes the journal header not in force, which starts the journal again under that
// generation. A crash on the way leaves the journal as it was, which finishes the work at
// the next open.
Status Pager::Impl::checkpoint(SaveCost* cost) {
  const StateCheck check(*this, Check::StateAndPages, "checkpoint");
  // Frames of a save under way would be overwritten by the next ones.
  if (!journalState.journalFile || journalState.spilledToJournal || state == State::Failed)
    return failure;
  if (Status s = checkFilesAtPaths(cost); s != Status::Ok || !journalState.journalFile) return s;
  return putSavesInPlace(cost);
}

Status Pager::Impl::putSavesInPlace(SaveCost* cost) {
  // A file cut short under the table by another program (which ignored the lock) has
  // lost blocks no checkpoint can give back: nothing is written into it.
  for (PagerFileState& f : files) {
    std::uint64_t size = 0;
    if (!f.file) continue;
    if (IoResult r = f.file->size(&size); r != IoResult::Ok) return statusOf(r);
    if (size < f.length) return Status::IoError;
  }
  const std::uint32_t generation = journalState.header.nextGeneration;
  std::vector<Page*> held;
  for (const auto& page : cache.pages) {
    if (page && page->held && !page->cut) held.push_back(page.get());
  }
  std::sort(held.begin(), held.end(), byPlace);
  // Blocks a commit left whole in the journal and no longer in the cache.
  std::vector<std::uint8_t> image;
  for (const auto& [key, at] : journalState.spillAt) {
    const auto file = static_cast<PageFile>(key >> 16);
    const auto number = static_cast<std::uint16_t>(key);
    if (cached(file, number) != nullptr) continue;
    const std::uint32_t size = pageSize(file, number);
    image.resize(size);
    std::size_t got = 0;
    IoResult r = journalState.journalFile->read(at, image.data(), size, &got);
    if (r == IoResult::Ok && got != size) r = IoResult::Failed;
    if (r == IoResult::Ok)
      r = files[indexOf(file)].file->write(offsetOf(file, number), image.data(), size);
    if (r != IoResult::Ok) return statusOf(r);
    cost->bytesWritten += size;
  }
  bool written[kPageFiles] = {false, false};
  for (Page* page : held) {
    PagerFileState& f = files[indexOf(page->file)];
    const std::uint8_t* bytes = committedImage(*page);
    std::vector<std::uint8_t> headerBytes;
    if (page->number == 0) {
      headerBytes.assign(bytes, bytes + page->size);
      if (page->size >= fileFormat.generationOffset() + kGenerationBytes)
        putLe32(headerBytes.data() + fileFormat.generationOffset(), generation);
      bytes = headerBytes.data();
    }
    const std::uint64_t at = offsetOf(page->file, page->number);
    if (IoResult r = f.file->write(at, bytes, page->size); r != IoResult::Ok) return statusOf(r);
    cost->bytesWritten += page->size;
    f.length = std::max<std::uint64_t>(f.length, at + page->size);
    written[indexOf(page->file)] = true;
  }
  // Every header takes the new generation, whether or not the saves changed it.
  for (int i = 0; i < kPageFiles; ++i) {
    PagerFileState& f = files[i];
    const auto file = static_cast<PageFile>(i);
    if (!f.file || !f.laidOut || f.committedLength < fileFormat.headerWordsSize()) continue;
    const Page* header = cached(file, 0);
    if (header != nullptr && header->held && !header->cut) continue;
    std::uint8_t word[kGenerationBytes];
    putLe32(word, generation);
    if (IoResult r = f.file->write(fileFormat.generationOffset(), word, sizeof word);
        r != IoResult::Ok)
      return statusOf(r);
    cost->bytesWritten += sizeof word;
    written[i] = true;
  }
  for (int i = 0; i < kPageFiles; ++i) {
    PagerFileState& f = files[i];
    if (!f.file || !f.laidOut) continue;
    // A file cut short by a save ends where the save left it; one that grows by blocks
    // written in place for a save under way keeps them.
    if ((f.length > f.committedLength && !f.placed) || f.length < f.committedLength) {
      if (IoResult r = f.file->truncate(f.committedLength); r != IoResult::Ok) return statusOf(r);
      f.length = f.committedLength;
      f.reservedEnd = std::min(f.reservedEnd, f.length);
      written[i] = true;
    }
    if (!written[i]) continue;
    ++cost->syncs;
    if (IoResult r = f.file->sync(); r != IoResult::Ok) return statusOf(r);
  }
  journal::Header next;
  next.slotSequence = journalState.header.slotSequence + 1;
  next.generation = generation;
  next.nextGeneration = freshNumber(generation);
  next.salt = freshNumber(journalState.header.salt);
  bindingFacts(&next);
  if (Status s = writeHeaderSlot(next, 1 - journalState.slotInUse, cost); s != Status::Ok) return s;
  journalState.slotInUse = 1 - journalState.slotInUse;
  journalState.header = next;
  journalState.writeAt = journalState.committedEnd = journal::kFramesStart;
  journalState.committedSequence = 1;
  journalState.committedCrc = journal::seedOf(journalState.header);
  journalState.spillAt.clear();
  journalState.mustCheckpoint = false;
  for (Page* page : held) {
    changeFlags(*this, page, [](Page& p) { p.held = false; });
  }
  for (int i = 0; i < kPageFiles; ++i) {
    PagerFileState& f = files[i];
    f.highWater = f.committedBlocks;
    if (!f.file || !f.laidOut || f.committedLength < fileFormat.headerWordsSize()) continue;
    f.generation = generation;
    f.generationKnown = true;
    if (Page* page = cached(static_cast<PageFile>(i), 0)) patchGeneration(page, generation);
  }
  return Status::Ok;
}

// Every change since the last commit goes; the blocks are as that commit left them.
Status Pager::Impl::rollBack() {
  const StateCheck check(*this, Check::StateAndPages, "roll back");
  if (state == State::Reader || state == State::Idle) return Status::Ok;
  if (state == State::Failed) return failure;
  for (auto& slot : cache.pages) {
    Page* page = slot.get();
    if (page == nullptr) continue;
    if (page->held) {
      changeFlags(*this, page, [this](Page& p) {
        if (p.dirty && p.base) {
          giveBack(std::move(p.data), p.size);
          p.data = std::move(p.base);
        }
        p.dirty = false;
        p.cut = false;
      });
    } else if (page->dirty || page->spilled || page->fresh) {
      drop(page);
    }
  }
  journalState.spillAt.clear();
  for (PagerFileState& f : files) {
    f.blocks = f.committedBlocks;
    // Blocks written in place for the save are a tail no header counts; it goes.
    if (f.placed && f.length > f.committedLength &&
        f.file->truncate(f.committedLength) == IoResult::Ok) {
      f.length = f.committedLength;
      f.reservedEnd = std::min(f.reservedEnd, f.length);
    }
    f.placed = false;
  }
  journalState.changedKeys.clear();
  journalState.writeAt = journalState.committedEnd;
  journalState.spilledToJournal = false;
  journalState.spilledAny = false;
  journalState.spillFailure = Status::Ok;
  journalState.spillCost = SaveCost{};
  state = State::Idle;
  return Status::Ok;
}

Status Pager::Impl::prepareJournal() {
  if (state == State::Failed) return failure;
  if (state == State::Reader || access != Access::ReadWrite) return Status::ReadOnly;
  if (journalState.journalFile) return Status::Ok;
  SaveCost cost;
  return createJournal(&cost);
}

Status Pager::Impl::close() {
  Status s = Status::Ok;
  if (state == State::Changed || state == State::Spilled) s = rollBack();
  if (state == State::Failed) s = failure;
  if (s == Status::Ok && access == Access::ReadWrite) {
    // Even with no save to put in place: a table file taken away is kept beside.
    SaveCost cost;
    s = checkFilesAtPaths(&cost);
    if (s == Status::Ok && journalState.journalFile) s = putSavesInPlace(&cost);
    if (s == Status::Ok && journalState.journalFile) s = removeJournal();
  }
  journalState.journalFile.reset();
  const bool large = cache.peak >= kTrimBytes;
  while (!cache.pages.empty()) {
    if (cache.pages.back()) drop(cache.pages.back().get());
    cache.pages.pop_back();
  }
  while (releaseSpare()) {
  }
  cache.pagePool.clear();
  for (PagerFileState& f : files) f.file.reset();
  // Thousands of freed block buffers lie scattered through the heap, where the allocator
  // keeps them; give their pages back, as the table no longer needs them.
  if (large) ::malloc_trim(0);
  return s;
}

}  // namespace paradox
