#include "catalogue/printout.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/bindings.h"
#include "catalogue/catalogue_test_support.h"
#include "catalogue/field_text.h"
#include "catalogue/table_store.h"
#include "pdf_reading.h"
#include "platform/host/clock.h"
#include "vocabulary/cp437.h"
#include "vocabulary/status_sink.h"

namespace {

struct Track {
  int id;
  const char* title;
  int min, sec, sec100;
};

struct Disc {
  long id;
  const char* artist;
  const char* title;
  std::vector<Track> tracks;
};

// ---- Reading a printout back ----------------------------------------------------------------

// One printed line: where it stands and the texts at their x positions.
struct PrintedLine {
  int page;
  int y;
  std::vector<std::pair<int, std::string>> fields;
};

struct Printout {
  std::vector<PrintedLine> lines;
  std::vector<int> formFeedsAfterLine;  // line numbers from 1
  std::string problem;                  // anything a printer would take as another command
};

// Splits the bytes into lines by the cursor commands: a new y (or a new page) starts a line.
Printout readPrintout(const std::string& bytes) {
  Printout out;
  int page = 1, y = -1;
  bool newPage = true;
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char c = bytes[i];
    if (c == 0x1B) {
      std::size_t end = i + 3;
      while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
      if (bytes.compare(i, 3, "\x1b*p") != 0 || end == i + 3 || end >= bytes.size() ||
          (bytes[end] != 'X' && bytes[end] != 'Y')) {
        out.problem = "unknown escape at byte " + std::to_string(i);
        return out;
      }
      int value = std::stoi(bytes.substr(i + 3, end - i - 3));
      if (bytes[end] == 'Y') {
        if (value != y || newPage) out.lines.push_back({page, value, {}});
        y = value;
        newPage = false;
      } else if (out.lines.empty()) {
        out.problem = "x before any y";
        return out;
      } else {
        out.lines.back().fields.push_back({value, ""});
      }
      i = end + 1;
    } else if (c == 0x0C) {
      out.formFeedsAfterLine.push_back(static_cast<int>(out.lines.size()));
      ++page;
      newPage = true;
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out.problem = "control byte " + std::to_string(c) + " at byte " + std::to_string(i);
      return out;
    } else {
      if (out.lines.empty() || out.lines.back().fields.empty()) {
        out.problem = "text before any position";
        return out;
      }
      out.lines.back().fields.back().second += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

// ---- The catalogue in a scratch directory ---------------------------------------------------

class PrintoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue_test::startTableStore();
    scratch_ = std::make_unique<catalogue_test::ScratchDirectory>();
    dir_ = scratch_->path().string();
    ASSERT_FALSE(dir_.empty());
    usePrinter(path("printer.out"));
    ASSERT_EQ(openCatalogueTable("DISC", DiscFields, kDiscFieldCount, &disc_, &discRecord_), kOk);
    ASSERT_EQ(openCatalogueTable("TRACK", TrackFields, kTrackFieldCount, &track_, &trackRecord_),
              kOk);
  }

  void TearDown() override {
    choosePrinter(nullptr);
    EXPECT_EQ(closeRecordBuffer(trackRecord_), kOk);
    EXPECT_EQ(closeRecordBuffer(discRecord_), kOk);
    EXPECT_EQ(closeTable(track_), kOk);
    EXPECT_EQ(closeTable(disc_), kOk);
    scratch_.reset();
  }

  static ResultCode openCatalogueTable(const char* name, FieldBinding* list, int rows,
                                       TableHandle* table, RecordHandle* record) {
    ResultCode code = createCatalogueTable(table, list, name, record, rows);
    if (code == kOk) code = loadFieldNames(*table);
    if (code == kOk) code = bindFields(*table, list, rows);
    if (code == kOk) code = freeFieldNames(*table);
    return code;
  }

  static void setText(FieldBinding* list, int row, const std::string& text) {
    std::snprintf(list[row].text, kFieldTextSize, "%s", text.c_str());
  }

  static void store(FieldBinding* list, int rows, TableHandle table, RecordHandle record) {
    ASSERT_EQ(clearRecordBuffer(record), kOk);
    for (int row = 0; row < rows; ++row) ASSERT_EQ(textToField(list, record, row), 0) << row;
    ASSERT_EQ(appendRecord(table, record), kOk);
    ASSERT_EQ(saveAllChanges(), kOk);
  }

  void addDisc(const Disc& d) {
    setText(DiscFields, disc_row::DiscId, std::to_string(d.id));
    setText(DiscFields, disc_row::Artist, d.artist);
    setText(DiscFields, disc_row::Title, d.title);
    setText(DiscFields, disc_row::Tracks, std::to_string(d.tracks.size()));
    setText(DiscFields, disc_row::Min, "42");
    setText(DiscFields, disc_row::Sec, "7");
    setText(DiscFields, disc_row::EntryDate, "3/7/1994");
    store(DiscFields, kDiscFieldCount, disc_, discRecord_);
    for (const Track& t : d.tracks) {
      setText(TrackFields, track_row::DiscId, std::to_string(d.id));
      setText(TrackFields, track_row::TrackId, std::to_string(t.id));
      setText(TrackFields, track_row::Title, t.title);
      setText(TrackFields, track_row::Min, std::to_string(t.min));
      setText(TrackFields, track_row::Sec, std::to_string(t.sec));
      setText(TrackFields, track_row::Sec100, std::to_string(t.sec100));
      store(TrackFields, kTrackFieldCount, track_, trackRecord_);
    }
  }

  void addDiscs(const std::vector<Disc>& discs) {
    for (const Disc& d : discs) addDisc(d);
  }

  // Prints and returns what the printer received.
  std::string print() {
    EXPECT_EQ(printCatalogue(disc_, track_, discRecord_, trackRecord_), kOk);
    return contents(printer_);
  }

  void usePrinter(const std::string& choice) {
    printer_ = choice;
    choosePrinter(choice.c_str());
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static bool fileExists(const std::string& file) {
    struct stat info;
    return stat(file.c_str(), &info) == 0;
  }

  static bool printTableExists() {
    bool exists = true;
    EXPECT_EQ(tableExists("PRINT", &exists), kOk);
    return exists;
  }

  static std::string statusLine() { return catalogue_test::statusLine(); }

  std::unique_ptr<catalogue_test::ScratchDirectory> scratch_;
  std::string dir_;
  std::string printer_;
  TableHandle disc_ = -1, track_ = -1;
  RecordHandle discRecord_ = -1, trackRecord_ = -1;
};

// Three discs entered out of order, and one without tracks that sorts last.
const std::vector<Disc> kSmallCatalogue = {
    {201234, "B", "X", {{1, "Bx one", 1, 2, 3}, {2, "Bx two", 4, 5, 6}}},
    {99, "A", "Z", {{1, "Az one", 10, 20, 30}}},
    {7, "A", "Y", {{12, "Ay twelve", 61, 0, 0}, {1, "Ay one", 0, 59, 74}}},
    {300000, "C", "W", {}},
};

// Every byte the printer should receive for kSmallCatalogue.
const std::string kSmallCataloguePrintout =
    // A / Y, Disc ID 7: the disc line, then its tracks in Track ID order.
    "\x1b*p50Y\x1b*p50X    7"
    "\x1b*p50Y\x1b*p350XA"
    "\x1b*p50Y\x1b*p950XY"
    "\x1b*p75Y\x1b*p75X|"
    "\x1b*p75Y\x1b*p125X    1"
    "\x1b*p75Y\x1b*p200XAy one"
    "\x1b*p75Y\x1b*p950X0"
    "\x1b*p75Y\x1b*p1000X59"
    "\x1b*p75Y\x1b*p1050X74"
    "\x1b*p100Y\x1b*p75X|"
    "\x1b*p100Y\x1b*p125X   12"
    "\x1b*p100Y\x1b*p200XAy twelve"
    "\x1b*p100Y\x1b*p950X61"
    "\x1b*p100Y\x1b*p1000X0"
    "\x1b*p100Y\x1b*p1050X0"
    // A / Z, Disc ID 99.
    "\x1b*p125Y\x1b*p50X   99"
    "\x1b*p125Y\x1b*p350XA"
    "\x1b*p125Y\x1b*p950XZ"
    "\x1b*p150Y\x1b*p75X|"
    "\x1b*p150Y\x1b*p125X    1"
    "\x1b*p150Y\x1b*p200XAz one"
    "\x1b*p150Y\x1b*p950X10"
    "\x1b*p150Y\x1b*p1000X20"
    "\x1b*p150Y\x1b*p1050X30"
    // B / X, Disc ID 201234: more than five digits are printed in full.
    "\x1b*p175Y\x1b*p50X201234"
    "\x1b*p175Y\x1b*p350XB"
    "\x1b*p175Y\x1b*p950XX"
    "\x1b*p200Y\x1b*p75X|"
    "\x1b*p200Y\x1b*p125X    1"
    "\x1b*p200Y\x1b*p200XBx one"
    "\x1b*p200Y\x1b*p950X1"
    "\x1b*p200Y\x1b*p1000X2"
    "\x1b*p200Y\x1b*p1050X3"
    "\x1b*p225Y\x1b*p75X|"
    "\x1b*p225Y\x1b*p125X    2"
    "\x1b*p225Y\x1b*p200XBx two"
    "\x1b*p225Y\x1b*p950X4"
    "\x1b*p225Y\x1b*p1000X5"
    "\x1b*p225Y\x1b*p1050X6"
    // C / W, Disc ID 300000, without tracks; nothing follows the last line.
    "\x1b*p250Y\x1b*p50X300000"
    "\x1b*p250Y\x1b*p350XC"
    "\x1b*p250Y\x1b*p950XW";

TEST(PrinterGotoTest, SendsTheVerticalThenTheHorizontalCommand) {
  struct Case {
    std::int16_t x, y;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {350, 75, {0x1B, 0x2A, 0x70, 0x37, 0x35, 0x59, 0x1B, 0x2A, 0x70, 0x33, 0x35, 0x30, 0x58}},
      {50, 50, {0x1B, 0x2A, 0x70, 0x35, 0x30, 0x59, 0x1B, 0x2A, 0x70, 0x35, 0x30, 0x58}},
      {1050,
       3000,
       {0x1B, '*', 'p', '3', '0', '0', '0', 'Y', 0x1B, '*', 'p', '1', '0', '5', '0', 'X'}},
  };
  for (const Case& c : cases) {
    char buffer[64] = {};
    std::FILE* stream = fmemopen(buffer, sizeof buffer, "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(printerGoto(stream, c.x, c.y), 0);
    long length = std::ftell(stream);
    std::fclose(stream);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + length), c.bytes) << c.x << "," << c.y;
  }
}

TEST_F(PrintoutTest, PrintsDiscsByArtistAndTitleEachWithItsTracksByteForByte) {
  addDiscs(kSmallCatalogue);
  std::string bytes = print();
  EXPECT_EQ(bytes, kSmallCataloguePrintout);

  const unsigned char firstLine[] = {
      0x1B, 0x2A, 0x70, 0x35, 0x30, 0x59, 0x1B, 0x2A, 0x70, 0x35, 0x30, 0x58, ' ',  ' ',  ' ', ' ',
      '7',  0x1B, 0x2A, 0x70, 0x35, 0x30, 0x59, 0x1B, 0x2A, 0x70, 0x33, 0x35, 0x30, 0x58, 'A'};
  ASSERT_GE(bytes.size(), sizeof firstLine);
  EXPECT_EQ(std::memcmp(bytes.data(), firstLine, sizeof firstLine), 0);

  EXPECT_EQ(statusLine(), "TUNEBOX: Record was not found") << "the last disc has no tracks";
  EXPECT_FALSE(printTableExists());
}

TEST_F(PrintoutTest, EveryPrintoutMakesPrintAgainAndReplacesTheFile) {
  addDiscs(kSmallCatalogue);
  EXPECT_EQ(print(), kSmallCataloguePrintout);
  EXPECT_EQ(print(), kSmallCataloguePrintout);
  EXPECT_FALSE(printTableExists());
}

TEST_F(PrintoutTest, StatusLineAfterAPrintoutWhereEveryDiscHasTracksIsEndOfTable) {
  addDiscs({kSmallCatalogue.begin(), kSmallCatalogue.begin() + 3});
  Printout printout = readPrintout(print());
  EXPECT_EQ(printout.problem, "");
  EXPECT_EQ(printout.lines.size(), 8u);
  EXPECT_EQ(statusLine(), "TUNEBOX: End of table");
}

TEST_F(PrintoutTest, SixtyDiscsOfTwoTracksBreakThePageAfterLine119) {
  std::vector<std::string> artists;
  for (int i = 0; i < 60; ++i)
    artists.push_back((i < 10 ? "Artist 0" : "Artist ") + std::to_string(i));
  for (int i = 0; i < 60; ++i) {
    addDisc({1000 + i, artists[i].c_str(), "T", {{1, "one", 1, 0, 0}, {2, "two", 2, 0, 0}}});
  }
  Printout printout = readPrintout(print());

  ASSERT_EQ(printout.problem, "");
  ASSERT_EQ(printout.lines.size(), 180u);
  EXPECT_EQ(printout.formFeedsAfterLine, std::vector<int>{119}) << "none after the last line";
  for (int n = 1; n <= 180; ++n) {
    const PrintedLine& line = printout.lines[n - 1];
    int expectedPage = n <= 119 ? 1 : 2;
    int expectedY = 50 + 25 * ((n - 1) % 119);
    EXPECT_EQ(line.page, expectedPage) << "line " << n;
    EXPECT_EQ(line.y, expectedY) << "line " << n;
    const std::vector<int> discColumns{50, 350, 950};
    const std::vector<int> trackColumns{75, 125, 200, 950, 1000, 1050};
    std::vector<int> xs;
    for (const auto& field : line.fields) xs.push_back(field.first);
    EXPECT_EQ(xs, (n - 1) % 3 == 0 ? discColumns : trackColumns) << "line " << n;
  }
  EXPECT_EQ(printout.lines[118].y, 3000);
  EXPECT_EQ(printout.lines[119].y, 50);
  EXPECT_EQ(printout.lines[120 - 1].fields[0].second, "|") << "line 120 is a track line";
  EXPECT_EQ(printout.lines[177].fields[1].second, "Artist 59");
  // What the operator is told of it: every disc, on two pages, to the file PRN is.
  const PrintoutSummary& told = lastPrintout();
  EXPECT_TRUE(told.printed);
  EXPECT_EQ(told.discs, 60);
  EXPECT_EQ(told.pages, 2);
  EXPECT_EQ(told.printer, printer_);
}

TEST_F(PrintoutTest, EmptyCatalogueSendsNoBytes) {
  std::string bytes = print();
  EXPECT_TRUE(fileExists(printer_));
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(lastPrintout().pages, 0);
  EXPECT_NE(statusLine(), "") << "the failed move to the first disc is shown";
  EXPECT_FALSE(printTableExists());
}

TEST_F(PrintoutTest, DiscWithoutTracksPrintsItsLineAloneWithoutAFormFeed) {
  addDisc({4711, "Solo", "Nothing", {}});
  EXPECT_EQ(print(),
            "\x1b*p50Y\x1b*p50X 4711"
            "\x1b*p50Y\x1b*p350XSolo"
            "\x1b*p50Y\x1b*p950XNothing");
  EXPECT_EQ(statusLine(), "TUNEBOX: Record was not found");
}

// A PRINT that an interrupted printout left behind is thrown away: the printout shows the
// catalogue as it is now, not the one of the earlier run.
TEST_F(PrintoutTest, PrintTableLeftFromAnEarlierRunIsMadeAfresh) {
  // Today's first disc as it was then, and a disc deleted since; the copy would have
  // stopped at once on the first, as it is the first disc of DISC.
  catalogue_test::makeTable("PRINT",
                            {{"Artist", "A80"},
                             {"Title", "A80"},
                             {"Disc ID", "N"},
                             {"Tracks", "S"},
                             {"Min", "S"},
                             {"Sec", "S"},
                             {"Entry Date", "D"}},
                            3);
  {
    catalogue_test::OpenTable stale("PRINT");
    catalogue_test::appendRow(stale.table, stale.record,
                              {"A", "Y", "7", "1", "1", "1", "1/1/1990"});
    catalogue_test::appendRow(stale.table, stale.record,
                              {"Gone", "Deleted", "12345", "1", "1", "1", "1/1/1990"});
  }

  addDiscs(kSmallCatalogue);
  EXPECT_EQ(print(), kSmallCataloguePrintout);
  EXPECT_FALSE(printTableExists());
}

TEST_F(PrintoutTest, DefaultPrinterIsThePrnFileInTheCurrentDirectory) {
  choosePrinter(nullptr);
  addDiscs(kSmallCatalogue);
  ASSERT_EQ(printCatalogue(disc_, track_, discRecord_, trackRecord_), kOk);
  EXPECT_EQ(contents(path("PRN")), kSmallCataloguePrintout);
}

TEST_F(PrintoutTest, CommandPrinterReceivesTheBytesOnItsInput) {
  addDiscs(kSmallCatalogue);
  usePrinter("|/usr/bin/tee " + path("tee.out"));
  ASSERT_EQ(printCatalogue(disc_, track_, discRecord_, trackRecord_), kOk);
  EXPECT_EQ(contents(path("tee.out")), kSmallCataloguePrintout);
  EXPECT_EQ(statusLine(), "TUNEBOX: Record was not found");
  EXPECT_TRUE(lastPrintout().printed);
  EXPECT_EQ(lastPrintout().printer, "|/usr/bin/tee");
}

struct PrinterFailure {
  const char* name;
  const char* choice;  // "%s" is the scratch directory
  const char* status;
};

class PrintoutPrinterFailureTest : public PrintoutTest,
                                   public ::testing::WithParamInterface<PrinterFailure> {};

TEST_P(PrintoutPrinterFailureTest, IsToldOnTheStatusLineAndPrintIsStillRemoved) {
  addDiscs(kSmallCatalogue);
  char choice[PATH_MAX + 64];
  std::snprintf(choice, sizeof choice, GetParam().choice, dir_.c_str());
  usePrinter(choice);
  char status[PATH_MAX + 128];
  std::snprintf(status, sizeof status, GetParam().status, dir_.c_str());
  std::string expected = std::string(status).substr(0, kStatusLineLength);

  EXPECT_EQ(printCatalogue(disc_, track_, discRecord_, trackRecord_), kOk);
  EXPECT_EQ(statusLine(), expected);
  EXPECT_FALSE(lastPrintout().printed) << "a failed printout is not told as printed";
  EXPECT_FALSE(printTableExists());
  EXPECT_FALSE(fileExists(path("PRN")));
}

INSTANTIATE_TEST_SUITE_P(
    Printers, PrintoutPrinterFailureTest,
    ::testing::Values(
        PrinterFailure{"FailingCommand", "|/bin/false",
                       "TUNEBOX: Printer command failed with exit status 1 (/bin/false)"},
        PrinterFailure{"MissingCommand", "|%s/no-such-lp -o raw",
                       "TUNEBOX: Printer command cannot be started: No such file or directory "
                       "(%s/no-such-lp)"},
        PrinterFailure{"PathNotOpenable", "%s/no-such-dir/lp0",
                       "TUNEBOX: Printer cannot be opened: No such file or directory "
                       "(%s/no-such-dir/lp0)"},
        PrinterFailure{"DeviceFull", "/dev/full",
                       "TUNEBOX: Printing failed: No space left on device (/dev/full)"},
        // The same printers taking a PDF fail the same way.
        PrinterFailure{"PdfFailingCommand", "pdf:|/bin/false",
                       "TUNEBOX: Printer command failed with exit status 1 (/bin/false)"},
        PrinterFailure{"PdfMissingCommand", "pdf:|%s/no-such-lp -o raw",
                       "TUNEBOX: Printer command cannot be started: No such file or directory "
                       "(%s/no-such-lp)"},
        PrinterFailure{"PdfPathNotOpenable", "%s/no-such-dir/catalogue.pdf",
                       "TUNEBOX: Printer cannot be opened: No such file or directory "
                       "(%s/no-such-dir/catalogue.pdf)"},
        PrinterFailure{"PdfDeviceFull", "pdf:/dev/full",
                       "TUNEBOX: Printing failed: No space left on device (/dev/full)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The printout as a PDF ------------------------------------------------------------------

// A text's place in points on a page: the PCL unit is 1/300 inch, the point 1/72.
struct PlacedWord {
  int page;
  double baseline, x;
  std::string text;  // UTF-8
  bool operator<(const PlacedWord& o) const {
    return std::tie(page, baseline, x, text) < std::tie(o.page, o.baseline, o.x, o.text);
  }
};

constexpr double kPointsPerUnit = 72.0 / 300.0;
constexpr double kCharacterUnits = 12.5;  // 3 points

// The words of the PCL printout where the PDF must show them: each field's text split at
// its blanks, a word k characters into the field k characters to the right of the field.
std::vector<PlacedWord> wordsOfPcl(const Printout& printout) {
  std::vector<PlacedWord> words;
  for (const PrintedLine& line : printout.lines) {
    for (const auto& [x, text] : line.fields) {
      for (std::size_t at = text.find_first_not_of(' '); at != std::string::npos;) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.push_back({line.page, line.y * kPointsPerUnit,
                         (x + static_cast<double>(at) * kCharacterUnits) * kPointsPerUnit,
                         cp437ToUtf8(text.substr(at, end - at))});
        at = text.find_first_not_of(' ', end);
      }
    }
  }
  std::sort(words.begin(), words.end());
  return words;
}

// The words of the PDF, each on the line whose baseline (every 6 points from 12) crosses
// its box. Places are rounded to a hundredth of a point.
std::vector<PlacedWord> wordsOfPdf(const std::string& pdf) {
  std::vector<PlacedWord> words;
  for (int page = 1, pages = pdfreading::pageCount(pdf); page <= pages; ++page) {
    for (const pdfreading::Word& w : pdfreading::wordsOf(pdf, page)) {
      const double baseline = 6.0 * std::floor(w.yMin / 6.0 + 1.0);
      EXPECT_LT(baseline, w.yMax) << w.text << ": no line's baseline crosses it";
      words.push_back({page, baseline, std::round(w.xMin * 100) / 100, w.text});
    }
  }
  std::sort(words.begin(), words.end());
  return words;
}

void expectSameWords(const std::vector<PlacedWord>& pdf, const std::vector<PlacedWord>& pcl) {
  ASSERT_EQ(pdf.size(), pcl.size());
  for (std::size_t i = 0; i < pdf.size(); ++i) {
    EXPECT_EQ(pdf[i].page, pcl[i].page) << pcl[i].text;
    EXPECT_DOUBLE_EQ(pdf[i].baseline, pcl[i].baseline) << pcl[i].text;
    EXPECT_NEAR(pdf[i].x, pcl[i].x, 0.01) << pcl[i].text;
    EXPECT_EQ(pdf[i].text, pcl[i].text);
  }
}

// Sixty discs of two tracks and the small catalogue: two pages, with texts beyond ASCII.
std::vector<Disc> twoPageCatalogue(std::vector<std::string>& artists) {
  std::vector<Disc> discs = kSmallCatalogue;
  for (int i = 0; i < 60; ++i) artists.push_back("Mot\x94rhead " + std::to_string(i));
  for (int i = 0; i < 60; ++i) {
    discs.push_back({1000 + i,
                     artists[i].c_str(),
                     "Ace of Spades \xb3 \xe1",
                     {{1, "Jailbait", 3, 33, 0}, {2, "Dance", 2, 38, 70}}});
  }
  return discs;
}

TEST_F(PrintoutTest, PdfShowsEveryTextOfThePclPrintoutWhereThePclPutsIt) {
  std::vector<std::string> artists;
  addDiscs(twoPageCatalogue(artists));
  const Printout pcl = readPrintout(print());
  ASSERT_EQ(pcl.problem, "");
  ASSERT_EQ(pcl.formFeedsAfterLine, std::vector<int>{119});

  usePrinter(path("catalogue.pdf"));
  ASSERT_EQ(printCatalogue(disc_, track_, discRecord_, trackRecord_), kOk);
  EXPECT_EQ(statusLine(), "TUNEBOX: Record was not found") << "the disc without tracks";
  EXPECT_FALSE(printTableExists());
  EXPECT_EQ(pdfreading::pageCount(printer_), 2);
  expectSameWords(wordsOfPdf(printer_), wordsOfPcl(pcl));
}

TEST_F(PrintoutTest, PdfIsTitledWithTheDateAndDrawnOnThePaperChosen) {
  addDiscs(kSmallCatalogue);
  const host::Date date{3, 7, 1994};
  host::setFixedDateForTests(&date);
  struct Case {
    host::Paper paper;
    const char* size;
  };
  for (const Case& c : {Case{host::Paper::kLetter, "612 x 792 pts (letter)"},
                        Case{host::Paper::kA4, "595.276 x 841.89 pts (A4)"}}) {
    choosePdfPaper(c.paper);
    usePrinter(path("dated.pdf"));
    ASSERT_EQ(printCatalogue(disc_, track_, discRecord_, trackRecord_), kOk);
    EXPECT_EQ(pdfreading::infoOf(printer_, "Title"), "TUNEBOX catalogue 1994-07-03");
    EXPECT_EQ(pdfreading::infoOf(printer_, "Page size"), c.size);
  }
  host::setFixedDateForTests(nullptr);
  choosePdfPaper(host::Paper::kA4);
}

TEST_F(PrintoutTest, EmptyCatalogueGivesAPdfOfOneBlankPage) {
  usePrinter(path("empty.pdf"));
  EXPECT_EQ(print().rfind("%PDF-", 0), 0u);
  EXPECT_EQ(pdfreading::pageCount(printer_), 1);
  EXPECT_EQ(lastPrintout().pages, 1);
  EXPECT_EQ(lastPrintout().discs, 0);
  EXPECT_TRUE(pdfreading::textLines(printer_).empty());
  EXPECT_NE(statusLine(), "") << "the failed move to the first disc is shown";
  EXPECT_FALSE(printTableExists());
}

// A byte of a text as both writers show it: a control byte as a blank, never a command to
// the printer nor a break of the PDF's line or page; a letter of code page 437 as it is.
struct TextByteCase {
  const char* name;
  const char* text;   // code page 437: the artist, the title and a track's title
  const char* shown;  // code page 437
};

class PrintoutTextByteTest : public PrintoutTest,
                             public ::testing::WithParamInterface<TextByteCase> {};

TEST_P(PrintoutTextByteTest, ReachesThePclAndThePdfAsTheSameText) {
  const char* text = GetParam().text;
  const std::string shown = GetParam().shown;
  addDisc({5, text, text, {{1, text, 1, 2, 3}}});
  const Printout pcl = readPrintout(print());
  ASSERT_EQ(pcl.problem, "") << "no byte of a text may reach the printer as a command";
  ASSERT_EQ(pcl.lines.size(), 2u);
  EXPECT_EQ(pcl.lines[0].fields[1].second, shown) << "artist";
  EXPECT_EQ(pcl.lines[0].fields[2].second, shown) << "title";
  EXPECT_EQ(pcl.lines[1].fields[2].second, shown) << "track title";
  EXPECT_TRUE(pcl.formFeedsAfterLine.empty());

  usePrinter(path("text.pdf"));
  EXPECT_EQ(print().rfind("%PDF-", 0), 0u);
  EXPECT_EQ(pdfreading::pageCount(printer_), 1) << "a form feed in a text is a blank";
  const std::string utf8 = cp437ToUtf8(shown);
  EXPECT_EQ(pdfreading::textLines(printer_),
            (std::vector<std::string>{"5 " + utf8 + " " + utf8, "| 1 " + utf8 + " 1 2 3"}));
}

INSTANTIATE_TEST_SUITE_P(Bytes, PrintoutTextByteTest,
                         ::testing::Values(TextByteCase{"Escape",
                                                        "Esc\x1b"
                                                        "E",
                                                        "Esc E"},
                                           TextByteCase{"Bell",
                                                        "Bell\x07"
                                                        "x",
                                                        "Bell x"},
                                           TextByteCase{"Delete",
                                                        "Del\x7f"
                                                        "x",
                                                        "Del x"},
                                           TextByteCase{"FormFeed",
                                                        "FF\x0c"
                                                        "x",
                                                        "FF x"},
                                           TextByteCase{"Tab", "Tab\tx", "Tab x"},
                                           TextByteCase{"CarriageReturn", "CR\rx", "CR x"},
                                           TextByteCase{"CodePage437Letter",
                                                        "\x81"
                                                        "ber",
                                                        "\x81"
                                                        "ber"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only what was opened is closed: no move through a PRINT that is not there, whose message
// would hide the reason on the status line.
TEST_F(PrintoutTest, PrintTableThatCannotBeMadeLeavesItsFailureShownAndPrintsNothing) {
  addDiscs(kSmallCatalogue);
  ASSERT_EQ(mkdir(path("PRINT.DB").c_str(), 0755), 0);  // in the way of the table's file
  EXPECT_EQ(print(), "");
  EXPECT_TRUE(fileExists(printer_));
  EXPECT_EQ(statusLine().rfind("TUNEBOX: ", 0), 0u) << statusLine();
  EXPECT_NE(statusLine(), "TUNEBOX: Invalid table handle");
  EXPECT_NE(statusLine(), "TUNEBOX: End of table") << "the copy did not run";
}

// ---- The copy on its own --------------------------------------------------------------------

TEST_F(PrintoutTest, CrossCopyStopsAtAKeyTheTargetAlreadyHolds) {
  addDiscs(kSmallCatalogue);
  TableHandle printTable = -1;
  RecordHandle printRecord = -1;
  ASSERT_EQ(openCatalogueTable("PRINT", PrintFields, kPrintFieldCount, &printTable, &printRecord),
            kOk);

  EXPECT_EQ(crossCopy(DiscFields, disc_, discRecord_, kDiscFieldCount, PrintFields, printTable,
                      printRecord, kPrintFieldCount),
            kOk);
  EXPECT_EQ(statusLine(), "TUNEBOX: End of table");
  // The target rows found their source rows by name.
  const int expectedSource[kPrintFieldCount] = {1, 2, 0, 3, 4, 5, 6};
  for (int i = 0; i < kPrintFieldCount; ++i)
    EXPECT_EQ(PrintFields[i].sourceIndex, expectedSource[i]);
  EXPECT_EQ(std::string(DiscFields[disc_row::DiscId].text), "300000") << "the last row copied";

  EXPECT_EQ(crossCopy(DiscFields, disc_, discRecord_, kDiscFieldCount, PrintFields, printTable,
                      printRecord, kPrintFieldCount),
            kKeyViolation);
  EXPECT_EQ(statusLine(), "TUNEBOX: Key violation");

  EXPECT_EQ(closeRecordBuffer(printRecord), kOk);
  EXPECT_EQ(closeTable(printTable), kOk);
  EXPECT_EQ(deleteTable("PRINT"), kOk);
}

TEST_F(PrintoutTest, CrossCopyEndsAtARowThatCannotBeConvertedWithADataTypeMismatch) {
  addDiscs(kSmallCatalogue);
  TableHandle printTable = -1;
  RecordHandle printRecord = -1;
  ASSERT_EQ(openCatalogueTable("PRINT", PrintFields, kPrintFieldCount, &printTable, &printRecord),
            kOk);
  const FieldHandle entryDate = PrintFields[print_row::EntryDate].fieldHandle;
  PrintFields[print_row::EntryDate].fieldHandle = 99;  // the last row's put fails

  EXPECT_EQ(crossCopy(DiscFields, disc_, discRecord_, kDiscFieldCount, PrintFields, printTable,
                      printRecord, kPrintFieldCount),
            kDataTypeMismatch)
      << "not the conversion's 0/1 taken for a result code";
  EXPECT_EQ(statusLine(), "TUNEBOX: Invalid field handle") << "the failure itself is shown";
  PrintFields[print_row::EntryDate].fieldHandle = entryDate;
  EXPECT_EQ(catalogue_test::readRows(printTable).size(), 0u) << "the row was not appended";

  EXPECT_EQ(closeRecordBuffer(printRecord), kOk);
  EXPECT_EQ(closeTable(printTable), kOk);
  EXPECT_EQ(deleteTable("PRINT"), kOk);
}

TEST_F(PrintoutTest, CrossCopyMatchesNamesIgnoringCaseAndBlanksRowsOfNoKind) {
  addDiscs(kSmallCatalogue);
  static char texts[3][kFieldTextSize];
  FieldBinding target[3] = {
      {KeyField, "DISC id", "N", 1, 0, texts[0]},
      {PlainField, "artist", "A80", 2, 0, texts[1]},
      {BlankField, "Title", "A80", 3, 0, texts[2]},
  };
  TableHandle copy = -1;
  RecordHandle copyRecord = -1;
  ASSERT_EQ(createCatalogueTable(&copy, target, "COPY", &copyRecord, 3), kOk);
  ASSERT_EQ(loadFieldNames(copy), kOk);
  ASSERT_EQ(bindFields(copy, target, 3), kOk);
  ASSERT_EQ(freeFieldNames(copy), kOk);
  target[0].fieldType = "n";  // the type letters are compared without regard to case

  EXPECT_EQ(crossCopy(DiscFields, disc_, discRecord_, kDiscFieldCount, target, copy, copyRecord, 3),
            kOk);
  EXPECT_EQ(target[0].sourceIndex, 0);
  EXPECT_EQ(target[1].sourceIndex, 1);
  EXPECT_EQ(target[2].sourceIndex, 0) << "a row of no kind keeps what it had";

  ASSERT_EQ(gotoFirstRecord(copy), kOk);
  int rows = 0;
  do {
    ASSERT_EQ(readCurrentRecord(copy, copyRecord), kOk);
    bool blank = false;
    ASSERT_EQ(isFieldBlank(copyRecord, target[2].fieldHandle, &blank), kOk);
    EXPECT_TRUE(blank);
    ++rows;
  } while (gotoNextRecord(copy) == kOk);
  EXPECT_EQ(rows, 4);
  ASSERT_EQ(fieldToText(target, copyRecord, 0), 0);
  ASSERT_EQ(fieldToText(target, copyRecord, 1), 0);
  EXPECT_EQ(std::string(target[0].text), "300000");
  EXPECT_EQ(std::string(target[1].text), "C");

  EXPECT_EQ(closeRecordBuffer(copyRecord), kOk);
  EXPECT_EQ(closeTable(copy), kOk);
  EXPECT_EQ(deleteTable("COPY"), kOk);
}

}  // namespace
