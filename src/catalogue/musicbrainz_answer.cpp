#include "catalogue/musicbrainz_answer.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Far more than an answer nests (release, media, tracks, artist credits: six levels); a
// deeper value is dropped while parsing, so it costs neither stack nor memory.
constexpr int kMaxDepth = 24;

// The value at `key` of an object if it is a string, else "".
std::string stringAt(const json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// The array at `key`, or null when there is none of that type.
const json* arrayAt(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->is_array() ? &*found : nullptr;
}

// "Simon & Garfunkel": each credited name and its join phrase.
std::string artistCredit(const json& release) {
  std::string credit;
  if (const json* names = arrayAt(release, "artist-credit")) {
    for (const json& name : *names) credit += stringAt(name, "name") + stringAt(name, "joinphrase");
  }
  return credit;
}

bool holdsDisc(const json& medium, const std::string& discId) {
  if (const json* discs = arrayAt(medium, "discs")) {
    for (const json& disc : *discs)
      if (stringAt(disc, "id") == discId) return true;
  }
  return false;
}

std::size_t trackCountOf(const json& medium) {
  const json* tracks = arrayAt(medium, "tracks");
  return tracks != nullptr ? tracks->size() : 0;
}

// The disc's own medium of a release; null when it has none that fits.
const json* discMedium(const json& release, const MusicBrainzDisc& disc) {
  const json* media = arrayAt(release, "media");
  if (media == nullptr) return nullptr;
  const std::size_t tracks = static_cast<std::size_t>(disc.trackCount);
  for (const json& medium : *media) {
    if (holdsDisc(medium, disc.discId)) return trackCountOf(medium) == tracks ? &medium : nullptr;
  }
  for (const json& medium : *media) {
    if (trackCountOf(medium) == tracks) return &medium;
  }
  return nullptr;
}

// "Artist / Title (1999, GB)", the year and country where the release has them.
std::string choiceLine(const DiscTexts& texts, const json& release) {
  const std::string year = outsideTextToCp437(stringAt(release, "date").substr(0, 4), 4);
  const std::string country = outsideTextToCp437(stringAt(release, "country"), 8);
  std::string line = texts.artist + " / " + texts.title;
  if (!year.empty() || !country.empty()) {
    line += " (" + year + (!year.empty() && !country.empty() ? ", " : "") + country + ")";
  }
  return line;
}

bool releaseTexts(const json& release, const MusicBrainzDisc& disc, DiscTexts* texts) {
  const json* medium = discMedium(release, disc);
  if (medium == nullptr) return false;
  texts->artist = outsideTextToCp437(artistCredit(release));
  texts->title = outsideTextToCp437(stringAt(release, "title"));
  texts->firstTrack = disc.firstTrack;
  for (const json& track : *arrayAt(*medium, "tracks"))
    texts->trackTitles.push_back(outsideTextToCp437(stringAt(track, "title")));
  texts->choiceLine = choiceLine(*texts, release);
  texts->filledNote = "Filled in from MusicBrainz";
  return true;
}

}  // namespace

MusicBrainzReleases readMusicBrainzAnswer(std::string_view text, const MusicBrainzDisc& disc) {
  MusicBrainzReleases read;
  const json::parser_callback_t shallow = [](int depth, json::parse_event_t, json&) {
    return depth <= kMaxDepth;
  };
  const json answer = json::parse(text.begin(), text.end(), shallow, /*allow_exceptions=*/false);
  if (answer.is_discarded()) {
    read.problem = "malformed answer";
    return read;
  }
  const json* releases = arrayAt(answer, "releases");
  if (releases == nullptr) {
    read.problem = answer.is_object() ? "no release in the answer" : "not an answer";
    return read;
  }
  for (const json& release : *releases) {
    DiscTexts texts;
    if (releaseTexts(release, disc, &texts)) read.releases.push_back(std::move(texts));
  }
  if (read.releases.empty()) {
    read.problem = releases->empty() ? "no release holds the disc"
                                     : "no release has the disc's " +
                                           std::to_string(disc.trackCount) + " tracks";
  }
  return read;
}
