// The mouse under the toolkit: turned on with the screen, its reports turned into keys.
#ifndef TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_
#define TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_

#include <cstdint>

namespace toolkit {

void startMouse();  // sets mouseInstalled when the terminal reports the mouse
void stopMouse();
// Reads the pending mouse report: kMouseLeftKey or kMouseRightKey for a press, 0 for a
// report that only moved the pointer (then drawn where the terminal reports motion).
std::uint16_t readMouseEvent();
// Tests without a terminal: the cell the next kMouseLeftKey or kMouseRightKey stands for.
void setMouseClickForTests(int column, int row);

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_
