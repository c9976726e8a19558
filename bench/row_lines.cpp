// The canonical text of a row: every field, blanks as nothing, numbers in full, so that two
// stores holding equal rows write equal lines.
#include <cstdio>

#include "catalogue_store.h"

namespace bench {

void writeDiscLine(std::FILE* out, const char* label, const DiscRow& row) {
  std::fprintf(out, "%s %.17g|%s|%s|%d|%d|%d|%d\n", label, row.discId, row.artist, row.title,
               row.tracks, row.minutes, row.seconds, row.entryDate);
}

void writeTrackLine(std::FILE* out, const char* label, const TrackRow& row) {
  std::fprintf(out, "%s %.17g|%.17g|%s|%d|%d|%d\n", label, row.discId, row.trackId, row.title,
               row.minutes, row.seconds, row.frames);
}

}  // namespace bench
