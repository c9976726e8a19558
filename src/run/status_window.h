// The one framed window that covers the screen for the whole run, and the status sink that
// draws every status write (vocabulary/status_sink.h) into it.
//
// StatusWindow exists from static construction to static destruction; openStatusWindow
// gives it its geometry, shows it and makes it the status sink; finishStatusWindow ends
// both. Before and after, status writes are drawn nowhere.
#ifndef TUNEBOX_RUN_STATUS_WINDOW_H_
#define TUNEBOX_RUN_STATUS_WINDOW_H_

#include "screens/toolkit/toolkit.h"
#include "vocabulary/status_sink.h"

extern Window StatusWindow;

// Columns 2..79, rows 2..23, framed and cleared, titled "TUNEBOX Status Window".
void openStatusWindow();
// "Finished - Press any key" on the bottom frame line, one key, and the window removed.
void finishStatusWindow();

#endif  // TUNEBOX_RUN_STATUS_WINDOW_H_
