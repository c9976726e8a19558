// The table of contents of the audio disc in a drive, kept per drive.
//
// Each drive number has one DiscInfo record for the whole run. cd_read_disc_info fills its
// Audio Disk Info block and gives it a fresh track table of (last - first + 2) entries: one
// for each track, fetched lazily with Audio Track Info (byte 1 = 0 means not yet fetched,
// each entry is requested at most once), and a last one standing for the lead-out, which
// is never requested. cd_free_toc releases the table; the record stays.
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

// The disc's first track number (byte 1), or 1 when that is no track from 1 to the last:
// a disc that reports no tracks is handled as track 1 alone.
inline int cd_first_track(const DiscInfo& info) {
  const int first = static_cast<std::int8_t>(info.block[1]);
  const int last = static_cast<std::int8_t>(info.block[2]);
  return first >= 1 && first <= last ? first : 1;
}

// The drive's DiscInfo with every track's start fetched; null on failure.
DiscInfo* cd_read_toc(std::int16_t drive);
// 0 if a track table was freed, -1 if there was none.
std::int16_t cd_free_toc(std::int16_t drive);
// Length of the track in frames; 0 outside the disc or without a table, -1 when the next
// start lies before this one.
std::int32_t cd_track_length(std::int16_t drive, std::int16_t track);

// CONTROL bit 2 of a track's control byte (TrackEntry byte 6): the track holds data.
inline constexpr std::uint8_t kDataTrackControl = 0x40;
// From an audio session's lead-out to the next session's first track: 6750 frames of
// lead-out, 4500 of lead-in and the 150 of the first track's pause.
inline constexpr std::int32_t kSessionGapFrames = 11400;

// True when the track's control byte marks it a data track.
bool cd_track_is_data(std::int16_t drive, std::int16_t track);
// The length of the track as played: 0 for a data track; an audio track that a data track
// follows ends with its session, not across the gap before the data track's session.
// When the drive cannot tell the sessions, a data track after the audio counts as opening
// a second session whenever the audio track is longer than the gap (as on every enhanced
// disc); otherwise, as cd_track_length.
std::int32_t cd_playing_length(std::int16_t drive, std::int16_t track);

// The drive's DiscInfo with a fresh track table that holds only the lead-out entry; null
// when Audio Disk Info fails or the table cannot be had (no table then).
DiscInfo* cd_read_disc_info(std::int16_t drive);
// Plays the track from `offset` seconds into it up to disc time `end` seconds, or with end
// -2 up to the next track, -1 up to the lead-out (both less the first track's start).
// The status word of the Play Audio request, or -1 (no disc ready, no table, no such
// track, or an address that cannot be normalised).
std::int16_t cd_play_track(std::int16_t drive, std::int16_t track, std::int16_t offset,
                           std::int16_t end);
// The status word of the Seek request to the track's start, or 0 (no table, no such track).
std::int16_t cd_seek_track(std::int16_t drive, std::int16_t track);
// The drive's record, whatever it holds.
DiscInfo* cd_disc_info(std::int16_t drive);
// The drive's track table, null when none.
TrackEntry* cd_track_table(std::int16_t drive);

#endif  // TUNEBOX_CDROM_TOC_H_
