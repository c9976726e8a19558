// The CD-ROM extension services, one function each: registers in, one integer out.
// Failing services with a carry test leave the extension's code in the cdext_error latch.
#ifndef TUNEBOX_CDROM_EXTENSION_H_
#define TUNEBOX_CDROM_EXTENSION_H_

#include <cstdint>

extern std::int16_t cdext_error;

std::int16_t cdext_installed();    // 1 when the extension reports drive letters
std::int16_t cdext_drive_count();  // number of CD-ROM drive letters
std::int16_t cdext_first_drive();  // drive number of the first, 0 = A:
// Hands `request` (a DeviceRequest) to the driver of `drive`; the outcome is the status
// word the driver writes into the request.
std::int16_t cdext_send_request(std::int16_t drive, void* request);

#endif  // TUNEBOX_CDROM_EXTENSION_H_
