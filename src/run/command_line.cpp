#include "run/command_line.h"

#include <cerrno>
#include <cstring>

#include "platform/bytes/printable.h"

namespace {

// The build gives the project's version (CMakeLists.txt), the one the package carries too,
// and where the sample disc list is installed.
constexpr const char* kVersion = "tunebox " TUNEBOX_VERSION "\n";

constexpr const char* kUsageStart =
    "Usage: tunebox [-h | --help | -V | --version]\n"
    "\n"
    "Builds a catalogue of audio CDs in the tables DISC and TRACK (Paradox 4.0\n"
    "files DISC.DB, DISC.PX, TRACK.DB, TRACK.PX) in the current directory. Feed the\n"
    "discs one after another: each is looked up by its Disc ID, shown for typing\n"
    "artist, title and track titles, and ejected.\n"
    "\n"
    "Keys on the disc screen: Esc save and next disc, F1 search by artist, F2 track\n"
    "titles, F3 quit, F8 delete discs without tracks and tracks without a disc,\n"
    "F9 print the catalogue, F10 next disc without saving. F3, F8 and F9 also leave\n"
    "the disc without saving what was typed: press Esc first to keep it. Ctrl-C\n"
    "while waiting for a disc ends the run.\n"
    "\n"
    "The Disc ID is the lead-out address, so two discs now and then share one: the\n"
    "second is then shown the first's entry, and when their track counts or the\n"
    "length of a track (by more than a second) differ, the status line says so.\n"
    "Nothing changes in the tables by it; Esc saves the entry as shown.\n"
    "\n"
    "Environment:\n";

constexpr const char* kCdromHelp =
    "TUNEBOX_CDROM chooses the CD-ROM drive:\n"
    "  unset        the host's first CD-ROM drive: /dev/sr0, or else /dev/sr1, ...\n"
    "  a device     that drive, e.g. /dev/sr1\n"
    "  a disc list  a file read as a changer full of discs: one disc a line,\n"
    "               \"first last lead-out start1 ... startN\" in sectors including the\n"
    "               150-sector lead-in (as libdiscid and MusicBrainz give them);\n"
    "               # starts a comment. The first disc is in the drive at start and\n"
    "               each eject puts the next one in. A sample one is installed as\n"
    "               " TUNEBOX_SAMPLE_DISCS "\n"
    "  an image     a .cue sheet beside its BIN file, a cdrdao .toc file, or another\n"
    "               image libcdio opens: one disc\n"
    "  a folder     each disc image in it one disc, in name order; files that are no\n"
    "               image are passed over\n"
    "A new disc's CD-Text (from the disc or the CUE sheet) fills in its texts first.\n"
    "A data track counts nothing to the playing time and is titled \"[data track]\".\n";

constexpr const char* kPrinterHelp =
    "TUNEBOX_PRINTER chooses where the printed catalogue goes, as HP PCL:\n"
    "  unset        the file PRN in the current directory, replaced by each printout\n"
    "  |command     the command (split on blanks, started without a shell) gets the\n"
    "               printout on its standard input, e.g. \"|lp -o raw\"\n"
    "  a path       a file or device, e.g. /dev/usb/lp0\n"
    "or as a PDF of the same pages:\n"
    "  NAME.pdf     a path ending in .pdf (any case), e.g. catalogue.pdf; print it\n"
    "               with \"lp catalogue.pdf\"\n"
    "  pdf:PATH     a PDF in that file (\"pdf:\" alone: PRN.pdf)\n"
    "  pdf:|command the command gets the PDF, e.g. \"pdf:|lp -d office\"\n"
    "TUNEBOX_PAPER (a4 or letter) is the PDF's paper; unset, the locale's paper\n"
    "(LC_PAPER), else A4.\n";

constexpr const char* kCddbHelp =
    "TUNEBOX_CDDB names a local CDDB cache: a folder of xmcd files,\n"
    "<category>/<disc id>, as CD tools built on libcddb keep them in ~/.cddb and as\n"
    "freedb's data dumps are laid out.\n"
    "  unset        ~/.cddb, when that folder exists\n"
    "  a folder     that folder, e.g. /srv/freedb\n"
    "  off          no look-up in a cache, and nothing kept in one\n"
    "A disc new to the catalogue whose entry is there, with matching tracks, has its\n"
    "artist, title and track titles filled in as if typed; Esc saves them, F10\n"
    "leaves them unsaved. Several entries (categories) are offered in a list; Esc\n"
    "takes none.\n";

constexpr const char* kLookupHelp =
    "TUNEBOX_LOOKUP lists where a new disc is looked up, in the order tried:\n"
    "  unset        cache: the CDDB cache alone; nothing goes on line\n"
    "  a list       of cache, musicbrainz and gnudb, e.g. \"cache,musicbrainz,gnudb\"\n"
    "  off          no look-up at all\n"
    "The first source that has the disc fills it in. MusicBrainz is asked by the\n"
    "disc's MusicBrainz disc ID, gnudb by its freedb ID; each is sent nothing but\n"
    "the disc's IDs, its table of contents and the program's name and version.\n"
    "While one is asked the status line says so; Esc gives it up, and none takes\n"
    "more than 10 seconds. An entry from gnudb is kept in the CDDB cache folder\n"
    "(TUNEBOX_CDDB, else ~/.cddb). The servers: TUNEBOX_MUSICBRAINZ_URL (unset:\n"
    "https://musicbrainz.org) and TUNEBOX_GNUDB_URL (unset:\n"
    "https://gnudb.gnudb.org/~cddb/cddb.cgi). Going on line needs libcurl 7.85 or\n"
    "later, which is opened only then.\n";

void writeUsage(std::FILE* stream) {
  std::fputs(kUsageStart, stream);
  std::fputs(kCdromHelp, stream);
  std::fputs(kPrinterHelp, stream);
  std::fputs(kCddbHelp, stream);
  std::fputs(kLookupHelp, stream);
}

// What went to `out` reached it, or a line on `err` says why not and the status is 1.
int finish(std::FILE* out, std::FILE* err) {
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return 0;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(err, "tunebox: cannot write the text: %s\n", std::strerror(error));
  return 1;
}

}  // namespace

int handleCommandLine(int argc, const char* const argv[], std::FILE* out, std::FILE* err) {
  if (argc <= 1) return -1;
  // As GNU programs do: --help or --version anywhere, the first of them, is what is asked.
  for (int i = 1; i < argc; ++i) {
    errno = 0;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      writeUsage(out);
      return finish(out, err);
    }
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
      std::fputs(kVersion, out);
      return finish(out, err);
    }
  }
  std::fprintf(err, "tunebox: unexpected argument '%s'\n", bytes::printable(argv[1]).c_str());
  writeUsage(err);
  return 2;
}

const char* noDriveHelp() {
  return "No CD-ROM drive was found. Name one in the environment variable TUNEBOX_CDROM:\n"
         "  TUNEBOX_CDROM=/dev/sr1     a CD-ROM drive\n"
         "  TUNEBOX_CDROM=discs.txt    a disc list that plays the part of a changer\n"
         "  TUNEBOX_CDROM=album.cue    a disc image (a CUE sheet or a cdrdao TOC file)\n"
         "  TUNEBOX_CDROM=rips/        a folder of disc images, one disc each\n"
         "A sample disc list is installed as\n"
         "  " TUNEBOX_SAMPLE_DISCS "\n"
         "See --help for the disc list's format.\n";
}
