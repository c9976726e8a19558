// Entry screens and pick lists run without a terminal, on keys from a script.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/keys.h"
#include "screens/toolkit/layers.h"

namespace {

using namespace toolkit::key;

// Keys still to be delivered, oldest first; global because the key source is a plain function.
std::deque<std::uint16_t> script;
std::uint16_t nextKey() {
  // An exhausted script yields Esc, so a screen that reads more keys than planned quits instead of
  // waiting.
  if (script.empty()) return kEsc;
  std::uint16_t k = script.front();
  script.pop_front();
  return k;
}

class Scripted : public ::testing::Test {
 protected:
  void SetUp() override { toolkit::setKeySourceForTests(nextKey); }
  void TearDown() override {
    // Unread keys are dropped too, or they would reach the next test's screen.
    toolkit::setKeySourceForTests(nullptr);
    script.clear();
  }
  void Keys(std::initializer_list<std::uint16_t> keys) { script.insert(script.end(), keys); }
  void Type(const char* s) {
    for (; *s; ++s) script.push_back(toolkit::keyForCharacter(static_cast<std::uint8_t>(*s)));
  }
};

TEST_F(Scripted, EntryScreenReturnsOnEachExitCommandAndResumes) {
  char artist[512] = "Pink Floyd", title[512] = "The Wall", id[512] = "42";
  EntryScreen screen;
  ASSERT_EQ(screen.initEntryScreen(5, 5, 55, 15, ScreenColours, 11), 0);
  screen.setFieldOptions(efCursorAtEnd | efFirstKeyReplaces | efDisplayOnly);
  screen.setWrapMode(1);
  screen.addTextField("Disc ID", 1, 2, 'X', 1, 18, 15, 80, 0, id);
  // Options count for fields added afterwards, so only Disc ID is display-only and typing starts
  // in Artist.
  screen.clearFieldOptions(efDisplayOnly);
  screen.addTextField("Artist", 2, 2, 'X', 2, 18, 24, 80, 0, artist);
  screen.addTextField("Title", 3, 2, 'X', 3, 18, 24, 80, 0, title);
  ASSERT_EQ(screen.screenStatus(), 0);
  // EntryKeys is global and initEntryKeys keeps mapped keys, so the table is copied here and put
  // back at the end. Only EXPECT checks follow, so a failed one does not skip the restore.
  KeyTable saved = EntryKeys;
  initEntryKeys();
  mapKey(EntryKeys, 202, 1, 0x3C00);
  Type("Yes");
  Keys({0x3C00});
  screen.processScreen();
  EXPECT_EQ(screen.lastCommand(), 202);
  EXPECT_STREQ(artist, "Yes");
  // The second run resumes in Artist; Enter moves on to Title, where the first typed key replaces
  // the old text.
  Keys({kEnter});
  Type("!");
  Keys({kCtrlEnter});
  screen.processScreen();
  EXPECT_EQ(screen.lastCommand(), ccDone);
  EXPECT_STREQ(title, "!");
  EXPECT_STREQ(id, "42");
  screen.eraseScreen();
  screen.doneScreen();
  EntryKeys = saved;
}

TEST_F(Scripted, FieldsOutsideTheWindowFailTheScreen) {
  char buffer[81] = "";
  EntryScreen screen;
  ASSERT_EQ(screen.initEntryScreen(5, 5, 55, 15, ScreenColours, 11), 0);
  // The window is 51 columns wide; 24 columns from column 40 would end at 63.
  screen.addTextField("Wide", 1, 2, 'X', 1, 40, 24, 80, 0, buffer);
  EXPECT_EQ(screen.screenStatus(), kBadFieldCoordinates);
  EntryScreen noWindow;
  EXPECT_EQ(noWindow.initEntryScreen(15, 9, 65, 8, ScreenColours, 11), kBadWindowCoordinates);
  // The window error came first, so adding a field must not replace it.
  noWindow.addTextField("", 1, 5, 'X', 1, 5, 32, 80, 0, buffer);
  EXPECT_EQ(noWindow.screenStatus(), kBadWindowCoordinates);
  ScrollingEntryScreen tall;
  ASSERT_EQ(tall.initEntryScreen(15, 9, 65, 10, ScreenColours, 11), 0);
  tall.addTextField("", 30, 5, 'X', 30, 5, 32, 80, 0, buffer);
  EXPECT_EQ(tall.screenStatus(), 0) << "a scrolling screen's rows reach below its window";
}

// Starting values that no expected call passes: items count from 1 and modes from 0.
int lastItem = 0, lastMode = -1;
void item(int n, int mode, int, char* text) {
  lastItem = n;
  lastMode = mode;
  std::snprintf(text, 512, "Title %02d", n);
}

TEST_F(Scripted, PickListEndsWithTheChosenItemsCallback) {
  PickList list;
  initPickKeys();
  ASSERT_EQ(list.initPickList(35, 10, 70, 20, ScreenColours, 0x0507, 35, 30, item), 0);
  list.setPickSearch();
  list.addShadow(0, 1);
  list.addHeader("Artist", hpTopLeft);
  // Down moves to item 2, Page Down adds the 11 visible rows to reach 13, and Enter chooses it.
  Keys({kDown, kPageDown, kEnter});
  list.processScreen();
  EXPECT_EQ(list.lastCommand(), ccSelect);
  EXPECT_EQ(list.choice(), 13);
  EXPECT_EQ(lastItem, 13);
  EXPECT_EQ(lastMode, kPickChoice);
  auto screen = toolkit::screenModel().compose();
  // The frame lies one cell outside the interior, which puts the header on row 9.
  EXPECT_EQ(screen.get(35, 9).ch, 'A');
  list.eraseScreen();
  EXPECT_EQ(lastItem, 13) << "erasing asks for no text";
  list.doneScreen();
}

}  // namespace
