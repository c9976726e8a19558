// Starting the CD-ROM extension: which drives get drive letters.
//
// A drive setting chooses them:
//   null or empty   every CD-ROM drive of the host: each /dev/srN that answers
//                   CDROM_GET_CAPABILITY, in the order of N, read through libcdio
//   a device path   that drive alone (/dev/sr1)
//   a .cue or .toc  that disc image (disc_image.h), in a changer of one disc
//   a folder        a changer of its disc images, one disc each, in name order; a file
//                   that is no image is passed over; a folder without one is no drive
//   another file    a disc list (disc_list.h) played by a changer (disc_list_changer.h)
// The drives take letters from D: (drive number 3) upward. No drive means no drive letters.
#ifndef TUNEBOX_PLATFORM_MSCDEX_MSCDEX_H_
#define TUNEBOX_PLATFORM_MSCDEX_MSCDEX_H_

#include <cstdio>
#include <string>

#include "platform/mscdex/cdio_calls.h"
#include "platform/mscdex/cdrom_calls.h"

namespace mscdex {

// Why the setting gave no drive: the path it named (or a drive of the host that could not
// be opened) and what is wrong with it, as "<path> <problem>" reads: "is not text (it holds
// NUL bytes)", "does not exist", "cannot be opened: Permission denied". The path is as the
// setting gave it, not made printable.
struct NoDrive {
  std::string path;  // empty: nothing to tell (a drive was found, or the host has none)
  std::string problem;
  bool discList = false;  // the path was read as a disc list
};

// What a start found beside its drive letters, for the operator's screen.
struct StartNotes {
  bool emptyDiscList = false;  // the setting named a disc list that held no disc
  NoDrive noDrive;             // the first problem that left the setting without a drive
  int imagesPassedOver = 0;       // files of the folder that are no disc image
  NoDrive firstPassedOver;        // the first of them and why
};

// Installs the drives `setting` chooses in place of any installed before. Disc-list lines
// that cannot be read, and a setting that names nothing usable, are reported on `errors`
// (one line each, opened by `settingName`, the setting's name for the operator); the lines
// are skipped. Returns the number of drive letters; `notes`, when given, says what the
// screen should tell of the start.
int startExtension(const char* settingName, const char* setting, std::FILE* errors,
                   StartNotes* notes = nullptr);

// The same with the given host calls, libcdio calls and device directory ("/dev"). The
// calls must outlive the installed drives.
int startExtensionWith(const char* settingName, const char* setting, std::FILE* errors,
                       CdromCalls& calls, CdioCalls& cdio, const std::string& deviceDirectory,
                       StartNotes* notes = nullptr);

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_MSCDEX_H_
