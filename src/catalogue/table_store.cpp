// The table-store operations over the Paradox engine of platform/paradox: handles for
// open tables and record buffers, field values to and from their stored forms, and the
// engine's statuses as the program's result codes.
#include "catalogue/table_store.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes/ascii_case.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/file_layer.h"
#include "platform/paradox/record_sort.h"
#include "platform/paradox/table.h"
#include "vocabulary/status_sink.h"

namespace {

using paradox::Status;

struct OpenTable {
  std::unique_ptr<paradox::Table> table;
  std::string fileName;      // NAME.DB as found, to refuse operations on an open table
  bool rebuildTold = false;  // the operator has heard that its index was rebuilt
  std::unique_ptr<paradox::RecordSort> load;  // records given to a load, until it ends
  bool journalLossTold = false;
  bool keptTold = false;
};

struct RecordBuffer {
  TableHandle table = 0;
  // The open table of that handle: a buffer goes when its table is closed, and its fields
  // are read through it by the thousand.
  const paradox::Table* owner = nullptr;
  std::vector<std::uint8_t> bytes;
};

constexpr std::size_t kMaxHandles = 64;

std::vector<OpenTable> openTables;                         // handle - 1
std::vector<std::unique_ptr<RecordBuffer>> recordBuffers;  // handle - 1
paradox::FileSystem* fileSystem = nullptr;
// The memory the open tables' blocks share: the table in use has most of it.
constexpr std::size_t kBlockMemory = 3u << 20;
// The memory a load's sort holds its runs in, beside the blocks' (which the load's table
// then fills a block at a time): a third of theirs keeps the program within its bounds.
constexpr std::size_t kLoadMemory = kBlockMemory / 3;
std::shared_ptr<paradox::BlockPool> blockPool = std::make_shared<paradox::BlockPool>(kBlockMemory);
std::string tableDirectory = ".";
TableStoreSaveTotals saveTotals;
std::string lastRebuildNotice;  // until taken
std::string lastProblemText;    // where the last damage or I/O error was found

paradox::FileSystem& files() {
  return fileSystem != nullptr ? *fileSystem : paradox::posixFileSystem();
}

// The engine's statuses as the program's codes. Damage and failures of the system also
// keep where the engine found them, for the messages that must say where.
ResultCode codeOf(Status status) {
  if (status == Status::Corrupt || status == Status::IoError) {
    lastProblemText = paradox::describeProblem(paradox::lastProblem());
    paradox::forgetProblem();  // a later failure that notes nothing must not borrow it
  }
  switch (status) {
    case Status::Ok:
      return kOk;
    case Status::NotFound:
      return kRecordNotFound;
    case Status::EndOfTable:
      return kEndOfTable;
    case Status::EmptyTable:
      return kEmptyTable;
    case Status::KeyViolation:
      return kKeyViolation;
    case Status::Corrupt:
      return kTableCorrupted;
    case Status::DiskFull:
      return kDiskFull;
    case Status::Locked:
      return kTableLocked;
    case Status::NoSuchTable:
      return kTableNotFound;
    case Status::IoError:
      return kGeneralSystemError;
    case Status::DirectoryNotWritable:
      return kNoDirectoryAccess;
    case Status::WriteProtected:
      return kTableWriteProtected;
    case Status::Encrypted:
      return kInsufficientRights;
    case Status::UnsupportedSort:
      return kInvalidSortOrder;
    case Status::SecondaryIndexes:
      return kUnmaintainedSecondaryIndex;
    case Status::OldVersion:
      return kVersionTooOld;
    case Status::NewVersion:
      return kUnknownVersion;
    case Status::ReadOnly:
      return kTableWriteProtected;
    case Status::TableFull:
      return kTableFull;
    case Status::InvalidArgument:
      return kInvalidArgument;
    case Status::LinkRefused:
      return kNoDirectoryAccess;
    case Status::FilesChanged:
      return kSharingViolation;
  }
  return kGeneralSystemError;
}

std::vector<std::string> fileNotes;

// Says a note about the catalogue's files on the line below the status line, where it
// stays beside the code the caller reports, and keeps it for standard error after the run.
// A note too long for the line has a short form for the screen, `onScreen`, that keeps
// what the operator must see (which files) and leaves the rest to standard error.
void noteAboutFiles(const std::string& text, const std::string& onScreen = {}) {
  std::string line = (onScreen.empty() ? text : onScreen).substr(0, kStatusLineLength - 1);
  const std::string blanks(kStatusLineLength - 1, ' ');
  writeStatusText(blanks.c_str(), kStatusHintRow, kStatusColumn);
  writeStatusText(line.c_str(), kStatusHintRow, kStatusColumn);
  fileNotes.push_back(text);
}

// The engine makes no file of a table through a symbolic link (it would write wherever the
// link points): the operator hears which of the table's names holds one.
void tellOfRefusedLink(const char* table) {
  const std::string base = bytes::asciiUpper(table);
  for (const char* ending : {".DB.new", ".JNL", ".PX"}) {
    const std::string name = base + ending;
    if (files().isLink(paradox::joinPath(tableDirectory, name))) {
      noteAboutFiles(name + " is a symbolic link: TUNEBOX makes no file through one");
      return;
    }
  }
}

// The code of an engine status on table `table`, telling first of a refused link.
ResultCode codeOfTable(Status status, const char* table) {
  if (status == Status::LinkRefused) tellOfRefusedLink(table);
  return codeOf(status);
}

// NAME of NAME.DB.
std::string tableNameOf(const std::string& fileName) {
  return fileName.substr(0, fileName.rfind('.'));
}

bool filesTaken = false;  // a table's file was taken from under the store: the run ends

// What a table's look at its files found, told once each: a journal made again, or the
// table kept beside a file another program took away.
void tellOfChangedFiles(OpenTable& open) {
  if (!open.table) return;
  const paradox::FilesNotice& notice = open.table->filesNotice();
  if (notice.journalMadeAgain && !open.journalLossTold) {
    open.journalLossTold = true;
    const std::string name = tableNameOf(open.fileName);
    const std::string said =
        name + ".JNL was removed by another program: its saves are in " + name + ".DB";
    noteAboutFiles(said + ", and the next save makes a new one", said);
  }
  if (notice.changedName.empty() || open.keptTold) return;
  open.keptTold = true;
  filesTaken = true;
  std::string kept;
  for (const std::string& name : notice.keptNames) kept += (kept.empty() ? "" : ", ") + name;
  std::string text = notice.changedName + " was changed by another program";
  text += kept.empty() ? ": TUNEBOX could not keep its tables beside it"
                       : ": TUNEBOX's tables are kept as " + kept;
  if (!kept.empty() && !notice.keptWhole) text += " (some blocks may be missing)";
  // The status line already names the changed file: the line below names the kept ones.
  std::string onScreen = "TUNEBOX could not keep its tables beside " + notice.changedName;
  if (!kept.empty()) {
    onScreen = notice.keptWhole ? "Tables kept as " + kept
                                : "Tables kept as " + notice.keptNames.front() +
                                      " (some blocks may be missing)";
  }
  noteAboutFiles(text, onScreen);
  showStatus((notice.changedName + " was changed by another program: no more saves this run")
                 .c_str());
}

bool validName(const char* name) { return name != nullptr && paradox::Table::isValidName(name); }

bool isOpenHere(const char* name) {
  std::string fileName;
  if (!paradox::Table::find(files(), tableDirectory, name, &fileName)) return false;
  for (const auto& open : openTables) {
    if (open.table && bytes::sameIgnoringAsciiCase(open.fileName, fileName)) return true;
  }
  return false;
}

paradox::Table* tableOf(TableHandle handle) {
  if (handle < 1 || static_cast<std::size_t>(handle) > openTables.size()) return nullptr;
  return openTables[handle - 1].table.get();
}

// The engine builds a table's index again from the data when it finds the index file
// damaged, at open, at the check of the whole index or when a record is first read, and
// goes on; the operator hears of it once a table, on the status line and, as the first
// disc's notes may soon take that line, on standard error after the run.
void tellOfRebuiltIndex(OpenTable& open) {
  if (open.rebuildTold || !open.table || !open.table->indexWasRebuilt()) return;
  open.rebuildTold = true;
  const std::string name = open.fileName.substr(0, open.fileName.rfind('.'));
  char text[kStatusLineLength + 1];
  std::snprintf(text, sizeof text, "the index of %s was damaged and has been rebuilt",
                name.c_str());
  showStatus(text);
  lastRebuildNotice = text;
  fileNotes.push_back(text);
}

// The result of an operation on an open table, after telling of a rebuilt index.
ResultCode resultOf(TableHandle table, Status status) {
  tellOfRebuiltIndex(openTables[table - 1]);
  return codeOf(status);
}

RecordBuffer* bufferOf(RecordHandle handle) {
  if (handle < 1 || static_cast<std::size_t>(handle) > recordBuffers.size()) return nullptr;
  return recordBuffers[handle - 1].get();
}

// The buffer and the definition of one of its fields; kInvalidRecordHandle or
// kInvalidFieldHandle when either is unknown.
ResultCode fieldOf(RecordHandle record, FieldHandle field, RecordBuffer** buffer,
                   const paradox::Field** definition) {
  *buffer = bufferOf(record);
  if (*buffer == nullptr) return kInvalidRecordHandle;
  const std::vector<paradox::Field>& fields = (*buffer)->owner->fields();
  if (field < 1 || static_cast<std::size_t>(field) > fields.size()) return kInvalidFieldHandle;
  *definition = &fields[field - 1];
  return kOk;
}

// The table and a buffer that belongs to it.
ResultCode tableAndBuffer(TableHandle table, RecordHandle record, paradox::Table** t,
                          RecordBuffer** b) {
  *t = tableOf(table);
  if (*t == nullptr) return kInvalidTableHandle;
  *b = bufferOf(record);
  if (*b == nullptr || (*b)->table != table) return kInvalidRecordHandle;
  return kOk;
}

void countSave(const paradox::Table& table, bool hadChanges) {
  if (!hadChanges) return;
  ++saveTotals.saves;
  saveTotals.bytesWritten += table.lastSaveCost().bytesWritten;
  saveTotals.syncs += static_cast<std::uint64_t>(table.lastSaveCost().syncs);
}

bool parseType(const char* text, paradox::NewField* field) {
  if (text == nullptr || text[0] == '\0') return false;
  const char letter = bytes::asciiUpper(text[0]);
  const char* rest = text + 1;
  switch (letter) {
    case 'A': {
      if (*rest == '\0') return false;
      int size = 0;
      for (const char* p = rest; *p != '\0'; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)) || size > 255) return false;
        size = size * 10 + (*p - '0');
      }
      if (size < 1 || size > 255) return false;
      field->type = paradox::kAlpha;
      field->size = static_cast<std::uint8_t>(size);
      return true;
    }
    case 'N':
      field->type = paradox::kNumber;
      field->size = 8;
      break;
    case '$':
      field->type = paradox::kCurrency;
      field->size = 8;
      break;
    case 'S':
      field->type = paradox::kShort;
      field->size = 2;
      break;
    case 'D':
      field->type = paradox::kDate;
      field->size = 4;
      break;
    default:
      return false;
  }
  return *rest == '\0';
}

}  // namespace

ResultCode initTableStore() { return kOk; }

void setTableStoreLocation(paradox::FileSystem* fs, const char* directory) {
  fileSystem = fs;
  tableDirectory = directory != nullptr && *directory != '\0' ? directory : ".";
}

TableStoreSaveTotals tableStoreSaveTotals() { return saveTotals; }

ResultCode tableExists(const char* name, bool* exists) {
  if (!validName(name)) return kInvalidTableName;
  std::string fileName;
  *exists = paradox::Table::find(files(), tableDirectory, name, &fileName);
  return kOk;
}

ResultCode createTable(const char* name, int count, const char* const names[],
                       const char* const types[]) {
  if (!validName(name)) return kInvalidTableName;
  if (count < 1 || count > 255 || names == nullptr || types == nullptr) return kInvalidArgument;
  if (isOpenHere(name)) return kTableIsOpen;
  std::vector<paradox::NewField> fields;
  for (int i = 0; i < count; ++i) {
    paradox::NewField field{};
    if (names[i] == nullptr || names[i][0] == '\0' || std::strlen(names[i]) > 25)
      return kInvalidFieldName;
    for (int j = 0; j < i; ++j) {
      if (bytes::sameIgnoringAsciiCase(names[i], names[j])) return kInvalidFieldName;
    }
    if (!parseType(types[i], &field)) return kInvalidArgument;
    field.name = names[i];
    fields.push_back(field);
  }
  return codeOfTable(paradox::Table::create(files(), tableDirectory, name, fields), name);
}

ResultCode addPrimaryKey(const char* name, int count, const FieldHandle fieldNumbers[], int mode) {
  if (!validName(name)) return kInvalidTableName;
  if (count < 1 || fieldNumbers == nullptr || mode != 0) return kInvalidArgument;
  // Paradox keys are always the leading fields, in order.
  for (int i = 0; i < count; ++i) {
    if (fieldNumbers[i] != i + 1) return kInvalidArgument;
  }
  if (isOpenHere(name)) return kTableIsOpen;
  return codeOf(paradox::Table::addPrimaryKey(files(), tableDirectory, name, count));
}

namespace {

using JournalReason = paradox::JournalNotice::Reason;

struct SetAside {
  std::string journal;  // NAME.JNL
  std::string as;       // NAME.JNL.stale-<date>
  JournalReason reason = JournalReason::OtherFiles;
};

std::vector<SetAside> setAside;
std::string setAsideLine;

// How the status line tells why journals were set aside: one, all for one reason, or the
// reason of each.
const char* oneSetAside(JournalReason reason) {
  switch (reason) {
    case JournalReason::Unreadable:
      return "Unreadable journal";
    case JournalReason::Damaged:
      return "Journal of a damaged table";
    default:
      return "Journal of other files";
  }
}
const char* allSetAside(JournalReason reason) {
  switch (reason) {
    case JournalReason::Unreadable:
      return "Unreadable journals set aside:";
    case JournalReason::Damaged:
      return "Journals of damaged tables set aside:";
    default:
      return "Journals of other files set aside:";
  }
}
const char* eachSetAside(JournalReason reason) {
  switch (reason) {
    case JournalReason::Unreadable:
      return " (unreadable)";
    case JournalReason::Damaged:
      return " (damaged table)";
    default:
      return " (other files)";
  }
}

// One line for the status line, after "TUNEBOX: ".
void composeSetAsideLine() {
  const std::size_t room = kStatusLineLength - std::strlen("TUNEBOX: ");
  std::string line;
  if (setAside.size() == 1) {
    const SetAside& one = setAside.front();
    line = std::string(oneSetAside(one.reason)) + " set aside as " + one.as;
  } else {
    bool sameReason = true;
    for (const SetAside& each : setAside) sameReason &= each.reason == setAside[0].reason;
    line = sameReason ? allSetAside(setAside[0].reason) : "Journals set aside:";
    for (std::size_t i = 0; i < setAside.size(); ++i) {
      line += (i == 0 ? " " : ", ") + setAside[i].journal;
      if (!sameReason) line += eachSetAside(setAside[i].reason);
    }
  }
  if (line.size() > room) line.resize(room);
  setAsideLine = line;
}

void noteJournal(const paradox::JournalNotice& notice) {
  if (notice.kind != paradox::JournalNotice::Kind::SetAside) return;
  setAside.push_back({notice.journalName, notice.setAsideName, notice.reason});
  composeSetAsideLine();
  showStatus(setAsideLine.c_str());
}

}  // namespace

const char* setAsideJournals() { return setAsideLine.c_str(); }

const std::vector<std::string>& tableFileNotes() { return fileNotes; }

ResultCode checkTableFiles() {
  ResultCode first = kOk;
  for (auto& open : openTables) {
    if (!open.table) continue;
    Status s = open.table->checkFiles();
    tellOfChangedFiles(open);
    if (s != Status::Ok && first == kOk) first = codeOf(s);
  }
  return first;
}

bool tableFilesTaken() { return filesTaken; }

ResultCode openTable(const char* name, int indexId, int /*flag*/, TableHandle* table) {
  if (!validName(name)) return kInvalidTableName;
  if (indexId != 0) return kSecondaryIndexNotFound;
  std::size_t slot = 0;
  while (slot < openTables.size() && openTables[slot].table) ++slot;
  if (slot >= kMaxHandles) return kNoMoreTableHandles;
  std::unique_ptr<paradox::Table> opened;
  paradox::PagerOptions options;
  options.pool = blockPool;
  paradox::JournalNotice journal;
  Status s = paradox::Table::open(files(), tableDirectory, name, paradox::Access::ReadWrite,
                                  options, &opened, &journal);
  noteJournal(journal);
  if (s != Status::Ok) {
    // The journal set aside is told beside the table's own failure.
    if (journal.kind == paradox::JournalNotice::Kind::SetAside) noteAboutFiles(setAsideLine);
    return codeOfTable(s, name);
  }
  if (slot == openTables.size()) openTables.emplace_back();
  openTables[slot].fileName = opened->fileName();
  openTables[slot].table = std::move(opened);
  openTables[slot].rebuildTold = false;
  openTables[slot].journalLossTold = false;
  openTables[slot].keptTold = false;
  *table = static_cast<TableHandle>(slot + 1);
  return resultOf(*table, Status::Ok);
}

ResultCode closeTable(TableHandle table) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  bool hadChanges = t->hasUnsavedChanges();
  Status s = t->close();
  countSave(*t, hadChanges && s == Status::Ok);
  openTables[table - 1].load.reset();  // a load not ended places nothing
  tellOfChangedFiles(openTables[table - 1]);
  openTables[table - 1].table.reset();
  openTables[table - 1].fileName.clear();
  for (auto& buffer : recordBuffers) {
    if (buffer && buffer->table == table) buffer.reset();
  }
  return codeOf(s);
}

ResultCode deleteTable(const char* name) {
  if (!validName(name)) return kInvalidTableName;
  if (isOpenHere(name)) return kTableIsOpen;
  return codeOf(paradox::Table::remove(files(), tableDirectory, name));
}

ResultCode openRecordBuffer(TableHandle table, RecordHandle* record) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  std::size_t slot = 0;
  while (slot < recordBuffers.size() && recordBuffers[slot]) ++slot;
  if (slot >= kMaxHandles) return kNoMoreRecordHandles;
  auto buffer = std::make_unique<RecordBuffer>();
  buffer->table = table;
  buffer->owner = t;
  buffer->bytes.assign(static_cast<std::size_t>(t->recordSize()), 0);
  if (slot == recordBuffers.size()) recordBuffers.emplace_back();
  recordBuffers[slot] = std::move(buffer);
  *record = static_cast<RecordHandle>(slot + 1);
  return kOk;
}

ResultCode closeRecordBuffer(RecordHandle record) {
  if (bufferOf(record) == nullptr) return kInvalidRecordHandle;
  recordBuffers[record - 1].reset();
  return kOk;
}

ResultCode clearRecordBuffer(RecordHandle record) {
  RecordBuffer* buffer = bufferOf(record);
  if (buffer == nullptr) return kInvalidRecordHandle;
  std::fill(buffer->bytes.begin(), buffer->bytes.end(), 0);
  return kOk;
}

ResultCode countFields(TableHandle table, int* count) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  *count = static_cast<int>(t->fields().size());
  return kOk;
}

namespace {

ResultCode copyText(const std::string& value, int size, char* text) {
  if (text == nullptr || size < 1 || value.size() + 1 > static_cast<std::size_t>(size))
    return kBufferTooSmall;
  std::memcpy(text, value.c_str(), value.size() + 1);
  return kOk;
}

const paradox::Field* definitionOf(TableHandle table, FieldHandle field, ResultCode* code) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) {
    *code = kInvalidTableHandle;
    return nullptr;
  }
  if (field < 1 || static_cast<std::size_t>(field) > t->fields().size()) {
    *code = kInvalidFieldHandle;
    return nullptr;
  }
  *code = kOk;
  return &t->fields()[field - 1];
}

}  // namespace

ResultCode getTableName(TableHandle table, int size, char* text) {
  if (tableOf(table) == nullptr) return kInvalidTableHandle;
  std::string name = openTables[table - 1].fileName;
  if (name.size() > 3 && bytes::sameIgnoringAsciiCase(name.substr(name.size() - 3), ".DB"))
    name.resize(name.size() - 3);
  return copyText(name, size, text);
}

ResultCode getFieldName(TableHandle table, FieldHandle field, int size, char* text) {
  ResultCode code;
  const paradox::Field* f = definitionOf(table, field, &code);
  if (f == nullptr) return code;
  return copyText(f->name, size, text);
}

ResultCode getFieldType(TableHandle table, FieldHandle field, int size, char* text) {
  ResultCode code;
  const paradox::Field* f = definitionOf(table, field, &code);
  if (f == nullptr) return code;
  std::string type = paradox::fieldTypeLetter(f->type);
  if (f->type == paradox::kAlpha) type += std::to_string(f->size);
  return copyText(type, size, text);
}

ResultCode isFieldBlank(RecordHandle record, FieldHandle field, bool* blank) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  *blank = paradox::isBlank(b->bytes.data() + f->offset, f->size);
  return kOk;
}

ResultCode getShortValue(RecordHandle record, FieldHandle field, std::int16_t* value) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  if (f->type != paradox::kShort) return kDataTypeMismatch;
  *value = paradox::decodeShort(b->bytes.data() + f->offset);
  return kOk;
}

ResultCode putShortValue(RecordHandle record, FieldHandle field, std::int16_t value) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  if (f->type != paradox::kShort) return kDataTypeMismatch;
  paradox::encodeShort(value, b->bytes.data() + f->offset);
  return kOk;
}

ResultCode getNumberValue(RecordHandle record, FieldHandle field, double* value) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  if (f->type != paradox::kNumber && f->type != paradox::kCurrency) return kDataTypeMismatch;
  const std::uint8_t* stored = b->bytes.data() + f->offset;
  *value = paradox::isBlank(stored, 8) ? 0.0 : paradox::decodeDouble(stored);
  return kOk;
}

ResultCode putNumberValue(RecordHandle record, FieldHandle field, double value) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  if (f->type != paradox::kNumber && f->type != paradox::kCurrency) return kDataTypeMismatch;
  if (!std::isfinite(value)) return kArgumentOutOfRange;
  paradox::encodeDouble(value, b->bytes.data() + f->offset);
  return kOk;
}

ResultCode getTextValue(RecordHandle record, FieldHandle field, int size, char* text) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  if (f->type != paradox::kAlpha) return kDataTypeMismatch;
  // Copied straight from the record: the artist search and the printout read texts by the
  // thousand.
  const char* stored = reinterpret_cast<const char*>(b->bytes.data() + f->offset);
  const std::size_t length = strnlen(stored, f->size);
  if (text == nullptr || size < 1 || length + 1 > static_cast<std::size_t>(size))
    return kBufferTooSmall;
  std::memcpy(text, stored, length);
  text[length] = '\0';
  return kOk;
}

ResultCode putTextValue(RecordHandle record, FieldHandle field, const char* text) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  if (f->type != paradox::kAlpha) return kDataTypeMismatch;
  if (text == nullptr) return kInvalidArgument;
  std::size_t length = std::strlen(text);
  if (length > f->size) return kArgumentOutOfRange;
  std::uint8_t* stored = b->bytes.data() + f->offset;
  std::memset(stored, 0, f->size);
  std::memcpy(stored, text, length);
  return kOk;
}

ResultCode getDateValue(RecordHandle record, FieldHandle field, DateValue* value) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  if (f->type != paradox::kDate) return kDataTypeMismatch;
  const std::uint8_t* stored = b->bytes.data() + f->offset;
  *value = paradox::isBlank(stored, 4) ? 0 : paradox::decodeLong(stored);
  return kOk;
}

ResultCode putDateValue(RecordHandle record, FieldHandle field, DateValue value) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  if (f->type != paradox::kDate) return kDataTypeMismatch;
  if (value < 1 || value > paradox::kLastDay) return kInvalidDate;
  paradox::encodeLong(value, b->bytes.data() + f->offset);
  return kOk;
}

ResultCode putBlankValue(RecordHandle record, FieldHandle field) {
  RecordBuffer* b;
  const paradox::Field* f;
  if (ResultCode code = fieldOf(record, field, &b, &f); code != kOk) return code;
  std::memset(b->bytes.data() + f->offset, 0, f->size);
  return kOk;
}

ResultCode readCurrentRecord(TableHandle table, RecordHandle record) {
  paradox::Table* t;
  RecordBuffer* b;
  if (ResultCode code = tableAndBuffer(table, record, &t, &b); code != kOk) return code;
  return resultOf(table, t->read(b->bytes.data()));
}

ResultCode appendRecord(TableHandle table, RecordHandle record) {
  paradox::Table* t;
  RecordBuffer* b;
  if (ResultCode code = tableAndBuffer(table, record, &t, &b); code != kOk) return code;
  return resultOf(table, t->insert(b->bytes.data()));
}

ResultCode updateCurrentRecord(TableHandle table, RecordHandle record) {
  paradox::Table* t;
  RecordBuffer* b;
  if (ResultCode code = tableAndBuffer(table, record, &t, &b); code != kOk) return code;
  return resultOf(table, t->update(b->bytes.data()));
}

ResultCode deleteCurrentRecord(TableHandle table) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  return resultOf(table, t->erase());
}

ResultCode gotoFirstRecord(TableHandle table) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  return resultOf(table, t->first());
}

ResultCode gotoNextRecord(TableHandle table) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  return resultOf(table, t->next());
}

ResultCode currentRecordNumber(TableHandle table, std::int32_t* number) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  std::uint32_t position = 0;
  Status s = t->position(&position);
  if (s == Status::Ok) *number = static_cast<std::int32_t>(position);
  return resultOf(table, s);
}

ResultCode searchByKey(TableHandle table, RecordHandle record, int keyFieldCount, SearchMode mode) {
  paradox::Table* t;
  RecordBuffer* b;
  if (ResultCode code = tableAndBuffer(table, record, &t, &b); code != kOk) return code;
  if (mode != SearchFirst && mode != SearchNext) return kInvalidArgument;
  if (!t->keyed() || keyFieldCount < 1 || keyFieldCount > t->keyFieldCount())
    return kInvalidArgument;
  return resultOf(table, t->searchKey(b->bytes.data(), keyFieldCount, mode == SearchNext));
}

ResultCode scanRecords(TableHandle table, RecordHandle record, const std::function<bool()>& visit,
                       const std::function<void()>& startOver) {
  paradox::Table* t;
  RecordBuffer* b;
  if (ResultCode code = tableAndBuffer(table, record, &t, &b); code != kOk) return code;
  const std::size_t size = b->bytes.size();
  const auto intoBuffer = [&](const std::uint8_t* bytes) {
    std::memcpy(b->bytes.data(), bytes, size);
    return visit();
  };
  return resultOf(table, t->scanInFileOrder(intoBuffer, startOver));
}

ResultCode beginLoad(TableHandle table) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  OpenTable& open = openTables[table - 1];
  if (open.load) return kInvalidArgument;
  // The load changes the table: its index is checked before the first record is taken.
  if (ResultCode code = resultOf(table, t->checkIndex()); code != kOk) return code;
  const std::string name = open.fileName.substr(0, open.fileName.rfind('.'));
  open.load = std::make_unique<paradox::RecordSort>(
      files(), paradox::joinPath(tableDirectory, name + ".SRT"),
      paradox::RecordSort::Layout{t->recordSize(), t->header().keyLength}, kLoadMemory);
  return kOk;
}

ResultCode loadRecord(TableHandle table, RecordHandle record) {
  paradox::Table* t;
  RecordBuffer* b;
  if (ResultCode code = tableAndBuffer(table, record, &t, &b); code != kOk) return code;
  OpenTable& open = openTables[table - 1];
  if (!open.load) return kInvalidArgument;
  return codeOf(open.load->add(b->bytes.data()));
}

ResultCode endLoad(TableHandle table) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  std::unique_ptr<paradox::RecordSort> load = std::move(openTables[table - 1].load);
  if (!load) return kInvalidArgument;
  const Status placed =
      load->drain([t](const std::uint8_t* record) { return t->insert(record); });
  // The table is read next in its key order, once: its blocks, all new, make room for the
  // blocks of the tables looked up beside it.
  if (placed == Status::Ok) t->writeOutChanges();
  return resultOf(table, placed);
}

void removeLeftoverLoadFile(const char* table) {
  if (!validName(table)) return;
  const std::string name = bytes::asciiUpper(table) + ".SRT";
  const std::string path = paradox::joinPath(tableDirectory, name);
  if (files().isDirectory(path)) {
    noteAboutFiles(name + " is a folder, not TUNEBOX's scratch file: it is left as it is");
    return;
  }
  (void)files().remove(path);  // nothing there is the usual case
}

ResultCode checkTableIndexes(TableHandle* failed) {
  ResultCode first = kOk;
  for (std::size_t i = 0; i < openTables.size(); ++i) {
    if (!openTables[i].table) continue;
    const auto handle = static_cast<TableHandle>(i + 1);
    const ResultCode code = resultOf(handle, openTables[i].table->checkIndex());
    if (code == kOk || first != kOk) continue;
    first = code;
    if (failed != nullptr) *failed = handle;
  }
  return first;
}

std::string lastTableProblem() { return lastProblemText; }

std::string takeIndexRebuildNotice() { return std::exchange(lastRebuildNotice, std::string()); }

ResultCode searchByField(TableHandle table, RecordHandle record, FieldHandle field,
                         SearchMode mode) {
  paradox::Table* t;
  RecordBuffer* b;
  if (ResultCode code = tableAndBuffer(table, record, &t, &b); code != kOk) return code;
  if (mode != SearchFirst && mode != SearchNext) return kInvalidArgument;
  if (field < 1 || static_cast<std::size_t>(field) > t->fields().size()) return kInvalidFieldHandle;
  return resultOf(table, t->searchField(b->bytes.data(), field - 1, mode == SearchNext));
}

ResultCode saveAllChanges() {
  ResultCode first = kOk;
  for (auto& open : openTables) {
    if (!open.table) continue;
    bool hadChanges = open.table->hasUnsavedChanges();
    Status s = open.table->save();
    countSave(*open.table, hadChanges && s == Status::Ok);
    tellOfChangedFiles(open);
    if (s != Status::Ok && first == kOk) first = codeOfTable(s, tableNameOf(open.fileName).c_str());
  }
  return first;
}

ResultCode prepareSaves(TableHandle table) {
  paradox::Table* t = tableOf(table);
  if (t == nullptr) return kInvalidTableHandle;
  return resultOf(table, t->prepareSaves());
}

ResultCode decodeDate(DateValue date, int* month, int* day, int* year) {
  int y, m, d;
  if (!paradox::dateOfDay(date, &y, &m, &d)) return kInvalidDate;
  *month = m;
  *day = d;
  *year = y;
  return kOk;
}

ResultCode encodeDate(int month, int day, int year, DateValue* date) {
  if (year >= 0 && year <= 99) year += 1900;
  if (!paradox::isValidDate(year, month, day)) return kInvalidDate;
  *date = paradox::dayNumber(year, month, day);
  return kOk;
}

void closeAllTables() {
  for (std::size_t i = 0; i < openTables.size(); ++i) {
    if (openTables[i].table) {
      ResultCode ignored = closeTable(static_cast<TableHandle>(i + 1));
      (void)ignored;
    }
  }
}
