#include "run/command_line.h"

#include <cstring>

#include "platform/mscdex/mscdex.h"

namespace {

constexpr const char* kVersion = "tunebox 1.0\n";

constexpr const char* kUsageStart =
    "Usage: tunebox [--help | --version]\n"
    "\n"
    "Builds a catalogue of audio CDs in the tables DISC and TRACK (Paradox 4.0 files\n"
    "DISC.DB, DISC.PX, TRACK.DB, TRACK.PX) in the current directory. Feed the discs one\n"
    "after another: each is looked up by its Disc ID, shown for typing artist, title and\n"
    "track titles, and ejected.\n"
    "\n"
    "Keys on the disc screen: Esc save and next disc, F1 search by artist, F2 track\n"
    "titles, F3 quit, F8 delete discs without tracks, F9 print the catalogue, F10 next\n"
    "disc without saving. Ctrl-C while waiting for a disc ends the run.\n"
    "\n"
    "Environment:\n";

constexpr const char* kPrinterHelp =
    "TUNEBOX_PRINTER chooses where the printed catalogue (HP PCL) goes:\n"
    "  unset        the file PRN in the current directory, replaced by each printout\n"
    "  |command     the command (split on blanks, started without a shell) gets the\n"
    "               printout on its standard input, e.g. \"|lp -o raw\"\n"
    "  a path       a file or device, e.g. /dev/usb/lp0\n";

void writeUsage(std::FILE* stream) {
  std::fputs(kUsageStart, stream);
  std::fputs(mscdex::cdromSettingHelp(), stream);
  std::fputs(kPrinterHelp, stream);
}

}  // namespace

int handleCommandLine(int argc, const char* const argv[], std::FILE* out, std::FILE* err) {
  if (argc <= 1) return -1;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    writeUsage(out);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(kVersion, out);
    return 0;
  }
  std::fprintf(err, "tunebox: unexpected argument '%s'\n", argv[1]);
  writeUsage(err);
  return 2;
}
