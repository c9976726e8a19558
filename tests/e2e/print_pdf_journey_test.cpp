// F9 with TUNEBOX_PRINTER naming a PDF: the same printout as the PCL one, drawn as a PDF
// that poppler's tools (Debian poppler-utils) read back: its text line by line, its pages,
// and a page rendered as an image at 300 dots an inch, where one pixel is one PCL unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "disc_tocs.h"
#include "pdf_reading.h"
#include "tunebox_run.h"

namespace {

using e2e::TuneboxRun;

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using pdfreading::outputOf;
using pdfreading::pageCount;
using pdfreading::textLines;

// Presses F9 on the disc screen of `disc`, then waits for the same disc again (the drive
// holds it twice) and quits; the run's exit status.
int printAndQuit(TuneboxRun& run, std::int32_t disc) {
  auto& s = run.screen();
  s.Key(e2e::Key::kF9);
  EXPECT_TRUE(run.waitForDiscScreen(disc)) << s.Dump();
  s.Key(e2e::Key::kF3);
  EXPECT_TRUE(run.waitForFinished()) << s.Dump();
  return run.pressKeyAndExit();
}

const e2e::Toc kOneTrack = e2e::parseToc("1 1 20000 150");
const e2e::Toc kTwoTracks = e2e::parseToc("1 2 30000 150 15000");
const e2e::Toc kThreeTracks = e2e::parseToc("1 3 40000 150 12000 24000");

TEST(PrintPdfJourney, F9WritesThePdfSortedByArtistAndTitleEachDiscWithItsTracks) {
  e2e::TempDir catalogue;
  TuneboxRun run(catalogue.path(),
                 {kOneTrack, kTwoTracks, kThreeTracks, kThreeTracks, kThreeTracks},
                 {{"TUNEBOX_PRINTER", "catalogue.pdf"}});
  auto& s = run.screen();
  ASSERT_TRUE(s.Started());
  const struct {
    const e2e::Toc& toc;
    const char* artist;
    const char* title;
  } typed[] = {{kOneTrack, "B", "X"}, {kTwoTracks, "A", "Z"}, {kThreeTracks, "A", "Y"}};
  for (const auto& disc : typed) {
    ASSERT_TRUE(run.waitForDiscScreen(disc.toc.discId())) << s.Dump();
    ASSERT_TRUE(run.typeArtistAndTitle(disc.artist, disc.title)) << s.Dump();
    s.Key(e2e::Key::kEscape);
  }
  ASSERT_TRUE(run.waitForDiscScreen(kThreeTracks.discId())) << s.Dump();
  ASSERT_EQ(printAndQuit(run, kThreeTracks.discId()), 0);

  const std::string pdf = catalogue.path() + "/catalogue.pdf";
  ASSERT_EQ(contents(pdf).rfind("%PDF-", 0), 0u) << "a PDF, not PCL";
  EXPECT_EQ(pageCount(pdf), 1) << "no form feed: one page";

  // Disc lines: Disc ID, artist, title; track lines: the bar, Track ID, the blank title
  // and the track's Min, Sec and Sec100.
  const std::vector<std::string> lines = textLines(pdf);
  std::vector<std::string> shape;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string first, second, third;
    words >> first >> second >> third;
    shape.push_back(first == "|" ? "| " + second : second + "/" + third);
  }
  const std::vector<std::string> expected{"A/Y", "| 1", "| 2", "| 3", "A/Z",
                                          "| 1", "| 2", "B/X", "| 1"};
  EXPECT_EQ(shape, expected) << outputOf("pdftotext -layout '" + pdf + "' -");
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), std::to_string(kThreeTracks.discId()));
  EXPECT_EQ(lines[7].substr(0, lines[7].find(' ')), std::to_string(kOneTrack.discId()));
}

// The same catalogue printed as PCL and as a PDF: one page more than the PCL's form feeds.
TEST(PrintPdfJourney, PagesAreThePclPrintoutsFormFeedsPlusOne) {
  std::vector<e2e::MadeDisc> discs;
  std::vector<e2e::DiscEntry> entries;
  std::vector<e2e::TrackEntry> tracks;
  for (int i = 0; i < 60; ++i) {
    e2e::MadeDisc disc(2, i);
    discs.push_back(disc);
    char artist[16];
    std::snprintf(artist, sizeof artist, "Artist %02d", i);
    entries.push_back(e2e::entryFor(disc, artist, "Title"));
    for (const e2e::TrackEntry& track : e2e::trackRowsFor(disc, {"one", "two"})) {
      tracks.push_back(track);
    }
  }
  e2e::TempDir catalogue;
  e2e::seedCatalogue(catalogue.path(), entries, tracks);
  const e2e::Toc& inDrive = discs[0];

  struct Printer {
    const char* choice;
    const char* file;
  };
  for (const Printer& printer :
       {Printer{"printout.pcl", "printout.pcl"}, Printer{"pdf:printout", "printout"},
        Printer{"printout.PDF", "printout.PDF"}}) {
    TuneboxRun run(catalogue.path(), {inDrive, inDrive}, {{"TUNEBOX_PRINTER", printer.choice}});
    ASSERT_TRUE(run.screen().Started());
    ASSERT_TRUE(run.waitForDiscScreen(inDrive.discId())) << run.screen().Dump();
    ASSERT_EQ(printAndQuit(run, inDrive.discId()), 0) << printer.choice;
  }

  const std::string pcl = contents(catalogue.path() + "/printout.pcl");
  ASSERT_EQ(pcl.rfind("\x1b*p50Y", 0), 0u) << "a name without .pdf is printed as PCL";
  const long formFeeds = std::count(pcl.begin(), pcl.end(), '\f');
  EXPECT_EQ(formFeeds, 1) << "180 lines: one full page of 119";
  for (const char* pdf : {"printout", "printout.PDF"}) {
    EXPECT_EQ(pageCount(catalogue.path() + "/" + pdf), formFeeds + 1) << pdf;
  }
  const std::vector<std::string> lines = textLines(catalogue.path() + "/printout");
  ASSERT_EQ(lines.size(), 180u);
  EXPECT_NE(lines[0].find("Artist 00 Title"), std::string::npos) << lines[0];
  EXPECT_NE(lines[177].find("Artist 59 Title"), std::string::npos) << lines[177];
}

// ---- The page as an image -----------------------------------------------------------------

// A page rendered at 300 dots an inch: pixel (x, y) is PCL position (x, y). pdftoppm
// writes it as a binary PPM: "P6", the width, the height, the largest value (255), one
// blank, then three bytes a pixel, row by row.
class PageImage {
 public:
  explicit PageImage(const std::string& ppm) {
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int largest = 0;
    if (!(in >> magic >> width_ >> height_ >> largest) || magic != "P6" || largest != 255 ||
        width_ <= 0 || height_ <= 0) {
      width_ = height_ = 0;
      return;
    }
    in.get();  // the blank after the header
    pixels_.resize(static_cast<std::size_t>(width_) * height_ * 3);
    if (!in.read(pixels_.data(), static_cast<std::streamsize>(pixels_.size()))) pixels_.clear();
  }

  bool loaded() const { return !pixels_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }

  bool inked(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return false;
    const std::size_t pixel = (static_cast<std::size_t>(y) * width_ + x) * 3;
    const int green = static_cast<unsigned char>(pixels_[pixel + 1]);
    return green < 128;
  }

  // The first inked column in [from, to) among rows [top, bottom), or -1.
  int firstInkedColumn(int from, int to, int top, int bottom) const {
    for (int x = from; x < to; ++x) {
      for (int y = top; y < bottom; ++y) {
        if (inked(x, y)) return x;
      }
    }
    return -1;
  }

  // The highest inked row in columns [from, to) among rows [top, bottom), or -1.
  int topInkedRow(int from, int to, int top, int bottom) const {
    for (int y = top; y < bottom; ++y) {
      for (int x = from; x < to; ++x) {
        if (inked(x, y)) return y;
      }
    }
    return -1;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<char> pixels_;
};

TEST(PrintPdfJourney, PageShowsEachTextWhereTheLayoutPutsItAndMotorheadAsTyped) {
  e2e::TempDir catalogue;
  TuneboxRun run(
      catalogue.path(), {kTwoTracks, kTwoTracks, kTwoTracks},
      {{"TUNEBOX_PRINTER", "pdf:" + catalogue.path() + "/page.pdf"}, {"TUNEBOX_PAPER", "letter"}});
  auto& s = run.screen();
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(run.waitForDiscScreen(kTwoTracks.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Motörhead", "Ace of Spades")) << s.Dump();
  s.Key(e2e::Key::kEscape);  // saved: the printout shows the catalogue as saved
  ASSERT_TRUE(run.waitForDiscScreen(kTwoTracks.discId())) << s.Dump();
  ASSERT_EQ(printAndQuit(run, kTwoTracks.discId()), 0);

  const std::string pdf = catalogue.path() + "/page.pdf";
  EXPECT_EQ(pdfreading::infoOf(pdf, "Page size"), "612 x 792 pts (letter)");
  outputOf("pdftoppm -r 300 -f 1 -l 1 -singlefile '" + pdf + "' '" + catalogue.path() + "/page'");
  PageImage page(catalogue.path() + "/page.ppm");
  ASSERT_TRUE(page.loaded());
  ASSERT_EQ(page.width(), 2550) << "8.5 inches of 300 dots";
  ASSERT_EQ(page.height(), 3300);

  // The first line's baseline is at y = 50; its letters stand on it and reach some 15 dots
  // above. Each text starts at its column, a glyph's side bearing (a dot or two) to the
  // right, with nothing inked just before it.
  const int top = 30, bottom = 56;
  const std::string discId = std::to_string(kTwoTracks.discId());
  ASSERT_EQ(discId.size(), 6u) << "six digits fill the Disc ID from its first character";
  ASSERT_EQ(textLines(pdf).at(0), discId + " Motörhead Ace of Spades");
  for (int column : {50, 350, 950}) {
    const int first = page.firstInkedColumn(column - 20, column + 20, top, bottom);
    EXPECT_GE(first, column) << "the text in column " << column;
    EXPECT_LE(first, column + 3) << "the text in column " << column;
  }
  // Nothing of the line above the first line's letters, nor below its descenders.
  EXPECT_EQ(page.firstInkedColumn(0, page.width(), 0, top), -1);
  // The second line (y = 75) holds the first track: its bar at 75.
  const int bar = page.firstInkedColumn(60, 110, 57, 80);
  EXPECT_GE(bar, 75);
  EXPECT_LE(bar, 75 + 8);

  // "Motörhead" from x = 350, one character every 12.5 dots: the o (second character)
  // and the ö (fourth) are the same letter, the ö with its two dots above.
  const double pitch = 3.0 * 300 / 72;
  const auto cellTop = [&](int index) {
    const int from = static_cast<int>(350 + index * pitch);
    return page.topInkedRow(from + 1, static_cast<int>(from + pitch) - 1, top, bottom);
  };
  const int o = cellTop(1), oUmlaut = cellTop(3);
  ASSERT_GT(o, 0);
  ASSERT_GT(oUmlaut, 0);
  EXPECT_LE(oUmlaut, o - 3) << "the dots of the ö stand above the o";
  EXPECT_LT(cellTop(2), o) << "the t reaches above the o";
}

// A fontconfig that knows no font (as a FONTCONFIG_FILE of one's own can make it) has no
// DejaVu Sans Mono, and another font would print boxes for the letters it lacks, the ö of
// Motörhead among them, in widths that are not the layout's. F9 makes no PDF and says why.
TEST(PrintPdfJourney, WithoutItsFontNoPdfIsMadeAndTheStatusLineSaysWhy) {
  e2e::TempDir catalogue, fonts;
  std::filesystem::create_directory(fonts.path() + "/none");
  const std::string config = fonts.path() + "/fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                           "<fontconfig><dir>"
                        << fonts.path() << "/none</dir><cachedir>" << fonts.path()
                        << "/cache</cachedir></fontconfig>\n";
  e2e::seedCatalogue(catalogue.path(), {e2e::entryFor(kOneTrack, "Mot\x94rhead", "Ace of Spades")},
                     e2e::trackRowsFor(kOneTrack));
  TuneboxRun run(catalogue.path(), {kTwoTracks, kTwoTracks},
                 {{"TUNEBOX_PRINTER", "catalogue.pdf"}, {"FONTCONFIG_FILE", config}}, true);
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(kTwoTracks.discId())) << s.Dump();
  s.Key(e2e::Key::kF9);
  EXPECT_TRUE(s.WaitFor([](const e2e::VtermSession& t) {
    return e2e::trimmed(t.Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, 77)) ==
           "TUNEBOX: Printing failed: font DejaVu Sans Mono not found";
  })) << s.Dump();
  ASSERT_TRUE(run.waitForDiscScreen(kTwoTracks.discId())) << s.Dump();
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  EXPECT_EQ(run.pressKeyAndExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(catalogue.path() + "/catalogue.pdf"));
  EXPECT_FALSE(std::filesystem::exists(catalogue.path() + "/PRINT.DB"));
}

}  // namespace
