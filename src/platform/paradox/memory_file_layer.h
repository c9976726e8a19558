// An in-memory file layer for tests: files live in a map, each with the bytes written so
// far and the bytes made durable by its last sync. It can fail the Nth mutating call with
// "no space", stop dead at the Nth call as a crash would, cap the space, and hand out
// what a crash leaves behind (everything written, or only what was synced).
#ifndef TUNEBOX_PLATFORM_PARADOX_MEMORY_FILE_LAYER_H_
#define TUNEBOX_PLATFORM_PARADOX_MEMORY_FILE_LAYER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/paradox/file_layer.h"

namespace paradox {

class MemoryFileSystem final : public FileSystem {
 public:
  // A change made since the file's last sync: a write, or a new length.
  struct Pending {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
    bool setLength;
  };
  struct Node {
    std::vector<std::uint8_t> data;
    std::uint64_t reserved = 0;  // room taken for growth (File::reserve)
    std::vector<std::uint8_t> durable;
    std::vector<Pending> pending;
    bool readOnly = false;
    int exclusiveLocks = 0;
    int sharedLocks = 0;
    std::int64_t modified = 0;
  };

  // Crash stops dead before the call; TornCrash lets a write at that point put down its
  // first half, as a power failure in the middle of a write can.
  enum class Fault { None, NoSpace, Crash, TornCrash };
  // What survives a crash: every write (the process died, the system kept its cache),
  // only the synced bytes (the power failed), or the synced bytes and any subset of the
  // later changes (the device wrote some of its cache, in any order).
  enum class Survivors { Written, Synced, SomeWrites };

  MemoryFileSystem() = default;

  IoResult open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  // Held apart from the named files: listed nowhere, gone when the last File goes.
  IoResult openUnnamed(const std::string& directory, std::unique_ptr<File>* file) override;
  IoResult list(const std::string& directory, std::vector<std::string>* names) override;
  IoResult remove(const std::string& path) override;
  IoResult rename(const std::string& from, const std::string& to) override;
  IoResult syncDirectory(const std::string& directory) override;
  bool directoryWritable(const std::string& directory) override;
  IoResult identityAt(const std::string& path, FileIdentity* id) override;
  bool isLink(const std::string&) override { return false; }  // it holds no links
  bool isDirectory(const std::string&) override { return false; }  // nor folders in folders
  bool modifiedTime(const std::string& path, std::int64_t* nanoseconds) override;

  // Files without a name refused as a file system without them refuses them (Unsupported),
  // and how many were made.
  void refuseUnnamedFiles(bool refuse) { refuseUnnamed_ = refuse; }
  int unnamedFilesMade() const { return unnamedMade_; }

  // The `n`th mutating call from now (1 = the next one) fails or crashes.
  void injectFault(long n, Fault fault);
  void clearFault();
  bool crashed() const { return crashed_; }
  bool faultPending() const { return fault_ != Fault::None; }
  // Mutating calls so far (writes, syncs, truncations, reservations).
  long mutations() const { return mutations_; }
  long syncs() const { return syncs_; }
  std::uint64_t bytesWritten() const { return bytesWritten_; }
  std::uint64_t bytesRead() const { return bytesRead_; }
  // Total bytes the files may hold; writes beyond fail with NoSpace.
  void setSpaceLimit(std::uint64_t bytes) { spaceLimit_ = bytes; }
  void setDirectoryReadOnly(const std::string& directory, bool readOnly);
  // Reads of the file at `path` fail as the system's would with errno `error` (EIO, say),
  // errno set so; 0 lets them through again.
  void failReads(const std::string& path, int error);
  int readFailure(const std::string& path) const;

  // A fresh file system holding what a crash now would leave.
  std::unique_ptr<MemoryFileSystem> afterCrash(Survivors survivors, std::uint32_t seed = 1) const;

  // A node's identity: its place in memory stands for the inode.
  static FileIdentity identityOf(const Node& node);

  // Direct access for fixtures and checks.
  void putFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
  bool getFile(const std::string& path, std::vector<std::uint8_t>* bytes) const;
  void setReadOnly(const std::string& path, bool readOnly);
  bool exists(const std::string& path) const { return files_.count(path) != 0; }

  // Each mutating call, in order, once keepLog() was called: what it did to which path.
  struct Mutation {
    enum class Kind { Write, Sync, Truncate, Reserve, Remove, Rename };
    std::string path;
    Kind kind;
  };
  void keepLog() { keepLog_ = true; }
  const std::vector<Mutation>& log() const { return log_; }

  // Used by the open files. `tear` (when given) is set when this call is to be torn.
  IoResult beginMutation(const std::string& path, Mutation::Kind kind, bool* tear = nullptr);
  bool roomFor(std::uint64_t oldSize, std::uint64_t newSize) const;
  void noteWrite(std::uint64_t bytes) { bytesWritten_ += bytes; }
  void noteRead(std::uint64_t bytes) { bytesRead_ += bytes; }
  void noteSync() { ++syncs_; }
  std::int64_t tick() { return ++clock_; }

 private:
  std::string directoryOf(const std::string& path) const;
  std::uint64_t usedSpace() const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> readOnlyDirectories_;
  std::map<std::string, int> readFailures_;
  long faultAt_ = 0;
  Fault fault_ = Fault::None;
  bool crashed_ = false;
  long mutations_ = 0;
  long syncs_ = 0;
  std::uint64_t bytesWritten_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t spaceLimit_ = UINT64_MAX;
  std::int64_t clock_ = 0;
  bool keepLog_ = false;
  std::vector<Mutation> log_;
  bool refuseUnnamed_ = false;
  int unnamedMade_ = 0;
};

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_MEMORY_FILE_LAYER_H_
