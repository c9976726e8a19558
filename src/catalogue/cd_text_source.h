// The disc's own CD-Text, read by the drive (or from a disc image), as the first source of
// a new disc's texts: no source is closer to the disc, and it costs no look-up.
#ifndef TUNEBOX_CATALOGUE_CD_TEXT_SOURCE_H_
#define TUNEBOX_CATALOGUE_CD_TEXT_SOURCE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/disc_lookup.h"
#include "catalogue/disc_texts.h"
#include "cdrom/drive_notes.h"

inline constexpr const char* kCdTextNote = "Filled in from the disc's CD-Text";

// libcdio hands a CUE sheet's bytes back as if they were ISO-8859-1, so a sheet written in
// UTF-8 comes back encoded twice. The text taken back to single bytes, when those bytes are
// UTF-8 with some letter beyond ASCII; else the text as it is.
std::string undoLatin1Reading(const std::string& utf8);

// The CD-Text as a new disc's texts: code page 437 as every outside text, cut to the
// fields' width.
DiscTexts cdTextTexts(const CdText& text);

// The source that answers with the CD-Text of the disc in `drive`, or with nothing when
// the disc carries none.
std::unique_ptr<DiscTextSource> makeCdTextSource(std::int16_t drive);

#endif  // TUNEBOX_CATALOGUE_CD_TEXT_SOURCE_H_
