// One run of the real tunebox binary in an 80 x 25 terminal, the journeys' operator: the
// program started in a catalogue directory (the test's own, or a fresh one of the run's,
// seeded with catalogue entries first), with a disc list standing in for the drive.
//
// The drive holds `discs` one after another: the first is in the drive at the start, each
// eject puts the next one in, and after the last the drive stays empty. With no discs the
// run names no drive, unless `env` does. TUNEBOX_PRINTER is not set unless `env` sets it,
// so a printout goes to the file PRN of the catalogue directory; TUNEBOX_CDDB is off unless
// `env` sets it, so that no journey reads a CDDB cache of the machine's user; TUNEBOX_LOOKUP
// is unset and the on-line sources' addresses are a closed loopback port unless `env` names
// the test's own loopback server, so that no journey reaches a host. Screen places
// are those of screen_geometry.h.
#ifndef TUNEBOX_TESTS_E2E_TUNEBOX_RUN_H_
#define TUNEBOX_TESTS_E2E_TUNEBOX_RUN_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue_tables.h"
#include "disc_tocs.h"
#include "screen_geometry.h"
#include "vterm_session.h"

namespace e2e {

// Cells of the screen as text without the blanks at the end.
std::string trimmed(const std::string& text);

class TuneboxRun {
 public:
  // In `catalogueDir`, with these extra variables (a value of "\x7f" unsets one) and
  // standard error, when `separateStderr`, kept apart from the screen.
  TuneboxRun(const std::string& catalogueDir, const std::vector<Toc>& discs,
             std::vector<std::pair<std::string, std::string>> env = {},
             bool separateStderr = false);
  // In a fresh directory of its own, where DISC and TRACK are first seeded with these rows
  // when there are any.
  explicit TuneboxRun(const std::vector<Toc>& discs, const std::vector<DiscEntry>& catalogue = {},
                      const std::vector<TrackEntry>& trackRows = {});
  // In `catalogueDir`, started by another program that runs the path it is given as its
  // child and stays its parent (a job-control shell, say): the screen is that program's,
  // pid() and the waits below are the tunebox program's.
  struct Parent {
    std::string program;
  };
  TuneboxRun(Parent parent, const std::string& catalogueDir, const std::vector<Toc>& discs);

  TuneboxRun(const TuneboxRun&) = delete;
  TuneboxRun& operator=(const TuneboxRun&) = delete;

  VtermSession& screen() { return *session_; }
  const std::string& dir() const { return dir_; }
  std::string dump() const { return session_ ? session_->Dump() : std::string("(not started)"); }

  // The whole disc screen of the disc with this Disc ID, ready for typing on Artist.
  bool waitForDiscScreen(std::int32_t discId);
  std::string field(int row, int width = kTextFieldCells) const;  // a disc screen field's text

  // Types into the field under the cursor and waits until the field shows it.
  bool typeField(const std::string& text, int row, int column);
  bool typeArtistAndTitle(const std::string& artist, const std::string& title);
  // The track screen, built and waiting for keys on track 1's title.
  bool waitForTrackScreen();
  // F2 on the disc screen, then as waitForTrackScreen.
  bool openTrackScreen();
  // F2, one title a row from track 1 (Enter between them), Esc back to the disc screen.
  bool typeTrackTitles(const std::vector<std::string>& titles);
  // F2 and the titles the track screen shows for tracks 1..count, then Esc.
  bool readTrackTitles(int count, std::vector<std::string>* titles);

  // F1 on the disc screen, and the artist search's list showing an entry that holds `text`
  // (its title, say).
  bool searchShowing(const std::string& text);
  // Types `artist` into the empty Artist field, then as searchShowing(title).
  bool searchArtist(const std::string& artist, const std::string& title);
  // As searchArtist, then Enter: the list's first entry, here the one of that artist and
  // title, is picked for the disc in the drive (saved, and the disc ejected).
  bool pickEntry(const std::string& artist, const std::string& title);

  // The status window's bottom line reads "Finished - Press any key".
  bool waitForFinished();
  // One key after "Finished", then the program's end; its exit status.
  int pressKeyAndExit();
  // "Finished", Enter, and the end of the program with status 0.
  bool waitForEnd();
  // F3 on the disc screen, then as waitForEnd.
  bool quit();

  // Waits until the program polls the drive for a disc: the terminal then turns Ctrl-C into
  // an interrupt (and only then does a typed Ctrl-C end the wait), and everything the
  // program wrote before it began to wait is on the screen.
  bool waitUntilPollingDrive();
  // Ctrl-C as the operator presses it while the program waits for a disc.
  bool interruptWait();

  // The process of the running program, or -1.
  pid_t pid() const;

 private:
  void start(const std::vector<Toc>& discs, std::vector<std::pair<std::string, std::string>> env,
             bool separateStderr, const std::string& parent = "");

  std::unique_ptr<TempDir> ownDir_;  // the catalogue directory, when the run made it
  std::string dir_;
  TempDir listDir_;  // the disc list, apart from the tables
  std::unique_ptr<VtermSession> session_;
  bool underParent_ = false;  // the session's process is the program's parent
};

// The process called `name` (its command name) whose parent is `parent`, or -1.
pid_t childNamed(pid_t parent, const std::string& name);

// Processor time (user and system) the process has used, in seconds; -1 when unknown.
double processorSeconds(pid_t pid);

}  // namespace e2e

#endif  // TUNEBOX_TESTS_E2E_TUNEBOX_RUN_H_
