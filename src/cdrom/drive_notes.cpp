#include "cdrom/drive_notes.h"

#include "platform/mscdex/drive_letters.h"

namespace {

bool notesOf(std::int16_t drive, mscdex::DiscNotes& notes) {
  mscdex::CdDevice* device = mscdex::driveAt(drive);
  return device != nullptr && device->discNotes(notes);
}

}  // namespace

bool cd_disc_text(std::int16_t drive, CdText* text) {
  mscdex::DiscNotes notes;
  if (!notesOf(drive, notes) || notes.text.empty()) return false;
  text->performer = notes.text.performer;
  text->title = notes.text.title;
  text->firstTrack = notes.text.firstTrack;
  text->trackTitles = notes.text.trackTitles;
  return true;
}

CdSessions cd_sessions(std::int16_t drive) {
  mscdex::DiscNotes notes;
  if (!notesOf(drive, notes) || !notes.sessionsKnown) return CdSessions{};
  return CdSessions{true, static_cast<std::int32_t>(notes.lastSessionStart)};
}
