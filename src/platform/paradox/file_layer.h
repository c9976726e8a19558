// The narrow file layer under the table engine: positioned reads and writes, syncs, sizes,
// advisory locks and the few directory operations a table family needs. The POSIX layer
// serves the program; the in-memory layer (memory_file_layer.h) serves tests that must
// fail a write or stop the engine at an exact point.
#ifndef TUNEBOX_PLATFORM_PARADOX_FILE_LAYER_H_
#define TUNEBOX_PLATFORM_PARADOX_FILE_LAYER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace paradox {

// IsLink: a symbolic link stands where a file is to be made, which is never followed.
// Unsupported: the file system cannot do what was asked (make a file without a name).
enum class IoResult {
  Ok,
  NoSpace,
  AccessDenied,
  NotFound,
  WouldBlock,
  ReadOnlyDevice,
  IsLink,
  Unsupported,
  Failed
};

// Which file a path or an open file is, and its length: two with the same device and
// inode are one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to `length` bytes; `got` tells how many there were before the end of the file.
  virtual IoResult read(std::uint64_t offset, void* data, std::size_t length, std::size_t* got) = 0;
  virtual IoResult write(std::uint64_t offset, const void* data, std::size_t length) = 0;
  // Makes every write so far durable.
  virtual IoResult sync() = 0;
  // The file's length, and (when `modified` is given) the time it was last written, in
  // nanoseconds.
  virtual IoResult size(std::uint64_t* bytes, std::int64_t* modified = nullptr) = 0;
  virtual IoResult truncate(std::uint64_t length) = 0;
  // Takes room on the device for [offset, offset + length), so that later writes there
  // cannot run out of space; the file's length stays as it is. Ok without taking any where
  // the file system cannot (the writes may then fail for want of room).
  virtual IoResult reserve(std::uint64_t offset, std::uint64_t length) = 0;
  // Takes an advisory lock without waiting: WouldBlock when another opener holds one that
  // conflicts. The lock lasts as long as this File.
  virtual IoResult lock(bool exclusive) = 0;
  virtual IoResult identity(FileIdentity* id) = 0;
};

// An existing file may be opened through a symbolic link (a collector's own arrangement);
// a file the engine makes never is: the Create modes refuse a link where the file is to
// be, and CreateNew refuses anything there at all.
enum class OpenMode { ReadOnly, ReadWrite, CreateOrOpen, CreateTruncate, CreateNew };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual IoResult open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  // A new file in `directory` that never has a name there, so that nothing of it is left
  // once it is closed, however the program ends; Unsupported where the directory's file
  // system (or the kernel) makes no such files.
  virtual IoResult openUnnamed(const std::string& directory, std::unique_ptr<File>* file) = 0;
  // The names (not paths) of the entries of a directory.
  virtual IoResult list(const std::string& directory, std::vector<std::string>* names) = 0;
  virtual IoResult remove(const std::string& path) = 0;
  // Replaces `to` by `from` in one step.
  virtual IoResult rename(const std::string& from, const std::string& to) = 0;
  // Makes creations and removals of entries in the directory durable.
  virtual IoResult syncDirectory(const std::string& directory) = 0;
  virtual bool directoryWritable(const std::string& directory) = 0;
  // The identity of the file at `path` (through a link); NotFound when nothing is there.
  virtual IoResult identityAt(const std::string& path, FileIdentity* id) = 0;
  // Whether `path` is a symbolic link itself (whatever it points at, if anything).
  virtual bool isLink(const std::string& path) = 0;
  // Whether `path` is a directory itself (a link to one is not).
  virtual bool isDirectory(const std::string& path) = 0;
  // Modification time in nanoseconds; false when the file is not there.
  virtual bool modifiedTime(const std::string& path, std::int64_t* nanoseconds) = 0;
};

// The operating system's files.
FileSystem& posixFileSystem();

std::string joinPath(const std::string& directory, const std::string& name);

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_FILE_LAYER_H_
