// Journeys on the track information screen, opened with F2 from the disc screen of the real
// program: its height for short and long discs, scrolling, titles edited in place and kept
// across openings, and what ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cells.h"
#include "screen_geometry.h"
#include "tunebox_run.h"
#include "vterm_session.h"

namespace {

using e2e::discFieldRow;
using e2e::kDiscFieldColumn;
using e2e::kDiscWindow;
using e2e::Key;
using e2e::kMaxTrackRows;
using e2e::kTrackMinutesColumn;
using e2e::kTrackNumberColumn;
using e2e::kTrackSecondsColumn;
using e2e::kTrackTitleColumn;
using e2e::kTrackWindow;
using e2e::MadeDisc;
using e2e::trackRow;
using e2e::TuneboxRun;
using e2e::VtermSession;

bool TrackScreenShown(const VtermSession& s) {
  return s.Text(kTrackWindow.frameTop(), kTrackWindow.left, 17) == "TRACK INFORMATION";
}

// The last interior row of the track window for a disc of that many tracks.
int LastRow(int tracks) { return e2e::trackWindow(tracks).bottom; }

// F2, and the whole track window drawn: rows are drawn from the top and the cursor is put
// in place last, so the shadow's bottom right cell and the cursor on track 1 mean it is all
// there.
bool OpenTrackScreen(TuneboxRun& run, int tracks) {
  run.screen().Key(Key::kF2);
  const e2e::WindowPlace window = e2e::trackWindow(tracks);
  return run.screen().WaitFor([&](const VtermSession& s) {
    return TrackScreenShown(s) && s.Cell(window.shadowRow(), window.shadowColumn() + 1).bg == 0 &&
           s.CursorRow() == trackRow(1);
  });
}

// Back on the disc screen: the track window is gone and the cursor is on Artist or Title.
bool BackOnDiscScreen(TuneboxRun& run) {
  return run.screen().WaitFor([](const VtermSession& s) {
    return !TrackScreenShown(s) &&
           s.Text(kDiscWindow.frameTop(), kDiscWindow.left, 16) == "DISC INFORMATION" &&
           (s.CursorRow() == discFieldRow(2) || s.CursorRow() == discFieldRow(3));
  });
}

std::string TitleOnRow(const VtermSession& s, int row) {
  return s.Text(row, kTrackTitleColumn, e2e::kTrackTitleCells);
}

std::string padded(const std::string& text, int width) {
  return text + std::string(width - static_cast<int>(text.size()), ' ');
}

struct HeightCase {
  int tracks;
  int lastRow;  // the last interior row on screen
};

void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.tracks << " tracks"; }

class TrackScreenHeight : public ::testing::TestWithParam<HeightCase> {};

TEST_P(TrackScreenHeight, OneRowPerTrackUpToFourteen) {
  const MadeDisc disc{GetParam().tracks, 0};
  const int last = GetParam().lastRow;
  TuneboxRun run({disc});
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << run.dump();
  ASSERT_TRUE(OpenTrackScreen(run, disc.tracks)) << run.dump();
  VtermSession& s = run.screen();
  EXPECT_EQ(last, LastRow(disc.tracks));

  const e2e::WindowPlace w = e2e::trackWindow(disc.tracks);
  EXPECT_EQ(s.Text(w.frameTop(), w.frameLeft(), 1), "┌");
  EXPECT_EQ(s.Text(w.frameTop(), w.frameRight(), 1), "┐");
  EXPECT_EQ(s.Text(w.frameBottom(), w.frameLeft(), 1), "└");
  EXPECT_EQ(s.Text(w.frameBottom(), w.frameRight(), 1), "┘");
  EXPECT_EQ(s.Text(w.frameBottom(), w.left, 3), "───") << "no footer";
  for (int row = w.top; row <= last; ++row) EXPECT_EQ(s.Text(row, w.frameLeft(), 1), "│") << row;
  EXPECT_EQ(s.Cell(w.shadowRow(), w.column(26)).bg, 0) << "the kind-0 shadow below the frame";

  const std::vector<e2e::TrackEntry> rows = e2e::trackRowsFor(disc);
  for (int row = w.top; row <= last; ++row) {
    const e2e::TrackEntry& track = rows[row - w.top];
    EXPECT_EQ(s.Text(row, kTrackNumberColumn, 3), padded(std::to_string(track.track), 3)) << row;
    EXPECT_EQ(s.Text(row, kTrackMinutesColumn, 2), padded(std::to_string(track.minutes), 2)) << row;
    EXPECT_EQ(s.Text(row, kTrackSecondsColumn, 2), padded(std::to_string(track.seconds), 2)) << row;
  }
  EXPECT_EQ(s.CursorRow(), trackRow(1)) << "the cursor starts on track 1";
  EXPECT_EQ(s.CursorColumn(), kTrackTitleColumn);

  s.Key(Key::kEscape);
  ASSERT_TRUE(BackOnDiscScreen(run)) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackScreenHeight,
                         ::testing::Values(HeightCase{1, 9}, HeightCase{14, 22},
                                           HeightCase{20, 22}));

TEST(TrackScreen, TwentyTracksScrollToTheLastAndBack) {
  const MadeDisc disc{20, 0}, next{2, 1};
  TuneboxRun run({disc, next});
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << run.dump();
  ASSERT_TRUE(OpenTrackScreen(run, disc.tracks)) << run.dump();
  VtermSession& s = run.screen();
  for (int track = 2; track <= 20; ++track) s.Key(Key::kEnter);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.CursorRow() == trackRow(kMaxTrackRows) &&
           t.Text(trackRow(kMaxTrackRows), kTrackNumberColumn, 2) == "20";
  })) << run.dump();
  EXPECT_EQ(s.Text(trackRow(1), kTrackNumberColumn, 2), "7 ") << "tracks 7 to 20 are in view";
  EXPECT_EQ(s.Text(kTrackWindow.frameBottom(), kTrackWindow.frameLeft(), 1), "└")
      << "the window keeps its 14 rows";
  s.Type("Last track");
  ASSERT_TRUE(s.WaitForText(trackRow(kMaxTrackRows), kTrackTitleColumn, "Last track"))
      << run.dump();
  s.Key(Key::kEnter);  // wraps to track 1
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.CursorRow() == trackRow(1) && t.Text(trackRow(1), kTrackNumberColumn, 2) == "1 ";
  })) << run.dump();
  s.Type("First track");
  ASSERT_TRUE(s.WaitForText(trackRow(1), kTrackTitleColumn, "First track")) << run.dump();
  s.Key(Key::kEscape);
  ASSERT_TRUE(BackOnDiscScreen(run)) << run.dump();
  s.Key(Key::kEscape);  // saves
  ASSERT_TRUE(run.waitForDiscScreen(next.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  const std::vector<std::string> titles = e2e::storedTrackTitles(run.dir(), disc.discId());
  ASSERT_EQ(titles.size(), 20u);
  EXPECT_EQ(titles[0], "First track");
  EXPECT_EQ(titles[19], "Last track");
}

// F2 twice with edits on both screens in between, F3 on the track screen, then Esc on the
// disc screen: every edit reaches the tables, and F3 closed only the track screen.
TEST(TrackScreen, EditsOnBothScreensAreKeptAndF3ClosesOnlyTheTrackScreen) {
  const MadeDisc disc{3, 0}, next{2, 1};
  TuneboxRun run({disc, next});
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << run.dump();
  VtermSession& s = run.screen();
  s.Type("Queen");
  ASSERT_TRUE(OpenTrackScreen(run, disc.tracks)) << run.dump();
  s.Type("Intro");
  s.Key(Key::kEnter);
  s.Type("Second");
  ASSERT_TRUE(s.WaitForText(trackRow(2), kTrackTitleColumn, "Second")) << run.dump();
  s.Key(Key::kEscape);
  ASSERT_TRUE(BackOnDiscScreen(run)) << run.dump();
  EXPECT_EQ(s.Text(discFieldRow(2), kDiscFieldColumn, 6), "Queen ");

  s.Key(Key::kEnter);
  s.Type("A Night at the Opera");
  ASSERT_TRUE(s.WaitForText(discFieldRow(3), kDiscFieldColumn, "A Night at the Opera"))
      << run.dump();
  ASSERT_TRUE(OpenTrackScreen(run, disc.tracks)) << run.dump();
  EXPECT_EQ(TitleOnRow(s, 9), padded("Intro", e2e::kTrackTitleCells));
  EXPECT_EQ(TitleOnRow(s, 10), padded("Second", e2e::kTrackTitleCells));
  s.Key(Key::kDown);
  s.Key(Key::kDown);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.CursorRow() == trackRow(3) && t.CursorColumn() == kTrackTitleColumn;
  })) << run.dump();
  s.Type("Third");
  ASSERT_TRUE(s.WaitForText(trackRow(3), kTrackTitleColumn, "Third")) << run.dump();
  s.Key(Key::kF3);
  ASSERT_TRUE(BackOnDiscScreen(run)) << run.dump();
  EXPECT_EQ(s.Text(discFieldRow(2), kDiscFieldColumn, 6), "Queen ");
  EXPECT_EQ(s.Text(discFieldRow(3), kDiscFieldColumn, 21), "A Night at the Opera ");

  s.Key(Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(next.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();

  const e2e::DiscEntry stored = e2e::storedDisc(run.dir(), disc.discId());
  EXPECT_EQ(stored.artist, "Queen");
  EXPECT_EQ(stored.title, "A Night at the Opera");
  EXPECT_EQ(e2e::storedTrackTitles(run.dir(), disc.discId()),
            (std::vector<std::string>{"Intro", "Second", "Third"}));
}

TEST(TrackScreen, TitleTypedToEightyCharactersIsStoredWhole) {
  const MadeDisc disc{2, 0}, next{2, 1};
  TuneboxRun run({disc, next});
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << run.dump();
  ASSERT_TRUE(OpenTrackScreen(run, disc.tracks)) << run.dump();
  VtermSession& s = run.screen();
  std::string title;
  for (int i = 0; title.size() < 84; ++i) title += static_cast<char>('a' + i % 26);
  s.Type(title);  // 84 typed: the field takes 80
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
    // The field shows the end of its 80 characters while the cursor stands there.
    return t.CursorRow() == trackRow(1) &&
           TitleOnRow(t, trackRow(1)).find(title.substr(50, 29)) != std::string::npos;
  })) << run.dump();
  s.Key(Key::kEscape);
  ASSERT_TRUE(BackOnDiscScreen(run)) << run.dump();
  s.Key(Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(next.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  const std::vector<std::string> titles = e2e::storedTrackTitles(run.dir(), disc.discId());
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0], title.substr(0, 80));
}

}  // namespace

namespace {

struct CloseCase {
  const char* name;
  std::function<void(VtermSession&)> press;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class TrackScreenClose : public ::testing::TestWithParam<CloseCase> {};

// Every exit key of the shared key table closes only the track screen: the disc screen
// comes back, its command is not carried out (nothing printed, nothing left unsaved), and
// the titles typed stay for the save.
TEST_P(TrackScreenClose, ExitKeyGoesBackToTheDiscScreen) {
  const MadeDisc disc{3, 0}, next{2, 1};
  TuneboxRun run({disc, next});
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << run.dump();
  ASSERT_TRUE(OpenTrackScreen(run, disc.tracks)) << run.dump();
  VtermSession& s = run.screen();
  s.Click(trackRow(3),
          kTrackWindow.column(16));  // a click on track 3 moves there and keeps the screen
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.CursorRow() == trackRow(3) && t.CursorColumn() == kTrackTitleColumn;
  })) << run.dump();
  s.MouseMove(e2e::kBelowScreenRow, e2e::kStatusWindow.frameRight());
  s.Type("Clicked");
  ASSERT_TRUE(s.WaitForText(trackRow(3), kTrackTitleColumn, "Clicked")) << run.dump();
  GetParam().press(s);
  ASSERT_TRUE(BackOnDiscScreen(run)) << run.dump();
  s.Key(Key::kEscape);  // the disc screen's own Esc: save
  ASSERT_TRUE(run.waitForDiscScreen(next.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  EXPECT_EQ(e2e::storedTrackTitles(run.dir(), disc.discId()),
            (std::vector<std::string>{"", "", "Clicked"}));
  EXPECT_FALSE(std::filesystem::exists(run.dir() + "/PRN"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TrackScreenClose,
    ::testing::Values(CloseCase{"Esc", [](VtermSession& s) { s.Key(Key::kEscape); }},
                      CloseCase{"RightClick",
                                [](VtermSession& s) {
                                  s.Click(trackRow(2), kTrackWindow.column(16), 3);
                                }},
                      CloseCase{"CtrlK_CtrlD",
                                [](VtermSession& s) {
                                  s.Char('k', e2e::kCtrl);
                                  s.Char('d', e2e::kCtrl);
                                }},
                      CloseCase{"F1", [](VtermSession& s) { s.Key(Key::kF1); }},
                      CloseCase{"F2", [](VtermSession& s) { s.Key(Key::kF2); }},
                      CloseCase{"F8", [](VtermSession& s) { s.Key(Key::kF8); }},
                      CloseCase{"F9", [](VtermSession& s) { s.Key(Key::kF9); }},
                      CloseCase{"F10", [](VtermSession& s) { s.Key(Key::kF10); }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
