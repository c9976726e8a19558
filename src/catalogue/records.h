// Keeps DISC and TRACK in step with the disc in the drive and with what the operator typed.
// Every operation takes the DISC table, the TRACK table, the DISC record buffer and the
// TRACK record buffer, and shows its own failures on the status line as they happen; what
// it returns is not needed to go on (the scan loop does not look at it).
#ifndef TUNEBOX_CATALOGUE_RECORDS_H_
#define TUNEBOX_CATALOGUE_RECORDS_H_

#include <cstdint>

#include "catalogue/table_store.h"
#include "vocabulary/result_code.h"

// The title a new disc's data track is given, as if typed.
inline constexpr const char* kDataTrackTitle = "[data track]";

// Enters the disc as new: a TRACK row and a slot for each of its tracks, first to last
// (slot 1 holds the first track), then its DISC row, whose Tracks is the last track number.
// kOk, whatever failed on the way. A data track gets its row and its length but counts
// nothing to the disc's playing time, and its slot the title kDataTrackTitle; an audio
// track ends with its session (cd_playing_length).
ResultCode enterNewDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                        RecordHandle trackRecord, std::int32_t discId, std::int16_t lastTrack,
                        std::int16_t drive);
// Loads the catalogued disc (DISC's current row) into DiscFields and its tracks into the
// slots. The code that ended the walk of its TRACK rows: kRecordNotFound after the last.
ResultCode loadKnownDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                         RecordHandle trackRecord);
// Writes DiscFields and the slots' titles and lengths back to the disc's rows. The code that
// ended the walk of its TRACK rows: kRecordNotFound after the last.
ResultCode saveDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                    RecordHandle trackRecord);
// Deletes the DISC row and every TRACK row of the Disc ID in DiscFields. kOk.
ResultCode deleteDiscRows(TableHandle disc, TableHandle track, RecordHandle discRecord,
                          RecordHandle trackRecord);
// Moves the entry picked in the artist search (FoundDiscFields) to the Disc ID of the disc
// in the drive. kOk.
ResultCode adoptFoundDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                          RecordHandle trackRecord);
// The tracks of an adopted entry beyond the disc in the drive's last track, whose rows (and
// titles) adoptFoundDisc deleted, saved: Track IDs first to last, both 0 when it deleted none.
struct DroppedTracks {
  int first = 0;
  int last = 0;
};
// What the last adoptFoundDisc dropped.
DroppedTracks droppedByLastAdopt();
// Deletes every TRACK row whose disc has no DISC row, then every DISC row that has no TRACK
// row, saves the removals once and tells how many went. The code that ended the walk of
// DISC: kEndOfTable after the last row.
ResultCode purgeDiscsWithoutTracks(TableHandle disc, TableHandle track, RecordHandle discRecord,
                                   RecordHandle trackRecord);

// What the last of the operations above left out of the tables: the code of its first
// failure that kept a row from being added, changed or removed, or a save from reaching the
// disk, and the table it was on (kAllTables for a save, which writes them all). kOk when
// every change it made is saved. Their own results keep what they always told, so this is
// how a caller learns whether the operator's work is safe. A walk that ends with "not
// found" after a disc's last row, or finds no track rows to save, is no failure.
inline constexpr TableHandle kAllTables = 0;
struct UnsavedChange {
  ResultCode code = kOk;
  TableHandle table = kAllTables;
};
UnsavedChange lastUnsavedChange();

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
