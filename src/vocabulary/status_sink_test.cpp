#include "vocabulary/status_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The status line as the window would show it.
class StatusLineSink : public StatusSink {
 public:
  void writeStatusText(const char* text, int row, int column) override {
    if (row != kStatusRow) return;
    line.replace(static_cast<std::size_t>(column - kStatusColumn), std::string(text).size(), text);
  }
  std::string shown() const { return line.substr(0, line.find_last_not_of(' ') + 1); }
  std::string line = std::string(kStatusLineLength, ' ');
};

class DiscNote : public testing::Test {
 protected:
  void SetUp() override { setStatusSink(&sink_); }
  void TearDown() override { setStatusSink(nullptr); }
  StatusLineSink sink_;
};

TEST_F(DiscNote, IsWithdrawnWhenTheNextDiscComes) {
  showDiscNote("About this disc");
  EXPECT_EQ(sink_.shown(), "TUNEBOX: About this disc");
  withdrawDiscNote();
  EXPECT_EQ(sink_.shown(), "");
}

TEST_F(DiscNote, StaysWithdrawnAndLeavesOtherMessagesAlone) {
  showDiscNote("About this disc");
  showStatus("Record was not found");
  withdrawDiscNote();
  EXPECT_EQ(sink_.shown(), "TUNEBOX: Record was not found");
  showDiscNote("About this disc");
  writeStatusText("TUNEBOX: written as it stands", kStatusRow, kStatusColumn);
  withdrawDiscNote();
  EXPECT_EQ(sink_.shown(), "TUNEBOX: written as it stands");
  showDiscNote("Once");
  withdrawDiscNote();
  showStatus("Later");
  withdrawDiscNote();
  EXPECT_EQ(sink_.shown(), "TUNEBOX: Later");
}

// The status line knows whether it shows a failure until something else is written on it,
// so that a later success can say so rather than stand beside a stale failure.
TEST_F(DiscNote, AFailureStandsUntilTheStatusLineIsWrittenAgain) {
  showStatus("Fine");
  EXPECT_FALSE(statusLineShowsFailure());
  reportResult(kDiskFull);
  EXPECT_TRUE(statusLineShowsFailure());
  reportResult(kOk);
  EXPECT_TRUE(statusLineShowsFailure()) << "a success shows nothing";
  writeStatusText("elsewhere", kStatusHintRow, kStatusColumn);
  EXPECT_TRUE(statusLineShowsFailure());
  showStatus("Disc 3417356 saved");
  EXPECT_FALSE(statusLineShowsFailure());
  showFailure("Disc 3417356 not saved: Table TRACK is full");
  EXPECT_TRUE(statusLineShowsFailure());
  EXPECT_EQ(sink_.shown(), "TUNEBOX: Disc 3417356 not saved: Table TRACK is full");
  showDiscNote("About this disc");
  EXPECT_FALSE(statusLineShowsFailure());
}

}  // namespace
