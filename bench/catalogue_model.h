// The synthetic catalogue both stores are filled with: a collector's discs as the program
// would have entered them, every value a pure function of the disc's arrival number, so
// that both stores receive the same rows without either keeping a copy in memory.
#ifndef TUNEBOX_BENCH_CATALOGUE_MODEL_H_
#define TUNEBOX_BENCH_CATALOGUE_MODEL_H_

#include <cstdint>
#include <vector>

namespace bench {

inline constexpr int kTracksPerDisc = 12;
inline constexpr int kTextRoom = 81;  // an A80 field and its terminator
inline constexpr int kSearchedArtists = 100;

// One DISC row, as the program's fields hold it. A blank text is an empty string here.
struct DiscRow {
  double discId = 0;
  char artist[kTextRoom] = {};
  char title[kTextRoom] = {};
  std::int16_t tracks = 0;
  std::int16_t minutes = 0;
  std::int16_t seconds = 0;
  std::int32_t entryDate = 0;  // day number, 0001-01-01 = 1
};

// One TRACK row. Min, Sec, Sec100 are the track's length in minutes, seconds and frames.
struct TrackRow {
  double discId = 0;
  double trackId = 0;
  char title[kTextRoom] = {};
  std::int16_t minutes = 0;
  std::int16_t seconds = 0;
  std::int16_t frames = 0;
};

// A catalogue of `discs` discs: the Disc IDs in the order the discs were fed into the drive
// (unique lead-out addresses in Red Book form, as the drive reports them).
struct Catalogue {
  int discs = 0;
  int artists = 0;  // discs are spread evenly over this many artists
  std::vector<std::int32_t> arrivalIds;
};

Catalogue makeCatalogue(int discs, std::uint32_t seed);

// The rows of the disc that arrived `arrival`-th (from 0). A freshly entered disc has blank
// artist, title and track titles, as the new-disc routine leaves them; a catalogued disc has
// them typed in.
enum class Typed { No, Yes };
DiscRow discRow(const Catalogue& catalogue, int arrival, Typed typed);
TrackRow trackRow(const Catalogue& catalogue, int arrival, int trackId, Typed typed);

// The artist text of artist number `index`.
void artistName(int index, char out[kTextRoom]);
// The kSearchedArtists artists the field search looks for, spread over the catalogue.
std::vector<int> searchedArtists(const Catalogue& catalogue);

// Every Disc ID once, in an order unrelated to arrival or key order.
std::vector<std::int32_t> lookupOrder(const Catalogue& catalogue, std::uint32_t seed);

// Rows the purge (F8) must remove, planted in a catalogue before each pass: DISC rows
// without a track row, and TRACK rows whose disc has no DISC row. Their Disc IDs are below
// every lead-out a drive can report, so they meet no disc of the catalogue.
struct Strays {
  std::vector<DiscRow> discs;
  std::vector<TrackRow> tracks;
  long rows() const { return static_cast<long>(discs.size() + tracks.size()); }
};
Strays strayRows();

// The day number of a date in the proleptic Gregorian calendar, 0001-01-01 = 1.
std::int32_t dayNumber(int year, int month, int day);

}  // namespace bench

#endif  // TUNEBOX_BENCH_CATALOGUE_MODEL_H_
