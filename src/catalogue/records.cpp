#include "catalogue/records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/bindings.h"
#include "catalogue/field_text.h"
#include "catalogue/table_store.h"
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

// The Disc IDs of a table's rows, each once, in the table's key order: a blank one (kept
// apart) before every number, as Paradox sorts it.
struct DiscIds {
  bool blank = false;
  std::vector<double> numbers;
  bool empty() const { return !blank && numbers.empty(); }
};

// Gathers the Disc IDs of every row by one scan of the table's file, far quicker than a
// walk in key order, whose blocks lie scattered as the discs arrived. The code that ended
// the scan, kOk when it reached the end.
ResultCode gatherDiscIds(TableHandle table, RecordHandle record, FieldHandle field, DiscIds* ids) {
  ResultCode failed = kOk;
  const auto forget = [ids] {
    ids->blank = false;
    ids->numbers.clear();
  };
  const auto take = [&] {
    bool blank = false;
    double id = 0;
    if ((failed = isFieldBlank(record, field, &blank)) != kOk) return false;
    if (blank) {
      ids->blank = true;
      return true;
    }
    if ((failed = getNumberValue(record, field, &id)) != kOk) return false;
    // The rows of one disc lie together, mostly in one block: most repeats go here.
    if (ids->numbers.empty() || ids->numbers.back() != id) ids->numbers.push_back(id);
    return true;
  };
  forget();
  const ResultCode code = scanRecords(table, record, take, forget);
  std::sort(ids->numbers.begin(), ids->numbers.end());
  ids->numbers.erase(std::unique(ids->numbers.begin(), ids->numbers.end()), ids->numbers.end());
  return code != kOk ? code : failed;
}

// The Disc IDs of `ids` that `present` lacks.
DiscIds missingFrom(const DiscIds& ids, const DiscIds& present) {
  DiscIds missing;
  missing.blank = ids.blank && !present.blank;
  std::set_difference(ids.numbers.begin(), ids.numbers.end(), present.numbers.begin(),
                      present.numbers.end(), std::back_inserter(missing.numbers));
  return missing;
}

ResultCode putDiscId(RecordHandle record, FieldHandle field, const double* id) {
  return id == nullptr ? putBlankValue(record, field) : putNumberValue(record, field, *id);
}

// Deletes every row of `table` whose Disc ID is one of `ids`, found by key, in key order;
// how many went. The first failure ends it, with its code in `failure`.
long deleteRowsOf(TableHandle table, RecordHandle record, FieldHandle field, const DiscIds& ids,
                  ResultCode* failure) {
  long removed = 0;
  const auto removeAll = [&](const double* id) {
    ResultCode code = putDiscId(record, field, id);
    while (code == kOk && (code = searchByKey(table, record, 1, SearchFirst)) == kOk) {
      if ((code = deleteCurrentRecord(table)) == kOk) ++removed;
    }
    if (code == kRecordNotFound) return true;
    *failure = code;
    return false;
  };
  if (ids.blank && !removeAll(nullptr)) return removed;
  for (const double& id : ids.numbers) {
    if (!removeAll(&id)) break;
  }
  return removed;
}

// The DiscFields Disc ID text holds the Disc ID of the last DISC row, as after a walk.
void showLastDiscId(RecordHandle discRecord, const DiscIds& discs) {
  if (discs.empty()) return;
  const FieldHandle field = DiscFields[disc_row::DiscId].fieldHandle;
  if (putDiscId(discRecord, field, discs.numbers.empty() ? nullptr : &discs.numbers.back()) == kOk)
    fieldToText(DiscFields, discRecord, disc_row::DiscId);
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
  const FieldHandle discField = DiscFields[disc_row::DiscId].fieldHandle;
  const FieldHandle trackField = TrackFields[track_row::DiscId].fieldHandle;
  DiscIds discs;
  DiscIds tracks;
  (void)takeIndexRebuildNotice();
  ResultCode code = gatherDiscIds(disc, discRecord, discField, &discs);
  ResultCode trackWalk = gatherDiscIds(track, trackRecord, trackField, &tracks);
  // Only what a whole scan of the other table lacks may go: a scan that failed must not
  // cost a row whose disc, or whose tracks, it did not reach. Track rows go first, then
  // discs, each in key order, as a walk of each table would delete them.
  long tracksRemoved = 0;
  long discsRemoved = 0;
  if (code == kOk) {
    tracksRemoved =
        deleteRowsOf(track, trackRecord, trackField, missingFrom(tracks, discs), &trackWalk);
  }
  if (trackWalk == kOk) {
    discsRemoved = deleteRowsOf(disc, discRecord, discField, missingFrom(discs, tracks), &code);
  }
  showLastDiscId(discRecord, discs);
  if (trackWalk == kOk) trackWalk = kEndOfTable;
  if (code == kOk) code = discs.empty() ? kEmptyTable : kEndOfTable;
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
  // An index the scans found damaged and rebuilt is said after the counts, which the
  // progress row keeps.
  if (const std::string rebuilt = takeIndexRebuildNotice(); !rebuilt.empty()) {
    showStatus(rebuilt.c_str());
  }
  // A walk that a failure ended leaves that failure on the status line.
  if (!endedNormally(trackWalk)) reportResult(trackWalk);
  if (!endedNormally(code)) reportResult(code);
  reportResult(saved);  // last: removals that did not reach the disk matter most
  return code;
}
