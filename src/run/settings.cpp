#include "run/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/ascii_case.h"
#include "platform/bytes/printable.h"
#include "vocabulary/cp437.h"

namespace {

// Unset and empty are alike, as the C library treats them in choosing a locale.
const char* nonEmpty(const char* value) {
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

const char* paperLocale() {
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
    if (const char* value = nonEmpty(std::getenv(variable))) return value;
  }
  return nullptr;
}


// `before` + the path + `after`, the path fitted into what the line leaves it.
std::string withFittedPath(const std::string& before, const std::string& path,
                           const std::string& after, std::size_t room) {
  const std::size_t taken = before.size() + after.size();
  const std::size_t left = room > taken ? room - taken : 0;
  return (before + fittedPath(pathForTheScreen(path), left) + after).substr(0, room);
}

std::string trimmedLowercase(std::string_view word) {
  const std::size_t first = word.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  word = word.substr(first, word.find_last_not_of(" \t") - first + 1);
  std::string out(word);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool sourceNamed(const std::string& name, LookupSource* source) {
  if (name == "cache") *source = LookupSource::kCache;
  else if (name == "musicbrainz") *source = LookupSource::kMusicBrainz;
  else if (name == "gnudb") *source = LookupSource::kGnudb;
  else return false;
  return true;
}

std::vector<LookupSource> lookupOrder(const char* value, std::FILE* errors) {
  if (nonEmpty(value) == nullptr) return {LookupSource::kCache};
  if (trimmedLowercase(value) == "off") return {};
  std::vector<LookupSource> order;
  std::string_view rest = value;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string name = trimmedLowercase(rest.substr(0, comma));
    LookupSource source{};
    if (sourceNamed(name, &source)) {
      if (std::find(order.begin(), order.end(), source) == order.end()) order.push_back(source);
    } else if (!name.empty()) {
      std::fprintf(errors, "%s names %s, which is none of cache, musicbrainz, gnudb and off; "
                   "it is left out\n", kLookupVariable,
                   bytes::printable(name, bytes::kQuotedWordCharacters).c_str());
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return order;
}

}  // namespace

std::string pathForTheScreen(const std::string& path) {
  const std::string shown = bytes::printable(path);
  std::string cp437;
  if (utf8ToCp437(shown, &cp437)) return cp437;
  for (char c : shown) cp437.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  return cp437;
}

std::string userAgentOf(const std::string& version, const std::string& contact) {
  const std::string name = "tunebox/" + version;
  return contact.empty() ? name : name + " ( " + contact + " )";
}

LookupSettings lookupSettingsOf(const Settings& settings, std::FILE* errors) {
  LookupSettings lookup;
  lookup.order = lookupOrder(settings.lookup, errors);
  const char* musicBrainz = nonEmpty(settings.musicBrainzUrl);
  const char* gnudb = nonEmpty(settings.gnudbUrl);
  lookup.musicBrainzUrl = musicBrainz != nullptr ? musicBrainz : kDefaultMusicBrainzUrl;
  lookup.gnudbUrl = gnudb != nullptr ? gnudb : kDefaultGnudbUrl;
  lookup.programVersion = TUNEBOX_VERSION;
  lookup.userAgent = userAgentOf(TUNEBOX_VERSION, TUNEBOX_CONTACT);
  lookup.cacheToWrite = cddbKeepFolder(settings);
  return lookup;
}

std::string cddbKeepFolder(const Settings& settings) {
  if (const char* cddb = nonEmpty(settings.cddb)) {
    return std::string(cddb) == kCddbOff ? std::string() : std::string(cddb);
  }
  if (nonEmpty(settings.home) == nullptr) return {};
  return std::string(settings.home) + "/.cddb";
}

std::string fittedPath(const std::string& path, std::size_t room) {
  constexpr std::string_view kLeftOut = "...";
  if (path.size() <= room) return path;
  // The longest tail of whole names that fits after "..."; else the last name alone.
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string tail = path.substr(slash);  // "/music/discs.txt"
    if (tail.size() + kLeftOut.size() <= room && tail.size() > 1) {
      return std::string(kLeftOut) + tail;
    }
  }
  const std::string trimmed = path.substr(0, path.find_last_not_of('/') + 1);
  const std::size_t lastSlash = trimmed.rfind('/');
  const std::string name = lastSlash == std::string::npos ? trimmed : trimmed.substr(lastSlash + 1);
  if (room <= kLeftOut.size()) return name.substr(0, room);
  if (name.size() <= room) return name;
  return name.substr(0, room - kLeftOut.size()) + std::string(kLeftOut);
}

std::string driveNoteOf(const mscdex::StartNotes& notes, const Settings& settings,
                        std::size_t room) {
  const mscdex::NoDrive& no = notes.noDrive;
  if (!no.path.empty()) {
    if (no.discList) return withFittedPath("The disc list ", no.path, " " + no.problem, room);
    const bool named = settings.cdrom != nullptr && settings.cdrom[0] != '\0';
    return withFittedPath(named ? std::string(kCdromVariable) + ": " : "", no.path,
                          " " + no.problem, room);
  }
  if (notes.emptyDiscList && settings.cdrom != nullptr) {
    return withFittedPath("The disc list holds no readable disc (", settings.cdrom, ")", room);
  }
  if (notes.imagesPassedOver == 1) {
    const mscdex::NoDrive& first = notes.firstPassedOver;
    return withFittedPath("Passed over ", first.path, ": " + first.problem, room);
  }
  if (notes.imagesPassedOver > 1) {
    return withFittedPath("Passed over " + std::to_string(notes.imagesPassedOver) +
                              " files that are no disc image, the first ",
                          notes.firstPassedOver.path, "", room);
  }
  return "";
}

Settings readSettings() {
  Settings settings;
  settings.cdrom = std::getenv(kCdromVariable);
  settings.printer = std::getenv(kPrinterVariable);
  settings.paper = std::getenv(kPaperVariable);
  settings.paperLocale = paperLocale();
  settings.cddb = std::getenv(kCddbVariable);
  settings.home = std::getenv("HOME");
  settings.lookup = std::getenv(kLookupVariable);
  settings.musicBrainzUrl = std::getenv(kMusicBrainzUrlVariable);
  settings.gnudbUrl = std::getenv(kGnudbUrlVariable);
  return settings;
}

host::Paper pdfPaperOf(const Settings& settings, std::FILE* errors) {
  if (const char* paper = nonEmpty(settings.paper)) {
    if (bytes::sameIgnoringAsciiCase(paper, "a4")) return host::Paper::kA4;
    if (bytes::sameIgnoringAsciiCase(paper, "letter")) return host::Paper::kLetter;
    const host::Paper instead = host::paperOfLocale(settings.paperLocale);
    std::fprintf(errors, "%s is %s, which is neither a4 nor letter; a PDF is printed on %s\n",
                 kPaperVariable, bytes::printable(paper, bytes::kQuotedWordCharacters).c_str(),
                 instead == host::Paper::kLetter ? "letter" : "a4");
    return instead;
  }
  return host::paperOfLocale(settings.paperLocale);
}

std::string cddbCacheFolder(const Settings& settings) {
  if (settings.cddb != nullptr && settings.cddb[0] != '\0') {
    return std::string(settings.cddb) == kCddbOff ? std::string() : std::string(settings.cddb);
  }
  if (settings.home == nullptr || settings.home[0] == '\0') return {};
  const std::string usual = std::string(settings.home) + "/.cddb";
  std::error_code error;
  return std::filesystem::is_directory(usual, error) ? usual : std::string();
}
