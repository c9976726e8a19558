// PC key codes (scan code x 256 + character) as the toolkit's screens see them, the
// translation of terminal keys into them, and the decoding of keys into exit commands.
#ifndef TUNEBOX_SCREENS_TOOLKIT_KEYS_H_
#define TUNEBOX_SCREENS_TOOLKIT_KEYS_H_

#include <cstdint>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/input.h"

namespace toolkit {

namespace key {
inline constexpr std::uint16_t kCtrlBreak = 0x0000;
inline constexpr std::uint16_t kEsc = 0x011B;
inline constexpr std::uint16_t kBackspace = 0x0E08;
inline constexpr std::uint16_t kTab = 0x0F09;
inline constexpr std::uint16_t kShiftTab = 0x0F00;
inline constexpr std::uint16_t kCtrlQ = 0x1011;
inline constexpr std::uint16_t kCtrlY = 0x1519;
inline constexpr std::uint16_t kEnter = 0x1C0D;
inline constexpr std::uint16_t kCtrlEnter = 0x1C0A;
inline constexpr std::uint16_t kCtrlD = 0x2004;
inline constexpr std::uint16_t kCtrlK = 0x250B;
inline constexpr std::uint16_t kCtrlZ = 0x2C1A;
inline constexpr std::uint16_t kCtrlC = 0x2E03;
inline constexpr std::uint16_t kHome = 0x4700;
inline constexpr std::uint16_t kUp = 0x4800;
inline constexpr std::uint16_t kPageUp = 0x4900;
inline constexpr std::uint16_t kLeft = 0x4B00;
inline constexpr std::uint16_t kRight = 0x4D00;
inline constexpr std::uint16_t kEnd = 0x4F00;
inline constexpr std::uint16_t kDown = 0x5000;
inline constexpr std::uint16_t kPageDown = 0x5100;
inline constexpr std::uint16_t kInsert = 0x5200;
inline constexpr std::uint16_t kDelete = 0x5300;
inline constexpr std::uint16_t kCtrlLeft = 0x7300;
inline constexpr std::uint16_t kCtrlRight = 0x7400;
inline constexpr std::uint16_t kCtrlEnd = 0x7500;
inline constexpr std::uint16_t kCtrlPageDown = 0x7600;
inline constexpr std::uint16_t kCtrlHome = 0x7700;
inline constexpr std::uint16_t kCtrlPageUp = 0x8400;
// F1 0x3B00 .. F10 0x4400, F11 0x8500, F12 0x8600.
constexpr std::uint16_t function(int n) {
  return static_cast<std::uint16_t>(n <= 10 ? (0x3A + n) << 8 : (0x85 + n - 11) << 8);
}
}  // namespace key

// The key of a typed code page 437 character: its US keyboard scan code and the byte.
std::uint16_t keyForCharacter(std::uint8_t ch);
// The key of a character that takes the place of the one typed just before it, as a letter
// and the accent that came after it in a later read: a scan code no PC key has. Where no
// character was just typed it is typed as any other.
inline constexpr std::uint8_t kReplacingScan = 0xFE;
inline std::uint16_t keyReplacingPrevious(std::uint8_t ch) {
  return static_cast<std::uint16_t>(kReplacingScan << 8 | ch);
}
inline bool replacesPrevious(std::uint16_t k) { return (k >> 8) == kReplacingScan; }
// The key of a control character as the terminal sends it (0..31, 127); 0xFFFF if none.
std::uint16_t keyForControl(int code);
// The key of a curses key code (KEY_F(1), KEY_UP, ...); 0xFFFF if the toolkit has none.
std::uint16_t keyForCursesKey(int code);
// The curses code the toolkit defines for Ctrl-Enter's escape sequences.
int ctrlEnterCode();

inline bool isCharacterKey(std::uint16_t k) {
  std::uint8_t ch = k & 0xFF;
  return ch >= 0x20 && ch != 0x7F && k != kMouseLeftKey && k != kMouseRightKey;
}

// Turns keys into exit commands: the table's mapped keys first, then the toolkit's own
// (Esc, Ctrl-Break, Ctrl-C, the right button: quit; Ctrl-Enter, Ctrl-J, Ctrl-K Ctrl-D,
// Ctrl-K Ctrl-Q: done). Keeps the state of the two-key sequences.
inline constexpr std::uint16_t kConsumedKey = 0xFFFF;  // decode: the key was taken, no command
class CommandDecoder {
 public:
  // The command `k` ends the screen with, kConsumedKey, or 0 for a key the screen handles.
  std::uint16_t decode(const KeyTable& table, std::uint16_t k);
  // True while the first key of a two-key sequence waits for its second.
  bool pending() const { return afterCtrlK_; }

 private:
  bool afterCtrlK_ = false;
};

// What readKey reads the terminal through; initVideo fits it to the terminal.
InputDecoder& terminalInput();

// Tests without a terminal: readKey takes its keys from `source` while it is set.
void setKeySourceForTests(std::uint16_t (*source)());

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_KEYS_H_
