// The toolkit's wait for input, shared with what else the program watches meanwhile: a
// transfer over the network, a folder watched for changes. Each is a WaitWatch: the
// descriptors it waits on and the longest it may wait, woken after every wait so it can go
// on. The terminal stays live all the while: keys are read, the screen follows a resize,
// signals are served.
#ifndef TUNEBOX_SCREENS_TOOLKIT_WAIT_H_
#define TUNEBOX_SCREENS_TOOLKIT_WAIT_H_

#include <poll.h>

#include <vector>

namespace toolkit {

class WaitWatch {
 public:
  virtual ~WaitWatch() = default;
  // Appends the descriptors to wait on now.
  virtual void addDescriptors(std::vector<pollfd>* fds) const = 0;
  // The most milliseconds to wait before waking it though nothing is ready; -1: no limit.
  virtual int waitLimitMs() const = 0;
  // After each wait: every descriptor of the wait with what it found (`revents`), the
  // terminal's and other watches' among them, to be passed over.
  virtual void wake(const std::vector<pollfd>& fds) = 0;
  // For waitForWork: true once the work is done.
  virtual bool finished() const { return false; }
};

// A watch woken by every wait of the toolkit, the key reads of the screens among them, until
// it is removed.
void addWaitWatch(WaitWatch* watch);
void removeWaitWatch(WaitWatch* watch);

enum class WorkWait {
  kFinished,  // the work said it was done
  kGivenUp,   // the operator gave it up: Esc, Ctrl-C, Ctrl-Break or the right button
};
// Waits, the terminal live, until `work` is finished or the operator gives it up. Other keys
// typed meanwhile are kept, in order, for the next screen. Without a terminal (before the
// screen starts) it waits on the work alone.
WorkWait waitForWork(WaitWatch& work);

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_WAIT_H_
