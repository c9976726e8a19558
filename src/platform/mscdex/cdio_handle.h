// libcdio's own handle of a drive or disc image, for the two places that read through it:
// the disc images (disc_image.cpp) and the drive (cdio_calls.cpp).
#ifndef TUNEBOX_PLATFORM_MSCDEX_CDIO_HANDLE_H_
#define TUNEBOX_PLATFORM_MSCDEX_CDIO_HANDLE_H_

#include <cdio/cdio.h>

#include <memory>
#include <string>

#include "platform/mscdex/disc_list.h"

namespace mscdex {

struct CdioCloser {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

// Keeps libcdio's warnings off the terminal; the last one is the reason an open failed.
void quietCdio();

// A disc image (a .cue or .toc file, as disc_image.h reads them, or another image) opened
// by libcdio; null with `error` saying why.
CdioHandle openImageWithCdio(const std::string& path, std::string& error);

// The opened disc's table of contents, control bytes, CD-Text and sessions; false with
// `error` when they describe no disc.
bool readCdioDisc(CdIo_t* cdio, ListedDisc& disc, std::string& error);

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_CDIO_HANDLE_H_
