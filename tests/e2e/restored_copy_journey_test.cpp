// A collector's backup put back after a crash: twenty discs catalogued and the catalogue
// copied aside; twenty more, and the program killed while its journals are open; the copy
// put back over the crashed catalogue. The journals were written for other files: they are
// never applied, the status line says what was set aside, and the copy opens as it is.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disc_tocs.h"
#include "tunebox_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Toc;
using e2e::TuneboxRun;

const char* const kTableFiles[] = {"DISC.DB", "DISC.PX", "TRACK.DB", "TRACK.PX"};

// The discs, one after another, each left with Esc once its screen shows; the run ends
// with F3 on the last.
void catalogue(TuneboxRun& run, const std::vector<Toc>& discs) {
  auto& s = run.screen();
  for (std::size_t k = 0; k < discs.size(); ++k) {
    ASSERT_TRUE(run.waitForDiscScreen(discs[k].discId())) << "disc " << k << s.Dump();
    s.Key(k + 1 < discs.size() ? e2e::Key::kEscape : e2e::Key::kF3);
  }
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0) << s.Dump();
}

// The FILES section of the program's manual page.
std::string manualFiles() {
  std::ifstream in(std::string(TUNEBOX_SOURCE_DIR) + "/doc/tunebox.1");
  const std::string page((std::istreambuf_iterator<char>(in)), {});
  const std::size_t start = page.find(".SH FILES");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find(".SH ", start + 1) - start);
}

// The files of the catalogue directory that its manual page does not name, by their own
// name or, for a journal set aside, as NAME.JNL.stale-YYYYMMDD-HHMMSS.
std::vector<std::string> filesTheManualDoesNotName(const std::string& dir) {
  const std::string named = manualFiles();
  std::vector<std::string> unnamed;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::size_t stale = name.find(".stale-");
    const std::string pattern = stale == std::string::npos
                                    ? name
                                    : "NAME" + name.substr(name.find('.'), stale - name.find('.')) +
                                          ".stale-YYYYMMDD-HHMMSS";
    if (named.find(pattern) == std::string::npos) unnamed.push_back(name);
  }
  return unnamed;
}

TEST(RestoredCopyJourney, JournalsOfOtherFilesAreSetAsideAndTheCopyOpensAsItIs) {
  const auto tocs = e2e::realTocs();
  ASSERT_GE(tocs.size(), 41u) << "the real discs of tests/data/tocs.txt";
  const std::vector<Toc> first(tocs.begin(), tocs.begin() + 20);
  const std::vector<Toc> more(tocs.begin() + 20, tocs.begin() + 40);
  e2e::TempDir dir;
  {
    TuneboxRun run(dir.path(), first);
    catalogue(run, first);
  }
  const std::string copy = dir.path() + "/copy";
  fs::create_directory(copy);
  for (const char* name : kTableFiles) fs::copy_file(dir.path() + "/" + name, copy + "/" + name);
  {
    TuneboxRun run(dir.path(), more);
    auto& s = run.screen();
    for (const Toc& toc : more) {
      ASSERT_TRUE(run.waitForDiscScreen(toc.discId())) << s.Dump();
      if (&toc != &more.back()) s.Key(e2e::Key::kEscape);
    }
    // Every disc is entered, each one saved; the journals hold the saves.
    s.Signal(SIGKILL);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  }
  ASSERT_TRUE(fs::exists(dir.path() + "/DISC.JNL"));
  ASSERT_TRUE(fs::exists(dir.path() + "/TRACK.JNL"));
  EXPECT_EQ(filesTheManualDoesNotName(dir.path()), std::vector<std::string>{});
  for (const char* name : kTableFiles) {
    fs::copy_file(copy + "/" + name, dir.path() + "/" + name, fs::copy_options::overwrite_existing);
  }
  {
    TuneboxRun run(dir.path(), {tocs[40]});
    auto& s = run.screen();
    ASSERT_TRUE(run.waitForDiscScreen(tocs[40].discId())) << s.Dump();
    const std::string line = s.Row(e2e::kStatusLineRow);
    EXPECT_NE(line.find("TUNEBOX: Journals of other files set aside: DISC.JNL, TRACK.JNL"),
              std::string::npos)
        << line;
    s.Key(e2e::Key::kF3);
    ASSERT_TRUE(run.waitForFinished()) << s.Dump();
    ASSERT_EQ(run.pressKeyAndExit(), 0) << s.Dump();
  }
  EXPECT_FALSE(fs::exists(dir.path() + "/DISC.JNL"));
  EXPECT_FALSE(fs::exists(dir.path() + "/TRACK.JNL"));
  EXPECT_EQ(e2e::namesStartingWith(dir.path(), "DISC.JNL.stale-").size(), 1u);
  EXPECT_EQ(e2e::namesStartingWith(dir.path(), "TRACK.JNL.stale-").size(), 1u);
  EXPECT_EQ(filesTheManualDoesNotName(dir.path()), std::vector<std::string>{});
  // The catalogue is the copy's twenty discs, and the one entered since; pxlib reads it
  // with its index.
  const auto catalogue = e2e::readCatalogue(dir.path());
  ASSERT_TRUE(catalogue);
  std::vector<std::int32_t> expected;
  std::size_t tracks = 0;
  for (const Toc* toc : {&tocs[40]}) {
    expected.push_back(toc->discId());
    tracks += static_cast<std::size_t>(toc->lastTrack);
  }
  for (const Toc& toc : first) {
    expected.push_back(toc.discId());
    tracks += static_cast<std::size_t>(toc.lastTrack);
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::int32_t> ids;
  for (std::size_t r = 0; r < catalogue->disc.rows.size(); ++r)
    ids.push_back(static_cast<std::int32_t>(catalogue->disc.at(r, "Disc ID").number));
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(catalogue->track.rows.size(), tracks);
}

}  // namespace
