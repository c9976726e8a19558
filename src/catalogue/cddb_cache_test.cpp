// The CDDB cache: which entries of a folder fit the disc, what is passed over and said, and
// the screen's texts filled in from an entry; and the same texts from the disc's CD-Text.
#include "catalogue/cddb_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/bindings.h"
#include "catalogue/cd_text_source.h"
#include "catalogue/disc_texts.h"
#include "platform/mscdex/disc_list_changer.h"
#include "platform/mscdex/drive_letters.h"
#include "platform/bytes/printable.h"
#include "platform/host/folder_files_fake.h"
#include "unprivileged_user.h"
#include "vocabulary/status_sink.h"
#include "vocabulary/track_slots.h"

namespace {

namespace fs = std::filesystem;

// "For Beginner Piano", 10 tracks, freedb 7f09350a.
constexpr std::int32_t kPianoStarts[] = {150,   20217,  37505,  55290,  72527,
                                         88835, 105882, 124220, 137267, 152920};
constexpr const char* kPianoId = "7f09350a";

CddbToc pianoDisc(int firstTrack = 1) {
  CddbToc toc;
  toc.firstTrack = firstTrack;
  toc.trackCount = 10;
  for (int k = 0; k < 10; ++k) toc.starts[k] = kPianoStarts[k];
  toc.leadOut = 176980;
  return toc;
}

// An xmcd file for the piano disc (or, with `laterTrack`, one whose track 2 starts 30 s
// later: another disc that happens to share the ID).
std::string pianoEntry(const std::string& discTitle, int revision = 1, bool laterTrack = false) {
  std::string text = "# xmcd\n#\n# Track frame offsets:\n";
  for (int k = 0; k < 10; ++k) {
    text += "#\t" + std::to_string(kPianoStarts[k] + (laterTrack && k == 1 ? 2250 : 0)) + "\n";
  }
  text += "#\n# Disc length: 2359 seconds\n#\n# Revision: " + std::to_string(revision) +
          "\n# Submitted via: test 1.0\n#\nDISCID=7f09350a\nDTITLE=" + discTitle + "\n";
  for (int k = 0; k < 10; ++k)
    text += "TTITLE" + std::to_string(k) + "=Piece " + std::to_string(k + 1) + "\n";
  return text + "EXTD=\nPLAYORDER=\n";
}

std::string at(const char* category) { return std::string(category) + "/" + kPianoId; }

class RecordingSink : public StatusSink {
 public:
  void writeStatusText(const char* text, int row, int column) override {
    if (row == kStatusRow && column == kStatusColumn) line = text;
  }
  std::string line;
};

class CddbCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int row = 0; row < kDiscFieldCount; ++row) {
      DiscFields[row].text = texts_[row];
      texts_[row][0] = '\0';
    }
    for (int slot = 1; slot <= kMaxTracks; ++slot) {
      TrackSlots[slot].title = slot <= 12 ? titles_[slot] : nullptr;
      if (slot <= 12) titles_[slot][0] = '\0';
    }
    setStatusSink(&sink_);
  }
  void TearDown() override {
    setStatusSink(nullptr);
    chooseCddbCache("");
    for (FieldBinding& row : DiscFields) row.text = nullptr;
    for (TrackSlot& slot : TrackSlots) slot.title = nullptr;
  }

  host::MemoryFolder cache_;
  RecordingSink sink_;
  char texts_[kDiscFieldCount][kFieldTextSize];
  char titles_[13][kTitleLength + 1];
};

TEST_F(CddbCacheTest, AnEntryThatFitsIsFoundWithItsTexts) {
  cache_.files[at("rock")] = pianoEntry("Motörhead / Ace of Spades");
  const CddbLookup lookup = findInCddbCache(cache_, pianoDisc());
  ASSERT_EQ(lookup.matches.size(), 1u);
  EXPECT_EQ(lookup.problem, "");
  const CddbMatch& match = lookup.matches[0];
  EXPECT_EQ(match.category, "rock");
  EXPECT_EQ(match.discId, kPianoId);
  EXPECT_EQ(match.artist, "Mot\x94rhead");
  EXPECT_EQ(match.title, "Ace of Spades");
  ASSERT_EQ(match.trackTitles.size(), 10u);
  EXPECT_EQ(match.trackTitles[9], "Piece 10");
  // One name a category, nothing else.
  EXPECT_EQ(cache_.reads.size(), std::size(kCddbCategories));
}

TEST_F(CddbCacheTest, EntriesOfSeveralCategoriesAreAllFoundAndTheSameEntryOnce) {
  cache_.files[at("rock")] = pianoEntry("Band / Album", 2);
  cache_.files[at("blues")] = pianoEntry("Other Band / Other Album");
  cache_.files[at("misc")] = pianoEntry("Band / Album", 5);        // filed twice
  cache_.files[at("jazz")] = pianoEntry("Wrong / Disc", 1, true);  // another disc
  const CddbLookup lookup = findInCddbCache(cache_, pianoDisc());
  ASSERT_EQ(lookup.matches.size(), 2u);
  EXPECT_EQ(lookup.matches[0].category, "blues");
  EXPECT_EQ(lookup.matches[0].artist, "Other Band");
  EXPECT_EQ(lookup.matches[1].category, "misc");  // the higher revision of the two
  EXPECT_EQ(lookup.matches[1].revision, 5);
  EXPECT_EQ(lookup.problem, "");
}

TEST_F(CddbCacheTest, AnEntryOfAnotherDiscWithTheSameIdDoesNotCount) {
  cache_.files[at("rock")] = pianoEntry("Wrong / Disc", 1, true);
  CddbToc fewer = pianoDisc();
  fewer.trackCount = 9;  // a disc of nine tracks: another ID, so looked up under that
  EXPECT_TRUE(findInCddbCache(cache_, pianoDisc()).matches.empty());
  EXPECT_TRUE(findInCddbCache(cache_, fewer).matches.empty());
}

// Damaged, huge and hostile files in a real folder: each is passed over with one message,
// and a good entry beside it is still found.
TEST_F(CddbCacheTest, HostileFilesArePassedOverAndNamed) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& cache, const fs::path& outside)> make;
    const char* problem;
  };
  auto write = [](const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  };
  const Case cases[] = {
      {"binary bytes",
       [&](const fs::path& c, const fs::path&) {
         write(c / at("rock"), pianoEntry(std::string("Bin\0ary / Junk", 14)) + "\x01\x02\xff");
       },
       "CDDB cache: rock/7f09350a passed over (binary bytes)"},
      {"a line of a few megabytes within a small file",
       [&](const fs::path& c, const fs::path&) {
         write(c / at("rock"), pianoEntry(std::string(200 * 1024, 'A') + " / Long"));
       },
       "CDDB cache: rock/7f09350a passed over (a line of over 4096 bytes)"},
      {"a file of megabytes",
       [&](const fs::path& c, const fs::path&) {
         write(c / at("rock"), pianoEntry(std::string(3 * 1024 * 1024, 'A') + " / Huge"));
       },
       "CDDB cache: rock/7f09350a passed over (larger than 256 KiB)"},
      {"thousands of tracks",
       [&](const fs::path& c, const fs::path&) {
         std::string text = "# xmcd\n# Track frame offsets:\n";
         for (int k = 0; k < 5000; ++k) text += "# " + std::to_string(150 + 30 * k) + "\n";
         write(c / at("rock"), text + "# Disc length: 2359 seconds\nDTITLE=Many / Tracks\n");
       },
       "CDDB cache: rock/7f09350a passed over (more than 99 tracks)"},
      {"a symbolic link out of the folder",
       [&](const fs::path& c, const fs::path& o) {
         write(o / "secret", pianoEntry("Secret / Outside"));
         fs::create_directories(c / "rock");
         fs::create_symlink(o / "secret", c / at("rock"));
       },
       "CDDB cache: rock/7f09350a passed over (a link out of the cache)"},
      {"a FIFO",
       [&](const fs::path& c, const fs::path&) {
         fs::create_directories(c / "rock");
         ::mkfifo((c / at("rock")).c_str(), 0600);
       },
       "CDDB cache: rock/7f09350a passed over (not a plain file)"},
      {"not an xmcd file",
       [&](const fs::path& c, const fs::path&) { write(c / at("rock"), "<html>404</html>\n"); },
       "CDDB cache: rock/7f09350a passed over (no track offsets or length)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root =
        fs::temp_directory_path() / ("tunebox-cddb-" + std::to_string(::getpid()));
    fs::remove_all(root);
    c.make(root / "cache", root / "outside");
    write(root / "cache" / at("soundtrack"), pianoEntry("Good / Entry"));
    chooseCddbCache((root / "cache").string());
    const CddbLookup lookup = findInChosenCddbCache(pianoDisc());
    EXPECT_EQ(lookup.problem, c.problem);
    ASSERT_EQ(lookup.matches.size(), 1u);
    EXPECT_EQ(lookup.matches[0].category, "soundtrack");
    fs::remove_all(root);
  }
}

TEST_F(CddbCacheTest, AFolderThatCannotBeReadIsNamed) {
  const fs::path root = fs::temp_directory_path() / ("tunebox-cddb-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "cache/rock");
  std::ofstream(root / "cache" / at("rock")) << pianoEntry("Band / Album");
  std::ofstream(root / "afile") << "not a folder";
  fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(root / "cache", fs::perms::owner_all);  // others may not look inside
  struct Case {
    fs::path folder;
    std::string problem;
  };
  // The name is quoted as messages quote outside text, the escape sequence made harmless.
  auto quoted = [](const fs::path& folder) { return bytes::printable(folder.string(), 48); };
  const Case cases[] = {
      {root / "cache", "CDDB cache cannot be read: " + quoted(root / "cache")},
      {root / "missing", "CDDB cache not found: " + quoted(root / "missing")},
      {root / "afile", "CDDB cache is no folder: " + quoted(root / "afile")},
      {root / "a\x1b[2Jname", "CDDB cache not found: " + quoted(root / "a\x1b[2Jname")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.problem.find('\x1b'), std::string::npos);
    EXPECT_TRUE(testsupport::holdsForAnUnprivilegedUser([&] {
      chooseCddbCache(c.folder.string());
      const CddbLookup lookup = findInChosenCddbCache(pianoDisc());
      return lookup.matches.empty() && lookup.problem == c.problem;
    })) << c.folder;
  }
  fs::remove_all(root);
}

TEST_F(CddbCacheTest, NoCacheChosenReadsNothing) {
  chooseCddbCache("");
  const CddbLookup lookup = findInChosenCddbCache(pianoDisc());
  EXPECT_TRUE(lookup.matches.empty());
  EXPECT_EQ(lookup.problem, "");
}

TEST_F(CddbCacheTest, FillingPutsTheTextsWhereTheOperatorTypes) {
  std::snprintf(titles_[11], sizeof titles_[11], "kept");
  cache_.files[at("rock")] = pianoEntry("Motörhead / Ace of Spades");
  // Tracks numbered 3 to 12: TTITLE0 belongs to track 3, which slot 1 holds.
  const CddbLookup lookup = findInCddbCache(cache_, pianoDisc(3));
  ASSERT_EQ(lookup.matches.size(), 1u);
  fillFromCddbMatch(lookup.matches[0]);
  EXPECT_STREQ(DiscFields[disc_row::Artist].text, "Mot\x94rhead");
  EXPECT_STREQ(DiscFields[disc_row::Title].text, "Ace of Spades");
  EXPECT_STREQ(TrackSlots[1].title, "Piece 1");
  EXPECT_STREQ(TrackSlots[10].title, "Piece 10");
  EXPECT_STREQ(TrackSlots[11].title, "kept");
  EXPECT_STREQ(TrackSlots[12].title, "");
  EXPECT_EQ(sink_.line, "TUNEBOX: Filled in from the CDDB cache (rock/7f09350a)");
}

// ---- The disc's CD-Text -------------------------------------------------------------------

// libcdio reads a CUE sheet as ISO-8859-1: a UTF-8 sheet's "ö" comes back as "Ã¶" and is
// mended; what was really ISO-8859-1, or is plain ASCII, or beyond U+00FF, stays.
TEST(CdText, TextsReadTwiceAsUtf8AreTakenBack) {
  const struct {
    const char* given;
    const char* expected;
  } cases[] = {
      {"Bj\u00c3\u00b6rk", "Bj\u00f6rk"},        // a UTF-8 sheet, encoded twice
      {"Bj\u00f6rk", "Bj\u00f6rk"},                // an ISO-8859-1 sheet, read right
      {"Plain", "Plain"},
      {"\u00c3\u00a9t\u00c3\u00a9 \u20ac", "\u00c3\u00a9t\u00c3\u00a9 \u20ac"},  // beyond U+00FF: as given
      {"\u00c3(", "\u00c3("},                       // would be no UTF-8 once taken back
      {"\xff\xfe", "\xff\xfe"},                   // no UTF-8 to start with
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(undoLatin1Reading(c.given), c.expected) << c.given;
}

// The CD-Text source answers with the disc's texts in code page 437, and nothing for a
// disc without CD-Text or a drive without a disc; filled in, a track without a CD-Text
// title keeps the one it has.
TEST_F(CddbCacheTest, CdTextFillsTheTextsInCodePage437) {
  mscdex::ListedDisc disc{1, 3, 60295, {150, 22352, 38335}, {}, {}};
  disc.notes.text = {"Bj\u00c3\u00b6rk", "D\u00e9but", {"Human Behaviour", "", "Venus as a Boy"}, 1};
  mscdex::removeAllDrives();
  const auto drive = static_cast<std::int16_t>(mscdex::installDrive(
      std::make_unique<mscdex::DiscListChanger>(std::vector<mscdex::ListedDisc>{disc})));
  const DiscToLookUp any;
  auto source = makeCdTextSource(drive);
  source->begin(any);
  ASSERT_TRUE(source->finished());
  const SourceFinding finding = source->finding();
  ASSERT_EQ(finding.entries.size(), 1u);
  EXPECT_EQ(finding.problem, "");
  std::snprintf(titles_[2], sizeof titles_[2], "[data track]");
  fillFromDiscTexts(finding.entries[0]);
  EXPECT_STREQ(DiscFields[disc_row::Artist].text, "Bj\x94rk");
  EXPECT_STREQ(DiscFields[disc_row::Title].text, "D\x82" "but");
  EXPECT_STREQ(TrackSlots[1].title, "Human Behaviour");
  EXPECT_STREQ(TrackSlots[2].title, "[data track]") << "a track without CD-Text keeps its title";
  EXPECT_STREQ(TrackSlots[3].title, "Venus as a Boy");
  EXPECT_EQ(sink_.line, "TUNEBOX: Filled in from the disc's CD-Text");

  mscdex::driveAt(drive)->eject();  // the drive is empty now
  auto empty = makeCdTextSource(drive);
  empty->begin(any);
  EXPECT_TRUE(empty->finding().entries.empty());
  mscdex::removeAllDrives();
  disc.notes = {};
  mscdex::installDrive(
      std::make_unique<mscdex::DiscListChanger>(std::vector<mscdex::ListedDisc>{disc}));
  auto none = makeCdTextSource(drive);
  none->begin(any);
  EXPECT_TRUE(none->finding().entries.empty());
  mscdex::removeAllDrives();
}

}  // namespace
