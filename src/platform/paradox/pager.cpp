// The pager's states and its open; pager_recovery.cpp recovers a journal found at open.
//
// States (Pager::Impl::State) and the function that moves from each:
//
//   Reader   opened for reading. A journal found beside the files is seen through (an
//            overlay over the files' bytes), never applied. Nothing leaves it.
//   Idle     opened for writing, nothing changed since the last commit. The journal (if
//            the table has saved since the open) holds the frames committed since the last
//            checkpoint; the blocks they changed are held in the cache until it.
//              getForChange(), allocate(), truncate()  -> Changed
//              checkpoint()                            -> Idle (the journal starts again)
//              close()                                 -> closed (a checkpoint, the journal
//                                                         removed)
//   Changed  blocks changed since the last commit, all of them in memory.
//              trim() over the budget: checkpoint()    -> Changed (held blocks let go)
//              trim() over the budget: spill()         -> Spilled
//              commit()                                -> Idle (then checkpoint() when the
//                                                         journal is 3/4 full or held blocks
//                                                         fill half the budget)
//              rollBack(), or a failed commit()        -> Idle (as the last commit left it)
//   Spilled  as Changed, but part of the change is written out: frames after the last
//            committed one, blocks past the committed end of a file. No checkpoint may come
//            before the commit, as it would overwrite those frames.
//              commit()                                -> Idle (then checkpoint() at once
//                                                         when frames held whole blocks)
//              rollBack(), or a failed commit()        -> Idle
//   Failed   a write failed where it cannot be taken back (a checkpoint after a commit of
//            spilled blocks, a roll back that cannot read): every call fails until the table
//            is opened again, whose recovery finds the last commit.
//
// pager_state.cpp checks this list on the way into and out of the steps that move along it.
#include "platform/paradox/pager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/paradox/codec.h"
#include "platform/paradox/pager_impl.h"

namespace paradox {

Status statusOf(IoResult r) {
  switch (r) {
    case IoResult::Ok:
      return Status::Ok;
    case IoResult::NoSpace:
      return Status::DiskFull;
    case IoResult::AccessDenied:
    case IoResult::ReadOnlyDevice:
      return Status::WriteProtected;
    case IoResult::WouldBlock:
      return Status::Locked;
    case IoResult::NotFound:
      return Status::NoSuchTable;
    case IoResult::IsLink:
      return Status::LinkRefused;
    default:
      return Status::IoError;
  }
}

// ---- Overlay ----

void Overlay::add(PageFile file, std::uint64_t offset, const std::uint8_t* bytes,
                  std::size_t length) {
  const int f = indexOf(file);
  std::uint64_t at = offset;
  const std::uint64_t end = offset + length;
  while (at < end) {
    const std::uint64_t chunk = at / kChunk;
    const std::uint64_t stop = std::min(end, (chunk + 1) * kChunk);
    Piece piece{static_cast<std::uint32_t>(at - chunk * kChunk),
                std::vector<std::uint8_t>(bytes + (at - offset), bytes + (stop - offset))};
    chunks_[{f, chunk}].push_back(std::move(piece));
    at = stop;
  }
  reach_[f] = std::max(reach_[f], end);
}

void Overlay::setLength(PageFile file, std::uint64_t length) {
  length_[indexOf(file)] = length;
  hasLength_[indexOf(file)] = true;
}

void Overlay::apply(PageFile file, std::uint64_t offset, std::uint8_t* bytes, std::size_t length,
                    std::size_t* got) const {
  const int f = indexOf(file);
  const std::uint64_t end = offset + length;
  std::uint64_t reach = offset + *got;
  if (*got < length) std::memset(bytes + *got, 0, length - *got);
  if (length > 0) {
    for (std::uint64_t chunk = offset / kChunk; chunk <= (end - 1) / kChunk; ++chunk) {
      auto it = chunks_.find({f, chunk});
      if (it == chunks_.end()) continue;
      for (const Piece& piece : it->second) {
        const std::uint64_t from = std::max(offset, chunk * kChunk + piece.from);
        const std::uint64_t to = std::min(end, chunk * kChunk + piece.from + piece.bytes.size());
        if (from >= to) continue;
        std::memcpy(bytes + (from - offset),
                    piece.bytes.data() + (from - chunk * kChunk - piece.from), to - from);
        reach = std::max(reach, to);
      }
    }
  }
  if (hasLength_[f]) {
    const std::uint64_t cut = std::clamp(length_[f], offset, end);
    if (cut < reach) std::memset(bytes + (cut - offset), 0, reach - cut);
    reach = cut;
  }
  *got = static_cast<std::size_t>(std::min(reach, end) - offset);
}

std::uint64_t Overlay::lengthOf(PageFile file, std::uint64_t onDisk) const {
  const int f = indexOf(file);
  return hasLength_[f] ? length_[f] : std::max(onDisk, reach_[f]);
}

// ---- Pager ----

Pager::Pager(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Pager::~Pager() = default;

Status Pager::open(FileSystem& fs, const FileFormat& format, const Names& names, Access access,
                   const PagerOptions& options, std::unique_ptr<Pager>* out) {
  auto impl = std::make_unique<Impl>(fs, format, names, access, options);
  if (Status s = impl->openFiles(); s != Status::Ok) return s;
  if (Status s = impl->recover(); s != Status::Ok) return s;
  out->reset(new Pager(std::move(impl)));
  return Status::Ok;
}

Status Pager::readStart(PageFile file, std::size_t length, std::vector<std::uint8_t>* bytes,
                        std::size_t* got) {
  return impl_->readStart(file, length, bytes, got);
}
std::int64_t Pager::modifiedAtOpen(PageFile file) const {
  return impl_->files[indexOf(file)].modifiedAtOpen;
}
std::uint64_t Pager::fileLength(PageFile file) const {
  return impl_->files[indexOf(file)].committedLength;
}
bool Pager::hasIndexFile() const { return impl_->files[indexOf(PageFile::Index)].file != nullptr; }
Status Pager::createIndexFile() { return impl_->createIndexFile(); }
void Pager::setLayout(PageFile file, const PageLayout& layout) { impl_->setLayout(file, layout); }

Status Pager::get(PageFile file, std::uint16_t number, const std::uint8_t** bytes, bool* fromDisk,
                  Use use) {
  Page* page = nullptr;
  const std::uint64_t before = impl_->cache.reads;
  Status s = impl_->get(file, number, &page, use);
  *bytes = s == Status::Ok ? page->data.get() : nullptr;
  if (fromDisk != nullptr) *fromDisk = impl_->cache.reads != before;
  return s;
}
Status Pager::getForChange(PageFile file, std::uint16_t number, std::uint8_t** bytes) {
  return impl_->getForChange(file, number, bytes);
}
Status Pager::allocate(PageFile file, std::uint16_t* number, std::uint8_t** bytes) {
  return impl_->allocate(file, number, bytes);
}
void Pager::truncate(PageFile file, std::uint16_t blocks) { impl_->truncate(file, blocks); }
std::uint16_t Pager::blockCount(PageFile file) const { return impl_->files[indexOf(file)].blocks; }
Status Pager::peek(PageFile file, std::uint16_t number, std::vector<std::uint8_t>* scratch,
                   const std::uint8_t** bytes) {
  return impl_->peek(file, number, scratch, bytes);
}
const std::uint8_t* Pager::ifCached(PageFile file, std::uint16_t number) const {
  const Page* page = impl_->state == Impl::State::Failed ? nullptr : impl_->cached(file, number);
  return page != nullptr ? page->data.get() : nullptr;
}
Status Pager::readRun(PageFile file, std::uint16_t first, std::uint16_t count,
                      std::uint8_t* bytes) {
  return impl_->readRun(file, first, count, bytes);
}
bool Pager::hasChanges() const {
  return impl_->state == Impl::State::Changed || impl_->state == Impl::State::Spilled ||
         !impl_->journalState.changedKeys.empty();
}
void Pager::trim() { impl_->trim(); }
void Pager::writeOut() { impl_->writeOut(); }
Status Pager::commit(SaveCost* cost) { return impl_->commit(cost); }
Status Pager::rollBack() { return impl_->rollBack(); }
Status Pager::prepareJournal() { return impl_->prepareJournal(); }
Status Pager::close() { return impl_->close(); }
const JournalNotice& Pager::notice() const { return impl_->notice; }
std::uint64_t Pager::blocksRead() const { return impl_->cache.blocksRead; }
std::size_t Pager::cachedBytes() const { return impl_->cache.used; }
std::size_t Pager::peakCachedBytes() const { return impl_->cache.peak; }
const BlockPool& Pager::pool() const { return *impl_->pool; }
bool Pager::seesJournal() const { return !impl_->overlay.empty(); }

// ---- Open ----

Pager::Impl::Impl(FileSystem& fileSystem, const FileFormat& format, const Names& fileNames,
                  Access how, const PagerOptions& settings)
    : fs(fileSystem), fileFormat(format), names(fileNames), access(how), options(settings) {
  state = access == Access::ReadOnly ? State::Reader : State::Idle;
  notice.journalName = names.journal;
  pool = options.pool ? options.pool : std::make_shared<BlockPool>(options.budgetBytes);
  pool->members_.push_back(this);
}

Pager::Impl::~Impl() {
  auto& members = pool->members_;
  members.erase(std::remove(members.begin(), members.end(), this), members.end());
  pool->used_ -= cache.used;
  pool->spare_ -= cache.spareBytes;
}

Status Pager::Impl::openFiles() {
  const bool writing = access == Access::ReadWrite;
  const OpenMode mode = writing ? OpenMode::ReadWrite : OpenMode::ReadOnly;
  PagerFileState& data = files[indexOf(PageFile::Data)];
  IoResult r = fs.open(joinPath(names.directory, names.data), mode, &data.file);
  if (r == IoResult::NotFound) return Status::NoSuchTable;
  if (r != IoResult::Ok) return statusOf(r);
  if ((r = data.file->lock(writing)) != IoResult::Ok) return statusOf(r);
  PagerFileState& index = files[indexOf(PageFile::Index)];
  r = fs.open(joinPath(names.directory, names.index), mode, &index.file);
  if (r != IoResult::Ok && r != IoResult::NotFound) return statusOf(r);
  for (PagerFileState& f : files) {
    if (!f.file) continue;
    if ((r = f.file->size(&f.length, &f.modifiedAtOpen)) != IoResult::Ok) return statusOf(r);
    f.committedLength = f.reservedEnd = f.length;
  }
  return Status::Ok;
}

std::string Pager::Impl::pathOf(PageFile file) const {
  return joinPath(names.directory, file == PageFile::Index ? names.index : names.data);
}

Status Pager::Impl::noteFailedCall(IoResult r, PageFile file, std::int64_t block,
                                   const char* what) {
  const int error = errno;
  const Status s = statusOf(r);
  if (s == Status::IoError) noteProblem(Problem{pathOf(file), block, error, what});
  return s;
}

Status Pager::Impl::readRaw(PageFile file, std::uint64_t offset, std::uint8_t* bytes,
                            std::size_t length, std::size_t* got) {
  *got = 0;
  File* f = files[indexOf(file)].file.get();
  if (f != nullptr) {
    if (IoResult r = f->read(offset, bytes, length, got); r != IoResult::Ok) {
      readErrno = errno;
      return noteFailedCall(r, file, -1, "cannot be read");
    }
  }
  if (!overlay.empty()) overlay.apply(file, offset, bytes, length, got);
  return Status::Ok;
}

Status Pager::Impl::readStart(PageFile file, std::size_t length, std::vector<std::uint8_t>* bytes,
                              std::size_t* got) {
  bytes->assign(length, 0);
  *got = 0;
  const PagerFileState& f = files[indexOf(file)];
  if (f.laidOut) {
    // The header as the last commit left it, which may be in no file yet.
    Page* page = nullptr;
    if (Status s = get(file, 0, &page, Use::Look); s != Status::Ok) return s;
    *got = std::min<std::size_t>(length, page->size);
    std::memcpy(bytes->data(), committedImage(*page), *got);
    return Status::Ok;
  }
  if (Status s = readRaw(file, 0, bytes->data(), length, got); s != Status::Ok) return s;
  // The generation the header carries, which the pager keeps for the journal's binding.
  PagerFileState& state = files[indexOf(file)];
  if (*got >= fileFormat.generationOffset() + kGenerationBytes) {
    state.generation = getLe32(bytes->data() + fileFormat.generationOffset());
    state.generationKnown = true;
  }
  return Status::Ok;
}

Status Pager::Impl::createIndexFile() {
  PagerFileState& index = files[indexOf(PageFile::Index)];
  if (index.file) return Status::Ok;
  if (access != Access::ReadWrite) return Status::ReadOnly;
  IoResult r = fs.open(joinPath(names.directory, names.index), OpenMode::CreateOrOpen, &index.file);
  if (r == IoResult::AccessDenied) return Status::DirectoryNotWritable;
  if (r != IoResult::Ok) return statusOf(r);
  if ((r = index.file->size(&index.length)) != IoResult::Ok) return statusOf(r);
  index.committedLength = 0;
  index.reservedEnd = index.length;
  index.laidOut = false;
  return Status::Ok;
}

void Pager::Impl::setLayout(PageFile file, const PageLayout& layout) {
  PagerFileState& f = files[indexOf(file)];
  const bool same = f.laidOut && f.layout.headerSize == layout.headerSize &&
                    f.layout.blockSize == layout.blockSize &&
                    f.layout.recordSize == layout.recordSize;
  if (!same) {
    // Blocks cut the old way mean nothing the new way: committed ones go in place first.
    bool held = false;
    for (const auto& page : cache.pages) held |= page && page->file == file && page->held;
    if (held) {
      SaveCost cost;
      if (Status s = checkpoint(&cost); s != Status::Ok) fail(s);
    }
    for (auto& page : cache.pages) {
      if (page && page->file == file && !page->held) drop(page.get());
    }
  }
  f.layout = layout;
  f.laidOut = true;
  if (!same || state == State::Idle || state == State::Reader) {
    f.blocks = f.committedBlocks = layout.blocks;
  }
  // Nothing is written in place over bytes the file has, whatever they are.
  const std::uint64_t physical =
      f.length > layout.headerSize && layout.blockSize != 0
          ? (f.length - layout.headerSize + layout.blockSize - 1) / layout.blockSize
          : 0;
  f.highWater = static_cast<std::uint16_t>(std::min<std::uint64_t>(
      fileFormat.blockLimit(), std::max<std::uint64_t>({same ? std::uint64_t{f.highWater} : 0,
                                                        std::uint64_t{layout.blocks}, physical})));
  if (f.slotOf.size() < static_cast<std::size_t>(layout.blocks) + 1)
    f.slotOf.resize(static_cast<std::size_t>(layout.blocks) + 1, 0);
  if (!same && !f.generationKnown && f.file &&
      f.length >= fileFormat.generationOffset() + kGenerationBytes) {
    std::uint8_t word[kGenerationBytes] = {};
    std::size_t got = 0;
    if (f.file->read(fileFormat.generationOffset(), word, sizeof word, &got) == IoResult::Ok &&
        got == sizeof word) {
      f.generation = getLe32(word);
    }
  }
}

}  // namespace paradox
