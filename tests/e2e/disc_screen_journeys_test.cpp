// Journeys on the disc information screen: the real program in an 80 x 25 xterm with a
// disc-list drive, its cells and colours read back, its commands seen through what they do
// to the tables, to the next disc and to the end of the run.
#include <gtest/gtest.h>

#include <ctime>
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

using e2e::DiscEntry;
using e2e::discFieldRow;
using e2e::kAnyColour;
using e2e::kArtistRow;
using e2e::kBlack;
using e2e::kBlue;
using e2e::kCyan;
using e2e::kDarkGrey;
using e2e::kDiscFieldColumn;
using e2e::kDiscIdRow;
using e2e::kDiscPromptColumn;
using e2e::kDiscWindow;
using e2e::kEntryDateRow;
using e2e::Key;
using e2e::kGrey;
using e2e::kStatusLineColumn;
using e2e::kStatusLineRow;
using e2e::kStatusWindow;
using e2e::kTextFieldCells;
using e2e::kTitleRow;
using e2e::kWhite;
using e2e::kYellow;
using e2e::MadeDisc;
using e2e::TuneboxRun;
using e2e::VtermSession;

const MadeDisc kFirst{10, 0};
const MadeDisc kSecond{7, 1};

// A line of the status window below the disc screen, without its trailing blanks.
std::string lineAt(const VtermSession& s, int row) {
  return e2e::trimmed(s.Text(row, e2e::kStatusLineColumn, e2e::kStatusLineCells));
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
         std::to_string(local.tm_year + 1900);
}

std::string repeated(const std::string& glyph, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line += glyph;
  return line;
}

// `text` (UTF-8) followed by blanks to `width` cells.
std::string padded(const std::string& text, int width) {
  int cells = 0;
  for (unsigned char byte : text) cells += (byte & 0xC0) != 0x80 ? 1 : 0;
  return text + std::string(width - cells, ' ');
}

// The press and release of a click as an xterm reports them in SGR form (the form curses
// asks xterm-256color for), to be written with other input in one go: button 0 is the left,
// 2 the right.
std::string SgrClick(int row, int column, int button = 0) {
  std::string at =
      std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row);
  return "\x1b[<" + at + "M\x1b[<" + at + "m";
}

bool CursorAt(const VtermSession& s, int row, int column) {
  return s.CursorRow() == row && s.CursorColumn() == column;
}

// A fresh run on two new discs, waiting on the first one's screen.
class DiscScreen : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(run.waitForDiscScreen(kFirst.discId())) << run.dump(); }
  VtermSession& s() { return run.screen(); }
  std::string Artist() { return s().Text(discFieldRow(2), kDiscFieldColumn, 24); }
  std::string Title() { return s().Text(discFieldRow(3), kDiscFieldColumn, 24); }
  bool WaitCursor(int row, int column) {
    return s().WaitFor([&](const VtermSession& t) { return CursorAt(t, row, column); });
  }
  TuneboxRun run{{kFirst, kSecond}};
};

TEST_F(DiscScreen, ShowsFrameHeaderFooterPromptsAndFields) {
  const e2e::WindowPlace& w = kDiscWindow;
  EXPECT_EQ(s().Text(w.frameTop(), w.frameLeft(), 1), "┌");
  EXPECT_EQ(s().Text(w.frameTop(), w.left, 16), "DISC INFORMATION");
  EXPECT_EQ(s().Text(w.frameTop(), w.left + 16, 35), repeated("─", 35));
  EXPECT_EQ(s().Text(w.frameTop(), w.frameRight(), 1), "┐");
  EXPECT_EQ(s().Text(w.frameBottom(), w.frameLeft(), 1), "└");
  EXPECT_EQ(s().Text(w.frameBottom(), w.left, 46),
            "F1 - SEARCH, F2 - TRACK, F3 - QUIT, F9 - PRINT");
  EXPECT_EQ(s().Text(w.frameBottom(), w.left + 46, 5), repeated("─", 5));
  EXPECT_EQ(s().Text(w.frameBottom(), w.frameRight(), 1), "┘");
  for (int row = w.top; row <= w.bottom; ++row) {
    EXPECT_EQ(s().Text(row, w.frameLeft(), 1), "│") << "row " << row;
    EXPECT_EQ(s().Text(row, w.frameRight(), 1), "│") << "row " << row;
  }

  const DiscEntry entry = e2e::entryFor(kFirst, "", "");
  struct Field {
    int windowRow;
    const char* prompt;
    std::string text;
  } fields[] = {
      {1, "Disc ID", kFirst.discIdText()},
      {2, "Artist", ""},
      {3, "Title", ""},
      {4, "Tracks", std::to_string(entry.tracks)},
      {5, "Min", std::to_string(entry.minutes)},
      {6, "Sec", std::to_string(entry.seconds)},
      {7, "Entry Date", today()},
  };
  for (const Field& f : fields) {
    const int row = discFieldRow(f.windowRow);
    EXPECT_EQ(s().Text(row, kDiscPromptColumn, 16), padded(f.prompt, 16)) << f.prompt;
    EXPECT_EQ(s().Text(row, kDiscFieldColumn, 15), padded(f.text, 15)) << f.prompt;
  }
  EXPECT_TRUE(CursorAt(s(), discFieldRow(2), kDiscFieldColumn)) << "the cursor starts on Artist";
}

TEST_F(DiscScreen, ColoursOfFrameHeaderFieldsAndShadow) {
  const e2e::WindowPlace& w = kDiscWindow;
  const int lastFieldCell = kDiscFieldColumn + kTextFieldCells - 1;
  e2e::expectColours(
      s(),
      {
          {w.frameTop(), w.frameLeft(), kCyan, kBlue, "frame (0x13)"},
          {w.frameTop(), w.left, kWhite, kCyan, "header (0x3F)"},
          {w.frameBottom(), w.left, kWhite, kCyan, "footer (0x3F)"},
          {kDiscIdRow, kDiscPromptColumn, kGrey, kBlue, "display-only prompt (0x17)"},
          {kDiscIdRow, kDiscFieldColumn, kGrey, kBlue, "display-only field (0x17)"},
          {kEntryDateRow, kDiscFieldColumn, kGrey, kBlue, "display-only Entry Date (0x17)"},
          {kArtistRow, kDiscPromptColumn, kGrey, kBlue, "current prompt (0x17)"},
          {kArtistRow, kDiscFieldColumn, kBlue, kCyan, "current field, first cell (0x31)"},
          {kArtistRow, lastFieldCell, kBlue, kCyan, "current field, last of its 24 cells"},
          {kArtistRow, lastFieldCell + 1, kAnyColour, kBlue, "interior after the field"},
          {kTitleRow, kDiscPromptColumn, kGrey, kBlue, "plain prompt (0x17)"},
          {kTitleRow, kDiscFieldColumn, kYellow, kBlue, "plain field (0x1E)"},
          {kTitleRow, lastFieldCell, kYellow, kBlue, "plain field, last cell"},
          {w.row(10), w.column(26), kAnyColour, kBlue, "cleared interior"},
          {kStatusWindow.top, kStatusWindow.left, kWhite, kBlue, "status window beneath (0x1F)"},
      });
  // Kind 0: two columns at the right from the second row down, one row at the bottom from
  // the third column on; the status window's blanks beneath keep their shape.
  for (int row = w.top; row <= w.shadowRow(); ++row) {
    for (int column : {w.shadowColumn(), w.shadowColumn() + 1}) {
      const e2e::CellInfo c = s().Cell(row, column);
      EXPECT_EQ(c.fg, kDarkGrey) << row << "," << column;
      EXPECT_EQ(c.bg, kBlack) << row << "," << column;
      EXPECT_EQ(s().Text(row, column, 1), " ") << row << "," << column;
    }
  }
  for (int column = w.frameLeft() + 2; column <= w.frameRight(); ++column)
    EXPECT_EQ(s().Cell(w.shadowRow(), column).bg, kBlack) << column;
  EXPECT_EQ(s().Cell(w.frameTop(), w.shadowColumn()).bg, kBlue)
      << "no shadow beside the top frame line";
  EXPECT_EQ(s().Cell(w.shadowRow(), w.frameLeft() + 1).bg, kBlue)
      << "the bottom shadow starts two columns in";
  EXPECT_EQ(s().Cell(w.top, w.shadowColumn() + 2).bg, kBlue)
      << "the right shadow is two columns wide";
  EXPECT_EQ(s().Cell(w.shadowRow() + 1, w.column(26)).bg, kBlue)
      << "the bottom shadow is one row deep";
}

TEST_F(DiscScreen, CursorMovesOnlyBetweenArtistAndTitleAndWraps) {
  const int artist = discFieldRow(2), title = discFieldRow(3);
  struct Step {
    Key key;
    int row;
  } steps[] = {
      {Key::kEnter, title}, {Key::kEnter, artist},  // past the last editable field: wraps
      {Key::kTab, title},   {Key::kTab, artist},
      {Key::kUp, title},  // back past the first goes to the last
      {Key::kDown, artist}, {Key::kDown, title},
      {Key::kUp, artist},
  };
  for (const Step& step : steps) {
    s().Key(step.key);
    ASSERT_TRUE(WaitCursor(step.row, kDiscFieldColumn)) << run.dump();
  }
  // A click on a display-only field leaves the cursor where it is (the pointer drawn where
  // the click was tells that it has been read); a click on Title moves it there without
  // ending the screen.
  for (int row : {discFieldRow(1), discFieldRow(5), discFieldRow(7)}) {
    const int column = kDiscFieldColumn + 3;
    s().Click(row, column);
    ASSERT_TRUE(s().WaitFor([&](const VtermSession& t) {
      return t.Text(row, column, 1) == "♦" && CursorAt(t, artist, kDiscFieldColumn);
    })) << row
        << "\n"
        << run.dump();
  }
  s().Click(title, 30);
  ASSERT_TRUE(WaitCursor(title, kDiscFieldColumn)) << run.dump();
  s().MouseMove(25, 80);  // the pointer's own cell would hide a typed character
  s().Type("After click");
  ASSERT_TRUE(s().WaitFor([&](const VtermSession&) {
    return Title() == padded("After click", 24) && CursorAt(s(), title, 33);
  })) << run.dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(kSecond.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  EXPECT_EQ(e2e::storedDisc(run.dir(), kFirst.discId()).title, "After click");
}

// A click and the typing after it in one write, as a quick hand or a slow line sends them:
// the text goes where the click put the cursor.
TEST_F(DiscScreen, ClickAndTypingInOneWriteTypeIntoTheClickedField) {
  const int title = discFieldRow(3);
  s().Raw(SgrClick(title, 30) + "Xyz");
  ASSERT_TRUE(s().WaitFor([&](const VtermSession& t) {
    return t.Text(title, kDiscFieldColumn, 8) == "Xyz     " &&
           CursorAt(t, title, kDiscFieldColumn + 3);
  })) << run.dump();
  EXPECT_EQ(Artist(), padded("", 24));
  s().Key(Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(kSecond.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  const DiscEntry stored = e2e::storedDisc(run.dir(), kFirst.discId());
  EXPECT_EQ(stored.title, "Xyz");
  EXPECT_EQ(stored.artist, "");
}

TEST_F(DiscScreen, LongArtistScrollsSidewaysAndIsKeptWholeUpToEighty) {
  std::string artist;
  for (int i = 0; artist.size() < 85; ++i) artist += static_cast<char>('A' + i % 26);
  s().Type(artist.substr(0, 30));
  ASSERT_TRUE(s().WaitFor([&](const VtermSession&) {
    return Artist() == artist.substr(7, 23) + " " &&
           CursorAt(s(), discFieldRow(2), kDiscFieldColumn + kTextFieldCells - 1);
  })) << run.dump();
  s().Type(artist.substr(30));  // 85 in all: the field takes 80
  s().Key(Key::kEnter);
  ASSERT_TRUE(s().WaitFor([&](const VtermSession&) {
    return Artist() == artist.substr(0, 24) && CursorAt(s(), discFieldRow(3), kDiscFieldColumn);
  })) << run.dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(kSecond.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  EXPECT_EQ(e2e::storedDisc(run.dir(), kFirst.discId()).artist, artist.substr(0, 80));
}

TEST_F(DiscScreen, ShortArtistSearchesNothingAndKeepsTheEdits) {
  for (const char* artist : {"", "Q"}) {
    s().Type(artist);
    s().Key(Key::kF1);
    ASSERT_TRUE(s().WaitForText(kStatusLineRow, kStatusLineColumn, "TUNEBOX: Artist Search Failed"))
        << run.dump();
    ASSERT_TRUE(s().WaitFor([&](const VtermSession&) {
      return Artist() == padded(artist, 24) &&
             s().Text(kDiscWindow.frameTop(), kDiscWindow.left, 16) == "DISC INFORMATION";
    })) << run.dump();
    s().Key(Key::kEnter);  // the screen still takes keys: Title, then back to Artist
    ASSERT_TRUE(WaitCursor(discFieldRow(3), kDiscFieldColumn)) << run.dump();
    s().Key(Key::kEnter);
    ASSERT_TRUE(WaitCursor(discFieldRow(2),
                           kDiscFieldColumn + static_cast<int>(std::string(artist).size())))
        << run.dump();
  }
  s().Key(Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(kSecond.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  EXPECT_EQ(e2e::storedDisc(run.dir(), kFirst.discId()).artist, "Q");
}

TEST_F(DiscScreen, NonAsciiArtistShowsAsTypedIsStoredAsCodePage437AndReadsBack) {
  s().Type("Motörhead");
  ASSERT_TRUE(s().WaitFor([&](const VtermSession&) {
    return Artist() == padded("Motörhead", 24) && CursorAt(s(), discFieldRow(2), 31);
  })) << run.dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(kSecond.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  EXPECT_EQ(e2e::storedDisc(run.dir(), kFirst.discId()).artist, "Mot\x94rhead");
}

TEST(DiscScreenKnownDisc, StoredCodePage437TextReadsBackAsTyped) {
  DiscEntry entry = e2e::entryFor(kFirst, "Mot\x94rhead", "Ace of Spades");
  TuneboxRun run({kFirst}, {entry}, e2e::trackRowsFor(kFirst));
  ASSERT_TRUE(run.waitForDiscScreen(kFirst.discId())) << run.dump();
  VtermSession& s = run.screen();
  EXPECT_EQ(s.Text(discFieldRow(2), kDiscFieldColumn, 10), "Motörhead ");
  EXPECT_EQ(s.Text(discFieldRow(3), kDiscFieldColumn, 14), "Ace of Spades ");
  EXPECT_TRUE(CursorAt(s, discFieldRow(2), kDiscFieldColumn + 9)) << "after the text";
  ASSERT_TRUE(run.quit()) << run.dump();
}

// ---- Exit keys and their commands --------------------------------------------------------

enum class Effect { kSaved, kNotSaved, kPurged, kPrinted, kQuit };

struct ExitCase {
  const char* name;
  std::function<void(VtermSession&)> press;
  Effect effect;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitKey : public ::testing::TestWithParam<ExitCase> {};

// The first disc's Artist is typed, then the key ends the screen. Its command shows in what
// happens next: the typed text saved (4) or not (47, 210, 208, 209), discs without tracks
// purged (208), the catalogue printed (209), or the run over without the next disc (203).
TEST_P(ExitKey, EndsTheScreenWithItsCommand) {
  const ExitCase& c = GetParam();
  const MadeDisc orphan{3, 9};  // catalogued without track rows
  TuneboxRun run({kFirst, kSecond}, {e2e::entryFor(orphan, "Nobody", "No tracks")});
  ASSERT_TRUE(run.waitForDiscScreen(kFirst.discId())) << run.dump();
  run.screen().Type("Typed Artist");
  ASSERT_TRUE(run.screen().WaitForText(discFieldRow(2), kDiscFieldColumn, "Typed Artist"))
      << run.dump();
  c.press(run.screen());
  if (c.effect == Effect::kQuit) {
    ASSERT_TRUE(run.waitForEnd()) << run.dump();
  } else {
    ASSERT_TRUE(run.waitForDiscScreen(kSecond.discId())) << run.dump();
    // F8 and F9 release the disc unsaved, as they always did, and say what was lost on a
    // line of its own below the status line, which keeps what the command reported.
    // After a printout the line first says where it went and how long it is.
    const bool lost = c.effect == Effect::kPurged || c.effect == Effect::kPrinted;
    const std::string note =
        std::string(c.effect == Effect::kPrinted ? "TUNEBOX: Printed 2 discs, 1 page, to PRN; "
                                                 : "TUNEBOX: ") +
        "the Artist typed was not saved";
    EXPECT_TRUE(run.screen().WaitFor([&](const VtermSession& t) {
      return (lineAt(t, e2e::kStatusNoteRow) == note) == lost;
    })) << run.dump();
    if (c.effect == Effect::kPurged) {
      EXPECT_EQ(lineAt(run.screen(), e2e::kStatusLineRow),
                "TUNEBOX: Removed 1 disc without tracks and 0 track rows without a disc")
          << run.dump();
    }
    if (c.effect == Effect::kPrinted) {  // the disc without tracks, printed without them
      EXPECT_EQ(lineAt(run.screen(), e2e::kStatusLineRow), "TUNEBOX: Record was not found")
          << run.dump();
    }
    // The note is of the disc before: it goes when the next disc leaves.
    run.screen().Key(Key::kF3);
    ASSERT_TRUE(run.waitForFinished()) << run.dump();
    EXPECT_EQ(lineAt(run.screen(), e2e::kStatusNoteRow), "") << run.dump();
    EXPECT_EQ(run.pressKeyAndExit(), 0);
  }

  const std::string stored = e2e::storedDisc(run.dir(), kFirst.discId()).artist;
  EXPECT_EQ(stored, c.effect == Effect::kSaved ? "Typed Artist" : "");
  EXPECT_EQ(e2e::storedDisc(run.dir(), orphan.discId()).discId != 0, c.effect != Effect::kPurged);
  EXPECT_EQ(std::filesystem::exists(run.dir() + "/PRN"), c.effect == Effect::kPrinted);
  EXPECT_EQ(e2e::storedDisc(run.dir(), kSecond.discId()).discId != 0, c.effect != Effect::kQuit)
      << "the second disc is entered only when the run goes on";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExitKey,
    ::testing::Values(
        ExitCase{"Esc_4", [](VtermSession& s) { s.Key(Key::kEscape); }, Effect::kSaved},
        ExitCase{"RightClick_4", [](VtermSession& s) { s.Click(10, 30, 3); }, Effect::kSaved},
        ExitCase{"RightClickWithTypingInOneWrite_4",
                 [](VtermSession& s) { s.Raw(SgrClick(10, 30, 2) + "More"); }, Effect::kSaved},
        ExitCase{"CtrlK_CtrlD_47",
                 [](VtermSession& s) {
                   s.Char('k', e2e::kCtrl);
                   s.Char('d', e2e::kCtrl);
                 },
                 Effect::kNotSaved},
        ExitCase{"F3_203", [](VtermSession& s) { s.Key(Key::kF3); }, Effect::kQuit},
        ExitCase{"F8_208", [](VtermSession& s) { s.Key(Key::kF8); }, Effect::kPurged},
        ExitCase{"F9_209", [](VtermSession& s) { s.Key(Key::kF9); }, Effect::kPrinted},
        ExitCase{"F10_210", [](VtermSession& s) { s.Key(Key::kF10); }, Effect::kNotSaved}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
