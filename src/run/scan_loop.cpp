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
// the status line and the disc is released as usual.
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
#include "run/command_note.h"
#include "run/settings.h"
#include "screens/fill_in.h"
#include "screens/disc_screen.h"
#include "screens/toolkit/toolkit.h"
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

// Polls the drive back to back (the drive layer paces each poll) until it reports a disc.
// Ctrl-C raises SIGINT during the wait; typed keys are left for the next screen. While the
// drive is empty the line below the status line says so and how to end the run. False when
// the operator interrupted the wait.
bool waitForDisc(std::int16_t drive) {
  setInterruptKeyActive(true);
  bool ready = false;
  bool told = false;
  while (!host::interruptRequested()) {
    host::serviceSignals();
    if ((cd_status(drive) & CD_READY) != 0) {
      ready = true;
      break;
    }
    if (!told) showHint(kEmptyDriveHint);
    told = true;
  }
  if (told) showHint(nullptr);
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

// Slots 1..lastTrack get an empty title buffer (a failed allocation leaves the slot without
// one); the slots above get none.
void prepareSlots(int lastTrack) {
  for (int slot = 1; slot <= kMaxTracks; ++slot) {
    TrackSlots[slot].title = nullptr;
    if (slot > lastTrack) continue;
    char* title = new (std::nothrow) char[kTitleLength + 1];
    if (title != nullptr) title[0] = '\0';
    TrackSlots[slot].title = title;
  }
}

// Highest slot first, only those that were given a buffer.
void releaseSlots(int lastTrack) {
  for (int slot = std::min(lastTrack, kMaxTracks); slot >= 1; --slot) {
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

// Any failure of the lookup counts as "not in the catalogue".
bool isCatalogued(const Catalogue& c) {
  if (textToField(DiscFields, c.discRecord, disc_row::DiscId) != kConverted) return false;
  return searchByKey(c.disc, c.discRecord, 1, SearchFirst) == kOk;
}

// True when the disc is new to the catalogue (and has just been entered).
bool identifyDisc(const Catalogue& c, std::int32_t discId, int lastTrack, std::int16_t drive) {
  withdrawDiscNote();  // a note about the disc before is no note about this one
  emptyTexts(DiscFields, kDiscFieldCount);
  emptyTexts(TrackFields, kTrackFieldCount);
  emptyTexts(FoundDiscFields, kDiscFieldCount);
  prepareSlots(lastTrack);
  if (DiscFields[disc_row::DiscId].text != nullptr) {
    std::snprintf(DiscFields[disc_row::DiscId].text, kFieldTextSize, "%ld",
                  static_cast<long>(discId));
  }
  if (isCatalogued(c)) {
    loadKnownDisc(c.disc, c.track, c.discRecord, c.trackRecord);
    warnOfSharedDiscId(discId, lastTrack, drive);  // the entry is shown all the same
    return false;
  }
  enterNewDisc(c.disc, c.track, c.discRecord, c.trackRecord, discId,
               static_cast<std::int16_t>(lastTrack), drive);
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

// The picked entry replaces the entry of the disc in the drive. When the operator picked
// the drive's own entry there is nothing to move (deleting it first would lose the disc
// and its track titles), so the edits are only saved.
// The tracks of the picked entry beyond the disc's own go with their titles: `outcome`
// learns which.
void adoptPickedEntry(const Catalogue& c, CommandOutcome* outcome) {
  if (!sameDiscId(FoundDiscFields[disc_row::DiscId].text, DiscFields[disc_row::DiscId].text)) {
    deleteDiscRows(c.disc, c.track, c.discRecord, c.trackRecord);
    adoptFoundDisc(c.disc, c.track, c.discRecord, c.trackRecord);
    const DroppedTracks dropped = droppedByLastAdopt();
    outcome->firstDroppedTrack = dropped.first;
    outcome->lastDroppedTrack = dropped.last;
  }
  saveDisc(c.disc, c.track, c.discRecord, c.trackRecord);
}

// What the printout reached, for the note.
void notePrintout(CommandOutcome* outcome) {
  const PrintoutSummary& printout = lastPrintout();
  outcome->printed = printout.printed;
  outcome->printedDiscs = printout.discs;
  outcome->printedPages = printout.pages;
  outcome->printer = printout.printer;
}

// Carries out the command of the disc screen; true when it ends the run. `outcome` learns
// what the operator is to be told of it beside the next disc.
bool actOnCommand(const Catalogue& c, std::uint16_t command, bool pickedFromSearch,
                  CommandOutcome* outcome) {
  // F8 and F9 release the disc without saving its edits, as the commands always did.
  outcome->unsavedByCommand = command == kPurgeCommand || command == kPrintCommand;
  switch (command) {
    case kSaveCommand:
      saveDisc(c.disc, c.track, c.discRecord, c.trackRecord);
      break;
    case kSearchCommand:
      if (pickedFromSearch) adoptPickedEntry(c, outcome);
      break;
    case kEndRunCommand:
      return true;
    case kPurgeCommand:
      purgeDiscsWithoutTracks(c.disc, c.track, c.discRecord, c.trackRecord);
      break;
    case kPrintCommand:
      printCatalogue(c.disc, c.track, c.discRecord, c.trackRecord);
      notePrintout(outcome);
      break;
    case kLeaveCommand:
    case kSkipCommand:
      break;  // the disc leaves without its edits being saved
    default:
      break;  // any other command does nothing
  }
  return false;
}

TypedTexts typedTexts(int lastTrack) {
  TypedTexts texts;
  auto text = [](int row) { return DiscFields[row].text != nullptr ? DiscFields[row].text : ""; };
  texts.artist = text(disc_row::Artist);
  texts.title = text(disc_row::Title);
  for (int slot = 1; slot <= lastTrack; ++slot) {
    texts.trackTitles.push_back(TrackSlots[slot].title != nullptr ? TrackSlots[slot].title : "");
  }
  return texts;
}

bool commandNoteShown = false;

// What the command did beyond its own report, and what it left unsaved, goes on a line of
// its own, so that the status line keeps what the command reported (the purge's counts,
// the printout's end) and the hints keep their line. The note stands beside the next disc
// and goes when that disc leaves.
void tellOfCommand(const CommandOutcome& outcome) {
  const std::string note = commandNote(outcome, kStatusLineLength - 1);
  if (note.empty() && !commandNoteShown) return;
  const std::string blanks(kStatusLineLength - 1, ' ');
  writeStatusText(blanks.c_str(), kStatusNoteRow, kStatusColumn);
  if (!note.empty()) writeStatusText(note.c_str(), kStatusNoteRow, kStatusColumn);
  commandNoteShown = !note.empty();
}

// ---- Releasing ----------------------------------------------------------------------------

void releaseDisc(const Catalogue& c, int lastTrack, std::int16_t drive) {
  releaseSlots(lastTrack);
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

void setDriveNote(const char* text) { driveNote = text; }

ResultCode scanDiscs(TableHandle disc, TableHandle track, RecordHandle discRecord,
                     RecordHandle trackRecord) {
  const Catalogue catalogue{disc, track, discRecord, trackRecord};
  commandNoteShown = false;  // the window has just been drawn
  if (driveNote != nullptr) showStatus(driveNote);
  const std::int16_t drive = detectDrive();
  if (drive == 0) return kOk;  // nothing could ever answer: the run ends as after quitting

  bool endRun = false;
  while (!endRun && waitForDisc(drive)) {
    DiscInfo* info = cd_read_toc(drive);
    if (info == nullptr) {
      rejectUnreadableDisc(drive);
      continue;
    }
    const int lastTrack = lastTrackOf(*info);
    const bool isNew = identifyDisc(catalogue, discIdOf(*info), lastTrack, drive);
    const TypedTexts stored = typedTexts(lastTrack);
    // Filled in as if typed: only a save puts the texts into the tables.
    if (isNew) fillInNewDisc(drive);
    bool pickedFromSearch = false;
    const std::uint16_t command = runDiscScreen(disc, discRecord, &pickedFromSearch);
    CommandOutcome outcome;
    outcome.stored = stored;
    outcome.typed = typedTexts(lastTrack);
    endRun = actOnCommand(catalogue, command, pickedFromSearch, &outcome);
    tellOfCommand(outcome);
    releaseDisc(catalogue, lastTrack, drive);
    host::serviceSignals();
  }
  return kOk;
}
