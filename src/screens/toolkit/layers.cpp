/*
 * Stacks window layers and paints them bottom to top into one full-screen grid: each layer's cells
 * go first, then its shadow over what is already there, so a higher window covers a lower one's
 * shadow. The stack holds bare pointers and owns no layer, so a layer has to be hidden before it
 * goes away. Grids clip every read and write, which lets the painting loops run past an edge. The
 * remaining functions are plain arithmetic on inclusive rectangles, hence their many + 1 and - 1
 * terms.
 */
#include "screens/toolkit/layers.h"

#include <algorithm>

namespace toolkit {

Rect outerRect(const Rect& interior, bool framed) {
  if (!framed) return interior;
  return Rect{interior.x1 - 1, interior.y1 - 1, interior.x2 + 1, interior.y2 + 1};
}

bool fitsScreen(const Rect& interior, bool framed) {
  // Must come before the frame is added: rows 9 to 8 would grow to 8 to 9 and look like a window
  // that fits.
  if (interior.empty()) return false;
  Rect outer = outerRect(interior, framed);
  return outer.x1 >= 1 && outer.y1 >= 1 && outer.x2 <= kScreenColumns && outer.y2 <= kScreenRows;
}

// An empty area gets no cells, as a negative width or height must not reach the size. Such an area
// contains no point, so the accessors never index the empty vector.
CellGrid::CellGrid(const Rect& area, Cell fill)
    : area_(area),
      cells_(area.empty() ? 0 : static_cast<std::size_t>(area.width() * area.height()), fill) {}

Cell CellGrid::get(int x, int y) const {
  if (!area_.contains(x, y)) return Cell{};
  // Cells lie row by row. In a grid over columns 10 to 20 from row 5, the cell (12, 6) is 1 * 11 +
  // 2 = 13.
  return cells_[static_cast<std::size_t>((y - area_.y1) * area_.width() + (x - area_.x1))];
}

void CellGrid::set(int x, int y, Cell c) {
  if (!area_.contains(x, y)) return;
  cells_[static_cast<std::size_t>((y - area_.y1) * area_.width() + (x - area_.x1))] = c;
}

void CellGrid::setChar(int x, int y, std::uint8_t ch) {
  if (!area_.contains(x, y)) return;
  cells_[static_cast<std::size_t>((y - area_.y1) * area_.width() + (x - area_.x1))].ch = ch;
}

void CellGrid::fill(const Rect& r, Cell c) {
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) set(x, y, c);
}

void CellGrid::putText(int x, int y, std::string_view text, std::uint8_t attr, int lastColumn) {
  for (std::size_t i = 0; i < text.size() && x <= lastColumn; ++i, ++x)
    set(x, y, Cell{static_cast<std::uint8_t>(text[i]), attr});
}

void CellGrid::putTextKeepAttr(int x, int y, std::string_view text, int lastColumn) {
  for (std::size_t i = 0; i < text.size() && x <= lastColumn; ++i, ++x)
    setChar(x, y, static_cast<std::uint8_t>(text[i]));
}

std::vector<ShadowCell> shadowCells(const Rect& outer, int kind) {
  std::vector<ShadowCell> cells;
  auto add = [&](int x, int y, std::uint8_t block) {
    if (x >= 1 && x <= kScreenColumns && y >= 1 && y <= kScreenRows)
      cells.push_back(ShadowCell{x, y, block});
  };
  // The right-hand columns take the corner below the window, so the bottom row stops at x2 and no
  // cell is listed twice. In the block kind it is the bottom row that takes the corner.
  if (kind == kShadeShadow) {
    for (int y = outer.y1 + 1; y <= outer.y2 + 1; ++y) {
      add(outer.x2 + 1, y, 0);
      add(outer.x2 + 2, y, 0);
    }
    for (int x = outer.x1 + 2; x <= outer.x2; ++x) add(x, outer.y2 + 1, 0);
  } else if (kind == kBlockShadow) {
    for (int y = outer.y1 + 1; y <= outer.y2; ++y) add(outer.x2 + 1, y, 0xDB);
    for (int x = outer.x1 + 1; x <= outer.x2 + 1; ++x) add(x, outer.y2 + 1, 0xDF);
  }
  return cells;
}

void ScreenModel::show(Layer* layer) {
  // Removing it first keeps a layer on the stack at most once.
  hide(layer);
  stack_.push_back(layer);
}

void ScreenModel::hide(Layer* layer) {
  stack_.erase(std::remove(stack_.begin(), stack_.end(), layer), stack_.end());
}

bool ScreenModel::isShown(const Layer* layer) const {
  return std::find(stack_.begin(), stack_.end(), layer) != stack_.end();
}

CellGrid ScreenModel::compose(const Layer* upTo) const {
  CellGrid screen(Rect{1, 1, kScreenColumns, kScreenRows});
  for (const Layer* layer : stack_) {
    // If `upTo` is not on the stack, all layers are painted.
    if (layer == upTo) break;
    const Rect& r = layer->cells.area();
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x) screen.set(x, y, layer->cells.get(x, y));
    for (const ShadowCell& s : shadowCells(r, layer->shadowKind)) {
      Cell c = screen.get(s.x, s.y);
      if (s.block != 0) c.ch = s.block;
      c.attr = layer->shadowAttr;
      screen.set(s.x, s.y, c);
    }
  }
  // The pointer goes on last, over every window, and is left out of a partial picture.
  if (upTo == nullptr && pointer.shown && pointer.known)
    screen.set(pointer.x, pointer.y, Cell{pointer.ch, pointer.attr});
  return screen;
}

ScreenModel& screenModel() {
  // Never destroyed: static windows may outlive any other static of the toolkit.
  static ScreenModel* model = new ScreenModel;
  return *model;
}

std::vector<Rect> explodeSteps(const Rect& outer) {
  int w = outer.width(), h = outer.height();
  // The shorter side sets the number of steps. A 53 x 13 window takes min(27, 7) = 7; rounding up
  // makes the first 8 x 2, and step 7 gives the full size with no offset.
  int steps = std::max(1, std::min((w + 1) / 2, (h + 1) / 2));
  std::vector<Rect> rects;
  for (int k = 1; k <= steps; ++k) {
    int sw = std::max(1, (w * k + steps - 1) / steps);
    int sh = std::max(1, (h * k + steps - 1) / steps);
    int x1 = outer.x1 + (w - sw) / 2, y1 = outer.y1 + (h - sh) / 2;
    rects.push_back(Rect{x1, y1, x1 + sw - 1, y1 + sh - 1});
  }
  return rects;
}

// Centred on an 80-column frame, 21 characters start at 1 + 59 / 2 = 30. A header too long for the
// frame starts at its left edge, or one column in when set right; nothing is cut here.
int headerColumn(const Rect& outer, int position, int length) {
  switch (position) {
    case 3:
    case 6:
      return outer.x1 + std::max(0, outer.width() - length) / 2;
    case 4:
    case 7:
      return std::max(outer.x1 + 1, outer.x2 - length);
    default:
      return outer.x1 + 1;
  }
}

int headerRow(const Rect& outer, int position) { return position >= 5 ? outer.y2 : outer.y1; }

}  // namespace toolkit
