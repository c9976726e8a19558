// Windows without a terminal: what they put on the toolkit's screen model.
#include <gtest/gtest.h>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/layers.h"

namespace {

using toolkit::Cell;

Window StaticWindow;  // constructed before main, as the status window is

Cell At(int x, int y) { return toolkit::screenModel().compose().get(x, y); }

std::string TextAt(int x, int y, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(At(x + i, y).ch);
  return s;
}

class StatusLikeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(w.initWindow(2, 2, 79, 23, StatusColours, wFramed | wClear), 0);
    w.setFrameChars(0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3);
    w.addHeader("TUNEBOX Status Window", hpTopCentre);
    w.drawWindow();
  }
  void TearDown() override { w.doneWindow(); }
  Window w;
};

TEST(StaticWindowTest, WritesBeforeOpeningAndAfterDoneAreDiscarded) {
  EXPECT_FALSE(StaticWindow.isOpen());
  StaticWindow.writeWindowText("lost", 1, 1);
  StaticWindow.drawWindow();
  StaticWindow.eraseWindow();
  EXPECT_EQ(At(2, 2), Cell{});
  ASSERT_EQ(StaticWindow.initWindow(2, 2, 79, 23, StatusColours, 3), 0);
  EXPECT_TRUE(StaticWindow.isOpen());
  StaticWindow.doneWindow();
  EXPECT_FALSE(StaticWindow.isOpen());
  StaticWindow.writeWindowText("lost", 1, 1);
  EXPECT_EQ(At(2, 2), Cell{});
}

TEST_F(StatusLikeWindow, FrameTitleAndInteriorInTheirColours) {
  EXPECT_EQ(At(1, 1), (Cell{0xD5, 0x13}));
  EXPECT_EQ(At(80, 1), (Cell{0xB8, 0x13}));
  EXPECT_EQ(At(1, 24), (Cell{0xD4, 0x13}));
  EXPECT_EQ(At(80, 24), (Cell{0xBE, 0x13}));
  EXPECT_EQ(At(40, 24), (Cell{0xCD, 0x13}));
  EXPECT_EQ(At(1, 12), (Cell{0xB3, 0x13}));
  EXPECT_EQ(TextAt(30, 1, 21), "TUNEBOX Status Window");
  EXPECT_EQ(At(30, 1).attr, 0x3F);
  EXPECT_EQ(At(40, 12), (Cell{' ', 0x1F}));
  EXPECT_EQ(At(40, 25), Cell{}) << "row 25 is not covered";
}

TEST_F(StatusLikeWindow, TextIsCutAtTheRightEdgeAndSilentOutsideTheInterior) {
  std::string longText(100, 'x');
  w.writeWindowText(longText.c_str(), 20, 2);
  EXPECT_EQ(At(3, 21), (Cell{'x', 0x1F}));
  EXPECT_EQ(At(79, 21), (Cell{'x', 0x1F}));
  EXPECT_EQ(At(80, 21), (Cell{0xB3, 0x13}));
  EXPECT_EQ(At(2, 21), (Cell{' ', 0x1F}));
  for (auto [row, column] : {std::pair{23, 1}, std::pair{0, 1}, std::pair{1, 79}, std::pair{1, 0}})
    w.writeWindowText("zzz", row, column);
  EXPECT_EQ(At(2, 24).ch, 0xCD);
  EXPECT_EQ(At(2, 1).ch, 0xCD);
  for (int x = 2; x <= 79; ++x) EXPECT_NE(At(x, 2).ch, 'z');
}

TEST_F(StatusLikeWindow, TextKeepsTheAttributesOnScreen) {
  w.writeWindowText("Making DISC", 5, 20);
  EXPECT_EQ(At(21, 6), (Cell{'M', 0x1F}));
  w.writeWindowText("       ", 5, 20);
  EXPECT_EQ(At(21, 6), (Cell{' ', 0x1F}));
}

TEST_F(StatusLikeWindow, BottomHeaderAppearsWithDrawFrame) {
  w.addHeader("Finished - Press any key", hpBottomCentre);
  w.drawFrame();
  EXPECT_EQ(TextAt(29, 24, 24), "Finished - Press any key");
  EXPECT_EQ(At(29, 24).attr, 0x3F);
  w.addHeader("Other", hpBottomCentre);  // a header replaces the one at its position
  EXPECT_EQ(TextAt(38, 24, 5), "Other");
  EXPECT_EQ(At(29, 24).ch, 0xCD);
}

TEST_F(StatusLikeWindow, AWindowOnTopIsErasedWithoutATrace) {
  w.writeWindowText("under the list", 10, 40);
  Window top;
  ASSERT_EQ(top.initWindow(35, 10, 70, 20, ScreenColours, 0x0507), 0);
  top.addShadow(0, 1);
  top.drawWindow();
  EXPECT_EQ(At(34, 9), (Cell{0xD5, 0x13}));
  EXPECT_EQ(At(41, 11), (Cell{' ', 0x1E}));
  EXPECT_EQ(At(72, 12), (Cell{0xDB, 0x08}));
  EXPECT_EQ(At(50, 22), (Cell{0xDF, 0x08}));
  w.writeWindowText("covered", 15, 40);  // goes into the status window, under the list
  EXPECT_EQ(At(41, 16).ch, ' ');
  top.eraseWindow();
  EXPECT_EQ(TextAt(41, 11, 14), "under the list");
  EXPECT_EQ(TextAt(41, 16, 7), "covered");
  EXPECT_EQ(At(72, 12), (Cell{' ', 0x1F}));
  top.doneWindow();
}

TEST_F(StatusLikeWindow, KindZeroShadowKeepsTheGlyphsBeneath) {
  w.writeWindowText("abcdefghij", 10, 55);  // screen row 11 from column 56
  Window top;
  ASSERT_EQ(top.initWindow(5, 5, 55, 15, ScreenColours, 11), 0);
  top.setFrameChars(0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3);
  top.setExplode(15);  // no terminal: no pause, the window simply appears
  top.addShadow(0, 0);
  top.addHeader("DISC INFORMATION", hpTopLeft);
  top.drawWindow();
  EXPECT_EQ(At(4, 4), (Cell{0xDA, 0x13}));
  EXPECT_EQ(TextAt(5, 4, 16), "DISC INFORMATION");
  EXPECT_EQ(At(56, 11), (Cell{0xB3, 0x13}));
  EXPECT_EQ(At(57, 11), (Cell{'b', 0x08}));
  EXPECT_EQ(At(58, 11), (Cell{'c', 0x08}));
  EXPECT_EQ(At(59, 11), (Cell{'d', 0x1F}));
  EXPECT_EQ(At(5, 17), (Cell{' ', 0x1F}));
  EXPECT_EQ(At(6, 17), (Cell{' ', 0x08}));
  top.doneWindow();
  EXPECT_EQ(At(57, 11), (Cell{'b', 0x1F}));
}

TEST(WindowGeometry, BadCoordinatesAreRefused) {
  Window w;
  EXPECT_EQ(w.initWindow(15, 9, 65, 8, ScreenColours, 11), kBadWindowCoordinates);
  EXPECT_FALSE(w.isOpen());
  EXPECT_EQ(w.initWindow(1, 1, 80, 25, ScreenColours, 1), kBadWindowCoordinates);
  EXPECT_EQ(w.initWindow(1, 1, 80, 25, ScreenColours, 0), 0);
}

}  // namespace
