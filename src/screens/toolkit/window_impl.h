// What a window keeps: geometry, colours, frame, headers and its layer on the screen.
// Shared by the window, the entry screens and the pick lists.
#ifndef TUNEBOX_SCREENS_TOOLKIT_WINDOW_IMPL_H_
#define TUNEBOX_SCREENS_TOOLKIT_WINDOW_IMPL_H_

#include <cstdint>
#include <string>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/layers.h"

struct Window::Impl {
  bool open = false;
  toolkit::Rect interior;
  bool framed = false;
  bool clearOnShow = false;
  const ColourSet* colours = &ScreenColours;
  // Top-left, bottom-left, top-right, bottom-right, top, bottom, left, right.
  std::uint8_t frame[8] = {0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3};
  int explodeMs = 0;
  std::string headers[8];  // by position, 2..7
  toolkit::Layer layer;

  std::uint8_t attr(int pair) const { return displayAttribute(*colours, pair); }
  toolkit::Rect outer() const { return toolkit::outerRect(interior, framed); }
  bool shown() const { return toolkit::screenModel().isShown(&layer); }
  // Frame and headers into the layer (nothing for an unframed window).
  void paintFrame();
  // Redraws the screen when this window is shown.
  void presentIfShown() const;
};

namespace toolkit {
// The frame lines of `outer` only.
void drawFrameLines(CellGrid& grid, const Rect& outer, const std::uint8_t frameChars[8],
                    std::uint8_t frameAttr);
// A frame of `frameChars` around `outer` in `frameAttr`, its inside blank in `fillAttr`.
void drawBox(CellGrid& grid, const Rect& outer, const std::uint8_t frameChars[8],
             std::uint8_t frameAttr, std::uint8_t fillAttr);
}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_WINDOW_IMPL_H_
