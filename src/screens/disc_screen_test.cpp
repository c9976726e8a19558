#include "screens/disc_screen.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(DiscScreenCommands, FunctionKeysInMappingOrder) {
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {0x3B00, 201}, {0x3C00, 202}, {0x3D00, 203}, {0x4400, 210}, {0x4300, 209}, {0x4200, 208},
  };
  std::vector<std::pair<std::uint16_t, std::uint16_t>> actual;
  for (const KeyMapping& mapping : DiscScreenCommands) actual.emplace_back(mapping.key, mapping.command);
  EXPECT_EQ(actual, expected);
}

TEST(DiscScreenMousePointer, DiamondInThePointerColour) {
  const std::uint16_t glyph = mousePointerGlyph();
  EXPECT_EQ(glyph & 0xFF, 0x04);
  const int attribute = glyph >> 8;
  EXPECT_TRUE(attribute == 0x4F || attribute == 0x70) << std::hex << attribute;
  EXPECT_EQ(attribute, displayAttribute(ScreenColours, kMousePointerPair));
}

}  // namespace
