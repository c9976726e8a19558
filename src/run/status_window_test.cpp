#include "run/status_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screens/toolkit/layers.h"

namespace {

// The screen as the toolkit composes it (no terminal is needed for that).
std::string rowText(int y, int x1, int x2) {
  const toolkit::CellGrid screen = toolkit::screenModel().compose();
  std::string text;
  for (int x = x1; x <= x2; ++x) text.push_back(static_cast<char>(screen.get(x, y).ch));
  return text;
}
std::uint8_t attrAt(int x, int y) { return toolkit::screenModel().compose().get(x, y).attr; }
std::uint8_t charAt(int x, int y) { return toolkit::screenModel().compose().get(x, y).ch; }

class StatusWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    openStatusWindow();
    ASSERT_TRUE(StatusWindow.isOpen());
  }
  void TearDown() override {
    StatusWindow.eraseWindow();
    StatusWindow.doneWindow();
    setStatusSink(nullptr);
  }
};

TEST_F(StatusWindowTest, FrameTitleAndInteriorInTheirColours) {
  struct Case {
    int x, y;
    std::uint8_t ch, attr;
  };
  const Case cases[] = {
      {1, 1, 0xD5, 0x13},  {80, 1, 0xB8, 0x13}, {1, 24, 0xD4, 0x13},  {80, 24, 0xBE, 0x13},
      {2, 1, 0xCD, 0x13},  {29, 1, 0xCD, 0x13}, {30, 1, 'T', 0x3F},   {50, 1, 'w', 0x3F},
      {51, 1, 0xCD, 0x13}, {1, 12, 0xB3, 0x13}, {80, 12, 0xB3, 0x13}, {2, 2, ' ', 0x1F},
      {79, 23, ' ', 0x1F}, {40, 12, ' ', 0x1F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(charAt(c.x, c.y), c.ch) << c.x << "," << c.y;
    EXPECT_EQ(attrAt(c.x, c.y), c.attr) << c.x << "," << c.y;
  }
  EXPECT_EQ(rowText(1, 30, 50), "TUNEBOX Status Window");
}

TEST_F(StatusWindowTest, ReportResultShowsTheMessageAndHandsTheCodeBack) {
  struct Case {
    ResultCode code;
    const char* line;
  };
  const Case cases[] = {
      {136, "TUNEBOX: Can't modify table opened on non-maintained secondary index"},
      {10, "TUNEBOX: Sharing violation"},
      {200, "TUNEBOX: Internal error no: 200"},
      {-5, "TUNEBOX: Undefined errorcode"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportResult(c.code), c.code);
    const std::string expected = c.line + std::string(77 - std::strlen(c.line), ' ');
    EXPECT_EQ(rowText(21, 3, 79), expected) << c.code;  // a longer line before is blanked
    EXPECT_EQ(charAt(80, 21), 0xB3) << "the 78 blanks are cut at the interior's edge";
    EXPECT_EQ(attrAt(3, 21), 0x1F);
    EXPECT_EQ(StatusLine, std::string(c.line));
  }
  EXPECT_EQ(std::strlen("TUNEBOX: Can't modify table opened on non-maintained secondary index"),
            68u);
}

TEST_F(StatusWindowTest, CodeZeroWritesNothing) {
  showStatus("kept");
  EXPECT_EQ(reportResult(0), 0);
  EXPECT_EQ(rowText(21, 3, 15), "TUNEBOX: kept");
}

TEST(StatusWindowClosed, WritesBeforeTheWindowOpensAreDropped) {
  EXPECT_FALSE(StatusWindow.isOpen());
  EXPECT_EQ(reportResult(97), 97);
  EXPECT_STREQ(StatusLine, "TUNEBOX: Key violation");
  EXPECT_EQ(rowText(21, 3, 30), std::string(28, ' '));
}

}  // namespace
