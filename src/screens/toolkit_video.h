// The terminal under the toolkit: whether it is started, and showing the composed screen.
#ifndef TUNEBOX_SCREENS_TOOLKIT_VIDEO_H_
#define TUNEBOX_SCREENS_TOOLKIT_VIDEO_H_

namespace toolkit {

bool videoActive();
// Shows the screen model on the terminal; does nothing before initVideo or after doneVideo.
void presentScreen();
// Paints every cell again (after a resize, when the terminal may have lost them).
void repaintScreen();
// The terminal's bell, for a refused key.
void ringBell();
// Waits `ms` between two steps of an exploding or imploding window.
void pauseStep(int ms);

// The one-line complaint for a terminal of `columns` x `rows`, or an empty string when the
// size is enough.
const char* terminalSizeProblem(int columns, int rows);

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_VIDEO_H_
