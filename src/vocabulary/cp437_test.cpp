#include "vocabulary/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, EveryByteButZeroSurvivesTheRoundTrip) {
  for (int b = 1; b < 256; ++b) {
    std::uint8_t back = 0;
    ASSERT_TRUE(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(b)), &back)) << b;
    EXPECT_EQ(back, b);
  }
  EXPECT_EQ(cp437ToUnicode(0), U' ');  // a zero cell shows as a blank
}

TEST(Cp437, ScreenGlyphsAreThePcOnes) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x04, U'♦'}, {0xB3, U'│'}, {0xB8, U'╕'}, {0xBE, U'╛'}, {0xBF, U'┐'}, {0xC0, U'└'},
      {0xC4, U'─'}, {0xCD, U'═'}, {0xD4, U'╘'}, {0xD5, U'╒'}, {0xD9, U'┘'}, {0xDA, U'┌'},
      {0xDB, U'█'}, {0xDF, U'▀'}, {0x82, U'é'}, {0x94, U'ö'}, {0xE1, U'ß'}, {0x41, U'A'},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, TextsConvertBothWays) {
  std::string bytes = "Bj\x94rk \x82t\x82";
  EXPECT_EQ(cp437ToUtf8(bytes), "Björk été");
  std::string back;
  ASSERT_TRUE(utf8ToCp437("Björk été", &back));
  EXPECT_EQ(back, bytes);
}

TEST(Cp437, TextWithoutACp437FormIsRefusedAndLeavesTheOutputAlone) {
  // The euro sign and a note have no code page 437 form; the rest is no UTF-8: a cut
  // character, a byte no character starts with, "A" and "e acute" in overlong forms.
  for (const char* bad : {"price 5\xE2\x82\xAC", "\xF0\x9F\x8E\xB5", "cut \xC3", "\xFF", "\xC1\x81",
                          "\xE0\x83\xA9"}) {
    std::string out = "unchanged";
    EXPECT_FALSE(utf8ToCp437(bad, &out)) << bad;
    EXPECT_EQ(out, "unchanged");
  }
  std::uint8_t byte = 0;
  EXPECT_FALSE(unicodeToCp437(U'€', &byte));
}

TEST(Cp437, OutsideTextTakesTheNearestPlainLetter) {
  struct Case {
    char32_t character;
    std::uint8_t byte;
  } cases[] = {
      {U'ö', 0x94}, {U'é', 0x82}, {U'ß', 0xE1},   {U'Ä', 0x8E}, {U'a', 'a'},  // own forms
      {U'Ø', 'O'},  {U'ø', 'o'},  {U'Ł', 'L'},    {U'ő', 'o'},  {U'Š', 'S'},          {U'ž', 'z'},
      {U'Ã', 'A'},  {U'õ', 'o'},  {U'Ý', 'Y'},    {U'þ', 't'},  {U'ı', 'i'},          {U'Ÿ', 'Y'},
      {U'’', '\''}, {U'“', '"'},  {U'–', '-'},    {U'…', '.'},  // signs
      {U'€', '?'},  {U'☺', '?'},  {U'\x01', '?'}, {U'漢', '?'}, {U'\U0001F3B5', '?'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437OrNearest(c.character), c.byte) << static_cast<std::uint32_t>(c.character);
    // Typed text takes the same bytes, and is told when there is none to take.
    std::uint8_t typed = 0;
    EXPECT_EQ(cp437OrNearestKnown(c.character, &typed), c.byte != '?')
        << static_cast<std::uint32_t>(c.character);
    if (c.byte != '?') {
      EXPECT_EQ(typed, c.byte) << static_cast<std::uint32_t>(c.character);
    }
  }
  std::uint8_t question = 0;
  EXPECT_TRUE(cp437OrNearestKnown(U'?', &question));
  EXPECT_EQ(question, '?');
  EXPECT_TRUE(isCombiningMark(0x308));
  EXPECT_FALSE(isCombiningMark(U'o'));
}

}  // namespace
