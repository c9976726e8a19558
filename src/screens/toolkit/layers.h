// The toolkit's picture of the screen: a stack of window layers over a blank 80 x 25 PC
// text screen, each cell a code page 437 byte and a PC attribute byte, exactly as the
// program thinks of its screen. Composing the stack gives the cells the terminal shows;
// nothing here knows the terminal, so the arithmetic of frames, headers, shadows and the
// exploding effect is tested without one.
#ifndef TUNEBOX_SCREENS_TOOLKIT_LAYERS_H_
#define TUNEBOX_SCREENS_TOOLKIT_LAYERS_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace toolkit {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Columns x1..x2 and rows y1..y2, 1-based and inclusive.
struct Rect {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
  bool empty() const { return x2 < x1 || y2 < y1; }
  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  bool operator==(const Rect&) const = default;
};

// The interior plus the frame around it, when there is one.
Rect outerRect(const Rect& interior, bool framed);
// True when the interior is well formed and the window (frame included) fits the screen.
bool fitsScreen(const Rect& interior, bool framed);

// A grid of cells covering one rectangle of the screen.
class CellGrid {
 public:
  CellGrid() = default;
  explicit CellGrid(const Rect& area, Cell fill = Cell{});
  const Rect& area() const { return area_; }
  // Screen coordinates; cells outside the grid read as a blank and ignore writes.
  Cell get(int x, int y) const;
  void set(int x, int y, Cell c);
  void setChar(int x, int y, std::uint8_t ch);  // keeps the attribute there
  void fill(const Rect& r, Cell c);
  // Writes text from (x, y) rightwards, stopping at `lastColumn` or the text's end.
  void putText(int x, int y, std::string_view text, std::uint8_t attr, int lastColumn);
  void putTextKeepAttr(int x, int y, std::string_view text, int lastColumn);

 private:
  Rect area_;
  std::vector<Cell> cells_;
};

// Shadow kinds.
inline constexpr int kNoShadow = -1;
inline constexpr int kShadeShadow = 0;  // the cells beneath keep their glyph, take the shade
inline constexpr int kBlockShadow = 1;  // 0xDB down the right, 0xDF along the bottom

struct ShadowCell {
  int x, y;
  std::uint8_t block;  // 0 for a kind-0 cell, else the glyph of a kind-1 cell
};
// The cells a shadow covers beside the window's outer rectangle (clipped to the screen):
// kind 0 two columns wide on the right (rows y1+1..y2+1) and one row deep at the bottom
// (columns x1+2..x2); kind 1 one column of 0xDB on the right (rows y1+1..y2) and a row of
// 0xDF at the bottom (columns x1+1..x2+1).
std::vector<ShadowCell> shadowCells(const Rect& outer, int kind);

struct Layer {
  CellGrid cells;  // the window's outer rectangle
  int shadowKind = kNoShadow;
  std::uint8_t shadowAttr = 0x08;
};

struct Pointer {
  bool shown = false;
  bool known = false;  // the terminal has told where the mouse is
  int x = 0, y = 0;
  std::uint8_t ch = 0x04;
  std::uint8_t attr = 0x70;
};

struct Cursor {
  bool visible = false;
  int x = 1, y = 1;
};

// The stack of shown windows, bottom first.
class ScreenModel {
 public:
  void show(Layer* layer);  // on top; a shown layer moves to the top
  void hide(Layer* layer);
  bool isShown(const Layer* layer) const;
  // What the screen shows with every layer up to, not including, `upTo` (all when null).
  CellGrid compose(const Layer* upTo = nullptr) const;
  Pointer pointer;
  Cursor cursor;

 private:
  std::vector<Layer*> stack_;
};

ScreenModel& screenModel();

// The growing rectangles of an exploding window, smallest first, ending with `outer`.
std::vector<Rect> explodeSteps(const Rect& outer);

// The first column of a header of `length` characters at `position` (2..7) on a window
// whose frame is `outer`; the row is outer.y1 for 2..4 and outer.y2 for 5..7.
int headerColumn(const Rect& outer, int position, int length);
int headerRow(const Rect& outer, int position);

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_LAYERS_H_
