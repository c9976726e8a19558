#include "screens/cddb_choice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screens/toolkit/toolkit.h"
#include "vocabulary/status_sink.h"

namespace {

constexpr int kListLeft = 11, kListTop = 10, kListRight = 70;
constexpr std::uint32_t kListOptions = 0x0507;  // framed and cleared, as the artist list

// What the item callback reads, since the list gives it no context of its own.
const std::vector<DiscTexts>* shownEntries = nullptr;

int listLastRow(int entries) { return kListTop - 1 + std::clamp(entries, 1, kMaxVisibleEntries); }

// The list's item callback: the item-th entry's line (from 1); the text is left as it was
// when there is no such entry.
void cddbItemText(int item, int /*mode*/, int /*state*/, char* text) {
  if (shownEntries == nullptr || item < 1 || item > static_cast<int>(shownEntries->size())) return;
  const std::string line = itemLine((*shownEntries)[static_cast<std::size_t>(item - 1)]);
  std::memcpy(text, line.c_str(), line.size() + 1);
}

}  // namespace

std::string itemLine(const DiscTexts& entry) {
  std::string line = entry.choiceLine;
  if (line.size() > static_cast<std::size_t>(kCddbItemWidth)) line.resize(kCddbItemWidth);
  return line;
}

std::string cddbItemLine(const CddbMatch& match) { return itemLine(cddbTextsOf(match)); }

int pickDiscTexts(const std::vector<DiscTexts>& entries, const std::string& header) {
  shownEntries = &entries;
  initPickKeys();
  PickList list;
  int picked = -1;
  const int count = static_cast<int>(entries.size());
  if (list.initPickList(kListLeft, kListTop, kListRight, listLastRow(count), ScreenColours,
                        kListOptions, kCddbItemWidth, count, cddbItemText) == 0) {
    list.addShadow(0, 1);
    list.addHeader(header.c_str(), hpTopLeft);
    list.addHeader("Enter - FILL IN, Esc - NONE", hpBottomLeft);
    list.processScreen();
    list.eraseScreen();
    if (list.lastCommand() == ccSelect) picked = list.choice() - 1;
  }
  list.doneScreen();
  shownEntries = nullptr;
  return picked >= 0 && picked < count ? picked : -1;
}

int pickCddbEntry(const std::vector<CddbMatch>& matches) {
  std::vector<DiscTexts> entries;
  for (const CddbMatch& match : matches) entries.push_back(cddbTextsOf(match));
  return pickDiscTexts(entries, "CDDB CACHE");
}
