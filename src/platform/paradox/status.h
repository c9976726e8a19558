// The engine's own outcome of every table operation. The program above translates these
// into its message codes; the engine itself knows nothing of them.
#ifndef TUNEBOX_PLATFORM_PARADOX_STATUS_H_
#define TUNEBOX_PLATFORM_PARADOX_STATUS_H_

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

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_STATUS_H_
