// The track information screen: one row per track of the disc in the drive, editing the
// titles in TrackSlots in place.
#ifndef TUNEBOX_SCREENS_TRACK_SCREEN_H_
#define TUNEBOX_SCREENS_TRACK_SCREEN_H_

#include <cstdint>

#include "screens/toolkit.h"

std::int16_t runTrackScreen();
int buildTrackScreen(ScrollingEntryScreen& screen, const ColourSet& colours);

#endif  // TUNEBOX_SCREENS_TRACK_SCREEN_H_
