// Saves that fail under the real program: a full disk from the start, a disk that fills
// while the operator types, a failing disk during a new disc's entry. The file layer's
// calls are failed by a small LD_PRELOAD shim (fault_shim.c) while a control file says so.
// Every typed disc must be either saved, as pxlib reads the tables back, or still on its
// screen with a status line that names it; none may pass for saved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/bindings.h"
#include "catalogue/table_store.h"
#include "tunebox_run.h"

namespace {

using e2e::Key;
using e2e::MadeDisc;
using e2e::Toc;
using e2e::TuneboxRun;
using e2e::VtermSession;

const std::string kDiskFull = "Not enough disk space to complete operation";
const std::string kDiskFailed = "General System error";

std::string notSaved(const Toc& disc, const std::string& why) {
  return "TUNEBOX: Disc " + std::to_string(disc.discId()) + " not saved: " + why;
}

std::string saved(const Toc& disc) {
  return "TUNEBOX: Disc " + std::to_string(disc.discId()) + " saved";
}

// A TRACK table in `dir` with every block number taken, made with 1 KiB blocks (which a
// Paradox table may have: the program makes 4 KiB ones) so that it takes 64 MiB, not 256.
// `rows` gets how many rows it holds.
void seedFullTrackTable(const std::string& dir, std::size_t* rows) {
  const ResultCode started = initTableStore();
  ASSERT_TRUE(started == kOk || started == 82) << started;  // 82: started already
  setTableStoreLocation(nullptr, dir.c_str());
  const char* names[kTrackFieldCount];
  const char* types[kTrackFieldCount];
  for (int i = 0; i < kTrackFieldCount; ++i) {
    names[i] = TrackFields[i].fieldName;
    types[i] = TrackFields[i].fieldType;
  }
  ASSERT_EQ(createTable("TRACK", kTrackFieldCount, names, types), kOk);
  {
    std::fstream header(dir + "/TRACK.DB", std::ios::in | std::ios::out | std::ios::binary);
    header.seekp(5);
    header.put(1);  // the block size in KiB, which an empty table can change
  }
  const FieldHandle key[] = {1, 2};
  ASSERT_EQ(addPrimaryKey("TRACK", 2, key, 0), kOk);
  TableHandle track = -1;
  RecordHandle record = -1;
  ASSERT_EQ(openTable("TRACK", 0, 0, &track), kOk);
  ASSERT_EQ(openRecordBuffer(track, &record), kOk);
  ResultCode code = kOk;
  *rows = 0;
  for (long row = 0; code == kOk; ++row) {
    ASSERT_EQ(putNumberValue(record, 1, static_cast<double>(1 + row / 20)), kOk);
    ASSERT_EQ(putNumberValue(record, 2, static_cast<double>(1 + row % 20)), kOk);
    code = appendRecord(track, record);
    if (code == kOk) ++*rows;
    if (row % 8192 == 8191) {
      ASSERT_EQ(saveAllChanges(), kOk);
    }
  }
  ASSERT_EQ(code, kTableFull);
  EXPECT_EQ(closeRecordBuffer(record), kOk);
  EXPECT_EQ(closeTable(track), kOk);
  setTableStoreLocation(nullptr, nullptr);
}

class FailedSaveJourney : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::canonical(catalogue_.path()).string();
    control_ = controlDir_.path() + "/fault";
  }

  // The program in the catalogue folder under the shim, the fault as the control file
  // stands when it starts.
  void start(const std::vector<Toc>& discs) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizers' runtime would refuse to run behind a library loaded before it.
    const std::string asanOptions =
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    run_ = std::make_unique<TuneboxRun>(
        folder_, discs,
        std::vector<std::pair<std::string, std::string>>{{"LD_PRELOAD", FAULT_SHIM},
                                                         {"FAULT_SHIM_FOLDER", folder_},
                                                         {"FAULT_SHIM_CONTROL", control_},
                                                         {"ASAN_OPTIONS", asanOptions}});
  }

  // Every call on the catalogue's files after the first `passing` fails with `error`.
  void fail(const std::string& error, int passing) {
    std::ofstream(control_) << error << ' ' << passing << '\n';
  }
  void clearFault() { std::filesystem::remove(control_); }

  VtermSession& s() { return run_->screen(); }
  std::string statusLine() {
    return e2e::trimmed(s().Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, e2e::kStatusLineCells));
  }
  bool statusLineReads(const std::string& text) {
    return s().WaitFor([&](const VtermSession&) { return statusLine() == text; });
  }
  std::string noteLine() {
    return e2e::trimmed(s().Text(e2e::kStatusNoteRow, e2e::kStatusLineColumn, e2e::kStatusLineCells));
  }
  // The disc's screen, still up after a key, with what was typed on it.
  bool stillOnScreen(const Toc& disc, const std::string& artist) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past a lone Esc's wait
    return s().WaitForIdle() && run_->waitForDiscScreen(disc.discId()) &&
           e2e::trimmed(run_->field(e2e::kArtistRow)) == artist;
  }
  // Ctrl-C on the empty drive, then the end of the run with status 0.
  bool endRun() {
    if (!run_->interruptWait()) return false;
    s().Key(Key::kEnter);
    return s().WaitForExit() && s().ExitStatus() == 0;
  }

  // The disc's DISC row, as pxlib reads it, holds these texts and its track count.
  void expectEntered(const Toc& disc, const std::string& artist, const std::string& title) {
    const e2e::DiscEntry entered = e2e::storedDisc(folder_, disc.discId());
    EXPECT_EQ(entered.artist, artist);
    EXPECT_EQ(entered.title, title);
    EXPECT_EQ(entered.tracks, disc.lastTrack);
  }

  // Every TRACK row belongs to a DISC row, and each disc has one row a track.
  void expectNoOrphanRows(const std::vector<Toc>& catalogued) {
    std::set<std::int32_t> discs;
    for (const e2e::DiscEntry& d : e2e::storedDiscs(folder_)) discs.insert(d.discId);
    for (const e2e::TrackEntry& t : e2e::storedTracks(folder_)) {
      EXPECT_EQ(discs.count(t.discId), 1u) << "a track row of disc " << t.discId << " alone";
    }
    std::size_t rows = 0;
    for (const Toc& disc : catalogued) rows += static_cast<std::size_t>(disc.lastTrack);
    EXPECT_EQ(e2e::storedTracks(folder_).size(), rows);
  }

  e2e::TempDir catalogue_;
  e2e::TempDir controlDir_;
  std::string folder_;
  std::string control_;
  std::unique_ptr<TuneboxRun> run_;
};

// A disk full before the run starts: the start says that nothing can be saved, before any
// disc is typed; each save then fails and keeps its disc until the operator leaves it or
// there is room, and the first save that lands says so.
TEST_F(FailedSaveJourney, FullDiskFromTheStartKeepsEachDiscUntilItIsSavedOrLeft) {
  const MadeDisc known(4, 1);
  const MadeDisc fresh(3, 2);
  e2e::seedCatalogue(folder_, {e2e::entryFor(known, "Seeded", "Entry")},
                     e2e::trackRowsFor(known, {"Old"}));
  fail("ENOSPC", 0);
  start({known, fresh});
  ASSERT_TRUE(run_->waitForDiscScreen(known.discId())) << run_->dump();
  // A known disc is loaded without a write: the start's message still stands.
  EXPECT_EQ(statusLine(), "TUNEBOX: Can't save into DISC: " + kDiskFull) << run_->dump();

  const std::string typed = "Typed";
  ASSERT_TRUE(run_->typeField(typed, e2e::kArtistRow, e2e::kDiscFieldColumn)) << run_->dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(statusLineReads(notSaved(known, kDiskFull))) << run_->dump();
  ASSERT_TRUE(stillOnScreen(known, typed)) << run_->dump();
  s().Key(Key::kEscape);  // again, and the disk is still full
  ASSERT_TRUE(stillOnScreen(known, typed)) << run_->dump();
  EXPECT_EQ(statusLine(), notSaved(known, kDiskFull));
  s().Key(Key::kF10);  // the operator gives it up: said beside the next disc

  ASSERT_TRUE(run_->waitForDiscScreen(fresh.discId())) << run_->dump();
  ASSERT_TRUE(statusLineReads(notSaved(fresh, kDiskFull))) << run_->dump();
  EXPECT_EQ(noteLine(), "TUNEBOX: the Artist typed was not saved");
  ASSERT_TRUE(run_->typeArtistAndTitle("New", "Disc")) << run_->dump();
  clearFault();
  s().Key(Key::kEscape);
  ASSERT_TRUE(statusLineReads(saved(fresh))) << run_->dump();
  ASSERT_TRUE(endRun()) << run_->dump();

  expectEntered(known, "Seeded", "Entry");
  expectEntered(fresh, "New", "Disc");
  expectNoOrphanRows({known, fresh});
}

// The disk fills in the middle of a save: part of it may have landed, none of it passes for
// saved; the typed texts stay on the screens, and the save after room is made lands whole.
TEST_F(FailedSaveJourney, DiskThatFillsMidSaveKeepsTheDiscAndItsTrackTitles) {
  const MadeDisc first(3, 1);
  const MadeDisc second(5, 2);
  const MadeDisc third(2, 3);
  start({first, second, third});
  ASSERT_TRUE(run_->waitForDiscScreen(first.discId())) << run_->dump();
  ASSERT_TRUE(run_->typeArtistAndTitle("Alpha", "One")) << run_->dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(run_->waitForDiscScreen(second.discId())) << run_->dump();
  ASSERT_TRUE(run_->typeArtistAndTitle("Beta", "Two")) << run_->dump();
  ASSERT_TRUE(run_->typeTrackTitles({"Intro", "Song"})) << run_->dump();
  fail("ENOSPC", 3);  // the DISC row's save lands, a track row's does not
  s().Key(Key::kEscape);
  ASSERT_TRUE(statusLineReads(notSaved(second, kDiskFull))) << run_->dump();
  ASSERT_TRUE(stillOnScreen(second, "Beta")) << run_->dump();
  std::vector<std::string> titles;
  ASSERT_TRUE(run_->readTrackTitles(2, &titles)) << run_->dump();
  EXPECT_EQ(titles, (std::vector<std::string>{"Intro", "Song"}));
  clearFault();
  s().Key(Key::kEscape);
  ASSERT_TRUE(run_->waitForDiscScreen(third.discId())) << run_->dump();
  ASSERT_TRUE(statusLineReads(saved(second))) << run_->dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(endRun()) << run_->dump();

  expectEntered(first, "Alpha", "One");
  expectEntered(second, "Beta", "Two");
  EXPECT_EQ(e2e::storedTrackTitles(folder_, second.discId()),
            (std::vector<std::string>{"Intro", "Song", "", "", ""}));
  expectNoOrphanRows({first, second, third});
}

// A failing disk part-way through a new disc's entry: some of its track rows may have
// landed without its DISC row. The disc is not shown as catalogued; Esc while the disk still
// fails saves nothing; Esc after the fault is cleared enters and saves it whole, and no track
// row is left without its disc.
TEST_F(FailedSaveJourney, DiskFailureDuringANewDiscsEntryKeepsItUntilEscSavesItWhole) {
  const MadeDisc first(3, 1);
  const MadeDisc second(6, 2);
  start({first, second});
  ASSERT_TRUE(run_->waitForDiscScreen(first.discId())) << run_->dump();
  fail("EIO", 4);  // two track rows of the next disc land, then the disk fails
  s().Key(Key::kF10);
  ASSERT_TRUE(run_->waitForDiscScreen(second.discId())) << run_->dump();
  ASSERT_TRUE(statusLineReads(notSaved(second, kDiskFailed))) << run_->dump();
  ASSERT_TRUE(run_->typeArtistAndTitle("Gamma", "Three")) << run_->dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(stillOnScreen(second, "Gamma")) << run_->dump();
  EXPECT_EQ(statusLine(), notSaved(second, kDiskFailed));
  clearFault();
  s().Key(Key::kEscape);
  ASSERT_TRUE(statusLineReads(saved(second))) << run_->dump();
  ASSERT_TRUE(endRun()) << run_->dump();

  expectEntered(second, "Gamma", "Three");
  expectNoOrphanRows({first, second});
}

// TRACK with every block taken: the disc stays, its message names the table and says how
// to see its size, and nothing of it reaches the tables.
TEST_F(FailedSaveJourney, FullTrackTableKeepsTheDiscAndNamesTheTable) {
  const MadeDisc fresh(4, 1);
  e2e::seedCatalogue(folder_, {}, {});
  std::filesystem::remove(folder_ + "/TRACK.DB");
  std::filesystem::remove(folder_ + "/TRACK.PX");
  std::size_t rows = 0;
  seedFullTrackTable(folder_, &rows);
  if (HasFatalFailure()) return;
  start({fresh});
  ASSERT_TRUE(run_->waitForDiscScreen(fresh.discId())) << run_->dump();
  ASSERT_TRUE(statusLineReads(notSaved(fresh, "Table TRACK is full"))) << run_->dump();
  EXPECT_EQ(e2e::trimmed(s().Text(e2e::kStatusHintRow, e2e::kStatusLineColumn,
                                  e2e::kStatusLineCells)),
            "TRACK has all the blocks a table can have: see tunebox-table info TRACK.DB");
  ASSERT_TRUE(run_->typeArtistAndTitle("Delta", "Four")) << run_->dump();
  s().Key(Key::kEscape);
  ASSERT_TRUE(stillOnScreen(fresh, "Delta")) << run_->dump();
  EXPECT_EQ(statusLine(), notSaved(fresh, "Table TRACK is full"));
  s().Key(Key::kF10);
  ASSERT_TRUE(s().WaitFor([&](const VtermSession&) {
    return noteLine() == "TUNEBOX: the Artist and Title typed were not saved";
  })) << run_->dump();
  ASSERT_TRUE(endRun()) << run_->dump();

  EXPECT_TRUE(e2e::storedDiscs(folder_).empty());
  EXPECT_EQ(e2e::storedTracks(folder_).size(), rows);
}

}  // namespace
