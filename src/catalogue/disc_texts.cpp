#include "catalogue/disc_texts.h"

#include <cstdio>

#include "catalogue/bindings.h"
#include "catalogue/xmcd_entry.h"
#include "vocabulary/status_sink.h"
#include "vocabulary/track_slots.h"
#include "vocabulary/utf8.h"

namespace {

// Characters that would move the cursor, ring, or act on a terminal, and those that turn
// the direction of the text around it (a title could then hide what follows it).
bool isControlOrDirection(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void setText(int row, const std::string& text) {
  if (DiscFields[row].text != nullptr)
    std::snprintf(DiscFields[row].text, kFieldTextSize, "%s", text.c_str());
}

}  // namespace

std::string outsideTextToCp437(std::string_view utf8, std::size_t width) {
  std::string plain;
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c = 0;
    std::size_t length = 1;
    if (decodeUtf8(utf8.substr(pos), &c, &length) != Utf8Decoded::kComplete) {
      plain += '?';  // each byte of a broken character is one '?'
      pos += 1;
      continue;
    }
    if (c == '\t' || c == '\n' || c == '\r') {
      plain += ' ';
    } else if (!isControlOrDirection(c)) {
      plain.append(utf8.substr(pos, length));
    }
    pos += length;
  }
  return entryTextToCp437(plain, true, width);
}

void fillFromDiscTexts(const DiscTexts& texts) {
  setText(disc_row::Artist, texts.artist);
  setText(disc_row::Title, texts.title);
  // Slot 1 holds the disc's first track, whatever its number.
  for (std::size_t k = 0; k < texts.trackTitles.size(); ++k) {
    const int slot = 1 + static_cast<int>(k);
    if (slot > kMaxTracks || TrackSlots[slot].title == nullptr) continue;
    // A track the source gives no title keeps the one it has (a data track's).
    if (texts.trackTitles[k].empty()) continue;
    std::snprintf(TrackSlots[slot].title, kTitleLength + 1, "%s", texts.trackTitles[k].c_str());
  }
  if (!texts.filledNote.empty()) showDiscNote(texts.filledNote.c_str());
}
