// The track information screen: one row per track of the disc in the drive, editing the
// titles in TrackSlots in place.
#ifndef TUNEBOX_SCREENS_TRACK_SCREEN_H_
#define TUNEBOX_SCREENS_TRACK_SCREEN_H_

#include <cstdint>

#include "screens/toolkit/toolkit.h"

// The window shows one row per track, at most this many; more tracks scroll.
inline constexpr int kMaxVisibleTracks = 14;

// Runs the screen on the titles in TrackSlots; any exit key closes it. Returns 0, or the
// toolkit's code when the screen could not be built (nothing is shown then).
int runTrackScreen();
// Screen row of the window's last interior row: 8 + the number of tracks, at most 22.
int trackWindowLastRow();
int buildTrackScreen(ScrollingEntryScreen& screen, const ColourSet& colours);

#endif  // TUNEBOX_SCREENS_TRACK_SCREEN_H_
