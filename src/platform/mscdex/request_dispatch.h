// Answers one device-driver request (request_layout.h) from a CdDevice.
#ifndef TUNEBOX_PLATFORM_MSCDEX_REQUEST_DISPATCH_H_
#define TUNEBOX_PLATFORM_MSCDEX_REQUEST_DISPATCH_H_

#include <cstdint>

#include "platform/mscdex/cd_device.h"

namespace mscdex {

// Reads the command (and for IOCTL the control block) from `request`, calls the device,
// writes the (out) bytes of the control block when the device succeeded, and stores the
// status word: done, plus busy and the error bit and code as the device replied. An empty
// drive's Q-channel answer is paced (pacing.h).
void answerRequest(CdDevice& device, std::uint8_t* request);

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_REQUEST_DISPATCH_H_
