#include "platform/host/pdf_pages.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_reading.h"
#include "platform/host/paper.h"

namespace host {
namespace {

constexpr const char* kFont = "DejaVu Sans Mono";
constexpr double kCharacterWidth = 3.0;

using pdfreading::infoOf;
using pdfreading::outputOf;
using pdfreading::Word;
using pdfreading::wordsOf;

class PdfPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tunebox-pdf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string remove = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(remove.c_str()), 0);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes a PDF to `file` through `draw`; the verdict of finish() and of the close.
  static bool write(const std::string& file, const PdfLayout& layout, void (*draw)(TextPages&)) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return false;
    std::unique_ptr<TextPages> pages = startPdf(out, layout);
    EXPECT_TRUE(pages->ok()) << pages->failure();
    draw(*pages);
    bool finished = pages->finish();
    EXPECT_TRUE(finished) << pages->failure();
    return std::fclose(out) == 0 && finished;
  }

  static PdfLayout layout(Paper paper = Paper::kA4) {
    return PdfLayout{paperSize(paper), kFont, kCharacterWidth, "Pages of a test"};
  }

  std::string dir_;
};

TEST_F(PdfPagesTest, PagesPaperTitleAndFontAreThoseAskedFor) {
  struct Case {
    Paper paper;
    const char* size;
  };
  for (const Case& c : {Case{Paper::kA4, "595.276 x 841.89 pts (A4)"},
                        Case{Paper::kLetter, "612 x 792 pts (letter)"}}) {
    const std::string pdf = path("three.pdf");
    ASSERT_TRUE(write(pdf, layout(c.paper), [](TextPages& pages) {
      pages.place(12, 12, "one");
      pages.nextPage();
      pages.place(12, 12, "two");
      pages.nextPage();
      pages.place(12, 12, "three");
    }));
    EXPECT_EQ(infoOf(pdf, "Pages"), "3");
    EXPECT_EQ(infoOf(pdf, "Page size"), c.size);
    EXPECT_EQ(infoOf(pdf, "Title"), "Pages of a test");
    const std::string fonts = outputOf("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("DejaVuSansMono "), std::string::npos) << fonts;
    EXPECT_EQ(wordsOf(pdf, 3).at(0).text, "three");
  }
}

TEST_F(PdfPagesTest, TextStandsWhereItIsPlacedOneCharacterWidthApart) {
  const std::string pdf = path("placed.pdf");
  ASSERT_TRUE(write(pdf, layout(), [](TextPages& pages) {
    pages.place(12, 12, "    7");  // leading blanks take their room
    pages.place(84, 12, "Artist");
    pages.place(228, 12, "Title");
    pages.place(48, 18, "0123456789");
    pages.place(12, 720, "bottom");
  }));
  struct Expected {
    const char* text;
    double x, baseline;
    int characters;
  };
  const Expected expected[] = {{"7", 12 + 4 * kCharacterWidth, 12, 1},
                               {"Artist", 84, 12, 6},
                               {"Title", 228, 12, 5},
                               {"0123456789", 48, 18, 10},
                               {"bottom", 12, 720, 6}};
  const std::vector<Word> words = wordsOf(pdf, 1);
  ASSERT_EQ(words.size(), std::size(expected));
  for (const Expected& e : expected) {
    auto found =
        std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == e.text; });
    ASSERT_NE(found, words.end()) << e.text;
    const Word& w = *found;
    EXPECT_NEAR(w.xMin, e.x, 0.01) << e.text;
    EXPECT_NEAR(w.xMax - w.xMin, e.characters * kCharacterWidth, 0.01) << e.text;
    EXPECT_LT(w.yMin, e.baseline) << e.text << ": the baseline is inside the word's box";
    EXPECT_GT(w.yMax, e.baseline) << e.text;
    EXPECT_LT(w.yMax - w.yMin, 6.0) << e.text << ": a line of 6 points holds it";
  }
}

// Texts of one line share its show operator: one that runs past the next text's place
// leaves that text where it was placed, and a line placed again after another line, or
// the same line on the next page, starts where it is asked to.
TEST_F(PdfPagesTest, TextsOfALineStandWhereTheyArePlacedWhateverCameBefore) {
  const std::string pdf = path("overlap.pdf");
  ASSERT_TRUE(write(pdf, layout(), [](TextPages& pages) {
    pages.place(12, 12, "Long artist");  // runs to 45, past the next text's 30
    pages.place(30, 12, "X");
    pages.place(12, 24, "below");
    pages.place(60, 12, "back");
    pages.nextPage();
    pages.place(60, 12, "next");
  }));
  struct Expected {
    int page;
    const char* text;
    double x, baseline;
  };
  for (const Expected& e : {Expected{1, "X", 30, 12}, Expected{1, "below", 12, 24},
                            Expected{1, "back", 60, 12}, Expected{2, "next", 60, 12}}) {
    const std::vector<Word> words = wordsOf(pdf, e.page);
    auto found =
        std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == e.text; });
    ASSERT_NE(found, words.end()) << e.text;
    EXPECT_NEAR(found->xMin, e.x, 0.01) << e.text;
    EXPECT_LT(found->yMin, e.baseline) << e.text;
    EXPECT_GT(found->yMax, e.baseline) << e.text;
  }
}

TEST_F(PdfPagesTest, UnicodeTextReadsBackAsPlaced) {
  const std::string pdf = path("unicode.pdf");
  ASSERT_TRUE(write(pdf, layout(), [](TextPages& pages) {
    pages.place(12, 12, "Motörhead");
    pages.place(12, 18, "Ça▒│╡╬█αßΣµ±≈°√ⁿ²■½¼");
  }));
  EXPECT_EQ(outputOf("pdftotext -layout '" + pdf + "' - | sed -e 's/^ *//' -e '/^\\f*$/d'"),
            "Motörhead\nÇa▒│╡╬█αßΣµ±≈°√ⁿ²■½¼\n");
}

TEST_F(PdfPagesTest, DocumentWithoutTextsIsOneBlankPage) {
  const std::string pdf = path("blank.pdf");
  ASSERT_TRUE(write(pdf, layout(), [](TextPages&) {}));
  EXPECT_EQ(infoOf(pdf, "Pages"), "1");
}

// A font fontconfig does not have would be drawn in another one without a word: the
// document is not begun, and says why.
TEST_F(PdfPagesTest, AFontThatIsNotInstalledIsAFailureAndNothingIsWritten) {
  EXPECT_TRUE(fontIsInstalled(kFont));
  EXPECT_TRUE(fontIsInstalled("dejavu sans mono")) << "fontconfig's names, in any case";
  const char* missing = "Tunebox No Such Family";
  EXPECT_FALSE(fontIsInstalled(missing));
  EXPECT_FALSE(fontIsInstalled("DejaVu Sans Mono Nonexistent"));

  const std::string pdf = path("never.pdf");
  std::FILE* out = std::fopen(pdf.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  PdfLayout without = layout();
  without.fontFamily = missing;
  std::unique_ptr<TextPages> pages = startPdf(out, without);
  EXPECT_FALSE(pages->ok());
  pages->place(12, 12, "Mot\u00f6rhead");  // does no harm
  EXPECT_FALSE(pages->finish());
  EXPECT_STREQ(pages->failure(), "font Tunebox No Such Family not found");
  ASSERT_EQ(std::fclose(out), 0);
  EXPECT_EQ(outputOf("wc -c < '" + pdf + "'"), "0\n") << "no byte of a document";
}

TEST_F(PdfPagesTest, FullDiskFailsTheDocument) {
  std::FILE* out = std::fopen("/dev/full", "wb");
  ASSERT_NE(out, nullptr);
  std::unique_ptr<TextPages> pages = startPdf(out, layout());
  int pagesWritten = 0;
  for (; pagesWritten < 1000 && pages->ok(); ++pagesWritten) {
    for (int line = 0; line < 100; ++line) pages->place(12, 12 + 6 * line, "a line of text");
    pages->nextPage();
  }
  EXPECT_LT(pagesWritten, 1000) << "the failure shows while pages are written";
  EXPECT_FALSE(pages->ok());
  pages->place(12, 12, "after the failure");  // does no harm
  EXPECT_FALSE(pages->finish());
  EXPECT_STRNE(pages->failure(), "");
  std::fclose(out);
}

TEST(PaperTest, LocalesWithoutLetterPaperAndUnknownLocalesPrintOnA4) {
  for (const char* name : {static_cast<const char*>(nullptr), "", "C", "POSIX", "xx_NOWHERE"}) {
    EXPECT_EQ(paperOfLocale(name), Paper::kA4) << (name ? name : "null");
  }
}

// Locales are compiled from the C library's sources (Debian's locales package) into a
// directory of the test's own, so that the test does not depend on which are installed.
TEST(PaperTest, LocalesGiveTheirOwnPaper) {
  if (std::system("command -v localedef >/dev/null && test -d /usr/share/i18n/locales") != 0) {
    GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
  }
  char pattern[] = "/tmp/tunebox-locales-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  struct Case {
    const char* source;
    const char* name;
    Paper paper;
  };
  const Case cases[] = {{"en_US", "en_US.UTF-8", Paper::kLetter},
                        {"de_DE", "de_DE.UTF-8", Paper::kA4}};
  for (const Case& c : cases) {
    const std::string make = std::string("localedef --no-archive -c -i ") + c.source +
                             " -f UTF-8 '" + dir + "/" + c.name + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }
  const char* previous = std::getenv("LOCPATH");
  const std::string saved = previous != nullptr ? previous : "";
  ASSERT_EQ(setenv("LOCPATH", dir.c_str(), 1), 0);
  for (const Case& c : cases) EXPECT_EQ(paperOfLocale(c.name), c.paper) << c.name;
  if (previous != nullptr) {
    setenv("LOCPATH", saved.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(PaperTest, SizesInPoints) {
  EXPECT_NEAR(paperSize(Paper::kA4).width, 595.276, 0.001);
  EXPECT_NEAR(paperSize(Paper::kA4).height, 841.890, 0.001);
  EXPECT_EQ(paperSize(Paper::kLetter).width, 612.0);
  EXPECT_EQ(paperSize(Paper::kLetter).height, 792.0);
}

}  // namespace
}  // namespace host
