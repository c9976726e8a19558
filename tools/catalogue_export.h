// The whole catalogue in one file for a spreadsheet or another program: every track of
// every disc with its disc's fields, the DISC and TRACK tables joined on "Disc ID", discs
// in Artist, Title order (then Disc ID, as the printout has them), each disc's tracks in
// Track ID order.
#ifndef TUNEBOX_TOOLS_CATALOGUE_EXPORT_H_
#define TUNEBOX_TOOLS_CATALOGUE_EXPORT_H_

#include <cstdio>
#include <string>

#include "platform/paradox/status.h"
#include "platform/paradox/table.h"
#include "tools/table_export.h"

namespace tools {

enum class CatalogueFormat {
  // RFC 4180, CRLF line ends: a header line, then one row a track with the columns Disc
  // ID, Artist, Title, Entry Date (YYYY-MM-DD), Track, Track title, Length (m:ss.ff, the
  // frames 1/75 s). A disc without tracks has one row with the track's cells empty.
  kCsv,
  // One JSON array of discs, each {"Disc ID", "Artist", "Title", "Entry Date", "Tracks":
  // [{"Track", "Title", "Length"}]}; Disc ID and Track are numbers, blank values null.
  kJson,
};

// One catalogue table, open for reading, with what its values are read with.
struct CatalogueTable {
  paradox::Table* table = nullptr;
  Companions* companions = nullptr;
};

// Writes the catalogue to `out` a disc at a time, so that only the discs' records are held
// in memory, never the tracks. InvalidArgument with `notes->problem` when a table lacks a
// field the export needs; IoError when `out` does not take the text.
paradox::Status writeCatalogue(const CatalogueTable& discs, const CatalogueTable& tracks,
                               CatalogueFormat format, std::FILE* out, ReadNotes* notes);

// The length of a track as m:ss.ff from its minutes, seconds and frames.
std::string trackLengthText(int minutes, int seconds, int frames);

}  // namespace tools

#endif  // TUNEBOX_TOOLS_CATALOGUE_EXPORT_H_
