// F9 on the disc screen: the whole catalogue, sorted by artist and title, goes to the printer
// file PRN in the catalogue's directory, and the disc is ejected without what was typed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace
