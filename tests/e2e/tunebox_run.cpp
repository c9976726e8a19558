#include "tunebox_run.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

bool showsTrackScreen(const VtermSession& s) {
  return s.Row(kTrackHeaderRow).find("TRACK INFORMATION") != std::string::npos;
}

// The track screen is built and waits for keys: the cursor stands in track 1's title.
bool trackScreenReady(const VtermSession& s) {
  return s.AltScreen() && s.Text(kTrackHeaderRow, kTrackHeaderColumn, 17) == "TRACK INFORMATION" &&
         s.CursorVisible() && s.CursorRow() == trackRow(1);
}

// The artist search's list is on the screen (its frame's top left corner) and one of its
// visible entries holds `text`.
bool listShows(const VtermSession& s, const std::string& text) {
  if (s.Text(kListTop - 1, kListColumn - 1, 1) != "╒") return false;
  for (int row = kListTop; row < kListTop + kListRows; ++row) {
    if (s.Text(row, kListColumn, kListItemCells).find(text) != std::string::npos) return true;
  }
  return false;
}

// The track screen is gone and the disc screen, whole again, waits for keys.
bool backOnDiscScreen(const VtermSession& s) {
  return !showsTrackScreen(s) && s.Text(kTracksRow, kDiscPromptColumn, 6) == "Tracks" &&
         s.Row(kDiscHeaderRow).find("DISC INFORMATION") != std::string::npos && s.CursorVisible() &&
         (s.CursorRow() == kArtistRow || s.CursorRow() == kTitleRow);
}

}  // namespace

std::string trimmed(const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

TuneboxRun::TuneboxRun(const std::string& catalogueDir, const std::vector<Toc>& discs,
                       std::vector<std::pair<std::string, std::string>> env, bool separateStderr)
    : dir_(catalogueDir) {
  start(discs, std::move(env), separateStderr);
}

TuneboxRun::TuneboxRun(const std::vector<Toc>& discs, const std::vector<DiscEntry>& catalogue,
                       const std::vector<TrackEntry>& trackRows)
    : ownDir_(std::make_unique<TempDir>()), dir_(ownDir_->path()) {
  if (!catalogue.empty() || !trackRows.empty()) seedCatalogue(dir_, catalogue, trackRows);
  start(discs, {}, false);
}

TuneboxRun::TuneboxRun(Parent parent, const std::string& catalogueDir,
                       const std::vector<Toc>& discs)
    : dir_(catalogueDir), underParent_(true) {
  start(discs, {}, false, parent.program);
}

void TuneboxRun::start(const std::vector<Toc>& discs,
                       std::vector<std::pair<std::string, std::string>> env, bool separateStderr,
                       const std::string& parent) {
  SessionOptions options = parent.empty() ? ForProgram(BuildPath("tunebox"))
                                          : ForProgram(parent, {BuildPath("tunebox")});
  options.cwd = dir_;
  options.separateStderr = separateStderr;
  // The run's own settings first, so that `env` can change them.
  options.env.emplace_back("TUNEBOX_PRINTER", "\x7f");
  if (discs.empty()) {
    options.env.emplace_back("TUNEBOX_CDROM", "\x7f");
  } else {
    const std::string list = listDir_.path() + "/discs.txt";
    writeDiscList(list, discs);
    options.env.emplace_back("TUNEBOX_CDROM", list);
  }
  // No journey reads a CDDB cache of the machine's user; those about the cache name one.
  options.env.emplace_back("TUNEBOX_CDDB", "off");
  // Nor asks a server on line: the look-up is the usual one, and a journey that names an
  // on-line source names the loopback server it started; any other address is a closed port.
  options.env.emplace_back("TUNEBOX_LOOKUP", "\x7f");
  options.env.emplace_back("TUNEBOX_MUSICBRAINZ_URL", "http://127.0.0.1:9");
  options.env.emplace_back("TUNEBOX_GNUDB_URL", "http://127.0.0.1:9/cddb.cgi");
  options.env.emplace_back("no_proxy", "127.0.0.1,::1");
  for (auto& setting : env) options.env.push_back(std::move(setting));
  session_ = std::make_unique<VtermSession>(options);
}

bool TuneboxRun::waitForDiscScreen(std::int32_t discId) {
  const std::string id = std::to_string(discId);
  // The screen is drawn row by row, its shadow last, and the cursor is put in place after
  // it: the shadow's bottom right cell and the cursor on Artist mean the screen is whole.
  return session_->WaitFor([&](const VtermSession& s) {
    return s.AltScreen() && s.Text(kDiscHeaderRow, kDiscHeaderColumn, 16) == "DISC INFORMATION" &&
           !showsTrackScreen(s) &&
           trimmed(s.Text(kDiscIdRow, kDiscFieldColumn, kFigureFieldCells)) == id &&
           s.Cell(kDiscShadowRow, kDiscShadowColumn).bg == 0 && s.CursorRow() == kArtistRow &&
           s.CursorVisible();
  });
}

std::string TuneboxRun::field(int row, int width) const {
  return trimmed(session_->Text(row, kDiscFieldColumn, width));
}

bool TuneboxRun::typeField(const std::string& text, int row, int column) {
  session_->Type(text);
  return session_->WaitFor([&](const VtermSession& s) {
    return trimmed(s.Text(row, column, static_cast<int>(text.size()) + 1)) == text;
  });
}

bool TuneboxRun::typeArtistAndTitle(const std::string& artist, const std::string& title) {
  if (!typeField(artist, kArtistRow, kDiscFieldColumn)) return false;
  session_->Key(Key::kEnter);
  if (!session_->WaitFor([](const VtermSession& s) { return s.CursorRow() == kTitleRow; })) {
    return false;
  }
  return typeField(title, kTitleRow, kDiscFieldColumn);
}

bool TuneboxRun::waitForTrackScreen() { return session_->WaitFor(trackScreenReady); }

bool TuneboxRun::openTrackScreen() {
  session_->Key(Key::kF2);
  return waitForTrackScreen();
}

bool TuneboxRun::typeTrackTitles(const std::vector<std::string>& titles) {
  if (!openTrackScreen()) return false;
  for (std::size_t i = 0; i < titles.size() && i < kMaxTrackRows; ++i) {
    const int row = trackRow(1 + static_cast<int>(i));
    if (!session_->WaitFor([&](const VtermSession& s) { return s.CursorRow() == row; })) {
      return false;
    }
    if (!typeField(titles[i], row, kTrackTitleColumn)) return false;
    if (i + 1 < titles.size()) session_->Key(Key::kEnter);
  }
  session_->Key(Key::kEscape);
  return session_->WaitFor(backOnDiscScreen);
}

bool TuneboxRun::readTrackTitles(int count, std::vector<std::string>* titles) {
  if (!openTrackScreen()) return false;
  titles->clear();
  for (int i = 1; i <= count && i <= kMaxTrackRows; ++i) {
    titles->push_back(trimmed(session_->Text(trackRow(i), kTrackTitleColumn, kTrackTitleCells)));
  }
  session_->Key(Key::kEscape);
  return session_->WaitFor(backOnDiscScreen);
}

bool TuneboxRun::searchShowing(const std::string& text) {
  session_->Key(Key::kF1);
  return session_->WaitFor([&](const VtermSession& s) { return listShows(s, text); });
}

bool TuneboxRun::searchArtist(const std::string& artist, const std::string& title) {
  return typeField(artist, kArtistRow, kDiscFieldColumn) && searchShowing(title);
}

bool TuneboxRun::pickEntry(const std::string& artist, const std::string& title) {
  if (!searchArtist(artist, title)) return false;
  session_->Key(Key::kEnter);
  return true;
}

bool TuneboxRun::waitForFinished() {
  return session_->WaitForText(kStatusFrameBottomRow, 29, "Finished - Press any key");
}

int TuneboxRun::pressKeyAndExit() {
  session_->Type("x");
  if (!session_->WaitForExit()) return -1;
  return session_->ExitStatus();
}

bool TuneboxRun::waitForEnd() {
  if (!waitForFinished()) return false;
  session_->Key(Key::kEnter);
  return session_->WaitForExit() && session_->ExitStatus() == 0;
}

bool TuneboxRun::quit() {
  session_->Key(Key::kF3);
  return waitForEnd();
}

bool TuneboxRun::waitUntilPollingDrive() {
  const pid_t program = pid();
  if (program < 0) return false;
  const std::string input = "/proc/" + std::to_string(program) + "/fd/0";
  // Opened only to look: a terminal held open here would keep the program's end from
  // reaching the session.
  const bool interruptible = session_->WaitFor([&](const VtermSession&) {
    const int terminal = open(input.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (terminal < 0) return false;
    struct termios mode;
    const bool polling = tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ISIG) != 0;
    close(terminal);
    return polling;
  });
  // The mode is set before the wait's texts are drawn (a Ctrl-C typed as soon as they show
  // must be a signal), so those may still be on their way: the program is only truly
  // waiting once it sleeps in its poll with nothing more to come from it.
  return interruptible && session_->WaitForIdle(kDefaultDeadlineMs, program);
}

bool TuneboxRun::interruptWait() {
  if (!waitUntilPollingDrive()) return false;
  session_->Char('c', kCtrl);
  return waitForFinished();
}

pid_t TuneboxRun::pid() const {
  if (session_->Exited()) return -1;
  return childNamed(underParent_ ? session_->Pid() : getpid(), "tunebox");
}

pid_t childNamed(pid_t parent, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    std::ifstream stat(it->path() / "stat");
    std::string pid, comm, state;
    pid_t parentOf = 0;
    if (!(stat >> pid >> comm >> state >> parentOf)) continue;
    if (parentOf == parent && comm == "(" + name + ")") return std::stoi(pid);
  }
  return -1;
}

double processorSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // Fields after the command name (which may hold blanks): state is field 3, utime 14,
  // stime 15.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace e2e
