// Signals on every screen of the program and during a printout: each one whose default
// action ends a process leaves the terminal as it was and the tables whole, and ends the
// program as that signal ends a process. Ctrl-Z and SIGTSTP stop it as a terminal program stops
// (under a small job-control shell), SIGCONT brings the screen back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disc_tocs.h"
#include "platform/paradox/file_layer.h"
#include "platform/paradox/table.h"
#include "screen_geometry.h"
#include "tunebox_run.h"
#include "vterm_session.h"

namespace {

using e2e::Key;
using e2e::TuneboxRun;
using e2e::VtermSession;

const e2e::Toc kFirst = e2e::parseToc("1 2 30000 150 15000");
const e2e::Toc kSecond = e2e::parseToc("1 3 40000 150 10000 20000");

std::string NameOf(int signal) {
  if (signal >= SIGRTMIN && signal <= SIGRTMAX)
    return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  const char* abbrev = sigabbrev_np(signal);
  return std::string("SIG") + (abbrev != nullptr ? abbrev : std::to_string(signal).c_str());
}

// Every signal whose default action ends a process and that a program can catch.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,  SIGPIPE,   SIGALRM,
                              SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,  SIGVTALRM, SIGPROF,
                              SIGIO,   SIGPWR,    SIGSEGV, SIGBUS,   SIGFPE,    SIGILL,
                              SIGABRT, SIGSYS,    SIGTRAP, SIGRTMIN, SIGRTMAX};
  return signals;
}

bool IsCrash(int signal) {
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP})
    if (signal == crash) return true;
  return false;
}

// A terminal mode (a DEC private mode number) that the program turned on is off again: its
// last "set" comes before its last "reset".
testing::AssertionResult ModeOffAtTheEnd(const std::string& output, const std::string& mode) {
  const std::size_t set = output.rfind(mode + "h");
  const std::size_t reset = output.rfind(mode + "l");
  if (set == std::string::npos || (reset != std::string::npos && reset > set))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "mode " << mode << " is left on";
}

void ExpectTerminalGivenBack(const VtermSession& s) {
  EXPECT_FALSE(s.AltScreen()) << "the normal screen is back";
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(ModeOffAtTheEnd(s.Output(), "1000")) << "mouse buttons";
  EXPECT_TRUE(ModeOffAtTheEnd(s.Output(), "1003")) << "mouse motion";
  EXPECT_TRUE(ModeOffAtTheEnd(s.Output(), "2004")) << "bracketed paste";
  struct termios modes {};
  ASSERT_TRUE(s.LineModes(&modes));
  EXPECT_NE(modes.c_lflag & ICANON, 0u) << "line editing is back";
  EXPECT_NE(modes.c_lflag & ECHO, 0u) << "echo is back";
}

// A crash leaves the saves since the tables' last checkpoint in their journals, which the
// program puts in place at its next start: the engine's own open does that here, before the
// independent reader looks.
void RecoverTables(const std::string& dir) {
  for (const char* name : {"DISC", "TRACK"}) {
    std::unique_ptr<paradox::Table> table;
    ASSERT_EQ(paradox::Table::open(paradox::posixFileSystem(), dir, name,
                                   paradox::Access::ReadWrite, &table),
              paradox::Status::Ok)
        << name;
    ASSERT_EQ(table->close(), paradox::Status::Ok) << name;
  }
}

// The catalogue after the signal: both tables open cleanly in an independent reader and
// hold what was saved before it.
void ExpectTablesWhole(const std::string& dir, bool closed) {
  if (!closed) RecoverTables(dir);
  const auto catalogue = e2e::readCatalogue(dir);
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->artist(kFirst.discId()), "Signal Artist") << "the first disc's saved row";
  EXPECT_EQ(catalogue->track.rows.size(),
            static_cast<std::size_t>(kFirst.lastTrack + kSecond.lastTrack));
  if (closed) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      EXPECT_NE(entry.path().extension(), ".JNL") << "a table was left open: " << entry.path();
  }
}

// Where in the run the signal comes.
enum class Place { kWaitingForDisc, kDiscScreen, kTrackScreen, kSearchList, kPrintout, kFinished };

std::string PlaceName(Place p) {
  switch (p) {
    case Place::kWaitingForDisc:
      return "WaitingForADisc";
    case Place::kDiscScreen:
      return "DiscScreen";
    case Place::kTrackScreen:
      return "TrackScreen";
    case Place::kSearchList:
      return "ArtistSearchList";
    case Place::kPrintout:
      return "Printout";
    case Place::kFinished:
      return "Finished";
  }
  return "?";
}

// The first disc saved with an artist, the second on its screen; then on to `place`.
testing::AssertionResult BringTo(TuneboxRun& run, Place place) {
  VtermSession& s = run.screen();
  if (!run.waitForDiscScreen(kFirst.discId())) return testing::AssertionFailure() << s.Dump();
  if (!run.typeArtistAndTitle("Signal Artist", "Saved Title"))
    return testing::AssertionFailure() << s.Dump();
  s.Key(Key::kEscape);
  if (!run.waitForDiscScreen(kSecond.discId())) return testing::AssertionFailure() << s.Dump();
  bool there = true;
  switch (place) {
    case Place::kWaitingForDisc:
      s.Key(Key::kEscape);
      there = run.waitUntilPollingDrive();
      break;
    case Place::kDiscScreen:
      there = run.typeField("Unsaved", e2e::kArtistRow, e2e::kDiscFieldColumn);
      break;
    case Place::kTrackScreen:
      there = run.openTrackScreen();
      break;
    case Place::kSearchList:
      there = run.searchArtist("Signal Artist", "Saved Title");
      break;
    case Place::kPrintout:  // the printer is a FIFO nobody reads: the program waits for it
      s.Key(Key::kF9);
      there = s.WaitFor([](const VtermSession& t) {
        return t.Text(e2e::kProgressRow, e2e::kProgressColumn, 10) == "Cross Copy" &&
               e2e::trimmed(t.Text(e2e::kRecordCountRow, e2e::kRecordNumberColumn, 5)) == "2";
      }) && s.WaitForIdle();
      break;
    case Place::kFinished:
      s.Key(Key::kF3);
      there = run.waitForFinished();
      break;
  }
  if (!there) return testing::AssertionFailure() << "not at " << PlaceName(place) << s.Dump();
  return testing::AssertionSuccess();
}

class SignalJourney : public testing::TestWithParam<Place> {
 protected:
  // A signal that dumps core need not write one here: the tests look at the terminal.
  static void SetUpTestSuite() {
    struct rlimit none {};
    getrlimit(RLIMIT_CORE, &none);
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
  }
};

TEST_P(SignalJourney, EndingSignalRestoresTheTerminalKeepsTheTablesAndEndsAsItWould) {
  for (int signal : EndingSignals()) {
    SCOPED_TRACE(NameOf(signal));
    e2e::TempDir dir, printerDir;
    const std::string printer = printerDir.path() + "/printer.fifo";
    ASSERT_EQ(mkfifo(printer.c_str(), 0600), 0);
    TuneboxRun run(dir.path(), {kFirst, kSecond}, {{"TUNEBOX_PRINTER", printer}});
    ASSERT_TRUE(BringTo(run, GetParam()));
    VtermSession& s = run.screen();
    s.Signal(signal);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    EXPECT_EQ(s.ExitStatus(), 128 + signal);
    ExpectTerminalGivenBack(s);
    ExpectTablesWhole(dir.path(), !IsCrash(signal));
    if (!IsCrash(signal)) {
      EXPECT_FALSE(std::filesystem::exists(dir.path() + "/PRINT.DB")) << "PRINT is removed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Places, SignalJourney,
                         testing::Values(Place::kWaitingForDisc, Place::kDiscScreen,
                                         Place::kTrackScreen, Place::kSearchList, Place::kPrintout,
                                         Place::kFinished),
                         [](const auto& info) { return PlaceName(info.param); });

// ---- Stopping and going on -----------------------------------------------------------------

// The program under the job-control shell, with the disc list as its drive.
class StoppedJourney : public testing::Test {
 protected:
  void Start() {
    run_ = std::make_unique<TuneboxRun>(TuneboxRun::Parent{JOB_SHELL}, dir_.path(),
                                        std::vector<e2e::Toc>{kFirst, kSecond});
    ASSERT_TRUE(run_->waitForDiscScreen(kFirst.discId())) << s().Dump();
  }
  VtermSession& s() { return run_->screen(); }
  TuneboxRun& run() { return *run_; }

  // The program has stopped and the shell has the terminal: the program gave it back first.
  void ExpectStoppedWithTheTerminalGivenBack() {
    const std::size_t from = resumedAt_;
    ASSERT_TRUE(s().WaitFor([&](const VtermSession& t) {
      return t.Output().find("[job stopped]", from) != std::string::npos && !t.AltScreen();
    })) << s().Dump();
    EXPECT_FALSE(s().AltScreen());
    EXPECT_TRUE(s().CursorVisible());
    for (const char* mode : {"1000", "1003", "2004"})
      EXPECT_TRUE(ModeOffAtTheEnd(s().Output(), mode)) << mode;
    resumedAt_ = s().Output().size();
  }

  // "fg": the screen comes back whole, with every mode the program had asked for.
  void ResumeAndExpectTheScreenBack(const e2e::Toc& disc) {
    s().Type("fg\r");
    ASSERT_TRUE(run().waitForDiscScreen(disc.discId())) << s().Dump();
    const std::string after = s().Output().substr(resumedAt_);
    for (const char* mode : {"1000h", "1003h", "2004h"})
      EXPECT_NE(after.find(mode), std::string::npos) << mode << " asked for again";
  }

  e2e::TempDir dir_;
  std::unique_ptr<TuneboxRun> run_;
  std::size_t resumedAt_ = 0;
};

// Ctrl-Z on the disc screen, the wait for a disc and SIGTSTP sent on the track screen: the
// program stops with the terminal given back, and after fg goes on where it was.
TEST_F(StoppedJourney, CtrlZAndSigtstpStopWithTheTerminalGivenBackAndFgRedraws) {
  Start();
  ASSERT_TRUE(run().typeField("Before", e2e::kArtistRow, e2e::kDiscFieldColumn)) << s().Dump();

  s().Char('z', e2e::kCtrl);  // on the disc screen
  ExpectStoppedWithTheTerminalGivenBack();
  ResumeAndExpectTheScreenBack(kFirst);
  EXPECT_EQ(run().field(e2e::kArtistRow), "Before") << "the edit is kept";
  ASSERT_TRUE(run().typeField(" After", e2e::kArtistRow, e2e::kDiscFieldColumn + 6)) << s().Dump();
  EXPECT_EQ(run().field(e2e::kArtistRow), "Before After");

  ASSERT_TRUE(run().openTrackScreen()) << s().Dump();  // SIGTSTP from outside, on the track screen
  const pid_t program = run().pid();
  ASSERT_GT(program, 0);
  kill(program, SIGTSTP);
  ExpectStoppedWithTheTerminalGivenBack();
  s().Type("fg\r");
  ASSERT_TRUE(run().waitForTrackScreen()) << s().Dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(run().waitForDiscScreen(kFirst.discId())) << s().Dump();
  s().Key(Key::kEscape);  // saved; the second disc
  ASSERT_TRUE(run().waitForDiscScreen(kSecond.discId())) << s().Dump();
  s().Key(Key::kEscape);  // the drive is empty now: Ctrl-Z while the program waits
  ASSERT_TRUE(run().waitUntilPollingDrive()) << s().Dump();
  s().Char('z', e2e::kCtrl);
  ExpectStoppedWithTheTerminalGivenBack();
  s().Type("fg\r");
  ASSERT_TRUE(s().WaitFor([](const VtermSession& t) {
    return t.AltScreen() &&
           t.Text(e2e::kStatusFrameTopRow, e2e::kStatusTitleColumn, 21) ==
               "TUNEBOX Status Window" &&
           t.Row(e2e::kDiscHeaderRow).find("DISC INFORMATION") == std::string::npos;
  })) << s().Dump();
  ASSERT_TRUE(run().interruptWait()) << s().Dump();
  ASSERT_EQ(run().pressKeyAndExit(), 0);
  const auto catalogue = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->artist(kFirst.discId()), "Before After");
}

// A SIGSTOP the program never sees coming, then SIGCONT: the terminal is set up again and
// every cell drawn anew.
TEST(ContinuedJourney, SigcontRedrawsTheScreenAndAsksForItsModesAgain) {
  e2e::TempDir dir;
  TuneboxRun run(dir.path(), {kFirst});
  VtermSession& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(kFirst.discId())) << s.Dump();
  ASSERT_TRUE(s.WaitForIdle());
  const std::size_t before = s.Output().size();
  const pid_t program = run.pid();
  ASSERT_GT(program, 0);
  kill(program, SIGSTOP);
  kill(program, SIGCONT);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
    const std::string after = t.Output().substr(before);
    return after.find("1003h") != std::string::npos && after.find("2004h") != std::string::npos &&
           after.find("DISC INFORMATION") != std::string::npos;
  })) << s.Dump();
  ASSERT_TRUE(run.waitForDiscScreen(kFirst.discId())) << s.Dump();
  s.Type("Still Here");
  ASSERT_TRUE(s.WaitForText(e2e::kArtistRow, e2e::kDiscFieldColumn, "Still Here")) << s.Dump();
  s.Key(Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  EXPECT_EQ(run.pressKeyAndExit(), 0);
}

}  // namespace
