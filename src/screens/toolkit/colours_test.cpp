/*
 * Checks the attribute mapping and the two colour sets without starting a terminal. Most cases are
 * plain values in and out. The displayAttribute test also changes process-wide state, the NO_COLOR
 * variable and the flag behind setTerminalHasColours, so it sets both at its start and ends with
 * the variable unset and the flag true.
 */
#include "screens/toolkit/colours.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "screens/toolkit/toolkit.h"

namespace {

using toolkit::TerminalStyle;

TEST(Colours, PcColourOrderMapsToCursesOrder) {
  // Indexed by PC colour. Swapping two bits undoes itself, so the table reads the same both ways:
  // 1 gives 4 and 4 gives 1.
  const int curses[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // black blue green cyan red magenta brown grey
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(toolkit::cursesColour(pc), curses[pc]) << pc;
}

TEST(Colours, AttributesOfTheColourSetsOnColourTerminals) {
  struct Case {
    std::uint8_t attribute;
    int colours;
    // Members not listed stay false, so the comparison also fails on a stray blink, reverse or
    // underline.
    TerminalStyle style;
  } cases[] = {
      {0x1E, 256, {11, 4, false}},                               // bright yellow on blue
      {0x1E, 16, {11, 4, false}},  {0x1E, 8, {3, 4, true}},      // no bright colours: bold
      {0x13, 256, {6, 4, false}},                                // cyan on blue
      {0x3F, 256, {15, 6, false}},                               // bright white on cyan
      {0x08, 256, {8, 0, false}},                                // dark grey on black
      {0x08, 8, {0, 0, true}},     {0x4F, 256, {15, 1, false}},  // bright white on red
      {0x31, 256, {4, 6, false}},                                // blue on cyan
      {0x17, 256, {7, 4, false}},  {0x3E, 8, {3, 6, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolkit::colourStyle(c.attribute, c.colours), c.style)
        << std::hex << int(c.attribute) << " at " << std::dec << c.colours;
  // 0x9E is 0x1E with bit 7 set: it must add the blink and leave the background at 4.
  TerminalStyle blinking = toolkit::colourStyle(0x9E, 256);
  EXPECT_TRUE(blinking.blink);
  EXPECT_EQ(blinking.bg, 4);
}

TEST(Colours, MonochromeAttributesAsTheMonochromeAdapterShowsThem) {
  struct Case {
    std::uint8_t attribute;
    bool bold, reverse, underline;
  } cases[] = {
      {0x07, false, false, false}, {0x0F, true, false, false}, {0x70, false, true, false},
      {0x09, true, false, true},   {0x01, false, false, true},
  };
  for (const Case& c : cases) {
    TerminalStyle s = toolkit::monoStyle(c.attribute);
    EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attribute);
    EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attribute);
    EXPECT_EQ(s.underline, c.underline) << std::hex << int(c.attribute);
    // The colours stay at -1, so a monochrome style relies on its attributes alone.
    EXPECT_EQ(s.fg, -1);
    EXPECT_EQ(s.bg, -1);
  }
}

TEST(Colours, DisplayAttributeTakesTheMonochromeColumnWithoutColours) {
  // The variable may be inherited from the shell that runs the tests, so it is removed before
  // colour is expected.
  unsetenv("NO_COLOR");
  toolkit::setTerminalHasColours(true);
  EXPECT_EQ(displayAttribute(ScreenColours, kHighlightPair), 0x3E);
  EXPECT_EQ(displayAttribute(ScreenColours, kMousePointerPair), 0x4F);
  setenv("NO_COLOR", "1", 1);
  // The flag still says the terminal has colours, so this shows NO_COLOR overruling it.
  EXPECT_EQ(displayAttribute(ScreenColours, kHighlightPair), 0x70);
  EXPECT_EQ(displayAttribute(ScreenColours, kMousePointerPair), 0x70);
  setenv("NO_COLOR", "", 1);  // empty means not set
  EXPECT_EQ(displayAttribute(ScreenColours, kShadowPair), 0x08);
  unsetenv("NO_COLOR");
  toolkit::setTerminalHasColours(false);
  // With NO_COLOR unset again, the flag alone selects the monochrome column.
  EXPECT_EQ(displayAttribute(StatusColours, kWindowTextPair), 0x0F);
  toolkit::setTerminalHasColours(true);
}

TEST(Colours, StatusColoursDifferFromScreenColoursInTheWindowTextOnly) {
  EXPECT_EQ(StatusColours.pair[0].colour, 0x1F);
  EXPECT_EQ(StatusColours.pair[0].mono, 0x0F);
  EXPECT_EQ(ScreenColours.pair[0].colour, 0x1E);
  // Pair 0 is the one intended difference, so the loop starts at 1; a change to any other row has
  // to be made in both sets.
  for (int p = 1; p < kColourPairs; ++p) {
    EXPECT_EQ(StatusColours.pair[p].colour, ScreenColours.pair[p].colour) << p;
    EXPECT_EQ(StatusColours.pair[p].mono, ScreenColours.pair[p].mono) << p;
  }
  // Ties the named pair numbers to the rows they are meant to pick, so a shifted row or a
  // renumbered constant shows up here.
  struct Role {
    int pair;
    std::uint8_t colour, mono;
  } roles[] = {{kFramePair, 0x13, 0x07},        {kHeaderPair, 0x3F, 0x70},
               {kShadowPair, 0x08, 0x0F},       {kCurrentFieldPair, 0x31, 0x0F},
               {kPlainFieldPair, 0x1E, 0x07},   {kHighlightPair, 0x3E, 0x70},
               {kMousePointerPair, 0x4F, 0x70}, {28, 0x1E, 0x09}};
  for (const Role& r : roles) {
    EXPECT_EQ(ScreenColours.pair[r.pair].colour, r.colour) << r.pair;
    EXPECT_EQ(ScreenColours.pair[r.pair].mono, r.mono) << r.pair;
  }
}

}  // namespace
