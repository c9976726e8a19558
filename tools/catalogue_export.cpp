#include "tools/catalogue_export.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bytes/ascii_case.h"
#include "platform/paradox/codec.h"

namespace tools {
namespace {

using paradox::Status;

// Where a table keeps the fields the export reads.
struct DiscLayout {
  const paradox::Field* discId;
  const paradox::Field* artist;
  const paradox::Field* title;
  const paradox::Field* entryDate;
};
struct TrackLayout {
  const paradox::Field* discId;
  const paradox::Field* trackId;
  const paradox::Field* title;
  const paradox::Field* minutes;
  const paradox::Field* seconds;
  const paradox::Field* frames;
};

const paradox::Field* fieldNamed(const paradox::Table& table, const char* name) {
  for (const paradox::Field& f : table.fields()) {
    if (bytes::sameIgnoringAsciiCase(f.name, name)) return &f;
  }
  return nullptr;
}

// Every field of `names`, in order; empty, with `problem` naming the first missing one.
std::vector<const paradox::Field*> findFields(const paradox::Table& table,
                                              std::initializer_list<const char*> names,
                                              std::string* problem) {
  std::vector<const paradox::Field*> found;
  for (const char* name : names) {
    found.push_back(fieldNamed(table, name));
    if (found.back() == nullptr) {
      *problem = table.fileName() + " has no field \"" + name + "\"";
      return {};
    }
  }
  return found;
}

// A disc as the export needs it: its record, whose stored Artist, Title and Disc ID bytes
// order the discs as the table engine orders keys.
struct DiscRecord {
  std::vector<std::uint8_t> bytes;
};

bool discBefore(const DiscLayout& layout, const DiscRecord& a, const DiscRecord& b) {
  for (const paradox::Field* f : {layout.artist, layout.title, layout.discId}) {
    const int order = paradox::compareKeys(a.bytes.data() + f->offset, b.bytes.data() + f->offset,
                                           f->size);
    if (order != 0) return order < 0;
  }
  return false;
}

Status readAllDiscs(paradox::Table& table, std::vector<DiscRecord>* discs) {
  Status s = table.first();
  while (s == Status::Ok) {
    DiscRecord disc{std::vector<std::uint8_t>(table.recordSize())};
    s = table.read(disc.bytes.data());
    if (s != Status::Ok) return s;
    discs->push_back(std::move(disc));
    s = table.next();
  }
  return s == Status::EndOfTable || s == Status::EmptyTable ? Status::Ok : s;
}

// One value of a record as text; the problem names the table, row and field.
Status cell(const CatalogueTable& source, const std::vector<std::uint8_t>& record,
            const paradox::Field* field, std::string* text, ReadNotes* notes) {
  Status s = valueText(*field, record.data() + field->offset, *source.companions, text, notes);
  if (s != Status::Ok && notes->problem.empty()) notes->problem = paradox::statusName(s);
  if (s != Status::Ok) {
    notes->problem = source.table->fileName() + ", field " + field->name + ": " + notes->problem;
  }
  return s;
}

std::optional<int> numberOf(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct DiscCells {
  std::string discId, artist, title, entryDate;
};
struct TrackCells {
  std::string trackId, title, length;
};

Status discCells(const CatalogueTable& discs, const DiscLayout& layout, const DiscRecord& disc,
                 DiscCells* cells, ReadNotes* notes) {
  Status s = cell(discs, disc.bytes, layout.discId, &cells->discId, notes);
  if (s == Status::Ok) s = cell(discs, disc.bytes, layout.artist, &cells->artist, notes);
  if (s == Status::Ok) s = cell(discs, disc.bytes, layout.title, &cells->title, notes);
  if (s == Status::Ok) s = cell(discs, disc.bytes, layout.entryDate, &cells->entryDate, notes);
  return s;
}

Status trackCells(const CatalogueTable& tracks, const TrackLayout& layout,
                  const std::vector<std::uint8_t>& record, TrackCells* cells, ReadNotes* notes) {
  std::string minutes, seconds, frames;
  Status s = cell(tracks, record, layout.trackId, &cells->trackId, notes);
  if (s == Status::Ok) s = cell(tracks, record, layout.title, &cells->title, notes);
  if (s == Status::Ok) s = cell(tracks, record, layout.minutes, &minutes, notes);
  if (s == Status::Ok) s = cell(tracks, record, layout.seconds, &seconds, notes);
  if (s == Status::Ok) s = cell(tracks, record, layout.frames, &frames, notes);
  const auto m = numberOf(minutes), sec = numberOf(seconds), f = numberOf(frames);
  // A length with a blank part is no length: its cell stays empty.
  cells->length = m && sec && f ? trackLengthText(*m, *sec, *f) : "";
  return s;
}

// Writes what the export makes, in one of its formats.
class CatalogueWriter {
 public:
  virtual ~CatalogueWriter() = default;
  virtual void begin() = 0;
  virtual void disc(const DiscCells& disc, const std::vector<TrackCells>& tracks) = 0;
  virtual void end() = 0;
};

class CsvWriter : public CatalogueWriter {
 public:
  explicit CsvWriter(std::FILE* out) : out_(out) {}
  void begin() override {
    std::fputs("Disc ID,Artist,Title,Entry Date,Track,Track title,Length\r\n", out_);
  }
  void disc(const DiscCells& disc, const std::vector<TrackCells>& tracks) override {
    const std::string discPart = csvCell(disc.discId) + "," + csvCell(disc.artist) + "," +
                                 csvCell(disc.title) + "," + csvCell(disc.entryDate) + ",";
    if (tracks.empty()) std::fputs((discPart + ",,\r\n").c_str(), out_);
    for (const TrackCells& t : tracks) {
      const std::string row = discPart + csvCell(t.trackId) + "," + csvCell(t.title) + "," +
                              csvCell(t.length) + "\r\n";
      std::fwrite(row.data(), 1, row.size(), out_);
    }
  }
  void end() override {}

 private:
  std::FILE* out_;
};

// A blank value is null; a number stays a number.
nlohmann::json jsonText(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}
nlohmann::json jsonNumber(const std::string& text) {
  if (text.empty()) return nullptr;
  if (const auto whole = numberOf(text)) return *whole;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return value;
  return text;
}

class JsonWriter : public CatalogueWriter {
 public:
  explicit JsonWriter(std::FILE* out) : out_(out) {}
  void begin() override { std::fputs("[", out_); }
  void disc(const DiscCells& disc, const std::vector<TrackCells>& tracks) override {
    nlohmann::ordered_json entry;
    entry["Disc ID"] = jsonNumber(disc.discId);
    entry["Artist"] = jsonText(disc.artist);
    entry["Title"] = jsonText(disc.title);
    entry["Entry Date"] = jsonText(disc.entryDate);
    entry["Tracks"] = nlohmann::ordered_json::array();
    for (const TrackCells& t : tracks) {
      nlohmann::ordered_json track;
      track["Track"] = jsonNumber(t.trackId);
      track["Title"] = jsonText(t.title);
      track["Length"] = jsonText(t.length);
      entry["Tracks"].push_back(std::move(track));
    }
    const std::string text = (first_ ? "\n  " : ",\n  ") +
                             entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    first_ = false;
    std::fwrite(text.data(), 1, text.size(), out_);
  }
  void end() override { std::fputs(first_ ? "]\n" : "\n]\n", out_); }

 private:
  std::FILE* out_;
  bool first_ = true;
};

// The track rows of the disc whose stored Disc ID is `discId`, found through TRACK's key
// as the program finds them.
Status readTracks(const CatalogueTable& tracks, const TrackLayout& layout,
                  const std::uint8_t* discId, std::vector<TrackCells>* cells, ReadNotes* notes) {
  cells->clear();
  paradox::Table& table = *tracks.table;
  std::vector<std::uint8_t> wanted(table.recordSize(), 0);
  std::memcpy(wanted.data() + layout.discId->offset, discId, layout.discId->size);
  std::vector<std::uint8_t> record(table.recordSize());
  Status s = table.searchKey(wanted.data(), 1, false);
  while (s == Status::Ok) {
    s = table.read(record.data());
    if (s != Status::Ok) return s;
    TrackCells track;
    s = trackCells(tracks, layout, record, &track, notes);
    if (s != Status::Ok) return s;
    cells->push_back(std::move(track));
    s = table.searchKey(wanted.data(), 1, true);
  }
  return s == Status::NotFound || s == Status::EndOfTable || s == Status::EmptyTable ? Status::Ok
                                                                                    : s;
}

}  // namespace

std::string trackLengthText(int minutes, int seconds, int frames) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%02d", minutes, seconds, frames);
  return text;
}

Status writeCatalogue(const CatalogueTable& discs, const CatalogueTable& tracks,
                      CatalogueFormat format, std::FILE* out, ReadNotes* notes) {
  const auto d = findFields(*discs.table, {"Disc ID", "Artist", "Title", "Entry Date"},
                            &notes->problem);
  if (d.empty()) return Status::InvalidArgument;
  const auto t = findFields(*tracks.table,
                            {"Disc ID", "Track ID", "Title", "Min", "Sec", "Sec100"},
                            &notes->problem);
  if (t.empty()) return Status::InvalidArgument;
  const DiscLayout discLayout{d[0], d[1], d[2], d[3]};
  const TrackLayout trackLayout{t[0], t[1], t[2], t[3], t[4], t[5]};
  // The join copies DISC's stored Disc ID into a TRACK key: both must store it alike.
  if (discLayout.discId->type != trackLayout.discId->type ||
      discLayout.discId->size != trackLayout.discId->size ||
      tracks.table->keyFieldCount() < 1 || trackLayout.discId->offset != 0) {
    notes->problem = tracks.table->fileName() + " is not keyed on a \"Disc ID\" of " +
                     discs.table->fileName() + "'s type";
    return Status::InvalidArgument;
  }
  std::vector<DiscRecord> all;
  Status s = readAllDiscs(*discs.table, &all);
  if (s != Status::Ok) return s;
  std::stable_sort(all.begin(), all.end(), [&](const DiscRecord& a, const DiscRecord& b) {
    return discBefore(discLayout, a, b);
  });
  CsvWriter csv(out);
  JsonWriter json(out);
  CatalogueWriter& writer = format == CatalogueFormat::kJson ? static_cast<CatalogueWriter&>(json)
                                                             : csv;
  writer.begin();
  std::vector<TrackCells> trackRows;
  for (const DiscRecord& disc : all) {
    DiscCells cells;
    s = discCells(discs, discLayout, disc, &cells, notes);
    if (s == Status::Ok) {
      s = readTracks(tracks, trackLayout, disc.bytes.data() + discLayout.discId->offset,
                     &trackRows, notes);
    }
    if (s != Status::Ok) return s;
    writer.disc(cells, trackRows);
    if (std::ferror(out)) return Status::IoError;
  }
  writer.end();
  return std::fflush(out) == 0 && !std::ferror(out) ? Status::Ok : Status::IoError;
}

}  // namespace tools
