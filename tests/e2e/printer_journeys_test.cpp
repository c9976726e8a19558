// Printers that do not take the printout: a command that neither reads nor ends, a FIFO
// nobody opens, a reader that stops reading. SIGTERM ends the program at once from each of
// those waits, tables closed and PRINT gone; a printer that takes nothing for 30 seconds is
// given up with its message, and the run goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "disc_tocs.h"
#include "screen_geometry.h"
#include "tunebox_run.h"
#include "vterm_session.h"

namespace {

using e2e::TuneboxRun;
using e2e::VtermSession;
using Clock = std::chrono::steady_clock;

const e2e::Toc kInTheDrive = e2e::parseToc("1 2 30000 150 15000");
const e2e::Toc kNext = e2e::parseToc("1 1 20000 150");

// A catalogue whose printout is larger than a pipe and the printer stream's buffer hold:
// twelve discs of 99 tracks with long titles, some 200 KB of PCL.
void SeedLargeCatalogue(const std::string& dir) {
  std::vector<e2e::DiscEntry> discs;
  std::vector<e2e::TrackEntry> tracks;
  for (int d = 0; d < 12; ++d) {
    std::string line = "1 99 " + std::to_string(150 + 99 * 3000 + d);
    for (int t = 0; t < 99; ++t) line += " " + std::to_string(150 + t * 3000);
    const e2e::Toc disc = e2e::parseToc(line);
    discs.push_back(e2e::entryFor(disc, "Artist " + std::to_string(d), "A Long Title"));
    std::vector<std::string> titles;
    for (int t = 1; t <= 99; ++t)
      titles.push_back("A title long enough to fill the line " + std::to_string(t) +
                       std::string(30, '.'));
    for (const e2e::TrackEntry& row : e2e::trackRowsFor(disc, titles)) tracks.push_back(row);
  }
  e2e::seedCatalogue(dir, discs, tracks);
}

bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ignored, state;
  return !(stat >> ignored >> ignored >> state) || state == "Z";
}

// F9 on the disc screen; true once the catalogue is copied into PRINT and the program waits
// for the printer.
bool PrintAndWaitForThePrinter(TuneboxRun& run, int discs) {
  VtermSession& s = run.screen();
  if (!run.waitForDiscScreen(kInTheDrive.discId())) return false;
  s.Key(e2e::Key::kF9);
  const std::string count = std::to_string(discs);
  return s.WaitFor([&](const VtermSession& t) {
    return t.Text(e2e::kProgressRow, e2e::kProgressColumn, 10) == "Cross Copy" &&
           e2e::trimmed(t.Text(e2e::kRecordCountRow, e2e::kRecordNumberColumn, 5)) == count;
  }) && s.WaitForIdle();
}

struct HangingPrinter {
  const char* name;
  enum Kind { kSilentCommand, kFifoNobodyOpens, kReaderThatStops } kind;
};

class HangingPrinterJourney : public testing::TestWithParam<HangingPrinter> {};

TEST_P(HangingPrinterJourney, SigtermEndsTheProgramWithinASecondTablesClosedAndPrintGone) {
  const HangingPrinter p = GetParam();
  e2e::TempDir dir, printerDir;
  std::string printer = "|sleep 1000";
  int reader = -1;
  int seeded = 0;
  if (p.kind != HangingPrinter::kSilentCommand) {
    printer = printerDir.path() + "/printer.fifo";
    ASSERT_EQ(mkfifo(printer.c_str(), 0600), 0);
  }
  if (p.kind == HangingPrinter::kReaderThatStops) {
    reader = open(printer.c_str(), O_RDONLY | O_NONBLOCK);  // opened, and never read
    ASSERT_GE(reader, 0);
    SeedLargeCatalogue(dir.path());
    seeded = 12;
  }
  TuneboxRun run(dir.path(), {kInTheDrive, kNext}, {{"TUNEBOX_PRINTER", printer}});
  VtermSession& s = run.screen();
  ASSERT_TRUE(PrintAndWaitForThePrinter(run, seeded + 1)) << s.Dump();
  const pid_t program = run.pid();
  const pid_t command = e2e::childNamed(program, "sleep");
  if (p.kind == HangingPrinter::kSilentCommand) {
    ASSERT_GT(command, 0);
  }

  const auto signalled = Clock::now();
  s.Signal(SIGTERM);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  const auto took = Clock::now() - signalled;
  EXPECT_LT(took, std::chrono::seconds(1))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_EQ(s.ExitStatus(), 128 + SIGTERM);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/PRINT.DB"));
  for (const char* journal : {"/DISC.JNL", "/TRACK.JNL", "/PRINT.JNL"})
    EXPECT_FALSE(std::filesystem::exists(dir.path() + journal)) << journal;
  EXPECT_EQ(e2e::storedDisc(dir.path(), kInTheDrive.discId()).discId, kInTheDrive.discId());
  if (command > 0) {
    EXPECT_TRUE(Gone(command)) << "the printer command is ended";
  }
  if (reader >= 0) close(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, HangingPrinterJourney,
    testing::Values(HangingPrinter{"CommandThatNeitherReadsNorEnds",
                                   HangingPrinter::kSilentCommand},
                    HangingPrinter{"FifoNobodyOpens", HangingPrinter::kFifoNobodyOpens},
                    HangingPrinter{"ReaderThatStopsReading", HangingPrinter::kReaderThatStops}),
    [](const auto& info) { return std::string(info.param.name); });

// The one journey that waits the printer's whole 30 seconds: the printer is given up with
// its message, PRINT is gone, the command ended, and the next disc comes.
TEST(SilentPrinterJourney, IsGivenUpAfterThirtySecondsWithItsMessage) {
  e2e::TempDir dir;
  TuneboxRun run(dir.path(), {kInTheDrive, kNext}, {{"TUNEBOX_PRINTER", "|sleep 1000"}});
  VtermSession& s = run.screen();
  ASSERT_TRUE(PrintAndWaitForThePrinter(run, 1)) << s.Dump();
  const pid_t command = e2e::childNamed(run.pid(), "sleep");
  ASSERT_GT(command, 0);
  const auto started = Clock::now();
  const std::string message = "TUNEBOX: Printer not responding (sleep)";
  ASSERT_TRUE(s.WaitForText(e2e::kStatusLineRow, e2e::kStatusLineColumn, message, 60000))
      << s.Dump();
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(25));
  ASSERT_TRUE(run.waitForDiscScreen(kNext.discId())) << s.Dump();
  EXPECT_EQ(e2e::trimmed(s.Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, 77)), message);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/PRINT.DB"));
  EXPECT_TRUE(Gone(command));
  EXPECT_TRUE(run.quit()) << s.Dump();
}

}  // namespace

// A printer command that goes away before the printout is through: the program's own
// broken pipe is a failed printout, told on the status line, and never ends the program.
TEST(GonePrinterJourney, ABrokenPipeIsAFailedPrintoutAndTheRunGoesOn) {
  e2e::TempDir dir;
  SeedLargeCatalogue(dir.path());
  TuneboxRun run(dir.path(), {kInTheDrive, kNext}, {{"TUNEBOX_PRINTER", "|true"}});
  VtermSession& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(kInTheDrive.discId())) << s.Dump();
  s.Key(e2e::Key::kF9);
  ASSERT_TRUE(run.waitForDiscScreen(kNext.discId())) << s.Dump();
  EXPECT_EQ(e2e::trimmed(s.Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, 77)),
            "TUNEBOX: Printing failed: Broken pipe (true)");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/PRINT.DB"));
  EXPECT_TRUE(run.quit()) << s.Dump();
}

// A printer command that writes to the terminal itself (its standard output and error go
// nowhere), as a printing script that asks or tells the operator something may: after the
// printout the whole screen is drawn again over what it wrote.
TEST(TalkingPrinterJourney, WhatThePrinterCommandWritesIsDrawnOver) {
  e2e::TempDir dir;
  e2e::TempDir bin;
  const std::string printer = bin.path() + "/printer";
  {
    std::ofstream script(printer);
    script << "#!/bin/sh\ncat >/dev/null\n"
              "printf '\\033[22;5HREQUEST-ID-IS-PRINTER-1\\033[3;60HSCRIBBLE\\n' >/dev/tty\n";
  }
  std::filesystem::permissions(printer, std::filesystem::perms::owner_all);
  TuneboxRun run(dir.path(), {kInTheDrive, kNext}, {{"TUNEBOX_PRINTER", "|" + printer}});
  VtermSession& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(kInTheDrive.discId())) << s.Dump();
  s.Key(e2e::Key::kF9);
  ASSERT_TRUE(run.waitForDiscScreen(kNext.discId())) << s.Dump();
  ASSERT_TRUE(s.WaitForIdle()) << s.Dump();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.Row(row).find("REQUEST-ID"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.Row(row).find("SCRIBBLE"), std::string::npos) << s.Dump();
  }
  EXPECT_TRUE(run.quit()) << s.Dump();
}
