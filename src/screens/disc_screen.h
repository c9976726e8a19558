// The disc information screen: the seven DISC fields of the disc in the drive, of which the
// operator edits Artist and Title, and the function keys that end it with a command.
#ifndef TUNEBOX_SCREENS_DISC_SCREEN_H_
#define TUNEBOX_SCREENS_DISC_SCREEN_H_

#include <cstdint>

#include "catalogue/table_store.h"
#include "screens/toolkit/toolkit.h"

// The commands the screen ends with, named for what the scan loop does with them. The
// toolkit's own exit commands keep their toolkit meaning on other screens.
inline constexpr std::uint16_t kSaveCommand = ccQuit;   // Esc, Ctrl-C, right button: save
inline constexpr std::uint16_t kLeaveCommand = ccDone;  // Ctrl-Enter, Ctrl-K Ctrl-D: no save
// Commands of the screen's own key map.
inline constexpr std::uint16_t kSearchCommand = 201;  // F1: search; a pick is moved here
inline constexpr std::uint16_t kTrackCommand = 202;   // F2, never leaves the screen
inline constexpr std::uint16_t kEndRunCommand = 203;  // F3: no save, and the run ends
inline constexpr std::uint16_t kPurgeCommand = 208;   // F8: delete discs without tracks
inline constexpr std::uint16_t kPrintCommand = 209;   // F9: print the catalogue, no save
inline constexpr std::uint16_t kSkipCommand = 210;    // F10: no save

// The keys the screen maps in EntryKeys before it runs, in the order they are mapped. The
// mapping stays after the screen ends, so the same keys also end the track screen.
inline constexpr KeyMapping DiscScreenCommands[] = {
    {0x3B00, kSearchCommand},  // F1
    {0x3C00, kTrackCommand},   // F2
    {0x3D00, kEndRunCommand},  // F3
    {0x4400, kSkipCommand},    // F10
    {0x4300, kPrintCommand},   // F9
    {0x4200, kPurgeCommand},   // F8
};

// Runs the screen on the DiscFields texts; returns the command that ended it. F2 (the track
// screen) and F1 (the artist search) come back to the screen with the edits kept, unless the
// operator picked an entry in the search: then the screen ends with 201 and
// `pickedFromSearch` set. It is cleared at entry.
std::uint16_t runDiscScreen(TableHandle disc, RecordHandle discRecord, bool* pickedFromSearch);
// 0, or the toolkit's code when the window cannot be opened or a field not added.
int buildDiscScreen(EntryScreen& screen, const ColourSet& colours);
// Ends the program when the screen cannot be built: gives the terminal back, writes
// "Error initializing entry screen: <code>" on standard output and exits with status 0.
[[noreturn]] void stopOnEntryScreenFailure(int code);

#endif  // TUNEBOX_SCREENS_DISC_SCREEN_H_
