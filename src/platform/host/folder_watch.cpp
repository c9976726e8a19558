// The folder watch over inotify.
#include "platform/host/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/bytes/ascii_case.h"

namespace host {
namespace {

// What another program does to a file that the holder of it open must hear of. Writes
// count when the writer closes the file (a copy over it), not at every write.
constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::start(const std::string& folder, std::vector<std::string> names) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  if (::inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(), kChanges) < 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  names_ = std::move(names);
  return true;
}

bool FolderWatch::drain() {
  if (fd_ < 0) return false;
  bool named = false;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more waits
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      // The folder itself going, or changes lost for want of room, may hide anything.
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) != 0) named = true;
      named = named || std::any_of(names_.begin(), names_.end(), [&](const std::string& watched) {
                return bytes::sameIgnoringAsciiCase(watched, name);
              });
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  return named;
}

}  // namespace host
