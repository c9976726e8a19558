#include "screens/track_screen.h"

#include <gtest/gtest.h>

#include "run/track_slots.h"

namespace {

// Gives slots 1..tracks a title and leaves the rest without one, as the scan loop does.
class TrackSlotsFixture : public ::testing::Test {
 protected:
  void giveTitles(int tracks) {
    for (int slot = 1; slot <= kMaxTracks; ++slot) {
      TrackSlots[slot].title = slot <= tracks ? titles_[slot] : nullptr;
    }
  }
  void TearDown() override { giveTitles(0); }

 private:
  char titles_[kMaxTracks + 1][kTitleLength + 1] = {};
};

struct HeightCase {
  int tracks;
  int lastRow;
};

class TrackWindowHeight : public TrackSlotsFixture,
                          public ::testing::WithParamInterface<HeightCase> {};

TEST_P(TrackWindowHeight, OneRowPerTrackUpToFourteen) {
  giveTitles(GetParam().tracks);
  EXPECT_EQ(trackWindowLastRow(), GetParam().lastRow);
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackWindowHeight,
                         ::testing::Values(HeightCase{0, 8},  // last row above the first
                                           HeightCase{1, 9}, HeightCase{2, 10},
                                           HeightCase{13, 21}, HeightCase{14, 22},
                                           HeightCase{15, 22}, HeightCase{20, 22},
                                           HeightCase{99, 22}));

using TrackWindowGap = TrackSlotsFixture;

TEST_F(TrackWindowGap, ASlotWithoutTitleEndsTheList) {
  giveTitles(10);
  TrackSlots[4].title = nullptr;  // a failed allocation shortens the list to three tracks
  EXPECT_EQ(trackWindowLastRow(), 11);
}

}  // namespace
