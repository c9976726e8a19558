// Starting the CD-ROM extension: which drives get drive letters.
//
// TUNEBOX_CDROM chooses them:
//   unset or empty  every CD-ROM drive of the host: each /dev/srN that answers
//                   CDROM_GET_CAPABILITY, in the order of N
//   a device path   that drive alone (/dev/sr1)
//   a file          a disc list (disc_list.h) played by a changer (disc_list_changer.h)
// The drives take letters from D: (drive number 3) upward. No drive means no drive letters.
#ifndef TUNEBOX_PLATFORM_MSCDEX_MSCDEX_H_
#define TUNEBOX_PLATFORM_MSCDEX_MSCDEX_H_

#include <cstdio>
#include <string>

#include "platform/mscdex/cdrom_calls.h"

namespace mscdex {

inline constexpr const char* kCdromVariable = "TUNEBOX_CDROM";

// Reads TUNEBOX_CDROM and installs its drives in place of any installed before. Disc-list
// lines that cannot be read, and a setting that names nothing usable, are reported on
// `errors` (one line each); the lines are skipped. Returns the number of drive letters.
int startExtension(std::FILE* errors);

// The same for a given setting (null: unset), host calls and device directory ("/dev").
// `calls` must outlive the installed drives.
int startExtensionWith(const char* setting, std::FILE* errors, CdromCalls& calls,
                       const std::string& deviceDirectory);

// What to tell the operator when no drive letter came up: how to name a drive or a disc
// list. Ends with a newline.
const char* noDriveHelp();

// The paragraph about TUNEBOX_CDROM for a --help text. Ends with a newline.
const char* cdromSettingHelp();

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_MSCDEX_H_
