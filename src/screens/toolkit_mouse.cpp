// The mouse: presses of the left and right buttons become keys; where the terminal reports
// motion, the pointer is drawn as a character cell (the terminal's own pointer stays too).
#include <curses.h>

#include <cstdio>

#include "screens/toolkit.h"
#include "screens/toolkit_layers.h"
#include "screens/toolkit_mouse.h"
#include "screens/toolkit_video.h"

bool mouseInstalled = false;

namespace {

// Straight to the terminal: curses has no call for this mode, and its own output buffer
// is not the one stdio writes through.
void writeToTerminal(const char* sequence) {
  std::fputs(sequence, stdout);
  std::fflush(stdout);
}

int clickColumn = 0;
int clickRow = 0;
bool motionAsked = false;

constexpr mmask_t kLeftPress = BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED |
                               BUTTON1_TRIPLE_CLICKED;
constexpr mmask_t kRightPress = BUTTON3_PRESSED | BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED |
                                BUTTON3_TRIPLE_CLICKED;

}  // namespace

int mouseClickColumn() { return clickColumn; }
int mouseClickRow() { return clickRow; }

void showMouse() {
  toolkit::screenModel().pointer.shown = true;
  toolkit::presentScreen();
}

void hideMouse() {
  toolkit::screenModel().pointer.shown = false;
  toolkit::presentScreen();
}

void setMousePointer(std::uint16_t attributeAndCharacter) {
  toolkit::Pointer& pointer = toolkit::screenModel().pointer;
  pointer.ch = attributeAndCharacter & 0xFF;
  pointer.attr = static_cast<std::uint8_t>(attributeAndCharacter >> 8);
  toolkit::presentScreen();
}

namespace toolkit {

void startMouse() {
  mmask_t wanted = kLeftPress | kRightPress | BUTTON1_RELEASED | BUTTON3_RELEASED |
                   REPORT_MOUSE_POSITION;
  mouseInstalled = mousemask(wanted, nullptr) != 0;
  if (!mouseInstalled) return;
  mouseinterval(0);  // act on the press itself: no click resolution, no merged double clicks
  // curses asks xterm-like terminals for button reports only; motion needs mode 1003.
  const char* kmous = tigetstr("kmous");
  if (kmous != nullptr && kmous != reinterpret_cast<const char*>(-1) && kmous[0] == '\033') {
    writeToTerminal("\033[?1003h");
    motionAsked = true;
  }
}

void stopMouse() {
  if (motionAsked) writeToTerminal("\033[?1003l");
  motionAsked = false;
}

std::uint16_t readMouseEvent() {
  MEVENT event;
  if (getmouse(&event) != OK) return 0;
  int column = event.x + 1, row = event.y + 1;
  if (event.bstate & kLeftPress) {
    clickColumn = column;
    clickRow = row;
    return kMouseLeftKey;
  }
  if (event.bstate & kRightPress) {
    clickColumn = column;
    clickRow = row;
    return kMouseRightKey;
  }
  if (event.bstate & REPORT_MOUSE_POSITION) {
    Pointer& pointer = screenModel().pointer;
    pointer.known = true;
    pointer.x = column;
    pointer.y = row;
  }
  return 0;
}

void setMouseClickForTests(int column, int row) {
  clickColumn = column;
  clickRow = row;
}

}  // namespace toolkit
