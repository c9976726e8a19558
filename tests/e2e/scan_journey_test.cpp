// The road of the discs through the real program: real tables of contents in a disc list,
// an operator at an 80 x 25 terminal, and the tables read back afterwards through pxlib.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/table_store.h"
#include "disc_tocs.h"
#include "platform/paradox/file_layer.h"
#include "platform/paradox/journal.h"
#include "platform/paradox/table_test_support.h"
#include "screen_geometry.h"
#include "tunebox_run.h"

namespace {

using e2e::Catalogue;
using e2e::readCatalogue;
using e2e::Toc;
using e2e::TuneboxRun;

// ---- Fixtures ------------------------------------------------------------------------------

class ScanJourney : public testing::Test {
 protected:
  void SetUp() override {
    tocs_ = e2e::realTocs();
    ASSERT_GE(tocs_.size(), 40u) << "the real discs of tests/data/tocs.txt";
    today_ = e2e::todayDayNumber();
  }

  // A dozen real discs of different shapes: 22, 3, 10, 9, 13, 11, 8, 14, 10, 7, 12 and
  // 21 tracks, one whose first track starts late.
  std::vector<Toc> dozen() const {
    std::vector<Toc> discs;
    for (int line : {1, 2, 3, 4, 5, 6, 11, 16, 19, 24, 31, 37}) discs.push_back(tocs_[line - 1]);
    return discs;
  }
  // The same lead-out as `toc` with other track starts: another pressing, the same Disc ID.
  static Toc sameLeadOut(const Toc& toc) {
    Toc other = toc;
    other.starts[1] += 75;
    other.line = std::to_string(other.firstTrack) + " " + std::to_string(other.lastTrack) + " " +
                 std::to_string(other.leadOut);
    for (std::int64_t start : other.starts) other.line += " " + std::to_string(start);
    return other;
  }
  // A disc of `tracks` tracks of 40 seconds each.
  static Toc madeUpDisc(int tracks, int extraFrames = 0) {
    std::string line =
        "1 " + std::to_string(tracks) + " " + std::to_string(150 + tracks * 3000 + extraFrames);
    for (int t = 0; t < tracks; ++t) line += " " + std::to_string(150 + t * 3000);
    return e2e::parseToc(line);
  }

  std::vector<Toc> tocs_;
  long today_ = 0;
  e2e::TempDir dir_;
};

std::vector<std::string> titlesFor(int disc, int count) {
  std::vector<std::string> titles;
  for (int t = 1; t <= count; ++t) {
    titles.push_back("Song " + std::to_string(disc) + "." + std::to_string(t));
  }
  return titles;
}

// ---- Journeys ------------------------------------------------------------------------------

TEST_F(ScanJourney, ADozenDiscsAreEnteredTypedAndSaved) {
  const std::vector<Toc> discs = dozen();
  TuneboxRun run(dir_.path(), discs);
  auto& s = run.screen();
  for (std::size_t k = 0; k < discs.size(); ++k) {
    const Toc& toc = discs[k];
    ASSERT_TRUE(run.waitForDiscScreen(toc.discId())) << "disc " << k << s.Dump();
    // The disc was entered before its screen showed.
    EXPECT_EQ(run.field(e2e::kTracksRow, 15), std::to_string(toc.lastTrack));
    EXPECT_EQ(run.field(e2e::kMinRow, 15), std::to_string(toc.totalTime().minutes));
    EXPECT_EQ(run.field(e2e::kSecRow, 15), std::to_string(toc.totalTime().seconds));
    if (k + 1 == discs.size()) break;
    const int n = static_cast<int>(k) + 1;
    ASSERT_TRUE(run.typeArtistAndTitle("Artist " + std::to_string(n), "Title " + std::to_string(n)))
        << s.Dump();
    ASSERT_TRUE(run.typeTrackTitles(titlesFor(n, std::min(3, toc.lastTrack)))) << s.Dump();
    s.Key(e2e::Key::kEscape);
  }
  s.Key(e2e::Key::kF3);  // the last disc leaves unsaved, catalogued blank
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0) << s.Dump();

  const auto c = readCatalogue(dir_.path());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->disc.rows.size(), discs.size());
  std::size_t trackCount = 0;
  for (std::size_t k = 0; k < discs.size(); ++k) {
    const Toc& toc = discs[k];
    const std::int32_t id = toc.discId();
    trackCount += static_cast<std::size_t>(toc.lastTrack);
    e2e::expectEnteredAsTheDriveGivesIt(*c, toc, today_);
    const int n = static_cast<int>(k) + 1;
    const bool typed = k + 1 < discs.size();
    EXPECT_EQ(c->artist(id), typed ? "Artist " + std::to_string(n) : "");
    EXPECT_EQ(c->title(id), typed ? "Title " + std::to_string(n) : "");
    std::vector<std::string> expected(static_cast<std::size_t>(toc.lastTrack));
    if (typed) {
      const auto typedTitles = titlesFor(n, std::min(3, toc.lastTrack));
      std::copy(typedTitles.begin(), typedTitles.end(), expected.begin());
    }
    EXPECT_EQ(c->trackTitles(id), expected) << id;
  }
  EXPECT_EQ(c->track.rows.size(), trackCount);
  // Walked in key order: Disc ID, then Track ID.
  for (std::size_t r = 1; r < c->disc.rows.size(); ++r) {
    EXPECT_LT(c->disc.at(r - 1, "Disc ID").number, c->disc.at(r, "Disc ID").number);
  }
}

TEST_F(ScanJourney, AKnownDiscComesBackWithWhatWasTyped) {
  const Toc a = tocs_[2];  // 10 tracks
  const Toc b = tocs_[3];
  const Toc c = tocs_[4];
  const Toc aOther = sameLeadOut(a);
  ASSERT_EQ(aOther.discId(), a.discId());
  ASSERT_NE(aOther.trackFrames(1), a.trackFrames(1));
  TuneboxRun run(dir_.path(), {a, b, a, c, aOther});
  auto& s = run.screen();

  ASSERT_TRUE(run.waitForDiscScreen(a.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Known Artist", "Known Title"));
  ASSERT_TRUE(run.typeTrackTitles({"First Song", "Second Song"}));
  s.Key(e2e::Key::kEscape);

  ASSERT_TRUE(run.waitForDiscScreen(b.discId())) << s.Dump();
  s.Key(e2e::Key::kEscape);

  // a again, then (after c) the other pressing with a's lead-out: both are a's entry.
  for (int visit = 0; visit < 2; ++visit) {
    if (visit == 1) {
      ASSERT_TRUE(run.waitForDiscScreen(c.discId())) << s.Dump();
      s.Key(e2e::Key::kF10);
    }
    ASSERT_TRUE(run.waitForDiscScreen(aOther.discId())) << s.Dump();
    EXPECT_EQ(run.field(e2e::kArtistRow), "Known Artist");
    EXPECT_EQ(run.field(e2e::kTitleRow), "Known Title");
    std::vector<std::string> titles;
    ASSERT_TRUE(run.readTrackTitles(3, &titles)) << s.Dump();
    EXPECT_EQ(titles, (std::vector<std::string>{"First Song", "Second Song", ""}));
    s.Key(e2e::Key::kF10);
  }
  ASSERT_TRUE(run.interruptWait()) << s.Dump();  // the drive is empty now
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->disc.rows.size(), 3u);  // a and aOther are one entry
  EXPECT_EQ(cat->trackRows(a.discId()).size(), 10u);
  EXPECT_EQ(cat->artist(a.discId()), "Known Artist");
}

// A disc whose first track is 3 has tracks 3, 4 and 5 only: three TRACK rows and three rows
// on the track screen, numbered as the disc numbers them, and its DISC row's Tracks is its
// last track number. Its titles come back with it.
TEST_F(ScanJourney, ADiscWhoseFirstTrackIsAboveOneHasRowsOfItsOwnTracksOnly) {
  const Toc disc = e2e::parseToc("3 5 13650 150 4650 9150");
  TuneboxRun run(dir_.path(), {disc, disc});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
  EXPECT_EQ(e2e::trimmed(run.field(e2e::kTracksRow, e2e::kFigureFieldCells)), "5");
  ASSERT_TRUE(run.openTrackScreen()) << s.Dump();
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(e2e::trimmed(s.Text(e2e::trackRow(row), e2e::kTrackNumberColumn, 2)),
              std::to_string(row + 2))
        << s.Dump();
  }
  EXPECT_EQ(e2e::trimmed(s.Row(e2e::trackRow(4))).find("4"), std::string::npos) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.typeTrackTitles({"Third", "Fourth", "Fifth"})) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();  // the same disc again
  std::vector<std::string> titles;
  ASSERT_TRUE(run.readTrackTitles(3, &titles)) << s.Dump();
  EXPECT_EQ(titles, (std::vector<std::string>{"Third", "Fourth", "Fifth"}));
  ASSERT_TRUE(run.quit()) << s.Dump();

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  const auto rows = cat->trackRows(disc.discId());
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(cat->track.at(rows[i], "Track ID").number, static_cast<double>(3 + i));
    EXPECT_EQ(cat->track.at(rows[i], "Min").integer, 1);
  }
  EXPECT_EQ(cat->trackTitles(disc.discId()), (std::vector<std::string>{"Third", "Fourth", "Fifth"}));
  EXPECT_EQ(cat->disc.at(static_cast<std::size_t>(cat->discRow(disc.discId())), "Tracks").integer,
            5);
}

// What each command of the disc screen leaves in the tables, for a new disc on which the
// operator typed an artist, a title and a first track title.
TEST_F(ScanJourney, EachCommandSavesOrLeavesTheTypedTexts) {
  struct Case {
    const char* name;
    std::function<void(e2e::VtermSession&)> press;
    bool saved;
  };
  const Case cases[] = {
      {"Esc", [](e2e::VtermSession& s) { s.Key(e2e::Key::kEscape); }, true},
      {"Ctrl-C on the screen", [](e2e::VtermSession& s) { s.Char('c', e2e::kCtrl); }, true},
      {"right button", [](e2e::VtermSession& s) { s.Click(10, 30, 3); }, true},
      {"Ctrl-K Ctrl-D",
       [](e2e::VtermSession& s) {
         s.Char('k', e2e::kCtrl);
         s.Char('d', e2e::kCtrl);
       },
       false},
      {"F10", [](e2e::VtermSession& s) { s.Key(e2e::Key::kF10); }, false},
  };
  const Toc disc = tocs_[10];  // 8 tracks
  const Toc next = tocs_[11];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempDir dir;
    TuneboxRun run(dir.path(), {disc, next});
    auto& s = run.screen();
    ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
    ASSERT_TRUE(run.typeArtistAndTitle("Typed Artist", "Typed Title"));
    ASSERT_TRUE(run.typeTrackTitles({"Typed Song"}));
    c.press(s);
    ASSERT_TRUE(run.waitForDiscScreen(next.discId())) << s.Dump();
    s.Key(e2e::Key::kF3);
    ASSERT_TRUE(run.waitForFinished()) << s.Dump();
    ASSERT_EQ(run.pressKeyAndExit(), 0);

    const auto cat = readCatalogue(dir.path());
    ASSERT_TRUE(cat);
    expectEnteredAsTheDriveGivesIt(*cat, disc, today_);
    EXPECT_EQ(cat->artist(disc.discId()), c.saved ? "Typed Artist" : "");
    EXPECT_EQ(cat->title(disc.discId()), c.saved ? "Typed Title" : "");
    std::vector<std::string> titles(8);
    if (c.saved) titles[0] = "Typed Song";
    EXPECT_EQ(cat->trackTitles(disc.discId()), titles);
    expectEnteredAsTheDriveGivesIt(*cat, next, today_);
  }
}

TEST_F(ScanJourney, QuitEndsTheRunAfterTheDiscIsEjected) {
  const Toc first = tocs_[5];
  const Toc second = tocs_[6];
  TuneboxRun run(dir_.path(), {first, second});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(first.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Not Saved", "Not Saved Either"));
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  ASSERT_EQ(cat->disc.rows.size(), 1u);  // the second disc was never read
  expectEnteredAsTheDriveGivesIt(*cat, first, today_);
  EXPECT_EQ(cat->artist(first.discId()), "");
}

// Two catalogued discs, `from` with titled tracks, then `onto` in the drive: the operator
// types the artist of `from`, searches, and picks its entry.
struct PickCase {
  const char* name;
  int fromTracks;
  int ontoTracks;
};

class PickJourney : public ScanJourney, public testing::WithParamInterface<PickCase> {};

TEST_P(PickJourney, PickedEntryMovesOntoTheDiscInTheDrive) {
  const PickCase p = GetParam();
  const Toc from = madeUpDisc(p.fromTracks);
  const Toc onto = madeUpDisc(p.ontoTracks, 1);
  ASSERT_NE(from.discId(), onto.discId());
  TuneboxRun run(dir_.path(), {from, onto});
  auto& s = run.screen();

  ASSERT_TRUE(run.waitForDiscScreen(from.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Pick Artist", "Picked Title"));
  std::vector<std::string> fromTitles = titlesFor(1, p.fromTracks);
  ASSERT_TRUE(run.typeTrackTitles(std::vector<std::string>(
      fromTitles.begin(), fromTitles.begin() + std::min(p.fromTracks, 14))));
  s.Key(e2e::Key::kEscape);

  ASSERT_TRUE(run.waitForDiscScreen(onto.discId())) << s.Dump();
  ASSERT_TRUE(run.pickEntry("Pick Artist", "Picked Title")) << s.Dump();
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->discRow(from.discId()), -1);
  const int ontoRow = cat->discRow(onto.discId());
  ASSERT_GE(ontoRow, 0);
  EXPECT_EQ(cat->disc.at(static_cast<std::size_t>(ontoRow), "Tracks").integer, onto.lastTrack);
  EXPECT_EQ(cat->artist(onto.discId()), "Pick Artist");
  EXPECT_EQ(cat->title(onto.discId()), "Picked Title");
  const int moved = std::min(p.fromTracks, p.ontoTracks);
  std::vector<std::string> movedTitles(fromTitles.begin(), fromTitles.begin() + moved);
  EXPECT_EQ(cat->trackTitles(onto.discId()), movedTitles);
  // Rows the disc in the drive has no slot for go with the old Disc ID: none keeps it.
  EXPECT_TRUE(cat->trackRows(from.discId()).empty());
  const auto rows = cat->trackRows(onto.discId());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(cat->track.at(rows[i], "Min").integer, onto.trackLength(int(i) + 1).minutes);
    EXPECT_EQ(cat->track.at(rows[i], "Sec").integer, onto.trackLength(int(i) + 1).seconds);
  }
}

INSTANTIATE_TEST_SUITE_P(TrackCounts, PickJourney,
                         testing::Values(PickCase{"TenOntoTwelve", 10, 12},
                                         PickCase{"TwelveOntoTen", 12, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanJourney, PickingTheDrivesOwnEntryOnlySaves) {
  const Toc disc = tocs_[2];  // 10 tracks
  TuneboxRun run(dir_.path(), {disc, disc});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Self Artist", "Self Title"));
  ASSERT_TRUE(run.typeTrackTitles({"Own Song"}));
  s.Key(e2e::Key::kEscape);

  // The same disc again: loaded, then its own entry is picked after a new title is typed.
  ASSERT_TRUE(s.WaitFor([&](const e2e::VtermSession& t) {
    return t.Text(e2e::kArtistRow, e2e::kDiscFieldColumn, 11) == "Self Artist" &&
           t.CursorRow() == e2e::kArtistRow;
  })) << s.Dump();
  s.Key(e2e::Key::kEnter);
  ASSERT_TRUE(
      s.WaitFor([](const e2e::VtermSession& t) { return t.CursorRow() == e2e::kTitleRow; }));
  ASSERT_TRUE(run.typeField("Retyped Title", e2e::kTitleRow, e2e::kDiscFieldColumn));
  s.Key(e2e::Key::kUp);
  ASSERT_TRUE(
      s.WaitFor([](const e2e::VtermSession& t) { return t.CursorRow() == e2e::kArtistRow; }));
  ASSERT_TRUE(run.searchShowing("Self Title")) << s.Dump();
  s.Key(e2e::Key::kEnter);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  ASSERT_EQ(cat->disc.rows.size(), 1u);
  expectEnteredAsTheDriveGivesIt(*cat, disc, today_);
  EXPECT_EQ(cat->artist(disc.discId()), "Self Artist");
  EXPECT_EQ(cat->title(disc.discId()), "Retyped Title");
  std::vector<std::string> titles(10);
  titles[0] = "Own Song";
  EXPECT_EQ(cat->trackTitles(disc.discId()), titles);
}

TEST_F(ScanJourney, CtrlCWhileWaitingEndsTheRunWithEverySaveKept) {
  const std::vector<Toc> discs = {tocs_[0], tocs_[1], tocs_[2]};
  TuneboxRun run(dir_.path(), discs);
  auto& s = run.screen();
  for (std::size_t k = 0; k < discs.size(); ++k) {
    ASSERT_TRUE(run.waitForDiscScreen(discs[k].discId())) << s.Dump();
    ASSERT_TRUE(run.typeArtistAndTitle("Saved " + std::to_string(k), "Kept"));
    s.Key(e2e::Key::kEscape);
  }
  // The drive is empty now and the program polls it: measure how busy that keeps it.
  ASSERT_TRUE(s.WaitFor([](const e2e::VtermSession& t) {
    return t.Row(e2e::kDiscHeaderRow).find("DISC INFORMATION") == std::string::npos;
  })) << s.Dump();
  const pid_t pid = run.pid();
  if (pid > 0) {
    const double before = e2e::processorSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));  // a measuring window, not a wait
    const double used = e2e::processorSeconds(pid) - before;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = 100.0 * used / wall;
    RecordProperty("waiting_processor_percent", std::to_string(share));
    std::printf("processor while waiting for a disc: %.2f s in %.2f s (%.1f %%)\n", used, wall,
                share);
  }
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  for (std::size_t k = 0; k < discs.size(); ++k) {
    EXPECT_EQ(cat->artist(discs[k].discId()), "Saved " + std::to_string(k));
  }
}

TEST_F(ScanJourney, KeysTypedBeforeTheNextScreenReachIt) {
  const Toc first = tocs_[0];
  const Toc second = tocs_[1];
  TuneboxRun run(dir_.path(), {first, second});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(first.discId())) << s.Dump();
  // Esc and, at once, the next disc's artist: typed while the disc is saved, ejected and
  // the drive polled for the next one.
  s.Key(e2e::Key::kEscape);
  s.Type("Typed Ahead");
  ASSERT_TRUE(s.WaitFor([&](const e2e::VtermSession& t) {
    return e2e::trimmed(t.Text(e2e::kDiscIdRow, e2e::kDiscFieldColumn, 15)) ==
               std::to_string(second.discId()) &&
           e2e::trimmed(t.Text(e2e::kArtistRow, e2e::kDiscFieldColumn, 24)) == "Typed Ahead";
  })) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->artist(second.discId()), "Typed Ahead");
}

TEST_F(ScanJourney, TerminationDuringASaveKeepsEveryCompletedSave) {
  const Toc first = tocs_[4];
  const Toc big = madeUpDisc(99);  // 99 track rows to save
  TuneboxRun run(dir_.path(), {first, big, tocs_[5]});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(first.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Before", "The Signal"));
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(big.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("During", "The Save"));
  ASSERT_TRUE(run.typeTrackTitles(titlesFor(2, 14)));
  s.Char('c', e2e::kCtrl);  // Ctrl-C on the screen saves, like Esc
  s.Signal(SIGTERM);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 128 + SIGTERM);
  EXPECT_FALSE(s.AltScreen());

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->artist(first.discId()), "Before");
  expectEnteredAsTheDriveGivesIt(*cat, big, today_);
  // The save under way either finished or never began: never half of it.
  const bool saved = cat->artist(big.discId()) == "During";
  std::vector<std::string> titles(99);
  if (saved) {
    const auto typed = titlesFor(2, 14);
    std::copy(typed.begin(), typed.end(), titles.begin());
  }
  EXPECT_EQ(cat->trackTitles(big.discId()), titles);
  std::printf("SIGTERM came %s the save\n", saved ? "during or after" : "before");
}

// Removes every TRACK row of the disc through the program's own table store, as a catalogue
// that lost a disc's tracks would look.
void dropTrackRows(const std::string& dir, std::int32_t discId) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  static bool started = false;
  if (!started) {
    const ResultCode code = initTableStore();
    ASSERT_TRUE(code == kOk || code == 82) << code;
    started = true;
  }
  TableHandle track = 0;
  RecordHandle record = 0;
  ASSERT_EQ(openTable("TRACK", 0, 0, &track), kOk);
  ASSERT_EQ(openRecordBuffer(track, &record), kOk);
  ASSERT_EQ(putNumberValue(record, 1, discId), kOk);
  int dropped = 0;
  while (searchByKey(track, record, 1, SearchFirst) == kOk) {
    ASSERT_EQ(deleteCurrentRecord(track), kOk);
    ASSERT_EQ(putNumberValue(record, 1, discId), kOk);
    ++dropped;
  }
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(saveAllChanges(), kOk);
  EXPECT_EQ(closeRecordBuffer(record), kOk);
  EXPECT_EQ(closeTable(track), kOk);
  std::filesystem::current_path(previous);
}

TEST_F(ScanJourney, PurgeRemovesOnlyDiscsWithoutTracks) {
  const Toc a = tocs_[0], b = tocs_[1], c = tocs_[2], d = tocs_[3];
  {
    TuneboxRun run(dir_.path(), {a, b, c});
    auto& s = run.screen();
    for (const Toc& toc : {a, b, c}) {
      ASSERT_TRUE(run.waitForDiscScreen(toc.discId())) << s.Dump();
      ASSERT_TRUE(run.typeField("Kept", e2e::kArtistRow, e2e::kDiscFieldColumn));
      s.Key(e2e::Key::kEscape);
    }
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    ASSERT_EQ(run.pressKeyAndExit(), 0);
  }
  dropTrackRows(dir_.path(), b.discId());

  TuneboxRun run(dir_.path(), {d});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(d.discId())) << s.Dump();
  s.Key(e2e::Key::kF8);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->disc.rows.size(), 3u);
  EXPECT_EQ(cat->discRow(b.discId()), -1);
  for (const Toc& toc : {a, c, d}) expectEnteredAsTheDriveGivesIt(*cat, toc, today_);
  EXPECT_EQ(cat->artist(a.discId()), "Kept");
}

TEST_F(ScanJourney, PrintingSendsTheCatalogueToThePrinterAndLeavesNoPrintTable) {
  e2e::TempDir printerDir;
  const std::string printer = printerDir.path() + "/printout.pcl";
  const Toc a = tocs_[0], b = tocs_[1];
  TuneboxRun run(dir_.path(), {a, b}, {{"TUNEBOX_PRINTER", printer}});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(a.discId())) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Printed Artist", "Printed Title"));
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.waitForDiscScreen(b.discId())) << s.Dump();
  s.Key(e2e::Key::kF9);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  std::ifstream in(printer, std::ios::binary);
  const std::string printout((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(printout.find("Printed Artist"), std::string::npos);
  EXPECT_NE(printout.find("\x1b*p"), std::string::npos);  // PCL cursor positioning
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/PRINT.DB"));
  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->disc.rows.size(), 2u);
}

// ---- Faults a collector meets: a killed entry, an adoption, a damaged index -------------

// Runs `work` with the table store on the tables of `dir`, as another program would.
template <typename Work>
void withTables(const std::string& dir, Work work) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const ResultCode started = initTableStore();
  EXPECT_TRUE(started == kOk || started == 82) << started;
  work();
  std::filesystem::current_path(previous);
}

// The saves a table's journal holds, as its next open would replay them; 0 without one.
std::size_t committedSaves(const std::string& path) {
  std::unique_ptr<paradox::File> file;
  if (paradox::posixFileSystem().open(path, paradox::OpenMode::ReadOnly, &file) !=
      paradox::IoResult::Ok) {
    return 0;
  }
  std::uint64_t size = 0;
  if (file->size(&size) != paradox::IoResult::Ok) return 0;
  paradox::journal::Header header;
  bool found = false;
  for (std::uint64_t at : paradox::journal::kSlotOffsets) {
    std::uint8_t slot[paradox::journal::kSlotBytes] = {};
    std::size_t got = 0;
    paradox::journal::Header candidate;
    if (file->read(at, slot, sizeof slot, &got) == paradox::IoResult::Ok && got == sizeof slot &&
        paradox::journal::decodeHeader(slot, &candidate) &&
        (!found || candidate.slotSequence > header.slotSequence)) {
      header = candidate;
      found = true;
    }
  }
  paradox::journal::Scan scan;
  if (!found ||
      paradox::journal::scanFrames(*file, size, header, false, &scan) != paradox::IoResult::Ok) {
    return 0;
  }
  return scan.committed;
}

// Track rows of `discId` in TRACK, and whether DISC has its row, as the engine reads them
// (it folds in what a killed run left in the journals).
void countEntry(const std::string& dir, std::int32_t discId, int* trackRows, bool* discRow) {
  withTables(dir, [&] {
    TableHandle disc = 0, track = 0;
    RecordHandle discRecord = 0, trackRecord = 0;
    ASSERT_EQ(openTable("DISC", 0, 0, &disc), kOk);
    ASSERT_EQ(openRecordBuffer(disc, &discRecord), kOk);
    ASSERT_EQ(putNumberValue(discRecord, 1, discId), kOk);
    *discRow = searchByKey(disc, discRecord, 1, SearchFirst) == kOk;
    ASSERT_EQ(openTable("TRACK", 0, 0, &track), kOk);
    ASSERT_EQ(openRecordBuffer(track, &trackRecord), kOk);
    ASSERT_EQ(putNumberValue(trackRecord, 1, discId), kOk);
    *trackRows = 0;
    for (SearchMode mode = SearchFirst; searchByKey(track, trackRecord, 1, mode) == kOk;
         mode = SearchNext) {
      ++*trackRows;
    }
    EXPECT_EQ(closeTable(track), kOk);
    EXPECT_EQ(closeTable(disc), kOk);
  });
}

// TRACK rows of a Disc ID that DISC does not hold, as an older program left them.
void addTrackRowsWithoutDisc(const std::string& dir, std::int32_t discId, int count) {
  withTables(dir, [&] {
    TableHandle track = 0;
    RecordHandle record = 0;
    ASSERT_EQ(openTable("TRACK", 0, 0, &track), kOk);
    ASSERT_EQ(openRecordBuffer(track, &record), kOk);
    for (int t = 1; t <= count; ++t) {
      ASSERT_EQ(clearRecordBuffer(record), kOk);
      ASSERT_EQ(putNumberValue(record, 1, discId), kOk);
      ASSERT_EQ(putNumberValue(record, 2, t), kOk);
      ASSERT_EQ(putTextValue(record, 3, "left over"), kOk);
      ASSERT_EQ(appendRecord(track, record), kOk);
    }
    EXPECT_EQ(saveAllChanges(), kOk);
    EXPECT_EQ(closeTable(track), kOk);
  });
}

bool statusLineShows(const e2e::VtermSession& s, const std::string& text) {
  return s.Row(e2e::kStatusLineRow).find(text) != std::string::npos;
}

// A 99-track disc is entered a track row at a time; the program is killed after some of
// them and before the disc's DISC row. When the disc comes back it is entered whole, and
// what is typed for it is saved.
TEST_F(ScanJourney, AnEntryKilledBeforeItsDiscRowIsEnteredWholeWhenTheDiscComesBack) {
  const Toc disc = madeUpDisc(99);
  std::string dir;
  int leftRows = 0;
  bool discRow = true;
  // The kill must land between the first track row and the DISC row; a run that got
  // further is tried again in a fresh directory.
  for (int attempt = 0; attempt < 6 && (leftRows == 0 || discRow); ++attempt) {
    dir = dir_.path() + "/attempt" + std::to_string(attempt);
    std::filesystem::create_directory(dir);
    TuneboxRun run(dir, {disc});
    auto& s = run.screen();
    // A save is committed once its frame is in the table's journal. Keying the new table
    // commits one save in a journal of its own, which its close removes; two saves are
    // rows of the entry.
    const std::string trackJournal = dir + "/TRACK.JNL";
    auto rowsWritten = [&] { return committedSaves(trackJournal) >= 2; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!rowsWritten() && std::chrono::steady_clock::now() < deadline) {
      s.WaitFor([](const e2e::VtermSession&) { return false; }, 1);
    }
    ASSERT_TRUE(rowsWritten()) << s.Dump();
    s.Signal(SIGKILL);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    countEntry(dir, disc.discId(), &leftRows, &discRow);
  }
  ASSERT_GT(leftRows, 0);
  ASSERT_FALSE(discRow) << "the kill never came before the DISC row";
  ASSERT_LT(leftRows, 99);

  TuneboxRun run(dir, {disc});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
  EXPECT_FALSE(statusLineShows(s, "Key violation")) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Back Again", "Whole This Time")) << s.Dump();
  ASSERT_TRUE(run.typeTrackTitles(titlesFor(1, 3))) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto cat = readCatalogue(dir);
  ASSERT_TRUE(cat);
  expectEnteredAsTheDriveGivesIt(*cat, disc, today_);
  EXPECT_EQ(cat->artist(disc.discId()), "Back Again");
  EXPECT_EQ(cat->title(disc.discId()), "Whole This Time");
  std::vector<std::string> titles = titlesFor(1, 3);
  titles.resize(99);
  EXPECT_EQ(cat->trackTitles(disc.discId()), titles);
}

// A 22-track entry picked for a 3-track disc: rows 4 to 22 go with its old Disc ID, so
// the 22-track disc is entered afresh when it comes again, and what is typed is saved.
TEST_F(ScanJourney, AnAdoptedEntryLeavesNoRowsBehindForItsOldDisc) {
  const Toc from = tocs_[0], onto = tocs_[1];
  ASSERT_EQ(from.lastTrack, 22);
  ASSERT_EQ(onto.lastTrack, 3);
  const std::vector<std::string> fromTitles = titlesFor(1, 14);
  {
    TuneboxRun run(dir_.path(), {from, onto});
    auto& s = run.screen();
    ASSERT_TRUE(run.waitForDiscScreen(from.discId())) << s.Dump();
    ASSERT_TRUE(run.typeArtistAndTitle("Adopt Artist", "Adopted Title"));
    ASSERT_TRUE(run.typeTrackTitles(fromTitles)) << s.Dump();
    s.Key(e2e::Key::kEscape);
    ASSERT_TRUE(run.waitForDiscScreen(onto.discId())) << s.Dump();
    ASSERT_TRUE(run.pickEntry("Adopt Artist", "Adopted Title")) << s.Dump();
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    ASSERT_EQ(run.pressKeyAndExit(), 0);
  }
  {
    const auto cat = readCatalogue(dir_.path());
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->discRow(from.discId()), -1);
    EXPECT_TRUE(cat->trackRows(from.discId()).empty());
    EXPECT_EQ(cat->trackTitles(onto.discId()),
              std::vector<std::string>(fromTitles.begin(), fromTitles.begin() + 3));
  }

  TuneboxRun run(dir_.path(), {from});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(from.discId())) << s.Dump();
  EXPECT_FALSE(statusLineShows(s, "Key violation")) << s.Dump();
  ASSERT_TRUE(run.typeArtistAndTitle("Second Copy", "Typed Again")) << s.Dump();
  ASSERT_TRUE(run.typeTrackTitles(titlesFor(2, 3))) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  expectEnteredAsTheDriveGivesIt(*cat, from, today_);
  EXPECT_EQ(cat->artist(from.discId()), "Second Copy");
  EXPECT_EQ(cat->title(from.discId()), "Typed Again");
  std::vector<std::string> titles = titlesFor(2, 3);
  titles.resize(22);
  EXPECT_EQ(cat->trackTitles(from.discId()), titles);
  EXPECT_EQ(cat->title(onto.discId()), "Adopted Title");
  EXPECT_EQ(cat->trackTitles(onto.discId()),
            std::vector<std::string>(fromTitles.begin(), fromTitles.begin() + 3));
}

// Track rows without a disc row, below and above every catalogued disc: F8 removes them
// and nothing else, and says how many rows of each kind went.
TEST_F(ScanJourney, PurgeRemovesTrackRowsWithoutADiscAndNothingElse) {
  const Toc a = tocs_[2], c = tocs_[4], d = tocs_[5];
  {
    TuneboxRun run(dir_.path(), {a, c});
    auto& s = run.screen();
    for (const Toc& toc : {a, c}) {
      ASSERT_TRUE(run.waitForDiscScreen(toc.discId())) << s.Dump();
      ASSERT_TRUE(run.typeArtistAndTitle("Kept", "Kept Title"));
      ASSERT_TRUE(run.typeTrackTitles(titlesFor(1, 2))) << s.Dump();
      s.Key(e2e::Key::kEscape);
    }
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    ASSERT_EQ(run.pressKeyAndExit(), 0);
  }
  addTrackRowsWithoutDisc(dir_.path(), 1000, 4);
  addTrackRowsWithoutDisc(dir_.path(), 99000000, 3);

  TuneboxRun run(dir_.path(), {d});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(d.discId())) << s.Dump();
  s.Key(e2e::Key::kF8);
  ASSERT_TRUE(s.WaitFor([](const e2e::VtermSession& t) {
    return statusLineShows(
        t, "TUNEBOX: Removed 0 discs without tracks and 7 track rows without a disc");
  })) << s.Dump();
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->disc.rows.size(), 3u);
  EXPECT_TRUE(cat->trackRows(1000).empty());
  EXPECT_TRUE(cat->trackRows(99000000).empty());
  EXPECT_EQ(cat->track.rows.size(),
            static_cast<std::size_t>(a.lastTrack + c.lastTrack + d.lastTrack));
  for (const Toc& toc : {a, c, d}) expectEnteredAsTheDriveGivesIt(*cat, toc, today_);
  for (const Toc& toc : {a, c}) {
    EXPECT_EQ(cat->artist(toc.discId()), "Kept");
    std::vector<std::string> titles = titlesFor(1, 2);
    titles.resize(static_cast<std::size_t>(toc.lastTrack));
    EXPECT_EQ(cat->trackTitles(toc.discId()), titles);
  }
}

// Opens and closes both tables with the engine, which folds in the saves a killed run left
// in their journals, so that the table files (what pxlib reads) hold them.
void foldInJournals(const std::string& dir) {
  withTables(dir, [] {
    for (const char* name : {"DISC", "TRACK"}) {
      TableHandle table = 0;
      ASSERT_EQ(openTable(name, 0, 0, &table), kOk) << name;
      EXPECT_EQ(closeTable(table), kOk) << name;
    }
  });
}

// What the status line reports as removed by F8 stays removed when the program is killed
// right after, while it waits for the next disc: nothing after F8 saves anything.
TEST_F(ScanJourney, PurgedRowsStayGoneWhenTheProgramIsKilledAfterThePurge) {
  const Toc a = tocs_[2], c = tocs_[4], d = tocs_[5];
  {
    TuneboxRun run(dir_.path(), {a, c});
    auto& s = run.screen();
    for (const Toc& toc : {a, c}) {
      ASSERT_TRUE(run.waitForDiscScreen(toc.discId())) << s.Dump();
      ASSERT_TRUE(run.typeField("Kept", e2e::kArtistRow, e2e::kDiscFieldColumn));
      s.Key(e2e::Key::kEscape);
    }
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    ASSERT_EQ(run.pressKeyAndExit(), 0);
  }
  dropTrackRows(dir_.path(), c.discId());
  addTrackRowsWithoutDisc(dir_.path(), 1000, 4);

  {
    TuneboxRun run(dir_.path(), {d});
    auto& s = run.screen();
    ASSERT_TRUE(run.waitForDiscScreen(d.discId())) << s.Dump();
    s.Key(e2e::Key::kF8);
    ASSERT_TRUE(s.WaitFor([](const e2e::VtermSession& t) {
      return statusLineShows(
          t, "TUNEBOX: Removed 1 disc without tracks and 4 track rows without a disc");
    })) << s.Dump();
    ASSERT_TRUE(run.waitUntilPollingDrive()) << s.Dump();
    s.Signal(SIGKILL);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  }
  foldInJournals(dir_.path());

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->discRow(c.discId()), -1);
  EXPECT_TRUE(cat->trackRows(1000).empty());
  EXPECT_EQ(cat->disc.rows.size(), 2u);
  for (const Toc& toc : {a, d}) expectEnteredAsTheDriveGivesIt(*cat, toc, today_);
  EXPECT_EQ(cat->artist(a.discId()), "Kept");
}

// One byte turned over inside the first leaf of each index, the index files newer than
// their tables: the damage shows when a disc's block is first read, each index is built
// again from its table, the status line says so, and every disc keeps its texts and takes
// new ones.
TEST_F(ScanJourney, ADamagedIndexIsRebuiltAndEveryDiscKeepsItsTexts) {
  const std::vector<Toc> discs{tocs_[2], tocs_[3], tocs_[4]};
  {
    TuneboxRun run(dir_.path(), discs);
    auto& s = run.screen();
    for (std::size_t k = 0; k < discs.size(); ++k) {
      const int n = static_cast<int>(k) + 1;
      ASSERT_TRUE(run.waitForDiscScreen(discs[k].discId())) << s.Dump();
      ASSERT_TRUE(
          run.typeArtistAndTitle("Artist " + std::to_string(n), "Title " + std::to_string(n)));
      ASSERT_TRUE(run.typeTrackTitles(titlesFor(n, 3))) << s.Dump();
      s.Key(e2e::Key::kEscape);
    }
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    ASSERT_EQ(run.pressKeyAndExit(), 0);
  }
  for (const char* index : {"DISC.PX", "TRACK.PX"}) {
    const std::string path = dir_.path() + "/" + index;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0x809);
    const char byte = static_cast<char>(file.get());
    file.seekp(0x809);
    file.put(static_cast<char>(~byte));
    file.close();
    // The index is made newer than its data file, as a damage after the last save leaves
    // it: the program must find the damage without the hint of an older index. A write
    // straight after the program's last one may share its timestamp's tick, so the time
    // is set.
    const std::string table = path.substr(0, path.size() - 3) + ".DB";
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(table) + std::chrono::seconds(2));
    ASSERT_GT(std::filesystem::last_write_time(path), std::filesystem::last_write_time(table));
  }

  {
    TuneboxRun run(dir_.path(), discs);
    auto& s = run.screen();
    for (std::size_t k = 0; k < discs.size(); ++k) {
      const int n = static_cast<int>(k) + 1;
      const std::string artist = "Artist " + std::to_string(n);
      const std::string changed = "Changed " + std::to_string(n);
      ASSERT_TRUE(run.waitForDiscScreen(discs[k].discId())) << s.Dump();
      if (k == 0) {
        EXPECT_TRUE(statusLineShows(s, "was damaged and has been rebuilt")) << s.Dump();
      }
      EXPECT_FALSE(statusLineShows(s, "Key violation")) << s.Dump();
      EXPECT_EQ(run.field(e2e::kArtistRow), artist);
      EXPECT_EQ(run.field(e2e::kTitleRow), "Title " + std::to_string(n));
      std::vector<std::string> shown;
      ASSERT_TRUE(run.readTrackTitles(3, &shown)) << s.Dump();
      EXPECT_EQ(shown, titlesFor(n, 3));
      ASSERT_TRUE(run.typeField(changed, e2e::kArtistRow, e2e::kDiscFieldColumn)) << s.Dump();
      s.Key(e2e::Key::kEscape);
    }
    ASSERT_TRUE(run.interruptWait()) << s.Dump();
    ASSERT_EQ(run.pressKeyAndExit(), 0);
  }

  const auto cat = readCatalogue(dir_.path());
  ASSERT_TRUE(cat);
  for (std::size_t k = 0; k < discs.size(); ++k) {
    const int n = static_cast<int>(k) + 1;
    const std::int32_t id = discs[k].discId();
    expectEnteredAsTheDriveGivesIt(*cat, discs[k], today_);
    EXPECT_EQ(cat->artist(id), "Changed " + std::to_string(n));
    EXPECT_EQ(cat->title(id), "Title " + std::to_string(n));
    std::vector<std::string> titles = titlesFor(n, 3);
    titles.resize(static_cast<std::size_t>(discs[k].lastTrack));
    EXPECT_EQ(cat->trackTitles(id), titles);
  }
}

// A key turned over in a leaf of TRACK's large index in the middle of the key order, which
// the first disc's look-up never reads: the start finds it all the same, before the first
// disc's screen, rebuilds the index and says so on the status line and, after the run, on
// standard error; every track row stays, and the index written is whole.
TEST_F(ScanJourney, ADamagedLeafNoLookUpReachesIsRebuiltBeforeTheFirstDiscAndSaid) {
  // 8,000 discs of 12 tracks: TRACK's index of over 16 blocks, in levels.
  std::vector<e2e::DiscEntry> discs;
  std::vector<e2e::TrackEntry> tracks;
  Toc first;
  for (int d = 0; d < 8000; ++d) {
    const Toc toc = madeUpDisc(12, d);
    if (d == 0) first = toc;
    discs.push_back(e2e::entryFor(toc, "Artist " + std::to_string(d), "Title"));
    for (const e2e::TrackEntry& row : e2e::trackRowsFor(toc)) tracks.push_back(row);
  }
  e2e::seedCatalogue(dir_.path(), discs, tracks);
  auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  const std::string px = dir_.path() + "/TRACK.PX";
  std::vector<std::uint8_t> index = readAll(px);
  const auto leaf = paradox::testing::leafInTheMiddle(readAll(dir_.path() + "/TRACK.DB"), index);
  ASSERT_GE(leaf.entries, 2u) << "the fixture must make an index of several levels";
  ASSERT_GT(index.size(), 17u * 2048) << "and one the open does not read whole";
  index[leaf.offset + 6 + leaf.keyLength + 6] = 0x01;  // the second key now sorts first
  std::ofstream(px, std::ios::binary)
      .write(reinterpret_cast<const char*>(index.data()),
             static_cast<std::streamsize>(index.size()));
  // Newer than its table, as a damage after the last save leaves it.
  std::filesystem::last_write_time(
      px, std::filesystem::last_write_time(dir_.path() + "/TRACK.DB") + std::chrono::seconds(2));

  TuneboxRun run(dir_.path(), {first}, {}, true);
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(first.discId())) << s.Dump();
  EXPECT_TRUE(statusLineShows(s, "the index of TRACK was damaged and has been rebuilt"))
      << s.Dump();
  ASSERT_TRUE(run.quit()) << s.Dump();
  EXPECT_NE(s.StderrText().find("TUNEBOX: the index of TRACK was damaged and has been rebuilt"),
            std::string::npos)
      << s.StderrText();
  EXPECT_EQ(e2e::storedTracks(dir_.path()).size(), tracks.size());
  TuneboxRun again(dir_.path(), {first}, {}, true);
  ASSERT_TRUE(again.waitForDiscScreen(first.discId())) << again.dump();
  ASSERT_TRUE(again.quit()) << again.dump();
  EXPECT_EQ(again.screen().StderrText().find("was damaged"), std::string::npos)
      << "the index written is whole: " << again.screen().StderrText();
}

// SIGTERM and SIGHUP while the program waits for a disc: the tables are closed, the
// terminal given back and the status is 128 + the signal, without a key.
TEST_F(ScanJourney, TerminatingSignalsWhileWaitingCloseTheTables) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    e2e::TempDir dir;
    const Toc disc = tocs_[0];
    TuneboxRun run(dir.path(), {disc});
    auto& s = run.screen();
    ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
    ASSERT_TRUE(run.typeArtistAndTitle("Signalled", "Saved First"));
    s.Key(e2e::Key::kEscape);
    ASSERT_TRUE(run.waitUntilPollingDrive()) << s.Dump();
    s.Signal(signal);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    EXPECT_EQ(s.ExitStatus(), 128 + signal);
    EXPECT_FALSE(s.AltScreen());
    EXPECT_TRUE(s.CursorVisible());
    const auto cat = readCatalogue(dir.path());
    ASSERT_TRUE(cat);
    expectEnteredAsTheDriveGivesIt(*cat, disc, today_);
    EXPECT_EQ(cat->artist(disc.discId()), "Signalled");
  }
}

}  // namespace
