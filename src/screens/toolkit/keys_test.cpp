// The toolkit's own test may name curses key codes: they are what the terminal layer hands
// to the translation.
#include "screens/toolkit/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace {

using namespace toolkit::key;

// F1 to F10 run in one block from 0x3B00, so F8 is 0x3B + 7 = 0x42 in the high byte. F11 and F12
// sit apart at 0x85 and 0x86, and F13 opens another block at 0x54, where F22 is 0x54 + 9 = 0x5D.
// The rows pin both ends of each block.
TEST(Keys, CursesKeysBecomePcKeyCodes) {
  struct Case {
    int curses;
    std::uint16_t pc;
  } cases[] = {
      {KEY_F(1), 0x3B00},    {KEY_F(2), 0x3C00},   {KEY_F(3), 0x3D00},
      {KEY_F(8), 0x4200},    {KEY_F(9), 0x4300},   {KEY_F(10), 0x4400},
      {KEY_F(11), 0x8500},   {KEY_F(12), 0x8600},  {KEY_F(13), 0x5400},
      {KEY_F(22), 0x5D00},   {KEY_UP, kUp},        {KEY_DOWN, kDown},
      {KEY_LEFT, kLeft},     {KEY_RIGHT, kRight},  {KEY_HOME, kHome},
      {KEY_END, kEnd},       {KEY_PPAGE, kPageUp}, {KEY_NPAGE, kPageDown},
      {KEY_IC, kInsert},     {KEY_DC, kDelete},    {KEY_BACKSPACE, kBackspace},
      {KEY_BTAB, kShiftTab}, {KEY_ENTER, kEnter},  {toolkit::ctrlEnterCode(), kCtrlEnter},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::keyForCursesKey(c.curses), c.pc) << c.curses;
  // F40 is a valid curses key with no PC counterpart; 0xFFFF is the answer for such a key.
  EXPECT_EQ(toolkit::keyForCursesKey(KEY_F(40)), 0xFFFF);
  // The code for Ctrl-Enter must lie above KEY_MAX, or it could be mistaken for a key that curses
  // itself reports.
  EXPECT_GT(toolkit::ctrlEnterCode(), KEY_MAX);
}

// 13 and 10 must stay apart, as Enter and Ctrl-Enter are different keys here, while 8 and 127 both
// mean Backspace. Code 1 shows the general form: scan code 0x1E in the high byte, the control
// character in the low one.
TEST(Keys, ControlCharactersBecomePcKeyCodes) {
  struct Case {
    int code;
    std::uint16_t pc;
  } cases[] = {{13, kEnter},    {10, kCtrlEnter},  {27, kEsc},   {9, kTab},
               {8, kBackspace}, {127, kBackspace}, {3, kCtrlC},  {11, kCtrlK},
               {4, kCtrlD},     {17, kCtrlQ},      {25, kCtrlY}, {1, 0x1E01}};
  for (const Case& c : cases) EXPECT_EQ(toolkit::keyForControl(c.code), c.pc) << c.code;
  EXPECT_EQ(toolkit::keyForControl(0), 0xFFFF);
}

// The high byte is the key's place on the keyboard, so 'a' and 'A' share 0x1E and '1' and '!'
// share 0x02. Characters above ASCII have no key of their own and carry a zero scan code.
TEST(Keys, TypedCharactersCarryTheirScanCode) {
  struct Case {
    std::uint8_t ch;
    std::uint16_t pc;
  } cases[] = {{'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'1', 0x0231},  {'0', 0x0B30},
               {' ', 0x3920}, {'!', 0x0221}, {'~', 0x297E}, {0x82, 0x0082}, {0x94, 0x0094}};
  for (const Case& c : cases) EXPECT_EQ(toolkit::keyForCharacter(c.ch), c.pc) << int(c.ch);
  EXPECT_TRUE(toolkit::isCharacterKey(0x1E61));
  // A zero scan code still counts as a character, whereas 0x3B00, with a zero low byte, does not.
  EXPECT_TRUE(toolkit::isCharacterKey(0x0082));
  EXPECT_FALSE(toolkit::isCharacterKey(kEnter));
  EXPECT_FALSE(toolkit::isCharacterKey(0x3B00));
  EXPECT_FALSE(toolkit::isCharacterKey(kMouseLeftKey));
}

// Each test gets a zeroed table and a new decoder, so neither mappings nor a half-typed pair carry
// over from one test to the next.
class Decoder : public ::testing::Test {
 protected:
  std::uint16_t Press(std::uint16_t k) { return decoder.decode(table, k); }
  KeyTable table{};
  toolkit::CommandDecoder decoder;
};

// The table is empty, so these commands come from the decoder's own rules; 0 means that the key is
// no command and is left to the caller.
TEST_F(Decoder, ToolkitExitKeys) {
  struct Case {
    std::uint16_t key, command;
  } cases[] = {
      {kEsc, ccQuit},       {kCtrlBreak, ccQuit}, {kCtrlC, ccQuit}, {kMouseRightKey, ccQuit},
      {kCtrlEnter, ccDone}, {kEnter, 0},          {0x3B00, 0},      {0x1E61, 0},
      {kMouseLeftKey, 0}};
  for (const Case& c : cases) EXPECT_EQ(Press(c.key), c.command) << std::hex << c.key;
}

TEST_F(Decoder, WordStarPairsEndWithDone) {
  // The second key may be a control key or a plain letter in either case: 0x2064 is 'd' and 0x1051
  // is 'Q'.
  for (std::uint16_t second : {kCtrlD, kCtrlQ, std::uint16_t{0x2064}, std::uint16_t{0x1051}}) {
    EXPECT_EQ(Press(kCtrlK), toolkit::kConsumedKey);
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(Press(second), ccDone) << std::hex << second;
  }
  EXPECT_EQ(Press(kCtrlK), toolkit::kConsumedKey);
  EXPECT_EQ(Press(0x1E61), toolkit::kConsumedKey) << "Ctrl-K a: both keys are swallowed";
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(Press(kCtrlD), 0) << "Ctrl-D alone is no command";
}

TEST_F(Decoder, MappedKeysComeFirstAndAMappingCanBeReplaced) {
  mapKey(table, 201, 1, 0x3B00);
  mapKey(table, 203, 1, 0x3D00);
  // Esc would give ccQuit by itself; the mapping has to win over that built-in meaning.
  mapKey(table, 250, 1, kEsc);
  EXPECT_EQ(Press(0x3B00), 201);
  EXPECT_EQ(Press(0x3D00), 203);
  EXPECT_EQ(Press(kEsc), 250);
  mapKey(table, 205, 1, 0x3B00);
  // Mapping 0x3B00 again overwrites its entry, so the count stays at 3 instead of growing to 4.
  EXPECT_EQ(table.mappedCount, 3);
  EXPECT_EQ(Press(0x3B00), 205);
}

TEST(KeyTables, InitialisingAgainKeepsTheMappings) {
  initEntryKeys();
  mapKey(EntryKeys, 209, 1, 0x4300);
  initEntryKeys();
  toolkit::CommandDecoder decoder;
  EXPECT_EQ(decoder.decode(EntryKeys, 0x4300), 209);
  initPickKeys();
  // The same key gives 0 here because mappings belong to one table: what was put in EntryKeys does
  // not show in PickKeys.
  EXPECT_EQ(decoder.decode(PickKeys, 0x4300), 0);
  enableMouseKeys(PickKeys);
  EXPECT_TRUE(PickKeys.mouseEnabled);
}

TEST(KeyTables, AFullTableTakesNoMore) {
  KeyTable table{};
  // Each key code differs, so no call replaces an earlier entry and the last five meet a full
  // table.
  for (int i = 0; i < kMaxMappedKeys + 5; ++i)
    mapKey(table, static_cast<std::uint16_t>(200 + i), 1, static_cast<std::uint16_t>(0x1000 + i));
  EXPECT_EQ(table.mappedCount, kMaxMappedKeys);
}

TEST(FillText, FillsAndTerminates) {
  char buffer[8];
  fillText('-', 5, buffer);
  EXPECT_STREQ(buffer, "-----");
  // A count of zero still writes the terminator, which is what removes the dashes left by the call
  // before.
  fillText(' ', 0, buffer);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
