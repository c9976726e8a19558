// The colour sets of the program's screens and the mapping of PC attributes.
#include <cstdlib>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/colours.h"

// A row's place is its pair number and its two bytes are the colour and the monochrome attribute,
// so rows cannot be reordered: pair 0 gives 0x1E in colour and 0x0F without.
const ColourSet ScreenColours = {{
    {0x1E, 0x0F}, {0x1E, 0x0F}, {0x13, 0x07}, {0x3F, 0x70},  // 0-3
    {0x08, 0x0F}, {0x4F, 0x70}, {0x17, 0x07}, {0x17, 0x07},  // 4-7
    {0x17, 0x07}, {0x1E, 0x07}, {0x31, 0x0F}, {0x17, 0x07},  // 8-11
    {0x13, 0x07}, {0x13, 0x0F}, {0x30, 0x70}, {0x3E, 0x0F},  // 12-15
    {0x3F, 0x70}, {0x1E, 0x0F}, {0x31, 0x0F}, {0x1E, 0x0F},  // 16-19
    {0x3E, 0x70}, {0x17, 0x07}, {0x1F, 0x0F}, {0x1F, 0x0F},  // 20-23
    {0x3F, 0x70}, {0x1F, 0x0F}, {0x1F, 0x0F}, {0x1B, 0x70},  // 24-27
    {0x1E, 0x09}, {0x3F, 0x70}, {0x4F, 0x70},                // 28-30
}};

// The status window's set differs in the window text only: bright white on blue.
const ColourSet StatusColours = {{
    {0x1F, 0x0F}, {0x1E, 0x0F}, {0x13, 0x07}, {0x3F, 0x70},  // 0-3
    {0x08, 0x0F}, {0x4F, 0x70}, {0x17, 0x07}, {0x17, 0x07},  // 4-7
    {0x17, 0x07}, {0x1E, 0x07}, {0x31, 0x0F}, {0x17, 0x07},  // 8-11
    {0x13, 0x07}, {0x13, 0x0F}, {0x30, 0x70}, {0x3E, 0x0F},  // 12-15
    {0x3F, 0x70}, {0x1E, 0x0F}, {0x31, 0x0F}, {0x1E, 0x0F},  // 16-19
    {0x3E, 0x70}, {0x17, 0x07}, {0x1F, 0x0F}, {0x1F, 0x0F},  // 20-23
    {0x3F, 0x70}, {0x1F, 0x0F}, {0x1F, 0x0F}, {0x1B, 0x70},  // 24-27
    {0x1E, 0x09}, {0x3F, 0x70}, {0x4F, 0x70},                // 28-30
}};

std::uint8_t displayAttribute(const ColourSet& colours, int pair) {
  // A number outside the table falls back to the window text, which keeps the index below inside
  // the array.
  if (pair < 0 || pair >= kColourPairs) pair = kWindowTextPair;
  const ColourPair& p = colours.pair[pair];
  return toolkit::monochrome() ? p.mono : p.colour;
}

namespace toolkit {
namespace {

// Starts true, so until setTerminalHasColours is called only NO_COLOR can choose monochrome.
bool terminalHasColours = true;

}  // namespace

int cursesColour(int pcColour) {
  // Bit 1 stays in place: brown, 6 (binary 110), becomes 3 (011), and blue, 1, becomes 4.
  return (pcColour & 2) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2);
}

TerminalStyle colourStyle(std::uint8_t attribute, int colours) {
  TerminalStyle style;
  int fg = cursesColour(attribute & 7);
  bool bright = (attribute & 0x08) != 0;
  // 0x1E has foreground 6, which maps to 3: with 256 colours it becomes 11, with 8 it stays 3 and
  // turns bold.
  if (bright && colours >= 16) {
    style.fg = 8 + fg;
  } else {
    style.fg = fg;
    style.bold = bright;
  }
  // The mask leaves bit 7 out, as that is the blink bit: 0x9E still has background 1, shown as 4.
  style.bg = cursesColour((attribute >> 4) & 7);
  style.blink = (attribute & 0x80) != 0;
  return style;
}

TerminalStyle monoStyle(std::uint8_t attribute) {
  TerminalStyle style;
  // Bit 3 is masked off before the comparisons, so 0x09 is underlined as well as bold.
  int fg = attribute & 7, bg = (attribute >> 4) & 7;
  style.reverse = bg == 7 && fg == 0;
  style.underline = fg == 1 && bg == 0;
  style.bold = (attribute & 0x08) != 0;
  style.blink = (attribute & 0x80) != 0;
  return style;
}

bool monochrome() {
  const char* noColour = std::getenv("NO_COLOR");
  // Asked before the terminal's own finding, so NO_COLOR wins on a colour terminal too.
  if (noColour != nullptr && noColour[0] != '\0') return true;
  return !terminalHasColours;
}

void setTerminalHasColours(bool hasColours) { terminalHasColours = hasColours; }

}  // namespace toolkit
