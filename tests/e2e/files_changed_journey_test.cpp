// A careless collector's hands in the catalogue folder while the program runs: the
// journals removed, a backup copied over DISC.DB, the tables removed. No save is lost, and
// nothing is written over what the collector put there: the program's own tables are kept
// beside it, and the status window and standard error say so.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "disc_tocs.h"
#include "screen_geometry.h"
#include "tunebox_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Toc;
using e2e::TuneboxRun;

std::string artistOf(const Toc& toc) { return "Artist " + std::to_string(toc.discId()); }

// Each disc's screen, its artist typed and saved with Esc; the last disc's screen is left
// showing.
void typeAndSave(TuneboxRun& run, const std::vector<Toc>& discs) {
  auto& s = run.screen();
  for (const Toc& toc : discs) {
    ASSERT_TRUE(run.waitForDiscScreen(toc.discId())) << s.Dump();
    ASSERT_TRUE(run.typeArtistAndTitle(artistOf(toc), "Title")) << s.Dump();
    s.Key(e2e::Key::kEscape);
  }
}

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The discs a catalogue holds, with their artists, as pxlib reads them.
std::vector<std::pair<std::int32_t, std::string>> discsIn(const std::string& dir) {
  std::vector<std::pair<std::int32_t, std::string>> discs;
  for (const auto& d : e2e::storedDiscs(dir)) discs.emplace_back(d.discId, d.artist);
  std::sort(discs.begin(), discs.end());
  return discs;
}

std::vector<std::pair<std::int32_t, std::string>> expectedDiscs(const std::vector<Toc>& tocs) {
  std::vector<std::pair<std::int32_t, std::string>> discs;
  for (const Toc& toc : tocs) discs.emplace_back(toc.discId(), artistOf(toc));
  std::sort(discs.begin(), discs.end());
  return discs;
}

// The tables kept beside under NAME.DB.kept-..., put in a folder of their own under their
// own names, for pxlib to read.
std::string keptCatalogue(const std::string& dir, const std::string& into) {
  fs::create_directory(into);
  for (const char* table : {"DISC", "TRACK"}) {
    for (const char* ending : {".DB", ".PX"}) {
      const std::string name = std::string(table) + ending;
      const auto kept = e2e::namesStartingWith(dir, name + ".kept-");
      const std::string from = kept.empty() ? dir + "/" + name : dir + "/" + kept.back();
      if (fs::exists(from)) fs::copy_file(from, into + "/" + name);
    }
  }
  return into;
}

bool hintSays(const TuneboxRun& run, const std::string& text) {
  return run.dump().find(text) != std::string::npos;
}

TEST(FilesChangedJourney, JournalsRemovedMidRunThenAKillLoseNoSave) {
  const auto tocs = e2e::realTocs();
  ASSERT_GE(tocs.size(), 9u);
  const std::vector<Toc> before(tocs.begin(), tocs.begin() + 3);
  const std::vector<Toc> after(tocs.begin() + 3, tocs.begin() + 7);
  std::vector<Toc> discs(tocs.begin(), tocs.begin() + 8);
  e2e::TempDir dir;
  {
    TuneboxRun run(dir.path(), discs);
    auto& s = run.screen();
    typeAndSave(run, before);
    ASSERT_TRUE(run.waitForDiscScreen(after.front().discId())) << s.Dump();
    ASSERT_TRUE(fs::remove(dir.path() + "/DISC.JNL"));
    ASSERT_TRUE(fs::remove(dir.path() + "/TRACK.JNL"));
    ASSERT_TRUE(s.WaitFor([&](const e2e::VtermSession&) {
      return hintSays(run, "TRACK.JNL was removed by another program");
    })) << s.Dump();
    // The note ends where the line does, not in the middle of a word.
    const std::string hint = s.Row(e2e::kStatusHintRow);
    const std::size_t saves = hint.find("its saves are in ");
    EXPECT_TRUE(saves != std::string::npos && hint.find(".DB ", saves) != std::string::npos)
        << s.Dump();
    typeAndSave(run, after);
    ASSERT_TRUE(run.waitForDiscScreen(discs.back().discId())) << s.Dump();
    s.Signal(SIGKILL);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  }
  EXPECT_TRUE(fs::exists(dir.path() + "/DISC.JNL")) << "the saves after the removal journaled";
  {
    // The next start folds in what the new journals hold.
    TuneboxRun run(dir.path(), {tocs[8]});
    ASSERT_TRUE(run.waitForDiscScreen(tocs[8].discId())) << run.dump();
    ASSERT_TRUE(run.quit()) << run.dump();
  }
  std::vector<Toc> saved = before;
  saved.insert(saved.end(), after.begin(), after.end());
  auto expected = expectedDiscs(saved);
  for (const Toc& blank : {discs.back(), tocs[8]}) expected.emplace_back(blank.discId(), "");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(discsIn(dir.path()), expected);
}

// What the collector does while the fourth disc is on screen, and what the program then
// finds changed.
struct Meddling {
  const char* name;
  void (*apply)(const std::string& dir, const std::string& backup);
  const char* changed;  // the file the status line names last
  bool removes;
};

class MeddlingJourney : public ::testing::TestWithParam<Meddling> {};

TEST_P(MeddlingJourney, LeavesWhatTheCollectorPutThereAndKeepsTheProgramsTablesBeside) {
  const auto tocs = e2e::realTocs();
  ASSERT_GE(tocs.size(), 8u);
  const std::vector<Toc> first(tocs.begin(), tocs.begin() + 2);
  const std::vector<Toc> more(tocs.begin() + 2, tocs.begin() + 5);
  e2e::TempDir dir;
  {
    TuneboxRun run(dir.path(), first);
    typeAndSave(run, first);
    ASSERT_TRUE(run.waitUntilPollingDrive()) << run.dump();
    ASSERT_TRUE(run.interruptWait()) << run.dump();
    ASSERT_TRUE(run.waitForEnd()) << run.dump();
  }
  const std::string backup = dir.path() + "/backup";
  fs::create_directory(backup);
  for (const char* name : {"DISC.DB", "DISC.PX", "TRACK.DB", "TRACK.PX"})
    fs::copy_file(dir.path() + "/" + name, backup + "/" + name);
  std::vector<Toc> discs = more;
  discs.push_back(tocs[5]);
  TuneboxRun run(dir.path(), discs, {}, true);
  auto& s = run.screen();
  typeAndSave(run, more);
  ASSERT_TRUE(run.waitForDiscScreen(tocs[5].discId())) << s.Dump();
  GetParam().apply(dir.path(), backup);
  const std::string said = std::string(GetParam().changed) + " was changed by another program";
  ASSERT_TRUE(s.WaitFor([&](const e2e::VtermSession& t) {
    return t.Row(e2e::kStatusLineRow).find(said) != std::string::npos;
  })) << s.Dump();
  // The line below names the kept files whole, stamp and all.
  const auto keptNow = e2e::namesStartingWith(dir.path(), std::string(GetParam().changed) + ".kept-");
  ASSERT_EQ(keptNow.size(), 1u);
  EXPECT_NE(s.Row(e2e::kStatusHintRow).find("Tables kept as " + keptNow.front()), std::string::npos)
      << s.Dump();
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  run.pressKeyAndExit();
  EXPECT_NE(s.StderrText().find("TUNEBOX: " + said), std::string::npos) << s.StderrText();
  if (GetParam().removes) {
    EXPECT_FALSE(fs::exists(dir.path() + "/DISC.DB"));
  } else {
    EXPECT_EQ(contentsOf(dir.path() + "/DISC.DB"), contentsOf(backup + "/DISC.DB"))
        << "the backup put back stays untouched";
  }
  EXPECT_EQ(e2e::namesStartingWith(dir.path(), "DISC.DB.kept-").size(), 1u);
  EXPECT_EQ(e2e::namesStartingWith(dir.path(), "DISC.PX.kept-").size(), 1u);
  // The kept tables hold every disc typed and saved, the last one entered blank.
  std::vector<Toc> saved = first;
  saved.insert(saved.end(), more.begin(), more.end());
  auto expected = expectedDiscs(saved);
  expected.emplace_back(tocs[5].discId(), "");
  std::sort(expected.begin(), expected.end());
  const std::string kept = keptCatalogue(dir.path(), dir.path() + "/kept");
  EXPECT_EQ(discsIn(kept), expected);
}

// With the drive empty the run ends at once, and the window keeps the line that says where
// the run's tables went, for the collector who comes back to "Finished - Press any key".
TEST(FilesChangedJourney, TablesRemovedWhileTheDriveIsEmptySayWhereTheyWereKept) {
  const auto tocs = e2e::realTocs();
  ASSERT_GE(tocs.size(), 1u);
  const std::vector<Toc> discs(tocs.begin(), tocs.begin() + 1);
  e2e::TempDir dir;
  TuneboxRun run(dir.path(), discs);
  auto& s = run.screen();
  typeAndSave(run, discs);
  ASSERT_TRUE(run.waitUntilPollingDrive()) << s.Dump();
  for (const char* name : {"DISC.DB", "DISC.PX", "TRACK.DB", "TRACK.PX"})
    fs::remove(dir.path() + "/" + name);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  const auto kept = e2e::namesStartingWith(dir.path(), "TRACK.DB.kept-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(s.Row(e2e::kStatusHintRow).find("Tables kept as " + kept.front()), std::string::npos)
      << s.Dump();
  run.pressKeyAndExit();
  EXPECT_EQ(e2e::namesStartingWith(dir.path(), "DISC.DB.kept-").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ByTheCollector, MeddlingJourney,
    ::testing::Values(
        Meddling{"BackupCopiedOverDiscDb",
                 [](const std::string& dir, const std::string& backup) {
                   fs::copy_file(backup + "/DISC.DB", dir + "/DISC.DB",
                                 fs::copy_options::overwrite_existing);
                 },
                 "DISC.DB", false},
        Meddling{"TablesRemoved",
                 [](const std::string& dir, const std::string&) {
                   for (const char* name : {"DISC.DB", "DISC.PX", "TRACK.DB", "TRACK.PX"})
                     fs::remove(dir + "/" + name);
                 },
                 "TRACK.DB", true}),
    [](const ::testing::TestParamInfo<Meddling>& info) { return std::string(info.param.name); });

}  // namespace
