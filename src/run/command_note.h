// The note of the status window's last line after a disc's command: what the command did
// that the status line, which keeps the command's own report, cannot say (the titles an
// adoption dropped, where a printout went and how long it is), and what typed texts the
// command left unsaved. It stands beside the next disc.
#ifndef TUNEBOX_RUN_COMMAND_NOTE_H_
#define TUNEBOX_RUN_COMMAND_NOTE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The texts the operator can change on the screens: Artist, Title and the track titles.
struct TypedTexts {
  std::string artist;
  std::string title;
  std::vector<std::string> trackTitles;  // slots 1..lastTrack; "" for a slot without a buffer
};

// What one command gave the note.
struct CommandOutcome {
  TypedTexts stored;  // as the disc came on screen
  TypedTexts typed;   // as the screen left them
  bool unsavedByCommand = false;
  int firstDroppedTrack = 0;  // tracks of an adopted entry dropped; 0 for none
  int lastDroppedTrack = 0;
  bool printed = false;  // a printout reached the printer
  std::int32_t printedDiscs = 0;
  std::int32_t printedPages = 0;
  std::string printer;  // where it went, as the operator named it
};

// "TUNEBOX: " and the parts that apply, "; " between them, in at most `room` characters
// (code page 437); "" when nothing is to be told. A long printer path loses its first
// folders, and the unsaved texts are named shortly, before anything is cut.
std::string commandNote(const CommandOutcome& outcome, std::size_t room);

// "the Artist, Title and track titles typed were not saved", naming those that changed;
// "" when none did.
std::string unsavedEdits(const TypedTexts& stored, const TypedTexts& typed);

// 1234567 as "1,234,567".
std::string withThousands(std::int64_t number);

#endif  // TUNEBOX_RUN_COMMAND_NOTE_H_
