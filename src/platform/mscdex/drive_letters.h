// The extension's drive letters: the installed drives, D: (drive number 3) upward in the
// order they were installed.
#ifndef TUNEBOX_PLATFORM_MSCDEX_DRIVE_LETTERS_H_
#define TUNEBOX_PLATFORM_MSCDEX_DRIVE_LETTERS_H_

#include <memory>

#include "platform/mscdex/cd_device.h"

namespace mscdex {

inline constexpr int kFirstDriveNumber = 3;  // D:
inline constexpr int kLastDriveNumber = 25;  // Z:

// Gives the drive the next free letter and returns its drive number, or -1 when every
// letter up to Z: is taken (the drive is then dropped).
int installDrive(std::unique_ptr<CdDevice> drive);

// Forgets every drive.
void removeAllDrives();

int driveLetterCount();

// The drive behind a drive number, or null when no drive has that letter.
CdDevice* driveAt(int driveNumber);

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_DRIVE_LETTERS_H_
