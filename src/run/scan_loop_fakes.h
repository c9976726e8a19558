// Stand-ins for everything the scan loop talks to, linked in place of the real drive, records,
// screens and window so that a test can script discs and commands and read back, in order,
// what the loop did with them.
#ifndef TUNEBOX_RUN_SCAN_LOOP_FAKES_H_
#define TUNEBOX_RUN_SCAN_LOOP_FAKES_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fake {

struct Disc {
  int lastTrack = 12;
  int minute = 52, second = 37, frame = 12;  // lead-out
  bool catalogued = false;
  bool readable = true;
  std::uint16_t command = 4;
  bool picked = false;
  std::string foundDiscId;  // FoundDiscFields Disc ID text after a pick
  std::string typedArtist;  // what the operator typed on the screen
  std::string typedTitle;
  std::string typedTrackTitle;  // of track 1
  int notReadyPolls = 3;        // cd_status answers before the disc is ready
  int droppedFirst = 0;         // tracks the adoption of the picked entry drops
  int droppedLast = 0;
  int firstTrack = 1;
  // Entries and saves of this disc that fail (with failureCode, on table 2) before one lands.
  int failingEntries = 0;
  int failingSaves = 0;
  std::int16_t failureCode = 41;
  // The commands of the screen when it is shown again after a failed save, in turn.
  std::deque<std::uint16_t> commandsAfterFailure;
  int screensShown = 0;
};

struct World {
  int installed = 1;
  int driveCount = 1;
  int firstDrive = 3;  // D:
  std::deque<Disc> discs;
  // Each call the loop made, in order ("enterNewDisc 3417356 12 3", "saveDisc", ...).
  std::vector<std::string> calls;
  // Texts written into the status window, as "row,column:text".
  std::vector<std::string> writes;
  // Title buffers held when the screen ran: slot numbers with a buffer.
  std::vector<int> slotsOnScreen;
  // Slots without a title after the last release.
  bool allSlotsFreed = true;
  bool interruptKeyActive = false;
  bool interruptKeySeenActiveWhilePolling = false;
  // What a printout hands the printer; by default it fails (its failure is on the status
  // line), so that only cases that ask for it are told where a printout went.
  bool printReaches = false;
  int printedDiscs = 3, printedPages = 1;
  std::string printer = "PRN";
  // The check of the tables' indexes: how often it ran, how many calls the loop had made
  // by then, and what it answers (a failure names TRACK).
  int indexChecks = 0;
  std::size_t callsBeforeIndexCheck = 0;
  std::int16_t indexCheckCode = 0;
};

World& world();
void reset();

}  // namespace fake

#endif  // TUNEBOX_RUN_SCAN_LOOP_FAKES_H_
