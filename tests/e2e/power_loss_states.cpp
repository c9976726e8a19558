/*
 * Rebuilds the contents a folder could have after a power loss, from a recorded log of file calls.
 * readWriteLog turns the log into LoggedCall records, syncCuts picks the points worth testing, and
 * folderAt plays the calls up to one cut over a snapshot of the folder. The replay holds a current
 * and a durable view side by side, with the indexes of the calls that separate them, so each loss
 * model is a different way of combining the two. Names and contents are tracked apart, because
 * syncing a file does not make its name durable.
 */
#include "power_loss_states.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Kind = LoggedCall::Kind;

// A disk's unit of writing: a write the system had not yet made durable may reach the disk
// in part, sector by sector.
constexpr std::uint64_t kSector = 512;

const std::map<std::string, Kind>& kindsByHeader() {
  static const std::map<std::string, Kind> kinds = {
      {"open", Kind::kOpen},         {"folder", Kind::kFolder}, {"write", Kind::kWrite},
      {"truncate", Kind::kTruncate}, {"sync", Kind::kSync},     {"rename", Kind::kRename},
      {"unlink", Kind::kUnlink},     {"close", Kind::kClose},   {"mark", Kind::kMark}};
  return kinds;
}

// Parses one header line; false when it is not a record of the shim.
bool parseHeader(const std::string& line, LoggedCall* call) {
  std::istringstream in(line);
  std::string header;
  in >> header;
  const auto kind = kindsByHeader().find(header);
  if (kind == kindsByHeader().end()) return false;
  call->kind = kind->second;
  switch (call->kind) {
    case Kind::kOpen:
      in >> call->fd >> call->existed >> call->truncated >> call->name;
      break;
    case Kind::kFolder:
    case Kind::kSync:
    case Kind::kClose:
      in >> call->fd;
      break;
    case Kind::kWrite:
      in >> call->fd >> call->offset >> call->length;
      break;
    case Kind::kTruncate:
      in >> call->fd >> call->length;
      break;
    case Kind::kRename:
      in >> call->name >> call->to;
      break;
    case Kind::kUnlink:
      in >> call->name;
      break;
    case Kind::kMark:
      // A mark's text runs to the end of the line, spaces included, while the other kinds read
      // names as single words. Returning here skips the stream check below, so a mark without text
      // is still a record.
      std::getline(in >> std::ws, call->name);
      return true;
  }
  // A missing or malformed field leaves the stream failed, so "write 3 0", which lacks its length,
  // is refused.
  return static_cast<bool>(in);
}

// Overwrites in place and never shortens the file: "XY" at 0 over "abcd" gives "XYcd". A gap
// before the offset is filled with zeros, so two bytes at 6 make that file 8 bytes long.
void writeAt(std::string& file, std::uint64_t offset, const char* bytes, std::uint64_t length) {
  if (file.size() < offset + length) file.resize(offset + length, '\0');
  file.replace(offset, length, bytes, length);
}

// The disk of one folder replayed call by call: what every file holds now (what a reader
// of the running system sees) and what the disk holds for sure, and the calls in between.
class Replay {
 public:
  // Keeps a reference to the log, which must outlive the replay. The files from before the run
  // count as fully durable, both bytes and names.
  Replay(const FolderFiles& before, const std::vector<LoggedCall>& log) : log_(log) {
    for (const auto& [name, bytes] : before) {
      const int inode = newInode();
      inodes_[inode].now = inodes_[inode].durable = bytes;
      names_[name] = inode;
    }
    durableNames_ = names_;
  }

  // Starts from the first call each time, so it is meant to run once per Replay. A count beyond
  // the log's end plays the whole log.
  void play(std::size_t upTo) {
    for (std::size_t i = 0; i < upTo && i < log_.size(); ++i) apply(i);
  }

  FolderFiles everythingWritten() const {
    FolderFiles files;
    for (const auto& [name, inode] : names_) files[name] = inodes_[inode].now;
    return files;
  }

  // A name that was synced before its file's bytes were gives an empty file; bytes synced under a
  // name that was not are absent.
  FolderFiles onlySynced() const {
    FolderFiles files;
    for (const auto& [name, inode] : durableNames_) files[name] = inodes_[inode].durable;
    return files;
  }

  // What was synced, then each call since (a name's change since the folder's sync, a
  // sector of a write since its file's sync) reached the disk or not, as `seed` draws.
  FolderFiles someUnsynced(std::uint32_t seed) const {
    // The draws are taken in a fixed order, first name changes in call order, then file changes in
    // name order, so a seed gives the same folder again.
    std::mt19937 draw(seed);
    auto reached = [&draw] { return (draw() & 1) != 0; };
    std::map<std::string, int> names = durableNames_;
    for (std::size_t i : pendingNames_) {
      if (!reached()) continue;
      const LoggedCall& call = log_[i];
      if (call.kind == Kind::kOpen) {
        // Each creating open in pendingNames_ also has its entry in madeBy_, so this lookup finds
        // one.
        names[call.name] = madeBy_.at(i);
      } else if (call.kind == Kind::kRename) {
        const auto from = names.find(call.name);
        // The source name may be absent because the open that made it did not reach the disk. The
        // rename then moves nothing, and the target name keeps its older file.
        if (from == names.end()) continue;
        const int inode = from->second;
        names.erase(from);
        names[call.to] = inode;
      } else if (call.kind == Kind::kUnlink) {
        names.erase(call.name);
      }
    }
    FolderFiles files;
    for (const auto& [name, inode] : names) {
      std::string bytes = inodes_[inode].durable;
      for (std::size_t i : inodes_[inode].pending) applyInPart(log_[i], bytes, reached);
      files[name] = bytes;
    }
    return files;
  }

 private:
  // A file's contents apart from its name, so a rename moves only an index and an unlinked file
  // can still be written through an open descriptor.
  struct Inode {
    std::string now, durable;
    std::vector<std::size_t> pending;  // the calls that changed it since its last sync
  };

  // Files are known by index, which stays valid when the vector grows and moves its elements. None
  // is ever removed, so durable names can still point at files that were replaced or unlinked.
  int newInode() {
    inodes_.emplace_back();
    return static_cast<int>(inodes_.size()) - 1;
  }

  // Plays one unsynced call onto the durable bytes. A truncation takes one draw and happens whole
  // or not at all; a write takes one draw for each sector it touches.
  template <typename Draw>
  static void applyInPart(const LoggedCall& call, std::string& bytes, Draw& reached) {
    if (call.kind == Kind::kTruncate || call.kind == Kind::kOpen) {
      if (reached()) bytes.resize(call.kind == Kind::kOpen ? 0 : call.length, '\0');
      return;
    }
    std::uint64_t at = call.offset;
    const std::uint64_t end = call.offset + call.length;
    while (at < end) {
      // Pieces end at sector boundaries of the file, not of the write: 600 bytes at 500 split into
      // 500-512, 512-1024 and 1024-1100, with three draws. If only the last one reaches an empty
      // file, the bytes before it are zeros.
      const std::uint64_t sectorEnd = std::min(end, (at / kSector + 1) * kSector);
      if (reached()) writeAt(bytes, at, call.bytes.data() + (at - call.offset), sectorEnd - at);
      at = sectorEnd;
    }
  }

  void apply(std::size_t i) {
    const LoggedCall& call = log_[i];
    switch (call.kind) {
      case Kind::kOpen: {
        auto named = names_.find(call.name);
        // A file the replay does not know by name is treated as new even when the log says it
        // existed. Its name then waits for a sync of the folder.
        if (!call.existed || named == names_.end()) {
          const int inode = newInode();
          names_[call.name] = inode;
          madeBy_[i] = inode;
          pendingNames_.push_back(i);
          files_[call.fd] = inode;
        } else {
          files_[call.fd] = named->second;
          // Emptying an existing file changes its contents, not its name, so it waits for the
          // file's own sync. A new file is empty already.
          if (call.truncated) changeFile(i, named->second);
        }
        break;
      }
      case Kind::kFolder:
        folders_.insert(call.fd);
        break;
      case Kind::kWrite:
      case Kind::kTruncate:
        // Descriptors that no open in the log introduced are ignored.
        if (files_.count(call.fd) != 0) changeFile(i, files_.at(call.fd));
        break;
      case Kind::kSync:
        if (folders_.count(call.fd) != 0) {
          // Syncing the folder settles all name changes at once but leaves the files' unsynced
          // bytes pending.
          durableNames_ = names_;
          pendingNames_.clear();
        } else if (files_.count(call.fd) != 0) {
          Inode& inode = inodes_[files_.at(call.fd)];
          // Only the contents become durable here; a new file's name still needs the folder's
          // sync.
          inode.durable = inode.now;
          inode.pending.clear();
        }
        break;
      case Kind::kRename:
        if (names_.count(call.name) != 0) {
          // The file that held the target name loses it only in the current view; durableNames_
          // still leads to it until the folder is synced.
          names_[call.to] = names_.at(call.name);
          names_.erase(call.name);
          pendingNames_.push_back(i);
        }
        break;
      case Kind::kUnlink:
        if (names_.erase(call.name) != 0) pendingNames_.push_back(i);
        break;
      case Kind::kClose:
        // The system reuses descriptor numbers, so a closed one must be forgotten in both maps, or
        // a later file could be taken for the folder. Closing makes nothing durable.
        files_.erase(call.fd);
        folders_.erase(call.fd);
        break;
      case Kind::kMark:
        break;
    }
  }

  void changeFile(std::size_t i, int inode) {
    const LoggedCall& call = log_[i];
    std::string& now = inodes_[inode].now;
    if (call.kind == Kind::kWrite) {
      writeAt(now, call.offset, call.bytes.data(), call.length);
    } else {
      now.resize(call.kind == Kind::kOpen ? 0 : call.length, '\0');
    }
    // The call's position in the log is kept rather than its bytes; someUnsynced looks it up again
    // when it draws.
    inodes_[inode].pending.push_back(i);
  }

  const std::vector<LoggedCall>& log_;
  std::vector<Inode> inodes_;
  std::map<std::string, int> names_, durableNames_;
  std::vector<std::size_t> pendingNames_;  // name changes since the folder's last sync
  std::map<std::size_t, int> madeBy_;      // the file each creating open made
  std::map<int, int> files_;               // open descriptors and their files
  std::set<int> folders_;                  // descriptors of the folder itself
};

}  // namespace

// Subfolders are left out, and a folder that cannot be opened throws.
FolderFiles readFolder(const std::string& dir) {
  FolderFiles files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

bool writeFolder(const std::string& dir, const FolderFiles& files) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry);
  for (const auto& [name, bytes] : files) {
    std::ofstream out(fs::path(dir) / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

std::optional<std::vector<LoggedCall>> readWriteLog(const std::string& path,
                                                    std::string* problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *problem = "the log " + path + " cannot be read";
    return std::nullopt;
  }
  std::vector<LoggedCall> log;
  std::string line;
  while (std::getline(in, line)) {
    LoggedCall call;
    // An empty line is refused too. The number reported is the count of records already read, so
    // the first record is 0.
    if (!parseHeader(line, &call)) {
      *problem = "record " + std::to_string(log.size()) + " of the log is not one: " + line;
      return std::nullopt;
    }
    // A write's raw bytes follow its header line and may contain newlines, so they are taken by
    // count; the next header starts right after them.
    if (call.kind == Kind::kWrite) {
      call.bytes.resize(call.length);
      if (!in.read(call.bytes.data(), static_cast<std::streamsize>(call.length))) {
        *problem = "the log ends inside the bytes of record " + std::to_string(log.size());
        return std::nullopt;
      }
    }
    log.push_back(std::move(call));
  }
  return log;
}

bool appendMark(const std::string& path, const std::string& text) {
  // Appended as one write, as the shim appends its records.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The text must not contain a newline, or readWriteLog would take the rest for another header.
  const std::string line = "mark " + text + "\n";
  const bool whole = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // The close comes first in the condition so that the descriptor is released even after a short
  // or failed write.
  return close(fd) == 0 && whole;
}

std::string describe(const LoggedCall& call) {
  const std::string fd = " " + std::to_string(call.fd);
  switch (call.kind) {
    case Kind::kOpen:
      return "open" + fd + (call.existed ? " " : " (made) ") + call.name;
    case Kind::kFolder:
      return "folder" + fd;
    case Kind::kWrite:
      return "write" + fd + " " + std::to_string(call.length) + " bytes at " +
             std::to_string(call.offset);
    case Kind::kTruncate:
      return "truncate" + fd + " to " + std::to_string(call.length);
    case Kind::kSync:
      return "sync" + fd;
    case Kind::kRename:
      return "rename " + call.name + " " + call.to;
    case Kind::kUnlink:
      return "unlink " + call.name;
    case Kind::kClose:
      return "close" + fd;
    case Kind::kMark:
      return "mark " + call.name;
  }
  return "?";
}

const char* modelName(LossModel model) {
  switch (model) {
    case LossModel::kEverythingWritten:
      return "everything written";
    case LossModel::kOnlySynced:
      return "only what was synced";
    case LossModel::kSomeUnsynced:
      return "a random part of what was not synced";
  }
  return "?";
}

// A cut is the number of calls played, so i stops before the sync at index i and i + 1 just after
// it. The set sorts the cuts and merges equal ones: syncs at 2 and 3 in a log of 6 give 2, 3, 4,
// 6. An empty log gives the single cut 0.
std::vector<std::size_t> syncCuts(const std::vector<LoggedCall>& log) {
  std::set<std::size_t> cuts = {log.size()};
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].kind != Kind::kSync) continue;
    cuts.insert(i);
    cuts.insert(i + 1);
  }
  return {cuts.begin(), cuts.end()};
}

FolderFiles folderAt(const FolderFiles& before, const std::vector<LoggedCall>& log,
                     std::size_t cut, LossModel model, std::uint32_t seed) {
  // Each call replays from the start on its own state, so cuts can be asked for in any order.
  Replay replay(before, log);
  replay.play(cut);
  switch (model) {
    case LossModel::kEverythingWritten:
      return replay.everythingWritten();
    case LossModel::kOnlySynced:
      return replay.onlySynced();
    case LossModel::kSomeUnsynced:
      return replay.someUnsynced(seed);
  }
  return {};
}

std::vector<std::string> marksBefore(const std::vector<LoggedCall>& log, std::size_t cut) {
  std::vector<std::string> marks;
  for (std::size_t i = 0; i < cut && i < log.size(); ++i) {
    if (log[i].kind == Kind::kMark) marks.push_back(log[i].name);
  }
  return marks;
}

}  // namespace e2e
