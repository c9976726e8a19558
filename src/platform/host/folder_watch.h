// Changes that other programs make to named files of one folder, as the kernel reports them
// (inotify): a file made, removed, renamed away or into place, or written and closed. The
// watch is read without blocking, from the program's own wait: its descriptor is ready
// when something happened.
#ifndef TUNEBOX_PLATFORM_HOST_FOLDER_WATCH_H_
#define TUNEBOX_PLATFORM_HOST_FOLDER_WATCH_H_

#include <string>
#include <vector>

namespace host {

class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches `folder` for changes to the files `names` (compared ignoring the case of A to
  // Z). False when the system cannot (no inotify, too many watches): the watch then never
  // reports anything.
  bool start(const std::string& folder, std::vector<std::string> names);
  // Ready to read when changes wait; -1 when not started.
  int descriptor() const { return fd_; }
  // Reads every change waiting, without blocking: true when one was to a named file.
  bool drain();

 private:
  int fd_ = -1;
  std::vector<std::string> names_;
};

}  // namespace host

#endif  // TUNEBOX_PLATFORM_HOST_FOLDER_WATCH_H_
