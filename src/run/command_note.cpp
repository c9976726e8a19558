#include "run/command_note.h"

#include <cstdint>

#include "run/settings.h"

namespace {

constexpr const char* kPrefix = "TUNEBOX: ";
constexpr const char* kBetween = "; ";
constexpr const char* kUnsavedShortly = "typed texts not saved";

std::string counted(std::int64_t count, const char* one, const char* many) {
  return withThousands(count) + " " + (count == 1 ? one : many);
}

std::string droppedTracks(int first, int last) {
  if (first == last) {
    return "the title of track " + std::to_string(first) + " of the adopted entry was dropped";
  }
  return "the titles of tracks " + std::to_string(first) + "-" + std::to_string(last) +
         " of the adopted entry were dropped";
}

// "Printed 1,234 discs, 56 pages, to " and the printer, fitted into `room`.
std::string printedTo(const CommandOutcome& o, std::size_t room) {
  const std::string start = "Printed " + counted(o.printedDiscs, "disc", "discs") + ", " +
                            counted(o.printedPages, "page", "pages") + ", to ";
  const std::size_t left = room > start.size() ? room - start.size() : 0;
  return start + fittedPath(pathForTheScreen(o.printer), left);
}

}  // namespace

std::string withThousands(std::int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return number < 0 ? "-" + digits : digits;
}

std::string unsavedEdits(const TypedTexts& stored, const TypedTexts& typed) {
  std::vector<const char*> lost;
  if (typed.artist != stored.artist) lost.push_back("Artist");
  if (typed.title != stored.title) lost.push_back("Title");
  if (typed.trackTitles != stored.trackTitles) lost.push_back("track titles");
  if (lost.empty()) return "";
  std::string what = lost[0];
  for (std::size_t i = 1; i < lost.size(); ++i) {
    what += i + 1 == lost.size() ? " and " : ", ";
    what += lost[i];
  }
  const bool many = lost.size() > 1 || typed.trackTitles != stored.trackTitles;
  return "the " + what + " typed " + (many ? "were" : "was") + " not saved";
}

std::string commandNote(const CommandOutcome& o, std::size_t room) {
  const std::string prefix = kPrefix;
  const std::string unsaved = o.unsavedByCommand ? unsavedEdits(o.stored, o.typed) : "";
  const std::string unsavedTail = unsaved.empty() ? "" : kBetween + unsaved;
  std::string done;
  if (o.firstDroppedTrack > 0) done = droppedTracks(o.firstDroppedTrack, o.lastDroppedTrack);
  if (!o.printed) {
    if (done.empty() && unsaved.empty()) return "";
    return (prefix + (done.empty() ? unsaved : done + unsavedTail)).substr(0, room);
  }
  // The printer named whole beside the unsaved texts named whole, else beside their short
  // name, else losing its first folders.
  const std::string whole = printedTo(o, SIZE_MAX);
  if (prefix.size() + whole.size() + unsavedTail.size() <= room) {
    return prefix + whole + unsavedTail;
  }
  const std::string shortTail = unsaved.empty() ? "" : std::string(kBetween) + kUnsavedShortly;
  const std::size_t taken = prefix.size() + shortTail.size();
  return (prefix + printedTo(o, room > taken ? room - taken : 0) + shortTail).substr(0, room);
}
