// MusicBrainz's answer to a disc ID look-up (/ws/2/discid/<id>?inc=recordings+artist-credits
// &fmt=json, with the disc's table of contents), read as hostile JSON: each release that
// holds the disc gives its artist credit, title and the track titles of the disc's own
// medium, in code page 437.
//
// The medium is the one whose disc list holds the disc ID (a two-CD release lists both
// media); when none does (the releases were found by the table of contents alone), the
// first whose track count is the disc's. A release with no such medium, or whose medium's
// tracks are not the disc's in number, is passed over; so is any value of the wrong type.
#ifndef TUNEBOX_CATALOGUE_MUSICBRAINZ_ANSWER_H_
#define TUNEBOX_CATALOGUE_MUSICBRAINZ_ANSWER_H_

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/disc_texts.h"

struct MusicBrainzDisc {
  std::string discId;  // the MusicBrainz disc ID
  int firstTrack = 1;
  int trackCount = 0;
};

struct MusicBrainzReleases {
  std::vector<DiscTexts> releases;  // in the answer's order
  std::string problem;  // why nothing came, for the status line; "" when releases came
};

// The answer read; JSON nested deeper than a few dozen levels is left unread.
MusicBrainzReleases readMusicBrainzAnswer(std::string_view json, const MusicBrainzDisc& disc);

#endif  // TUNEBOX_CATALOGUE_MUSICBRAINZ_ANSWER_H_
