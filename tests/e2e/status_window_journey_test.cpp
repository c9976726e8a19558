// The run's frame as the operator sees it: the banner, the status window in its cells and
// colours, the closing line and a terminal given back as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cells.h"
#include "disc_tocs.h"
#include "screen_geometry.h"
#include "tunebox_run.h"

namespace {

using e2e::CellInfo;
using e2e::kBlue;
using e2e::kCyan;
using e2e::kWhite;
using e2e::TuneboxRun;

constexpr const char* kBanner1 = "TUNEBOX.EXE: CD music library database input/scanner v1.0";
constexpr const char* kBanner2 = "Uses Paradox v4.0 database format with CD-ROM drive";

struct Expected {
  char32_t ch;
  int fg, bg;
};

testing::AssertionResult cellIs(const e2e::VtermSession& s, int row, int column, Expected e) {
  const CellInfo c = s.Cell(row, column);
  if (c.ch == e.ch && c.fg == e.fg && c.bg == e.bg) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "cell " << row << "," << column << ": U+" << std::hex << static_cast<int>(c.ch)
         << std::dec << " fg " << c.fg << " bg " << c.bg << ", expected U+" << std::hex
         << static_cast<int>(e.ch) << std::dec << " fg " << e.fg << " bg " << e.bg;
}

// The frame and title of the status window, and its blank blue interior on the rows the
// disc screen leaves uncovered.
void expectStatusWindow(const e2e::VtermSession& s) {
  const Expected frameCorner[] = {
      {U'╒', kCyan, kBlue}, {U'╕', kCyan, kBlue}, {U'╘', kCyan, kBlue}, {U'╛', kCyan, kBlue}};
  EXPECT_TRUE(cellIs(s, e2e::kStatusFrameTopRow, e2e::kStatusWindow.frameLeft(), frameCorner[0]));
  EXPECT_TRUE(cellIs(s, e2e::kStatusFrameTopRow, e2e::kStatusWindow.frameRight(), frameCorner[1]));
  EXPECT_TRUE(
      cellIs(s, e2e::kStatusFrameBottomRow, e2e::kStatusWindow.frameLeft(), frameCorner[2]));
  EXPECT_TRUE(
      cellIs(s, e2e::kStatusFrameBottomRow, e2e::kStatusWindow.frameRight(), frameCorner[3]));
  const std::string title = "TUNEBOX Status Window";
  const e2e::WindowPlace& w = e2e::kStatusWindow;
  const int titleColumn = w.frameLeft() + (w.frameRight() - static_cast<int>(title.size())) / 2;
  for (int column = w.left; column <= w.right; ++column) {
    const int t = column - titleColumn;
    if (t >= 0 && t < static_cast<int>(title.size())) {
      EXPECT_TRUE(cellIs(s, e2e::kStatusFrameTopRow, column,
                         {static_cast<char32_t>(title[t]), kWhite, kCyan}));
    } else {
      EXPECT_TRUE(cellIs(s, e2e::kStatusFrameTopRow, column, {U'═', kCyan, kBlue}));
    }
  }
  for (int row = w.top; row <= w.bottom; ++row) {
    EXPECT_TRUE(cellIs(s, row, w.frameLeft(), {U'│', kCyan, kBlue}));
    EXPECT_TRUE(cellIs(s, row, w.frameRight(), {U'│', kCyan, kBlue}));
  }
  // Above and below the disc screen and its shadow.
  for (int row :
       {w.top, w.top + 1, e2e::kDiscShadowRow + 1, e2e::kDiscShadowRow + 2, e2e::kStatusLineRow - 1,
        e2e::kStatusLineRow, e2e::kStatusHintRow, e2e::kStatusNoteRow}) {
    for (int column = w.left; column <= w.right; ++column) {
      EXPECT_TRUE(cellIs(s, row, column, {U' ', kWhite, kBlue}));
    }
  }
  for (int column = w.frameLeft(); column <= w.frameRight(); ++column)
    EXPECT_NE(s.Cell(e2e::kBelowScreenRow, column).bg, kBlue);
}

TEST(StatusWindowJourney, FromAnEmptyDirectoryToFinishedAndBack) {
  const auto tocs = e2e::realTocs();
  ASSERT_FALSE(tocs.empty()) << "the real discs of tests/data/tocs.txt";
  e2e::TempDir catalogue;
  TuneboxRun run(catalogue.path(), {tocs[0]});
  auto& s = run.screen();
  ASSERT_TRUE(s.Started());

  ASSERT_TRUE(run.waitForDiscScreen(tocs[0].discId())) << s.Dump();
  expectStatusWindow(s);
  EXPECT_EQ(s.Row(e2e::kStatusFrameBottomRow).find("Finished"), std::string::npos);

  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  const std::string finished = "Finished - Press any key";
  const int finishedColumn =
      e2e::kStatusWindow.frameLeft() +
      (e2e::kStatusWindow.frameRight() - static_cast<int>(finished.size())) / 2;
  for (std::size_t i = 0; i < finished.size(); ++i) {
    EXPECT_TRUE(cellIs(s, e2e::kStatusFrameBottomRow, finishedColumn + static_cast<int>(i),
                       {static_cast<char32_t>(finished[i]), kWhite, kCyan}));
  }
  EXPECT_TRUE(
      cellIs(s, e2e::kStatusFrameBottomRow, e2e::kStatusWindow.frameLeft(), {U'╘', kCyan, kBlue}));
  EXPECT_TRUE(cellIs(s, e2e::kStatusFrameTopRow, e2e::kStatusTitleColumn,
                     {U'T', kWhite, kCyan}));  // the title stays

  EXPECT_EQ(run.pressKeyAndExit(), 0) << s.Dump();
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Row(e2e::kBannerRow), kBanner1) << s.Dump();
  EXPECT_EQ(s.Row(e2e::kBannerRow + 1), kBanner2) << s.Dump();
  for (const char* table : {"DISC.DB", "DISC.PX", "TRACK.DB", "TRACK.PX"}) {
    EXPECT_TRUE(std::filesystem::exists(catalogue.path() + "/" + table)) << table;
  }
}

TEST(StatusWindowJourney, WithoutADriveTheRunEndsAndSaysHowToNameOne) {
  e2e::TempDir catalogue;
  e2e::TempDir nowhere;
  TuneboxRun run(catalogue.path(), {}, {{"TUNEBOX_CDROM", nowhere.path() + "/no-such-drive"}},
                 true);
  auto& s = run.screen();
  // Why there is no drive, in place of the extension's "MSCDEX is not installed.".
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  const std::string status =
      e2e::trimmed(s.Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, e2e::kStatusLineCells));
  EXPECT_EQ(status.rfind("TUNEBOX: TUNEBOX_CDROM: ", 0), 0u) << status;
  const std::string end = "/no-such-drive does not exist";
  EXPECT_EQ(status.substr(status.size() - std::min(status.size(), end.size())), end) << status;
  // The next line tells what to do about it, as standard error does after the run.
  EXPECT_EQ(
      e2e::trimmed(s.Text(e2e::kStatusHintRow, e2e::kStatusLineColumn, e2e::kStatusLineCells)),
      "Name a CD-ROM drive or a disc list in TUNEBOX_CDROM (see tunebox --help).");
  EXPECT_EQ(run.pressKeyAndExit(), 0);
  EXPECT_NE(s.StderrText().find("TUNEBOX_CDROM"), std::string::npos) << s.StderrText();
  EXPECT_NE(s.StderrText().find("No CD-ROM drive was found"), std::string::npos) << s.StderrText();
}

// While the drive is empty (the disc list used up, or one that held no readable disc), the
// status window says so and how to end the run; Ctrl-C ends it.
TEST(StatusWindowJourney, TheWaitForADiscSaysTheDriveIsEmptyAndThatCtrlCEndsTheRun) {
  const std::string emptyHint =
      "The drive is empty: insert a disc, or press Ctrl-C to end the run.";
  const e2e::Toc disc = e2e::parseToc("1 1 20000 150");
  {
    e2e::TempDir catalogue;
    TuneboxRun run(catalogue.path(), {disc});
    auto& s = run.screen();
    ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
    EXPECT_EQ(
        e2e::trimmed(s.Text(e2e::kStatusHintRow, e2e::kStatusLineColumn, e2e::kStatusLineCells)),
        "")
        << "a disc is in: nothing to say";
    s.Key(e2e::Key::kEscape);
    ASSERT_TRUE(s.WaitForText(e2e::kStatusHintRow, e2e::kStatusLineColumn, emptyHint)) << s.Dump();
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    EXPECT_EQ(
        e2e::trimmed(s.Text(e2e::kStatusHintRow, e2e::kStatusLineColumn, e2e::kStatusLineCells)),
        "")
        << "the wait is over";
    EXPECT_EQ(run.pressKeyAndExit(), 0);
  }
  {
    e2e::TempDir catalogue, listDir;
    const std::string list = listDir.path() + "/discs.txt";
    std::ofstream(list) << "not a disc\n";
    TuneboxRun run(catalogue.path(), {}, {{"TUNEBOX_CDROM", list}}, true);
    auto& s = run.screen();
    ASSERT_TRUE(s.WaitForText(e2e::kStatusHintRow, e2e::kStatusLineColumn, emptyHint)) << s.Dump();
    // The test's folder is too long for the line: the path loses it, not its own end.
    EXPECT_EQ(
        e2e::trimmed(s.Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, e2e::kStatusLineCells)),
        "TUNEBOX: The disc list holds no readable disc (.../discs.txt)");
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    EXPECT_EQ(run.pressKeyAndExit(), 0);
    EXPECT_NE(s.StderrText().find("holds no disc"), std::string::npos) << s.StderrText();
  }
}

TEST(StatusWindowJourney, HelpVersionAndUnknownArguments) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* shows;
  };
  const Case cases[] = {{{"--help"}, 0, "TUNEBOX_PRINTER"},
                        {{"--version"}, 0, "tunebox " TUNEBOX_VERSION "\r\n"},
                        {{"--catalogue"}, 2, "Usage: tunebox"}};
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::SessionOptions options;
    options.program = e2e::BuildPath("tunebox");
    options.args = c.args;
    options.cwd = dir.path();
    e2e::VtermSession s(options);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    EXPECT_EQ(s.ExitStatus(), c.status) << c.args[0];
    EXPECT_NE(s.Output().find(c.shows), std::string::npos) << c.args[0] << s.Dump();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.args[0];  // no table made
  }
}

// A DISC table that cannot be opened: its message on the status line, TRACK never made,
// and the run still ends with "Finished - Press any key".
TEST(StatusWindowJourney, UnreadableDiscTableEndsTheRunWithItsMessage) {
  const auto tocs = e2e::realTocs();
  ASSERT_FALSE(tocs.empty()) << "the real discs of tests/data/tocs.txt";
  e2e::TempDir catalogue;
  {
    std::ofstream junk(catalogue.path() + "/DISC.DB", std::ios::binary);
    junk << std::string(3000, 'x');
  }
  TuneboxRun run(catalogue.path(), {tocs[0]});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  EXPECT_EQ(
      e2e::trimmed(s.Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, e2e::kStatusLineCells)),
      "TUNEBOX: DISC.DB: Table is corrupted")
      << s.Dump();
  EXPECT_EQ(s.Row(e2e::kDiscHeaderRow).find("DISC INFORMATION"),
            std::string::npos);  // no disc was shown
  EXPECT_EQ(run.pressKeyAndExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(catalogue.path() + "/TRACK.DB"));
  std::ifstream kept(catalogue.path() + "/DISC.DB", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(bytes, std::string(3000, 'x'));  // left as it was
}

// Something other than a table where a table's file should be: a folder, a FIFO, a text
// file. The status line names the file, nothing is made in its place, and the run ends.
TEST(StatusWindowJourney, NoTableWhereATableFileShouldBeIsNamed) {
  const auto tocs = e2e::realTocs();
  ASSERT_FALSE(tocs.empty()) << "the real discs of tests/data/tocs.txt";
  struct Case {
    const char* what;
    const char* file;
    void (*make)(const std::string& path);
    const char* said;
  };
  const Case cases[] = {
      {"a folder", "DISC.DB", [](const std::string& p) { std::filesystem::create_directory(p); },
       "TUNEBOX: DISC.DB: General System error"},
      {"a FIFO", "DISC.DB", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "TUNEBOX: DISC.DB: General System error"},
      {"a text file", "TRACK.DB",
       [](const std::string& p) { std::ofstream(p) << "Disc ID,Track ID,Title\n"; },
       "TUNEBOX: TRACK.DB: Table is corrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TempDir catalogue;
    const std::string path = catalogue.path() + "/" + c.file;
    c.make(path);
    const auto kind = std::filesystem::status(path).type();
    TuneboxRun run(catalogue.path(), {tocs[0]});
    auto& s = run.screen();
    ASSERT_TRUE(run.waitForFinished()) << s.Dump();
    EXPECT_EQ(
        e2e::trimmed(s.Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, e2e::kStatusLineCells)),
        c.said)
        << s.Dump();
    EXPECT_EQ(s.Row(e2e::kDiscHeaderRow).find("DISC INFORMATION"),
              std::string::npos);  // no disc was shown
    EXPECT_EQ(run.pressKeyAndExit(), 0);
    EXPECT_EQ(std::filesystem::status(path).type(), kind) << "left as it was";
  }
}

// A second program on the same catalogue is refused the tables; the first goes on.
TEST(StatusWindowJourney, ASecondRunOnTheSameCatalogueIsTurnedAway) {
  const auto tocs = e2e::realTocs();
  ASSERT_GE(tocs.size(), 2u) << "the real discs of tests/data/tocs.txt";
  e2e::TempDir catalogue;
  TuneboxRun first(catalogue.path(), {tocs[0], tocs[1]});
  ASSERT_TRUE(first.waitForDiscScreen(tocs[0].discId())) << first.screen().Dump();

  TuneboxRun second(catalogue.path(), {tocs[1]});
  ASSERT_TRUE(second.waitForFinished()) << second.screen().Dump();
  EXPECT_EQ(e2e::trimmed(second.screen().Text(e2e::kStatusLineRow, e2e::kStatusLineColumn,
                                              e2e::kStatusLineCells)),
            "TUNEBOX: DISC.DB: Table is locked")
      << second.screen().Dump();
  EXPECT_EQ(second.pressKeyAndExit(), 0);

  first.screen().Key(e2e::Key::kEscape);
  ASSERT_TRUE(first.waitForDiscScreen(tocs[1].discId())) << first.screen().Dump();
  first.screen().Key(e2e::Key::kF3);
  ASSERT_TRUE(first.waitForFinished());
  EXPECT_EQ(first.pressKeyAndExit(), 0);
}

}  // namespace
