// The pager's look at its files where they lie: at each checkpoint, at close, and when the
// program above hears that something in the folder changed, each file at its path is
// compared with the one the pager holds open. Nothing of this is on a save's own path: a
// save that needs no checkpoint asks the system nothing more.
#include <algorithm>
#include <cstring>

#include "platform/bytes/byte_order.h"
#include "platform/paradox/pager_impl.h"

namespace paradox {
namespace {

using bytes::getLe32;

constexpr std::size_t kCopyChunk = 64 * 1024;

Status copyFile(File& from, std::uint64_t length, File& to) {
  std::vector<std::uint8_t> chunk(kCopyChunk);
  for (std::uint64_t at = 0; at < length;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, length - at));
    std::size_t got = 0;
    IoResult r = from.read(at, chunk.data(), want, &got);
    if (r == IoResult::Ok && got == 0) break;  // shorter than it was: the rest stays zeros
    if (r == IoResult::Ok) r = to.write(at, chunk.data(), got);
    if (r != IoResult::Ok) return statusOf(r);
    at += got;
  }
  return Status::Ok;
}

}  // namespace

const std::string& Pager::Impl::nameOf(int file) const {
  return file == indexOf(PageFile::Data) ? names.data : names.index;
}

// The file held open is the one at its path, as long as this pager left it: another
// program that removed it, put another file in its place, or wrote into it (a backup
// copied over it) changes its inode, its length or the generation word of its header.
bool Pager::Impl::heldIntact(int file) {
  PagerFileState& f = files[file];
  FileIdentity held;
  if (f.file->identity(&held) != IoResult::Ok || held.size != f.length) return false;
  const std::uint32_t at = fileFormat.generationOffset();
  if (!f.generationKnown || f.length < at + kGenerationBytes) return true;
  std::uint8_t word[kGenerationBytes];
  std::size_t got = 0;
  return f.file->read(at, word, sizeof word, &got) == IoResult::Ok &&
         got == sizeof word && getLe32(word) == f.generation;
}

bool Pager::Impl::standsAtItsPath(const std::string& name, File& file) {
  FileIdentity held;
  FileIdentity there;
  return file.identity(&held) == IoResult::Ok &&
         fs.identityAt(joinPath(names.directory, name), &there) == IoResult::Ok &&
         held.device == there.device && held.inode == there.inode;
}

Status Pager::Impl::checkFilesAtPaths(SaveCost* cost) {
  if (access != Access::ReadWrite || state == State::Failed) return failure;
  for (int i = 0; i < kPageFiles; ++i) {
    if (files[i].file && (!standsAtItsPath(nameOf(i), *files[i].file) || !heldIntact(i)))
      return keepBeside(i, cost);
  }
  // A journal nobody can find any more would give nothing back after a crash: every save
  // it holds goes into the table files now, and the next save makes a new one.
  if (journalState.journalFile && !journalState.spilledToJournal &&
      !standsAtItsPath(names.journal, *journalState.journalFile)) {
    if (Status s = putSavesInPlace(cost); s != Status::Ok) return s;
    journalState.journalFile.reset();
    filesNotice.journalMadeAgain = true;
  }
  return Status::Ok;
}

// A table file was taken from under the table: nothing is written where it was, and the
// table as this pager holds it (the files it has open, the blocks in memory, the saves of
// the journal) is written beside it under new names; the table takes no more saves.
Status Pager::Impl::keepBeside(int changed, SaveCost* cost) {
  filesNotice.changedName = nameOf(changed);
  std::vector<std::string> existing;
  if (fs.list(names.directory, &existing) != IoResult::Ok) return fail(Status::FilesChanged);
  const std::string suffix = datedSuffix("kept");
  const bool journalOurs =
      journalState.journalFile && standsAtItsPath(names.journal, *journalState.journalFile);
  bool intact[kPageFiles] = {false, false};
  Status s = Status::Ok;
  for (int i = 0; i < kPageFiles && s == Status::Ok; ++i) {
    PagerFileState& f = files[i];
    if (!f.file) continue;
    intact[i] = heldIntact(i);
    const std::string name = unusedName(existing, nameOf(i) + suffix);
    std::unique_ptr<File> kept;
    IoResult r = fs.open(joinPath(names.directory, name), OpenMode::CreateNew, &kept);
    if (r != IoResult::Ok) {
      s = statusOf(r);
      break;
    }
    filesNotice.keptNames.push_back(name);
    s = copyFile(*f.file, f.length, *kept);
    if (s == Status::Ok) s = statusOf(kept->truncate(f.length));
    f.file = std::move(kept);  // from here on every write goes into the copy
  }
  if (s == Status::Ok) s = writeCachedBlocks(intact);
  if (s == Status::Ok && journalState.journalFile && !journalState.spilledToJournal)
    s = putSavesInPlace(cost);
  for (int i = 0; i < kPageFiles && s == Status::Ok; ++i) {
    if (files[i].file && files[i].file->sync() != IoResult::Ok) s = Status::IoError;
  }
  if (s == Status::Ok && fs.syncDirectory(names.directory) != IoResult::Ok) s = Status::IoError;
  // Its saves are all in the copies now.
  if (s == Status::Ok && journalOurs) s = removeJournal();
  if (s != Status::Ok) filesNotice.keptWhole = false;
  return fail(Status::FilesChanged);
}

// The blocks in memory as the last save left them, over what was copied: where the other
// program wrote into the very file held open, they are the only true copy. The copy is
// whole when every block of such a file came from memory or the journal.
Status Pager::Impl::writeCachedBlocks(const bool intact[kPageFiles]) {
  std::vector<bool> covered[kPageFiles];
  for (int i = 0; i < kPageFiles; ++i)
    covered[i].assign(static_cast<std::size_t>(files[i].committedBlocks) + 1, false);
  for (const auto& page : cache.pages) {
    if (!page || page->cut || page->fresh) continue;
    PagerFileState& f = files[indexOf(page->file)];
    if (!f.file || !f.laidOut) continue;
    const std::uint64_t at = offsetOf(page->file, page->number);
    if (IoResult r = f.file->write(at, committedImage(*page), page->size); r != IoResult::Ok)
      return statusOf(r);
    f.length = std::max<std::uint64_t>(f.length, at + page->size);
    if (page->number < covered[indexOf(page->file)].size())
      covered[indexOf(page->file)][page->number] = true;
  }
  for (const auto& [key, at] : journalState.spillAt) {
    std::vector<bool>& seen = covered[key >> 16];
    if ((key & 0xFFFF) < seen.size()) seen[key & 0xFFFF] = true;
  }
  for (int i = 0; i < kPageFiles; ++i) {
    if (!files[i].file || intact[i]) continue;
    if (std::find(covered[i].begin(), covered[i].end(), false) != covered[i].end())
      filesNotice.keptWhole = false;
  }
  return Status::Ok;
}

Status Pager::checkFiles() {
  if (impl_->state != Impl::State::Idle) return impl_->failure;
  SaveCost cost;
  return impl_->checkFilesAtPaths(&cost);
}

const FilesNotice& Pager::filesNotice() const { return impl_->filesNotice; }

}  // namespace paradox
