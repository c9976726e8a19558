#include "platform/host/folder_add.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool isSingleName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool writeAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FolderAdd addFileBeneath(const std::string& folder, const std::string& sub,
                         const std::string& name, const std::string& bytes) {
  if (folder.empty() || !isSingleName(sub) || !isSingleName(name)) return kFolderAddFailed;
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return kFolderAddFailed;
  const Descriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.ok()) return kFolderAddFailed;
  if (::mkdirat(top.get(), sub.c_str(), kFolderMode) != 0 && errno != EEXIST)
    return kFolderAddFailed;
  const Descriptor below(
      ::openat(top.get(), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!below.ok()) return kFolderAddFailed;
  struct stat there {};
  if (::fstatat(below.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
    return kFolderNameTaken;
  const std::string temporary = "." + name + ".new-" + std::to_string(::getpid());
  bool written = false;
  {
    const Descriptor file(::openat(below.get(), temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   kFileMode));
    if (!file.ok()) return kFolderAddFailed;
    written = writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
  }
  // A link, unlike a rename, never takes the place of a file that came meanwhile.
  const bool linked =
      written && ::linkat(below.get(), temporary.c_str(), below.get(), name.c_str(), 0) == 0;
  const int linkError = errno;
  ::unlinkat(below.get(), temporary.c_str(), 0);
  if (linked) return kFolderAdded;
  return written && linkError == EEXIST ? kFolderNameTaken : kFolderAddFailed;
}

}  // namespace host
