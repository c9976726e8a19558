#include "catalogue/shared_disc_id.h"

#include <cstdio>

#include "catalogue/bindings.h"
#include "cdrom/toc.h"
#include "vocabulary/status_sink.h"
#include "vocabulary/track_slots.h"

namespace {

constexpr std::int32_t kFramesPerSecond = 75;
constexpr std::int32_t kFramesPerMinute = 4500;

// The catalogued track count, or -1 when the Tracks text holds none.
int cataloguedTracks() {
  const char* text = DiscFields[disc_row::Tracks].text;
  int tracks = -1;
  if (text == nullptr || std::sscanf(text, "%d", &tracks) != 1) return -1;
  return tracks;
}

std::int32_t lengthOf(const TrackSlot& slot) {
  return slot.minutes * kFramesPerMinute + slot.seconds * kFramesPerSecond + slot.frames;
}

// "m:ss" of a length in frames.
struct Clock {
  char text[16];
};
Clock clockOf(std::int32_t frames) {
  if (frames < 0) frames = 0;
  Clock clock;
  std::snprintf(clock.text, sizeof clock.text, "%ld:%02ld",
                static_cast<long>(frames / kFramesPerMinute),
                static_cast<long>(frames % kFramesPerMinute / kFramesPerSecond));
  return clock;
}

std::int32_t distance(std::int32_t a, std::int32_t b) { return a > b ? a - b : b - a; }

// The slot of the first track whose catalogued row was loaded into it and whose length
// differs, or 0. A slot that no row of this disc reached keeps an earlier disc's values:
// passed over. Slot 1 holds the disc's first track.
int firstSlotOfAnotherLength(std::int32_t discId, int lastTrack, std::int16_t drive) {
  const int first = cd_first_track(*cd_disc_info(drive));
  for (int number = 1; number <= kMaxTracks && first + number - 1 <= lastTrack; ++number) {
    const TrackSlot& slot = TrackSlots[number];
    if (slot.title == nullptr) break;
    if (slot.discId != discId || slot.trackNumber != first + number - 1) continue;
    const std::int32_t onDisc = cd_track_length(drive, slot.trackNumber);
    if (distance(lengthOf(slot), onDisc) > kSameTrackToleranceFrames) return number;
  }
  return 0;
}

}  // namespace

bool warnOfSharedDiscId(std::int32_t discId, int lastTrack, std::int16_t drive) {
  char warning[160];  // the status line shows what fits
  const int catalogued = cataloguedTracks();
  if (catalogued >= 0 && catalogued != lastTrack) {
    std::snprintf(warning, sizeof warning,
                  "Disc ID %ld is catalogued with %d tracks; this disc has %d",
                  static_cast<long>(discId), catalogued, lastTrack);
    showDiscNote(warning);
    return true;
  }
  const int number = firstSlotOfAnotherLength(discId, lastTrack, drive);
  if (number == 0) return false;
  const TrackSlot& slot = TrackSlots[number];
  const Clock then = clockOf(lengthOf(slot));
  const Clock now = clockOf(cd_track_length(drive, slot.trackNumber));
  std::snprintf(warning, sizeof warning,
                "Disc ID %ld: catalogued track %d is %s; this disc's is %s",
                static_cast<long>(discId), slot.trackNumber, then.text, now.text);
  showDiscNote(warning);
  return true;
}
