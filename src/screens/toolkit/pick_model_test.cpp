/*
 * Drives a pick list through handleKey and paint with no terminal, then checks the highlighted
 * item, the first item in view, the command and the painted cells. The item callback logs its
 * arguments in one global vector, which shows when and why a text was asked for. That log outlives
 * a test, so it has to be emptied before the calls of interest.
 */
#include "screens/toolkit/pick_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "screens/toolkit/mouse.h"

namespace {

using namespace toolkit::key;
using toolkit::CellGrid;
using toolkit::PickModel;
using toolkit::Rect;

struct Call {
  int item, mode, state;
};
std::vector<Call> calls;

const char* const kNames[12] = {"apple", "Banana", "cherry", "Avocado", "date", "Blueberry",
                                "elder", "fig",    "grape",  "apricot", "kiwi", "lime"};

// A free function, since PickItemText is a bare pointer without context. Items count from 1, so
// item 1 reads kNames[0].
void names(int item, int mode, int state, char* text) {
  calls.push_back({item, mode, state});
  std::snprintf(text, 512, "%s", kNames[(item - 1) % 12]);
}

class TwelveItems : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    list.setSearch(true);
  }
  bool Press(std::uint16_t k) { return list.handleKey(table, k); }
  void Paint() {
    CellGrid g(interior);
    list.paint(g, 0x1E, 0x3E);
  }
  // Declared before list, whose initialiser reads it: members are built in declaration order.
  Rect interior{35, 10, 70, 20};  // 11 rows
  KeyTable table{};
  PickModel list{interior, 35, 12, names};
};

TEST_F(TwelveItems, PaintingAsksForEachVisibleItem) {
  Paint();
  ASSERT_EQ(calls.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(calls[static_cast<std::size_t>(i)].item, i + 1);
    EXPECT_EQ(calls[static_cast<std::size_t>(i)].mode, kPickDisplay);
    EXPECT_EQ(calls[static_cast<std::size_t>(i)].state, i == 0 ? 1 : 0);
  }
}

TEST_F(TwelveItems, ElevenRowsScroll) {
  // Each step goes on from the previous one. A page is 11 items, so Page Up takes 12 to 1 and Page
  // Down takes 1 to 12, where the last item leaves top at 2.
  struct Step {
    std::uint16_t key;
    int current, top;
  } steps[] = {{kDown, 2, 1}, {kEnd, 12, 2},      {kDown, 12, 2}, {kPageUp, 1, 1},
               {kUp, 1, 1},   {kPageDown, 12, 2}, {kHome, 1, 1}};
  for (const Step& s : steps) {
    Press(s.key);
    EXPECT_EQ(list.current(), s.current) << std::hex << s.key;
    EXPECT_EQ(list.top(), s.top) << std::hex << s.key;
  }
}

TEST_F(TwelveItems, TypedLetterFindsTheNextItemStartingWithItInAnyCase) {
  // The search begins after the current item and wraps: from apple (1), 'a' gives Avocado (4),
  // then apricot (10), then apple again. Nothing begins with 'z', so the highlight stays on 2.
  struct Step {
    char letter;
    int current;
  } steps[] = {{'a', 4}, {'A', 10}, {'a', 1}, {'b', 2}, {'b', 6}, {'b', 2}, {'z', 2}, {'L', 12}};
  for (const Step& s : steps) {
    Press(toolkit::keyForCharacter(static_cast<std::uint8_t>(s.letter)));
    EXPECT_EQ(list.current(), s.current) << s.letter;
  }
}

TEST_F(TwelveItems, ChoiceCallsTheCallbackForTheChosenItemLast) {
  Press(kDown);
  Press(kDown);
  calls.clear();
  EXPECT_TRUE(Press(kEnter));
  EXPECT_EQ(list.lastCommand(), ccSelect);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].item, 3);
  EXPECT_EQ(calls[0].mode, kPickChoice);
}

TEST_F(TwelveItems, EscRightButtonAndMappedKeysEndTheList) {
  EXPECT_TRUE(Press(kEsc));
  EXPECT_EQ(list.lastCommand(), ccQuit);
  EXPECT_TRUE(Press(kMouseRightKey));
  EXPECT_EQ(list.lastCommand(), ccQuit);
  mapKey(table, 209, 1, 0x4300);
  EXPECT_TRUE(Press(0x4300));
  EXPECT_EQ(list.lastCommand(), 209);
}

TEST_F(TwelveItems, ClickMovesAndAClickOnTheHighlightChooses) {
  // The interior starts at row 10 and top is 1, so row 14 holds item 5.
  toolkit::setMouseClickForTests(40, 14);
  EXPECT_FALSE(Press(kMouseLeftKey));
  EXPECT_EQ(list.current(), 5);
  toolkit::setMouseClickForTests(40, 21);  // below the list
  EXPECT_FALSE(Press(kMouseLeftKey));
  EXPECT_EQ(list.current(), 5);
  calls.clear();
  toolkit::setMouseClickForTests(60, 14);
  EXPECT_TRUE(Press(kMouseLeftKey));
  EXPECT_EQ(list.lastCommand(), ccSelect);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().item, 5);
  EXPECT_EQ(calls.back().mode, kPickChoice);
}

TEST(ShortList, RowsBelowTheLastItemStayBlankAndTextsAreCutToTheItemWidth) {
  calls.clear();
  // Three rows for two items of four characters: "Bana" fills columns 35 to 38 and row 12 has no
  // item.
  PickModel list(Rect{35, 10, 70, 12}, 4, 2, names);
  CellGrid g(Rect{35, 10, 70, 12});
  list.paint(g, 0x1E, 0x3E);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(g.get(35, 10), (toolkit::Cell{'a', 0x3E}));
  EXPECT_EQ(g.get(70, 10), (toolkit::Cell{' ', 0x3E})) << "the highlight spans the row";
  EXPECT_EQ(g.get(38, 11), (toolkit::Cell{'a', 0x1E}));
  EXPECT_EQ(g.get(39, 11), (toolkit::Cell{' ', 0x1E})) << "Banana cut to 4";
  EXPECT_EQ(g.get(35, 12), (toolkit::Cell{' ', 0x1E}));
}

}  // namespace
