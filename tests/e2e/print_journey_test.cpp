// F9 on the disc screen: the whole catalogue, sorted by artist and title, goes to the printer
// file PRN in the catalogue's directory, and the disc is ejected without what was typed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "disc_tocs.h"
#include "screen_geometry.h"
#include "tunebox_run.h"

namespace {

using e2e::TuneboxRun;

// One printed line: the texts at their x positions, in the order they were sent.
struct Line {
  int y = 0;
  std::vector<std::pair<int, std::string>> fields;
};

// Cuts the printout at its cursor commands (ESC * p <n> Y, ESC * p <n> X); false when
// anything else but text stands between them.
bool readLines(const std::string& bytes, std::vector<Line>* lines) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes.compare(i, 3, "\x1b*p") == 0) {
      std::size_t end = bytes.find_first_not_of("0123456789", i + 3);
      if (end == std::string::npos || end == i + 3) return false;
      int value = std::stoi(bytes.substr(i + 3, end - i - 3));
      if (bytes[end] == 'Y') {
        if (lines->empty() || lines->back().y != value) lines->push_back({value, {}});
      } else if (bytes[end] == 'X' && !lines->empty()) {
        lines->back().fields.push_back({value, ""});
      } else {
        return false;
      }
      i = end + 1;
    } else if (static_cast<unsigned char>(bytes[i]) < 0x20 || lines->empty() ||
               lines->back().fields.empty()) {
      return false;
    } else {
      lines->back().fields.back().second += bytes[i++];
    }
  }
  return true;
}

std::string trimmedLeft(const std::string& text) {
  std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PrintJourney, F9PrintsTheCatalogueToPrnAndEjectsTheDiscWithoutSaving) {
  const e2e::Toc zappa = e2e::parseToc("1 2 30000 150 15000");
  const e2e::Toc abba = e2e::parseToc("1 1 20000 150");
  e2e::TempDir catalogue;
  // The same disc comes back after the printout: it must show what was saved before it.
  TuneboxRun run(catalogue.path(), {zappa, abba, zappa, zappa}, {{"TUNEBOX_PRINTER", "\x7f"}});
  auto& s = run.screen();
  ASSERT_TRUE(s.Started());

  ASSERT_TRUE(run.waitForDiscScreen(zappa.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Zappa", "Apostrophe")) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(abba.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Abba", "Gold")) << s.Dump();
  s.Key(e2e::Key::kEscape);

  ASSERT_TRUE(run.waitForDiscScreen(zappa.discId())) << s.Dump();
  ASSERT_EQ(run.field(e2e::kArtistRow), "Zappa") << s.Dump();
  s.Type("Unsaved");
  ASSERT_TRUE(s.WaitFor([&](const e2e::VtermSession&) {
    return run.field(e2e::kArtistRow).find("Unsaved") != std::string::npos;
  })) << s.Dump();
  s.Key(e2e::Key::kF9);

  // The next disc is the same one again: its screen shows the artist as it was saved.
  ASSERT_TRUE(s.WaitFor([&](const e2e::VtermSession& screen) {
    return run.field(e2e::kArtistRow) == "Zappa" && screen.CursorRow() == e2e::kArtistRow;
  })) << s.Dump();
  ASSERT_TRUE(s.WaitForIdle()) << s.Dump();
  EXPECT_EQ(run.field(e2e::kTitleRow), "Apostrophe");
  // The status line keeps the printout's own end; the line below the hints says where it
  // went and how long it is, and what was typed and not saved.
  EXPECT_EQ(e2e::trimmed(s.Text(e2e::kStatusLineRow, e2e::kStatusLineColumn,
                                e2e::kStatusLineCells)),
            "TUNEBOX: End of table");
  EXPECT_EQ(e2e::trimmed(s.Text(e2e::kStatusNoteRow, e2e::kStatusLineColumn,
                                e2e::kStatusLineCells)),
            "TUNEBOX: Printed 2 discs, 1 page, to PRN; the Artist typed was not saved");
  // The copy's progress went with the printout: nothing of its record label stands left
  // of the disc screen's frame.
  EXPECT_EQ(s.Text(e2e::kRecordCountRow, e2e::kStatusWindow.left, 2), "  ") << s.Dump();

  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  EXPECT_EQ(e2e::trimmed(
                s.Text(e2e::kProgressRow, e2e::kStatusWindow.left, e2e::kStatusWindow.columns())),
            "")
      << s.Dump();
  EXPECT_EQ(e2e::trimmed(s.Text(e2e::kRecordCountRow, e2e::kStatusWindow.left,
                                e2e::kStatusWindow.columns())),
            "")
      << s.Dump();
  EXPECT_EQ(run.pressKeyAndExit(), 0);

  const std::string bytes = contents(catalogue.path() + "/PRN");
  std::vector<Line> lines;
  ASSERT_TRUE(readLines(bytes, &lines)) << "only positioning and text, no form feed";
  EXPECT_EQ(bytes.find("Unsaved"), std::string::npos);
  EXPECT_EQ(bytes.rfind("\x1b*p50Y\x1b*p50X", 0), 0u);

  // Abba's disc line and its one track, then Zappa's and its two, 25 units apart.
  const std::vector<int> discX{50, 350, 950};
  const std::vector<int> trackX{75, 125, 200, 950, 1000, 1050};
  ASSERT_EQ(lines.size(), 5u) << bytes;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    EXPECT_EQ(lines[n].y, 50 + 25 * static_cast<int>(n));
    std::vector<int> xs;
    for (const auto& field : lines[n].fields) xs.push_back(field.first);
    EXPECT_EQ(xs, (n == 0 || n == 2) ? discX : trackX) << "line " << n + 1;
  }
  ASSERT_EQ(lines[0].fields.size(), 3u);
  EXPECT_EQ(trimmedLeft(lines[0].fields[0].second), std::to_string(abba.discId()));
  EXPECT_EQ(lines[0].fields[1].second, "Abba");
  EXPECT_EQ(lines[0].fields[2].second, "Gold");
  ASSERT_EQ(lines[2].fields.size(), 3u);
  EXPECT_EQ(trimmedLeft(lines[2].fields[0].second), std::to_string(zappa.discId()));
  EXPECT_EQ(lines[2].fields[1].second, "Zappa");
  EXPECT_EQ(lines[2].fields[2].second, "Apostrophe");
  ASSERT_EQ(lines[4].fields.size(), 6u);
  EXPECT_EQ(lines[4].fields[0].second, "|");
  EXPECT_EQ(lines[4].fields[1].second, "    2");
}

// A catalogue whose PRINT outgrows the copy's memory, so that its sort keeps runs in a
// scratch file: `discs` discs of one track each, their lead-outs one frame apart.
std::vector<e2e::Toc> largeCatalogue(const std::string& dir, int discs) {
  std::vector<e2e::Toc> tocs;
  std::vector<e2e::DiscEntry> entries;
  std::vector<e2e::TrackEntry> tracks;
  for (int d = 0; d < discs; ++d) {
    const e2e::Toc toc = e2e::parseToc("1 1 " + std::to_string(20000 + d) + " 150");
    tocs.push_back(toc);
    entries.push_back(e2e::entryFor(toc, "Artist " + std::to_string(d * 7919 % discs), "Title"));
    for (const e2e::TrackEntry& row : e2e::trackRowsFor(toc, {"Track"})) tracks.push_back(row);
  }
  e2e::seedCatalogue(dir, entries, tracks);
  return tocs;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

bool sameDiscs(const std::vector<e2e::DiscEntry>& a, const std::vector<e2e::DiscEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.discId == y.discId && x.artist == y.artist && x.title == y.title &&
           x.tracks == y.tracks && x.minutes == y.minutes && x.seconds == y.seconds &&
           x.entryDate == y.entryDate;
  });
}

bool sameTracks(const std::vector<e2e::TrackEntry>& a, const std::vector<e2e::TrackEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.discId == y.discId && x.track == y.track && x.title == y.title &&
           x.minutes == y.minutes && x.seconds == y.seconds && x.frames == y.frames;
  });
}

// Whether the process holds open a file of `dir` that has no name there (one made without a
// name, or one whose name was removed): the sort's scratch file, while the copy runs.
bool holdsUnnamedFileIn(pid_t pid, const std::string& dir) {
  // Descriptors come and go while they are listed: one that went is passed over.
  const std::string gone = " (deleted)";
  std::error_code error;
  std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error);
  for (; !error && fd != std::filesystem::directory_iterator(); fd.increment(error)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(fd->path(), unreadable).string();
    if (!unreadable && target.rfind(dir + "/", 0) == 0 && target.size() > gone.size() &&
        target.compare(target.size() - gone.size(), gone.size(), gone) == 0)
      return true;
  }
  return false;
}

// The process is gone (or a zombie waiting to be reaped).
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ignored, state;
  return !(stat >> ignored >> ignored >> state) || state == "Z";
}

// Killed in the middle of the copy, when the sort has made its scratch file: nothing of the
// scratch file is left (no PRINT.SRT, nor any other file the run made there but its tables),
// and DISC and TRACK read back as they were.
TEST(PrintJourney, AProgramKilledDuringTheCopyLeavesNoScratchFileAndTheCatalogueWhole) {
  e2e::TempDir catalogue;
  constexpr int kDiscs = 30000;  // PRINT of over 5 MiB
  const std::vector<e2e::Toc> tocs = largeCatalogue(catalogue.path(), kDiscs);
  const std::vector<e2e::DiscEntry> discsBefore = e2e::storedDiscs(catalogue.path());
  const std::vector<e2e::TrackEntry> tracksBefore = e2e::storedTracks(catalogue.path());
  ASSERT_EQ(discsBefore.size(), static_cast<std::size_t>(kDiscs));

  const auto namesBefore = namesIn(catalogue.path());
  TuneboxRun run(catalogue.path(), {tocs[0]}, {{"TUNEBOX_PRINTER", "PRN"}});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(tocs[0].discId())) << s.Dump();
  s.Key(e2e::Key::kF9);
  // The screen is read on while the copy runs, or the program would wait to write it.
  const pid_t program = run.pid();
  bool made = false;
  s.WaitFor(
      [&](const e2e::VtermSession&) {
        return made = holdsUnnamedFileIn(program, catalogue.path());
      },
      60000);
  ASSERT_TRUE(made) << "the copy made no scratch file\n" << s.Dump();
  ASSERT_EQ(kill(program, SIGKILL), 0);
  while (!gone(program)) usleep(1000);

  EXPECT_FALSE(std::filesystem::exists(catalogue.path() + "/PRINT.SRT"));
  // What a killed run leaves is its tables' journals and the PRINT it was filling.
  for (const std::string& name : namesIn(catalogue.path())) {
    if (std::find(namesBefore.begin(), namesBefore.end(), name) != namesBefore.end()) continue;
    EXPECT_TRUE(name.find(".JNL") != std::string::npos || name.rfind("PRINT.", 0) == 0) << name;
    EXPECT_NE(name, "PRINT.SRT");
  }
  EXPECT_TRUE(sameDiscs(e2e::storedDiscs(catalogue.path()), discsBefore));
  EXPECT_TRUE(sameTracks(e2e::storedTracks(catalogue.path()), tracksBefore));

  // The next run prints the whole catalogue, and leaves nothing of PRINT behind.
  TuneboxRun next(catalogue.path(), {tocs[0], tocs[1]}, {{"TUNEBOX_PRINTER", "PRN"}});
  ASSERT_TRUE(next.waitForDiscScreen(tocs[0].discId())) << next.dump();
  next.screen().Key(e2e::Key::kF9);
  ASSERT_TRUE(next.waitForDiscScreen(tocs[1].discId())) << next.dump();
  ASSERT_TRUE(next.quit()) << next.dump();
  // Each disc line starts at the left margin, x = 50.
  const std::string printed = contents(catalogue.path() + "/PRN");
  int discLines = 0;
  for (std::size_t at = printed.find("\x1b*p50X"); at != std::string::npos;
       at = printed.find("\x1b*p50X", at + 1))
    ++discLines;
  EXPECT_EQ(discLines, kDiscs);
  for (const char* left : {"/PRINT.SRT", "/PRINT.DB", "/PRINT.PX"})
    EXPECT_FALSE(std::filesystem::exists(catalogue.path() + left)) << left;
  EXPECT_TRUE(sameDiscs(e2e::storedDiscs(catalogue.path()), discsBefore));
}

// A PRINT.SRT that a run cut short left beside the tables (where the sort's scratch file
// must be made with a name) is gone after the next start, by its name alone: a link in its
// place goes and the file it points at, outside the folder, stays as it was. A folder of
// that name is left as it is and said.
TEST(PrintJourney, TheStartRemovesALeftoverScratchFileByItsNameAlone) {
  struct Case {
    const char* what;
    void (*place)(const std::string& path, const std::string& outside);
    bool stays;
  };
  const Case cases[] = {
      {"a file", [](const std::string& p, const std::string&) { std::ofstream(p) << "runs"; },
       false},
      {"a link to a file outside the folder",
       [](const std::string& p, const std::string& outside) {
         std::filesystem::create_symlink(outside, p);
       },
       false},
      {"a folder",
       [](const std::string& p, const std::string&) { std::filesystem::create_directory(p); },
       true},
  };
  const e2e::Toc disc = e2e::parseToc("1 1 20000 150");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TempDir catalogue;
    e2e::TempDir elsewhere;
    const std::string outside = elsewhere.path() + "/collector's file";
    std::ofstream(outside) << "kept";
    c.place(catalogue.path() + "/PRINT.SRT", outside);
    TuneboxRun run(catalogue.path(), {disc}, {}, true);
    ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << run.dump();
    ASSERT_TRUE(run.quit()) << run.dump();
    const auto left = std::filesystem::symlink_status(catalogue.path() + "/PRINT.SRT").type();
    EXPECT_EQ(left != std::filesystem::file_type::not_found, c.stays);
    EXPECT_EQ(contents(outside), "kept");
    const std::string said =
        "TUNEBOX: PRINT.SRT is a folder, not TUNEBOX's scratch file: it is left as it is";
    const std::string& errors = run.screen().StderrText();
    EXPECT_EQ(errors.find(said) != std::string::npos, c.stays) << errors;
  }
}

}  // namespace
