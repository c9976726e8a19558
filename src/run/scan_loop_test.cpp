#include "run/scan_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/signals.h"
#include "run/scan_loop_fakes.h"
#include "vocabulary/result_messages.h"

namespace {

using Calls = std::vector<std::string>;

constexpr TableHandle kDisc = 1;
constexpr TableHandle kTrack = 2;
constexpr RecordHandle kDiscRecord = 3;
constexpr RecordHandle kTrackRecord = 4;

class ScanLoopTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { host::installSignalHandlers(); }
  void SetUp() override {
    fake::reset();
    host::clearInterrupt();
  }

  void insert(const fake::Disc& disc) { fake::world().discs.push_back(disc); }
  ResultCode run() { return scanDiscs(kDisc, kTrack, kDiscRecord, kTrackRecord); }
  const Calls& calls() const { return fake::world().calls; }

  // What the loop did between the screen and the release of the n-th disc (from 0).
  Calls actions(int n = 0) const {
    Calls between;
    int screen = -1;
    bool inside = false;
    for (const std::string& call : calls()) {
      if (call.rfind("runDiscScreen", 0) == 0)
        inside = ++screen == n;
      else if (call.rfind("clearRecordBuffer", 0) == 0)
        inside = false;
      else if (inside)
        between.push_back(call);
    }
    return between;
  }
  bool called(const std::string& call) const {
    return std::find(calls().begin(), calls().end(), call) != calls().end();
  }
};

TEST_F(ScanLoopTest, NewDiscIsEnteredShownSavedAndReleasedInOrder) {
  insert({.lastTrack = 12,
          .minute = 52,
          .second = 37,
          .frame = 12,
          .command = 4,
          .typedArtist = "Kate Bush"});
  EXPECT_EQ(run(), kOk);
  const Calls expected = {
      "ready",
      "cd_read_toc",
      "textToField disc 3417356",
      "searchByKey 1",
      "enterNewDisc 3417356 12 3",
      "fillInNewDisc 3",
      "runDiscScreen 1 3 3417356",
      "saveDisc Kate Bush",
      "clearRecordBuffer 3",
      "clearRecordBuffer 4",
      "cd_free_toc",
      "cd_eject",
  };
  EXPECT_EQ(calls(), expected);
  std::vector<int> twelve(12);
  for (int i = 0; i < 12; ++i) twelve[i] = i + 1;
  EXPECT_EQ(fake::world().slotsOnScreen, twelve);
  EXPECT_TRUE(fake::world().allSlotsFreed);
}

TEST_F(ScanLoopTest, KnownDiscIsLoaded) {
  insert({.catalogued = true});
  run();
  EXPECT_TRUE(called("loadKnownDisc"));
  EXPECT_FALSE(called("enterNewDisc 3417356 12 3"));
  EXPECT_FALSE(called("fillInNewDisc 3")) << "a known disc is never filled in";
  // Held against the disc's own table of contents after it was loaded, before its screen.
  const auto loaded = std::find(calls().begin(), calls().end(), "loadKnownDisc");
  ASSERT_NE(loaded, calls().end());
  ASSERT_LT(loaded + 2, calls().end());
  EXPECT_EQ(loaded[1], "warnOfSharedDiscId 3417356 12 3");
  EXPECT_EQ(loaded[2].rfind("runDiscScreen", 0), 0u);
}

TEST_F(ScanLoopTest, DiscIdIsTheLeadOutReadAsOneNumber) {
  struct Case {
    int minute, second, frame;
    const char* id;
  };
  const Case cases[] = {
      {52, 37, 12, "3417356"}, {74, 59, 74, "4864842"}, {0, 2, 0, "512"}, {99, 0, 0, "6488064"}};
  for (const Case& c : cases) {
    fake::reset();
    insert({.minute = c.minute, .second = c.second, .frame = c.frame});
    run();
    EXPECT_TRUE(called(std::string("runDiscScreen 1 3 ") + c.id)) << c.id;
  }
}

TEST_F(ScanLoopTest, SlotsFollowTheLastTrackUpToNinetyNine) {
  struct Case {
    int reported;
    int handled;  // the last track number the disc is entered and shown with
  };
  // 0xFF is read as the signed number -1.
  const Case cases[] = {{1, 1}, {12, 12}, {99, 99}, {100, 99}, {127, 99}, {0, 0}, {0xFF, -1}};
  for (const Case& c : cases) {
    fake::reset();
    insert({.lastTrack = c.reported});
    run();
    EXPECT_TRUE(called("enterNewDisc 3417356 " + std::to_string(c.handled) + " 3")) << c.reported;
    EXPECT_EQ(fake::world().slotsOnScreen.size(), static_cast<std::size_t>(std::max(c.handled, 0)))
        << c.reported;
    EXPECT_TRUE(fake::world().allSlotsFreed) << c.reported;
  }
}

TEST_F(ScanLoopTest, EachCommandDoesWhatItSays) {
  struct Case {
    const char* name;
    std::uint16_t command;
    bool picked;
    const char* foundDiscId;
    Calls actions;
  };
  const Case cases[] = {
      {"Esc saves", 4, false, "", {"saveDisc "}},
      {"done leaves unsaved", 47, false, "", {}},
      {"F10 leaves unsaved", 210, false, "", {}},
      {"F1 without a pick", 201, false, "", {}},
      {"F1 pick moves the entry",
       201,
       true,
       "4864842",
       {"deleteDiscRows", "adoptFoundDisc", "saveDisc "}},
      {"F1 pick of the drive's own entry only saves", 201, true, "3417356", {"saveDisc "}},
      {"the same number written otherwise", 201, true, "3417356.00", {"saveDisc "}},
      {"F8 purges", 208, false, "", {"purgeDiscsWithoutTracks"}},
      {"F9 prints and draws the whole screen again", 209, false, "", {"printCatalogue", "repaintScreen"}},
      {"F3 quits", 203, false, "", {}},
      {"a mouse click on a field", 48, false, "", {}},
  };
  for (const Case& c : cases) {
    fake::reset();
    insert({.command = c.command, .picked = c.picked, .foundDiscId = c.foundDiscId});
    run();
    EXPECT_EQ(actions(), c.actions) << c.name;
    EXPECT_TRUE(called("cd_eject")) << c.name;
  }
}

// F8 and F9 release the disc without saving its edits; the line below the hints says what
// the operator typed and lost, and the status line keeps what the command reported.
// Commands that save, or that leave on purpose, say nothing.
TEST_F(ScanLoopTest, PurgeAndPrintSayWhatWasTypedAndNotSaved) {
  struct Case {
    std::uint16_t command;
    const char *artist, *title, *trackTitle;
    const char* said;  // "" for nothing
  };
  const Case cases[] = {
      {208, "Typed", "", "", "TUNEBOX: the Artist typed was not saved"},
      {209, "", "Typed", "", "TUNEBOX: the Title typed was not saved"},
      {208, "", "", "Typed", "TUNEBOX: the track titles typed were not saved"},
      {209, "A", "T", "", "TUNEBOX: the Artist and Title typed were not saved"},
      {208, "A", "T", "Song", "TUNEBOX: the Artist, Title and track titles typed were not saved"},
      {208, "", "", "", ""},
      {209, "", "", "", ""},
      {4, "A", "T", "Song", ""},
      {210, "A", "T", "Song", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + c.artist + "/" + c.title + "/" + c.trackTitle);
    fake::reset();
    insert({.command = c.command,
            .typedArtist = c.artist,
            .typedTitle = c.title,
            .typedTrackTitle = c.trackTitle});
    run();
    std::string said;
    for (const std::string& write : fake::world().writes) {
      if (write.find("not saved") == std::string::npos) continue;
      EXPECT_EQ(write.rfind("22,2:", 0), 0u) << write;
      said = write.substr(write.find(':') + 1);
    }
    EXPECT_EQ(said, c.said);
  }
}

// A save that fails keeps the disc on its screen with what was typed and a status line that
// names it; Esc tries again (entering the disc first when its entry failed), and the first
// save that lands says so. Any other key leaves the disc, saying what was lost.
TEST_F(ScanLoopTest, AFailedSaveKeepsTheDiscUntilASaveLandsOrTheOperatorLeavesIt) {
  const std::string notSaved =
      "20,2:TUNEBOX: Disc 3417356 not saved: Not enough disk space to complete operation";
  const std::string saved = "20,2:TUNEBOX: Disc 3417356 saved";
  const std::string lost = "22,2:TUNEBOX: the Artist typed was not saved";
  struct Case {
    const char* what;
    bool catalogued;
    int failingEntries, failingSaves;
    std::deque<std::uint16_t> commandsAfterFailure;
    Calls actions;  // from the first screen to the release
    Calls said;     // status-line and note writes that name the disc or what was lost
  };
  const Case cases[] = {
      {"a save that failed is tried again by Esc",
       true, 0, 1, {4},
       {"saveDisc Typed", "runDiscScreen again Typed", "textToField disc 3417356", "searchByKey 1",
        "saveDisc Typed"},
       {notSaved, saved}},
      {"an entry that failed is made again before the save",
       false, 1, 0, {},
       {"textToField disc 3417356", "searchByKey 1", "enterNewDisc 3417356 12 3",
        "saveDisc Typed"},
       {notSaved, saved}},
      {"an entry that fails again keeps the disc, F10 leaves it",
       false, 2, 0, {210},
       {"textToField disc 3417356", "searchByKey 1", "enterNewDisc 3417356 12 3",
        "runDiscScreen again Typed"},
       {notSaved, notSaved, lost}},
      {"saves that fail twice, then one lands",
       true, 0, 2, {4, 4},
       {"saveDisc Typed", "runDiscScreen again Typed", "textToField disc 3417356", "searchByKey 1",
        "saveDisc Typed", "runDiscScreen again Typed", "textToField disc 3417356",
        "searchByKey 1", "saveDisc Typed"},
       {notSaved, notSaved, saved}},
      {"F3 after a failed save ends the run, saying what was lost",
       true, 0, 1, {203},
       {"saveDisc Typed", "runDiscScreen again Typed"},
       {notSaved, lost}},
      {"a save that lands at once says nothing", true, 0, 0, {}, {"saveDisc Typed"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::Disc disc{.catalogued = c.catalogued, .command = 4, .typedArtist = "Typed"};
    disc.failingEntries = c.failingEntries;
    disc.failingSaves = c.failingSaves;
    disc.commandsAfterFailure = c.commandsAfterFailure;
    insert(disc);
    run();
    Calls between;
    bool inside = false;
    for (const std::string& call : calls()) {
      if (call.rfind("clearRecordBuffer", 0) == 0) break;
      if (inside) between.push_back(call);
      if (call.rfind("runDiscScreen 1", 0) == 0) inside = true;
    }
    EXPECT_EQ(between, c.actions);
    Calls said;
    for (const std::string& write : fake::world().writes) {
      if (write.find("Disc 3417356") != std::string::npos || write.find("was not saved") != std::string::npos)
        said.push_back(write);
    }
    EXPECT_EQ(said, c.said);
    EXPECT_TRUE(called("cd_eject"));
  }
}

// An adoption whose save failed keeps the disc too; Esc then saves the disc as it stands,
// without moving the picked entry again.
TEST_F(ScanLoopTest, AnAdoptionWhoseSaveFailedIsSavedByEsc) {
  fake::Disc disc{.catalogued = true,
                  .command = 201,
                  .picked = true,
                  .foundDiscId = "4864842",
                  .typedArtist = "Typed"};
  disc.failingSaves = 1;
  disc.commandsAfterFailure = {4};
  insert(disc);
  run();
  EXPECT_EQ(actions(), (Calls{"deleteDiscRows", "adoptFoundDisc", "saveDisc Typed"}));
  EXPECT_TRUE(called("runDiscScreen again Typed"));
  const Calls& all = calls();
  const auto again = std::find(all.begin(), all.end(), "runDiscScreen again Typed");
  EXPECT_EQ(Calls(again + 1, again + 4),
            (Calls{"textToField disc 3417356", "searchByKey 1", "saveDisc Typed"}));
}

// A full table is named, and the line below the status line says how to see its size until
// the disc leaves.
TEST_F(ScanLoopTest, AFullTableIsNamedWithWhatToDo) {
  fake::Disc disc{.catalogued = true, .command = 4};
  disc.failingSaves = 1;
  disc.failureCode = kTableFull;
  disc.commandsAfterFailure = {210};
  insert(disc);
  run();
  Calls told;  // from the failure on, the status line's and the line below it
  for (const std::string& write : fake::world().writes) {
    if (write.rfind("20,2:TUNEBOX: Disc", 0) == 0 || (!told.empty() && write.rfind("21,", 0) == 0))
      told.push_back(write);
  }
  told.resize(std::min<std::size_t>(told.size(), 4));
  EXPECT_EQ(told,
            (Calls{"20,2:TUNEBOX: Disc 3417356 not saved: Table TRACK is full",
                   "21,2:" + std::string(77, ' '),
                   "21,2:TRACK has all the blocks a table can have: see tunebox-table info TRACK.DB",
                   "21,2:" + std::string(77, ' ')}));
}

// The note stands while the next disc is on screen and goes when that disc leaves, unless
// that disc lost its edits too.
TEST_F(ScanLoopTest, TheUnsavedNoteGoesWhenTheNextDiscLeaves) {
  insert({.command = 208, .typedArtist = "Typed"});
  insert({.command = 209, .typedTitle = "Typed"});
  insert({.command = 4});
  insert({.command = 210});
  run();
  Calls notes;  // the writes on the note's line
  for (const std::string& w : fake::world().writes) {
    if (w.rfind("22,", 0) == 0) notes.push_back(w);
  }
  const std::string blank = "22,2:" + std::string(77, ' ');
  EXPECT_EQ(notes, (Calls{blank, "22,2:TUNEBOX: the Artist typed was not saved", blank,
                          "22,2:TUNEBOX: the Title typed was not saved", blank}));
}

// The note line beside the next disc tells what the status line cannot: the titles an
// adoption dropped, where a printout went and how long it is. The Disc ID of the disc in the
// drive is 3417356 (52:37.12).
TEST_F(ScanLoopTest, AdoptionAndPrintoutTellWhatTheyDidOnTheNoteLine) {
  struct Case {
    fake::Disc disc;
    bool printReaches;
    const char* said;  // on the note's line; "" for nothing
  };
  const Case cases[] = {
      {{.command = 201, .picked = true, .foundDiscId = "123", .droppedFirst = 12,
        .droppedLast = 21},
       false, "TUNEBOX: the titles of tracks 12-21 of the adopted entry were dropped"},
      {{.command = 201, .picked = true, .foundDiscId = "123", .droppedFirst = 12,
        .droppedLast = 12},
       false, "TUNEBOX: the title of track 12 of the adopted entry was dropped"},
      {{.command = 201, .picked = true, .foundDiscId = "123"}, false, ""},
      // The drive's own entry picked: nothing is moved, so nothing was dropped.
      {{.command = 201, .picked = true, .foundDiscId = "3417356", .droppedFirst = 12,
        .droppedLast = 21},
       false, ""},
      {{.command = 209}, true, "TUNEBOX: Printed 3 discs, 1 page, to PRN"},
      {{.command = 209, .typedArtist = "A"},
       true, "TUNEBOX: Printed 3 discs, 1 page, to PRN; the Artist typed was not saved"},
      {{.command = 209}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    fake::reset();
    fake::world().printReaches = c.printReaches;
    insert(c.disc);
    insert({.command = 4});
    run();
    std::string said;  // beside the next disc, before it leaves and takes the note away
    for (const std::string& write : fake::world().writes) {
      const bool blank = write.find_first_not_of(' ', 5) == std::string::npos;
      if (write.rfind("22,2:", 0) == 0 && !blank && said.empty()) said = write.substr(5);
    }
    EXPECT_EQ(said, c.said);
  }
}

TEST_F(ScanLoopTest, QuitEndsTheLoopAfterTheEject) {
  insert({.command = 203});
  insert({.command = 4});
  EXPECT_EQ(run(), kOk);
  EXPECT_EQ(calls().back(), "cd_eject");
  EXPECT_EQ(fake::world().discs.size(), 1u);  // the second disc was never read
  EXPECT_FALSE(host::interruptRequested());
}

TEST_F(ScanLoopTest, OneDiscAfterAnother) {
  insert({.minute = 52, .second = 37, .frame = 12, .command = 4});
  insert({.minute = 52, .second = 37, .frame = 12, .catalogued = true, .command = 210});
  insert({.minute = 74, .second = 59, .frame = 74, .command = 47});
  run();
  EXPECT_EQ(actions(0), Calls{"saveDisc "});
  EXPECT_EQ(actions(1), Calls{});
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "cd_eject"), 3);
  EXPECT_TRUE(called("loadKnownDisc"));
  EXPECT_TRUE(called("runDiscScreen 1 3 4864842"));
}

TEST_F(ScanLoopTest, UnreadableDiscIsEjectedWithAMessageAndTheNextOneComes) {
  insert({.readable = false});
  insert({.minute = 74, .second = 59, .frame = 74});
  run();
  Calls writes;  // those of the status line
  for (const std::string& w : fake::world().writes)
    if (w.rfind("20,2:", 0) == 0) writes.push_back(w);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], "20,2:" + std::string(78, ' '));
  EXPECT_EQ(writes[1],
            "20,2:TUNEBOX: Can't read the disc's table of contents; insert the next disc");
  const Calls firstDisc(calls().begin(), calls().begin() + 3);
  EXPECT_EQ(firstDisc, (Calls{"ready", "cd_read_toc", "cd_eject"}));
  EXPECT_TRUE(called("runDiscScreen 1 3 4864842"));
}

TEST_F(ScanLoopTest, WithoutExtensionOrDriveTheLoopReturnsAtOnce) {
  struct Case {
    int installed, driveCount, firstDrive;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, 0, "20,2:TUNEBOX: MSCDEX is not installed."},
      {1, 0, 0, "20,2:TUNEBOX: No CDROM drives attached."},
      {1, 1, 0, "20,2:TUNEBOX: No CDROM drives attached."},  // A: is no CD-ROM drive
  };
  for (const Case& c : cases) {
    fake::reset();
    fake::world().installed = c.installed;
    fake::world().driveCount = c.driveCount;
    fake::world().firstDrive = c.firstDrive;
    insert({});
    EXPECT_EQ(run(), kOk);
    // Not blanked first; below it, how to name a drive.
    const Calls told = {c.message, "21,2:" + std::string(77, ' '),
                        "21,2:Name a CD-ROM drive or a disc list in TUNEBOX_CDROM (see tunebox "
                        "--help)."};
    EXPECT_EQ(fake::world().writes, told) << c.message;
    EXPECT_EQ(calls(), Calls{}) << c.message;
  }
}

// A drive setting that gave no drive has had the start say why: that stays on the status
// line in place of the extension's own message, with the hint below it.
TEST_F(ScanLoopTest, WithoutADriveTheStartsReasonStandsInPlaceOfTheExtensionsMessage) {
  fake::world().installed = 0;
  insert({});
  setDriveNote("The disc list discs.iso is not text (it holds NUL bytes)");
  EXPECT_EQ(run(), kOk);
  setDriveNote(nullptr);
  const Calls told = {
      "20,2:" + std::string(78, ' '),
      "20,2:TUNEBOX: The disc list discs.iso is not text (it holds NUL bytes)",
      "21,2:" + std::string(77, ' '),
      "21,2:Name a CD-ROM drive or a disc list in TUNEBOX_CDROM (see tunebox --help).",
  };
  EXPECT_EQ(fake::world().writes, told);
  EXPECT_EQ(calls(), Calls{});
}

// While the drive is empty the line below the status line says so and how to end the run;
// once a disc is in, it is blank again. A note of the start comes first on the status line.
TEST_F(ScanLoopTest, TheWaitForADiscSaysTheDriveIsEmptyAndHowToEndTheRun) {
  insert({.command = 203, .notReadyPolls = 3});
  setDriveNote("The disc list holds no readable disc (discs.txt)");
  run();
  setDriveNote(nullptr);
  const std::string blank = "21,2:" + std::string(77, ' ');
  const Calls expected = {
      "20,2:" + std::string(78, ' '),
      "20,2:TUNEBOX: The disc list holds no readable disc (discs.txt)",
      blank,
      "21,2:The drive is empty: insert a disc, or press Ctrl-C to end the run.",
      blank,
  };
  const Calls& writes = fake::world().writes;
  ASSERT_GE(writes.size(), expected.size());
  EXPECT_EQ(Calls(writes.begin(), writes.begin() + 5), expected);
  EXPECT_EQ(std::count_if(calls().begin(), calls().end(),
                          [](const std::string& c) { return c.rfind("runDiscScreen", 0) == 0; }),
            1);
}

TEST_F(ScanLoopTest, CtrlCIsAnInterruptOnlyWhileWaiting) {
  insert({.notReadyPolls = 50});
  insert({.notReadyPolls = 0});
  run();
  EXPECT_TRUE(fake::world().interruptKeySeenActiveWhilePolling);
  EXPECT_FALSE(called("Ctrl-C raises SIGINT on the screen"));
  EXPECT_FALSE(called("cd_status outside the wait"));
  EXPECT_FALSE(fake::world().interruptKeyActive);  // given back after the interrupted wait
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "cd_eject"), 2);
}

// The tables' indexes are checked whole once, as the first wait for a disc begins: before
// the drive is asked for a disc and the first disc looked up, and never again in the run.
TEST_F(ScanLoopTest, TheIndexesAreCheckedOnceBeforeTheFirstDiscIsLookedUp) {
  insert({});
  insert({.minute = 74, .second = 59, .frame = 74, .catalogued = true});
  run();
  EXPECT_EQ(fake::world().indexChecks, 1);
  EXPECT_EQ(fake::world().callsBeforeIndexCheck, 0u) << "the first call was " << calls().front();
  EXPECT_TRUE(called("runDiscScreen 1 3 4864842"));
}

// A check that fails ends the run before any disc, as a table that cannot be opened does:
// the status line names the table's file and the failure.
TEST_F(ScanLoopTest, AFailedIndexCheckEndsTheRunNamingTheTable) {
  insert({});
  fake::world().indexCheckCode = kTableCorrupted;
  EXPECT_EQ(run(), kOk);
  EXPECT_EQ(calls(), Calls{});
  const std::string said = "20,2:TUNEBOX: TRACK.DB: " + std::string(resultMessage(kTableCorrupted));
  EXPECT_NE(std::find(fake::world().writes.begin(), fake::world().writes.end(), said),
            fake::world().writes.end());
}

TEST_F(ScanLoopTest, InterruptBeforeADiscEndsTheWaitWithoutTouchingTheTables) {
  EXPECT_EQ(run(), kOk);  // no disc: the operator presses Ctrl-C
  EXPECT_EQ(calls(), Calls{});
  EXPECT_FALSE(host::interruptRequested());
}

}  // namespace
