// The power going at any sync of a real run: the program types a few discs, into a seeded
// catalogue and into a folder where it makes the catalogue first, under
// write_recorder_shim.c, which logs every write, sync, rename and unlink it makes in the
// catalogue folder; the journey marks in the same log each save the screen reported (the
// next disc's screen, or the empty drive, with nothing on the status line). The folder is
// then rebuilt as the disk would hold it just before and just after each sync, under each
// of three loss models, and each rebuilt catalogue must pass tunebox-table's recover and
// check and read back through pxlib with every reported save in it.
//
// TUNEBOX_POWER_LOSS_STATES sets how many rebuilt folders are looked at (800 unless set,
// half of them for each run); a larger count types more discs (one for each 250
// states, 3 at least) and draws more random parts of what was not synced at each cut.
// With TUNEBOX_E2E_KEEP_DIRS set, a folder that fails is kept as it was rebuilt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "catalogue_tables.h"
#include "disc_tocs.h"
#include "power_loss_states.h"
#include "tunebox_run.h"
#include "tunebox_table_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::FolderFiles;
using e2e::LoggedCall;
using e2e::LossModel;

constexpr int kDefaultStates = 800;
constexpr int kTracksADisc = 3;

int stateBudget() {
  const char* asked = std::getenv("TUNEBOX_POWER_LOSS_STATES");
  const int count = asked != nullptr ? std::atoi(asked) : 0;
  return count > 0 ? count : kDefaultStates;
}

// The shim, preloaded. A program built with the address sanitizer refuses to start unless
// the sanitizer's runtime is the first library loaded, so that one, as this test itself
// loaded it, goes before the shim when there is one.
std::string preloadFor(const std::string& shim) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t at = line.find('/');
    if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos)
      return line.substr(at) + " " + shim;
  }
  return shim;
}

// A memory file system where the machine has one, else "" (the usual temporary folder):
// the run and each recover sync what they write, hundreds of times, and the disk's syncs
// are nothing the journey looks at.
std::string memoryFolder() {
  const std::string memory = "/dev/shm";
  return fs::is_directory(memory) && access(memory.c_str(), W_OK) == 0 ? memory : "";
}

struct TypedDisc {
  e2e::MadeDisc disc;
  std::string artist, title;
  std::vector<std::string> trackTitles;
};

// What the run began with and what it did: the folder before, the discs typed, the log.
struct RecordedRun {
  bool seeded = false;  // the run began with a catalogue, else in an empty folder
  FolderFiles before;
  std::vector<e2e::DiscEntry> seededDiscs;
  std::vector<e2e::TrackEntry> seededTracks;
  std::vector<TypedDisc> typed;
  std::vector<LoggedCall> log;
};

std::vector<TypedDisc> discsToType(int count) {
  std::vector<TypedDisc> discs;
  for (int k = 0; k < count; ++k) {
    const std::string n = std::to_string(k + 1);
    TypedDisc typed{e2e::MadeDisc(kTracksADisc, 40 + k), "Artist " + n, "Title " + n, {}};
    for (int t = 1; t <= kTracksADisc; ++t)
      typed.trackTitles.push_back("Track " + std::to_string(t) + " of " + n);
    discs.push_back(std::move(typed));
  }
  return discs;
}

// The status line holds no failure: the save before this screen went through.
bool statusLineClear(e2e::TuneboxRun& run) {
  return run.screen().Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, 9) != "TUNEBOX: ";
}

// Seeds the catalogue (or not), runs the program under the shim through every disc (typed,
// saved), then Ctrl-C in the empty drive's wait, which closes the tables; marks each save
// the screen reported.
void recordRun(int discCount, bool seeded, RecordedRun* out) {
  e2e::TempDir dir(memoryFolder()), logDir;
  out->seeded = seeded;
  const auto real = e2e::realTocs();
  ASSERT_GE(real.size(), 2u) << "the real discs of tests/data/tocs.txt";
  for (std::size_t k = 0; seeded && k < 2; ++k) {
    out->seededDiscs.push_back(e2e::entryFor(real[k], "Seeded " + std::to_string(k), "Kept"));
    for (const auto& row : e2e::trackRowsFor(real[k], {"First kept", "Second kept"}))
      out->seededTracks.push_back(row);
  }
  if (seeded) e2e::seedCatalogue(dir.path(), out->seededDiscs, out->seededTracks);
  out->before = e2e::readFolder(dir.path());
  out->typed = discsToType(discCount);
  std::vector<e2e::Toc> drive;
  for (const TypedDisc& typed : out->typed) drive.push_back(typed.disc);

  const std::string log = logDir.path() + "/calls.log";
  const std::string shim = WRITE_RECORDER_SHIM;
  ASSERT_TRUE(fs::exists(shim)) << shim;
  {
    e2e::TuneboxRun run(dir.path(), drive,
                        {{"LD_PRELOAD", preloadFor(shim)},
                         {"WRITE_RECORDER_DIR", fs::canonical(dir.path()).string()},
                         {"WRITE_RECORDER_LOG", log}});
    auto& s = run.screen();
    for (std::size_t k = 0; k < out->typed.size(); ++k) {
      const TypedDisc& typed = out->typed[k];
      ASSERT_TRUE(run.waitForDiscScreen(typed.disc.discId())) << "disc " << k << s.Dump();
      ASSERT_TRUE(statusLineClear(run)) << s.Dump();
      if (k > 0) {
        ASSERT_TRUE(e2e::appendMark(log, "saved " + std::to_string(k - 1)));
      }
      ASSERT_TRUE(e2e::appendMark(log, "entered " + std::to_string(k)));
      ASSERT_TRUE(run.typeArtistAndTitle(typed.artist, typed.title)) << s.Dump();
      ASSERT_TRUE(run.typeTrackTitles(typed.trackTitles)) << s.Dump();
      s.Key(e2e::Key::kEscape);
    }
    ASSERT_TRUE(run.waitUntilPollingDrive()) << s.Dump();
    ASSERT_TRUE(statusLineClear(run)) << s.Dump();
    ASSERT_TRUE(e2e::appendMark(log, "saved " + std::to_string(out->typed.size() - 1)));
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    ASSERT_TRUE(e2e::appendMark(log, "closed"));
    ASSERT_EQ(run.pressKeyAndExit(), 0) << s.Dump();
  }
  std::string problem;
  auto calls = e2e::readWriteLog(log, &problem);
  ASSERT_TRUE(calls) << problem;
  out->log = std::move(*calls);
}

// ---- One rebuilt folder, checked ----------------------------------------------------------

// What the screen had reported by a cut: the discs entered and the discs saved.
struct Reported {
  std::set<std::size_t> entered, saved;
};

Reported reportedBy(const std::vector<std::string>& marks) {
  Reported reported;
  for (const std::string& mark : marks) {
    const std::size_t blank = mark.find(' ');
    if (blank == std::string::npos) continue;
    const std::size_t disc = std::stoul(mark.substr(blank + 1));
    if (mark.rfind("entered ", 0) == 0) reported.entered.insert(disc);
    if (mark.rfind("saved ", 0) == 0) reported.saved.insert(disc);
  }
  return reported;
}

std::string tracksText(const std::vector<e2e::TrackEntry>& rows) {
  std::string text;
  for (const auto& row : rows) {
    text += std::to_string(row.track) + ":" + row.title + " " + std::to_string(row.minutes) +
            "'" + std::to_string(row.seconds) + "\"" + std::to_string(row.frames) + "; ";
  }
  return text;
}

std::vector<e2e::TrackEntry> rowsOf(const std::vector<e2e::TrackEntry>& all, std::int32_t id) {
  std::vector<e2e::TrackEntry> rows;
  for (const auto& row : all) {
    if (row.discId == id) rows.push_back(row);
  }
  return rows;
}

// A text as stored: what was saved, or, while its save is not yet reported, either that or
// what stood before it.
bool textFits(const std::string& stored, const std::string& saved, const std::string* before) {
  return stored == saved || (before != nullptr && stored == *before);
}

// The problems of one disc's entry against what it must hold; none when it holds it. With
// `before`, a save of it is under way, and each text may still hold what `before` holds.
void compareDisc(const std::vector<e2e::DiscEntry>& discs,
                 const std::vector<e2e::TrackEntry>& tracks, const e2e::DiscEntry& want,
                 const std::vector<e2e::TrackEntry>& wantRows, bool datesToo,
                 const std::vector<e2e::TrackEntry>* before, std::vector<std::string>* problems) {
  const std::string id = std::to_string(want.discId);
  const std::string blank;
  const std::string* blankBefore = before != nullptr ? &blank : nullptr;
  auto found = std::find_if(discs.begin(), discs.end(),
                            [&](const e2e::DiscEntry& d) { return d.discId == want.discId; });
  if (found == discs.end()) {
    problems->push_back("no DISC row of disc " + id);
  } else if (!textFits(found->artist, want.artist, blankBefore) ||
             !textFits(found->title, want.title, blankBefore) || found->tracks != want.tracks ||
             found->minutes != want.minutes || found->seconds != want.seconds ||
             (datesToo && found->entryDate != want.entryDate)) {
    problems->push_back("DISC row of disc " + id + " holds \"" + found->artist + "\" \"" +
                        found->title + "\" " + std::to_string(found->tracks) + " tracks, not \"" +
                        want.artist + "\" \"" + want.title + "\" " +
                        std::to_string(want.tracks));
  }
  std::vector<e2e::TrackEntry> got = rowsOf(tracks, want.discId);
  bool fits = got.size() == wantRows.size();
  for (std::size_t i = 0; fits && i < got.size(); ++i) {
    const e2e::TrackEntry& w = wantRows[i];
    fits = got[i].track == w.track && got[i].minutes == w.minutes &&
           got[i].seconds == w.seconds && got[i].frames == w.frames &&
           textFits(got[i].title, w.title, before != nullptr ? &(*before)[i].title : nullptr);
  }
  if (!fits)
    problems->push_back("TRACK rows of disc " + id + " are " + tracksText(got) + "not " +
                        tracksText(wantRows));
}

// Recovers and checks both tables in `scratch`, where the rebuilt folder was written, and
// reads them through pxlib: the problems found, none when every reported save is there.
std::vector<std::string> problemsOf(const RecordedRun& run, const std::string& scratch,
                                    const Reported& reported) {
  std::vector<std::string> problems;
  // Until the program has a catalogue to report a save into, it may have made none yet.
  const bool catalogueDue = run.seeded || !reported.entered.empty();
  for (const char* table : {"DISC", "TRACK"}) {
    const std::string file = scratch + "/" + table + ".DB";
    if (!fs::exists(file)) {
      if (catalogueDue) problems.push_back(std::string(table) + ".DB is missing");
      continue;
    }
    if (fs::exists(scratch + "/" + table + ".JNL")) {
      const e2e::ToolRun recover = e2e::tuneboxTable("recover " + file, scratch);
      if (recover.status != 0)
        problems.push_back("recover " + std::string(table) + ": " + recover.err);
    }
    const e2e::ToolRun check = e2e::tuneboxTable("check " + file, scratch);
    if (check.status != 0) problems.push_back("check " + std::string(table) + ": " + check.err);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
    if (entry.path().filename().string().find(".stale-") != std::string::npos)
      problems.push_back("a journal was set aside: " + entry.path().filename().string());
  }
  if (!problems.empty() || !catalogueDue) return problems;
  std::string error;
  for (const char* table : {"DISC", "TRACK"}) {
    if (!pxread::readTable(scratch + "/" + table + ".DB", &error, true))
      problems.push_back(std::string("pxlib cannot read ") + table + ": " + error);
  }
  if (!problems.empty()) return problems;
  const auto discs = e2e::storedDiscs(scratch);
  const auto tracks = e2e::storedTracks(scratch);
  for (const e2e::DiscEntry& seeded : run.seededDiscs) {
    compareDisc(discs, tracks, seeded, rowsOf(run.seededTracks, seeded.discId), true, nullptr,
                &problems);
  }
  // An entered disc holds its typed texts once their save is reported, and until then its
  // blank ones or the typed ones, each text on its own (a save is a step a row).
  for (std::size_t k = 0; k < run.typed.size(); ++k) {
    if (reported.entered.count(k) == 0) continue;
    const TypedDisc& typed = run.typed[k];
    const std::vector<e2e::TrackEntry> blankRows = e2e::trackRowsFor(typed.disc);
    compareDisc(discs, tracks, e2e::entryFor(typed.disc, typed.artist, typed.title),
                e2e::trackRowsFor(typed.disc, typed.trackTitles), false,
                reported.saved.count(k) != 0 ? nullptr : &blankRows, &problems);
  }
  return problems;
}

// ---- The states -------------------------------------------------------------------------

struct State {
  std::size_t cut;
  LossModel model;
  std::uint32_t seed;
};

// The states the budget allows: the cuts spread evenly over the run (the last one always
// among them), each under the first two models and under as many draws of the third as
// the budget leaves room for.
std::vector<State> statesFor(const std::vector<std::size_t>& cuts, int budget) {
  const std::size_t perCut = 3;
  std::size_t taken = std::max<std::size_t>(1, std::min(cuts.size(), budget / perCut));
  const std::size_t draws =
      std::max<std::size_t>(1, (static_cast<std::size_t>(budget) - 2 * taken) / taken);
  std::vector<State> states;
  for (std::size_t i = 0; i < taken; ++i) {
    const std::size_t at = taken == 1 ? cuts.size() - 1 : i * (cuts.size() - 1) / (taken - 1);
    const std::size_t cut = cuts[at];
    states.push_back({cut, LossModel::kEverythingWritten, 0});
    states.push_back({cut, LossModel::kOnlySynced, 0});
    for (std::size_t d = 0; d < draws; ++d)
      states.push_back({cut, LossModel::kSomeUnsynced, static_cast<std::uint32_t>(cut * 131 + d)});
  }
  return states;
}

std::size_t fingerprint(const FolderFiles& files) {
  std::size_t hash = 0;
  for (const auto& [name, bytes] : files) {
    hash = hash * 1000003 ^ std::hash<std::string>{}(name);
    hash = hash * 1000003 ^ std::hash<std::string>{}(bytes);
  }
  return hash;
}

struct Outcome {
  std::size_t looked = 0, distinct = 0, failed = 0;
  std::vector<std::string> firstFailures;
};

// Rebuilds each state's folder (once for each distinct folder) and checks it.
Outcome checkStates(const RecordedRun& run, const std::vector<LoggedCall>& log,
                    const std::vector<State>& states) {
  Outcome outcome;
  e2e::TempDir scratch(memoryFolder());
  std::set<std::size_t> seen;
  for (const State& state : states) {
    ++outcome.looked;
    const FolderFiles files = e2e::folderAt(run.before, log, state.cut, state.model, state.seed);
    if (!seen.insert(fingerprint(files)).second) continue;
    ++outcome.distinct;
    EXPECT_TRUE(e2e::writeFolder(scratch.path(), files));
    const auto problems =
        problemsOf(run, scratch.path(), reportedBy(e2e::marksBefore(log, state.cut)));
    if (problems.empty()) continue;
    ++outcome.failed;
    if (outcome.firstFailures.size() >= 5) continue;
    std::string text = std::string(modelName(state.model)) + ", seed " +
                       std::to_string(state.seed) + ", after " + std::to_string(state.cut) +
                       " calls (the last: " +
                       (state.cut > 0 ? e2e::describe(log[state.cut - 1]) : "none") + "):";
    for (const std::string& problem : problems) text += "\n    " + problem;
    if (std::getenv("TUNEBOX_E2E_KEEP_DIRS") != nullptr) {
      // The folder as rebuilt, before recover changed it, for a look at it.
      e2e::TempDir kept;
      if (e2e::writeFolder(kept.path(), files)) text += "\n    rebuilt folder kept in " + kept.path();
    }
    outcome.firstFailures.push_back(text);
  }
  return outcome;
}

std::string failuresText(const Outcome& outcome) {
  std::string text;
  for (const std::string& failure : outcome.firstFailures) text += "\n  " + failure;
  return text;
}

// The run is recorded twice, into a seeded catalogue and from an empty folder, each once
// for the cases that look at it (CTest runs each case on its own, which records only its
// own run).
class PowerLossJourney : public testing::TestWithParam<bool> {
 protected:
  static void TearDownTestSuite() {
    for (RecordedRun*& run : runs_) {
      delete run;
      run = nullptr;
    }
  }
  void SetUp() override {
    RecordedRun*& run = runs_[GetParam()];
    if (run == nullptr) {
      run = new RecordedRun;
      recordRun(std::clamp(stateBudget() / 250, 3, 60), GetParam(), run);
    }
    if (run->log.empty()) FAIL() << "the run under the recorder did not complete";
  }
  const RecordedRun& recorded() const { return *runs_[GetParam()]; }

  static RecordedRun* runs_[2];
};

RecordedRun* PowerLossJourney::runs_[2] = {nullptr, nullptr};

TEST_P(PowerLossJourney, EverySaveTheScreenReportedIsThereWhereverThePowerWent) {
  const RecordedRun& run = recorded();
  const auto cuts = e2e::syncCuts(run.log);
  // The run saved through journals and closed its tables: the log must show the syncs of
  // each save and the journals' end, or the states below would prove nothing.
  ASSERT_GT(cuts.size(), run.typed.size() * 4);
  EXPECT_TRUE(std::any_of(run.log.begin(), run.log.end(), [](const LoggedCall& call) {
    return call.kind == LoggedCall::Kind::kUnlink && call.name == "DISC.JNL";
  }));
  const Outcome outcome = checkStates(run, run.log, statesFor(cuts, stateBudget() / 2));
  EXPECT_EQ(outcome.failed, 0u) << outcome.failed << " of " << outcome.distinct
                                << " distinct folders fail:" << failuresText(outcome);
  std::printf("%zu states at %zu sync points, %zu distinct folders checked\n", outcome.looked,
              cuts.size(), outcome.distinct);
}

// The check finds a lost save: the same log rebuilt as if no sync had reached the disk
// loses the saves the screen reported once the run has reported one.
TEST_P(PowerLossJourney, ARebuildThatIgnoresTheSyncsIsCaughtLosingSaves) {
  const RecordedRun& run = recorded();
  std::vector<LoggedCall> unsynced;
  for (const LoggedCall& call : run.log) {
    if (call.kind != LoggedCall::Kind::kSync) unsynced.push_back(call);
  }
  // Before the tables are closed, which the folder then holds as the run found it.
  std::size_t beforeClose = 0;
  for (std::size_t i = 0; i < unsynced.size(); ++i) {
    if (unsynced[i].kind == LoggedCall::Kind::kMark &&
        unsynced[i].name == "saved " + std::to_string(run.typed.size() - 1))
      beforeClose = i + 1;
  }
  ASSERT_GT(beforeClose, 0u);
  const Outcome outcome =
      checkStates(run, unsynced, {{beforeClose, LossModel::kOnlySynced, 0}});
  EXPECT_EQ(outcome.failed, 1u);
  ASSERT_EQ(outcome.firstFailures.size(), 1u);
  const std::string lost = run.seeded
                               ? "no DISC row of disc " + std::to_string(run.typed[0].disc.discId())
                               : std::string("DISC.DB is missing");
  EXPECT_NE(outcome.firstFailures[0].find(lost), std::string::npos) << outcome.firstFailures[0];
}

INSTANTIATE_TEST_SUITE_P(Catalogues, PowerLossJourney, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "IntoASeededCatalogue" : "FromAnEmptyFolder";
                         });

}  // namespace
