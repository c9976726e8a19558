// The mouse: presses of the left and right buttons become keys; where the terminal reports
// motion, the pointer is drawn as a character cell (the terminal's own pointer stays too).
#include <curses.h>

#include <cstdio>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/layers.h"
#include "screens/toolkit/mouse.h"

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

// Presses of one burst of input are all queued before the first is given out.
constexpr int kMaxQueued = 16;

// Presses read but not yet given out as keys, oldest first.
struct QueuedPress {
  std::uint16_t key;
  int column, row;
};
QueuedPress queued[kMaxQueued];
int queuedFirst = 0;
int queuedCount = 0;

void queuePress(std::uint16_t key, int column, int row) {
  if (queuedCount == kMaxQueued) return;  // more presses than a person makes at once
  queued[(queuedFirst + queuedCount) % kMaxQueued] = QueuedPress{key, column, row};
  ++queuedCount;
}

}  // namespace

int mouseClickColumn() { return clickColumn; }
int mouseClickRow() { return clickRow; }

std::uint16_t mousePointerGlyph() {
  return static_cast<std::uint16_t>(displayAttribute(ScreenColours, kMousePointerPair) << 8 |
                                    MousePointerChar);
}

namespace toolkit {

constexpr mmask_t kWantedEvents =
    BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED | REPORT_MOUSE_POSITION;

void askForMotion() {
  // curses asks xterm-like terminals for button reports only; motion needs mode 1003.
  const char* kmous = tigetstr("kmous");
  if (kmous != nullptr && kmous != reinterpret_cast<const char*>(-1) && kmous[0] == '\033') {
    writeToTerminal("\033[?1003h");
    motionAsked = true;
  }
}

void startMouse() {
  // curses turns the terminal's mouse reports on (the reports themselves are read by the
  // toolkit's input decoder, never by curses).
  mouseInstalled = mousemask(kWantedEvents, nullptr) != 0;
  if (mouseInstalled) askForMotion();
}

void stopMouse() {
  if (motionAsked) writeToTerminal("\033[?1003l");
  motionAsked = false;
  queuedCount = 0;
}

void restartMouse() {
  if (!mouseInstalled) return;
  mousemask(0, nullptr);  // curses sends its request again only for a changed mask
  mousemask(kWantedEvents, nullptr);
  askForMotion();
}

void takeMouseInput(const MouseInput& report) {
  if (report.action == MouseInput::kPress && report.button == 1) {
    queuePress(kMouseLeftKey, report.column, report.row);
  } else if (report.action == MouseInput::kPress && report.button == 3) {
    queuePress(kMouseRightKey, report.column, report.row);
  } else if (report.action == MouseInput::kMotion) {
    Pointer& pointer = screenModel().pointer;
    pointer.known = true;
    pointer.x = report.column;
    pointer.y = report.row;
  }
}

std::uint16_t nextMouseKey() {
  if (queuedCount == 0) return 0;
  const QueuedPress press = queued[queuedFirst];
  queuedFirst = (queuedFirst + 1) % kMaxQueued;
  --queuedCount;
  clickColumn = press.column;
  clickRow = press.row;
  return press.key;
}

void setMouseClickForTests(int column, int row) {
  clickColumn = column;
  clickRow = row;
}

}  // namespace toolkit
