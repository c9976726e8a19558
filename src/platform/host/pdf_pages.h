// Text pages written as a PDF. Each page goes out to the stream when it ends, so a document
// of thousands of pages never sits in memory; only each object's place in the file and the
// characters of the font's glyphs met are kept to the end, where the font is embedded.
#ifndef TUNEBOX_PLATFORM_HOST_PDF_PAGES_H_
#define TUNEBOX_PLATFORM_HOST_PDF_PAGES_H_

#include <cstdio>
#include <memory>

#include "platform/host/paper.h"
#include "platform/host/text_pages.h"

namespace host {

struct PdfLayout {
  PaperSize paper;
  const char* fontFamily;  // a monospace font's family, as fontconfig names it
  double characterWidth;   // points from one character to the next: sets the font's size
  const char* title;       // the document's title, UTF-8
};

// True when fontconfig has a font of `family`. Where it has none, it would give another
// family without a word, whose letters and widths are not the layout's.
bool fontIsInstalled(const char* family);

// Starts a PDF on `out`, which must stay open until finish() has returned; the caller closes
// it and learns from its close whether the last bytes arrived. Never null: a PDF that could
// not be started says so through ok() and failure(), "font <family> not found" when the
// layout's font is not installed, or "font <family> is not a TrueType font" when it cannot
// be embedded (nothing is then written).
std::unique_ptr<TextPages> startPdf(std::FILE* out, const PdfLayout& layout);

}  // namespace host

#endif  // TUNEBOX_PLATFORM_HOST_PDF_PAGES_H_
