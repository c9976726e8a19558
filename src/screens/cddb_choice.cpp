#include "screens/cddb_choice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cdrom/cddb_id.h"
#include "screens/toolkit/toolkit.h"
#include "vocabulary/status_sink.h"

namespace {

constexpr int kListLeft = 11, kListTop = 10, kListRight = 70;
constexpr std::uint32_t kListOptions = 0x0507;  // framed and cleared, as the artist list

// What the item callback reads, since the list gives it no context of its own.
const std::vector<CddbMatch>* shownMatches = nullptr;

int listLastRow(int entries) { return kListTop - 1 + std::clamp(entries, 1, kMaxVisibleEntries); }

// The list's item callback: the item-th entry's line (from 1); the text is left as it was
// when there is no such entry.
void cddbItemText(int item, int /*mode*/, int /*state*/, char* text) {
  if (shownMatches == nullptr || item < 1 || item > static_cast<int>(shownMatches->size())) return;
  const std::string line = cddbItemLine((*shownMatches)[static_cast<std::size_t>(item - 1)]);
  std::memcpy(text, line.c_str(), line.size() + 1);
}

}  // namespace

std::string cddbItemLine(const CddbMatch& match) {
  std::string line = match.artist + " / " + match.title;
  if (line.size() > static_cast<std::size_t>(kCddbItemWidth)) line.resize(kCddbItemWidth);
  return line;
}

int pickCddbEntry(const std::vector<CddbMatch>& matches) {
  shownMatches = &matches;
  initPickKeys();
  PickList list;
  int picked = -1;
  const int count = static_cast<int>(matches.size());
  if (list.initPickList(kListLeft, kListTop, kListRight, listLastRow(count), ScreenColours,
                        kListOptions, kCddbItemWidth, count, cddbItemText) == 0) {
    list.addShadow(0, 1);
    list.addHeader("CDDB CACHE", hpTopLeft);
    list.addHeader("Enter - FILL IN, Esc - NONE", hpBottomLeft);
    list.processScreen();
    list.eraseScreen();
    if (list.lastCommand() == ccSelect) picked = list.choice() - 1;
  }
  list.doneScreen();
  shownMatches = nullptr;
  return picked >= 0 && picked < count ? picked : -1;
}

void offerCddbEntry(std::int16_t drive) {
  CddbToc disc;
  if (cd_cddb_toc(drive, &disc) != 0) return;
  const CddbLookup lookup = findInChosenCddbCache(disc);
  if (!lookup.problem.empty()) showDiscNote(lookup.problem.c_str());
  if (lookup.matches.empty()) return;
  const int chosen = lookup.matches.size() == 1 ? 0 : pickCddbEntry(lookup.matches);
  if (chosen >= 0) fillFromCddbMatch(lookup.matches[static_cast<std::size_t>(chosen)]);
}
