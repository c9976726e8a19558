#include "run/settings.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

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

}  // namespace

std::string pathForTheScreen(const std::string& path) {
  const std::string shown = bytes::printable(path);
  std::string cp437;
  if (utf8ToCp437(shown, &cp437)) return cp437;
  for (char c : shown) cp437.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  return cp437;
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
