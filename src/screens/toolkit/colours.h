// PC attribute bytes as a terminal shows them. Pure: initVideo tells it how many colours
// the terminal has, and the drawing code asks it for each cell's style.
#ifndef TUNEBOX_SCREENS_TOOLKIT_COLOURS_H_
#define TUNEBOX_SCREENS_TOOLKIT_COLOURS_H_

#include <cstdint>

namespace toolkit {

// A cell's look in terminal terms: curses colour numbers (-1: no colour, the terminal's
// default) and the attributes that carry what the colours cannot.
struct TerminalStyle {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool operator==(const TerminalStyle&) const = default;
};

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses order
// (black, red, green, yellow, blue, magenta, cyan, white): bits 0 and 2 swap.
int cursesColour(int pcColour);

// A colour attribute on a terminal of `colours` colours: bright foregrounds become
// 8 + n where the terminal has 16 colours or more, else bold; bit 7 blinks.
TerminalStyle colourStyle(std::uint8_t attribute, int colours);

// A monochrome attribute as the PC's monochrome adapter shows it: foreground 1 on black
// underlines, black on grey (0x70) is reverse video, bit 3 is bold, bit 7 blinks.
TerminalStyle monoStyle(std::uint8_t attribute);

// Whether the screen shows the monochrome attributes: NO_COLOR is set to a non-empty value,
// or the started terminal has no colours.
bool monochrome();
void setTerminalHasColours(bool hasColours);  // initVideo's finding

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_COLOURS_H_
