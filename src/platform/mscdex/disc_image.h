// Disc images read through libcdio into the disc-list changer's form: a CUE sheet beside
// its BIN file, a cdrdao TOC file, or any other image libcdio opens (a Nero file, ...).
//
// Two things libcdio gets wrong are mended here:
// - Its CUE reader takes the BIN file's length, and so the lead-out, from a file named as
//   the sheet is (disc.cue, disc.bin), not from the file the sheet's FILE command names.
//   The sheet is read through a scratch folder in which the sheet's own name stands beside
//   the file it names, so the named file decides. A sheet naming several files is refused:
//   libcdio gives every file's tracks addresses from the start of the disc.
// - Its TOC reader looks for the FILE names in the current directory; they are read beside
//   the TOC file, as cdrdao writes them.
// libcdio's own warnings never reach the terminal; the last one is quoted when an image
// cannot be read.
#ifndef TUNEBOX_PLATFORM_MSCDEX_DISC_IMAGE_H_
#define TUNEBOX_PLATFORM_MSCDEX_DISC_IMAGE_H_

#include <string>
#include <vector>

#include "platform/mscdex/disc_list.h"

namespace mscdex {

// True for a name ending in .cue or .toc, whatever the case: such a file is read as an
// image, never as a disc list.
bool namedAsDiscImage(const std::string& path);

// The files a CUE sheet or TOC file names (its BIN, WAV and CD-Text files), as written;
// nothing for any other file.
std::vector<std::string> filesNamedBy(const std::string& path);

// The image's table of contents (with each track's control byte), its CD-Text and, where
// libcdio can tell, where its last session starts. False when it is no image that describes
// a disc, with `error` saying why as it reads after the file's name ("is no disc image
// (...)", "names the file x.bin, which cannot be found").
bool readDiscImage(const std::string& path, ListedDisc& disc, std::string& error);

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_DISC_IMAGE_H_
