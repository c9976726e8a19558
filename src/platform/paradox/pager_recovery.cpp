// The recovery of a journal found when the pager opens the files.
//
// Recovery (open): a journal of version 3 whose header binds it to these files (generation,
// block counts and stamps of their headers, journal.h) has its committed frames replayed into
// the files, which are then synced, and is removed. One bound to other files, or one that
// cannot be read, is moved aside as NAME.JNL.stale-<date>; the files open as they are. A
// journal of version 2 is replayed as that version did. A read-only open changes nothing:
// it reads through what it would replay, and says what it would set aside.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/paradox/codec.h"
#include "platform/paradox/pager_impl.h"

namespace paradox {
namespace {

constexpr std::size_t kJournalProbe = journal::kFramesStart;
// Version 2 journals larger than this were never written: such a file is not one.
constexpr std::uint64_t kMaxLegacyJournal = 1ull << 31;

// What a table file's header says of it, for the journal's binding.
struct HeaderFacts {
  bool present = false;
  std::uint32_t generation = 0;
  std::uint16_t blocks = 0;
  std::uint8_t stamp = 0;
};

HeaderFacts factsOf(Pager::Impl& pager, PageFile file) {
  HeaderFacts facts;
  std::vector<std::uint8_t> head(pager.fileFormat.headerWordsSize());
  std::size_t got = 0;
  if (!pager.files[indexOf(file)].file ||
      pager.readRaw(file, 0, head.data(), head.size(), &got) != Status::Ok || got < head.size()) {
    return facts;
  }
  const FileFormat::Binding words = pager.fileFormat.bindingOf(file, head.data());
  facts.present = true;
  facts.generation = words.generation;
  facts.blocks = words.blocks;
  facts.stamp = words.stamp;
  return facts;
}

// The files carry the generation the frames start from, with the header the checkpoint
// wrote, or the next one: a checkpoint was under way, which the frames finish.
bool boundTo(const HeaderFacts& facts, std::uint32_t generation, std::uint32_t next,
             std::uint16_t blocks, std::uint8_t stamp) {
  if (!facts.present) return false;
  if (facts.generation == next) return true;
  return facts.generation == generation && facts.blocks == blocks && facts.stamp == stamp;
}

// The header slot in force: of the whole ones, the one written last.
bool headerInForce(File& journal, journal::Header* header, int* slot) {
  bool found = false;
  for (int i = 0; i < 2; ++i) {
    std::uint8_t bytes[journal::kSlotBytes];
    std::size_t got = 0;
    journal::Header candidate;
    if (journal.read(journal::kSlotOffsets[i], bytes, sizeof bytes, &got) != IoResult::Ok ||
        got != sizeof bytes || !journal::decodeHeader(bytes, &candidate)) {
      continue;
    }
    if (!found || candidate.slotSequence > header->slotSequence) {
      *header = candidate;
      *slot = i;
      found = true;
    }
  }
  return found;
}

}  // namespace

std::string datedSuffix(const char* kind) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "unknown";
  if (localtime_r(&now, &local) != nullptr)
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return std::string(".") + kind + "-" + text;
}

std::string unusedName(const std::vector<std::string>& existing, const std::string& base) {
  std::string name = base;
  for (int n = 2; std::find(existing.begin(), existing.end(), name) != existing.end(); ++n)
    name = base + "-" + std::to_string(n);
  return name;
}

Status Pager::Impl::recover() {
  const bool writing = access == Access::ReadWrite;
  std::unique_ptr<File> found;
  IoResult r = fs.open(joinPath(names.directory, names.journal),
                       writing ? OpenMode::ReadWrite : OpenMode::ReadOnly, &found);
  if (r == IoResult::NotFound) return Status::Ok;
  // A reader that may not open the journal reads the files as they are.
  if (r != IoResult::Ok) return writing ? statusOf(r) : Status::Ok;
  journalState.journalFile = std::move(found);
  std::uint64_t length = 0;
  if ((r = journalState.journalFile->size(&length)) != IoResult::Ok) return statusOf(r);
  std::vector<std::uint8_t> probe(std::min<std::uint64_t>(length, kJournalProbe));
  std::size_t got = 0;
  if ((r = journalState.journalFile->read(0, probe.data(), probe.size(), &got)) != IoResult::Ok)
    return statusOf(r);
  probe.resize(got);
  switch (journal::identify(probe.data(), probe.size())) {
    case journal::Kind::Empty:
      return writing ? removeJournal() : Status::Ok;
    case journal::Kind::Unknown:
      return setAside(JournalNotice::Reason::Unreadable);
    case journal::Kind::Legacy: {
      if (length >= kMaxLegacyJournal) return setAside(JournalNotice::Reason::Unreadable);
      std::vector<std::uint8_t> bytes(length);
      if ((r = journalState.journalFile->read(0, bytes.data(), bytes.size(), &got)) != IoResult::Ok)
        return statusOf(r);
      bytes.resize(got);
      return recoverLegacy(bytes);
    }
    case journal::Kind::Current:
      break;
  }
  journal::Header bound;
  int slot = 0;
  if (!headerInForce(*journalState.journalFile, &bound, &slot))
    return setAside(JournalNotice::Reason::Unreadable);
  journal::Scan scan;
  if ((r = journal::scanFrames(*journalState.journalFile, length, bound, !writing, &scan)) !=
      IoResult::Ok)
    return statusOf(r);
  // A journal that holds no committed save has nothing to say, whatever files it was for.
  if (scan.committed == 0) return writing ? removeJournal() : Status::Ok;
  const HeaderFacts data = factsOf(*this, PageFile::Data);
  if (!boundTo(data, bound.generation, bound.nextGeneration, bound.dataBlocks, bound.dataStamp))
    return setAside(JournalNotice::Reason::OtherFiles);
  // The index is derived from the data: when its file is not the one the journal was
  // written with, its changes are left out and the table rebuilds it.
  const HeaderFacts index = factsOf(*this, PageFile::Index);
  const bool withIndex =
      bound.hasIndex ? boundTo(index, bound.generation, bound.nextGeneration, bound.indexBlocks,
                               bound.indexStamp)
                     : !index.present;  // made by the saves: all of it is in the frames
  if (withIndex && writing && !files[indexOf(PageFile::Index)].file) {
    PagerFileState& px = files[indexOf(PageFile::Index)];
    if ((r = fs.open(joinPath(names.directory, names.index), OpenMode::CreateOrOpen, &px.file)) !=
        IoResult::Ok) {
      return statusOf(r);
    }
    px.length = 0;
  }
  const journal::Frame& last = scan.frames[scan.committed - 1];
  // The journal gives back only what the saves since its checkpoint changed: a data file
  // shorter than both that checkpoint and the last save left it has lost blocks that
  // nothing can give back (a checkpoint cut short by a crash leaves it as the last save
  // did). The journal is kept for whoever mends the table, not spent on it.
  if (files[indexOf(PageFile::Data)].length < std::min<std::uint64_t>(bound.dataLength,
                                                                       last.dataLength))
    return setAside(JournalNotice::Reason::Damaged);
  bool touchesIndex = false;
  std::vector<std::uint8_t> body;
  for (std::size_t i = 0; i < scan.committed; ++i) {
    const journal::Frame& frame = scan.frames[i];
    if (writing) {
      // The scan kept only the heads, so that a long journal is never all in memory.
      body.resize(frame.bodyLength);
      got = 0;
      if (!body.empty() &&
          (r = journalState.journalFile->read(frame.offset + journal::kFrameHeadBytes,
                                              body.data(), body.size(), &got)) != IoResult::Ok) {
        return statusOf(r);
      }
      if (got != body.size()) return Status::IoError;
    }
    const std::vector<std::uint8_t>& ranges = writing ? body : frame.body;
    Status applied = Status::Ok;
    journal::forEachRange(ranges, [&](const journal::Range& range) {
      const PageFile file = static_cast<PageFile>(range.file);
      if (file == PageFile::Index) {
        touchesIndex = true;
        if (!withIndex) return;
      }
      if (!writing) {
        overlay.add(file, range.offset, range.data, range.length);
        return;
      }
      if (applied != Status::Ok) return;
      PagerFileState& f = files[indexOf(file)];
      IoResult w = f.file->write(range.offset, range.data, range.length);
      if (w != IoResult::Ok) applied = statusOf(w);
      f.length = std::max<std::uint64_t>(f.length, range.offset + range.length);
    });
    if (applied != Status::Ok) return applied;
  }
  notice.indexSkipped = touchesIndex && !withIndex;
  notice.kind = writing ? JournalNotice::Kind::Replayed : JournalNotice::Kind::SeenThrough;
  notice.saves = static_cast<std::size_t>(
      std::count_if(scan.frames.begin(), scan.frames.begin() + scan.committed,
                    [](const journal::Frame& frame) { return frame.commit; }));
  if (!writing) {
    overlay.setLength(PageFile::Data, last.dataLength);
    if (withIndex) overlay.setLength(PageFile::Index, last.indexLength);
    for (int i = 0; i < kPageFiles; ++i) {
      files[i].committedLength = overlay.lengthOf(static_cast<PageFile>(i), files[i].length);
    }
    return Status::Ok;
  }
  // Each file takes its length after the last save; then both are made durable, and the
  // journal is done with.
  for (int i = 0; i < kPageFiles; ++i) {
    PagerFileState& f = files[i];
    if (!f.file || (i == indexOf(PageFile::Index) && !withIndex)) continue;
    const std::uint64_t wanted = i == 0 ? last.dataLength : last.indexLength;
    if (f.length != wanted && (r = f.file->truncate(wanted)) != IoResult::Ok) return statusOf(r);
    f.length = f.committedLength = wanted;
    if ((r = f.file->sync()) != IoResult::Ok) return statusOf(r);
  }
  return removeJournal();
}

// Version 2 saves wrote the table files after each commit without syncing them: every
// record is redone in order. A file only grows while they are, and takes the length of
// the last save at the end, so that a length an earlier save gave cannot cut away blocks a
// later one wrote.
Status Pager::Impl::recoverLegacy(const std::vector<std::uint8_t>& bytes) {
  const bool writing = access == Access::ReadWrite;
  JournalContents contents = decodeLegacyJournal(bytes);
  if (contents.records == 0) return writing ? removeJournal() : Status::Ok;
  std::uint64_t finalLength[kPageFiles] = {0, 0};
  bool hasLength[kPageFiles] = {false, false};
  for (const auto& e : contents.entries) {
    const PageFile file = static_cast<PageFile>(e.file);
    const int i = indexOf(file);
    if (!writing) {
      if (e.setLength) {
        overlay.setLength(file, e.offset);
      } else {
        overlay.add(file, e.offset, e.bytes.data(), e.bytes.size());
      }
      continue;
    }
    PagerFileState& f = files[i];
    if (!f.file) {
      IoResult r = fs.open(joinPath(names.directory, names.index), OpenMode::CreateOrOpen, &f.file);
      if (r != IoResult::Ok) return statusOf(r);
      f.length = 0;
    }
    IoResult r = IoResult::Ok;
    if (e.setLength) {
      finalLength[i] = e.offset;
      hasLength[i] = true;
      if (f.length < e.offset) r = f.file->truncate(e.offset);
      f.length = std::max(f.length, e.offset);
    } else {
      r = f.file->write(e.offset, e.bytes.data(), e.bytes.size());
      f.length = std::max<std::uint64_t>(f.length, e.offset + e.bytes.size());
    }
    if (r != IoResult::Ok) return statusOf(r);
  }
  notice.saves = contents.records;
  if (!writing) {
    notice.kind = JournalNotice::Kind::SeenThrough;
    for (int i = 0; i < kPageFiles; ++i) {
      files[i].committedLength = overlay.lengthOf(static_cast<PageFile>(i), files[i].length);
    }
    return Status::Ok;
  }
  for (int i = 0; i < kPageFiles; ++i) {
    PagerFileState& f = files[i];
    if (!f.file) continue;
    if (hasLength[i] && f.length != finalLength[i]) {
      if (IoResult r = f.file->truncate(finalLength[i]); r != IoResult::Ok) return statusOf(r);
      f.length = finalLength[i];
    }
    f.committedLength = f.length;
    if (IoResult r = f.file->sync(); r != IoResult::Ok) return statusOf(r);
  }
  notice.kind = JournalNotice::Kind::Replayed;
  return removeJournal();
}

// A journal that must not be applied is kept, under a name that says so, for whoever wants
// to look into it; a reader only says what it found.
Status Pager::Impl::setAside(JournalNotice::Reason reason) {
  notice.reason = reason;
  journalState.journalFile.reset();
  if (access == Access::ReadOnly) {
    notice.kind = JournalNotice::Kind::Ignored;
    return Status::Ok;
  }
  std::vector<std::string> existing;
  if (fs.list(names.directory, &existing) != IoResult::Ok) return Status::IoError;
  const std::string name = unusedName(existing, names.journal + datedSuffix("stale"));
  IoResult r = fs.rename(joinPath(names.directory, names.journal), joinPath(names.directory, name));
  if (r != IoResult::Ok) return statusOf(r);
  if ((r = fs.syncDirectory(names.directory)) != IoResult::Ok) return statusOf(r);
  notice.kind = JournalNotice::Kind::SetAside;
  notice.setAsideName = name;
  return Status::Ok;
}

Status Pager::Impl::removeJournal() {
  journalState.journalFile.reset();
  IoResult r = fs.remove(joinPath(names.directory, names.journal));
  if (r != IoResult::Ok && r != IoResult::NotFound) return statusOf(r);
  if ((r = fs.syncDirectory(names.directory)) != IoResult::Ok) return statusOf(r);
  return Status::Ok;
}

}  // namespace paradox
