#include "cdrom/cddb_id.h"

#include "cdrom/disc_ids.h"
#include "cdrom/toc.h"

namespace {

// A table entry's start (byte 2 frame, byte 3 second, byte 4 minute) in frames.
std::int32_t framesOf(const TrackEntry& entry) {
  return (static_cast<std::int32_t>(entry.block[4]) * 60 + entry.block[3]) * kCddbFramesPerSecond +
         entry.block[2];
}

}  // namespace

// libdiscid works the ID out, as it does the MusicBrainz disc ID: one way for both.
std::uint32_t cddb_disc_id(const CddbToc& toc) {
  DiscIds ids;
  return discIdsOf(toc, &ids) ? ids.freedbId : 0;
}

std::int16_t cd_cddb_toc(std::int16_t drive, CddbToc* toc) {
  const DiscInfo* disc = cd_disc_info(drive);
  const TrackEntry* table = cd_track_table(drive);
  const int first = static_cast<std::int8_t>(disc->block[1]);
  const int last = static_cast<std::int8_t>(disc->block[2]);
  const int count = last - first + 1;
  if (table == nullptr || count < 1 || count > kMaxCddbTracks) return -1;
  toc->firstTrack = first;
  toc->trackCount = count;
  for (int k = 0; k < count; ++k) toc->starts[k] = framesOf(table[k]);
  toc->leadOut = framesOf(table[count]);  // the entry after the last track's
  return 0;
}

std::int16_t cd_audio_session_toc(std::int16_t drive, CddbToc* toc) {
  if (cd_cddb_toc(drive, toc) != 0) return -1;
  auto trackAt = [&](int k) { return static_cast<std::int16_t>(toc->firstTrack + k); };
  int audioTracks = toc->trackCount;
  while (audioTracks > 0 && cd_track_is_data(drive, trackAt(audioTracks - 1))) --audioTracks;
  if (audioTracks == 0 || audioTracks == toc->trackCount) return 0;
  const std::int32_t length = cd_playing_length(drive, trackAt(audioTracks - 1));
  if (length <= 0) return 0;  // a table out of order: left whole, as libdiscid will judge it
  for (int k = audioTracks; k < toc->trackCount; ++k) toc->starts[k] = 0;
  toc->trackCount = audioTracks;
  toc->leadOut = toc->starts[audioTracks - 1] + length;
  return 0;
}
