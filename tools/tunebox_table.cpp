// tunebox-table: looks into a Paradox table without changing it, and folds into a table's
// files the saves that a run which ended without closing it left in its journal.
//   tunebox-table info FILE     fields, types, keys, block size, record count, version,
//                               code page and memo file
//   tunebox-table csv FILE      the rows in key order as CSV (UTF-8, from the table's code
//                               page)
//   tunebox-table check FILE    the full consistency check of the table, its index, the
//                               values it keeps in NAME.MB and its dates and times
//   tunebox-table recover FILE  the saves of NAME.JNL put in the table's files
//   tunebox-table catalogue [--json] DIR
//                               TUNEBOX's catalogue in DIR, DISC and TRACK joined: one CSV
//                               row a track with its disc's fields, or one JSON document
// The first three and catalogue read a table through the saves of its journal, as TUNEBOX would see it,
// and say when the files alone lack them. Its manual page is doc/tunebox-table.1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bytes/printable.h"
#include "platform/paradox/file_layer.h"
#include "platform/paradox/table.h"
#include "platform/paradox/table_files.h"
#include "tools/catalogue_export.h"
#include "tools/table_export.h"
#include "tools/table_recovery.h"

namespace {

constexpr const char* kUsage =
    "usage: tunebox-table info|csv|check|recover FILE\n"
    "       tunebox-table catalogue [--json] DIR\n"
    "       tunebox-table -h | --help | -V | --version\n"
    "  FILE is a table's .DB file (or its name without the extension).\n"
    "  DIR is the folder of TUNEBOX's catalogue (DISC.DB and TRACK.DB).\n";

// The build gives the project's version, the one tunebox and the package carry too.
constexpr const char* kVersion = "tunebox-table " TUNEBOX_VERSION "\n";

// A wrong command line: what is wrong with it, when that can be told, and the usage on
// standard error, status 2.
int usage(const std::string& wrong = "") {
  if (!wrong.empty()) std::fprintf(stderr, "tunebox-table: %s\n", wrong.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

bool isTableCommand(const std::string& command) {
  return command == "info" || command == "csv" || command == "check" || command == "recover";
}

// --help or --version asked for it: the text on standard output, status 0 (1 when it cannot
// be written).
int answer(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fprintf(stderr, "tunebox-table: cannot write the text: %s\n", std::strerror(errno));
  return 1;
}

int fail(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "tunebox-table: %s: %s\n", bytes::printable(file).c_str(), message.c_str());
  return 1;
}

// What stands in a table file's place when it is no regular file ("a FIFO"); "" for a
// regular file or none. Told before the table is opened: the engine refuses such a file
// too, but only as a failure to read it.
std::string notRegularFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  switch (fs::status(path, error).type()) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "";
  }
}

// Fails naming the first of the table's files (its .DB file, index, memo file and journal)
// that is there and is no regular file; 0 when none is.
int refuseNonRegularFiles(const std::string& dbPath) {
  for (const std::string& file :
       {dbPath, paradox::companionName(dbPath, ".PX"), paradox::companionName(dbPath, ".MB"),
        paradox::companionName(dbPath, ".JNL")}) {
    const std::string kind = notRegularFile(file);
    if (!kind.empty()) return fail(file, "not a regular file (" + kind + "), not a table");
  }
  return 0;
}

// A failure's text, and where the engine found it (tools::placeOfFailure).
std::string failureText(paradox::Status s, const std::string& text = "") {
  return (text.empty() ? std::string(paradox::statusName(s)) : text) + tools::placeOfFailure(s);
}

void warn(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "tunebox-table: %s: warning: %s\n", bytes::printable(file).c_str(),
               message.c_str());
}

// What csv tells of values it could not give whole; the rows are written all the same.
void tellNotes(const std::string& file, const paradox::Table& table,
               const tools::ReadNotes& notes) {
  if (notes.cutMemos > 0) {
    warn(file, std::to_string(notes.cutMemos) + (notes.cutMemos == 1 ? " memo is" : " memos are") +
                   " longer than the part kept in the record, and the table's .MB file is "
                   "missing: cut to that part");
  }
  if (notes.uncleanTexts > 0) {
    warn(file, std::to_string(notes.uncleanTexts) +
                   (notes.uncleanTexts == 1 ? " text holds" : " texts hold") +
                   " bytes that are no character of code page " +
                   std::to_string(table.header().codePage) + ": shown as U+FFFD");
  }
  if (notes.unreadableValues > 0) {
    const bool one = notes.unreadableValues == 1;
    warn(file, std::to_string(notes.unreadableValues) +
                   (one ? " date, time, timestamp or BCD number cannot be read: shown as "
                          "[unreadable ...] with its bytes"
                        : " dates, times, timestamps or BCD numbers cannot be read: shown as "
                          "[unreadable ...] with their bytes"));
  }
}

// A journal beside the table that a read must not apply: the table is read as its files
// have it, and TUNEBOX (or recover) sets the journal aside when it next opens the table.
void tellJournal(const std::string& file, const paradox::Table& table) {
  const paradox::JournalNotice& notice = table.journalNotice();
  if (notice.kind != paradox::JournalNotice::Kind::Ignored) return;
  const char* why = notice.reason == paradox::JournalNotice::Reason::Unreadable
                        ? " cannot be read"
                    : notice.reason == paradox::JournalNotice::Reason::Damaged
                        ? " was written for these files before they were cut short"
                        : " was written for other files than these";
  warn(file, notice.journalName + why +
                 " and is not applied; TUNEBOX sets it aside as " + notice.journalName +
                 ".stale-<date> when it next opens the table, and so does `tunebox-table "
                 "recover " +
                 bytes::printable(file) + "`");
}

// The command that puts a journal's saves in the table's files, for a message.
std::string recoverHint(const std::string& file) {
  return "`tunebox-table recover " + bytes::printable(file) + "` folds them in";
}

// A journal's saves that the table's files lack: read here as part of the table, but other
// programs reading the files see the table without them.
void tellSavesNotInFiles(const std::string& file, const paradox::Table& table) {
  if (tools::savesNotInFiles(table) == 0) return;
  warn(file, tools::savesNotInFilesText(table) +
                 " (left by a run that ended without closing the table): they are read as part "
                 "of it here, but other programs see the table without them; " +
                 recoverHint(file));
}

int recover(const std::string& path, const std::string& directory, const std::string& name) {
  tools::Recovery done;
  paradox::Status s = tools::recoverTable(paradox::posixFileSystem(), directory, name, &done);
  if (s != paradox::Status::Ok) return fail(path, tools::recoveryFailureText(done, s));
  std::printf("%s: %s\n", bytes::printable(path).c_str(), tools::recoveryText(done).c_str());
  return 0;
}

// The check of a table read through saves its files lack fails even when the table so read
// holds together: the files alone, which other programs read and a copy takes, do not.
int check(const std::string& path, paradox::Table& table, tools::Companions& companions) {
  std::string problem;
  paradox::Status s = table.check(&problem);
  if (s == paradox::Status::Ok) s = tools::checkBlobs(table, companions, &problem);
  if (s == paradox::Status::Ok) s = tools::checkValues(table, companions, &problem);
  const std::size_t pending = tools::savesNotInFiles(table);
  if (s != paradox::Status::Ok) {
    tellSavesNotInFiles(path, table);
    return fail(path, failureText(s, problem));
  }
  const std::string records = std::to_string(table.recordCount()) + " records";
  // The walk reads the records from the data when the index does not agree with it.
  if (table.indexWasRebuilt() && table.keyed()) {
    tellSavesNotInFiles(path, table);
    return fail(path, "the index is missing or does not agree with the data; the " + records +
                          ", read from the data alone, are consistent");
  }
  if (pending > 0) {
    return fail(path, tools::savesNotInFilesText(table) +
                          " (left by a run that ended without closing the table); read with " +
                          (pending == 1 ? "it" : "them") + ", the " + records +
                          " are consistent; " + recoverHint(path));
  }
  std::printf("%s: %s, consistent\n", bytes::printable(path).c_str(), records.c_str());
  return 0;
}

// Opens one catalogue table of `directory` for reading, telling of its journal as csv does.
int openCatalogueTable(const std::string& directory, const char* name,
                       std::unique_ptr<paradox::Table>* table, tools::Companions* companions) {
  const std::string path = directory + "/" + name + ".DB";
  if (int refused = refuseNonRegularFiles(path)) return refused;
  paradox::Status s = paradox::Table::open(paradox::posixFileSystem(), directory, name,
                                           paradox::Access::ReadOnly, table);
  if (s == paradox::Status::Locked) {
    return fail(path, std::string(paradox::statusName(s)) +
                          ": TUNEBOX or another program has it open; quit TUNEBOX first");
  }
  if (s != paradox::Status::Ok) return fail(path, failureText(s));
  tellJournal(path, **table);
  *companions = tools::openCompanions(**table, paradox::posixFileSystem(), directory + "/");
  if (!companions->text) return fail(path, companions->textProblem);
  return 0;
}

// catalogue [--json] DIR: the arguments after the command.
int catalogue(const std::vector<std::string>& arguments) {
  bool json = false;
  std::string directory;
  for (const std::string& a : arguments) {
    if (a == "--json") {
      json = true;
    } else if (directory.empty() && !a.empty() && a[0] != '-') {
      directory = a;
    } else {
      return usage("catalogue: unexpected argument '" + bytes::printable(a) + "'");
    }
  }
  if (directory.empty()) return usage("catalogue: no folder named");
  std::unique_ptr<paradox::Table> discs, tracks;
  tools::Companions discText, trackText;
  if (int failed = openCatalogueTable(directory, "DISC", &discs, &discText)) return failed;
  if (int failed = openCatalogueTable(directory, "TRACK", &tracks, &trackText)) return failed;
  tools::ReadNotes notes;
  const paradox::Status s = tools::writeCatalogue(
      {discs.get(), &discText}, {tracks.get(), &trackText},
      json ? tools::CatalogueFormat::kJson : tools::CatalogueFormat::kCsv, stdout, &notes);
  if (s == paradox::Status::IoError) return fail(directory, "cannot write the output");
  if (s != paradox::Status::Ok) {
    return fail(directory, notes.problem.empty() ? paradox::statusName(s) : notes.problem);
  }
  const std::string discPath = directory + "/" + discs->fileName();
  const std::string trackPath = directory + "/" + tracks->fileName();
  tellNotes(discPath, *discs, notes);
  tellSavesNotInFiles(discPath, *discs);
  tellSavesNotInFiles(trackPath, *tracks);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --help or --version (-h, -V) anywhere, the first of them, is what is asked.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
      return answer(kUsage);
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0)
      return answer(kVersion);
  }
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "catalogue") return catalogue(std::vector<std::string>(argv + 2, argv + argc));
  if (!isTableCommand(command)) {
    return usage("unknown command '" + bytes::printable(command) + "'");
  }
  if (argc != 3) return usage();
  const std::string path = argv[2];
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 3 && (name.compare(name.size() - 3, 3, ".DB") == 0 ||
                          name.compare(name.size() - 3, 3, ".db") == 0 ||
                          name.compare(name.size() - 3, 3, ".Db") == 0 ||
                          name.compare(name.size() - 3, 3, ".dB") == 0)) {
    name.resize(name.size() - 3);
  }
  // The file named, or NAME.DB when it was named without its extension.
  std::error_code error;
  const bool named = std::filesystem::symlink_status(path, error).type() !=
                     std::filesystem::file_type::not_found;
  const std::string dbPath = (slash == std::string::npos ? "" : directory) + name + ".DB";
  if (int refused = refuseNonRegularFiles(named ? path : dbPath)) return refused;
  if (command == "recover") return recover(path, directory, name);
  std::unique_ptr<paradox::Table> table;
  paradox::Status s = paradox::Table::open(paradox::posixFileSystem(), directory, name,
                                           paradox::Access::ReadOnly, &table);
  if (s != paradox::Status::Ok) return fail(path, failureText(s));
  tellJournal(path, *table);
  tools::Companions companions =
      tools::openCompanions(*table, paradox::posixFileSystem(), directory);
  if (command == "info") {
    // The open reads only part of a large index: the whole of it is checked for the line
    // that says whether it agrees with the data.
    (void)table->checkIndex();
    std::fputs(tools::describeTable(*table, table->fileName(), companions).c_str(), stdout);
    if (table->indexWasRebuilt() && table->keyed()) {
      std::puts(
          "Index: missing or out of date; read from the data (TUNEBOX rebuilds it when it starts)");
    }
    if (tools::savesNotInFiles(*table) > 0) {
      std::printf("Journal: %s, which this description includes; %s\n",
                  tools::savesNotInFilesText(*table).c_str(), recoverHint(path).c_str());
    }
    return 0;
  }
  if (command == "check") return check(path, *table, companions);
  if (!companions.text) return fail(path, companions.textProblem);
  std::string csv;
  tools::ReadNotes notes;
  s = tools::writeCsv(*table, companions, &csv, &notes);
  if (s != paradox::Status::Ok) {
    return fail(path, failureText(s, notes.problem));
  }
  if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() || std::fflush(stdout) != 0) {
    return fail(path, "cannot write the output");
  }
  tellNotes(path, *table, notes);
  tellSavesNotInFiles(path, *table);
  return 0;
}
