// Disc images read through libcdio: the images are written here at run time for the real
// tables of contents of tests/data/tocs.txt, and must give what the disc list gives.
#include "platform/mscdex/disc_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disc_images.h"
#include "platform/mscdex/drive_letters.h"
#include "platform/mscdex/mscdex.h"
#include "test_data.h"

namespace mscdex {
namespace {

namespace fs = std::filesystem;
using testimages::ImageDisc;
using testimages::ImageText;

std::vector<ListedDisc> realDiscs() {
  std::ifstream in(testdata::fixture("tocs.txt"));
  std::stringstream text;
  text << in.rdbuf();
  return parseDiscList(text.str()).discs;
}

ImageDisc imageOf(const ListedDisc& disc) {
  return ImageDisc{disc.firstTrack, disc.leadOut, disc.starts, 0};
}

class DiscImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tunebox-image-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    removeAllDrives();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string at(const std::string& name) const { return (fs::path(folder_) / name).string(); }

  // name.bin and name.cue (or name.toc); the sheet's path.
  std::string writeImage(const std::string& name, const ImageDisc& disc, bool toc = false,
                         const ImageText* text = nullptr) {
    EXPECT_TRUE(testimages::writeBin(at(name + ".bin"), disc));
    const std::string sheet = at(name + (toc ? ".toc" : ".cue"));
    EXPECT_TRUE(testimages::writeText(
        sheet, toc ? testimages::tocFile(disc, name + ".bin")
                   : testimages::cueSheet(disc, name + ".bin", text)));
    return sheet;
  }

  static void expectSameDisc(const ListedDisc& read, const ListedDisc& listed,
                             const std::string& what) {
    EXPECT_EQ(read.firstTrack, listed.firstTrack) << what;
    EXPECT_EQ(read.lastTrack, listed.lastTrack) << what;
    EXPECT_EQ(read.leadOut, listed.leadOut) << what;
    EXPECT_EQ(read.starts, listed.starts) << what;
  }

  std::string folder_;
};

// Every real disc that starts at track 1, as a CUE sheet and as a TOC file, gives the
// Disc ID's lead-out, the track count and every start the disc list gives.
TEST_F(DiscImageTest, CueSheetsAndTocFilesGiveTheDiscListsTables) {
  const std::vector<ListedDisc> discs = realDiscs();
  ASSERT_GE(discs.size(), 40u) << "the real discs of tests/data/tocs.txt";
  int read = 0;
  for (std::size_t i = 0; i < discs.size(); ++i) {
    if (discs[i].firstTrack != 1) continue;
    for (bool toc : {false, true}) {
      const std::string name = "disc" + std::to_string(i);
      const std::string path = writeImage(name, imageOf(discs[i]), toc);
      ListedDisc image;
      std::string error;
      ASSERT_TRUE(readDiscImage(path, image, error)) << path << " " << error;
      expectSameDisc(image, discs[i], path);
      EXPECT_EQ(image.controls, std::vector<std::uint8_t>(discs[i].starts.size(), 0x01)) << path;
      ++read;
    }
    fs::remove(at("disc" + std::to_string(i) + ".bin"));
  }
  EXPECT_GE(read, 80);
}

// The BIN file's length decides the lead-out, not a file beside the sheet named as it is.
TEST_F(DiscImageTest, TheFileTheSheetNamesGivesTheLeadOut) {
  const ListedDisc disc = realDiscs().at(1);
  writeImage("named", imageOf(disc));
  std::ofstream(at("other.cue")) << testimages::cueSheet(imageOf(disc), "named.bin", nullptr);
  ImageDisc shorter = imageOf(disc);
  shorter.leadOut = disc.starts.back() + 75;
  ASSERT_TRUE(testimages::writeBin(at("other.bin"), shorter));
  ListedDisc image;
  std::string error;
  ASSERT_TRUE(readDiscImage(at("other.cue"), image, error)) << error;
  EXPECT_EQ(image.leadOut, disc.leadOut);
}

// A TOC file's FILE names are found beside it, whatever the current directory.
TEST_F(DiscImageTest, TocFilesAreReadBesideTheirDataFiles) {
  const ListedDisc disc = realDiscs().at(2);
  const std::string toc = writeImage("away", imageOf(disc), true);
  const fs::path here = fs::current_path();
  fs::create_directory(at("elsewhere"));
  fs::current_path(at("elsewhere"));
  ListedDisc image;
  std::string error;
  const bool fine = readDiscImage(toc, image, error);
  EXPECT_EQ(fs::current_path(), fs::path(at("elsewhere")));
  fs::current_path(here);
  ASSERT_TRUE(fine) << error;
  expectSameDisc(image, disc, toc);
}

// CD-Text comes out as the sheet wrote it: libcdio reads the sheet's bytes as ISO-8859-1,
// so an ISO-8859-1 sheet gives the letters and a UTF-8 sheet the bytes of its letters.
TEST_F(DiscImageTest, CueSheetCdTextIsHandedOn) {
  const ListedDisc disc = realDiscs().at(1);  // three tracks
  for (bool latin1 : {false, true}) {
    ImageText text{"Bj\u00f6rk", "D\u00e9but", {"One", "Tw\u00f6", ""}, latin1};
    const std::string path = writeImage(latin1 ? "latin1" : "utf8", imageOf(disc), false, &text);
    ListedDisc image;
    std::string error;
    ASSERT_TRUE(readDiscImage(path, image, error)) << error;
    const DiscText& got = image.notes.text;
    EXPECT_EQ(got.firstTrack, 1);
    const std::string bjork = latin1 ? "Bj\u00f6rk" : "Bj\u00c3\u00b6rk";
    EXPECT_EQ(got.performer, bjork) << path;
    EXPECT_EQ(got.trackTitles, (std::vector<std::string>{"One", latin1 ? "Tw\u00f6" : "Tw\u00c3\u00b6", ""}))
        << path;
  }
}

// A sheet may keep its CD-Text in a CD-Text file beside it (CDTEXTFILE), as a drive reads
// it from the disc: found beside the sheet, whatever the current directory.
TEST_F(DiscImageTest, CdTextFilesBesideTheSheetAreRead) {
  const ListedDisc disc = realDiscs().at(1);
  const ImageText text{"Bj\u00f6rk", "D\u00e9but", {"One", "Tw\u00f6", "Three"}, true};
  ASSERT_TRUE(testimages::writeBin(at("packs.bin"), imageOf(disc)));
  fs::create_directory(at("text"));
  ASSERT_TRUE(testimages::writeText(at("text/packs.cdt"), testimages::cdTextPacks(text)));
  ASSERT_TRUE(testimages::writeText(
      at("packs.cue"), testimages::cueSheet(imageOf(disc), "packs.bin", &text, "text/packs.cdt")));
  ListedDisc image;
  std::string error;
  ASSERT_TRUE(readDiscImage(at("packs.cue"), image, error)) << error;
  EXPECT_EQ(image.notes.text.performer, "Bj\u00f6rk");
  EXPECT_EQ(image.notes.text.title, "D\u00e9but");
  EXPECT_EQ(image.notes.text.trackTitles, (std::vector<std::string>{"One", "Tw\u00f6", "Three"}));

  ASSERT_TRUE(testimages::writeText(
      at("nopacks.cue"), testimages::cueSheet(imageOf(disc), "packs.bin", &text, "gone.cdt")));
  EXPECT_FALSE(readDiscImage(at("nopacks.cue"), image, error));
  EXPECT_NE(error.find("gone.cdt"), std::string::npos) << error;
}

TEST_F(DiscImageTest, SheetsWithoutCdTextHaveNone) {
  const ListedDisc disc = realDiscs().at(1);
  ListedDisc plain;
  std::string error;
  ASSERT_TRUE(readDiscImage(writeImage("plain", imageOf(disc)), plain, error)) << error;
  EXPECT_TRUE(plain.notes.text.empty());
}

// An enhanced disc's data track after the audio is marked data in its control byte.
TEST_F(DiscImageTest, DataTracksCarryTheDataControlByte) {
  ImageDisc disc{1, 267049, {150, 102328}, 2};
  ListedDisc image;
  std::string error;
  ASSERT_TRUE(readDiscImage(writeImage("enhanced", disc), image, error)) << error;
  EXPECT_EQ(image.controls, (std::vector<std::uint8_t>{0x01, 0x41}));
  EXPECT_EQ(image.leadOut, 267049);
}

// Files that are no readable image are refused with a reason, never taken for a disc.
TEST_F(DiscImageTest, BrokenImagesAreRefusedWithTheirReason) {
  const ListedDisc disc = realDiscs().at(1);
  writeImage("good", imageOf(disc));
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"missing.cue", testimages::cueSheet(imageOf(disc), "gone.bin", nullptr),
       "names the file gone.bin, which cannot be found"},
      {"damaged.cue", "FILE \"good.bin\" BINARY\n  TRACK 01 AUDIO\n  INDEX 01 99:99:99\n", ""},
      {"nofile.cue", "TRACK 01 AUDIO\n", "is no CUE sheet (it names no FILE)"},
      {"two.cue", "FILE \"good.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                  "FILE \"good.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "names 2 files; only a sheet of one BIN file can be read"},
      {"words.toc", "this is no table of contents\n", "is no TOC file that can be read"},
      {"notes.txt", std::string("a\0b", 3), "is no disc image"},
  };
  for (const Case& c : cases) {
    testimages::writeText(at(c.name), c.text);
    ListedDisc image;
    std::string error;
    EXPECT_FALSE(readDiscImage(at(c.name), image, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// A folder is a changer of its images in name order; their BIN files are no discs of their
// own, and a file that is no image is passed over and counted.
TEST_F(DiscImageTest, AFolderIsAChangerOfItsImagesInNameOrder) {
  const std::vector<ListedDisc> discs = realDiscs();
  writeImage("b-second", imageOf(discs.at(2)), true);
  writeImage("a-first", imageOf(discs.at(1)));
  testimages::writeText(at("c-notes.txt"), "not a disc\n");
  testimages::writeText(at("d-broken.cue"), "FILE \"gone.bin\" BINARY\n");
  std::FILE* errors = std::tmpfile();
  StartNotes notes;
  ASSERT_EQ(startExtension("TUNEBOX_CDROM", folder_.c_str(), errors, &notes), 1);
  EXPECT_EQ(notes.imagesPassedOver, 2);
  EXPECT_EQ(notes.firstPassedOver.path, at("c-notes.txt"));
  std::rewind(errors);
  char line[512];
  int lines = 0;
  while (std::fgets(line, sizeof line, errors) != nullptr) ++lines;
  std::fclose(errors);
  EXPECT_EQ(lines, 2);

  CdDevice* drive = driveAt(kFirstDriveNumber);
  ASSERT_NE(drive, nullptr);
  for (const ListedDisc* expected : {&discs.at(1), &discs.at(2)}) {
    DiskAnswer answer;
    ASSERT_EQ(drive->diskInfo(answer), kReplyOk);
    EXPECT_EQ(answer.lastTrack, expected->lastTrack);
    EXPECT_EQ(msfToFrames(answer.leadOut), expected->leadOut);
    drive->eject();
  }
  DiskAnswer none;
  EXPECT_NE(drive->diskInfo(none), kReplyOk);
}

}  // namespace
}  // namespace mscdex
