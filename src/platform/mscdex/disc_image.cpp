/*
 * Opens disc images through libcdio and turns what it says into a ListedDisc. openImageWithCdio()
 * picks the way by the file's ending: a CUE sheet is checked and shown to libcdio through links in
 * a scratch folder, a TOC file is opened from within its own folder, and anything else is left to
 * libcdio's own detection. readCdioDisc() then lists tracks, sessions and CD-Text from an open
 * handle. Failures travel as error texts that continue a sentence about the file, and libcdio's
 * own reason reaches them through lastLibraryMessage(), which quietCdio() clears before each open.
 */
#include "platform/mscdex/disc_image.h"

#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/bytes/ascii_case.h"
#include "platform/bytes/printable.h"
#include "platform/mscdex/cdio_handle.h"

namespace mscdex {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kAdrPosition = 0x01;      // Q mode 1 in the low nibble
constexpr std::uint8_t kDataTrack = 0x40;        // CONTROL bit 2
constexpr std::uint8_t kCopyPermitted = 0x20;    // CONTROL bit 1
constexpr std::uint8_t kPreEmphasis = 0x10;      // CONTROL bit 0
constexpr std::size_t kLargestSheet = 1 << 20;   // a CUE sheet of 99 tracks is a few KiB

// libcdio's last warning or error, for the reason an image cannot be read.
std::string& lastLibraryMessage() {
  static std::string message;
  return message;
}

void keepLibraryMessage(cdio_log_level_t level, const char message[]) {
  if (level >= CDIO_LOG_WARN && message != nullptr) lastLibraryMessage() = message;
}


// Falls back when libcdio said nothing. Trailing newlines and spaces go, because callers put the
// reason inside brackets.
std::string libraryReason(const char* fallback) {
  std::string reason = lastLibraryMessage().empty() ? fallback : lastLibraryMessage();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return bytes::printable(reason);
}

bool endsWith(const std::string& path, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  return path.size() > length &&
         bytes::sameIgnoringAsciiCase(std::string_view(path).substr(path.size() - length),
                                       suffix);
}

// The low nibble is always the position mode and the high nibble the control flags: a data track
// gives 0x41, an audio track with copying permitted 0x21. Flags libcdio cannot tell count as
// unset.
std::uint8_t controlOf(CdIo_t* cdio, track_t track) {
  if (cdio_get_track_format(cdio, track) != TRACK_FORMAT_AUDIO) return kDataTrack | kAdrPosition;
  std::uint8_t control = kAdrPosition;
  if (cdio_get_track_copy_permit(cdio, track) == CDIO_TRACK_FLAG_TRUE) control |= kCopyPermitted;
  if (cdio_get_track_preemphasis(cdio, track) == CDIO_TRACK_FLAG_TRUE) control |= kPreEmphasis;
  return control;
}

std::string cdTextField(const cdtext_t* text, cdtext_field_t field, track_t track) {
  const char* value = cdtext_get_const(text, field, track);
  return value != nullptr ? value : "";
}

DiscText discTextOf(CdIo_t* cdio, const ListedDisc& disc) {
  DiscText found;
  const cdtext_t* text = cdio_get_cdtext(cdio);
  if (text == nullptr) return found;
  found.firstTrack = disc.firstTrack;
  found.performer = cdTextField(text, CDTEXT_FIELD_PERFORMER, 0);
  found.title = cdTextField(text, CDTEXT_FIELD_TITLE, 0);
  // One entry per track, empty titles included, so a title's index stays the track number minus
  // firstTrack.
  for (int track = disc.firstTrack; track <= disc.lastTrack; ++track) {
    found.trackTitles.push_back(
        cdTextField(text, CDTEXT_FIELD_TITLE, static_cast<track_t>(track)));
  }
  return found;
}

}  // namespace

// Expects an open handle. disc is untouched when the track numbers are refused, but already
// overwritten when disorderOf() objects, so use it only after true.
bool readCdioDisc(CdIo_t* cdio, ListedDisc& disc, std::string& error) {
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t last = cdio_get_last_track_num(cdio);
  if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || first < 1 || last > 99 ||
      last < first) {
    error = "is no disc image (it holds no tracks)";
    return false;
  }
  disc = ListedDisc{};
  disc.firstTrack = first;
  disc.lastTrack = last;
  for (track_t track = first; track <= last; ++track) {
    // An LBA in libcdio counts the 150 pregap frames, so it already is an absolute frame number.
    disc.starts.push_back(cdio_get_track_lba(cdio, track));
    disc.controls.push_back(controlOf(cdio, track));
  }
  disc.leadOut = cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (std::optional<std::string> disorder = disorderOf(disc)) {
    error = "is no disc image that can be read: " + *disorder;
    return false;
  }
  lsn_t lastSession = 0;
  if (cdio_get_last_session(cdio, &lastSession) == DRIVER_OP_SUCCESS &&
      lastSession >= 0) {
    disc.notes.sessionsKnown = true;
    // The session start is an LSN, which is 150 less than the absolute frame. A single session at
    // LSN 0 gives 150, which is not past a first track at 150, so lastSessionStart then keeps its
    // default.
    if (lastSession + CDIO_PREGAP_SECTORS > disc.starts.front())
      disc.notes.lastSessionStart = lastSession + CDIO_PREGAP_SECTORS;
  }
  disc.notes.text = discTextOf(cdio, disc);
  return true;
}

namespace {

// ---- CUE sheets ---------------------------------------------------------------------------

// The file named by a line of a CUE sheet or TOC file that opens with one of the
// commands, as written ("FILE \"a b.bin\" BINARY", "DATAFILE x.bin"); "" for other lines.
std::string fileOfLine(std::string_view line, std::initializer_list<std::string_view> commands) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  for (std::string_view command : commands) {
    // The command must be followed by a space, so FILE does not match a line that begins with
    // FILENAME.
    if (line.size() <= command.size() || line[command.size()] != ' ' ||
        !bytes::sameIgnoringAsciiCase(line.substr(0, command.size()), command)) {
      continue;
    }
    line.remove_prefix(command.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty() && line.front() == '"') {
      line.remove_prefix(1);
      // A quoted name may hold spaces; without a closing quote, find() gives npos and the rest of
      // the line is taken.
      return std::string(line.substr(0, line.find('"')));
    }
    return std::string(line.substr(0, line.find_first_of(" \t\r")));
  }
  return "";
}

std::vector<std::string> namedFiles(const std::string& text,
                                    std::initializer_list<std::string_view> commands) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string name = fileOfLine(std::string_view(text.data() + at, end - at), commands);
    if (!name.empty()) names.push_back(std::move(name));
    at = end + 1;
  }
  return names;
}

bool readSheet(const std::string& path, std::string& sheet, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  sheet.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Text holds no zero byte, so one marks a file that is binary.
  if (sheet.size() > kLargestSheet || sheet.find('\0') != std::string::npos) {
    error = "is no CUE sheet (it is not a small text file)";
    return false;
  }
  return true;
}

// A folder that removes itself, holding links to the sheet and to the file it names.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ignored;
    std::string pattern = (fs::temp_directory_path(ignored) / "tunebox-image-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X's in pattern; path_ stays empty if it fails,
    // which made() reports.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // remove_all() deletes the links themselves and does not follow them, so the files they point
    // to stay.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool made() const { return !path_.empty(); }
  // A link called `name` (a path relative to the folder, staying inside it) to `target`.
  bool link(const fs::path& target, const fs::path& name) const {
    std::error_code error;
    // Normalising folds away inner dots: "a/../t.cdt" lands as t.cdt, while "../t.cdt" leaves the
    // folder and is refused below. An absolute name would replace path_ altogether.
    const fs::path at = (fs::path(path_) / name).lexically_normal();
    const fs::path inside = fs::relative(at, path_, error);
    if (error || name.is_absolute() || inside.empty() || *inside.begin() == "..") return false;
    fs::create_directories(at.parent_path(), error);
    // The target is made absolute, because a relative link would be resolved from the folder the
    // link is in.
    fs::create_symlink(fs::absolute(target, error), at, error);
    return !error;
  }
  std::string pathOf(const char* name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// libcdio sees a pair called disc.cue and disc.bin side by side, whatever the named files are
// called and wherever the data lies. scratch has to last until cdio_open_cue() has returned and is
// removed on leaving.
CdioHandle openCueSheet(const std::string& path, std::string& error) {
  std::string sheet;
  if (!readSheet(path, sheet, error)) return nullptr;
  const std::vector<std::string> files = namedFiles(sheet, {"FILE"});
  if (files.empty()) {
    error = "is no CUE sheet (it names no FILE)";
    return nullptr;
  }
  if (files.size() > 1) {
    error = "names " + std::to_string(files.size()) +
            " files; only a sheet of one BIN file can be read";
    return nullptr;
  }
  fs::path data(files.front());
  // A relative name is meant from the sheet's folder, not the working folder: d.bin named in
  // /a/x.cue is /a/d.bin.
  if (data.is_relative()) data = fs::path(path).parent_path() / data;
  std::error_code missing;
  if (!fs::is_regular_file(data, missing)) {
    error = "names the file " + bytes::printable(files.front()) + ", which cannot be found";
    return nullptr;
  }
  ScratchFolder scratch;
  if (!scratch.made() || !scratch.link(path, "disc.cue") || !scratch.link(data, "disc.bin")) {
    error = std::string("cannot be read: no scratch folder: ") + std::strerror(errno);
    return nullptr;
  }
  // libcdio reads a CD-Text file beside the sheet it reads; one it cannot find there (a name
  // reaching out of the sheet's folder) refuses the sheet with libcdio's own reason.
  for (const std::string& name : namedFiles(sheet, {"CDTEXTFILE"})) {
    if (!fs::path(name).is_absolute()) scratch.link(fs::path(path).parent_path() / name, name);
  }
  CdioHandle cdio(cdio_open_cue(scratch.pathOf("disc.cue").c_str()));
  if (!cdio) error = "is no CUE sheet that can be read (" + libraryReason("not recognised") + ")";
  return cdio;
}

// ---- cdrdao TOC files and the rest ---------------------------------------------------------

// Opens the TOC file from within its own folder, where its FILE names are, and comes back.
CdIo_t* openTocFile(const std::string& path) {
  // The working folder belongs to the whole process, so the way back is secured as a descriptor
  // before leaving; without one the file is not tried.
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return nullptr;
  const fs::path file(path);
  CdIo_t* cdio = nullptr;
  const fs::path folder = file.parent_path();
  if (folder.empty() || ::chdir(folder.c_str()) == 0) {
    cdio = cdio_open_cdrdao(file.filename().c_str());
    if (::fchdir(here) != 0) {
      // The program's folder has gone: leave the image unread rather than work elsewhere.
      if (cdio != nullptr) cdio_destroy(cdio);
      cdio = nullptr;
    }
  }
  ::close(here);
  return cdio;
}

CdioHandle openOtherImage(const std::string& path, std::string& error, bool toc) {
  CdioHandle cdio(toc ? openTocFile(path) : cdio_open(path.c_str(), DRIVER_UNKNOWN));
  if (!cdio) {
    error = std::string(toc ? "is no TOC file that can be read (" : "is no disc image (") +
            libraryReason("not recognised") + ")";
  }
  return cdio;
}

}  // namespace

bool namedAsDiscImage(const std::string& path) {
  return endsWith(path, ".cue") || endsWith(path, ".toc");
}

// Names come back as written, neither resolved nor checked to exist, and a file with another
// ending or one that cannot be read gives an empty list. A CUE sheet of several files lists them
// all here, though openCueSheet() would refuse it.
std::vector<std::string> filesNamedBy(const std::string& path) {
  std::string text;
  std::string ignored;
  if (!namedAsDiscImage(path) || !readSheet(path, text, ignored)) return {};
  return endsWith(path, ".cue") ? namedFiles(text, {"FILE", "CDTEXTFILE"})
                                : namedFiles(text, {"FILE", "AUDIOFILE", "DATAFILE"});
}

void quietCdio() {
  // The static makes the handler go in once; the clearing runs on each call, so a new failure
  // cannot show an old reason.
  static const bool installed = (cdio_log_set_handler(keepLibraryMessage), true);
  (void)installed;
  lastLibraryMessage().clear();
}

CdioHandle openImageWithCdio(const std::string& path, std::string& error) {
  quietCdio();
  if (endsWith(path, ".cue")) return openCueSheet(path, error);
  return openOtherImage(path, error, endsWith(path, ".toc"));
}

bool readDiscImage(const std::string& path, ListedDisc& disc, std::string& error) {
  CdioHandle cdio = openImageWithCdio(path, error);
  // When opening failed, the test stops at cdio and error keeps the reason from the open. The
  // handle is closed on return.
  return cdio && readCdioDisc(cdio.get(), disc, error);
}

}  // namespace mscdex
