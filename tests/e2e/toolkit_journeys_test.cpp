// Journeys of the screen toolkit alone: the toolkit demo in an 80 x 25 xterm, driven by keys
// and clicks, its cells and colours read back. Rows and columns count from 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "cells.h"
#include "screen_geometry.h"
#include "vterm_session.h"

namespace {

using e2e::demoLineRow;
using e2e::kArtistList;
using e2e::kArtistRow;
using e2e::kBannerRow;
using e2e::kBlack;
using e2e::kBlue;
using e2e::kBrown;
using e2e::kCyan;
using e2e::kDarkGrey;
using e2e::kDemoArtistEndColumn;
using e2e::kDemoLineColumn;
using e2e::kDemoTitleEndColumn;
using e2e::kDiscFieldColumn;
using e2e::kDiscHeaderColumn;
using e2e::kDiscHeaderRow;
using e2e::kDiscIdRow;
using e2e::kDiscPromptColumn;
using e2e::kDiscWindow;
using e2e::kEntryDateRow;
using e2e::Key;
using e2e::kGrey;
using e2e::kMaxTrackRows;
using e2e::kProgressColumn;
using e2e::kProgressRow;
using e2e::kRed;
using e2e::kStatusFrameBottomRow;
using e2e::kStatusFrameTopRow;
using e2e::kStatusLineColumn;
using e2e::kStatusLineRow;
using e2e::kStatusTitleColumn;
using e2e::kStatusWindow;
using e2e::kTextFieldCells;
using e2e::kTitleRow;
using e2e::kTrackHeaderColumn;
using e2e::kTrackHeaderRow;
using e2e::kTrackMinutesColumn;
using e2e::kTrackNumberColumn;
using e2e::kTrackTitleColumn;
using e2e::kTrackWindow;
using e2e::kWhite;
using e2e::kYellow;
using e2e::trackRow;
using e2e::VtermSession;

e2e::SessionOptions Demo(const std::string& scene) {
  return e2e::ForProgram(TOOLKIT_DEMO, {scene});
}

// The line of the normal screen that starts with `prefix`, after the program has ended
// (a line longer than the screen is wide goes on in the next rows).
std::string NormalRowStarting(const VtermSession& s, const std::string& prefix) {
  for (int r = 1; r <= s.Rows(); ++r) {
    if (s.Row(r).rfind(prefix, 0) != 0) continue;
    std::string line = s.Row(r);
    while (r < s.Rows() && s.Text(r, s.Columns(), 1) != " ") line += s.Row(++r);
    return line;
  }
  return "";
}

// The press and release of a click as an xterm reports them in SGR form (the form curses
// asks xterm-256color for), to be written with other input in one go: button 0 is the left,
// 2 the right.
std::string SgrClick(int row, int column, int button = 0) {
  std::string at =
      std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row);
  return "\x1b[<" + at + "M\x1b[<" + at + "m";
}

// ---- The entry screen ---------------------------------------------------------------------

class EntryJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
      return t.Text(kArtistRow, kDiscPromptColumn, 6) == "Artist" && t.CursorRow() == kArtistRow &&
             t.CursorColumn() == kDemoArtistEndColumn;
    })) << s.Dump();
  }
  // Field texts as shown: Artist and Title.
  std::string Artist() const { return s.Text(kArtistRow, kDiscFieldColumn, kTextFieldCells); }
  std::string Title() const { return s.Text(kTitleRow, kDiscFieldColumn, kTextFieldCells); }
  bool CursorAt(int row, int column) const {
    return s.CursorRow() == row && s.CursorColumn() == column;
  }
  void Finish(const std::string& expected) {
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    EXPECT_EQ(s.ExitStatus(), 0);
    EXPECT_EQ(NormalRowStarting(s, "command="), expected) << s.Dump();
  }
  VtermSession s{Demo("entry")};
};

TEST_F(EntryJourney, ShowsTheWindowInItsCellsAndColours) {
  const e2e::WindowPlace& w = kDiscWindow;
  const int fixedTextRow = w.row(9);  // the demo's fixed text, at window column 2
  EXPECT_EQ(s.Text(w.frameTop(), w.frameLeft(), 1), "┌");
  EXPECT_EQ(s.Text(w.frameTop(), w.left, 16), "DISC INFORMATION");
  EXPECT_EQ(s.Text(w.frameTop(), w.frameRight(), 1), "┐");
  EXPECT_EQ(s.Text(w.frameBottom(), w.frameLeft(), 1), "└");
  EXPECT_EQ(s.Text(w.frameBottom(), w.left, 46), "F1 - SEARCH, F2 - TRACK, F3 - QUIT, F9 - PRINT");
  EXPECT_EQ(s.Text(w.frameBottom(), w.frameRight(), 1), "┘");
  EXPECT_EQ(s.Text(fixedTextRow, w.column(2), 10), "fixed text");
  e2e::expectColours(
      s, {
             {w.frameTop(), w.frameLeft(), kCyan, kBlue, "frame, pair 2 (0x13)"},
             {w.frameTop(), w.left, kWhite, kCyan, "header, pair 3 (0x3F)"},
             {kDiscIdRow, kDiscPromptColumn, kGrey, kBlue, "display-only prompt, pair 8 (0x17)"},
             {kDiscIdRow, kDiscFieldColumn, kGrey, kBlue, "display-only text, pair 11 (0x17)"},
             {kArtistRow, kDiscPromptColumn, kGrey, kBlue, "current prompt, pair 7 (0x17)"},
             {kArtistRow, kDiscFieldColumn, kBlue, kCyan, "current field text, pair 10 (0x31)"},
             {kTitleRow, kDiscFieldColumn, kYellow, kBlue, "plain field text, pair 9 (0x1E)"},
             {fixedTextRow, w.column(2), kYellow, kBlue, "fixed text, pair 0 (0x1E)"},
             {w.top, w.shadowColumn(), kDarkGrey, kBlack, "right shadow, pair 4 (0x08)"},
             {w.shadowRow(), w.frameLeft() + 2, kDarkGrey, kBlack, "bottom shadow"},
             {kStatusWindow.top, kStatusWindow.left, kWhite, kBlue,
              "background window text, status pair 0 (0x1F)"},
         });
  // The shadow keeps the glyphs of the background beneath it.
  EXPECT_EQ(s.Text(w.top, w.shadowColumn(), 2), "ee");
  EXPECT_EQ(s.Text(w.shadowRow(), w.frameLeft() + 2, 2), "gr");  // of "background row 16"
  EXPECT_EQ(s.Text(w.shadowRow(), w.shadowColumn() + 2, 1), "q")
      << "the shadow is two columns wide";
  EXPECT_EQ(s.Cell(w.shadowRow(), w.shadowColumn() + 2).bg, kBlue);
  EXPECT_EQ(s.Cell(w.shadowRow(), w.frameLeft() + 1).bg, kBlue)
      << "the bottom shadow starts two columns in";
}

TEST_F(EntryJourney, FirstTypedKeyReplacesAndEditsStayInTheBuffers) {
  s.Type("Queen");
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return Artist() == "Queen                   " && CursorAt(kArtistRow, kDiscFieldColumn + 5);
  })) << s.Dump();
  s.Key(Key::kEnter);  // Title: the cursor goes after its text
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return CursorAt(kTitleRow, kDemoTitleEndColumn);
  })) << s.Dump();
  s.Key(Key::kBackspace);
  s.Type("l!");
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return Title().rfind("The Wall!", 0) == 0; }))
      << s.Dump();
  s.Key(Key::kEscape);
  Finish("command=4 runs=1 artist=[Queen] title=[The Wall!]");
}

TEST_F(EntryJourney, LongTextScrollsSidewaysAndShowsItsStartWhenLeft) {
  std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters in a 24-wide field
  s.Type(text);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return Artist() == text.substr(7) + " " &&
           CursorAt(kArtistRow, kDiscFieldColumn + kTextFieldCells - 1);
  })) << s.Dump();
  s.Key(Key::kEnter);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return Artist() == text.substr(0, 24) && CursorAt(kTitleRow, kDemoTitleEndColumn);
  })) << s.Dump();
  s.Key(Key::kEscape);
  Finish("command=4 runs=1 artist=[" + text + "] title=[The Wall]");
}

TEST_F(EntryJourney, FieldKeepsAtMostItsMaximumLength) {
  std::string text(85, 'm');
  s.Type(text);
  s.Key(Key::kEscape);
  Finish("command=4 runs=1 artist=[" + std::string(80, 'm') + "] title=[The Wall]");
  EXPECT_GE(s.Bells(), 5);
}

TEST_F(EntryJourney, DisplayOnlyFieldsAreSkippedAndMovesWrap) {
  struct Step {
    Key key;
    int row, column;
  } steps[] = {
      {Key::kEnter, kTitleRow, kDemoTitleEndColumn},    // Artist -> Title
      {Key::kEnter, kArtistRow, kDemoArtistEndColumn},  // past the last editable field: back to
                                                        // Artist
      {Key::kUp, kTitleRow, kDemoTitleEndColumn},       // back past the first: Title
      {Key::kDown, kArtistRow, kDemoArtistEndColumn},  {Key::kTab, kTitleRow, kDemoTitleEndColumn},
  };
  for (const Step& step : steps) {
    s.Key(step.key);
    ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return CursorAt(step.row, step.column); }))
        << s.Dump();
  }
}

TEST_F(EntryJourney, MappedFunctionKeysEndTheScreenWithTheirCommand) {
  s.Key(Key::kF3);
  Finish("command=203 runs=1 artist=[Pink Floyd] title=[The Wall]");
}

TEST_F(EntryJourney, CallerReadsTheBuffersBetweenRunsAndTheNextRunResumes) {
  s.Type("Yes");
  s.Key(Key::kF1);
  ASSERT_TRUE(s.WaitForText(demoLineRow(20), kDemoLineColumn,
                            "run 1 command 201 artist=[Yes] title=[The Wall]"))
      << s.Dump();
  s.Type("!");  // the same field, the cursor where it was
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return CursorAt(kArtistRow, kDiscFieldColumn + 4);
  })) << s.Dump();
  s.Key(Key::kF10);
  Finish("command=210 runs=2 artist=[Yes!] title=[The Wall]");
}

TEST(EntryExitJourney, ExitKeysGiveTheToolkitCommands) {
  struct Case {
    const char* name;
    void (*press)(VtermSession&);
    const char* command;
  } cases[] = {
      {"Esc", [](VtermSession& t) { t.Key(Key::kEscape); }, "4"},
      {"Ctrl-C", [](VtermSession& t) { t.Char('c', e2e::kCtrl); }, "4"},
      {"Ctrl-Enter", [](VtermSession& t) { t.Key(Key::kEnter, e2e::kCtrl); }, "47"},
      {"modifyOtherKeys Ctrl-Enter", [](VtermSession& t) { t.Raw("\x1b[27;5;13~"); }, "47"},
      {"Ctrl-J", [](VtermSession& t) { t.Char('j', e2e::kCtrl); }, "47"},
      {"Ctrl-K Ctrl-D",
       [](VtermSession& t) {
         t.Char('k', e2e::kCtrl);
         t.Char('d', e2e::kCtrl);
       },
       "47"},
      {"Ctrl-K Ctrl-Q",
       [](VtermSession& t) {
         t.Char('k', e2e::kCtrl);
         t.Char('q', e2e::kCtrl);
       },
       "47"},
      {"right button",
       [](VtermSession& t) { t.Click(kDiscWindow.row(6), kDiscWindow.column(26), 3); }, "4"},
      {"SIGINT", [](VtermSession& t) { t.Signal(SIGINT); }, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermSession t(Demo("entry"));
    ASSERT_TRUE(t.WaitFor([](const VtermSession& v) { return v.CursorRow() == kArtistRow; }))
        << t.Dump();
    c.press(t);
    ASSERT_TRUE(t.WaitForExit()) << t.Dump();
    EXPECT_EQ(NormalRowStarting(t, "command="),
              std::string("command=") + c.command + " runs=1 artist=[Pink Floyd] title=[The Wall]");
  }
}

TEST_F(EntryJourney, LeftClickMovesToTheFieldAndDoesNotEndTheScreen) {
  s.Click(kTitleRow, kDiscFieldColumn + 3);  // on Title
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return CursorAt(kTitleRow, kDemoTitleEndColumn);
  })) << s.Dump();
  s.Click(kDiscIdRow, kDiscFieldColumn + 3);       // on the display-only Disc ID: nothing happens
  s.Click(kEntryDateRow, kDiscWindow.column(36));  // on empty interior: nothing either
  s.Click(kArtistRow, kDiscFieldColumn + 1);       // back on Artist
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return CursorAt(kArtistRow, kDemoArtistEndColumn);
  })) << s.Dump();
  s.Key(Key::kEscape);
  Finish("command=4 runs=1 artist=[Pink Floyd] title=[The Wall]");
}

// Clicks that arrive together with what follows them, as from a quick hand or over a slow
// line: each press is acted on, in the order of the input, before the keys after it.
TEST(EntryBurstJourney, ClicksInOneWriteWithKeysAreEachActedOnInOrder) {
  struct Case {
    const char* name;
    std::string input;  // written at once; Ctrl-C at the end quits with 4
    const char* fields;
  } cases[] = {
      {"click on Title, then text", SgrClick(kTitleRow, kDiscFieldColumn + 3) + "Xyz\x03",
       "artist=[Pink Floyd] title=[Xyz]"},
      {"clicks on Artist and Title, then text",
       SgrClick(kArtistRow, kDiscFieldColumn + 3) + SgrClick(kTitleRow, kDiscFieldColumn + 3) +
           "Xyz\x03",
       "artist=[Pink Floyd] title=[Xyz]"},
      {"click, text, click, text",
       SgrClick(kTitleRow, kDiscFieldColumn + 3) + "X" +
           SgrClick(kArtistRow, kDiscFieldColumn + 3) + "Y\x03",
       "artist=[Y] title=[X]"},
      {"text, click on Title, text", "Ab" + SgrClick(kTitleRow, kDiscFieldColumn + 3) + "Cd\x03",
       "artist=[Ab] title=[Cd]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermSession t(Demo("entry"));
    ASSERT_TRUE(t.WaitFor([](const VtermSession& v) {
      return v.CursorRow() == kArtistRow && v.Output().find("\x1b[?1006") != std::string::npos;
    })) << t.Dump();
    t.Raw(c.input);
    ASSERT_TRUE(t.WaitForExit()) << t.Dump();
    EXPECT_EQ(NormalRowStarting(t, "command="), std::string("command=4 runs=1 ") + c.fields);
  }
}

TEST(EntryBurstJourney, RightClickWithKeysAfterItInOneWriteQuits) {
  VtermSession t(Demo("entry"));
  ASSERT_TRUE(t.WaitFor([](const VtermSession& v) { return v.CursorRow() == kArtistRow; }))
      << t.Dump();
  t.Raw(SgrClick(kDiscWindow.row(6), kDiscWindow.column(26), 2) + "Xyz");
  ASSERT_TRUE(t.WaitForExit()) << t.Dump();
  EXPECT_EQ(NormalRowStarting(t, "command="),
            "command=4 runs=1 artist=[Pink Floyd] title=[The Wall]");
}

TEST_F(EntryJourney, CharactersBecomeCodePage437AndOthersAreRefused) {
  s.Type("Bj\xC3\xB6rk");  // Björk: ö is 0x94 in code page 437
  int bells = s.Bells();
  s.Type("\xE2\x82\xAC");  // the euro sign has no code page 437 form
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) { return t.Bells() > bells; })) << s.Dump();
  EXPECT_EQ(Artist(), "Björk                   ");
  s.Key(Key::kEscape);
  Finish("command=4 runs=1 artist=[Björk] title=[The Wall]");
}

TEST_F(EntryJourney, NestedListRestoresWhatLayBeneath) {
  const int belowRow = kDiscWindow.row(8), belowColumn = kDiscWindow.column(26);
  std::string before = s.Text(belowRow, belowColumn, 30);
  s.Key(Key::kF2);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.Text(kArtistList.frameTop(), kArtistList.left, 6) == "Albums" &&
           t.Text(kArtistList.top, kArtistList.left, 13) == "01 Abbey Road" &&
           t.Text(kArtistList.shadowRow(), kArtistList.shadowColumn(), 1) == "▀";
  })) << s.Dump();
  s.Key(Key::kEscape);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
    return t.Text(demoLineRow(21), kDemoLineColumn, 15) == "pick 4 choice 1" &&
           CursorAt(kArtistRow, kDemoArtistEndColumn);
  })) << s.Dump();
  EXPECT_EQ(s.Text(belowRow, belowColumn, 30), before);
  EXPECT_EQ(s.Text(demoLineRow(8), kStatusWindow.column(59), 6), std::string(6, 'i'));
}

TEST_F(EntryJourney, MousePointerFollowsTheReportedMotion) {
  const int row = kDiscWindow.row(8), column = kDiscWindow.column(36);
  s.MouseMove(row, column);
  ASSERT_TRUE(s.WaitForText(row, column, "♦")) << s.Dump();
  e2e::CellInfo c = s.Cell(row, column);
  EXPECT_EQ(c.fg, kWhite);  // pair 30: 0x4F
  EXPECT_EQ(c.bg, kRed);
  s.MouseMove(row, column + 1);
  ASSERT_TRUE(s.WaitForText(row, column, " ♦")) << s.Dump();
}

TEST(EntryMonochrome, NoColorShowsTheMonochromeAttributes) {
  e2e::SessionOptions o = Demo("entry");
  o.env = {{"NO_COLOR", "1"}};
  VtermSession s(o);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.Text(kDiscHeaderRow, kDiscHeaderColumn, 16) == "DISC INFORMATION" &&
           t.CursorRow() == kArtistRow && t.CursorColumn() == kDemoArtistEndColumn;
  })) << s.Dump();
  struct Expect {
    int row, column;
    bool bold, reverse;
    const char* what;
  } cells[] = {
      {kDiscWindow.frameTop(), kDiscWindow.frameLeft(), false, false, "frame 0x07"},
      {kDiscHeaderRow, kDiscHeaderColumn, false, true, "header 0x70"},
      {kArtistRow, kDiscFieldColumn, true, false, "current field 0x0F"},
      {kTitleRow, kDiscFieldColumn, false, false, "plain field 0x07"},
  };
  for (const Expect& e : cells) {
    e2e::CellInfo c = s.Cell(e.row, e.column);
    EXPECT_EQ(c.fg, -1) << e.what;
    EXPECT_EQ(c.bold, e.bold) << e.what;
    EXPECT_EQ(c.reverse, e.reverse) << e.what;
  }
}

TEST(EntryOtherTerminals, EightColoursShowBrightForegroundsBoldAndVt100IsMonochrome) {
  struct Case {
    const char* term;
    int row, column, fg, bg;
    bool bold, reverse;
  } cases[] = {
      {"xterm", kTitleRow, kDiscFieldColumn, kBrown, kBlue, true,
       false},  // 0x1E: brown + bold = yellow
      {"xterm", kArtistRow, kDiscFieldColumn, kBlue, kCyan, false, false},  // 0x31
      {"xterm", kDiscHeaderRow, kDiscHeaderColumn, kGrey, kCyan, true,
       false},  // 0x3F: grey + bold = white
      {"vt100", kDiscHeaderRow, kDiscHeaderColumn, -1, -1, false,
       true},                                                        // no colours: 0x70 reverse
      {"vt100", kArtistRow, kDiscFieldColumn, -1, -1, true, false},  // 0x0F bold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    e2e::SessionOptions o = Demo("entry");
    o.term = c.term;
    VtermSession s(o);
    ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
      return t.Text(kDiscHeaderRow, kDiscHeaderColumn, 16) == "DISC INFORMATION" &&
             t.CursorRow() == kArtistRow && t.CursorColumn() == kDemoArtistEndColumn;
    })) << s.Dump();
    e2e::CellInfo cell = s.Cell(c.row, c.column);
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
}

// ---- The scrolling entry screen -------------------------------------------------------------

class ScrollJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
      return Shows(trackRow(1), "1 ", "Song 1 ") &&
             Shows(trackRow(kMaxTrackRows), "14", "Song 14") &&
             t.Cell(kTrackWindow.shadowRow(), kTrackWindow.column(3)).bg == 0 &&
             t.CursorRow() == trackRow(1);
    })) << s.Dump();
  }
  bool Shows(int screenRow, const std::string& number, const std::string& title) const {
    return s.Text(screenRow, kTrackNumberColumn, 2) == number &&
           s.Text(screenRow, kTrackTitleColumn, static_cast<int>(title.size())) == title;
  }
  VtermSession s{Demo("scroll")};
};

TEST_F(ScrollJourney, WindowScrollsWithTheCursor) {
  EXPECT_TRUE(Shows(trackRow(kMaxTrackRows), "14", "Song 14"));
  EXPECT_EQ(s.Text(kTrackHeaderRow, kTrackHeaderColumn, 17), "TRACK INFORMATION");
  for (int i = 0; i < 14; ++i) s.Key(Key::kDown);  // to row 15, below the window
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
    return Shows(trackRow(kMaxTrackRows), "15", "Song 15") && Shows(trackRow(1), "2 ", "Song 2 ") &&
           t.CursorRow() == trackRow(kMaxTrackRows);
  })) << s.Dump();
  s.Type("Intro");
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return Shows(trackRow(kMaxTrackRows), "15", "Intro   ");
  })) << s.Dump();
  s.Key(Key::kPageDown);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return Shows(trackRow(kMaxTrackRows), "29", "Song 29");
  })) << s.Dump();
  s.Key(Key::kDown);
  s.Key(Key::kDown);  // past the last row: back to the first
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
    return Shows(trackRow(1), "1 ", "Song 1 ") && t.CursorRow() == trackRow(1);
  })) << s.Dump();
  s.Key(Key::kUp);  // and back to the last
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
    return Shows(trackRow(kMaxTrackRows), "30", "Song 30") &&
           t.CursorRow() == trackRow(kMaxTrackRows);
  })) << s.Dump();
  EXPECT_EQ(s.Text(trackRow(kMaxTrackRows), kTrackMinutesColumn, 1), "4") << "minutes at column 39";
  s.Key(Key::kEscape);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(NormalRowStarting(s, "command="), "command=4 title15=[Intro]");
}

// ---- The pick list --------------------------------------------------------------------------

class PickJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
      return t.Text(kArtistList.top, kArtistList.left, 13) == "01 Abbey Road" &&
             t.Text(kArtistList.bottom, kArtistList.left, 7) == "11 Kind" &&
             t.Text(kArtistList.shadowRow(), kArtistList.shadowColumn(), 1) == "▀";
    })) << s.Dump();
  }
  int Highlighted() const {  // the screen row of the highlighted item
    for (int r = kArtistList.top; r <= kArtistList.bottom; ++r)
      if (s.Cell(r, kArtistList.column(6)).bg == kCyan) return r;
    return 0;
  }
  bool HighlightIs(int row, const std::string& text) const {
    return Highlighted() == row &&
           s.Text(row, kArtistList.left, static_cast<int>(text.size())) == text;
  }
  VtermSession s{Demo("pick")};
};

TEST_F(PickJourney, ShowsElevenRowsInTheListColours) {
  const e2e::WindowPlace& w = kArtistList;
  EXPECT_EQ(s.Text(w.frameTop(), w.frameLeft(), 1), "╒");
  EXPECT_EQ(s.Text(w.frameTop(), w.left, 6), "Albums");
  EXPECT_EQ(s.Text(w.frameTop(), w.frameRight(), 1), "╕");
  EXPECT_EQ(s.Text(w.frameBottom(), w.frameLeft(), 1), "╘");
  EXPECT_EQ(s.Text(w.frameBottom(), w.frameRight(), 1), "╛");
  EXPECT_EQ(s.Text(w.bottom, w.left, 7), "11 Kind");
  EXPECT_EQ(s.Text(w.top, w.shadowColumn(), 1), "█");
  EXPECT_EQ(s.Text(w.frameBottom(), w.shadowColumn(), 1), "█");
  for (int c = w.left; c <= w.shadowColumn(); ++c) EXPECT_EQ(s.Text(w.shadowRow(), c, 1), "▀") << c;
  EXPECT_EQ(s.Cell(w.top, w.shadowColumn()).fg, kDarkGrey);
  EXPECT_EQ(s.Cell(w.top, w.column(2)).fg, kYellow);  // highlighted item: 0x3E
  EXPECT_EQ(s.Cell(w.top, w.column(2)).bg, kCyan);
  EXPECT_EQ(s.Cell(w.row(2), w.column(2)).fg, kYellow);  // other items: 0x1E
  EXPECT_EQ(s.Cell(w.row(2), w.column(2)).bg, kBlue);
}

TEST_F(PickJourney, ScrollsThirtyItemsThroughElevenRows) {
  for (int i = 0; i < 11; ++i) s.Key(Key::kDown);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
    return HighlightIs(kArtistList.bottom, "12 Loveless") &&
           t.Text(kArtistList.top, kArtistList.left, 7) == "02 Blue";
  })) << s.Dump();
  s.Key(Key::kEnd);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
    return HighlightIs(kArtistList.bottom, "30 Dummy") &&
           t.Text(kArtistList.top, kArtistList.left, 9) == "20 Tapest";
  })) << s.Dump();
  s.Key(Key::kPageUp);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return HighlightIs(kArtistList.top, "19 Surfer");
  })) << s.Dump();
}

TEST_F(PickJourney, TypedLetterFindsTheNextItemStartingWithIt) {
  // The item texts start with their numbers: "1" finds 10, then 11, ...; "2" goes on to 20.
  struct Step {
    char letter;
    int row;
    const char* text;
  } steps[] = {{'1', 19, "10 Jagged"},
               {'1', 20, "11 Kind"},
               {'2', 20, "20 Tapestry"},
               {'0', 10, "01 Abbey"}};
  for (const Step& step : steps) {
    s.Type(std::string(1, step.letter));
    ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return HighlightIs(step.row, step.text); }))
        << step.letter << "\n"
        << s.Dump();
  }
}

TEST_F(PickJourney, ChoiceAsksTheCallbackForTheChosenItem) {
  s.Key(Key::kDown);
  s.Key(Key::kDown);
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return HighlightIs(12, "03 Closer"); }))
      << s.Dump();
  s.Key(Key::kEnter);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(NormalRowStarting(s, "command="),
            "command=3 choice=3 last-callback=3 mode=2 choice-callbacks=1");
}

TEST_F(PickJourney, EscOrRightButtonCancels) {
  s.Click(kArtistList.row(6), kArtistList.column(6), 3);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(NormalRowStarting(s, "command=").substr(0, 19), "command=4 choice=1 ");
}

TEST_F(PickJourney, ClickMovesTheHighlightAndASecondClickChooses) {
  s.Click(kArtistList.row(5), kArtistList.column(6));
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return HighlightIs(kArtistList.row(5), "05 Exile");
  })) << s.Dump();
  s.Click(kArtistList.row(5), kArtistList.column(6));
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(NormalRowStarting(s, "command="),
            "command=3 choice=5 last-callback=5 mode=2 choice-callbacks=1");
}

// Two clicks in one write are two presses, never merged into a double click: the first
// moves the highlight, the second chooses.
TEST_F(PickJourney, TwoClicksInOneWriteMoveTheHighlightAndChoose) {
  s.Raw(SgrClick(kArtistList.row(5), kArtistList.column(6)) +
        SgrClick(kArtistList.row(5), kArtistList.column(6)));
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(NormalRowStarting(s, "command="),
            "command=3 choice=5 last-callback=5 mode=2 choice-callbacks=1");
}

// ---- Keys -----------------------------------------------------------------------------------

TEST(KeyJourney, TerminalKeysArriveAsPcKeyCodes) {
  VtermSession s(Demo("keys"));
  ASSERT_TRUE(s.WaitForText(demoLineRow(1), kDemoLineColumn, "press keys")) << s.Dump();
  struct Case {
    const char* name;
    void (*press)(VtermSession&);
    const char* code;
  } cases[] = {
      {"F1", [](VtermSession& t) { t.Key(Key::kF1); }, "3B00"},
      {"F2", [](VtermSession& t) { t.Key(Key::kF2); }, "3C00"},
      {"F8", [](VtermSession& t) { t.Key(Key::kF8); }, "4200"},
      {"F9", [](VtermSession& t) { t.Key(Key::kF9); }, "4300"},
      {"Enter", [](VtermSession& t) { t.Key(Key::kEnter); }, "1C0D"},
      // The program leaves the keypad in its numeric mode, where xterm sends CR for keypad
      // Enter (libvterm, unlike xterm, sends LF there); in application mode it is ESC O M.
      {"keypad Enter", [](VtermSession& t) { t.Raw("\x1bOM"); }, "1C0D"},
      {"Ctrl-Enter", [](VtermSession& t) { t.Key(Key::kEnter, e2e::kCtrl); }, "1C0A"},
      {"Ctrl-J", [](VtermSession& t) { t.Char('j', e2e::kCtrl); }, "1C0A"},
      {"Esc", [](VtermSession& t) { t.Key(Key::kEscape); }, "011B"},
      {"Tab", [](VtermSession& t) { t.Key(Key::kTab); }, "0F09"},
      {"Shift-Tab", [](VtermSession& t) { t.Key(Key::kTab, e2e::kShift); }, "0F00"},
      {"Backspace", [](VtermSession& t) { t.Key(Key::kBackspace); }, "0E08"},
      {"Up", [](VtermSession& t) { t.Key(Key::kUp); }, "4800"},
      {"Home", [](VtermSession& t) { t.Key(Key::kHome); }, "4700"},
      {"End", [](VtermSession& t) { t.Key(Key::kEnd); }, "4F00"},
      {"Delete", [](VtermSession& t) { t.Key(Key::kDelete); }, "5300"},
      {"PageDown", [](VtermSession& t) { t.Key(Key::kPageDown); }, "5100"},
      {"a", [](VtermSession& t) { t.Type("a"); }, "1E61"},
      {"é", [](VtermSession& t) { t.Type("é"); }, "0082"},
      {"Ctrl-C", [](VtermSession& t) { t.Char('c', e2e::kCtrl); }, "2E03"},
      {"SIGINT", [](VtermSession& t) { t.Signal(SIGINT); }, "0000"},
  };
  int count = 0;
  for (const Case& c : cases) {
    c.press(s);
    std::string expected = "key " + std::to_string(++count) + " = " + c.code;
    ASSERT_TRUE(s.WaitForText(demoLineRow(2), kDemoLineColumn, expected)) << c.name << "\n"
                                                                          << s.Dump();
  }
  s.Key(Key::kF10);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
}

// ---- The status window and the terminal -------------------------------------------------------

TEST(StatusJourney, TextsAreCutAtTheInteriorAndTheFooterAppears) {
  VtermSession s(Demo("status"));
  ASSERT_TRUE(s.WaitForText(kProgressRow, kProgressColumn, "Making DISC")) << s.Dump();
  const e2e::WindowPlace& w = kStatusWindow;
  EXPECT_EQ(s.Text(kStatusFrameTopRow, kStatusTitleColumn, 21), "TUNEBOX Status Window");
  EXPECT_EQ(s.Text(kStatusFrameTopRow, kStatusTitleColumn - 1, 1), "═");
  EXPECT_EQ(s.Text(kStatusFrameTopRow, kStatusTitleColumn + 21, 1), "═");
  EXPECT_EQ(s.Text(w.frameTop(), w.frameLeft(), 1), "╒");
  EXPECT_EQ(s.Text(w.frameBottom(), w.frameRight(), 1), "╛");
  EXPECT_EQ(s.Text(kStatusLineRow, kStatusLineColumn, 9), "TUNEBOX: ");
  EXPECT_EQ(s.Text(kStatusLineRow, w.right, 2), "x│") << "cut at window column 78";
  EXPECT_EQ(s.Text(kProgressRow, w.frameRight(), 1), "│");
  EXPECT_EQ(s.Text(w.frameBottom(), w.left, 10), "══════════") << "row 23 is below the interior";
  EXPECT_EQ(s.Text(w.top, w.left, 10), "          ")
      << "writes before the window opened are dropped";
  EXPECT_EQ(s.Cell(kStatusLineRow, kStatusLineColumn).fg, kWhite);
  EXPECT_EQ(s.Cell(kStatusLineRow, kStatusLineColumn).bg, kBlue);
  EXPECT_EQ(s.Cell(kStatusFrameTopRow, kStatusTitleColumn).bg, kCyan);
  EXPECT_EQ(s.Cell(kStatusFrameTopRow, kStatusTitleColumn - 1).fg, kCyan);
  EXPECT_EQ(s.Text(e2e::kBelowScreenRow, w.frameLeft(), 80), std::string(80, ' '));
  s.Key(Key::kEnter);
  ASSERT_TRUE(
      s.WaitForText(kStatusFrameBottomRow, e2e::kStatusFooterColumn, "Finished - Press any key"))
      << s.Dump();
  s.Type("q");
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_EQ(s.Row(kBannerRow), "toolkit demo: status");
  EXPECT_EQ(s.Row(kBannerRow + 1), "second banner line");
  EXPECT_EQ(s.Row(kBannerRow + 2), "status done");
}

TEST(TerminalJourney, TooSmallTerminalIsRefusedBeforeTheScreenStarts) {
  for (auto [rows, columns] : {std::pair{24, 80}, std::pair{25, 79}, std::pair{10, 40}}) {
    e2e::SessionOptions o = Demo("status");
    o.rows = rows;
    o.columns = columns;
    o.separateStderr = true;
    VtermSession s(o);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    EXPECT_EQ(s.ExitStatus(), 1);
    std::string expected = "toolkit_demo: the terminal has " + std::to_string(columns) +
                           " columns and " + std::to_string(rows) +
                           " rows; the screen needs at least 80 x 25\n";
    EXPECT_EQ(s.StderrText(), expected);
    EXPECT_EQ(s.Output().find("\x1b[?1049h"), std::string::npos) << "the screen never started";
  }
}

TEST(TerminalJourney, LargerTerminalShowsTheScreenAtTheTopLeft) {
  e2e::SessionOptions o = Demo("status");
  o.rows = 30;
  o.columns = 100;
  VtermSession s(o);
  ASSERT_TRUE(s.WaitForText(kProgressRow, kProgressColumn, "Making DISC")) << s.Dump();
  EXPECT_EQ(s.Text(kStatusFrameTopRow, kStatusWindow.frameLeft(), 1), "╒");
  EXPECT_EQ(s.Text(kStatusFrameTopRow, kStatusWindow.frameRight(), 2), "╕ ");
  EXPECT_EQ(s.Text(kStatusFrameBottomRow, kStatusWindow.frameRight(), 1), "╛");
  EXPECT_EQ(s.Text(e2e::kBelowScreenRow + 1, kStatusWindow.frameLeft(), 10), std::string(10, ' '));
}

// Below 80 x 25 the terminal shows only a request to make it larger; at 80 x 25 or more the
// screen is drawn again, whole.
TEST(TerminalJourney, ResizeRedrawsTheScreen) {
  VtermSession s(Demo("status"));
  ASSERT_TRUE(s.WaitForText(kProgressRow, kProgressColumn, "Making DISC")) << s.Dump();
  s.Resize(20, 60);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.Row(e2e::kTooSmallRequestRow) == "Make the terminal at least 80 x 25" &&
           t.Row(e2e::kTooSmallRequestRow + 1).empty();
  })) << s.Dump();
  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.Text(kStatusFrameBottomRow, kStatusWindow.frameLeft(), 1) == "╘" &&
           t.Text(kStatusFrameBottomRow, kStatusWindow.frameRight(), 1) == "╛" &&
           t.Text(kStatusLineRow, kStatusWindow.right, 2) == "x│" &&
           t.Text(kProgressRow, kProgressColumn, 11) == "Making DISC" &&
           t.Text(kStatusFrameTopRow, kStatusTitleColumn, 21) == "TUNEBOX Status Window";
  })) << s.Dump();
}

TEST(TerminalJourney, CtrlCEndsAWaitThatReadsNoKeysAndTypedKeysStay) {
  VtermSession s(Demo("interrupt"));
  ASSERT_TRUE(s.WaitForText(demoLineRow(1), kDemoLineColumn, "waiting; Ctrl-C ends the wait"))
      << s.Dump();
  s.Type("x");
  s.Char('c', e2e::kCtrl);
  ASSERT_TRUE(s.WaitForText(demoLineRow(2), kDemoLineColumn, "then key 2D78")) << s.Dump();
  EXPECT_EQ(s.Text(demoLineRow(1), kDemoLineColumn, 11), "interrupted");
  s.Type("q");
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
}

TEST(TerminalJourney, CrashRestoresTheTerminal) {
  VtermSession s(Demo("crash"));
  ASSERT_TRUE(s.WaitForText(demoLineRow(1), kDemoLineColumn, "any key crashes")) << s.Dump();
  s.Type("x");
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 128 + SIGSEGV);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Row(kBannerRow), "toolkit demo: crash");
  EXPECT_EQ(s.Row(kBannerRow + 1), "second banner line");
}

TEST(TerminalJourney, TerminationRestoresTheTerminal) {
  VtermSession s(Demo("keys"));
  ASSERT_TRUE(s.WaitForText(demoLineRow(1), kDemoLineColumn, "press keys")) << s.Dump();
  s.Signal(SIGTERM);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 128 + SIGTERM);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Row(kBannerRow), "toolkit demo: keys");
}

}  // namespace
