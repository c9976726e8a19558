// The texts a source offers for a new disc (the local CDDB cache, an on-line database, the
// disc's own CD-Text): artist, title and track titles, in code page 437 and cut to the
// fields' width, with the line that names them in a pick list and the note that says where
// they came from.
#ifndef TUNEBOX_CATALOGUE_DISC_TEXTS_H_
#define TUNEBOX_CATALOGUE_DISC_TEXTS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The width of DISC's Artist and Title and of TRACK's Title.
inline constexpr std::size_t kDiscTextWidth = 80;

struct DiscTexts {
  std::string artist;
  std::string title;
  int firstTrack = 1;                    // the disc's first track number
  std::vector<std::string> trackTitles;  // [k]: track firstTrack + k ("" when none)
  std::string choiceLine;                // "Artist / Title (1999, GB)"
  std::string filledNote;                // "Filled in from MusicBrainz"
};

// A UTF-8 text from outside (a server's answer) as code page 437, at most `width`
// characters: control characters and the marks that turn the direction of text are left
// out (a tab or line break becomes a blank), each other character its code page 437 form or
// nearest plain letter or '?', combining accents dropped, blanks at both ends trimmed. A
// byte that is no UTF-8 is '?'.
std::string outsideTextToCp437(std::string_view utf8, std::size_t width = kDiscTextWidth);

// Puts the texts into DiscFields and the track slots that have a title buffer, as if
// typed, and shows the note on the status line; a track without a title in the texts keeps
// the slot's. No table is touched.
void fillFromDiscTexts(const DiscTexts& texts);

#endif  // TUNEBOX_CATALOGUE_DISC_TEXTS_H_
