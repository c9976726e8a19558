// The mouse under the toolkit: turned on with the screen, its reports turned into keys.
#ifndef TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_
#define TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_

#include <cstdint>

#include "screens/toolkit/input.h"

namespace toolkit {

void startMouse();  // sets mouseInstalled when the terminal reports the mouse
void stopMouse();   // also forgets presses not yet read
// Asks the terminal again for what startMouse asked (after the terminal was given away).
void restartMouse();

// Takes one mouse report: a press of the left or the right button is queued; motion moves
// the drawn pointer; releases, the middle button and the wheel do nothing.
void takeMouseInput(const MouseInput& report);
// The oldest queued press as kMouseLeftKey or kMouseRightKey, its cell then told by
// mouseClickColumn and mouseClickRow; 0 when none waits.
std::uint16_t nextMouseKey();

// Tests without a terminal: the cell the next kMouseLeftKey or kMouseRightKey stands for.
void setMouseClickForTests(int column, int row);

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_MOUSE_H_
