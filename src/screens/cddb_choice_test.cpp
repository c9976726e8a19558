// Offering the CDDB cache's entries for a new disc, without a terminal: the list's items,
// one entry filled at once, several left to the operator (whose list, without a terminal,
// ends as Esc does).
#include "screens/cddb_choice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/bindings.h"
#include "cdrom/recording_driver.h"
#include "cdrom/toc.h"
#include "screens/fill_in.h"
#include "vocabulary/status_sink.h"
#include "vocabulary/track_slots.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int16_t kDrive = 3;

std::string entryFile(const std::string& discTitle) {
  return "# xmcd\n# Track frame offsets:\n# 150\n# 20000\n#\n# Disc length: 533 seconds\n"
         "DTITLE=" +
         discTitle + "\nTTITLE0=One\nTTITLE1=Two\n";
}

class CddbChoiceTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int row = 0; row < kDiscFieldCount; ++row) {
      DiscFields[row].text = texts_[row];
      texts_[row][0] = '\0';
    }
    TrackSlots[1].title = titles_[0];
    TrackSlots[2].title = titles_[1];
    titles_[0][0] = titles_[1][0] = '\0';
    cache_ = fs::temp_directory_path() / ("tunebox-choice-" + std::to_string(::getpid()));
    fs::remove_all(cache_);
    driver_.insertDisc(1, 2, {150, 20000}, 40000);  // CDDB ID 10021302
    ASSERT_NE(cd_read_toc(kDrive), nullptr);
    chooseCddbCache(cache_.string());
  }
  void TearDown() override {
    cd_free_toc(kDrive);
    chooseCddbCache("");
    fs::remove_all(cache_);
    for (FieldBinding& row : DiscFields) row.text = nullptr;
    TrackSlots[1].title = TrackSlots[2].title = nullptr;
  }
  void file(const char* category, const std::string& discTitle) {
    fs::create_directories(cache_ / category);
    std::ofstream(cache_ / category / "10021302") << entryFile(discTitle);
  }

  RecordingDriver driver_;
  fs::path cache_;
  char texts_[kDiscFieldCount][kFieldTextSize];
  char titles_[2][kTitleLength + 1];
};

TEST_F(CddbChoiceTest, ItemsAreArtistSlashTitleCutToTheListsWidth) {
  CddbMatch match;
  match.artist = "Band";
  match.title = "Album";
  EXPECT_EQ(cddbItemLine(match), "Band / Album");
  match.artist = std::string(50, 'A');
  match.title = std::string(50, 'T');
  EXPECT_EQ(cddbItemLine(match), std::string(50, 'A') + " / " + std::string(7, 'T'));
  EXPECT_EQ(pickCddbEntry({}), -1);
}

TEST_F(CddbChoiceTest, OneEntryIsFilledInAtOnce) {
  file("rock", "Band / Album");
  fillInNewDisc(kDrive);
  EXPECT_STREQ(DiscFields[disc_row::Artist].text, "Band");
  EXPECT_STREQ(DiscFields[disc_row::Title].text, "Album");
  EXPECT_STREQ(TrackSlots[1].title, "One");
  EXPECT_STREQ(TrackSlots[2].title, "Two");
  EXPECT_STREQ(StatusLine, "TUNEBOX: Filled in from the CDDB cache (rock/10021302)");
}

TEST_F(CddbChoiceTest, SeveralEntriesAreTheOperatorsToPickAndEscPicksNone) {
  file("rock", "Band / Album");
  file("jazz", "Other / Record");
  fillInNewDisc(kDrive);  // without a terminal the list ends at once, as with Esc
  EXPECT_STREQ(DiscFields[disc_row::Artist].text, "");
  EXPECT_STREQ(TrackSlots[1].title, "");
}

TEST_F(CddbChoiceTest, NothingFoundFillsNothingAndSaysWhatWasPassedOver) {
  fs::create_directories(cache_);
  std::strcpy(StatusLine, "");
  fillInNewDisc(kDrive);
  EXPECT_STREQ(DiscFields[disc_row::Artist].text, "");
  EXPECT_STREQ(StatusLine, "");
  fs::create_directories(cache_ / "rock");
  std::ofstream(cache_ / "rock/10021302") << "DTITLE=\x01\n";
  fillInNewDisc(kDrive);
  EXPECT_STREQ(DiscFields[disc_row::Artist].text, "");
  EXPECT_STREQ(StatusLine, "TUNEBOX: CDDB cache: rock/10021302 passed over (binary bytes)");
}

}  // namespace
