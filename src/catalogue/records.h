// Keeps DISC and TRACK in step with the disc in the drive and with what the operator typed.
// Every operation takes the DISC table, the TRACK table, the DISC record buffer and the
// TRACK record buffer, and reports its own failures on the status line.
#ifndef TUNEBOX_CATALOGUE_RECORDS_H_
#define TUNEBOX_CATALOGUE_RECORDS_H_

#include <cstdint>

#include "catalogue/table_store.h"

std::int16_t enterNewDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                          RecordHandle trackRecord, std::int32_t discId, std::int16_t lastTrack,
                          std::int16_t drive);
std::int16_t loadKnownDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                           RecordHandle trackRecord);
std::int16_t saveDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                      RecordHandle trackRecord);
std::int16_t deleteDiscRows(TableHandle disc, TableHandle track, RecordHandle discRecord,
                            RecordHandle trackRecord);
std::int16_t adoptFoundDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                            RecordHandle trackRecord);
std::int16_t purgeDiscsWithoutTracks(TableHandle disc, TableHandle track, RecordHandle discRecord,
                                     RecordHandle trackRecord);

// A length or total in frames (75 a second, 4500 a minute) as minutes, seconds and frames,
// in 32-bit arithmetic with divisions truncating toward zero.
struct PlayingTime {
  std::int32_t minutes;
  std::int32_t seconds;
  std::int32_t frames;
};
// A track's length: seconds 0..59 and frames 0..74 for a length that is not negative.
PlayingTime splitTrackLength(std::int32_t length);
// A disc's total: whole minutes and seconds; frames is always 0 (they are not kept).
PlayingTime splitTotalTime(std::int32_t total);

#endif  // TUNEBOX_CATALOGUE_RECORDS_H_
