// Disc images as the drive: a folder of CUE sheets and TOC files written here for real tables
// of contents (sparse BIN files, no audio), the real program at an 80 x 25 terminal, and the
// tables read back through pxlib (catalogue_tables.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "disc_images.h"
#include "disc_tocs.h"
#include "tunebox_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Toc;
using e2e::TuneboxRun;
using testimages::ImageDisc;
using testimages::ImageText;

ImageDisc imageOf(const Toc& toc) { return ImageDisc{toc.firstTrack, toc.leadOut, toc.starts, 0}; }

class DiscImageJourney : public testing::Test {
 protected:
  void SetUp() override {
    tocs_ = e2e::realTocs();
    ASSERT_GE(tocs_.size(), 5u) << "the real discs of tests/data/tocs.txt";
  }
  std::string at(const std::string& name) const { return (fs::path(images_.path()) / name).string(); }
  void writeCue(const std::string& name, const ImageDisc& disc, const ImageText* text = nullptr) {
    ASSERT_TRUE(testimages::writeBin(at(name + ".bin"), disc));
    ASSERT_TRUE(testimages::writeText(at(name + ".cue"), testimages::cueSheet(disc, name + ".bin", text)));
  }
  void writeToc(const std::string& name, const ImageDisc& disc) {
    ASSERT_TRUE(testimages::writeBin(at(name + ".bin"), disc));
    ASSERT_TRUE(testimages::writeText(at(name + ".toc"), testimages::tocFile(disc, name + ".bin")));
  }
  std::vector<std::pair<std::string, std::string>> imagesAsDrive() const {
    return {{"TUNEBOX_CDROM", images_.path()}};
  }
  static std::string statusLine(TuneboxRun& run) {
    return e2e::trimmed(
        run.screen().Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, e2e::kStatusLineCells));
  }

  std::vector<Toc> tocs_;
  e2e::TempDir dir_;
  e2e::TempDir images_;
};

// Four images one after another, in name order: CD-Text in a UTF-8 sheet, in an
// ISO-8859-1 sheet and in a CD-Text file beside a sheet fills the screens, Esc saves the
// texts as typed; a TOC file without CD-Text leaves them blank. Every disc is entered as
// its disc-list form would be.
TEST_F(DiscImageJourney, AFolderOfImagesIsCataloguedDiscAfterDisc) {
  const Toc& first = tocs_[1];   // 3 tracks
  const Toc& second = tocs_[3];  // 9 tracks
  const Toc& third = tocs_[2];   // 10 tracks
  const ImageText utf8{"Bj\u00f6rk", "D\u00e9but", {"Human Behaviour", "Crying", "Venus as a Boy"}, false};
  const ImageText latin1{"Mot\u00f6rhead", "Ace of Spades", {"Ace of Spades", "Love Me Like a Reptile"}, true};
  writeCue("1-first", imageOf(first), &utf8);
  writeCue("2-second", imageOf(second), &latin1);
  writeToc("3-third", imageOf(third));
  const Toc& fourth = tocs_[4];  // 13 tracks
  const ImageText packs{"Hikaru Utada", "Distance", {"Wait & See"}, true};
  ASSERT_TRUE(testimages::writeBin(at("4-fourth.bin"), imageOf(fourth)));
  ASSERT_TRUE(testimages::writeText(at("4-fourth.cdt"), testimages::cdTextPacks(packs)));
  ASSERT_TRUE(testimages::writeText(
      at("4-fourth.cue"), testimages::cueSheet(imageOf(fourth), "4-fourth.bin", &packs, "4-fourth.cdt")));
  TuneboxRun run(dir_.path(), {}, imagesAsDrive());
  auto& s = run.screen();

  ASSERT_TRUE(run.waitForDiscScreen(first.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Bj\u00f6rk");
  EXPECT_EQ(run.field(e2e::kTitleRow), "D\u00e9but");
  EXPECT_EQ(statusLine(run), "TUNEBOX: Filled in from the disc's CD-Text");
  std::vector<std::string> titles;
  ASSERT_TRUE(run.readTrackTitles(3, &titles)) << s.Dump();
  EXPECT_EQ(titles, utf8.trackTitles);
  s.Key(e2e::Key::kEscape);

  ASSERT_TRUE(run.waitForDiscScreen(second.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Mot\u00f6rhead");
  s.Key(e2e::Key::kEscape);

  ASSERT_TRUE(run.waitForDiscScreen(third.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  EXPECT_EQ(statusLine(run), "");
  s.Key(e2e::Key::kEscape);

  ASSERT_TRUE(run.waitForDiscScreen(fourth.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Hikaru Utada");
  EXPECT_EQ(run.field(e2e::kTitleRow), "Distance");
  EXPECT_EQ(statusLine(run), "TUNEBOX: Filled in from the disc's CD-Text");
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();  // the folder is through
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto tables = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(tables);
  const long today = e2e::todayDayNumber();
  for (const Toc* toc : {&first, &second, &third, &fourth})
    e2e::expectEnteredAsTheDriveGivesIt(*tables, *toc, today);
  EXPECT_EQ(tables->artist(first.discId()), "Bj\x94rk");
  EXPECT_EQ(tables->title(first.discId()), "D\x82" "but");
  EXPECT_EQ(tables->trackTitles(first.discId()), utf8.trackTitles);
  EXPECT_EQ(tables->artist(second.discId()), "Mot\x94rhead");
  std::vector<std::string> secondTitles(9);
  secondTitles[0] = "Ace of Spades";
  secondTitles[1] = "Love Me Like a Reptile";
  EXPECT_EQ(tables->trackTitles(second.discId()), secondTitles);
  EXPECT_EQ(tables->artist(third.discId()), "");
  EXPECT_EQ(tables->artist(fourth.discId()), "Hikaru Utada");
  EXPECT_EQ(tables->trackTitles(fourth.discId()).front(), "Wait & See");
}

// An enhanced disc (one song, then a data track 11,400 frames after the audio's lead-out):
// the data track has its row and the title "[data track]", the song ends with the audio,
// and the disc's playing time leaves the data track out.
TEST_F(DiscImageJourney, AnEnhancedDiscsDataTrackCountsNoPlayingTime) {
  const ImageDisc enhanced{1, 267049, {150, 102328}, 2};
  writeCue("1-enhanced", enhanced);
  const Toc& after = tocs_[1];
  writeCue("2-after", imageOf(after));
  TuneboxRun run(dir_.path(), {}, imagesAsDrive());
  auto& s = run.screen();
  const Toc asListed = e2e::parseToc("1 2 267049 150 102328");
  ASSERT_TRUE(run.waitForDiscScreen(asListed.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kMinRow, 15), "20");
  EXPECT_EQ(run.field(e2e::kSecRow, 15), "10");
  std::vector<std::string> titles;
  ASSERT_TRUE(run.readTrackTitles(2, &titles)) << s.Dump();
  EXPECT_EQ(titles, (std::vector<std::string>{"", "[data track]"}));
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(after.discId())) << s.Dump();
  ASSERT_TRUE(run.quit()) << s.Dump();

  const auto tables = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(tables);
  const int row = tables->discRow(asListed.discId());
  ASSERT_GE(row, 0);
  EXPECT_EQ(tables->disc.at(static_cast<std::size_t>(row), "Min").integer, 20);
  EXPECT_EQ(tables->disc.at(static_cast<std::size_t>(row), "Sec").integer, 10);
  const auto tracks = tables->trackRows(asListed.discId());
  ASSERT_EQ(tracks.size(), 2u);
  // The song up to the audio's lead-out, 90928 - 150 frames; the data track to the disc's.
  EXPECT_EQ(tables->track.at(tracks[0], "Min").integer, 20);
  EXPECT_EQ(tables->track.at(tracks[0], "Sec").integer, 10);
  EXPECT_EQ(tables->track.at(tracks[0], "Sec100").integer, 28);
  const e2e::Length data = asListed.trackLength(2);
  EXPECT_EQ(tables->track.at(tracks[1], "Min").integer, data.minutes);
  EXPECT_EQ(tables->track.at(tracks[1], "Sec").integer, data.seconds);
  EXPECT_EQ(tables->trackTitles(asListed.discId()), (std::vector<std::string>{"", "[data track]"}));
}

// Files that are no image beside the images: each is passed over with a message, and the
// images are catalogued all the same.
TEST_F(DiscImageJourney, FilesThatAreNoImageArePassedOver) {
  const Toc& disc = tocs_[1];
  writeCue("good", imageOf(disc));
  ASSERT_TRUE(testimages::writeText(at("damaged.cue"), "FILE \"gone.bin\" BINARY\n"));
  ASSERT_TRUE(testimages::writeText(at("notes.txt"), "not a disc\n"));
  TuneboxRun run(dir_.path(), {}, imagesAsDrive(), true);
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
  EXPECT_NE(statusLine(run).find("Passed over 2 files that are no disc image"), std::string::npos)
      << s.Dump();
  ASSERT_TRUE(run.quit()) << s.Dump();
  const auto tables = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(tables);
  e2e::expectEnteredAsTheDriveGivesIt(*tables, disc, e2e::todayDayNumber());
}

// The first disc's CD-Text note takes the status line at once; what was passed over stays
// on the line of notes beside that disc, and goes when the disc leaves.
TEST_F(DiscImageJourney, FilesPassedOverStayToldBesideAFirstDiscFilledInFromItsCdText) {
  const Toc& disc = tocs_[1];
  const ImageText text{"Artist", "Title", {}, false};
  writeCue("good", imageOf(disc), &text);
  writeCue("next", imageOf(tocs_[2]));
  ASSERT_TRUE(testimages::writeText(at("notes.txt"), "not a disc\n"));
  TuneboxRun run(dir_.path(), {}, imagesAsDrive(), true);
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
  EXPECT_NE(statusLine(run).find("Filled in from the disc's CD-Text"), std::string::npos)
      << s.Dump();
  EXPECT_NE(s.Row(e2e::kStatusNoteRow).find("TUNEBOX: Passed over"), std::string::npos)
      << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(tocs_[2].discId())) << s.Dump();
  EXPECT_EQ(s.Row(e2e::kStatusNoteRow).find("Passed over"), std::string::npos) << s.Dump();
  ASSERT_TRUE(run.quit()) << s.Dump();
}

}  // namespace
