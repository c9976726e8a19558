// The saves a journal holds beside a table, and the recover command.
#include "tools/table_recovery.h"

#include <memory>

#include "platform/paradox/table_files.h"

namespace tools {
namespace {

using paradox::JournalNotice;

std::string reasonText(JournalNotice::Reason reason) {
  switch (reason) {
    case JournalNotice::Reason::Unreadable:
      return "it cannot be read";
    case JournalNotice::Reason::Damaged:
      return "the table lost blocks since it was written (a file cut short), which its saves "
             "cannot give back";
    default:
      return "it was written for other files than these (a copy put back over the table)";
  }
}

}  // namespace

std::string savesText(std::size_t saves) {
  return std::to_string(saves) + (saves == 1 ? " save" : " saves");
}

std::size_t savesNotInFiles(const paradox::Table& table) {
  const JournalNotice& notice = table.journalNotice();
  return notice.kind == JournalNotice::Kind::SeenThrough ? notice.saves : 0;
}

std::string tableFilesText(const paradox::Table& table) {
  const std::string& db = table.fileName();
  return table.keyed() ? db + " and " + paradox::companionName(db, ".PX") : db;
}

std::string savesNotInFilesText(const paradox::Table& table) {
  const std::size_t saves = savesNotInFiles(table);
  return table.journalNotice().journalName + " holds " + savesText(saves) +
         (saves == 1 ? " that is" : " that are") + " not yet in " + tableFilesText(table);
}

paradox::Status recoverTable(paradox::FileSystem& fs, const std::string& directory,
                             const std::string& name, Recovery* done) {
  *done = Recovery{};
  // A look first, which changes nothing: a table without a journal to fold in or set aside
  // is never opened for writing, and one that cannot be read is left as it is.
  {
    std::unique_ptr<paradox::Table> look;
    paradox::Status s = paradox::Table::open(fs, directory, name, paradox::Access::ReadOnly, &look);
    if (s != paradox::Status::Ok) return s;
    const JournalNotice& notice = look->journalNotice();
    done->journalName = notice.journalName;
    done->files = tableFilesText(*look);
    if (notice.kind == JournalNotice::Kind::SeenThrough) {
      done->outcome = Recovery::Outcome::Folded;
      done->saves = notice.saves;
    } else if (notice.kind == JournalNotice::Kind::Ignored) {
      done->outcome = Recovery::Outcome::SetAside;
      done->setAsideReason = notice.reason;
    } else {
      return paradox::Status::Ok;
    }
  }
  // What TUNEBOX's start does: the journal's saves are put in place and synced and the
  // journal removed, or the journal is moved aside, and the whole index is checked; the
  // close that follows puts in place what the open and the check saved (an index built
  // again from the data).
  std::unique_ptr<paradox::Table> table;
  paradox::Status s = paradox::Table::open(fs, directory, name, paradox::Access::ReadWrite, &table);
  if (s == paradox::Status::Ok) s = table->checkIndex();
  if (s != paradox::Status::Ok) return s;
  const JournalNotice& notice = table->journalNotice();
  switch (notice.kind) {
    case JournalNotice::Kind::Replayed:
      done->outcome = Recovery::Outcome::Folded;
      done->saves = notice.saves;
      break;
    case JournalNotice::Kind::SetAside:
      done->outcome = Recovery::Outcome::SetAside;
      done->setAsideName = notice.setAsideName;
      done->setAsideReason = notice.reason;
      break;
    default:  // another program folded it in between
      done->outcome = Recovery::Outcome::NothingToDo;
      done->saves = 0;
      break;
  }
  done->indexRebuilt = table->indexWasRebuilt() && table->keyed();
  return table->close();
}

std::string recoveryText(const Recovery& done) {
  std::string text;
  switch (done.outcome) {
    case Recovery::Outcome::NothingToDo:
      return "nothing to recover: no journal beside the table holds a save";
    case Recovery::Outcome::Folded:
      text =
          "folded " + savesText(done.saves) + " from " + done.journalName + " into " + done.files;
      break;
    case Recovery::Outcome::SetAside:
      text = "set " + done.journalName + " aside as " + done.setAsideName + ": " +
             reasonText(done.setAsideReason) + "; the table is as its files have it";
      break;
  }
  if (done.indexRebuilt) text += "; the index did not agree with the data and was built again";
  return text;
}

std::string placeOfFailure(paradox::Status status) {
  if (status != paradox::Status::Corrupt && status != paradox::Status::IoError) return "";
  paradox::Problem place = paradox::lastProblem();
  if (!place.known()) return "";
  place.file = place.file.substr(place.file.rfind('/') + 1);
  return ": " + paradox::describeProblem(place);
}

std::string recoveryFailureText(const Recovery& done, paradox::Status status) {
  const std::string why = paradox::statusName(status) + placeOfFailure(status);
  if (status == paradox::Status::Locked)
    return why + ": TUNEBOX or another program has it open; nothing was changed";
  switch (done.outcome) {
    case Recovery::Outcome::Folded:
      return "cannot fold the " + savesText(done.saves) + " of " + done.journalName + " into " +
             done.files + ": " + why;
    case Recovery::Outcome::SetAside:
      return "cannot set " + done.journalName + " aside: " + why;
    case Recovery::Outcome::NothingToDo:
      break;
  }
  return status == paradox::Status::NoSuchTable ? why : why + "; nothing was changed";
}

}  // namespace tools
