// New discs filled in from a CDDB cache on disk: real tables of contents in a disc list, a
// cache folder of xmcd files made here, the real program at an 80 x 25 terminal, and the
// tables read back through pxlib (catalogue_tables.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "disc_images.h"
#include "disc_tocs.h"
#include "screen_geometry.h"
#include "tunebox_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Toc;
using e2e::TuneboxRun;

// Real discs of tests/data/tocs.txt and the freedb IDs it states for them.
struct KnownDisc {
  int line;
  const char* freedbId;
};
constexpr KnownDisc kPiano = {3, "7f09350a"};          // 10 tracks
constexpr KnownDisc kRepercussions = {4, "800b3209"};  // 9 tracks
constexpr KnownDisc kLoveHonesty = {5, "ad0d410d"};    // 13 tracks

// An xmcd file for the disc as a CD tool keeps it in its cache. `lines` follow DTITLE and
// may carry TTITLEn lines; every track without one gets "Track n".
std::string xmcdFile(const Toc& toc, const std::string& discTitle,
                     const std::vector<std::string>& lines = {}) {
  std::string text = "# xmcd\n#\n# Track frame offsets:\n";
  for (std::int64_t start : toc.starts) text += "#\t" + std::to_string(start) + "\n";
  text +=
      "#\n# Disc length: " + std::to_string(toc.leadOut / 75) +
      " seconds\n#\n# Revision: 1\n# Submitted via: journey 1.0\n#\nDISCID=x\nDTITLE=" + discTitle +
      "\nDYEAR=\nDGENRE=\n";
  std::vector<bool> titled(toc.starts.size());
  for (const std::string& line : lines) {
    text += line + "\n";
    if (line.rfind("TTITLE", 0) == 0) titled.at(std::stoul(line.substr(6))) = true;
  }
  for (std::size_t k = 0; k < titled.size(); ++k) {
    if (!titled[k]) text += "TTITLE" + std::to_string(k) + "=Track " + std::to_string(k + 1) + "\n";
  }
  return text + "EXTD=\nPLAYORDER=\n";
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class CddbJourney : public testing::Test {
 protected:
  void SetUp() override {
    tocs_ = e2e::realTocs();
    ASSERT_GE(tocs_.size(), 5u);
    cache_ = fs::path(cacheDir_.path()) / "cddb";
  }
  const Toc& disc(const KnownDisc& known) const {
    return tocs_[static_cast<std::size_t>(known.line - 1)];
  }
  static std::string statusLine(TuneboxRun& run) {
    return e2e::trimmed(
        run.screen().Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, e2e::kStatusLineCells));
  }
  // The piano disc in rock, UTF-8, with a title continued on a second line; the
  // Repercussions disc in misc, ISO-8859-1.
  void writeTwoEntries() {
    writeFile(cache_ / "rock" / kPiano.freedbId,
              xmcdFile(disc(kPiano), "Motörhead / Ace of Spades",
                       {"TTITLE0=Ace of Spades", "TTITLE2=Shoot You in the Back",
                        "TTITLE2= (continued on a second line)", "TTITLE9=Dance"}));
    writeFile(cache_ / "misc" / kRepercussions.freedbId, xmcdFile(disc(kRepercussions),
                                                                  "Bj\xF6rk / D\xE9"
                                                                  "but",
                                                                  {"TTITLE0=Human Behaviour"}));
  }
  std::vector<std::pair<std::string, std::string>> withCache() const {
    return {{"TUNEBOX_CDDB", cache_.string()}};
  }

  std::vector<Toc> tocs_;
  e2e::TempDir dir_;
  e2e::TempDir cacheDir_;
  fs::path cache_;
};

TEST_F(CddbJourney, NewDiscsAreFilledInAndOnlyASaveKeepsTheTexts) {
  writeTwoEntries();
  const Toc piano = disc(kPiano), repercussions = disc(kRepercussions),
            loveHonesty = disc(kLoveHonesty);
  TuneboxRun run(dir_.path(), {piano, repercussions, loveHonesty}, withCache());
  auto& s = run.screen();

  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Motörhead");
  EXPECT_EQ(run.field(e2e::kTitleRow), "Ace of Spades");
  EXPECT_EQ(statusLine(run), "TUNEBOX: Filled in from the CDDB cache (rock/7f09350a)");
  std::vector<std::string> titles;
  ASSERT_TRUE(run.readTrackTitles(10, &titles)) << s.Dump();
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "Ace of Spades", "Track 2", "Shoot You in the Back (continued", "Track 4",
                        "Track 5", "Track 6", "Track 7", "Track 8", "Track 9", "Dance"}));
  s.Key(e2e::Key::kEscape);  // saved as if typed

  ASSERT_TRUE(run.waitForDiscScreen(repercussions.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Björk");
  EXPECT_EQ(run.field(e2e::kTitleRow), "Début");
  EXPECT_EQ(statusLine(run), "TUNEBOX: Filled in from the CDDB cache (misc/800b3209)");
  s.Key(e2e::Key::kF10);  // leaves without saving

  ASSERT_TRUE(run.waitForDiscScreen(loveHonesty.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  EXPECT_EQ(run.field(e2e::kTitleRow), "");
  EXPECT_EQ(statusLine(run), "") << "the note about the disc before is gone";
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto tables = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->discText(piano.discId(), "Artist"), "Mot\x94rhead");
  EXPECT_EQ(tables->discText(piano.discId(), "Title"), "Ace of Spades");
  EXPECT_EQ(tables->trackTitles(piano.discId()),
            (std::vector<std::string>{
                "Ace of Spades", "Track 2", "Shoot You in the Back (continued on a second line)",
                "Track 4", "Track 5", "Track 6", "Track 7", "Track 8", "Track 9", "Dance"}));
  for (const Toc* blank : {&repercussions, &loveHonesty}) {
    EXPECT_EQ(tables->discText(blank->discId(), "Artist"), "");
    EXPECT_EQ(tables->discText(blank->discId(), "Title"), "");
    EXPECT_EQ(tables->trackTitles(blank->discId()),
              std::vector<std::string>(static_cast<std::size_t>(blank->lastTrack)));
  }
}

TEST_F(CddbJourney, OffFillsNothing) {
  writeTwoEntries();
  const Toc piano = disc(kPiano);
  TuneboxRun run(dir_.path(), {piano}, {{"TUNEBOX_CDDB", "off"}});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  EXPECT_EQ(statusLine(run), "");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
}

TEST_F(CddbJourney, UnsetTheCacheInTheHomeFolderIsUsed) {
  writeTwoEntries();
  const Toc piano = disc(kPiano);
  // The cache is HOME's .cddb.
  const fs::path home = cacheDir_.path();
  fs::rename(cache_, home / ".cddb");
  TuneboxRun run(dir_.path(), {piano}, {{"TUNEBOX_CDDB", "\x7f"}, {"HOME", home.string()}});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Motörhead");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
}

// F9 prints and leaves the disc unsaved, filled-in texts as well as typed ones.
TEST_F(CddbJourney, FilledInTextsLeftUnsavedByPrintingAreTold) {
  writeTwoEntries();
  const Toc piano = disc(kPiano);
  TuneboxRun run(dir_.path(), {piano}, withCache());
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  s.Key(e2e::Key::kF9);
  EXPECT_TRUE(s.WaitFor([&](const e2e::VtermSession& t) {
    return e2e::trimmed(
               t.Text(e2e::kStatusNoteRow, e2e::kStatusLineColumn, e2e::kStatusLineCells)) ==
           "TUNEBOX: Printed 1 disc, 1 page, to PRN; typed texts not saved";
  })) << s.Dump();
  EXPECT_EQ(statusLine(run), "TUNEBOX: End of table") << "what the printout reported";
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
  const auto tables = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->discText(piano.discId(), "Artist"), "");
}

// The same disc filed in two categories with different texts: the operator picks one from
// the list, or none with Esc.
TEST_F(CddbJourney, SeveralEntriesAreOfferedInAPickList) {
  const Toc piano = disc(kPiano), loveHonesty = disc(kLoveHonesty);
  writeFile(cache_ / "classical" / kPiano.freedbId,
            xmcdFile(piano, "Various / For Beginner Piano"));
  writeFile(cache_ / "misc" / kPiano.freedbId, xmcdFile(piano, "Teacher / Piano Lessons"));
  writeFile(cache_ / "jazz" / kLoveHonesty.freedbId, xmcdFile(loveHonesty, "One / Two"));
  writeFile(cache_ / "pop" / kLoveHonesty.freedbId, xmcdFile(loveHonesty, "Three / Four"));
  writeFile(cache_ / "rock" / kLoveHonesty.freedbId, xmcdFile(loveHonesty, "Five / Six"));
  TuneboxRun run(dir_.path(), {piano, loveHonesty}, withCache());
  auto& s = run.screen();
  auto listShows = [&](const std::string& first, const std::string& second) {
    return s.WaitFor([&](const e2e::VtermSession& t) {
      return t.Row(e2e::kCddbList.frameTop()).find("CDDB CACHE") != std::string::npos &&
             e2e::trimmed(t.Text(e2e::kCddbList.row(1), e2e::kCddbList.left,
                                 e2e::kCddbList.columns())) == first &&
             e2e::trimmed(t.Text(e2e::kCddbList.row(2), e2e::kCddbList.left,
                                 e2e::kCddbList.columns())) == second;
    });
  };

  ASSERT_TRUE(listShows("Various / For Beginner Piano", "Teacher / Piano Lessons")) << s.Dump();
  s.Key(e2e::Key::kDown);
  s.Key(e2e::Key::kEnter);
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Teacher");
  EXPECT_EQ(statusLine(run), "TUNEBOX: Filled in from the CDDB cache (misc/7f09350a)");
  s.Key(e2e::Key::kF10);

  // "pop" is no freedb category: two entries, and Esc takes neither.
  ASSERT_TRUE(listShows("One / Two", "Five / Six")) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(loveHonesty.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
}

// A hostile cache file costs the disc its fill-in, says so, and the run goes on.
TEST_F(CddbJourney, AHostileFileIsPassedOverAndTheRunGoesOn) {
  const Toc piano = disc(kPiano), repercussions = disc(kRepercussions);
  writeFile(cache_ / "rock" / kPiano.freedbId,
            xmcdFile(piano, std::string(8 * 1024 * 1024, 'A') + " / Huge"));
  writeFile(cache_ / "misc" / kRepercussions.freedbId, xmcdFile(repercussions, "After / Wards"));
  TuneboxRun run(dir_.path(), {piano, repercussions}, withCache());
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  EXPECT_EQ(statusLine(run),
            "TUNEBOX: CDDB cache: rock/7f09350a passed over (larger than 256 KiB)");
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(repercussions.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "After");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
}

// The disc's own CD-Text comes before the cache: a disc that has both is filled in from its
// CD-Text alone, and the next disc, without CD-Text, from its cache entry. The discs are
// images in a folder, as the drive.
TEST_F(CddbJourney, TheDiscsCdTextComesBeforeItsCacheEntry) {
  writeTwoEntries();
  const Toc piano = disc(kPiano), repercussions = disc(kRepercussions);
  e2e::TempDir images;
  auto writeCue = [&](const std::string& name, const Toc& toc,
                      const testimages::ImageText* text) {
    const testimages::ImageDisc image{toc.firstTrack, toc.leadOut, toc.starts, 0};
    const fs::path bin = fs::path(images.path()) / (name + ".bin");
    ASSERT_TRUE(testimages::writeBin(bin.string(), image));
    ASSERT_TRUE(testimages::writeText((fs::path(images.path()) / (name + ".cue")).string(),
                                      testimages::cueSheet(image, name + ".bin", text)));
  };
  const testimages::ImageText cdText{"Sviatoslav Richter", "Preludes", {"Prelude 1", "Prelude 2"}};
  writeCue("1-piano", piano, &cdText);
  writeCue("2-repercussions", repercussions, nullptr);
  auto settings = withCache();
  settings.emplace_back("TUNEBOX_CDROM", images.path());
  TuneboxRun run(dir_.path(), {}, settings);
  auto& s = run.screen();

  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Sviatoslav Richter");
  EXPECT_EQ(run.field(e2e::kTitleRow), "Preludes");
  EXPECT_EQ(statusLine(run), "TUNEBOX: Filled in from the disc's CD-Text");
  std::vector<std::string> titles;
  ASSERT_TRUE(run.readTrackTitles(10, &titles)) << s.Dump();
  std::vector<std::string> cdTextTitles(10);
  cdTextTitles[0] = "Prelude 1";
  cdTextTitles[1] = "Prelude 2";
  EXPECT_EQ(titles, cdTextTitles) << "no title of the cache entry";
  s.Key(e2e::Key::kEscape);

  ASSERT_TRUE(run.waitForDiscScreen(repercussions.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Björk");
  EXPECT_EQ(statusLine(run), "TUNEBOX: Filled in from the CDDB cache (misc/800b3209)");
  ASSERT_TRUE(run.quit()) << s.Dump();

  const auto tables = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->artist(piano.discId()), "Sviatoslav Richter");
  EXPECT_EQ(tables->title(piano.discId()), "Preludes");
  EXPECT_EQ(tables->trackTitles(piano.discId()), cdTextTitles);
}

}  // namespace
