#include "catalogue_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "catalogue/bindings.h"
#include "catalogue/field_text.h"
#include "catalogue/table_store.h"

namespace e2e {
namespace {

// Runs `work` with `dir` as the current directory, where the table store keeps its tables.
template <typename Work>
void inDirectory(const std::string& dir, Work work) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  work();
  std::filesystem::current_path(previous);
}

void startTableStore() {
  static bool started = false;
  if (started) return;
  const ResultCode code = initTableStore();
  ASSERT_TRUE(code == kOk || code == 82) << "initTableStore gave " << code;
  started = true;
}

// Creates the table from its binding list and binds the lists that describe it, as the
// program's start does.
void createTable(const char* name, FieldBinding* list, FieldBinding* second, int rows,
                 TableHandle* table, RecordHandle* record) {
  ASSERT_EQ(createCatalogueTable(table, list, name, record, rows), kOk) << name;
  ASSERT_EQ(loadFieldNames(*table), kOk) << name;
  ASSERT_EQ(bindFields(*table, list, rows), kOk) << name;
  if (second != nullptr) {
    ASSERT_EQ(bindFields(*table, second, rows), kOk) << name;
  }
  ASSERT_EQ(freeFieldNames(*table), kOk) << name;
}

void setText(FieldBinding* list, int row, const std::string& text) {
  std::snprintf(list[row].text, kFieldTextSize, "%s", text.c_str());
}

void appendFromTexts(TableHandle table, RecordHandle record, FieldBinding* list, int rows) {
  ASSERT_EQ(clearRecordBuffer(record), kOk);
  for (int row = 0; row < rows; ++row) ASSERT_EQ(textToField(list, record, row), 0) << row;
  ASSERT_EQ(appendRecord(table, record), kOk);
  ASSERT_EQ(saveAllChanges(), kOk);
}

void addDisc(TableHandle table, RecordHandle record, const DiscEntry& disc) {
  setText(DiscFields, disc_row::DiscId, std::to_string(disc.discId));
  setText(DiscFields, disc_row::Artist, disc.artist);
  setText(DiscFields, disc_row::Title, disc.title);
  setText(DiscFields, disc_row::Tracks, std::to_string(disc.tracks));
  setText(DiscFields, disc_row::Min, std::to_string(disc.minutes));
  setText(DiscFields, disc_row::Sec, std::to_string(disc.seconds));
  setText(DiscFields, disc_row::EntryDate, disc.entryDate);
  appendFromTexts(table, record, DiscFields, kDiscFieldCount);
}

void addTrack(TableHandle table, RecordHandle record, const TrackEntry& track) {
  setText(TrackFields, track_row::DiscId, std::to_string(track.discId));
  setText(TrackFields, track_row::TrackId, std::to_string(track.track));
  setText(TrackFields, track_row::Title, track.title);
  setText(TrackFields, track_row::Min, std::to_string(track.minutes));
  setText(TrackFields, track_row::Sec, std::to_string(track.seconds));
  setText(TrackFields, track_row::Sec100, std::to_string(track.frames));
  appendFromTexts(table, record, TrackFields, kTrackFieldCount);
}

// Month/day/year of a day number (0001-01-01 = 1), by the civil calendar.
std::string dateText(long dayNumber) {
  long z = dayNumber - 1 - 719162 + 719468;  // days since 0000-03-01
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1;
  const long month = mp < 10 ? mp + 3 : mp - 9;
  const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

std::optional<pxread::Table> readTable(const std::string& dir, const char* name,
                                       bool withIndex = false) {
  std::string error;
  std::optional<pxread::Table> table =
      pxread::readTable(dir + "/" + name + ".DB", &error, withIndex);
  EXPECT_TRUE(table.has_value()) << name << ": " << error;
  return table;
}

}  // namespace

DiscEntry entryFor(const Toc& disc, const std::string& artist, const std::string& title) {
  const Length total = disc.totalTime();
  return {disc.discId(), artist, title, disc.lastTrack, total.minutes, total.seconds, "3/7/1994"};
}

std::vector<TrackEntry> trackRowsFor(const Toc& disc, const std::vector<std::string>& titles) {
  std::vector<TrackEntry> rows;
  for (int track = 1; track <= disc.lastTrack; ++track) {
    const Length length = disc.trackLength(track);
    const std::string title =
        track <= static_cast<int>(titles.size()) ? titles[track - 1] : std::string();
    rows.push_back({disc.discId(), track, title, length.minutes, length.seconds, length.frames});
  }
  return rows;
}

// ---- The catalogue ------------------------------------------------------------------------

void seedCatalogue(const std::string& dir, const std::vector<DiscEntry>& discs,
                   const std::vector<TrackEntry>& tracks) {
  inDirectory(dir, [&] {
    startTableStore();
    TableHandle disc = -1, track = -1;
    RecordHandle discRecord = -1, trackRecord = -1;
    createTable("DISC", DiscFields, FoundDiscFields, kDiscFieldCount, &disc, &discRecord);
    createTable("TRACK", TrackFields, nullptr, kTrackFieldCount, &track, &trackRecord);
    for (const DiscEntry& entry : discs) addDisc(disc, discRecord, entry);
    for (const TrackEntry& entry : tracks) addTrack(track, trackRecord, entry);
    EXPECT_EQ(closeRecordBuffer(trackRecord), kOk);
    EXPECT_EQ(closeRecordBuffer(discRecord), kOk);
    EXPECT_EQ(closeTable(track), kOk);
    EXPECT_EQ(closeTable(disc), kOk);
  });
}

int Catalogue::discRow(std::int32_t discId) const {
  for (std::size_t row = 0; row < disc.rows.size(); ++row) {
    if (disc.at(row, "Disc ID").number == discId) return static_cast<int>(row);
  }
  return -1;
}

std::vector<std::size_t> Catalogue::trackRows(std::int32_t discId) const {
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < track.rows.size(); ++row) {
    if (track.at(row, "Disc ID").number == discId) rows.push_back(row);
  }
  return rows;
}

std::string Catalogue::discText(std::int32_t discId, const char* field) const {
  const int row = discRow(discId);
  return row < 0 ? "<no row>" : disc.at(static_cast<std::size_t>(row), field).text;
}

std::vector<std::string> Catalogue::trackTitles(std::int32_t discId) const {
  std::vector<std::string> titles;
  for (std::size_t row : trackRows(discId)) titles.push_back(track.at(row, "Title").text);
  return titles;
}

std::optional<Catalogue> readCatalogue(const std::string& dir) {
  std::optional<pxread::Table> disc = readTable(dir, "DISC", true);
  std::optional<pxread::Table> track = readTable(dir, "TRACK", true);
  if (!disc || !track) return std::nullopt;
  return Catalogue{std::move(*disc), std::move(*track)};
}

std::vector<DiscEntry> storedDiscs(const std::string& dir) {
  std::vector<DiscEntry> discs;
  std::optional<pxread::Table> table = readTable(dir, "DISC");
  if (!table) return discs;
  for (std::size_t row = 0; row < table->rows.size(); ++row) {
    const pxread::Value& date = table->at(row, "Entry Date");
    discs.push_back({static_cast<std::int32_t>(table->at(row, "Disc ID").number),
                     table->at(row, "Artist").text, table->at(row, "Title").text,
                     static_cast<int>(table->at(row, "Tracks").integer),
                     static_cast<int>(table->at(row, "Min").integer),
                     static_cast<int>(table->at(row, "Sec").integer),
                     date.blank ? std::string() : dateText(date.integer)});
  }
  std::sort(discs.begin(), discs.end(),
            [](const DiscEntry& a, const DiscEntry& b) { return a.discId < b.discId; });
  return discs;
}

std::vector<TrackEntry> storedTracks(const std::string& dir) {
  std::vector<TrackEntry> tracks;
  std::optional<pxread::Table> table = readTable(dir, "TRACK");
  if (!table) return tracks;
  for (std::size_t row = 0; row < table->rows.size(); ++row) {
    tracks.push_back({static_cast<std::int32_t>(table->at(row, "Disc ID").number),
                      static_cast<int>(table->at(row, "Track ID").number),
                      table->at(row, "Title").text, static_cast<int>(table->at(row, "Min").integer),
                      static_cast<int>(table->at(row, "Sec").integer),
                      static_cast<int>(table->at(row, "Sec100").integer)});
  }
  std::sort(tracks.begin(), tracks.end(), [](const TrackEntry& a, const TrackEntry& b) {
    return a.discId != b.discId ? a.discId < b.discId : a.track < b.track;
  });
  return tracks;
}

DiscEntry storedDisc(const std::string& dir, std::int32_t discId) {
  for (const DiscEntry& disc : storedDiscs(dir)) {
    if (disc.discId == discId) return disc;
  }
  return {};
}

std::vector<std::string> storedTrackTitles(const std::string& dir, std::int32_t discId) {
  std::vector<std::string> titles;
  for (const TrackEntry& track : storedTracks(dir)) {
    if (track.discId == discId) titles.push_back(track.title);
  }
  return titles;
}

// Every DISC row and TRACK row of the disc holds what its table of contents gives.
void expectEnteredAsTheDriveGivesIt(const Catalogue& c, const Toc& toc, long today) {
  const std::int32_t id = toc.discId();
  const int row = c.discRow(id);
  ASSERT_GE(row, 0) << "no DISC row for " << id;
  const auto r = static_cast<std::size_t>(row);
  EXPECT_EQ(c.disc.at(r, "Tracks").integer, toc.lastTrack) << id;
  EXPECT_EQ(c.disc.at(r, "Min").integer, toc.totalTime().minutes) << id;
  EXPECT_EQ(c.disc.at(r, "Sec").integer, toc.totalTime().seconds) << id;
  EXPECT_EQ(c.disc.at(r, "Entry Date").integer, today) << id;
  const auto rows = c.trackRows(id);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(toc.lastTrack)) << id;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int track = static_cast<int>(i) + 1;
    const e2e::Length length = toc.trackLength(track);
    EXPECT_EQ(c.track.at(rows[i], "Track ID").number, track) << id;
    EXPECT_EQ(c.track.at(rows[i], "Min").integer, length.minutes) << id << " track " << track;
    EXPECT_EQ(c.track.at(rows[i], "Sec").integer, length.seconds) << id << " track " << track;
    EXPECT_EQ(c.track.at(rows[i], "Sec100").integer, length.frames) << id << " track " << track;
  }
}

}  // namespace e2e
