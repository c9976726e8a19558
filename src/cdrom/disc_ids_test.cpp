// The identifiers libdiscid gives for the real tables of contents of tests/data/tocs.txt are
// those their sources state: the MusicBrainz disc ID (for an enhanced disc, of the audio
// session MusicBrainz keeps, its mb_toc) and the freedb ID (of the whole disc).
#include "cdrom/disc_ids.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cdrom/drive.h"
#include "cdrom/toc.h"
#include "disc_images.h"
#include "platform/mscdex/disc_image.h"
#include "platform/mscdex/disc_list_changer.h"
#include "platform/mscdex/drive_letters.h"
#include "test_data.h"

namespace {

// The value of "key=" in a line's comment, up to the next ';'; "" when it has none.
std::string statedValue(const std::string& comment, const std::string& key) {
  const std::size_t at = comment.find("; " + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 3;
  return comment.substr(from, comment.find(';', from) - from);
}

CddbToc tocOf(const std::string& numbers) {
  std::istringstream values(numbers);
  CddbToc toc;
  int last = 0;
  values >> toc.firstTrack >> last >> toc.leadOut;
  toc.trackCount = last - toc.firstTrack + 1;
  for (int k = 0; k < toc.trackCount && k < kMaxCddbTracks; ++k) values >> toc.starts[k];
  return toc;
}

// A line of tests/data/tocs.txt with what its comment states.
struct StatedDisc {
  int line = 0;
  std::string numbers;  // the table of contents, as the disc list writes it
  std::string comment;
};

std::vector<StatedDisc> statedDiscs() {
  std::ifstream file(testdata::fixture("tocs.txt"));
  std::vector<StatedDisc> discs;
  int lineNumber = 0;
  for (std::string line; std::getline(file, line);) {
    ++lineNumber;
    const std::size_t hash = line.find('#');
    if (hash == std::string::npos || hash == 0) continue;
    discs.push_back(StatedDisc{lineNumber, line.substr(0, hash), line.substr(hash)});
  }
  return discs;
}

TEST(DiscIdsTest, RealDiscsGiveTheIdsTheirSourcesState) {
  const std::vector<StatedDisc> discs = statedDiscs();
  ASSERT_FALSE(discs.empty()) << "tests/data/tocs.txt";
  int checked = 0;
  for (const StatedDisc& stated : discs) {
    const std::string freedb = statedValue(stated.comment, "freedb");
    const std::string mb = statedValue(stated.comment, "mb");
    const std::string mbToc = statedValue(stated.comment, "mb_toc");
    SCOPED_TRACE("tocs.txt line " + std::to_string(stated.line));
    DiscIds whole;
    ASSERT_TRUE(discIdsOf(tocOf(stated.numbers), &whole));
    if (!freedb.empty()) {
      EXPECT_EQ(whole.freedb, freedb);
      EXPECT_EQ(cddb_disc_id(tocOf(stated.numbers)), whole.freedbId);
    }
    if (mb.empty()) continue;
    DiscIds audio = whole;
    if (!mbToc.empty()) {
      ASSERT_TRUE(discIdsOf(tocOf(mbToc), &audio));
    }
    EXPECT_EQ(audio.musicBrainz, mb);
    ++checked;
  }
  EXPECT_GE(checked, 40);
}

TEST(DiscIdsTest, TocTextListsTheStartsWithTheLeadIn) {
  DiscIds ids;
  ASSERT_TRUE(discIdsOf(tocOf("1 3 60295 150 22352 38335"), &ids));
  EXPECT_EQ(ids.toc, "1 3 60295 150 22352 38335");
  EXPECT_EQ(ids.musicBrainz, "W01Qvrvwkaz2Cm.IQm55_RHoRxs-");
  EXPECT_EQ(ids.freedb, "1c032103");
}

TEST(DiscIdsTest, RefusedTablesLeaveTheIdsAlone) {
  const char* refused[] = {
      "1 0 60295",                 // no track
      "1 3 20000 150 22352 38335",  // starts past the lead-out
  };
  for (const char* toc : refused) {
    DiscIds ids;
    ids.freedb = "kept";
    EXPECT_FALSE(discIdsOf(tocOf(toc), &ids)) << toc;
    EXPECT_EQ(ids.freedb, "kept") << toc;
  }
}

// ---- The IDs of the disc in the drive ---------------------------------------------------------

// What the program hands the on-line sources for the disc in the drive.
class DriveDiscIdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tunebox-disc-ids-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    mscdex::removeAllDrives();
    std::memset(DriveStatus, 0, sizeof DriveStatus);
  }
  void TearDown() override {
    cd_free_toc(drive_);
    mscdex::removeAllDrives();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The disc as libcdio reads it from a CUE sheet with the data track written MODE1.
  mscdex::ListedDisc imageOf(const CddbToc& toc, int dataTrack) {
    testimages::ImageDisc disc{toc.firstTrack, toc.leadOut, {}, dataTrack};
    for (int k = 0; k < toc.trackCount; ++k) disc.starts.push_back(toc.starts[k]);
    const std::string bin = folder_ + "/disc.bin";
    const std::string sheet = folder_ + "/disc.cue";
    EXPECT_TRUE(testimages::writeBin(bin, disc));
    EXPECT_TRUE(testimages::writeText(sheet, testimages::cueSheet(disc, "disc.bin", nullptr)));
    mscdex::ListedDisc read;
    std::string error;
    EXPECT_TRUE(mscdex::readDiscImage(sheet, read, error)) << error;
    return read;
  }

  DiscIds idsInDrive(mscdex::ListedDisc disc) {
    mscdex::removeAllDrives();
    drive_ = static_cast<std::int16_t>(mscdex::installDrive(
        std::make_unique<mscdex::DiscListChanger>(std::vector<mscdex::ListedDisc>{disc})));
    DiscIds ids;
    CddbToc whole;
    CddbToc audio;
    EXPECT_EQ(cd_status(drive_) & CD_READY, CD_READY);
    EXPECT_NE(cd_read_toc(drive_), nullptr);
    EXPECT_EQ(cd_cddb_toc(drive_, &whole), 0);
    EXPECT_EQ(cd_audio_session_toc(drive_, &audio), 0);
    EXPECT_TRUE(discIdsOf(whole, audio, &ids));
    cd_free_toc(drive_);
    return ids;
  }

  std::string folder_;
  std::int16_t drive_ = 0;
};

// An enhanced disc's MusicBrainz ID and table are of its audio session (ending a session gap
// before the data track), its freedb ID of every track, whether or not the drive can tell
// where the data track's session starts.
TEST_F(DriveDiscIdsTest, EnhancedDiscsAreKnownToMusicBrainzByTheirAudioSession) {
  int checked = 0;
  for (const StatedDisc& stated : statedDiscs()) {
    if (statedValue(stated.comment, "kind") != "enhanced" ||
        statedValue(stated.comment, "mb").empty())
      continue;
    ++checked;
    SCOPED_TRACE("tocs.txt line " + std::to_string(stated.line));
    const CddbToc toc = tocOf(stated.numbers);
    const int dataTrack = std::stoi(statedValue(stated.comment, "data_track"));
    mscdex::ListedDisc disc = imageOf(toc, dataTrack);
    ASSERT_EQ(disc.controls.size(), static_cast<std::size_t>(toc.trackCount));
    ASSERT_TRUE(disc.controls.back() & kDataTrackControl);
    mscdex::ListedDisc sessionsKnown = disc;
    sessionsKnown.notes.sessionsKnown = true;
    sessionsKnown.notes.lastSessionStart = toc.starts[dataTrack - toc.firstTrack];
    for (const mscdex::ListedDisc& asRead : {disc, sessionsKnown}) {
      SCOPED_TRACE(asRead.notes.sessionsKnown ? "sessions known" : "sessions unknown");
      const DiscIds ids = idsInDrive(asRead);
      EXPECT_EQ(ids.musicBrainz, statedValue(stated.comment, "mb"));
      EXPECT_EQ(ids.toc, statedValue(stated.comment, "mb_toc"));
      EXPECT_EQ(ids.musicBrainzTracks, dataTrack - toc.firstTrack);
      EXPECT_EQ(ids.freedb, statedValue(stated.comment, "freedb"));
    }
  }
  EXPECT_GE(checked, 3) << "the enhanced discs of tests/data/tocs.txt";
}

// A disc of audio alone, and one of data alone, hand the sources the whole table.
TEST_F(DriveDiscIdsTest, DiscsWithoutATrailingDataTrackKeepTheirWholeTable) {
  const CddbToc toc = tocOf("1 3 60295 150 22352 38335");
  const struct {
    const char* what;
    std::vector<std::uint8_t> controls;
  } cases[] = {
      {"audio alone", {}},
      {"data first, then audio", {0x41, 0x01, 0x01}},
      {"data alone", {0x41, 0x41, 0x41}},
  };
  DiscIds whole;
  ASSERT_TRUE(discIdsOf(toc, &whole));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mscdex::ListedDisc disc;
    disc.firstTrack = 1;
    disc.lastTrack = 3;
    disc.leadOut = toc.leadOut;
    disc.starts = {150, 22352, 38335};
    disc.controls = c.controls;
    const DiscIds ids = idsInDrive(disc);
    EXPECT_EQ(ids.musicBrainz, whole.musicBrainz);
    EXPECT_EQ(ids.toc, whole.toc);
    EXPECT_EQ(ids.musicBrainzTracks, 3);
    EXPECT_EQ(ids.freedb, whole.freedb);
  }
}

}  // namespace
