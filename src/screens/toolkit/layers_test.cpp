/*
 * Checks the window arithmetic against cell counts and positions worked out by hand, then paints
 * small stacks of layers and reads single cells back. The composing tests use a ScreenModel of
 * their own, so the shared one stays untouched. Cells just inside and just outside each edge are
 * probed, since an error of one column is the likely mistake in inclusive rectangles.
 */
#include "screens/toolkit/layers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using toolkit::Cell;
using toolkit::CellGrid;
using toolkit::Layer;
using toolkit::Rect;

// A frame adds one cell on each side, so a framed interior may reach from 2,2 to 79,24 at most,
// while an unframed one may fill 1,1 to 80,25.
TEST(Layout, WindowsMustFitTheScreenFrameIncluded) {
  struct Case {
    Rect interior;
    bool framed, fits;
  } cases[] = {
      {{2, 2, 79, 23}, true, true},    // the status window
      {{5, 5, 55, 15}, true, true},    // the disc screen
      {{15, 9, 65, 9}, true, true},    // a track screen of one track
      {{15, 9, 65, 8}, true, false},   // no track: the last row above the first
      {{35, 10, 70, 20}, true, true},  // the artist list
      {{1, 2, 79, 23}, true, false},   // frame off the left edge
      {{2, 2, 80, 23}, true, false},  {{2, 2, 79, 24}, true, true},  // the frame on row 25
      {{2, 2, 79, 25}, true, false},  {{1, 1, 80, 25}, false, true}, {{1, 1, 81, 25}, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolkit::fitsScreen(c.interior, c.framed), c.fits)
        << c.interior.x1 << "," << c.interior.y1 << "-" << c.interior.x2 << "," << c.interior.y2;
}

TEST(Layout, KindZeroShadowIsTwoColumnsRightAndOneRowBelow) {
  Rect outer{4, 4, 56, 16};  // the disc screen's frame
  auto cells = toolkit::shadowCells(outer, toolkit::kShadeShadow);
  // Rows 5 to 17 make 13 cells in each of two columns, and columns 6 to 56 make 51 below. The
  // count is needed beside the loop, which would not notice a missing cell.
  EXPECT_EQ(cells.size(), 13u * 2 + 51u);
  for (const auto& c : cells) {
    bool right = (c.x == 57 || c.x == 58) && c.y >= 5 && c.y <= 17;
    bool bottom = c.y == 17 && c.x >= 6 && c.x <= 56;
    EXPECT_TRUE(right || bottom) << c.x << "," << c.y;
    EXPECT_EQ(c.block, 0);
  }
}

TEST(Layout, KindOneShadowIsABlockColumnAndAHalfBlockRow) {
  Rect outer{34, 9, 71, 21};  // the artist list's frame
  auto cells = toolkit::shadowCells(outer, toolkit::kBlockShadow);
  int blocks = 0, halves = 0;
  for (const auto& c : cells) {
    if (c.block == 0xDB) {
      ++blocks;
      EXPECT_EQ(c.x, 72);
      EXPECT_TRUE(c.y >= 10 && c.y <= 21);
    } else {
      ++halves;
      EXPECT_EQ(c.block, 0xDF);
      EXPECT_EQ(c.y, 22);
      EXPECT_TRUE(c.x >= 35 && c.x <= 72);
    }
  }
  // Rows 10 to 21 give 12 full blocks; columns 35 to 72 give 38 half blocks, the corner at column
  // 72 among them.
  EXPECT_EQ(blocks, 12);
  EXPECT_EQ(halves, 38);
}

TEST(Layout, ShadowsStopAtTheScreenEdge) {
  // A full-screen window has its whole shadow off the screen.
  EXPECT_TRUE(toolkit::shadowCells(Rect{1, 1, 80, 25}, toolkit::kShadeShadow).empty());
  auto cells = toolkit::shadowCells(Rect{1, 1, 79, 24}, toolkit::kShadeShadow);
  for (const auto& c : cells) EXPECT_TRUE(c.x <= 80 && c.y <= 25);
  // Column 80 keeps its 24 cells in rows 2 to 25, column 81 is dropped, and row 25 keeps columns 3
  // to 79, which is 77.
  EXPECT_EQ(cells.size(), 24u + 77u);
}

TEST(Layout, ExplodingGrowsFromTheCentreToTheWindow) {
  for (Rect outer : {Rect{4, 4, 56, 16}, Rect{14, 8, 66, 10}, Rect{1, 1, 80, 25}}) {
    auto steps = toolkit::explodeSteps(outer);
    ASSERT_FALSE(steps.empty());
    // The last step must be exactly the window, or the effect would end on a wrong frame.
    EXPECT_EQ(steps.back(), outer);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_GE(steps[i].x1, outer.x1);
      EXPECT_LE(steps[i].x2, outer.x2);
      EXPECT_GE(steps[i].y1, outer.y1);
      EXPECT_LE(steps[i].y2, outer.y2);
      // Neither side may shrink between steps; a side may stay the same.
      if (i > 0) {
        EXPECT_GE(steps[i].width(), steps[i - 1].width());
        EXPECT_GE(steps[i].height(), steps[i - 1].height());
      }
    }
  }
  // The frame is 53 x 13, and half of the shorter side, rounded up, is 7.
  EXPECT_EQ(toolkit::explodeSteps(Rect{4, 4, 56, 16}).size(), 7u);
}

TEST(Layout, HeaderPositions) {
  Rect status{1, 1, 80, 24};
  // Half of the 59 spare columns is 29, counted from column 1.
  EXPECT_EQ(toolkit::headerColumn(status, 3, 21), 30);  // "TUNEBOX Status Window"
  EXPECT_EQ(toolkit::headerColumn(status, 6, 24), 29);  // "Finished - Press any key"
  Rect disc{4, 4, 56, 16};
  EXPECT_EQ(toolkit::headerColumn(disc, 2, 16), 5);
  EXPECT_EQ(toolkit::headerColumn(disc, 5, 46), 5);
  // Ten characters from column 46 end at 55, and the corner is at 56.
  EXPECT_EQ(toolkit::headerColumn(disc, 4, 10), 46);  // ends beside the right corner
  EXPECT_EQ(toolkit::headerColumn(disc, 7, 10), 46);
  EXPECT_EQ(toolkit::headerRow(disc, 2), 4);
  EXPECT_EQ(toolkit::headerRow(disc, 4), 4);
  EXPECT_EQ(toolkit::headerRow(disc, 5), 16);
  EXPECT_EQ(toolkit::headerRow(disc, 7), 16);
}

TEST(Grid, TextIsCutAtTheLastColumnAndCanKeepTheAttributes) {
  CellGrid g(Rect{1, 1, 10, 2}, Cell{' ', 0x1F});
  // Columns 8, 9 and 10 take "abc"; the rest is cut.
  g.putTextKeepAttr(8, 1, "abcdef", 10);
  EXPECT_EQ(g.get(8, 1), (Cell{'a', 0x1F}));
  EXPECT_EQ(g.get(10, 1), (Cell{'c', 0x1F}));
  // The limit of column 2 holds although the grid goes on to column 10, so the 'z' is not written.
  g.putText(1, 2, "xyz", 0x4F, 2);
  EXPECT_EQ(g.get(2, 2), (Cell{'y', 0x4F}));
  EXPECT_EQ(g.get(3, 2), (Cell{' ', 0x1F}));
  EXPECT_EQ(g.get(11, 1), Cell{}) << "outside reads blank";
  // Nothing is asserted: the call only has to return without writing outside the cells.
  g.set(0, 0, Cell{'!', 0x70});  // outside: ignored
}

// The upper window's shadow covers columns 21 and 22 in rows 6 to 9, and columns 12 to 20 in row
// 9. Hence (11, 9) and (23, 6) keep 0x1F, being one cell outside it, while the shaded cells keep
// their 'b' and change only the attribute.
TEST(Compose, LayersStackAndShadowsShadeWhatLiesBeneath) {
  toolkit::ScreenModel model;
  Layer below, above;
  below.cells = CellGrid(Rect{1, 1, 80, 25}, Cell{'b', 0x1F});
  above.cells = CellGrid(Rect{10, 5, 20, 8}, Cell{'a', 0x1E});
  above.shadowKind = toolkit::kShadeShadow;
  above.shadowAttr = 0x08;
  model.show(&below);
  model.show(&above);
  CellGrid screen = model.compose();
  EXPECT_EQ(screen.get(10, 5), (Cell{'a', 0x1E}));
  EXPECT_EQ(screen.get(21, 6), (Cell{'b', 0x08}));
  EXPECT_EQ(screen.get(22, 9), (Cell{'b', 0x08}));
  EXPECT_EQ(screen.get(11, 9), (Cell{'b', 0x1F}));
  EXPECT_EQ(screen.get(12, 9), (Cell{'b', 0x08}));
  EXPECT_EQ(screen.get(23, 6), (Cell{'b', 0x1F}));
  // Composing stops before the upper layer, so neither its cells nor its shadow appear.
  EXPECT_EQ(model.compose(&above).get(10, 5), (Cell{'b', 0x1F})) << "what lies beneath";
  model.show(&below);  // raising a shown layer moves it to the top
  EXPECT_EQ(model.compose().get(10, 5), (Cell{'b', 0x1F}));
  model.hide(&below);
  model.hide(&above);
  // With the stack empty, the blank screen is left.
  EXPECT_EQ(model.compose().get(10, 5), Cell{});
}

TEST(Compose, PointerIsDrawnOnlyWhereTheTerminalToldIt) {
  toolkit::ScreenModel model;
  // Shown but not yet known: both flags are needed before the pointer is drawn, and the lines
  // below switch them one at a time.
  model.pointer = toolkit::Pointer{true, false, 5, 5, 0x04, 0x4F};
  EXPECT_EQ(model.compose().get(5, 5), Cell{});
  model.pointer.known = true;
  EXPECT_EQ(model.compose().get(5, 5), (Cell{0x04, 0x4F}));
  model.pointer.shown = false;
  EXPECT_EQ(model.compose().get(5, 5), Cell{});
}

}  // namespace
