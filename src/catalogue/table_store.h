// The table-store operations the program relies on: Paradox 4.0 tables NAME.DB with their
// primary index NAME.PX in the current directory.
//
// Every operation returns a ResultCode (0 = success). Handles are small numbers handed out
// by open calls; a record buffer belongs to the table it was opened on. Field handles are
// field numbers from 1. Texts are zero-terminated code page 437 bytes.
//
// Searches match the record buffer's values: searchByKey on the leading `keyFieldCount`
// key fields, searchByField on one field. SearchFirst finds the first match in key order,
// SearchNext the next one after the current record; a found record becomes current.
//
// Durability: saveAllChanges (and closeTable) makes every open table's changes durable and
// atomic; after a crash each table reads back as after its last completed save.
#ifndef TUNEBOX_CATALOGUE_TABLE_STORE_H_
#define TUNEBOX_CATALOGUE_TABLE_STORE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vocabulary/result_code.h"

using TableHandle = std::int16_t;
using RecordHandle = std::int16_t;
using FieldHandle = std::int16_t;
using DateValue = std::int32_t;  // day number, 0001-01-01 = 1

enum SearchMode : std::int16_t { SearchFirst = 0, SearchNext = 1 };

[[nodiscard]] ResultCode initTableStore();

[[nodiscard]] ResultCode tableExists(const char* name, bool* exists);
// Creates an unkeyed table NAME.DB of `count` fields; types are "A<n>", "N", "S", "D", "$".
[[nodiscard]] ResultCode createTable(const char* name, int count, const char* const names[],
                                     const char* const types[]);
// Keys the table on its first `count` fields (fieldNumbers must be 1, 2, ... count).
[[nodiscard]] ResultCode addPrimaryKey(const char* name, int count,
                                       const FieldHandle fieldNumbers[], int mode);
// Opens NAME (found regardless of letter case) for exclusive use; kTableLocked when
// another program holds it. Records are walked in primary-key order.
[[nodiscard]] ResultCode openTable(const char* name, int indexId, int flag, TableHandle* table);
[[nodiscard]] ResultCode closeTable(TableHandle table);
[[nodiscard]] ResultCode deleteTable(const char* name);

[[nodiscard]] ResultCode openRecordBuffer(TableHandle table, RecordHandle* record);
[[nodiscard]] ResultCode closeRecordBuffer(RecordHandle record);
[[nodiscard]] ResultCode clearRecordBuffer(RecordHandle record);  // blanks every field

// The open table's name as it was opened by ("DISC": its file's name without ".DB").
[[nodiscard]] ResultCode getTableName(TableHandle table, int size, char* text);

[[nodiscard]] ResultCode countFields(TableHandle table, int* count);
// The field's name, or its type: a letter, alphanumeric fields with their length ("A80").
[[nodiscard]] ResultCode getFieldName(TableHandle table, FieldHandle field, int size, char* text);
[[nodiscard]] ResultCode getFieldType(TableHandle table, FieldHandle field, int size, char* text);

// Gets of a blank field succeed with -32768 (S), 0.0 (N, $), 0 (D) or "" (A). A put of
// -32768 to an S field stores a blank; a text longer than its field gives kArgumentOutOfRange
// and changes nothing. Fields of other types (I, M, B, ...) give kDataTypeMismatch on every
// get and put but the blank.
[[nodiscard]] ResultCode isFieldBlank(RecordHandle record, FieldHandle field, bool* blank);
[[nodiscard]] ResultCode getShortValue(RecordHandle record, FieldHandle field, std::int16_t* value);
[[nodiscard]] ResultCode putShortValue(RecordHandle record, FieldHandle field, std::int16_t value);
[[nodiscard]] ResultCode getNumberValue(RecordHandle record, FieldHandle field, double* value);
[[nodiscard]] ResultCode putNumberValue(RecordHandle record, FieldHandle field, double value);
[[nodiscard]] ResultCode getTextValue(RecordHandle record, FieldHandle field, int size, char* text);
[[nodiscard]] ResultCode putTextValue(RecordHandle record, FieldHandle field, const char* text);
[[nodiscard]] ResultCode getDateValue(RecordHandle record, FieldHandle field, DateValue* value);
[[nodiscard]] ResultCode putDateValue(RecordHandle record, FieldHandle field, DateValue value);
[[nodiscard]] ResultCode putBlankValue(RecordHandle record, FieldHandle field);

[[nodiscard]] ResultCode readCurrentRecord(TableHandle table, RecordHandle record);
// Placed in key order; kKeyViolation when the key is taken. The new record becomes current.
// A record buffer belongs to the table it was opened on (kInvalidRecordHandle for another
// table's).
[[nodiscard]] ResultCode appendRecord(TableHandle table, RecordHandle record);
[[nodiscard]] ResultCode updateCurrentRecord(TableHandle table, RecordHandle record);
// The next record becomes current; after the last record, the new last one.
[[nodiscard]] ResultCode deleteCurrentRecord(TableHandle table);
[[nodiscard]] ResultCode gotoFirstRecord(TableHandle table);
[[nodiscard]] ResultCode gotoNextRecord(TableHandle table);  // kEndOfTable after the last
[[nodiscard]] ResultCode currentRecordNumber(TableHandle table, std::int32_t* number);

// kRecordNotFound when nothing matches.
[[nodiscard]] ResultCode searchByKey(TableHandle table, RecordHandle record, int keyFieldCount,
                                     SearchMode mode);
[[nodiscard]] ResultCode searchByField(TableHandle table, RecordHandle record, FieldHandle field,
                                       SearchMode mode);

// Every record of the table, in the order of its file rather than of its key, which reads
// a large table many times faster: each record is read into `record` and `visit` called;
// false from it ends the scan. Changes not yet saved are seen; the current record stays.
// When the scan finds the table's index damaged, the index is built again (and the status
// line says so) and the scan starts over: `startOver` is called first, as the records
// visited until then may have been wrong ones. kOk when the scan ended.
[[nodiscard]] ResultCode scanRecords(TableHandle table, RecordHandle record,
                                     const std::function<bool()>& visit,
                                     const std::function<void()>& startOver);

// A load of many records into a table: loadRecord takes each in any order, and endLoad puts
// them all in the table in key order, as a table fills best (each block filled once, never
// split). Until then they wait in bounded memory, sorted in runs that a scratch file beside
// the table keeps when there are more: one without a name, so that nothing is left of it
// even after a crash, or, where the file system makes no such files, NAME.SRT, removed as
// soon as it is open (only a crash between the two leaves it: see removeLeftoverLoadFile).
// endLoad ends at the first record that cannot go in (kKeyViolation for a key the table
// holds, or one given twice), the records before it in key order placed; a table closed
// before endLoad gets none of them. beginLoad checks the table's whole index first, as any
// change does (see checkTableIndexes).
[[nodiscard]] ResultCode beginLoad(TableHandle table);
[[nodiscard]] ResultCode loadRecord(TableHandle table, RecordHandle record);
[[nodiscard]] ResultCode endLoad(TableHandle table);
// Removes the scratch file NAME.SRT of a load into `table` that a run ended in the middle of
// the load left beside the tables: the name alone, so that a symbolic link in its place
// goes and what it points at stays. A folder of that name is left as it is and said below
// the status line (and on standard error after the run). For the start, once the tables
// are held: no other program's load can be using the name then.
void removeLeftoverLoadFile(const char* table);

// Checks the whole index of every open table whose open left that for later (a large one,
// of which an open reads only what a look-up needs), reading none of its records: its keys
// in order, its levels agreeing, its counts adding up. An index found damaged is built again
// from its table and saved, and the status line says so ("the index of DISC was damaged and
// has been rebuilt"), once a table. The first change of a table runs the same check when
// nobody called this before it. kOk, or the code of the first table whose check failed,
// that table's handle in `failed` when it is given.
[[nodiscard]] ResultCode checkTableIndexes(TableHandle* failed = nullptr);

// The status-line text of the last index rebuilt (see scanRecords), empty when none was
// since the last call: for a step whose own message follows it and must not hide it.
std::string takeIndexRebuildNotice();

// Where the last kTableCorrupted or kGeneralSystemError of a table was found, as the engine
// could tell it: the file, the block and the system's error ("DISC.DB, block 7: cannot be
// read (Input/output error)"); empty when it could tell nothing. The codes and the screens'
// texts stay as they are; this is for logs and tools that must say where.
std::string lastTableProblem();

[[nodiscard]] ResultCode saveAllChanges();
// Makes ready on the disk what the table's first save needs (its journal), so that a folder
// that cannot take a save (a full disk, no right to write) is known before anything is
// typed; the first save otherwise does it.
[[nodiscard]] ResultCode prepareSaves(TableHandle table);

[[nodiscard]] ResultCode decodeDate(DateValue date, int* month, int* day, int* year);
// Years 0..99 mean 1900..1999; kInvalidDate for an impossible date.
[[nodiscard]] ResultCode encodeDate(int month, int day, int year, DateValue* date);

// Closes every open table (saving their changes) and releases their locks. Used when the
// program must end at once, on a terminating signal.
void closeAllTables();

// Where the tables live: the real files of the current directory unless tests or tools
// point the store at another directory or at an in-memory file system (null: the real
// one). Takes effect for tables opened afterwards.
namespace paradox {
class FileSystem;
}
void setTableStoreLocation(paradox::FileSystem* fileSystem, const char* directory);

// What the saves have cost since the store started, for the catalogue benchmark.
struct TableStoreSaveTotals {
  std::uint64_t saves = 0;         // saves that wrote something
  std::uint64_t bytesWritten = 0;  // journal and table files together
  std::uint64_t syncs = 0;
};
TableStoreSaveTotals tableStoreSaveTotals();

// The journals the opens since the store started found beside their tables and could not
// apply (written for other files, as when a copy of a table is put back over a crashed one,
// or not readable): each was moved aside under a name that says so, and its table opened as
// it is. One status line of them, "" when there were none; openTable shows it on the status
// line when it sets one aside.
const char* setAsideJournals();

// What the store had to say about the catalogue's files (a symbolic link where a file was
// to be made, files changed under the running program, each shown below the status line
// when it happened; an index rebuilt, shown on the status line), in order: for standard
// error once the screen is gone.
const std::vector<std::string>& tableFileNotes();

// Compares the open tables' files at their paths with the ones the store holds open, as
// every checkpoint and close do: to be called when something in the folder changed. A
// journal another program removed is made again once its saves are in the table; a table
// file removed, replaced or written by another program is left as it is, the table the
// store held is kept beside it (NAME.DB.kept-YYYYMMDD-HHMMSS, ...), the status line says
// so, and the table takes no more saves. kOk, or the code of the first table so changed.
ResultCode checkTableFiles();
// A table's file was found taken away (at a save, a close or checkTableFiles): the run is
// to end as after quitting.
bool tableFilesTaken();

#endif  // TUNEBOX_CATALOGUE_TABLE_STORE_H_
