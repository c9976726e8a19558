// A table left by a run that ended without closing it: the saves its journal NAME.JNL holds
// that its files do not yet, what tunebox-table says of them, and the recover command that
// folds them into the files (as TUNEBOX's next open of the table would), so that any other
// program reading the files sees every save.
#ifndef TUNEBOX_TOOLS_TABLE_RECOVERY_H_
#define TUNEBOX_TOOLS_TABLE_RECOVERY_H_

#include <cstddef>
#include <string>

#include "platform/paradox/file_layer.h"
#include "platform/paradox/pager.h"
#include "platform/paradox/status.h"
#include "platform/paradox/table.h"

namespace tools {

// Saves the journal beside a table open for reading holds that its files do not: the table
// is read through them. 0 when there are none.
std::size_t savesNotInFiles(const paradox::Table& table);

// "DISC.JNL holds 3 saves that are not yet in DISC.DB and DISC.PX", for a table with such
// saves.
std::string savesNotInFilesText(const paradox::Table& table);

// The table's files as a message names them: "DISC.DB and DISC.PX", or "NOTES.DB" for a
// table without a primary index.
std::string tableFilesText(const paradox::Table& table);

// What recoverTable did.
struct Recovery {
  enum class Outcome {
    NothingToDo,  // no journal beside the table, or one that held no save
    Folded,       // the journal's saves are in the table files, and the journal is gone
    SetAside,     // the journal was written for other files, or cannot be read: moved aside
  };
  Outcome outcome = Outcome::NothingToDo;
  std::size_t saves = 0;     // folded in; before a failure, the saves that were to be
  std::string journalName;   // NAME.JNL
  std::string setAsideName;  // NAME.JNL.stale-YYYYMMDD-HHMMSS
  paradox::JournalNotice::Reason setAsideReason = paradox::JournalNotice::Reason::None;
  bool indexRebuilt = false;  // NAME.PX did not agree with the data and was written again
  std::string files;          // as tableFilesText gives them
};

// Opens table NAME of `directory` for writing and closes it again when a journal beside it
// holds saves its files lack, or must be set aside: the saves go into the files (synced)
// and the journal is removed, or the journal is moved aside as NAME.JNL.stale-<date>. A
// table without such a journal is not opened for writing, and nothing changes. Fails, with
// nothing changed, when the table is locked (TUNEBOX or another program has it open) or
// cannot be read; fails when it cannot be written.
paradox::Status recoverTable(paradox::FileSystem& fs, const std::string& directory,
                             const std::string& name, Recovery* done);

// What recover did, in a sentence: "folded 3 saves from DISC.JNL into DISC.DB and DISC.PX",
// "nothing to recover: no journal beside the table holds a save", "set DISC.JNL aside as
// DISC.JNL.stale-...: ...".
std::string recoveryText(const Recovery& done);

// Why recover failed, in a sentence: "cannot fold the 3 saves of DISC.JNL into DISC.DB and
// DISC.PX: directory is not writable".
std::string recoveryFailureText(const Recovery& done, paradox::Status status);

// For damage or an error of the system, where the engine found it, as a message goes on
// after its status: ": DISC.PX, block 3: cannot be read (Input/output error)" (the file by
// its name, the message having named the table); "" for other statuses or when the engine
// could not tell.
std::string placeOfFailure(paradox::Status status);

// "1 save", "3 saves".
std::string savesText(std::size_t saves);

}  // namespace tools

#endif  // TUNEBOX_TOOLS_TABLE_RECOVERY_H_
