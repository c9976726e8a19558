// Opening, creating and saving tables.
#include "platform/paradox/table.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/bytes/ascii_case.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/format.h"
#include "platform/paradox/table_files.h"
#include "platform/paradox/table_format.h"

namespace paradox {
namespace {

using bytes::asciiUpper;
using bytes::sameIgnoringAsciiCase;

// Creating or removing a table changes its directory: a file that goes missing meanwhile
// (another program at work there) is a failure of the change, not a table that is not there.
Status changeFailure(IoResult r) { return r == IoResult::NotFound ? Status::IoError : statusOf(r); }

// A secondary index of table `base`: BASE.Xnn, BASE.Ynn, BASE.XGn or BASE.YGn.
bool isSecondaryIndexOf(const std::string& name, const std::string& base) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || !sameIgnoringAsciiCase(name.substr(0, dot), base)) return false;
  std::string ext = asciiUpper(name.substr(dot + 1));
  if (ext.size() != 3 || (ext[0] != 'X' && ext[0] != 'Y')) return false;
  return std::isalnum(static_cast<unsigned char>(ext[1])) &&
         std::isalnum(static_cast<unsigned char>(ext[2]));
}

}  // namespace

const char* statusName(Status status) {
  switch (status) {
    case Status::Ok:
      return "ok";
    case Status::NotFound:
      return "record not found";
    case Status::EndOfTable:
      return "end of table";
    case Status::EmptyTable:
      return "table is empty";
    case Status::KeyViolation:
      return "key violation";
    case Status::Corrupt:
      return "table is corrupted";
    case Status::DiskFull:
      return "disk full";
    case Status::Locked:
      return "table is locked";
    case Status::NoSuchTable:
      return "table not found";
    case Status::IoError:
      return "input/output error";
    case Status::DirectoryNotWritable:
      return "directory is not writable";
    case Status::WriteProtected:
      return "table is write-protected";
    case Status::Encrypted:
      return "table is encrypted";
    case Status::UnsupportedSort:
      return "sort order is not ascii";
    case Status::SecondaryIndexes:
      return "table has secondary indexes";
    case Status::OldVersion:
      return "table is older than Paradox 4.0";
    case Status::NewVersion:
      return "table is newer than Paradox 4.x";
    case Status::ReadOnly:
      return "table is open for reading only";
    case Status::TableFull:
      return "table is full";
    case Status::InvalidArgument:
      return "invalid argument";
    case Status::LinkRefused:
      return "a symbolic link stands where a file is to be made";
    case Status::FilesChanged:
      return "a file of the table was changed by another program";
  }
  return "unknown";
}

const char* fieldTypeLetter(std::uint8_t type) {
  switch (type) {
    case kAlpha:
      return "A";
    case kDate:
      return "D";
    case kShort:
      return "S";
    case kLong:
      return "I";
    case kCurrency:
      return "$";
    case kNumber:
      return "N";
    case kLogical:
      return "L";
    case kMemo:
      return "M";
    case kBinary:
      return "B";
    case kFormattedMemo:
      return "F";
    case kOle:
      return "O";
    case kGraphic:
      return "G";
    case kTime:
      return "T";
    case kTimestamp:
      return "@";
    case kAutoIncrement:
      return "+";
    case kBcd:
      return "#";
    case kBytes:
      return "Y";
    default:
      return "?";
  }
}

Status Table::damaged(std::int64_t block, const char* what) {
  noteProblem(Problem{joinPath(directory_, dbName_), block, 0, what});
  return Status::Corrupt;
}

bool Table::isValidName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?') return false;
  }
  return true;
}

bool Table::find(FileSystem& fs, const std::string& directory, const std::string& name,
                 std::string* fileName) {
  if (!isValidName(name)) return false;
  return findEntry(fs, directory, name + ".DB", fileName);
}

Table::~Table() = default;

Status Table::create(FileSystem& fs, const std::string& directory, const std::string& name,
                     const std::vector<NewField>& fields) {
  if (!isValidName(name) || fields.empty() || fields.size() > 255) return Status::InvalidArgument;
  std::uint32_t recordSize = 0;
  // The field info, pointers, table name and sort-order name ("ascii"), then the names.
  std::size_t headerBytes =
      format::kDataHeaderEnd + 8 * fields.size() + 4 + format::kTableNameBytes + 6;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const NewField& f = fields[i];
    if (!validFieldDefinition(f.type, f.size) || f.name.empty() || f.name.size() > 25 ||
        f.name.find('\0') != std::string::npos) {
      return Status::InvalidArgument;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (sameIgnoringAsciiCase(fields[j].name, f.name)) return Status::InvalidArgument;
    }
    recordSize += f.size;
    headerBytes += f.name.size() + 1;
  }
  if (recordSize + kBlockHeaderSize > 1024u * kCreatedBlockCode || headerBytes > kHeaderSize) {
    return Status::InvalidArgument;
  }
  if (!fs.directoryWritable(directory)) return Status::DirectoryNotWritable;
  std::string existing;
  if (find(fs, directory, name, &existing)) {
    Status removed = remove(fs, directory, name);
    if (removed != Status::Ok) return removed;
  }
  const std::string fileName = asciiUpper(name) + ".DB";
  DbHeader header = newDbHeader(fileName, fields, kCreatedBlockCode);
  // Written under a scratch name and renamed, so that a crash never leaves half a header.
  const std::string scratch = joinPath(directory, fileName + ".new");
  std::unique_ptr<File> file;
  // A scratch file left by an earlier crash, or a link put in its place, goes first (the
  // link itself, never what it points at); the new one must then be made here and now.
  fs.remove(scratch);
  IoResult r = fs.open(scratch, OpenMode::CreateNew, &file);
  if (r == IoResult::Ok) r = file->write(0, header.raw.data(), header.raw.size());
  if (r == IoResult::Ok) r = file->sync();
  file.reset();
  if (r == IoResult::Ok) r = fs.rename(scratch, joinPath(directory, fileName));
  if (r == IoResult::Ok) r = fs.syncDirectory(directory);
  if (r != IoResult::Ok) {
    fs.remove(scratch);
    return r == IoResult::AccessDenied ? Status::DirectoryNotWritable : changeFailure(r);
  }
  return Status::Ok;
}

Status Table::remove(FileSystem& fs, const std::string& directory, const std::string& name) {
  std::string dbName;
  if (!find(fs, directory, name, &dbName)) return Status::NoSuchTable;
  std::unique_ptr<File> file;
  IoResult r = fs.open(joinPath(directory, dbName), OpenMode::ReadWrite, &file);
  if (r != IoResult::Ok) return changeFailure(r);
  if ((r = file->lock(true)) != IoResult::Ok) return changeFailure(r);
  if (!fs.directoryWritable(directory)) return Status::DirectoryNotWritable;
  for (const char* ext : {".PX", ".JNL"}) {
    std::string companion;
    if (findEntry(fs, directory, companionName(dbName, ext), &companion)) {
      fs.remove(joinPath(directory, companion));
    }
  }
  r = fs.remove(joinPath(directory, dbName));
  if (r != IoResult::Ok)
    return r == IoResult::AccessDenied ? Status::DirectoryNotWritable : changeFailure(r);
  fs.syncDirectory(directory);
  return Status::Ok;
}

Status Table::addPrimaryKey(FileSystem& fs, const std::string& directory, const std::string& name,
                            int keyFields) {
  std::unique_ptr<Table> table;
  Status s = open(fs, directory, name, Access::ReadWrite, &table);
  if (s != Status::Ok) return s;
  s = table->rekey(keyFields);
  Status closed = table->close();
  return s != Status::Ok ? s : closed;
}

Status Table::open(FileSystem& fs, const std::string& directory, const std::string& name,
                   Access access, std::unique_ptr<Table>* out) {
  return open(fs, directory, name, access, PagerOptions{}, out);
}

Status Table::open(FileSystem& fs, const std::string& directory, const std::string& name,
                   Access access, const PagerOptions& options, std::unique_ptr<Table>* out,
                   JournalNotice* journal) {
  if (!isValidName(name)) return Status::NoSuchTable;
  forgetProblem();
  // NAME.DB as spelt is what a listing would pick first; only when it is not there does
  // the listing look for it in another letter case.
  std::unique_ptr<Table> table(new Table());
  Status s = table->openFiles(fs, directory, name + ".DB", access, options);
  std::string dbName;
  if (s == Status::NoSuchTable && find(fs, directory, name, &dbName) && dbName != name + ".DB") {
    table.reset(new Table());
    s = table->openFiles(fs, directory, dbName, access, options);
  }
  if (journal != nullptr && table->pager_) *journal = table->pager_->notice();
  if (s == Status::Ok) s = table->loadState();
  if (s == Status::Ok && table->indexRebuilt_ && access == Access::ReadWrite) s = table->save();
  // A failure found where nothing noted more of it still names the table's file.
  if ((s == Status::Corrupt || s == Status::IoError) && !lastProblem().known()) {
    const std::string file = table->dbName_.empty() ? name + ".DB" : table->dbName_;
    noteProblem(Problem{joinPath(directory, file), -1, 0, ""});
  }
  if (s != Status::Ok) return s;
  *out = std::move(table);
  return Status::Ok;
}

Status Table::openFiles(FileSystem& fs, const std::string& directory, const std::string& dbName,
                        Access access, const PagerOptions& options) {
  fs_ = &fs;
  directory_ = directory;
  dbName_ = dbName;
  access_ = access;
  // One look at the directory serves every name the table needs.
  if (IoResult r = fs.list(directory, &directoryNames_); r != IoResult::Ok)
    return r == IoResult::NotFound ? Status::NoSuchTable : Status::IoError;
  if (!findName(directoryNames_, dbName, &dbName_)) return Status::NoSuchTable;
  if (access == Access::ReadWrite && !fs.directoryWritable(directory))
    return Status::DirectoryNotWritable;
  std::string found;
  pxName_ = findName(directoryNames_, companionName(dbName_, ".PX"), &found)
                ? found
                : companionName(dbName_, ".PX");
  Pager::Names names;
  names.directory = directory;
  names.data = dbName_;
  names.index = pxName_;
  names.journal = findName(directoryNames_, companionName(dbName_, ".JNL"), &found)
                      ? found
                      : companionName(dbName_, ".JNL");
  return Pager::open(fs, tableFileFormat(), names, access, options, &pager_);
}

std::uint64_t Table::blocksRead() const { return pager_->blocksRead(); }
const JournalNotice& Table::journalNotice() const { return pager_->notice(); }

Status Table::checkFiles() {
  if (failed_ != Status::Ok) return failed_;
  return pager_->checkFiles();
}

const FilesNotice& Table::filesNotice() const {
  return pager_ ? pager_->filesNotice() : filesAtClose_;
}
std::size_t Table::cachedBytes() const { return pager_->cachedBytes(); }
std::size_t Table::peakCachedBytes() const { return pager_->peakCachedBytes(); }

// Reads the headers and the index as the last save left them.
Status Table::loadState() {
  ++changes_;
  indexDeferred_ = false;
  indexCheckPending_ = false;
  modified_ = false;
  indexRewrite_ = false;
  indexRebuilt_ = false;
  curBlock_ = 0;
  curRank_ = 0;
  std::vector<std::uint8_t> bytes;
  std::size_t got = 0;
  const std::uint64_t length = pager_->fileLength(PageFile::Data);
  if (Status s = pager_->readStart(PageFile::Data, kHeaderSize, &bytes, &got); s != Status::Ok)
    return s;
  if (got < format::kFixedPart) return damaged(-1, "the file ends inside its header");
  std::uint16_t headerSize = parseHeaderSize(bytes);
  if (headerSize < format::kFixedPart) return damaged(-1, "the header's length is too small");
  if (headerSize > kHeaderSize) {
    if (Status s = pager_->readStart(PageFile::Data, headerSize, &bytes, &got); s != Status::Ok)
      return s;
  }
  if (got < headerSize) return damaged(-1, "the file ends inside its header");
  bytes.resize(headerSize);
  if (Status s = parseDbHeader(bytes, length, &header_); s != Status::Ok) return s;
  if (header_.encrypted) return Status::Encrypted;
  if (header_.rebuildFlagged) return damaged(-1, "the header says the table must be rebuilt");
  const std::uint64_t expected =
      format::fileLength(header_.headerSize, header_.blockSize, header_.fileBlocks);
  layOutData();
  if (length < expected && !lastBlockUsedPartPresent(length))
    return damaged(header_.fileBlocks, "the file ends before its last block");
  if (access_ == Access::ReadWrite) {
    if (Status s = checkWritable(); s != Status::Ok) return s;
  }
  if (Status s = loadIndex(); s != Status::Ok) return s;
  return indexDeferred_ ? Status::Ok : putCursorOnFirst();
}

// The current record of a table just opened (or rolled back) is its first.
Status Table::putCursorOnFirst() {
  if (index_.empty()) return Status::Ok;
  curBlock_ = index_.firstBlock();
  if (index_.damaged()) {
    if (Status s = completeIndex(); s != Status::Ok) return s;
    curBlock_ = index_.firstBlock();
  }
  curIndex_ = 0;
  return Status::Ok;
}

// Paradox may end a data file inside its last block, just after the block's last record;
// such a file lacks nothing (the pager reads the rest of the block as zeros). The block is
// only looked at, not kept: a block in the cache counts as one the table has checked, and
// this one is checked when the table first reads it.
bool Table::lastBlockUsedPartPresent(std::uint64_t length) {
  if (header_.fileBlocks == 0) return false;
  const std::uint64_t start =
      format::blockOffset(header_.headerSize, header_.blockSize, header_.fileBlocks);
  std::vector<std::uint8_t> scratch;
  const std::uint8_t* last = nullptr;
  return length >= start + kBlockHeaderSize &&
         pager_->peek(PageFile::Data, header_.fileBlocks, &scratch, &last) == Status::Ok;
}

void Table::layOutData() {
  PageLayout layout;
  layout.headerSize = header_.headerSize;
  layout.blockSize = header_.blockSize;
  layout.recordSize = header_.recordSize;
  layout.blocks = header_.fileBlocks;
  // Paradox for DOS may end a data file just after the records of its last block.
  layout.shortLastBlock = true;
  pager_->setLayout(PageFile::Data, layout);
}

void Table::layOutIndex() {
  PageLayout layout;
  layout.headerSize = pxHeader_.headerSize;
  layout.blockSize = pxHeader_.blockSize;
  layout.recordSize = pxHeader_.recordSize;
  layout.blocks = pxHeader_.fileBlocks;
  // Paradox ends an index file where the entries of its last block end.
  layout.shortLastBlock = true;
  pager_->setLayout(PageFile::Index, layout);
}

Status Table::checkWritable() const {
  if (header_.version < 5) return Status::OldVersion;
  if (header_.version > kVersion40) return Status::NewVersion;
  if (header_.sortOrder != kSortAscii) return Status::UnsupportedSort;
  std::string base = dbName_.substr(0, dbName_.rfind('.'));
  for (const auto& name : directoryNames_) {
    if (isSecondaryIndexOf(name, base)) return Status::SecondaryIndexes;
  }
  return Status::Ok;
}

void Table::resetToEmpty() {
  pager_->truncate(PageFile::Data, 0);
  header_.numRecords = 0;
  header_.fileBlocks = 0;
  header_.blocksInUse = 0;
  header_.firstBlock = header_.lastBlock = 0;
  header_.firstFree = 0;
  index_.reset(header_.keyed() ? header_.keyLength : 0,
               header_.keyed() && pxHeader_.blockSize != 0 ? pxHeader_.blockSize : 4096, 0);
  indexCheckPending_ = false;  // nothing of the file's index is left to check
  indexRewrite_ = true;
  modified_ = true;
  curBlock_ = 0;
  curRank_ = 0;
}

Status Table::rollBack(Status cause) {
  // The pager is as the last commit left it; the headers and the index follow it again.
  Status s = pager_->rollBack();
  if (s == Status::Ok) s = loadState();
  if (s == Status::Ok && indexRebuilt_) s = Status::Corrupt;
  if (s != Status::Ok) failed_ = s;
  return cause;
}

// The headers' counters, as the blocks now are, written into the headers' blocks.
Status Table::storeHeaders() {
  header_.stamp = nextStamp(header_.stamp);
  header_.blocksInUse = static_cast<std::uint16_t>(index_.leafCount());
  header_.firstBlock = index_.firstBlock();
  header_.lastBlock = index_.lastBlock();
  storeDbCounters(&header_, dosTimeNow());
  std::uint8_t* bytes = nullptr;
  if (Status s = pager_->getForChange(PageFile::Data, 0, &bytes); s != Status::Ok) return s;
  std::memcpy(bytes, header_.raw.data(), header_.raw.size());
  if (!header_.keyed()) return Status::Ok;
  pxHeader_.numEntries = index_.entryCount();
  pxHeader_.blocksInUse = index_.blocksInUse();
  pxHeader_.fileBlocks = index_.fileBlocks();
  pxHeader_.firstBlock = index_.firstInChain();
  pxHeader_.lastBlock = index_.lastInChain();
  pxHeader_.root = index_.root();
  pxHeader_.levels = index_.levels();
  pxHeader_.dbStamp = header_.stamp;
  pxHeader_.firstFree = index_.firstFree();
  storePxCounters(&pxHeader_);
  if (Status s = pager_->getForChange(PageFile::Index, 0, &bytes); s != Status::Ok) return s;
  std::memcpy(bytes, pxHeader_.raw.data(), pxHeader_.raw.size());
  return Status::Ok;
}

void Table::writeOutChanges() {
  if (failed_ == Status::Ok && access_ == Access::ReadWrite) pager_->writeOut();
}

Status Table::save() {
  if (failed_ != Status::Ok) return failed_;
  if (access_ == Access::ReadOnly || !modified_) return Status::Ok;
  if (Status s = checkIndexBeforeWriting(); s != Status::Ok) return s;
  if (Status s = completeIndex(); s != Status::Ok) return s;
  Status s = storeIndexBlocks();
  if (s == Status::Ok) s = storeHeaders();
  SaveCost cost;
  if (s == Status::Ok) s = pager_->commit(&cost);
  if (s != Status::Ok) return rollBack(s);
  index_.clearDirty();
  modified_ = false;
  indexRewrite_ = false;
  lastSave_ = cost;
  return Status::Ok;
}

Status Table::prepareSaves() {
  if (failed_ != Status::Ok) return failed_;
  if (access_ == Access::ReadOnly) return Status::ReadOnly;
  return pager_->prepareJournal();
}

Status Table::close() {
  Status s = save();
  Status closed = failed_ == Status::Ok && s == Status::Ok ? pager_->close() : Status::Ok;
  filesAtClose_ = pager_->filesNotice();
  pager_.reset();
  return s != Status::Ok ? s : closed;
}

}  // namespace paradox
