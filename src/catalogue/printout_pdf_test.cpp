#include "catalogue/printout_pdf.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_reading.h"
#include "platform/host/pdf_pages.h"
#include "platform/host/text_pages_fake.h"
#include "vocabulary/cp437.h"

namespace {

using host::RecordedPages;

TEST(PdfPageTest, PlacesGoFromPclUnitsToPointsAndPagesFollowTheFormFeeds) {
  RecordedPages pages;
  PdfPage page(pages);
  page.place(50, 50, "201234");
  page.place(350, 50, "Artist");
  page.place(1050, 3000, "74");
  page.endPage();
  page.place(75, 50, "|");
  EXPECT_TRUE(page.ok());

  struct Expected {
    int page;
    double x, y;
    const char* text;
  };
  const Expected expected[] = {{1, 12.0, 12.0, "201234"},
                               {1, 84.0, 12.0, "Artist"},
                               {1, 252.0, 720.0, "74"},
                               {2, 18.0, 12.0, "|"}};
  ASSERT_EQ(pages.placed.size(), std::size(expected));
  for (std::size_t i = 0; i < pages.placed.size(); ++i) {
    EXPECT_EQ(pages.placed[i].page, expected[i].page) << i;
    EXPECT_DOUBLE_EQ(pages.placed[i].x, expected[i].x) << i;
    EXPECT_DOUBLE_EQ(pages.placed[i].y, expected[i].y) << i;
    EXPECT_EQ(pages.placed[i].utf8, expected[i].text) << i;
  }
  EXPECT_EQ(pages.pages, 2);
}

TEST(PdfPageTest, TextsGoFromCodePage437ToUnicodeAsTheScreenShowsThem) {
  struct Case {
    const char* cp437;
    const char* utf8;
  };
  const Case cases[] = {
      {"Mot\x94rhead", "Motörhead"},
      {"\x80"
       "a\x87"
       "a \x9a"
       "ber",
       "Çaça Über"},
      {"\xb0\xb1\xb2\xb3\xb5\xc9\xcd\xbb\xdb", "░▒▓│╡╔═╗█"},
      {"\xe0\xe1\xe4\xe6 \xf1\xf7\xf8\xfb\xfc\xfd\xfe", "αßΣµ ±≈°√ⁿ²■"},
      {"plain ASCII ~{|}", "plain ASCII ~{|}"},
  };
  for (const Case& c : cases) {
    RecordedPages pages;
    PdfPage page(pages);
    page.place(200, 75, c.cp437);
    ASSERT_EQ(pages.placed.size(), 1u);
    EXPECT_EQ(pages.placed[0].utf8, c.utf8);
  }
}

TEST(PdfPageTest, TellsWhenThePagesTakeNoMore) {
  RecordedPages pages(2);
  PdfPage page(pages);
  page.place(50, 50, "one");
  page.place(350, 50, "two");
  EXPECT_TRUE(page.ok());
  page.place(950, 50, "three");
  EXPECT_FALSE(page.ok());
}

TEST(PdfLayoutTest, TitleCarriesTheDateAndTheLayoutThePaper) {
  EXPECT_EQ(printoutTitle(host::Date{22, 12, 2026}), "TUNEBOX catalogue 2026-12-22");
  EXPECT_EQ(printoutTitle(host::Date{3, 7, 1994}), "TUNEBOX catalogue 1994-07-03");

  const std::string title = "TUNEBOX catalogue 1994-07-03";
  for (host::Paper paper : {host::Paper::kA4, host::Paper::kLetter}) {
    host::PdfLayout layout = printoutPdfLayout(paper, title);
    EXPECT_EQ(layout.paper.width, host::paperSize(paper).width);
    EXPECT_EQ(layout.paper.height, host::paperSize(paper).height);
    EXPECT_STREQ(layout.fontFamily, "DejaVu Sans Mono");
    EXPECT_EQ(layout.title, title.c_str());
  }
}

// The narrowest column, the Track ID's 75 PCL units, holds its five characters and a gap;
// 25 units a line hold a line's height; a full title of 80 characters from the title column
// (950) fits the narrower paper's width (A4, 2480 units).
TEST(PdfLayoutTest, CharacterWidthKeepsTheColumnsApart) {
  const double unitsPerCharacter = kPrintoutCharacterWidth * 300.0 / 72.0;
  EXPECT_LE(6 * unitsPerCharacter, 75.0);
  EXPECT_LE(950 + 80 * unitsPerCharacter, host::paperSize(host::Paper::kA4).width * 300 / 72);
  // DejaVu Sans Mono's advance is 0.602 em: the font's size is about 5 points, in lines of
  // 6 points (25 units).
  EXPECT_LT(kPrintoutCharacterWidth / 0.602, 25 * 72.0 / 300.0);
}

// Every character a catalogue text can hold (code page 437 without its control bytes)
// prints as a glyph of its own in the printout's font and reads back from the PDF as the
// character the screen shows: none is a box, none is lost to a reader's search or copy.
TEST(PdfLayoutTest, EveryCodePage437CharacterReadsBackAsItsUnicodeText) {
  char pattern[] = "/tmp/tunebox-cp437-pdf-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, pdf = dir + "/cp437.pdf";
  std::FILE* out = std::fopen(pdf.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::string title = "TUNEBOX catalogue 1994-07-03";
  std::unique_ptr<host::TextPages> pages =
      host::startPdf(out, printoutPdfLayout(host::Paper::kA4, title));
  ASSERT_TRUE(pages->ok()) << pages->failure();
  PdfPage page(*pages);
  // Rows of 16 bytes from 0x20, each character a word of its own; the blank and the
  // non-breaking blank (0xFF) are blanks to a reader, the delete byte a control byte.
  std::vector<std::string> expected;
  for (int row = 0x20; row <= 0xF0; row += 0x10) {
    std::string cp437;
    for (int byte = row; byte < row + 0x10; ++byte) {
      if (byte == 0x20 || byte == 0x7F || byte == 0xFF) continue;
      if (!cp437.empty()) cp437 += ' ';
      cp437 += static_cast<char>(byte);
    }
    page.place(50, static_cast<std::int16_t>(50 + (row - 0x20) / 0x10 * 25), cp437.c_str());
    expected.push_back(cp437ToUtf8(cp437));
  }
  EXPECT_TRUE(pages->finish()) << pages->failure();
  ASSERT_EQ(std::fclose(out), 0);
  EXPECT_EQ(pdfreading::textLines(pdf), expected);
  const std::string info = pdfreading::outputOf("pdfinfo " + pdfreading::quoted(pdf));
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  std::filesystem::remove_all(dir);
}

}  // namespace
