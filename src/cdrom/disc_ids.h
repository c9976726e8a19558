// The identifiers the on-line sources know a disc by, worked out by libdiscid from the
// table of contents: the MusicBrainz disc ID, the freedb (CDDB) disc ID, and the table of
// contents as MusicBrainz's look-up takes it ("first last leadout start1 ... startN", in
// sectors with the 150-sector lead-in).
//
// MusicBrainz knows an enhanced disc (audio, then a data track in a later session) by its
// audio session alone, where freedb counts every track of the disc: the two IDs may come
// from two tables of the same disc.
#ifndef TUNEBOX_CDROM_DISC_IDS_H_
#define TUNEBOX_CDROM_DISC_IDS_H_

#include <cstdint>
#include <string>

#include "cdrom/cddb_id.h"

struct DiscIds {
  std::string musicBrainz;     // 28 characters, "xUp1F2NkfP8s8jaeFn_Av3jNEI4-"
  std::string freedb;          // eight lowercase hexadecimal digits, "370fce16"
  std::uint32_t freedbId = 0;  // the same as a number
  std::string toc;             // "1 22 303602 150 9700 ..."
  int musicBrainzTracks = 0;   // the tracks the MusicBrainz ID and `toc` count
};

// False when libdiscid refuses the table of contents (no track, a start past the lead-out,
// more than 99 tracks); `ids` is then left as it was.
bool discIdsOf(const CddbToc& toc, DiscIds* ids);
// The freedb ID of the whole disc, the MusicBrainz ID and `toc` of its audio session.
bool discIdsOf(const CddbToc& wholeDisc, const CddbToc& audioSession, DiscIds* ids);

#endif  // TUNEBOX_CDROM_DISC_IDS_H_
