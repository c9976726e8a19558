#include "run/command_line.h"

#include <cstring>

namespace {

constexpr const char* kVersion = "tunebox 1.0\n";

constexpr const char* kUsage =
    "Usage: tunebox [--help | --version]\n"
    "\n"
    "Builds a catalogue of audio CDs in the tables DISC and TRACK (Paradox 4.0 files\n"
    "DISC.DB, DISC.PX, TRACK.DB, TRACK.PX) in the current directory. Feed the discs one\n"
    "after another: each is looked up by its Disc ID, shown for typing artist, title and\n"
    "track titles, and ejected.\n"
    "\n"
    "Keys on the disc screen: F1 search by artist, F2 track titles, F3 quit, F8 delete\n"
    "discs without tracks, F9 print the catalogue, F10 next disc without saving, Esc save\n"
    "and next disc. Ctrl-C while waiting for a disc ends the run.\n"
    "\n"
    "Environment:\n"
    "  TUNEBOX_CDROM    the CD-ROM drive (a device such as /dev/sr0) or a disc list file\n"
    "                   that stands in for a drive with a stack of discs\n"
    "  TUNEBOX_PRINTER  where the printed catalogue goes: unset, the file PRN in the\n"
    "                   current directory (replaced by each printout); \"|command args\",\n"
    "                   a command run without a shell that gets the printout on its\n"
    "                   standard input; anything else, a file or device path\n";

}  // namespace

int handleCommandLine(int argc, const char* const argv[], std::FILE* out, std::FILE* err) {
  if (argc <= 1) return -1;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(kVersion, out);
    return 0;
  }
  std::fprintf(err, "tunebox: unexpected argument '%s'\n", argv[1]);
  std::fputs(kUsage, err);
  return 2;
}
