// The disc's CDDB (freedb, xmcd) disc ID, and the table of contents it is made from, as the
// CDDB caches on disk know a disc: every track's start and the lead-out in frames counted
// from 00:00:00 (so a first track at 00:02:00 starts at frame 150), the numbers that an xmcd
// file lists under "# Track frame offsets".
//
// The disc ID is a 32-bit number, written as eight hexadecimal digits:
//   bits 24..31  the sum of the decimal digits of every track's start in whole seconds,
//                modulo 255 (not 256: the algorithm has always been so)
//   bits 8..23   the playing time in whole seconds: the lead-out's less the first track's
//   bits 0..7    the number of tracks on the disc
#ifndef TUNEBOX_CDROM_CDDB_ID_H_
#define TUNEBOX_CDROM_CDDB_ID_H_

#include <cstdint>

inline constexpr int kMaxCddbTracks = 99;
inline constexpr std::int32_t kCddbFramesPerSecond = 75;

struct CddbToc {
  int firstTrack = 1;                        // the number of the disc's first track
  int trackCount = 0;                        // tracks on the disc, 1..kMaxCddbTracks
  std::int32_t starts[kMaxCddbTracks] = {};  // starts[k]: track firstTrack + k, in frames
  std::int32_t leadOut = 0;                  // in frames
};

// The disc ID of a table of contents with at least one track; 0 for one libdiscid refuses
// (a start past the lead-out).
std::uint32_t cddb_disc_id(const CddbToc& toc);

// Fills `toc` from the table of contents that cd_read_toc read for the drive: no request is
// sent. 0, or -1 when the drive has no table or it holds no track or more than 99.
std::int16_t cd_cddb_toc(std::int16_t drive, CddbToc* toc);

// The table of the disc's audio session, as MusicBrainz knows a disc: the data tracks that
// end an enhanced disc are left out, and the lead-out is where the last audio track's
// playing ends (cd_playing_length: its session's end, not the data track's start). The
// whole table for a disc that ends with audio or holds no audio. 0, or -1 as cd_cddb_toc.
std::int16_t cd_audio_session_toc(std::int16_t drive, CddbToc* toc);

#endif  // TUNEBOX_CDROM_CDDB_ID_H_
