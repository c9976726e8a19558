// The terminal under the toolkit: whether it is started, and showing the composed screen.
#ifndef TUNEBOX_SCREENS_TOOLKIT_VIDEO_H_
#define TUNEBOX_SCREENS_TOOLKIT_VIDEO_H_

namespace toolkit {

bool videoActive();
// False while the terminal is smaller than the screen: it then shows only a request to make
// it larger, and keys wait unread until it is large enough again.
bool terminalFitsScreen();
// Shows the screen model on the terminal; does nothing before initVideo or after doneVideo.
void presentScreen();
// Paints every cell again (after a resize, when the terminal may have lost them).
void repaintScreen();
// The terminal's bell, for a refused key: rung when the screen is next shown, after what
// the keys before it changed. Refusals within one paste ring it once.
void ringBell();
// Whether the key being handled came from a paste.
void setKeyPasted(bool pasted);
// Waits `ms` between two steps of an exploding or imploding window.
void pauseStep(int ms);

// The one-line complaint for a terminal of `columns` x `rows`, or an empty string when the
// size is enough.
const char* terminalSizeProblem(int columns, int rows);

// What a terminal shows while it is too small for the screen.
inline constexpr const char* kTooSmallRequest = "Make the terminal at least 80 x 25";

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_VIDEO_H_
