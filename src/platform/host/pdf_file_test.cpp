#include "platform/host/pdf_file.h"

#include <string>

#include <gtest/gtest.h>

namespace host {
namespace {

// Numbers go into every line of a page: a lost sign or a rounding that carries wrongly
// would move a text.
TEST(PdfNumberTest, IsWrittenToThreeDecimalsWithoutTrailingZeros) {
  struct Case {
    double value;
    const char* written;
  };
  const Case cases[] = {{0, "0"},          {12, "12"},          {829.89, "829.89"},
                        {-6, "-6"},        {-0.5, "-0.5"},      {-0.0004, "0"},
                        {0.0005, "0.001"}, {12.3456, "12.346"}, {-7224.6, "-7224.6"},
                        {0.999, "0.999"},  {0.9996, "1"},       {-1204.102, "-1204.102"}};
  for (const Case& c : cases) {
    std::string written = "[";
    appendPdfNumber(written, c.value);
    EXPECT_EQ(written, std::string("[") + c.written) << c.value;
  }
}

TEST(PdfTextStringTest, IsUtf16InHexWithItsByteOrderMark) {
  struct Case {
    const char* utf8;
    const char* written;
  };
  const Case cases[] = {
      {"", "<FEFF>"},
      {"TUNEBOX 1", "<FEFF00540055004E00450042004F005800200031>"},
      {"Mot\xc3\xb6rhead \xe2\x96\x92", "<FEFF004D006F007400F60072006800650061006400202592>"},
      {"\xf0\x9d\x84\x9e", "<FEFFD834DD1E>"},  // beyond 16 bits: the two halves
      {"a\xff"
       "b",
       "<FEFF0061FFFD0062>"},  // not UTF-8: the replacement character
  };
  for (const Case& c : cases) EXPECT_EQ(pdfTextString(c.utf8), c.written) << c.utf8;
}

}  // namespace
}  // namespace host
