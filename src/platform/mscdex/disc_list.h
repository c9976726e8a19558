// Disc lists: real tables of contents in a text file, one disc a line.
//
//   first last leadout start1 ... startN     # a comment
//
// All numbers are absolute sectors including the 150-sector lead-in (the libdiscid and
// MusicBrainz convention): they are the frame numbers of the Red Book addresses, so 150 is
// 00:02:00. `#` starts a comment; blank lines are skipped. A line that cannot describe a
// disc (not numbers, too few or too many starts, track numbers outside 1..99, a last track
// below the first, starts that do not rise, a lead-out that does not lie after the last
// start, an address beyond 255:59:74) is kept out of the list with the reason; words it
// quotes are made printable and cut short (platform/bytes/printable.h), since the file may
// be anything. A UTF-8 byte-order mark at the start is skipped.
//
// A file larger than kLargestDiscList, or one that is not text (it holds a NUL byte, as a
// CD image or a UTF-16 file does), is refused without being read as one.
#ifndef TUNEBOX_PLATFORM_MSCDEX_DISC_LIST_H_
#define TUNEBOX_PLATFORM_MSCDEX_DISC_LIST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mscdex/cd_device.h"

namespace mscdex {

struct ListedDisc {
  int firstTrack = 0;
  int lastTrack = 0;
  std::int64_t leadOut = 0;
  std::vector<std::int64_t> starts;  // of tracks firstTrack..lastTrack
  // The tracks' control bytes as Audio Track Info gives them; empty for a disc of audio
  // tracks alone (the disc list's discs).
  std::vector<std::uint8_t> controls;
  DiscNotes notes;  // a disc image's CD-Text and sessions
};

struct DiscListProblem {
  int line = 0;  // counted from 1
  std::string reason;
};

// A megabyte holds some ten thousand discs of a dozen tracks: anything larger is no list.
inline constexpr std::size_t kLargestDiscList = std::size_t{1} << 20;
// The bad lines told one by one; the others are only counted.
inline constexpr std::size_t kReportedProblems = 5;

struct DiscList {
  std::vector<ListedDisc> discs;
  std::vector<DiscListProblem> problems;  // the first kReportedProblems bad lines
  int badLines = 0;                       // every line that describes no disc
};

DiscList parseDiscList(std::string_view text);

// Why the disc's addresses describe no disc (starts that do not rise, a lead-out that does
// not lie after the last start), or nothing when they do.
std::optional<std::string> disorderOf(const ListedDisc& disc);

// Reads and parses a file. False when it is no disc list, with `error` saying why as it
// reads after the file's name ("cannot be read: <the system's message>", "is larger than
// 1 MiB ...", "is not text ...").
bool readDiscList(const std::string& path, DiscList& list, std::string& error);

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_DISC_LIST_H_
