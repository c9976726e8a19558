// Requests to the CD-ROM drive's device driver and the per-drive status word.
#ifndef TUNEBOX_CDROM_DRIVE_H_
#define TUNEBOX_CDROM_DRIVE_H_

#include <cstdint>

inline constexpr std::int16_t CD_READY = 1;
inline constexpr std::int16_t CD_PLAYING = 2;
inline constexpr std::int16_t CD_PAUSED = 4;

extern std::int16_t DriveStatus[26];

// The drive's DriveStatus word after a fresh poll.
std::int16_t cd_status(std::int16_t drive);
// Status word of the Eject Disk request.
std::int16_t cd_eject(std::int16_t drive);

#endif  // TUNEBOX_CDROM_DRIVE_H_
