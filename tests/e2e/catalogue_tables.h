// The catalogue as the journeys see it: entries seeded into DISC and TRACK before a run, the
// way the program makes and fills them, and the tables read back afterwards through pxlib
// (an independent reader).
#ifndef TUNEBOX_TESTS_E2E_CATALOGUE_TABLES_H_
#define TUNEBOX_TESTS_E2E_CATALOGUE_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disc_tocs.h"
#include "pxlib_reader.h"

namespace e2e {

struct DiscEntry {
  std::int32_t discId = 0;
  std::string artist, title;  // code page 437 bytes
  int tracks = 0, minutes = 0, seconds = 0;
  std::string entryDate;  // month/day/year, "" for blank
};

struct TrackEntry {
  std::int32_t discId = 0;
  int track = 0;
  std::string title;
  int minutes = 0, seconds = 0, frames = 0;
};

// A catalogue entry for `disc` as the program would have entered it (on 3/7/1994), with
// these texts, and its tracks' rows with these titles (missing titles are blank).
DiscEntry entryFor(const Toc& disc, const std::string& artist, const std::string& title);
std::vector<TrackEntry> trackRowsFor(const Toc& disc, const std::vector<std::string>& titles = {});

// Creates DISC and TRACK in `dir` the way the program does and fills them. Fails the
// current test when a step fails.
void seedCatalogue(const std::string& dir, const std::vector<DiscEntry>& discs,
                   const std::vector<TrackEntry>& tracks);

// Both tables as pxlib reads them with their indexes, as a clean open needs them: the
// rows in the order of each file's block chain, which is key order for a whole table.
struct Catalogue {
  pxread::Table disc;
  pxread::Table track;

  // The DISC row of that Disc ID, or -1.
  int discRow(std::int32_t discId) const;
  // The TRACK rows of that Disc ID, in the table's order.
  std::vector<std::size_t> trackRows(std::int32_t discId) const;
  // A text of the disc's DISC row; "<no row>" when there is none.
  std::string discText(std::int32_t discId, const char* field) const;
  std::string artist(std::int32_t discId) const { return discText(discId, "Artist"); }
  std::string title(std::int32_t discId) const { return discText(discId, "Title"); }
  // The titles of the disc's TRACK rows, in the table's order.
  std::vector<std::string> trackTitles(std::int32_t discId) const;
};
// Nothing, and the current test failed, when pxlib cannot read a table or its index.
std::optional<Catalogue> readCatalogue(const std::string& dir);

// Checks that the disc's DISC row and TRACK rows hold what its table of contents gives (the
// track count, every track's length, the total time) and that it was entered on `today`
// (a day number, todayDayNumber()).
void expectEnteredAsTheDriveGivesIt(const Catalogue& c, const Toc& toc, long today);

// The tables as pxlib reads them, in key order (Disc ID; Disc ID and Track ID).
std::vector<DiscEntry> storedDiscs(const std::string& dir);
std::vector<TrackEntry> storedTracks(const std::string& dir);
// The stored disc of that Disc ID, or one with discId 0.
DiscEntry storedDisc(const std::string& dir, std::int32_t discId);
// The titles of that disc's stored tracks, in Track ID order.
std::vector<std::string> storedTrackTitles(const std::string& dir, std::int32_t discId);

}  // namespace e2e

#endif  // TUNEBOX_TESTS_E2E_CATALOGUE_TABLES_H_
