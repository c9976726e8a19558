// The mouse under the toolkit: turned on with the screen, its reports turned into keys.
#ifndef TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_
#define TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_

#include <cstdint>

namespace toolkit {

void startMouse();  // sets mouseInstalled when the terminal reports the mouse
void stopMouse();   // also forgets presses not yet read
// Reads every mouse report curses holds after a KEY_MOUSE and queues the presses it finds;
// gives the first of them as kMouseLeftKey or kMouseRightKey, or 0 when the reports only
// moved the pointer (then drawn where the terminal reports motion) or released a button.
std::uint16_t readMouseEvent();

// One report as curses hands it out: its button bits (a curses mmask_t) and its cell,
// counted from 0.
struct MouseReport {
  std::uint32_t buttons;
  int x, y;
};
// Takes the reports of one KEY_MOUSE, newest first as getmouse gives them: queues the
// presses of the left and the right button in the order they happened and moves the drawn
// pointer to the last reported position.
void takeMouseReports(const MouseReport* newestFirst, int count);
// The oldest queued press as kMouseLeftKey or kMouseRightKey, its cell then told by
// mouseClickColumn and mouseClickRow; 0 when none waits.
std::uint16_t nextMouseKey();

// Tests without a terminal: the cell the next kMouseLeftKey or kMouseRightKey stands for.
void setMouseClickForTests(int column, int row);

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_
