// TUNEBOX: program entry. Writes the banner, starts the table store, the CD-ROM extension
// and the terminal, and hands the run over to runScanner. The exit status is the code of the first
// close that failed at the end of the run, else 0.
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/cddb_cache.h"
#include "catalogue/printout.h"
#include "catalogue/table_store.h"
#include "platform/host/signals.h"
#include "platform/mscdex/mscdex.h"
#include "run/command_line.h"
#include "run/run_scanner.h"
#include "run/scan_loop.h"
#include "run/settings.h"
#include "screens/toolkit/toolkit.h"
#include "vocabulary/result_messages.h"
#include "vocabulary/status_sink.h"

namespace {

// A terminating signal ends the run at a safe point; what every completed save wrote is
// on disk already, this closes the tables and gives their locks back.
void closeTablesOnTermination() { closeAllTables(); }

void writeBanner() {
  std::fputs("TUNEBOX.EXE: CD music library database input/scanner v1.0\n", stdout);
  std::fputs("Uses Paradox v4.0 database format with CD-ROM drive\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (int status = handleCommandLine(argc, argv, stdout, stderr); status >= 0) return status;

  writeBanner();
  host::installSignalHandlers();
  host::addTerminationHook(closeTablesOnTermination, false);

  const ResultCode started = reportResult(initTableStore());
  if (started != kOk) {
    std::printf("TUNEBOX: %s\n", resultMessage(started));
    return 0;
  }
  // Problems with TUNEBOX_CDROM go to standard error before the screen takes over, so
  // that they can be read once the run is over.
  const Settings settings = readSettings();
  mscdex::StartNotes startNotes;
  const int driveLetters =
      mscdex::startExtension(kCdromVariable, settings.cdrom, stderr, &startNotes);
  // Said on the status line too, where the operator looks while the screen is up.
  const std::string driveNote =
      driveNoteOf(startNotes, settings, kStatusLineLength - 1 - std::strlen("TUNEBOX: "));
  // Files passed over in a folder of images are told beside the first disc as well, whose
  // own notes take the status line.
  if (!driveNote.empty()) setDriveNote(driveNote.c_str(), startNotes.imagesPassedOver > 0);
  choosePrinter(settings.printer);
  choosePdfPaper(pdfPaperOf(settings, stderr));
  chooseCddbCache(cddbCacheFolder(settings));
  chooseLookup(lookupSettingsOf(settings, stderr));
  initVideo();
  const ResultCode closing = runScanner();
  doneVideo();
  if (driveLetters == 0) std::fputs(noDriveHelp(), stderr);
  for (const std::string& note : tableFileNotes()) std::fprintf(stderr, "TUNEBOX: %s\n", note.c_str());
  return closing;
}
