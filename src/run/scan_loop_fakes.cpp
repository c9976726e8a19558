#include "run/scan_loop_fakes.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "catalogue/bindings.h"
#include "catalogue/field_text.h"
#include "catalogue/printout.h"
#include "catalogue/records.h"
#include "catalogue/shared_disc_id.h"
#include "catalogue/table_store.h"
#include "cdrom/drive.h"
#include "cdrom/extension.h"
#include "cdrom/toc.h"
#include "screens/fill_in.h"
#include "screens/disc_screen.h"
#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/video.h"
#include "vocabulary/status_sink.h"
#include "vocabulary/track_slots.h"

namespace fake {
namespace {

World theWorld;
DiscInfo discInfo;
TrackEntry trackTable[1];
int pollsLeft = 0;
bool discReady = false;

char texts[3][kDiscFieldCount][kFieldTextSize];

void log(const std::string& call) { theWorld.calls.push_back(call); }

// The status window: every write, in order.
class RecordingStatusSink : public StatusSink {
 public:
  void writeStatusText(const char* text, int row, int column) override {
    theWorld.writes.push_back(std::to_string(row) + "," + std::to_string(column) + ":" + text);
  }
};
RecordingStatusSink statusSink;

void giveTexts(FieldBinding* list, int rows, int which) {
  for (int row = 0; row < rows; ++row) list[row].text = texts[which][row];
}

// The next disc comes in; without one the operator gives up waiting with Ctrl-C.
void loadNextDisc() {
  if (theWorld.discs.empty()) {
    std::raise(SIGINT);
    return;
  }
  pollsLeft = theWorld.discs.front().notReadyPolls;
}

}  // namespace

World& world() { return theWorld; }

void reset() {
  showStatusText("");  // no failure of an earlier test stands on the status line
  theWorld = World{};
  discReady = false;
  pollsLeft = -1;
  std::memset(texts, 0, sizeof texts);
  giveTexts(DiscFields, kDiscFieldCount, 0);
  giveTexts(FoundDiscFields, kDiscFieldCount, 1);
  giveTexts(TrackFields, kTrackFieldCount, 2);
  for (TrackSlot& slot : TrackSlots) slot = TrackSlot{};
  setStatusSink(&statusSink);
}

}  // namespace fake

using fake::theWorld;

// ---- Bindings -------------------------------------------------------------------------------

FieldBinding DiscFields[kDiscFieldCount];
FieldBinding FoundDiscFields[kDiscFieldCount];
FieldBinding TrackFields[kTrackFieldCount];

FieldConversion textToField(FieldBinding* list, RecordHandle, int row) {
  fake::log(std::string("textToField ") + (list == DiscFields ? "disc " : "other ") +
            list[row].text);
  return kConverted;
}

ResultCode searchByKey(TableHandle, RecordHandle, int keyFieldCount, SearchMode) {
  fake::log("searchByKey " + std::to_string(keyFieldCount));
  return theWorld.discs.front().catalogued ? kOk : kRecordNotFound;
}

ResultCode getTableName(TableHandle table, int size, char* text) {
  std::snprintf(text, static_cast<std::size_t>(size), "%s", table == 2 ? "TRACK" : "DISC");
  return kOk;
}

// The scripted world's tables stay where they are.
bool tableFilesTaken() { return false; }

ResultCode checkTableIndexes(TableHandle* failed) {
  ++theWorld.indexChecks;
  theWorld.callsBeforeIndexCheck = theWorld.calls.size();
  if (theWorld.indexCheckCode != kOk && failed != nullptr) *failed = 2;
  return theWorld.indexCheckCode;
}

ResultCode clearRecordBuffer(RecordHandle record) {
  fake::log("clearRecordBuffer " + std::to_string(record));
  return kOk;
}

// ---- Records --------------------------------------------------------------------------------

namespace {
UnsavedChange lastChange;

// The operation fails while `failures` lasts; what it left out, for lastUnsavedChange.
void changeTried(int* failures) {
  lastChange = UnsavedChange{};
  if (*failures <= 0) return;
  --*failures;
  lastChange = UnsavedChange{theWorld.discs.front().failureCode, 2};
}
}  // namespace

UnsavedChange lastUnsavedChange() { return lastChange; }

ResultCode enterNewDisc(TableHandle, TableHandle, RecordHandle, RecordHandle, std::int32_t discId,
                        std::int16_t lastTrack, std::int16_t drive) {
  fake::log("enterNewDisc " + std::to_string(discId) + " " + std::to_string(lastTrack) + " " +
            std::to_string(drive));
  changeTried(&theWorld.discs.front().failingEntries);
  return kOk;
}
ResultCode loadKnownDisc(TableHandle, TableHandle, RecordHandle, RecordHandle) {
  fake::log("loadKnownDisc");
  lastChange = UnsavedChange{};
  return kOk;
}
bool warnOfSharedDiscId(std::int32_t discId, int lastTrack, std::int16_t drive) {
  fake::log("warnOfSharedDiscId " + std::to_string(discId) + " " + std::to_string(lastTrack) + " " +
            std::to_string(drive));
  return false;
}
ResultCode saveDisc(TableHandle, TableHandle, RecordHandle, RecordHandle) {
  fake::log("saveDisc " + std::string(DiscFields[disc_row::Artist].text));
  changeTried(&theWorld.discs.front().failingSaves);
  return kOk;
}
ResultCode deleteDiscRows(TableHandle, TableHandle, RecordHandle, RecordHandle) {
  fake::log("deleteDiscRows");
  lastChange = UnsavedChange{};
  return kOk;
}
ResultCode adoptFoundDisc(TableHandle, TableHandle, RecordHandle, RecordHandle) {
  fake::log("adoptFoundDisc");
  lastChange = UnsavedChange{};
  return kOk;
}
DroppedTracks droppedByLastAdopt() {
  const fake::Disc& d = fake::world().discs.front();
  return {d.droppedFirst, d.droppedLast};
}
ResultCode purgeDiscsWithoutTracks(TableHandle, TableHandle, RecordHandle, RecordHandle) {
  fake::log("purgeDiscsWithoutTracks");
  return kEndOfTable;
}
ResultCode printCatalogue(TableHandle, TableHandle, RecordHandle, RecordHandle) {
  fake::log("printCatalogue");
  return kOk;
}
const PrintoutSummary& lastPrintout() {
  static PrintoutSummary summary;
  const fake::World& w = fake::world();
  summary = {w.printReaches, w.printedDiscs, w.printedPages, w.printer};
  return summary;
}

void fillInNewDisc(std::int16_t drive) { fake::log("fillInNewDisc " + std::to_string(drive)); }

// ---- The disc screen ------------------------------------------------------------------------

std::uint16_t runDiscScreen(TableHandle disc, RecordHandle discRecord, bool* pickedFromSearch) {
  fake::Disc& d = theWorld.discs.front();
  if (d.screensShown++ > 0) {
    // Shown again after a failed save: what was typed is still there.
    fake::log("runDiscScreen again " + std::string(DiscFields[disc_row::Artist].text));
    std::uint16_t command = kSaveCommand;
    if (!d.commandsAfterFailure.empty()) {
      command = d.commandsAfterFailure.front();
      d.commandsAfterFailure.pop_front();
    }
    *pickedFromSearch = false;
    return command;
  }
  if (theWorld.interruptKeyActive) fake::log("Ctrl-C raises SIGINT on the screen");
  fake::log("runDiscScreen " + std::to_string(disc) + " " + std::to_string(discRecord) + " " +
            DiscFields[disc_row::DiscId].text);
  theWorld.slotsOnScreen.clear();
  for (int slot = 1; slot <= kMaxTracks; ++slot) {
    if (TrackSlots[slot].title != nullptr) {
      EXPECT_STREQ(TrackSlots[slot].title, "");
      theWorld.slotsOnScreen.push_back(slot);
    }
  }
  std::snprintf(DiscFields[disc_row::Artist].text, kFieldTextSize, "%s", d.typedArtist.c_str());
  std::snprintf(DiscFields[disc_row::Title].text, kFieldTextSize, "%s", d.typedTitle.c_str());
  if (TrackSlots[1].title != nullptr) {
    std::snprintf(TrackSlots[1].title, kTitleLength + 1, "%s", d.typedTrackTitle.c_str());
  }
  std::snprintf(FoundDiscFields[disc_row::DiscId].text, kFieldTextSize, "%s",
                d.foundDiscId.c_str());
  *pickedFromSearch = d.picked;
  return d.command;
}

// ---- The drive ------------------------------------------------------------------------------

std::int16_t cdext_installed() { return static_cast<std::int16_t>(theWorld.installed); }
std::int16_t cdext_drive_count() { return static_cast<std::int16_t>(theWorld.driveCount); }
std::int16_t cdext_first_drive() { return static_cast<std::int16_t>(theWorld.firstDrive); }

std::int16_t cd_status(std::int16_t drive) {
  if (!theWorld.interruptKeyActive) fake::log("cd_status outside the wait");
  theWorld.interruptKeySeenActiveWhilePolling = theWorld.interruptKeyActive;
  if (drive != theWorld.firstDrive) fake::log("cd_status on drive " + std::to_string(drive));
  if (fake::pollsLeft < 0) fake::loadNextDisc();
  if (fake::pollsLeft < 0) return 0;
  if (fake::pollsLeft-- > 0) return 0;
  fake::log("ready");
  return CD_READY;
}

DiscInfo* cd_read_toc(std::int16_t) {
  const fake::Disc& d = theWorld.discs.front();
  fake::log("cd_read_toc");
  if (!d.readable) return nullptr;
  fake::discInfo.block[0] = 10;
  fake::discInfo.block[1] = static_cast<std::uint8_t>(d.firstTrack);
  fake::discInfo.block[2] = static_cast<std::uint8_t>(d.lastTrack);
  fake::discInfo.block[3] = static_cast<std::uint8_t>(d.frame);
  fake::discInfo.block[4] = static_cast<std::uint8_t>(d.second);
  fake::discInfo.block[5] = static_cast<std::uint8_t>(d.minute);
  fake::discInfo.block[6] = 0;
  fake::discInfo.tracks = fake::trackTable;
  return &fake::discInfo;
}

std::int16_t cd_free_toc(std::int16_t) {
  fake::log("cd_free_toc");
  return 0;
}

std::int16_t cd_eject(std::int16_t) {
  fake::log("cd_eject");
  theWorld.allSlotsFreed = true;
  for (int slot = 1; slot <= kMaxTracks; ++slot) {
    if (TrackSlots[slot].title != nullptr) theWorld.allSlotsFreed = false;
  }
  theWorld.discs.pop_front();
  fake::pollsLeft = -1;
  return 0;
}

// ---- Toolkit --------------------------------------------------------------------------------

void setInterruptKeyActive(bool active) { theWorld.interruptKeyActive = active; }

namespace toolkit {
void repaintScreen() { fake::log("repaintScreen"); }
}  // namespace toolkit

// The scripted world's folder is never watched.
void serveCatalogueWatch() {}
