// A run killed after a few discs were typed and saved: the saves are in the tables'
// journals, the table files hold the catalogue as the run found it. tunebox-table recover
// refuses the tables while the program has them open; after the kill, check says what the
// journals hold, and recover folds the saves in, after which pxlib, an independent reader,
// reads every saved disc.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disc_tocs.h"
#include "tunebox_run.h"
#include "tunebox_table_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Toc;
using e2e::TuneboxRun;

using e2e::ToolRun;
using e2e::tuneboxTable;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RecoverJourney, AKilledRunsSavesAreToldByCheckAndFoldedInByRecover) {
  const auto tocs = e2e::realTocs();
  ASSERT_GE(tocs.size(), 4u) << "the real discs of tests/data/tocs.txt";
  const std::vector<Toc> discs(tocs.begin(), tocs.begin() + 4);
  e2e::TempDir dir, scratch;
  {
    TuneboxRun run(dir.path(), discs);
    auto& s = run.screen();
    for (std::size_t k = 0; k + 1 < discs.size(); ++k) {
      ASSERT_TRUE(run.waitForDiscScreen(discs[k].discId())) << "disc " << k << s.Dump();
      const std::string n = std::to_string(k + 1);
      ASSERT_TRUE(run.typeArtistAndTitle("Artist " + n, "Title " + n)) << s.Dump();
      ASSERT_TRUE(run.typeTrackTitles({"Opening " + n, "Second " + n})) << s.Dump();
      s.Key(e2e::Key::kEscape);
    }
    // The last disc's screen: every disc before it saved, the last one entered.
    ASSERT_TRUE(run.waitForDiscScreen(discs.back().discId())) << s.Dump();
    // While the program runs, its journals are its own to finish.
    const ToolRun held = tuneboxTable("recover " + dir.path() + "/DISC.DB", scratch.path());
    EXPECT_EQ(held.status, 1);
    EXPECT_TRUE(contains(held.err, "table is locked: TUNEBOX or another program has it open"))
        << held.err;
    s.Signal(SIGKILL);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  }
  for (const char* table : {"DISC", "TRACK"}) {
    SCOPED_TRACE(table);
    const std::string file = dir.path() + "/" + table + ".DB";
    const std::string name = table;
    ASSERT_TRUE(fs::exists(dir.path() + "/" + name + ".JNL"));
    const ToolRun check = tuneboxTable("check " + file, scratch.path());
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(contains(check.err, name + ".JNL holds ")) << check.err;
    EXPECT_TRUE(contains(check.err, "not yet in " + name + ".DB and " + name + ".PX")) << check.err;
    EXPECT_TRUE(contains(check.err, "`tunebox-table recover " + file + "` folds them in"))
        << check.err;
    const ToolRun recover = tuneboxTable("recover " + file, scratch.path());
    EXPECT_EQ(recover.status, 0) << recover.err;
    EXPECT_TRUE(contains(recover.out, file + ": folded ")) << recover.out;
    EXPECT_TRUE(
        contains(recover.out, " from " + name + ".JNL into " + name + ".DB and " + name + ".PX\n"))
        << recover.out;
    EXPECT_FALSE(fs::exists(dir.path() + "/" + name + ".JNL"));
    const ToolRun after = tuneboxTable("check " + file, scratch.path());
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(contains(after.out, "consistent")) << after.out;
  }
  // pxlib reads every disc: the three typed with their texts, the last one entered blank.
  const auto catalogue = e2e::readCatalogue(dir.path());
  ASSERT_TRUE(catalogue);
  ASSERT_EQ(catalogue->disc.rows.size(), discs.size());
  std::size_t tracks = 0;
  for (std::size_t k = 0; k < discs.size(); ++k) {
    const std::int32_t id = discs[k].discId();
    const bool typed = k + 1 < discs.size();
    const std::string n = std::to_string(k + 1);
    tracks += static_cast<std::size_t>(discs[k].lastTrack);
    EXPECT_EQ(catalogue->artist(id), typed ? "Artist " + n : "") << id;
    EXPECT_EQ(catalogue->title(id), typed ? "Title " + n : "") << id;
    std::vector<std::string> titles = catalogue->trackTitles(id);
    if (titles.size() > 2) titles.resize(2);
    const std::vector<std::string> expected =
        typed ? std::vector<std::string>{"Opening " + n, "Second " + n}
              : std::vector<std::string>{"", ""};
    EXPECT_EQ(titles, expected) << id;
  }
  EXPECT_EQ(catalogue->track.rows.size(), tracks);
}

}  // namespace
