// What a drive knows of its disc beyond the table of contents: the disc's own texts
// (CD-Text) and where its last session starts. Asked of the drive directly, not through a
// device request: the extension has no request for either.
#ifndef TUNEBOX_CDROM_DRIVE_NOTES_H_
#define TUNEBOX_CDROM_DRIVE_NOTES_H_

#include <cstdint>
#include <string>
#include <vector>

// Texts as the drive gives them, UTF-8; "" where the disc has none.
struct CdText {
  std::string performer;
  std::string title;
  int firstTrack = 1;
  std::vector<std::string> trackTitles;  // [k]: track firstTrack + k
};

// False when the drive has no disc ready or its disc carries no CD-Text.
bool cd_disc_text(std::int16_t drive, CdText* text);

// Where the disc's sessions lie, as far as the drive can tell.
struct CdSessions {
  bool known = false;
  std::int32_t lastSessionStart = 0;  // frame number; 0 for a disc of one session
};
CdSessions cd_sessions(std::int16_t drive);

#endif  // TUNEBOX_CDROM_DRIVE_NOTES_H_
