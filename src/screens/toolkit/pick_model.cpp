/*
 * Runs a pick list without drawing to a terminal: keys go in through handleKey, and paint puts the
 * visible rows into a grid. Item texts are not kept but asked from the callback each time, with a
 * mode telling whether the text is for display, search or a choice. Items count from 1, and moveTo
 * keeps the highlight among the visible rows, so moves go through it.
 */
#include "screens/toolkit/pick_model.h"

#include <algorithm>
#include <vector>

#include "platform/bytes/ascii_case.h"

namespace toolkit {
namespace {

// The callback's buffer: the item width at least, and room for a whole field text.
constexpr std::size_t kItemBufferSize = 1024;

// A to Z alike in either case, in any locale; code page 437's own letters as they are.
std::uint8_t upper(std::uint8_t ch) {
  return static_cast<std::uint8_t>(bytes::asciiUpper(static_cast<char>(ch)));
}

}  // namespace

std::string PickModel::textOf(int item, int mode) const {
  std::vector<char> buffer(std::max(kItemBufferSize, static_cast<std::size_t>(itemWidth_) + 1),
                           '\0');
  if (itemText_ != nullptr) itemText_(item, mode, item == current_ ? 1 : 0, buffer.data());
  // Ends the text within the buffer even when the callback filled it to the last byte.
  buffer.back() = '\0';
  return std::string(buffer.data());
}

void PickModel::moveTo(int item) {
  if (count_ < 1) return;
  current_ = std::clamp(item, 1, count_);
  // Scrolls no further than needed: with 5 rows and row 1 on top, moving to item 8 puts item 4 on
  // top.
  int rows = std::max(1, visibleRows());
  if (current_ < top_) top_ = current_;
  if (current_ >= top_ + rows) top_ = current_ - rows + 1;
}

// The next item after the highlighted one (going round) whose text starts with `ch`.
void PickModel::searchFor(std::uint8_t ch) {
  for (int step = 1; step <= count_; ++step) {
    // With 5 items and the highlight on 4, the order is 5, 1, 2, 3, 4: the highlighted item is
    // tried last.
    int item = (current_ - 1 + step) % count_ + 1;
    std::string text = textOf(item, kPickSearch);
    if (!text.empty() && upper(static_cast<std::uint8_t>(text[0])) == upper(ch)) {
      moveTo(item);
      return;
    }
  }
}

void PickModel::choose() {
  textOf(current_, kPickChoice);  // the caller relies on this last call for the chosen item
  lastCommand_ = ccSelect;
}

void PickModel::clickAt(int x, int y, bool* chosen) {
  if (!interior_.contains(x, y)) return;
  int item = top_ + (y - interior_.y1);
  // Rows below the last item are blank and take no click.
  if (item > count_) return;
  // A first click highlights an item; a click on the highlighted one chooses it.
  if (item == current_) {
    choose();
    *chosen = true;
  } else {
    moveTo(item);
  }
}

// Returns true when the list is finished. The decoder sees each key first, so a mapped key wins
// over the moves below.
bool PickModel::handleKey(const KeyTable& table, std::uint16_t k) {
  std::uint16_t command = decoder_.decode(table, k);
  if (command == kConsumedKey) return false;
  if (command != 0) {
    lastCommand_ = command;
    return true;
  }
  // Comes after the commands, so an empty list can still be left.
  if (count_ < 1) return false;
  int rows = std::max(1, visibleRows());
  bool chosen = false;
  switch (k) {
    case key::kEnter:
      choose();
      return true;
    case key::kUp:
      moveTo(current_ - 1);
      break;
    case key::kDown:
      moveTo(current_ + 1);
      break;
    case key::kPageUp:
      // Overshooting is fine here, as moveTo clamps to the first or last item.
      moveTo(current_ - rows);
      break;
    case key::kPageDown:
      moveTo(current_ + rows);
      break;
    case key::kHome:
    case key::kCtrlPageUp:
    case key::kCtrlHome:
      moveTo(1);
      break;
    case key::kEnd:
    case key::kCtrlPageDown:
    case key::kCtrlEnd:
      moveTo(count_);
      break;
    case kMouseLeftKey:
      clickAt(mouseClickColumn(), mouseClickRow(), &chosen);
      break;
    default:
      if (search_ && isCharacterKey(k)) searchFor(static_cast<std::uint8_t>(k & 0xFF));
      break;
  }
  return chosen;
}

void PickModel::paint(CellGrid& grid, std::uint8_t itemAttr, std::uint8_t highlightAttr) const {
  const Rect& in = interior_;
  int lastColumn = std::min(in.x2, in.x1 + itemWidth_ - 1);
  for (int y = in.y1; y <= in.y2; ++y) {
    int item = top_ + (y - in.y1);
    std::uint8_t attr = item == current_ ? highlightAttr : itemAttr;
    // Clears the full row first, which removes longer old text and carries the highlight across
    // the whole interior.
    grid.fill(Rect{in.x1, y, in.x2, y}, Cell{' ', attr});
    if (item <= count_) grid.putText(in.x1, y, textOf(item, kPickDisplay), attr, lastColumn);
  }
}

}  // namespace toolkit
