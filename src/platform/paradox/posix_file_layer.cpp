// The file layer over POSIX calls. Every call is retried on EINTR; errors map to the few
// outcomes the engine distinguishes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/paradox/file_layer.h"

namespace paradox {
namespace {

IoResult fromErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoResult::NoSpace;
    case EACCES:
    case EPERM:
      return IoResult::AccessDenied;
    case ENOENT:
    case ENOTDIR:
      return IoResult::NotFound;
    case EWOULDBLOCK:
      return IoResult::WouldBlock;
    case EROFS:
      return IoResult::ReadOnlyDevice;
    case ELOOP:
      return IoResult::IsLink;
    default:
      return IoResult::Failed;
  }
}

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size)};
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  IoResult read(std::uint64_t offset, void* data, std::size_t length, std::size_t* got) override {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fromErrno(errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    *got = done;
    return IoResult::Ok;
  }

  IoResult write(std::uint64_t offset, const void* data, std::size_t length) override {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
      ssize_t n = ::pwrite(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fromErrno(errno);
      }
      if (n == 0) return IoResult::NoSpace;
      done += static_cast<std::size_t>(n);
    }
    return IoResult::Ok;
  }

  IoResult sync() override {
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) return fromErrno(errno);
    }
    return IoResult::Ok;
  }

  IoResult size(std::uint64_t* bytes, std::int64_t* modified) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fromErrno(errno);
    *bytes = static_cast<std::uint64_t>(st.st_size);
    if (modified != nullptr)
      *modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return IoResult::Ok;
  }

  IoResult truncate(std::uint64_t length) override {
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) return fromErrno(errno);
    }
    return IoResult::Ok;
  }

  IoResult reserve(std::uint64_t offset, std::uint64_t length) override {
    if (length == 0) return IoResult::Ok;
    int result;
    do {
      result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                           static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return IoResult::Ok;
    return fromErrno(errno);
  }

  IoResult lock(bool exclusive) override {
    while (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      if (errno != EINTR) return fromErrno(errno);
    }
    return IoResult::Ok;
  }

  IoResult identity(FileIdentity* id) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fromErrno(errno);
    *id = identityOf(st);
    return IoResult::Ok;
  }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  IoResult open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::ReadOnly:
        flags |= O_RDONLY;
        break;
      case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::CreateOrOpen:
        flags |= O_RDWR | O_CREAT | O_NOFOLLOW;
        break;
      case OpenMode::CreateTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
        break;
      case OpenMode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    // Opened without waiting: a FIFO in a file's place would otherwise hold a reader up
    // until something wrote to it. Only a regular file is a table's file; O_NONBLOCK does
    // nothing to a regular file's reads and writes.
    flags |= O_NONBLOCK;
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      // O_EXCL meets a link (dangling or not) with EEXIST: it is one all the same.
      if (errno == EEXIST && isLink(path)) return IoResult::IsLink;
      return fromErrno(errno);
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      return IoResult::Failed;
    }
    *file = std::make_unique<PosixFile>(fd);
    return IoResult::Ok;
  }

  IoResult openUnnamed(const std::string& directory, std::unique_ptr<File>* file) override {
    // O_EXCL: the file can never be given a name afterwards either.
    const char* where = directory.empty() ? "." : directory.c_str();
    int fd;
    do {
      fd = ::open(where, O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      // How a file system without such files refuses them, and a kernel that does not
      // know the flag (it reads it as a request to open the directory).
      if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return IoResult::Unsupported;
      return fromErrno(errno);
    }
    *file = std::make_unique<PosixFile>(fd);
    return IoResult::Ok;
  }

  IoResult list(const std::string& directory, std::vector<std::string>* names) override {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return fromErrno(errno);
    names->clear();
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    ::closedir(dir);
    return IoResult::Ok;
  }

  IoResult remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? IoResult::Ok : fromErrno(errno);
  }

  IoResult rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? IoResult::Ok : fromErrno(errno);
  }

  IoResult syncDirectory(const std::string& directory) override {
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fromErrno(errno);
    int result = ::fsync(fd);
    int error = errno;
    ::close(fd);
    return result == 0 ? IoResult::Ok : fromErrno(error);
  }

  bool directoryWritable(const std::string& directory) override {
    return ::access(directory.empty() ? "." : directory.c_str(), W_OK) == 0;
  }

  IoResult identityAt(const std::string& path, FileIdentity* id) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fromErrno(errno);
    *id = identityOf(st);
    return IoResult::Ok;
  }

  bool isLink(const std::string& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  bool isDirectory(const std::string& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool modifiedTime(const std::string& path, std::int64_t* nanoseconds) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    *nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
  }
};

}  // namespace

FileSystem& posixFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace paradox
