// The whole catalogue exported by tunebox-table catalogue after a run typed it: every track
// of every disc once, each row holding its disc's fields, discs in Artist, Title order; the
// JSON form holds the same, each disc with its tracks. While the run holds the tables the
// export is refused.
#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "disc_tocs.h"
#include "tunebox_run.h"
#include "tunebox_table_run.h"

namespace {

using e2e::Toc;
using e2e::TuneboxRun;

// What the operator typed for one disc; a disc left with F10 keeps blank texts.
struct Typed {
  Toc disc;
  std::string artist, title;
  std::vector<std::string> trackTitles;
};

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string lengthText(const e2e::Length& l) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%02d", l.minutes, l.seconds, l.frames);
  return text;
}

std::string csvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string titleOf(const Typed& d, int track) {
  return track <= static_cast<int>(d.trackTitles.size()) ? d.trackTitles[track - 1] : "";
}

class CatalogueExportJourney : public testing::Test {
 protected:
  void SetUp() override {
    const auto tocs = e2e::realTocs();
    ASSERT_GE(tocs.size(), 24u) << "the real discs of tests/data/tocs.txt";
    // Typed in drive order; the export orders them blank, ABBA Abbey, ABBA Arrival, Zappa.
    typed_ = {{tocs[1], "Zappa", "Apostrophe", {"Don't Eat the \"Yellow\" Snow", "Nanook, Rubs It"}},
              {tocs[3], "ABBA", "Arrival", {"When I Kissed the Teacher"}},
              {tocs[23], "", "", {}},
              {tocs[10], "ABBA", "Abbey", {"One", "Two", "Three"}}};
    TuneboxRun run(dir_.path(), discs());
    auto& s = run.screen();
    for (const Typed& d : typed_) {
      ASSERT_TRUE(run.waitForDiscScreen(d.disc.discId())) << s.Dump();
      if (d.artist.empty()) {
        s.Key(e2e::Key::kF10);
        continue;
      }
      ASSERT_TRUE(run.typeArtistAndTitle(d.artist, d.title)) << s.Dump();
      ASSERT_TRUE(run.typeTrackTitles(d.trackTitles)) << s.Dump();
      if (&d == &typed_.back()) {
        // The tables are the running program's: the export waits for its end.
        const e2e::ToolRun held = e2e::tuneboxTable("catalogue " + dir_.path(), scratch_.path());
        EXPECT_EQ(held.status, 1);
        EXPECT_EQ(held.out, "");
        EXPECT_NE(held.err.find("DISC.DB: table is locked: TUNEBOX or another program has it open"),
                  std::string::npos)
            << held.err;
      }
      s.Key(e2e::Key::kEscape);
    }
    ASSERT_TRUE(run.waitUntilPollingDrive()) << s.Dump();
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    ASSERT_TRUE(run.waitForEnd()) << s.Dump();
  }

  std::vector<Toc> discs() const {
    std::vector<Toc> d;
    for (const Typed& t : typed_) d.push_back(t.disc);
    return d;
  }
  // The discs in the order the export gives them.
  std::vector<const Typed*> exportOrder() const {
    return {&typed_[2], &typed_[3], &typed_[1], &typed_[0]};
  }

  e2e::TempDir dir_, scratch_;
  std::vector<Typed> typed_;
};

TEST_F(CatalogueExportJourney, CsvHasEveryTrackOnceJoinedToItsDiscInArtistTitleOrder) {
  const e2e::ToolRun csv = e2e::tuneboxTable("catalogue " + dir_.path(), scratch_.path());
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  std::string expected = "Disc ID,Artist,Title,Entry Date,Track,Track title,Length\r\n";
  for (const Typed* d : exportOrder()) {
    for (int track = 1; track <= d->disc.lastTrack; ++track) {
      expected += std::to_string(d->disc.discId()) + "," + csvCell(d->artist) + "," +
                  csvCell(d->title) + "," + today() + "," + std::to_string(track) + "," +
                  csvCell(titleOf(*d, track)) + "," + lengthText(d->disc.trackLength(track)) +
                  "\r\n";
    }
  }
  EXPECT_EQ(csv.out, expected);
}

TEST_F(CatalogueExportJourney, JsonHoldsTheSameDiscsEachWithItsTracks) {
  const e2e::ToolRun json = e2e::tuneboxTable("catalogue --json " + dir_.path(), scratch_.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json parsed = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << json.out;
  ASSERT_TRUE(parsed.is_array());
  const auto order = exportOrder();
  ASSERT_EQ(parsed.size(), order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Typed& d = *order[k];
    const nlohmann::json& disc = parsed[k];
    SCOPED_TRACE(d.disc.discId());
    EXPECT_EQ(disc["Disc ID"], d.disc.discId());
    EXPECT_EQ(disc["Artist"], d.artist.empty() ? nlohmann::json() : nlohmann::json(d.artist));
    EXPECT_EQ(disc["Title"], d.title.empty() ? nlohmann::json() : nlohmann::json(d.title));
    EXPECT_EQ(disc["Entry Date"], today());
    ASSERT_EQ(disc["Tracks"].size(), static_cast<std::size_t>(d.disc.lastTrack));
    for (int track = 1; track <= d.disc.lastTrack; ++track) {
      const nlohmann::json& t = disc["Tracks"][track - 1];
      EXPECT_EQ(t["Track"], track);
      const std::string title = titleOf(d, track);
      EXPECT_EQ(t["Title"], title.empty() ? nlohmann::json() : nlohmann::json(title));
      EXPECT_EQ(t["Length"], lengthText(d.disc.trackLength(track)));
    }
  }
}

// A catalogue as other runs leave one: a disc without tracks gets one row of its own, track
// rows without their disc are left out, equal artists go by title and then Disc ID, and
// code page 437 texts come out as UTF-8.
TEST(CatalogueExport, DiscsWithoutTracksAndTracksWithoutDiscsAreHandledAsTheyStand) {
  e2e::TempDir dir, scratch;
  e2e::seedCatalogue(
      dir.path(),
      {{300, "Bj\x94rk", "Post", 1, 4, 0, "6/13/1995"},
       {200, "Bj\x94rk", "Debut", 1, 3, 0, "7/5/1993"},
       {100, "Bj\x94rk", "Debut", 0, 0, 0, ""},
       {50, "Zz, \"Top\"", "", 0, 0, 0, "1/2/2003"}},
      {{200, 1, "Human Behaviour", 4, 12, 5},
       {300, 1, "Army of Me", 3, 54, 74},
       {999, 1, "No disc", 1, 0, 0}});
  const e2e::ToolRun csv = e2e::tuneboxTable("catalogue " + dir.path(), scratch.path());
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "Disc ID,Artist,Title,Entry Date,Track,Track title,Length\r\n"
            "100,Bj\u00f6rk,Debut,,,,\r\n"
            "200,Bj\u00f6rk,Debut,1993-07-05,1,Human Behaviour,4:12.05\r\n"
            "300,Bj\u00f6rk,Post,1995-06-13,1,Army of Me,3:54.74\r\n"
            "50,\"Zz, \"\"Top\"\"\",,2003-01-02,,,\r\n");
  const e2e::ToolRun json = e2e::tuneboxTable("catalogue --json " + dir.path(), scratch.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json parsed = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << json.out;
  ASSERT_EQ(parsed.size(), 4u);
  EXPECT_EQ(parsed[0]["Entry Date"], nullptr);
  EXPECT_EQ(parsed[0]["Tracks"], nlohmann::json::array());
  EXPECT_EQ(parsed[2]["Tracks"][0]["Length"], "3:54.74");
  EXPECT_EQ(parsed[3]["Artist"], "Zz, \"Top\"");
  EXPECT_EQ(parsed[3]["Title"], nullptr);
}

}  // namespace
