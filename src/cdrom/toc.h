// The table of contents of the audio disc in a drive, kept per drive.
#ifndef TUNEBOX_CDROM_TOC_H_
#define TUNEBOX_CDROM_TOC_H_

#include <cstdint>

// The Audio Track Info control block as the driver returned it.
struct TrackEntry {
  std::uint8_t block[7];
};

// The Audio Disk Info control block (byte 1 first track, byte 2 last track, bytes 3..6 the
// lead-out as a Red Book address) followed by the drive's track table.
struct DiscInfo {
  std::uint8_t block[7];
  TrackEntry* tracks;
};

// The drive's DiscInfo with every track's start fetched; null on failure.
DiscInfo* cd_read_toc(std::int16_t drive);
// 0 if a track table was freed, -1 if there was none.
std::int16_t cd_free_toc(std::int16_t drive);
// Length of the track in frames; 0 outside the disc or without a table, -1 when the next
// start lies before this one.
std::int32_t cd_track_length(std::int16_t drive, std::int16_t track);

#endif  // TUNEBOX_CDROM_TOC_H_
