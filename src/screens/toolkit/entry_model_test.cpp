/*
 * Drives an entry screen's model with key codes alone and checks the texts, cursor, scrolling and
 * painted cells. Each fixture gives the model pointers to its own character arrays, so an edit
 * shows directly in them and a test can change them between runs. Fields are added first, then
 * resume() places the cursor; after that keys go through handleKey, which returns true when a key
 * ends the screen, and lastCommand tells which command did. Cells are addressed in screen
 * coordinates, while field rows and columns count from 1 inside the window.
 */
#include "screens/toolkit/entry_model.h"
#include "screens/toolkit/mouse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace toolkit::key;
using toolkit::Cell;
using toolkit::CellGrid;
using toolkit::EntryField;
using toolkit::EntryModel;
using toolkit::Rect;

constexpr std::uint32_t kDiscOptions = efCursorAtEnd | efFirstKeyReplaces | efMouseExit;

// The disc screen's layout: interior (5,5)-(55,15), Disc ID display-only, Artist and Title
// editable (24 wide), Tracks display-only; maximum length 80.
class DiscLikeScreen : public ::testing::Test {
 protected:
  // Field index i sits on row i + 1. Column 18 in a window starting at x = 5 is screen x 5 + 18 -
  // 1 = 22, and row 2 is y 6; the coordinates in the tests below follow from this.
  void SetUp() override {
    std::strcpy(text[0], "1234567");
    std::strcpy(text[1], "Pink Floyd");
    std::strcpy(text[2], "The Wall");
    std::strcpy(text[3], "26");
    const char* prompts[4] = {"Disc ID", "Artist", "Title", "Tracks"};
    for (int i = 0; i < 4; ++i) {
      EntryField f;
      f.prompt = prompts[i];
      f.promptRow = f.row = i + 1;
      f.promptColumn = 2;
      f.column = 18;
      f.width = (i == 1 || i == 2) ? 24 : 15;
      f.maxLength = 80;
      f.buffer = text[i];
      f.options = kDiscOptions | ((i == 0 || i == 3) ? efDisplayOnly : 0);
      model.addField(f);
    }
    model.addText({"fixed", 6, 2});
    model.setWrapMode(1);
    model.resume();
  }
  bool Press(std::uint16_t k) { return model.handleKey(table, k); }
  void Type(const std::string& s) {
    for (char c : s) Press(toolkit::keyForCharacter(static_cast<std::uint8_t>(c)));
  }
  // Paints the whole model into a fresh grid, so it shows what the operator would see, not the
  // buffer. The row counts from 1 and the field index from 0, hence row - 1.
  std::string Shown(int row) {  // the field's 24 (or 15) cells as painted
    CellGrid g(interior);
    model.paint(g, toolkit::entryAttributes(ScreenColours));
    const EntryField& f = model.fields()[static_cast<std::size_t>(row - 1)];
    std::string s;
    for (int i = 0; i < f.width; ++i)
      s += static_cast<char>(g.get(interior.x1 + f.column - 1 + i, interior.y1 + row - 1).ch);
    return s;
  }
  Rect interior{5, 5, 55, 15};
  char text[4][512] = {};
  KeyTable table{};
  // Must stay below interior, which its initializer reads, and below text, whose arrays its fields
  // point into: members are built in this order and destroyed in reverse.
  EntryModel model{interior, false};
};

// "Pink Floyd" has 10 characters, so the cursor stands at x = 22 + 10 = 32.
TEST_F(DiscLikeScreen, StartsOnTheFirstEditableFieldWithTheCursorAfterItsText) {
  EXPECT_EQ(model.currentField(), 1);
  EXPECT_EQ(model.cursorPosition(), 10);
  int x = 0, y = 0;
  ASSERT_TRUE(model.cursorCell(&x, &y));
  EXPECT_EQ(x, 32);
  EXPECT_EQ(y, 6);
}

TEST_F(DiscLikeScreen, FirstTypedCharacterReplacesTheText) {
  Type("Yes");
  EXPECT_STREQ(text[1], "Yes");
  Press(kEnter);
  // Takes the last "l" off "The Wall"; the "l" typed next puts it back. Had replacing still been
  // in force, the text would be just "l".
  Press(kBackspace);  // a first key that is no character keeps the text
  Type("l");
  EXPECT_STREQ(text[2], "The Wall");
}

TEST_F(DiscLikeScreen, MovingInsideTheFieldFirstKeepsTheText) {
  Press(kHome);
  Type("The ");
  EXPECT_STREQ(text[1], "The Pink Floyd");
}

// The steps build on each other. Only fields 1 and 2 can be entered, so Enter on 2 wraps past 3
// and 0 to 1, and Up on 1 wraps back to 2.
TEST_F(DiscLikeScreen, DisplayOnlyFieldsAreSkippedAndMovesWrap) {
  struct Step {
    std::uint16_t key;
    int field;
  } steps[] = {{kEnter, 2}, {kEnter, 1}, {kUp, 2},      {kShiftTab, 1},
               {kTab, 2},   {kDown, 1},  {kCtrlEnd, 2}, {kCtrlHome, 1}};
  for (const Step& s : steps) {
    EXPECT_FALSE(Press(s.key));
    EXPECT_EQ(model.currentField(), s.field) << std::hex << s.key;
  }
}

TEST_F(DiscLikeScreen, WithoutWrapTheMovesStopAtTheEdges) {
  model.setWrapMode(0);
  Press(kUp);
  EXPECT_EQ(model.currentField(), 1);
  Press(kDown);
  Press(kDown);
  EXPECT_EQ(model.currentField(), 2);
}

TEST_F(DiscLikeScreen, LongTextScrollsSidewaysAndShowsItsStartWhenLeft) {
  std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  Type(typed);
  // 30 characters put the cursor at position 30; keeping it in the last of 24 cells needs an
  // offset of 30 - 23 = 7. That leaves 23 characters and one blank cell under the cursor.
  EXPECT_EQ(model.scrollOffset(), 7);
  EXPECT_EQ(Shown(2), typed.substr(7) + " ");
  Press(kHome);
  EXPECT_EQ(Shown(2), typed.substr(0, 24));
  Press(kEnd);
  Press(kEnter);
  EXPECT_EQ(Shown(2), typed.substr(0, 24));
  EXPECT_EQ(Shown(3), "The Wall" + std::string(16, ' '));
}

TEST_F(DiscLikeScreen, AFullFieldRefusesMoreAndKeepsItsTerminator) {
  Type(std::string(90, 'm'));
  EXPECT_EQ(std::strlen(text[1]), 80u);
  int x = 0, y = 0;
  ASSERT_TRUE(model.cursorCell(&x, &y));
  EXPECT_EQ(x, 22 + 23) << "the cursor rests on the last character";
  Press(kBackspace);
  EXPECT_EQ(std::strlen(text[1]), 79u);
}

TEST_F(DiscLikeScreen, EditingKeys) {
  // Two steps left of the end, position 10, is position 8, between "o" and "y".
  Press(kLeft);
  Press(kLeft);
  Press(kBackspace);  // deletes the "o" before the cursor
  EXPECT_STREQ(text[1], "Pink Flyd");
  Press(kDelete);
  EXPECT_STREQ(text[1], "Pink Fld");
  Press(kInsert);  // overtype
  // The cursor is at 7: X overwrites the "d" and Y, now past the end, extends the text.
  Type("XY");
  EXPECT_STREQ(text[1], "Pink FlXY");
  Press(kCtrlLeft);
  EXPECT_EQ(model.cursorPosition(), 5);
  Press(kCtrlY);
  EXPECT_STREQ(text[1], "");
}

// A character that takes the place of the one just typed (its letter and an accent that
// came apart) changes that character, in insert and overtype mode alike, however full the
// field; after any other key it is typed as it stands.
TEST_F(DiscLikeScreen, ACharacterReplacingThePreviousChangesTheOneJustTyped) {
  const std::uint16_t eAcute = toolkit::keyReplacingPrevious(0x82);
  Type("Cafe");
  Press(eAcute);
  EXPECT_STREQ(text[1], "Caf\x82");
  EXPECT_EQ(model.cursorPosition(), 4);
  Press(kHome);
  Press(kInsert);  // overtype
  Type("e");
  Press(eAcute);
  // The literal is split because a hex escape takes every hex digit that follows, and "a" and "f"
  // are hex digits.
  EXPECT_STREQ(text[1], "\x82" "af\x82");
  Press(kInsert);  // insert again
  Press(kLeft);
  Press(eAcute);  // nothing was just typed: it is typed
  EXPECT_STREQ(text[1], "\x82\x82" "af\x82");
  Press(kCtrlY);
  Type(std::string(79, 'm') + "e");
  Press(eAcute);  // the field is full: its last character takes the accent
  EXPECT_EQ(text[1][79], '\x82');
  EXPECT_EQ(std::strlen(text[1]), 80u);
}

TEST_F(DiscLikeScreen, ExitCommandsEndTheScreenAndTheNextRunResumes) {
  mapKey(table, 201, 1, 0x3B00);
  Type("Yes");
  EXPECT_TRUE(Press(0x3B00));
  EXPECT_EQ(model.lastCommand(), 201);
  std::strcpy(text[1], "Y");  // the caller changed the text meanwhile
  model.resume();
  EXPECT_EQ(model.currentField(), 1);
  EXPECT_EQ(model.cursorPosition(), 1);
  // Appends to "Y", since resuming after an exit does not make the first key replace the text
  // again; otherwise the result would be "es".
  Type("es");
  EXPECT_STREQ(text[1], "Yes");
  EXPECT_TRUE(Press(kEsc));
  EXPECT_EQ(model.lastCommand(), ccQuit);
  Press(kCtrlK);
  EXPECT_TRUE(Press(kCtrlQ));
  EXPECT_EQ(model.lastCommand(), ccDone);
  EXPECT_STREQ(text[1], "Yes") << "Ctrl-K typed nothing";
}

TEST_F(DiscLikeScreen, ClickMovesToAnEditableField) {
  struct Click {
    // A click that hits no editable field leaves the current one, so some rows expect the field
    // reached before. The cells x = 22 and x = 45 are the first and last of a 24-wide field; 21
    // and 46 just miss it.
    int x, y, field;
  } clicks[] = {{25, 7, 2}, {25, 5, 2}, {40, 12, 2}, {21, 6, 2},
                {22, 6, 1}, {45, 7, 2}, {46, 7, 2}};
  for (const Click& c : clicks) {
    toolkit::setMouseClickForTests(c.x, c.y);
    EXPECT_FALSE(Press(kMouseLeftKey));
    EXPECT_EQ(model.currentField(), c.field) << c.x << "," << c.y;
  }
}

TEST_F(DiscLikeScreen, PaintsPromptsAndTextsInTheirPairs) {
  CellGrid g(interior);
  model.paint(g, toolkit::entryAttributes(ScreenColours));
  // The parentheses around Cell are needed: braces do not shield their comma from the macro's
  // argument list.
  EXPECT_EQ(g.get(6, 5), (Cell{'D', 0x17}));   // display-only prompt, pair 8
  EXPECT_EQ(g.get(22, 5), (Cell{'1', 0x17}));  // display-only text, pair 11
  EXPECT_EQ(g.get(6, 6), (Cell{'A', 0x17}));   // current prompt, pair 7
  EXPECT_EQ(g.get(22, 6), (Cell{'P', 0x31}));  // current text, pair 10
  EXPECT_EQ(g.get(45, 6), (Cell{' ', 0x31}));  // the whole width
  EXPECT_EQ(g.get(46, 6), (Cell{' ', 0x1E}));
  EXPECT_EQ(g.get(22, 7), (Cell{'T', 0x1E}));  // plain text, pair 9
  EXPECT_EQ(g.get(6, 10), (Cell{'f', 0x1E}));  // fixed text, pair 0
}

// A scrolling screen: 30 one-field rows in a window of 14.
class ScrollingScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 30; ++i) {
      std::snprintf(titles[i], sizeof titles[i], "Song %d", i + 1);
      EntryField f;
      f.promptRow = f.row = i + 1;
      f.promptColumn = f.column = 5;
      f.width = 32;
      f.maxLength = 80;
      f.buffer = titles[i];
      f.options = efCursorAtEnd | efFirstKeyReplaces;
      model.addField(f);
    }
    model.setWrapMode(1);
    model.resume();
  }
  bool Press(std::uint16_t k) { return model.handleKey(table, k); }
  // Room for the maximum length of 80 and the terminator.
  char titles[30][81] = {};
  KeyTable table{};
  EntryModel model{Rect{15, 9, 65, 22}, true};
};

TEST_F(ScrollingScreen, TheWindowFollowsTheCursor) {
  struct Step {
    std::uint16_t key;
    int repeat, field, top, cursorRow;
  } steps[] = {
      {kDown, 13, 13, 0, 22}, {kDown, 1, 14, 1, 22},      {kDown, 1, 15, 2, 22},
      {kUp, 3, 12, 2, 19},    {kPageDown, 1, 26, 13, 22}, {kEnter, 4, 0, 0, 9},
      {kUp, 1, 29, 16, 22},   {kPageUp, 1, 15, 15, 9},
  };
  // The cursor's line is 9 + field - top. Page Down from field 12 goes 14 on to 26, and the top
  // becomes 26 - 13 = 13, just enough to show it on the last line. Page Up from 29 goes to 15,
  // above the old top of 16, so 15 becomes the top line.
  for (const Step& s : steps) {
    for (int i = 0; i < s.repeat; ++i) Press(s.key);
    EXPECT_EQ(model.currentField(), s.field) << std::hex << s.key;
    EXPECT_EQ(model.topRow(), s.top) << std::hex << s.key;
    int x = 0, y = 0;
    ASSERT_TRUE(model.cursorCell(&x, &y));
    EXPECT_EQ(y, s.cursorRow) << std::hex << s.key;
  }
}

TEST_F(ScrollingScreen, RowsBelowTheWindowAreNotPainted) {
  // One cell larger than the window on each side, so that a row painted just below it, at y = 23,
  // would be caught.
  CellGrid g(Rect{14, 8, 66, 23});
  model.paint(g, toolkit::entryAttributes(ScreenColours));
  EXPECT_EQ(g.get(19, 22).ch, 'S');
  EXPECT_EQ(g.get(25, 22).ch, '4');  // "Song 14"
  EXPECT_EQ(g.get(19, 23), Cell{}) << "row 15 lies below the window";
}

}  // namespace
