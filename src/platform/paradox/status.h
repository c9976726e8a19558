// The engine's own outcome of every table operation. The program above translates these
// into its message codes; the engine itself knows nothing of them.
#ifndef TUNEBOX_PLATFORM_PARADOX_STATUS_H_
#define TUNEBOX_PLATFORM_PARADOX_STATUS_H_

#include <cstdint>
#include <string>

namespace paradox {

enum class Status {
  Ok,
  NotFound,      // no record matches the search
  EndOfTable,    // moved past the last record, or there is no current record
  EmptyTable,    // the operation needs a record and the table has none
  KeyViolation,  // the key is taken by another record
  Corrupt,       // a header, block chain or index that does not hold together
  DiskFull,      // the device has no room; the table on disk is as it was
  Locked,        // another program holds the table
  NoSuchTable,   // NAME.DB is not there
  IoError,       // any other failure of the operating system
  DirectoryNotWritable,
  WriteProtected,    // the table's files cannot be written
  Encrypted,         // a password-protected table
  UnsupportedSort,   // keys collate by a sort order other than "ascii": read only
  SecondaryIndexes,  // secondary index files beside the table would go stale: read only
  OldVersion,        // a table written before Paradox 4.0: read only
  NewVersion,        // a table of a later Paradox version: read only
  ReadOnly,          // the table was opened for reading
  TableFull,         // no block number is left
  InvalidArgument,   // a malformed definition or value
  LinkRefused,       // a symbolic link stands where a file is to be made
  FilesChanged,      // another program removed, replaced or wrote a file of the open table
};

const char* statusName(Status status);

// Where the last Corrupt or IoError failure was found, beside its status, so that a message
// can say which file, which block and what the system answered. The engine notes it at the
// place the failure is found; it stays until the next failure of either kind is noted or
// forgetProblem() is called. One record for the whole engine, as errno is one: the program
// reads it right after the call that failed.
struct Problem {
  std::string file;         // the file's path; "" when not known
  std::int64_t block = -1;  // the block's number in its file; -1 when not known
  int error = 0;            // errno of the system call that failed; 0 for damage
  std::string what;         // what was wrong: "cannot be read", "ends inside the block"
  bool known() const { return !file.empty() || error != 0 || !what.empty(); }
};

void noteProblem(Problem problem);
const Problem& lastProblem();
void forgetProblem();

// The problem as a message reads it: "DISC.DB, block 7: cannot be read (Input/output
// error)"; "" for none.
std::string describeProblem(const Problem& problem);

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_STATUS_H_
