// The road of one disc, again and again until the operator quits:
//
//   detect the drive (once)
//   Waiting      poll cd_status until the drive answers with a disc (Ctrl-C ends the run)
//   Identifying  table of contents, texts emptied, slots prepared, Disc ID, lookup,
//                then the disc is entered as new (its texts filled in from the CDDB
//                cache when it has the disc) or loaded as known
//   On screen    runDiscScreen has control and returns a command
//   Acting       the command's record operation, if any
//   Releasing    title buffers freed, record buffers cleared, table of contents
//                forgotten, disc ejected; then Waiting again, or return after F3
//
// The loop never stops on a failure of a record operation: each shows its own message on
// the status line. A disc whose entry or save failed stays on its screen with what was
// typed, the status line naming it, until a save lands (Esc tries again) or the operator
// leaves it unsaved; only then is it released.
#include "run/scan_loop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalogue/bindings.h"
#include "catalogue/field_text.h"
#include "catalogue/printout.h"
#include "catalogue/records.h"
#include "catalogue/shared_disc_id.h"
#include "cdrom/drive.h"
#include "cdrom/extension.h"
#include "cdrom/toc.h"
#include "platform/bytes/byte_order.h"
#include "platform/host/signals.h"
#include "run/catalogue_watch.h"
#include "run/command_note.h"
#include "run/settings.h"
#include "screens/fill_in.h"
#include "screens/disc_screen.h"
#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/video.h"
#include "vocabulary/result_messages.h"
#include "vocabulary/status_sink.h"
#include "vocabulary/track_slots.h"

namespace {

struct Catalogue {
  TableHandle disc;
  TableHandle track;
  RecordHandle discRecord;
  RecordHandle trackRecord;
};

constexpr const char* kNoExtension = "MSCDEX is not installed.\n";
constexpr const char* kNoDrive = "No CDROM drives attached.\n";
// Below the status line while there is no drive, and while the drive is empty.
const std::string kNoDriveHint = std::string("Name a CD-ROM drive or a disc list in ") +
                                 kCdromVariable + " (see tunebox --help).";
constexpr const char* kEmptyDriveHint =
    "The drive is empty: insert a disc, or press Ctrl-C to end the run.";

const char* driveNote = nullptr;
bool driveNoteBesideFirstDisc = false;  // a note of a drive that holds discs
constexpr const char* kUnreadableDisc =
    "Can't read the disc's table of contents; insert the next disc";
constexpr int kUnreadableDiscPauseMs = 250;

// ---- Drive detection ----------------------------------------------------------------------

// Writes `text` below the status line, blanking the line first (null: only blanks).
void showHint(const char* text) {
  const std::string blanks(kStatusLineLength - 1, ' ');
  writeStatusText(blanks.c_str(), kStatusHintRow, kStatusColumn);
  if (text != nullptr) writeStatusText(text, kStatusHintRow, kStatusColumn);
}

// The detection texts end in a line feed, which the screen would draw as a glyph.
void showDetectionFailure(const char* text) {
  std::snprintf(StatusLine, sizeof StatusLine, "TUNEBOX: %s", text);
  for (char* c = StatusLine; *c != '\0'; ++c) {
    if (*c == '\n') *c = '\0';
  }
  writeStatusText(StatusLine, kStatusRow, kStatusColumn);
}

// The drive number of the first CD-ROM drive, or 0 (shown on the status line) when there
// is no extension or no usable drive. Drive A: counts as no drive. Where the start has
// said why the drive setting gave no drive, that stays on the status line.
std::int16_t detectDrive() {
  std::int16_t drive = 0;
  if (cdext_installed() == 1 && cdext_drive_count() != 0) drive = cdext_first_drive();
  if (drive != 0) return drive;
  if (driveNote == nullptr) showDetectionFailure(cdext_installed() == 0 ? kNoExtension : kNoDrive);
  showHint(kNoDriveHint.c_str());
  return 0;
}

// ---- Waiting ------------------------------------------------------------------------------

// The open of a large table reads only what a look-up needs of its index: the whole index
// is checked as the first wait begins, so that damage no look-up of the run would reach is
// found, mended and said (the store says it) before the first disc is looked up. A table
// whose check fails ends the run, as a table that cannot be opened does, named with its
// file.
bool indexesHoldTogether() {
  TableHandle failed = 0;
  const ResultCode code = checkTableIndexes(&failed);
  if (code == kOk) return true;
  char name[kStatusLineLength + 1] = "";
  std::string text =
      getTableName(failed, sizeof name, name) == kOk ? name + std::string(".DB: ") : "";
  text += resultMessage(code);
  showFailure(text.c_str());
  return false;
}

// Polls the drive back to back (the drive layer paces each poll) until it reports a disc.
// Ctrl-C raises SIGINT during the wait; typed keys are left for the next screen. While the
// drive is empty the line below the status line says so and how to end the run. False when
// the operator interrupted the wait, or when another program took the tables away: that
// line then says where the run's tables were kept, and stays.
bool waitForDisc(std::int16_t drive) {
  setInterruptKeyActive(true);
  bool ready = false;
  bool told = false;
  while (!host::interruptRequested() && !tableFilesTaken()) {
    host::serviceSignals();
    serveCatalogueWatch();
    if ((cd_status(drive) & CD_READY) != 0) {
      ready = true;
      break;
    }
    if (!told) showHint(kEmptyDriveHint);
    told = true;
  }
  if (told && !tableFilesTaken()) showHint(nullptr);
  setInterruptKeyActive(false);
  if (!ready) host::clearInterrupt();
  return ready;
}

// ---- Identifying --------------------------------------------------------------------------

void emptyTexts(FieldBinding* list, int rowCount) {
  for (int row = 0; row < rowCount; ++row) {
    if (list[row].text != nullptr) list[row].text[0] = '\0';
  }
}

// Slots 1..slots get an empty title buffer (a failed allocation leaves the slot without
// one); the slots above get none.
void prepareSlots(int slots) {
  for (int slot = 1; slot <= kMaxTracks; ++slot) {
    TrackSlots[slot].title = nullptr;
    if (slot > slots) continue;
    char* title = new (std::nothrow) char[kTitleLength + 1];
    if (title != nullptr) title[0] = '\0';
    TrackSlots[slot].title = title;
  }
}

// Highest slot first, only those that were given a buffer.
void releaseSlots(int slots) {
  for (int slot = std::min(slots, kMaxTracks); slot >= 1; --slot) {
    delete[] TrackSlots[slot].title;
    TrackSlots[slot].title = nullptr;
  }
}

// The lead-out address (bytes 3..6, little-endian: frame, second, minute, 0) read as one
// signed 32-bit number.
std::int32_t discIdOf(const DiscInfo& info) {
  return static_cast<std::int32_t>(bytes::getLe32(info.block + 3));
}

// The last track number the disc is handled with: what the drive reports, but never more
// than the slots hold (the disc is then handled with its first 99 tracks).
int lastTrackOf(const DiscInfo& info) {
  int reported = static_cast<std::int8_t>(info.block[2]);
  return std::min(reported, kMaxTracks);
}

// The slots the disc's tracks take, its first track in slot 1 and its last in the last.
int slotCountOf(const DiscInfo& info) {
  const int last = lastTrackOf(info);
  return last < 1 ? last : last - std::min(cd_first_track(info), last) + 1;
}

// What the loop knows of the disc in the drive.
struct DiscInDrive {
  std::int32_t discId;
  int lastTrack;
  int slots;
  std::int16_t drive;
};

// Any failure of the lookup counts as "not in the catalogue".
bool isCatalogued(const Catalogue& c) {
  if (textToField(DiscFields, c.discRecord, disc_row::DiscId) != kConverted) return false;
  return searchByKey(c.disc, c.discRecord, 1, SearchFirst) == kOk;
}

void writeDiscIdText(std::int32_t discId) {
  if (DiscFields[disc_row::DiscId].text != nullptr) {
    std::snprintf(DiscFields[disc_row::DiscId].text, kFieldTextSize, "%ld",
                  static_cast<long>(discId));
  }
}

UnsavedChange enterDisc(const Catalogue& c, const DiscInDrive& d) {
  enterNewDisc(c.disc, c.track, c.discRecord, c.trackRecord, d.discId,
               static_cast<std::int16_t>(d.lastTrack), d.drive);
  return lastUnsavedChange();
}

// True when the disc is new to the catalogue (and its entry was tried); `entry` gets what
// the entry left out of the tables.
bool identifyDisc(const Catalogue& c, const DiscInDrive& d, UnsavedChange* entry) {
  withdrawDiscNote();  // a note about the disc before is no note about this one
  emptyTexts(DiscFields, kDiscFieldCount);
  emptyTexts(TrackFields, kTrackFieldCount);
  emptyTexts(FoundDiscFields, kDiscFieldCount);
  prepareSlots(d.slots);
  writeDiscIdText(d.discId);
  *entry = UnsavedChange{};
  if (isCatalogued(c)) {
    loadKnownDisc(c.disc, c.track, c.discRecord, c.trackRecord);
    warnOfSharedDiscId(d.discId, d.lastTrack, d.drive);  // the entry is shown all the same
    return false;
  }
  *entry = enterDisc(c, d);
  return true;
}

// ---- Acting -------------------------------------------------------------------------------

// True when both texts are Disc IDs of the same number ("3417356" and "3417356.00" alike).
bool sameDiscId(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  char* endA = nullptr;
  char* endB = nullptr;
  double idA = std::strtod(a, &endA);
  double idB = std::strtod(b, &endB);
  return endA != a && endB != b && idA == idB;
}

// The first of two operations' failures.
UnsavedChange firstOf(const UnsavedChange& a, const UnsavedChange& b) {
  return a.code != kOk ? a : b;
}

// The picked entry replaces the entry of the disc in the drive. When the operator picked
// the drive's own entry there is nothing to move (deleting it first would lose the disc
// and its track titles), so the edits are only saved.
// The tracks of the picked entry beyond the disc's own go with their titles: `outcome`
// learns which. What the three steps left out of the tables, the first failure.
UnsavedChange adoptPickedEntry(const Catalogue& c, CommandOutcome* outcome) {
  UnsavedChange failure;
  if (!sameDiscId(FoundDiscFields[disc_row::DiscId].text, DiscFields[disc_row::DiscId].text)) {
    deleteDiscRows(c.disc, c.track, c.discRecord, c.trackRecord);
    failure = lastUnsavedChange();
    adoptFoundDisc(c.disc, c.track, c.discRecord, c.trackRecord);
    failure = firstOf(failure, lastUnsavedChange());
    const DroppedTracks dropped = droppedByLastAdopt();
    outcome->firstDroppedTrack = dropped.first;
    outcome->lastDroppedTrack = dropped.last;
  }
  saveDisc(c.disc, c.track, c.discRecord, c.trackRecord);
  return firstOf(failure, lastUnsavedChange());
}

// The commands that save what was typed: Esc, and F1 with an entry picked.
bool savesTypedTexts(std::uint16_t command, bool pickedFromSearch) {
  return command == kSaveCommand || (command == kSearchCommand && pickedFromSearch);
}

// Carries out a saving command; what it left out of the tables. After a failure the disc
// may have no DISC row (its entry failed, or an adoption stopped half-way), and it is
// entered again first: its typed texts stay, and the entry clears its leftover track rows.
UnsavedChange saveTypedTexts(const Catalogue& c, const DiscInDrive& d, std::uint16_t command,
                             bool afterFailure, CommandOutcome* outcome) {
  if (afterFailure) {
    writeDiscIdText(d.discId);
    if (!isCatalogued(c)) {
      const UnsavedChange entry = enterDisc(c, d);
      if (entry.code != kOk) return entry;
    }
  }
  if (command == kSaveCommand) {
    saveDisc(c.disc, c.track, c.discRecord, c.trackRecord);
    return lastUnsavedChange();
  }
  return adoptPickedEntry(c, outcome);
}

// What the printout reached, for the note.
void notePrintout(CommandOutcome* outcome) {
  const PrintoutSummary& printout = lastPrintout();
  outcome->printed = printout.printed;
  outcome->printedDiscs = printout.discs;
  outcome->printedPages = printout.pages;
  outcome->printer = printout.printer;
}

// Carries out a command that does not save the disc's texts; true when it ends the run.
// `outcome` learns what the operator is to be told of it beside the next disc.
bool actOnCommand(const Catalogue& c, std::uint16_t command, CommandOutcome* outcome) {
  // F8 and F9 release the disc without saving its edits, as the commands always did.
  outcome->unsavedByCommand = command == kPurgeCommand || command == kPrintCommand;
  switch (command) {
    case kEndRunCommand:
      return true;
    case kPurgeCommand:
      purgeDiscsWithoutTracks(c.disc, c.track, c.discRecord, c.trackRecord);
      break;
    case kPrintCommand:
      printCatalogue(c.disc, c.track, c.discRecord, c.trackRecord);
      notePrintout(outcome);
      // A printer command may write to the terminal itself (its standard output and error
      // go nowhere): the whole screen is drawn again over what it wrote.
      toolkit::repaintScreen();
      break;
    case kLeaveCommand:
    case kSkipCommand:
      break;  // the disc leaves without its edits being saved
    default:
      break;  // any other command does nothing
  }
  return false;
}

TypedTexts typedTexts(int slots) {
  TypedTexts texts;
  auto text = [](int row) { return DiscFields[row].text != nullptr ? DiscFields[row].text : ""; };
  texts.artist = text(disc_row::Artist);
  texts.title = text(disc_row::Title);
  for (int slot = 1; slot <= slots; ++slot) {
    texts.trackTitles.push_back(TrackSlots[slot].title != nullptr ? TrackSlots[slot].title : "");
  }
  return texts;
}

bool commandNoteShown = false;

// What the command did beyond its own report, and what it left unsaved, goes on a line of
// its own, so that the status line keeps what the command reported (the purge's counts,
// the printout's end) and the hints keep their line. The note stands beside the next disc
// and goes when that disc leaves.
void showNote(const std::string& note) {
  const std::string blanks(kStatusLineLength - 1, ' ');
  writeStatusText(blanks.c_str(), kStatusNoteRow, kStatusColumn);
  if (!note.empty()) writeStatusText(note.c_str(), kStatusNoteRow, kStatusColumn);
  commandNoteShown = !note.empty();
}

void tellOfCommand(const CommandOutcome& outcome) {
  const std::string note = commandNote(outcome, kStatusLineLength - 1);
  if (note.empty() && !commandNoteShown) return;
  showNote(note);
}

// ---- Saved or not -------------------------------------------------------------------------

bool adviceShown = false;  // the line below the status line says what to do about a failure

// "Table TRACK is full", or the failure's own message.
std::string reasonOf(const UnsavedChange& failure, std::string* advice) {
  char name[kStatusLineLength + 1] = "";
  if (failure.code != kTableFull || failure.table == kAllTables ||
      getTableName(failure.table, sizeof name, name) != kOk) {
    return resultMessage(failure.code);
  }
  *advice = std::string(name) + " has all the blocks a table can have: see tunebox-table info " +
            name + ".DB";
  return "Table " + std::string(name) + " is full";
}

void tellNotSaved(const DiscInDrive& d, const UnsavedChange& failure) {
  std::string advice;
  const std::string text =
      "Disc " + std::to_string(d.discId) + " not saved: " + reasonOf(failure, &advice);
  showFailure(text.c_str());
  if (!advice.empty() || adviceShown) showHint(advice.empty() ? nullptr : advice.c_str());
  adviceShown = !advice.empty();
}

// After a failure, the first good save says so, so that no stale failure stands beside it.
void tellSaved(const DiscInDrive& d) {
  const std::string text = "Disc " + std::to_string(d.discId) + " saved";
  showStatus(text.c_str());
  if (adviceShown) showHint(nullptr);
  adviceShown = false;
}

// Runs the disc's screen until the operator leaves the disc: a saving command whose save
// failed shows the screen again, everything typed still on it and the failure on the status
// line, for Esc to try again; every other command leaves the disc, and after a failure
// the note names what it left unsaved. True when the run ends.
bool handleDisc(const Catalogue& c, const DiscInDrive& d, const TypedTexts& stored, bool failed) {
  for (;;) {
    bool pickedFromSearch = false;
    const std::uint16_t command = runDiscScreen(c.disc, c.discRecord, &pickedFromSearch);
    CommandOutcome outcome;
    outcome.stored = stored;
    outcome.typed = typedTexts(d.slots);
    if (!savesTypedTexts(command, pickedFromSearch)) {
      const bool endRun = actOnCommand(c, command, &outcome);
      outcome.unsavedByCommand = outcome.unsavedByCommand || failed;
      tellOfCommand(outcome);
      return endRun;
    }
    const UnsavedChange failure = saveTypedTexts(c, d, command, failed, &outcome);
    if (failure.code == kOk) {
      if (failed || statusLineShowsFailure()) tellSaved(d);
      tellOfCommand(outcome);
      return false;
    }
    tellNotSaved(d, failure);
    failed = true;
  }
}

// ---- Releasing ----------------------------------------------------------------------------

void releaseDisc(const Catalogue& c, int slots, std::int16_t drive) {
  if (adviceShown) showHint(nullptr);
  adviceShown = false;
  releaseSlots(slots);
  reportResult(clearRecordBuffer(c.discRecord));
  reportResult(clearRecordBuffer(c.trackRecord));
  cd_free_toc(drive);
  cd_eject(drive);
}

// A disc whose table of contents cannot be read is sent back; the loop waits for the next.
// A drive that cannot eject answers ready again at once, so the loop rests a moment rather
// than read the same unreadable disc back to back.
void rejectUnreadableDisc(std::int16_t drive) {
  showStatus(kUnreadableDisc);
  cd_eject(drive);
  host::pauseBriefly(kUnreadableDiscPauseMs);
}

}  // namespace

void setDriveNote(const char* text, bool besideFirstDisc) {
  driveNote = text;
  driveNoteBesideFirstDisc = besideFirstDisc;
}

ResultCode scanDiscs(TableHandle disc, TableHandle track, RecordHandle discRecord,
                     RecordHandle trackRecord) {
  const Catalogue catalogue{disc, track, discRecord, trackRecord};
  commandNoteShown = false;  // the window has just been drawn
  adviceShown = false;
  if (driveNote != nullptr) showStatus(driveNote);
  const std::int16_t drive = detectDrive();
  if (drive == 0) return kOk;  // nothing could ever answer: the run ends as after quitting
  if (!indexesHoldTogether()) return kOk;
  // The first disc's own notes (its CD-Text, a look-up) take the status line at once: what
  // the start said of the drive stays beside that disc, on the line of notes, till it leaves.
  if (driveNote != nullptr && driveNoteBesideFirstDisc) {
    showNote(std::string("TUNEBOX: ") + driveNote);
  }

  bool endRun = false;
  // A table file another program took away ends the run as quitting does: the tables the
  // run held are kept beside it, and no later save could land anywhere safe.
  while (!endRun && !tableFilesTaken() && waitForDisc(drive)) {
    DiscInfo* info = cd_read_toc(drive);
    if (info == nullptr) {
      rejectUnreadableDisc(drive);
      continue;
    }
    const DiscInDrive inDrive{discIdOf(*info), lastTrackOf(*info), slotCountOf(*info), drive};
    UnsavedChange entry;
    const bool isNew = identifyDisc(catalogue, inDrive, &entry);
    // A disc whose entry failed is never shown as catalogued.
    if (entry.code != kOk) tellNotSaved(inDrive, entry);
    const TypedTexts stored = typedTexts(inDrive.slots);
    // Filled in as if typed: only a save puts the texts into the tables.
    if (isNew) fillInNewDisc(drive);
    endRun = handleDisc(catalogue, inDrive, stored, entry.code != kOk);
    releaseDisc(catalogue, inDrive.slots, drive);
    host::serviceSignals();
  }
  return kOk;
}
