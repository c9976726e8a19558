// The built-in CD-ROM extension: services 1500h to 1510h over the installed drive letters
// (drive_letters.h).
//
// What it answers (AX in, registers out; carry set means AX holds a DOS error code):
//   1500h  BX = number of drive letters; CX = first drive number (only when BX > 0)
//   1501h  ES:BX <- 5 bytes a drive: sub-unit 0 and a device header address of 0
//   1502h-1504h  ES:BX <- "" (audio discs carry no such files); carry, AX = 15 for a
//          drive number that is not one of ours
//   1505h  AX = 00FFh, the terminator type: no volume descriptors on an audio disc
//   1508h  carry, AX = 21: the drives hand out no data sectors
//   1509h  carry, AX = 19: the discs are read-only
//   150Bh  BX = ADADh; AX = 1 for one of our drive numbers, else 0
//   150Ch  BX = 0217h (version 2.23)
//   150Dh  ES:BX <- one drive number a byte
//   150Eh  BX = 0: DX = volume descriptor preference; BX = 1: preference = DX
//   150Fh  carry, AX = 2: no files on an audio disc
//   1510h  the request at ES:BX goes to the drive's device driver (request_dispatch.h)
// Any other service: carry, AX = 1. Unknown drive numbers give carry and AX = 15, and an
// unanswered Q-channel request to such a drive is paced like one to an empty drive.
#ifndef TUNEBOX_PLATFORM_MSCDEX_EXTENSION_SERVICES_H_
#define TUNEBOX_PLATFORM_MSCDEX_EXTENSION_SERVICES_H_

#include <cstdint>

#include "platform/mscdex/registers.h"

namespace mscdex {

inline constexpr std::uint16_t kVersion = 0x0217;

enum DosError : std::uint16_t {
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kInvalidDrive = 15,
  kWriteProtected = 19,
  kDriveNotReady = 21,
};

void answerExtensionService(Registers& registers);

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_EXTENSION_SERVICES_H_
