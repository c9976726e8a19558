// The host calls a Linux CD-ROM drive needs, behind one seam so that tests can play a drive.
//
// Results follow the kernel's convention: a value >= 0, or minus the errno.
#ifndef TUNEBOX_PLATFORM_MSCDEX_CDROM_CALLS_H_
#define TUNEBOX_PLATFORM_MSCDEX_CDROM_CALLS_H_

#include <string>

namespace mscdex {

class CdromCalls {
 public:
  virtual ~CdromCalls() = default;

  // open(2): a descriptor or -errno.
  virtual int openDevice(const std::string& path, int flags) = 0;
  virtual void closeDevice(int descriptor) = 0;
  // ioctl(2) with a pointer argument (may be null for requests that take none).
  virtual int control(int descriptor, unsigned long request, void* argument) = 0;
  // ioctl(2) with a number argument (CDSL_CURRENT and the like).
  virtual int controlWithValue(int descriptor, unsigned long request, long value) = 0;
};

// The real calls of this host.
CdromCalls& hostCdromCalls();

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_CDROM_CALLS_H_
