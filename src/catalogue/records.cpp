#include "catalogue/records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/bindings.h"
#include "catalogue/field_text.h"
#include "cdrom/toc.h"
#include "platform/host/clock.h"
#include "vocabulary/status_sink.h"
#include "vocabulary/track_slots.h"

namespace {

DroppedTracks droppedTracks;  // by the last adoption

constexpr std::int32_t kFramesPerSecond = 75;
constexpr std::int32_t kFramesPerMinute = 4500;

// The first failure of the operation under way that left one of its changes out of the
// tables; each operation starts it afresh.
UnsavedChange unsaved;

void startChange() { unsaved = UnsavedChange{}; }

// `code`, unchanged; a failure is kept as the operation's first when it is.
ResultCode noted(ResultCode code, TableHandle table) {
  if (code != kOk && unsaved.code == kOk) unsaved = UnsavedChange{code, table};
  return code;
}

ResultCode notedSave() { return noted(reportResult(saveAllChanges()), kAllTables); }

// A conversion failure was shown already; its change did not reach the table.
FieldConversion notedConversion(FieldConversion converted, TableHandle table) {
  if (converted != kConverted) noted(kInvalidArgument, table);
  return converted;
}

// A walk of a disc's rows ends normally with "not found" after the last.
ResultCode notedWalk(ResultCode code, TableHandle table) {
  if (code != kRecordNotFound) noted(code, table);
  return code;
}

void setText(FieldBinding* list, int row, const char* text) {
  std::snprintf(list[row].text, kFieldTextSize, "%s", text);
}

void setNumberText(FieldBinding* list, int row, long value) {
  std::snprintf(list[row].text, kFieldTextSize, "%ld", value);
}

// Converts rows first..last (from 0) in order, stopping at the first row that fails.
FieldConversion textsToFields(FieldBinding* list, RecordHandle record, int first, int last) {
  for (int row = first; row <= last; ++row) {
    if (textToField(list, record, row) != kConverted) return kNotConverted;
  }
  return kConverted;
}

FieldConversion fieldsToTexts(FieldBinding* list, RecordHandle record, int first, int last) {
  for (int row = first; row <= last; ++row) {
    if (fieldToText(list, record, row) != kConverted) return kNotConverted;
  }
  return kConverted;
}

bool hasTitle(int slot) { return slot <= kMaxTracks && TrackSlots[slot].title != nullptr; }

void copyTitle(char* title, const char* text) {
  std::snprintf(title, kTitleLength + 1, "%s", text);
}

// Puts `discId` (a Disc ID text) into the TRACK record buffer and looks for the first of
// that disc's track rows. A Disc ID that cannot be put (already reported) ends the search
// with 33, distinct from "no row": a search with whatever the buffer held before would
// find another disc's rows.
ResultCode findFirstTrackRow(TableHandle track, RecordHandle trackRecord, const char* discId,
                             bool reported) {
  setText(TrackFields, track_row::DiscId, discId);
  if (textToField(TrackFields, trackRecord, track_row::DiscId) != kConverted)
    return kInvalidArgument;
  ResultCode code = searchByKey(track, trackRecord, 1, SearchFirst);
  return reported ? reportResult(code) : code;
}

ResultCode findDiscRow(TableHandle disc, RecordHandle discRecord) {
  if (textToField(DiscFields, discRecord, disc_row::DiscId) != kConverted) return kInvalidArgument;
  return searchByKey(disc, discRecord, 1, SearchFirst);
}

// Deletes every TRACK row of the Disc ID; how many went. A failing delete ends the walk.
// The Track ID of the current TRACK row; 0 when it cannot be read.
int currentTrackId(TableHandle track, RecordHandle trackRecord) {
  if (readCurrentRecord(track, trackRecord) != kOk ||
      fieldToText(TrackFields, trackRecord, track_row::TrackId) != kConverted) {
    return 0;
  }
  return std::atoi(TrackFields[track_row::TrackId].text);
}

// Deletes the TRACK rows of `discId`; how many went. `range`, when given, gets the Track IDs
// of the first and the last of them (key order is Track ID order).
long removeTrackRows(TableHandle track, RecordHandle trackRecord, const char* discId,
                     DroppedTracks* range = nullptr) {
  long removed = 0;
  ResultCode code = findFirstTrackRow(track, trackRecord, discId, false);
  while (code == kOk) {
    const int trackId = range != nullptr ? currentTrackId(track, trackRecord) : 0;
    if (noted(deleteCurrentRecord(track), track) != kOk) break;
    if (range != nullptr) {
      if (removed == 0) range->first = trackId;
      range->last = trackId;
    }
    ++removed;
    code = searchByKey(track, trackRecord, 1, SearchFirst);
  }
  notedWalk(code, track);
  return removed;
}

// TRACK rows of a Disc ID that DISC does not hold are left over from an entry that never
// got its DISC row (the program ended between the two) or from an older program's
// adoption; they would refuse the disc's own rows as taken keys. Only a definite "not
// found" in DISC lets them go: a lookup that failed otherwise may have missed the disc.
void removeLeftoverTrackRows(TableHandle disc, TableHandle track, RecordHandle discRecord,
                             RecordHandle trackRecord) {
  if (findDiscRow(disc, discRecord) != kRecordNotFound) return;
  if (removeTrackRows(track, trackRecord, DiscFields[disc_row::DiscId].text) > 0) notedSave();
}

// The highest slot with a title buffer: the number of tracks of the disc in the drive.
int slotsWithTitles() {
  int slots = 0;
  for (int slot = 1; slot <= kMaxTracks; ++slot) {
    if (TrackSlots[slot].title != nullptr) slots = slot;
  }
  return slots;
}

const char* plural(long count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

// Deletes every TRACK row whose Disc ID has no DISC row; how many went. Rows come in Disc
// ID order, so DISC is asked once a Disc ID. `ended` gets the code that ended the walk.
long removeTrackRowsWithoutDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                                RecordHandle trackRecord, ResultCode* ended) {
  long removed = 0;
  std::string judged;
  bool orphan = false;
  ResultCode code = gotoFirstRecord(track);
  while (code == kOk) {
    code = readCurrentRecord(track, trackRecord);
    if (code == kEndOfTable || code == kEmptyTable) break;
    if (reportResult(code) != kOk ||
        fieldToText(TrackFields, trackRecord, track_row::DiscId) != kConverted) {
      code = gotoNextRecord(track);
      continue;
    }
    const std::string id = TrackFields[track_row::DiscId].text;
    if (id != judged) {
      judged = id;
      setText(DiscFields, disc_row::DiscId, id.c_str());
      orphan = findDiscRow(disc, discRecord) == kRecordNotFound;
    }
    if (!orphan) {
      code = gotoNextRecord(track);
    } else if ((code = deleteCurrentRecord(track)) == kOk) {
      ++removed;
    }
  }
  *ended = code;
  return removed;
}

// A walk ends normally after the last row, or at once on an empty table.
bool endedNormally(ResultCode code) { return code == kEndOfTable || code == kEmptyTable; }

std::int16_t readShort(const char* text, std::int16_t previous) {
  int value = 0;
  return std::sscanf(text, "%d", &value) == 1 ? static_cast<std::int16_t>(value) : previous;
}

std::int32_t readLong(const char* text, std::int32_t previous) {
  long value = 0;
  return std::sscanf(text, "%ld", &value) == 1 ? static_cast<std::int32_t>(value) : previous;
}

// Slot f takes the TrackFields texts of the row just read.
void textsToSlot(TrackSlot& slot) {
  slot.discId = readLong(TrackFields[track_row::DiscId].text, slot.discId);
  slot.trackNumber = readShort(TrackFields[track_row::TrackId].text, slot.trackNumber);
  slot.minutes = readShort(TrackFields[track_row::Min].text, slot.minutes);
  slot.seconds = readShort(TrackFields[track_row::Sec].text, slot.seconds);
  slot.frames = readShort(TrackFields[track_row::Sec100].text, slot.frames);
  copyTitle(slot.title, TrackFields[track_row::Title].text);
}

// Enters one track of a new disc: its TRACK row and slot `slotNumber`. False when the row
// could not be added, which ends the disc's entry.
bool enterTrack(TableHandle track, RecordHandle trackRecord, std::int32_t discId, int trackNumber,
                int slotNumber, std::int16_t drive, std::int32_t* total) {
  const auto number = static_cast<std::int16_t>(trackNumber);
  // A data track has its row and its length, but no playing time of the disc.
  const bool data = cd_track_is_data(drive, number);
  const std::int32_t length = data ? cd_track_length(drive, number) : cd_playing_length(drive, number);
  if (!data) *total += length;
  PlayingTime time = splitTrackLength(length);
  setNumberText(TrackFields, track_row::DiscId, discId);
  setNumberText(TrackFields, track_row::TrackId, trackNumber);
  setNumberText(TrackFields, track_row::Min, time.minutes);
  setNumberText(TrackFields, track_row::Sec, time.seconds);
  setNumberText(TrackFields, track_row::Sec100, time.frames);
  const FieldConversion converted =
      notedConversion(textsToFields(TrackFields, trackRecord, 0, kTrackFieldCount - 1), track);

  TrackSlot& slot = TrackSlots[slotNumber];
  slot.discId = discId;
  slot.trackNumber = static_cast<std::int16_t>(trackNumber);
  slot.minutes = static_cast<std::int16_t>(time.minutes);
  slot.seconds = static_cast<std::int16_t>(time.seconds);
  slot.frames = static_cast<std::int16_t>(time.frames);
  if (data && slot.title != nullptr) copyTitle(slot.title, kDataTrackTitle);

  if (converted != kConverted) return false;
  ResultCode code = noted(reportResult(appendRecord(track, trackRecord)), track);
  if (code == kOk) code = notedSave();
  return code == kOk;
}

// Writes the DiscFields texts into the disc's current DISC row.
ResultCode updateDiscRow(TableHandle disc, RecordHandle discRecord) {
  ResultCode code = noted(reportResult(readCurrentRecord(disc, discRecord)), disc);
  if (code != kOk) return code;
  if (notedConversion(textsToFields(DiscFields, discRecord, 0, kDiscFieldCount - 1), disc) !=
      kConverted)
    return code;
  code = noted(reportResult(updateCurrentRecord(disc, discRecord)), disc);
  if (code == kOk) code = notedSave();
  return code;
}

// The current TRACK row takes slot f's length and title; Disc ID and Track ID stay.
// A row that could not be read is left alone (its code is returned): it must not be
// written back from a buffer that holds another row's key.
ResultCode updateTrackRow(TableHandle track, RecordHandle trackRecord, const TrackSlot& slot) {
  ResultCode read = noted(reportResult(readCurrentRecord(track, trackRecord)), track);
  if (read != kOk) return read;
  setNumberText(TrackFields, track_row::Min, slot.minutes);
  setNumberText(TrackFields, track_row::Sec, slot.seconds);
  setNumberText(TrackFields, track_row::Sec100, slot.frames);
  setText(TrackFields, track_row::Title, slot.title);
  notedConversion(textsToFields(TrackFields, trackRecord, track_row::Title, track_row::Sec100),
                  track);
  noted(reportResult(updateCurrentRecord(track, trackRecord)), track);
  notedSave();
  return kOk;
}

// Moves the current TRACK row of the old Disc ID to the new one, its title into slot f.
// False when the row stays where it was.
bool moveTrackRow(TableHandle track, RecordHandle trackRecord, TrackSlot& slot, const char* newId) {
  if (noted(reportResult(readCurrentRecord(track, trackRecord)), track) != kOk) return false;
  fieldToText(TrackFields, trackRecord, track_row::Title);
  copyTitle(slot.title, TrackFields[track_row::Title].text);
  setText(TrackFields, track_row::DiscId, newId);
  if (notedConversion(textToField(TrackFields, trackRecord, track_row::DiscId), track) !=
      kConverted)
    return false;
  ResultCode moved = noted(reportResult(updateCurrentRecord(track, trackRecord)), track);
  notedSave();
  return moved == kOk;
}

}  // namespace

PlayingTime splitTrackLength(std::int32_t length) {
  std::int32_t minutes = (length / kFramesPerSecond) / 60;
  std::int32_t seconds = (length - minutes * kFramesPerMinute) / kFramesPerSecond;
  std::int32_t frames = length - minutes * kFramesPerMinute - seconds * kFramesPerSecond;
  return PlayingTime{minutes, seconds, frames};
}

PlayingTime splitTotalTime(std::int32_t total) {
  std::int32_t minutes = (total / kFramesPerSecond) / 60;
  std::int32_t seconds = total / kFramesPerSecond - minutes * 60;
  return PlayingTime{minutes, seconds, 0};
}

ResultCode enterNewDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                        RecordHandle trackRecord, std::int32_t discId, std::int16_t lastTrack,
                        std::int16_t drive) {
  startChange();
  removeLeftoverTrackRows(disc, track, discRecord, trackRecord);
  host::Date date = host::today();
  std::int32_t total = 0;
  // The slots hold tracks 1 to 99, the most an audio disc carries; slot 1 holds the disc's
  // first track, which need not be track 1.
  int last = std::min<int>(lastTrack, kMaxTracks);
  const int first = std::min(cd_first_track(*cd_disc_info(drive)), std::max(last, 1));
  int trackNumber = first;
  do {  // the first track is entered even when the disc reports no tracks
    if (!enterTrack(track, trackRecord, discId, trackNumber, trackNumber - first + 1, drive,
                    &total))
      return kOk;
  } while (++trackNumber <= last);

  PlayingTime time = splitTotalTime(total);
  setNumberText(DiscFields, disc_row::Tracks, last);
  setNumberText(DiscFields, disc_row::Min, time.minutes);
  setNumberText(DiscFields, disc_row::Sec, time.seconds);
  std::snprintf(DiscFields[disc_row::EntryDate].text, kFieldTextSize, "%d/%d/%d", date.month,
                date.day, date.year);
  if (notedConversion(textsToFields(DiscFields, discRecord, 0, kDiscFieldCount - 1), disc) !=
      kConverted)
    return kOk;
  if (noted(reportResult(appendRecord(disc, discRecord)), disc) == kOk) notedSave();
  return kOk;
}

ResultCode loadKnownDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                         RecordHandle trackRecord) {
  ResultCode code = reportResult(readCurrentRecord(disc, discRecord));
  if (code == kOk) fieldsToTexts(DiscFields, discRecord, 0, kDiscFieldCount - 1);

  code = findFirstTrackRow(track, trackRecord, DiscFields[disc_row::DiscId].text, false);
  for (int f = 1; code == kOk && hasTitle(f); ++f) {
    code = reportResult(readCurrentRecord(track, trackRecord));
    if (code == kOk) fieldsToTexts(TrackFields, trackRecord, 0, kTrackFieldCount - 1);
    textsToSlot(TrackSlots[f]);
    code = searchByKey(track, trackRecord, 1, SearchNext);
  }
  return code;
}

ResultCode saveDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                    RecordHandle trackRecord) {
  startChange();
  if (noted(reportResult(searchByKey(disc, discRecord, 1, SearchFirst)), disc) == kOk) {
    updateDiscRow(disc, discRecord);
  }

  // A disc without track rows has nothing more to save: "not found" is no failure here.
  ResultCode code = findFirstTrackRow(track, trackRecord, DiscFields[disc_row::DiscId].text, true);
  notedWalk(code, track);
  for (int f = 1; code == kOk && hasTitle(f); ++f) {
    code = updateTrackRow(track, trackRecord, TrackSlots[f]);
    if (code != kOk) break;
    code = notedWalk(searchByKey(track, trackRecord, 1, SearchNext), track);
  }
  return code;
}

ResultCode deleteDiscRows(TableHandle disc, TableHandle track, RecordHandle discRecord,
                          RecordHandle trackRecord) {
  startChange();
  removeTrackRows(track, trackRecord, DiscFields[disc_row::DiscId].text);
  if (notedWalk(findDiscRow(disc, discRecord), disc) == kOk) noted(deleteCurrentRecord(disc), disc);
  return kOk;
}

DroppedTracks droppedByLastAdopt() { return droppedTracks; }

ResultCode adoptFoundDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                          RecordHandle trackRecord) {
  startChange();
  const std::string oldId = FoundDiscFields[disc_row::DiscId].text;
  const std::string newId = DiscFields[disc_row::DiscId].text;

  ResultCode found = findFirstTrackRow(track, trackRecord, oldId.c_str(), false);
  bool moving = true;
  int f = 1;
  for (; found == kOk && hasTitle(f); ++f) {
    if (!moveTrackRow(track, trackRecord, TrackSlots[f], newId.c_str())) {
      moving = false;
      break;
    }
    // The moved row no longer carries the old ID, so the first one left is the next.
    found = findFirstTrackRow(track, trackRecord, oldId.c_str(), false);
  }
  // The entry had more tracks than the disc in the drive: the rows beyond them would keep
  // the old Disc ID without a DISC row, and refuse that disc's own rows when it comes.
  // Their titles are lost with them, which the run tells the operator.
  droppedTracks = {};
  DroppedTracks dropped;
  if (moving && found == kOk && f > slotsWithTitles() &&
      removeTrackRows(track, trackRecord, oldId.c_str(), &dropped) > 0 &&
      notedSave() == kOk) {
    droppedTracks = dropped;
  }

  setText(TrackFields, track_row::DiscId, newId.c_str());
  setText(DiscFields, disc_row::DiscId, oldId.c_str());
  setText(DiscFields, disc_row::Title, FoundDiscFields[disc_row::Title].text);
  if (findDiscRow(disc, discRecord) != kOk) return kOk;

  noted(reportResult(readCurrentRecord(disc, discRecord)), disc);
  setText(DiscFields, disc_row::DiscId, newId.c_str());
  notedConversion(textToField(DiscFields, discRecord, disc_row::DiscId), disc);
  noted(reportResult(updateCurrentRecord(disc, discRecord)), disc);
  notedSave();
  return kOk;
}

UnsavedChange lastUnsavedChange() { return unsaved; }

ResultCode purgeDiscsWithoutTracks(TableHandle disc, TableHandle track, RecordHandle discRecord,
                                   RecordHandle trackRecord) {
  startChange();
  ResultCode trackWalk = kOk;
  const long tracksRemoved =
      removeTrackRowsWithoutDisc(disc, track, discRecord, trackRecord, &trackWalk);
  long discsRemoved = 0;
  ResultCode code = reportResult(gotoFirstRecord(disc));
  while (code == kOk) {
    // Only a row whose Disc ID was read and searched for may be judged trackless: a
    // failed step must not delete a disc that has tracks.
    ResultCode search = reportResult(readCurrentRecord(disc, discRecord));
    if (search == kOk && fieldToText(DiscFields, discRecord, disc_row::DiscId) == kConverted) {
      search = findFirstTrackRow(track, trackRecord, DiscFields[disc_row::DiscId].text, false);
    } else {
      search = kOk;
    }
    if (search != kRecordNotFound) {
      code = gotoNextRecord(disc);
    } else if ((code = deleteCurrentRecord(disc)) == kOk) {
      ++discsRemoved;
    }
  }
  // One save for all the removals, before the status line tells them: what it reports
  // must survive a crash.
  const ResultCode saved =
      noted(discsRemoved + tracksRemoved > 0 ? saveAllChanges() : kOk, kAllTables);
  if (!endedNormally(trackWalk)) noted(trackWalk, track);
  if (!endedNormally(code)) noted(code, disc);
  char text[128];
  std::snprintf(text, sizeof text, "Removed %ld %s and %ld %s", discsRemoved,
                plural(discsRemoved, "disc", "discs"), tracksRemoved,
                plural(tracksRemoved, "track row", "track rows"));
  showProgress(text, kProgressRow, kProgressColumn);
  std::snprintf(text, sizeof text, "Removed %ld %s without tracks and %ld %s without a disc",
                discsRemoved, plural(discsRemoved, "disc", "discs"), tracksRemoved,
                plural(tracksRemoved, "track row", "track rows"));
  showStatus(text);
  // A walk that a failure ended leaves that failure on the status line.
  if (!endedNormally(trackWalk)) reportResult(trackWalk);
  if (!endedNormally(code)) reportResult(code);
  reportResult(saved);  // last: removals that did not reach the disk matter most
  return code;
}
