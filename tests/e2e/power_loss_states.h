// What a disk would hold had the power gone at some point of a run: the log that
// write_recorder_shim.c keeps of a program's changes to one folder, read back and replayed
// over the folder's files as they were before the run, up to a cut point, under one of
// three ways of losing what the disk had not yet made durable.
#ifndef TUNEBOX_TESTS_E2E_POWER_LOSS_STATES_H_
#define TUNEBOX_TESTS_E2E_POWER_LOSS_STATES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The files directly inside a folder, by name, with their bytes.
using FolderFiles = std::map<std::string, std::string>;

FolderFiles readFolder(const std::string& dir);
// Empties `dir` and writes `files` into it; false when a file cannot be written.
bool writeFolder(const std::string& dir, const FolderFiles& files);

// One record of the log (the shim's header names each kind).
struct LoggedCall {
  enum class Kind { kOpen, kFolder, kWrite, kTruncate, kSync, kRename, kUnlink, kClose, kMark };
  Kind kind = Kind::kMark;
  int fd = -1;
  bool existed = true;    // kOpen: the file was there before the call
  bool truncated = false; // kOpen: with O_TRUNC
  std::string name, to;   // kOpen, kUnlink: name; kRename: name to `to`; kMark: its text
  std::uint64_t offset = 0, length = 0;  // kWrite: where and how many bytes; kTruncate: length
  std::string bytes;                     // kWrite
};

// The program's calls in the order they returned, with the marks the journey put between
// them. Nothing, and `problem` set, when the log cannot be read or a record is cut short.
std::optional<std::vector<LoggedCall>> readWriteLog(const std::string& path,
                                                    std::string* problem);
// Appends a mark to the log: the journey saw something on the screen at this point.
bool appendMark(const std::string& path, const std::string& text);

std::string describe(const LoggedCall& call);  // as one line of the log, without bytes

enum class LossModel {
  kEverythingWritten,  // the program stopped; the system kept all it was given
  kOnlySynced,         // only file data that was synced, names only after the folder's sync
  kSomeUnsynced,       // what was synced, and a random part of the rest
};
const char* modelName(LossModel model);

// The cut points worth a look: just before and just after each sync, and the end of the log.
std::vector<std::size_t> syncCuts(const std::vector<LoggedCall>& log);

// The folder as the disk holds it after the first `cut` calls of `log` were made over
// `before`, under `model`; `seed` chooses the random part of kSomeUnsynced.
FolderFiles folderAt(const FolderFiles& before, const std::vector<LoggedCall>& log,
                     std::size_t cut, LossModel model, std::uint32_t seed = 0);

// The texts of the marks among the first `cut` calls.
std::vector<std::string> marksBefore(const std::vector<LoggedCall>& log, std::size_t cut);

}  // namespace e2e

#endif  // TUNEBOX_TESTS_E2E_POWER_LOSS_STATES_H_
