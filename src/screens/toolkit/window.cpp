// Windows: a rectangle of cells with an optional frame, headers on the frame, a shadow,
// shown above the windows already there and taken away again without a trace.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/layers.h"
#include "screens/toolkit/video.h"
#include "screens/toolkit/window_impl.h"

namespace toolkit {

void drawFrameLines(CellGrid& grid, const Rect& outer, const std::uint8_t f[8],
                    std::uint8_t frameAttr) {
  for (int x = outer.x1 + 1; x < outer.x2; ++x) {
    grid.set(x, outer.y1, Cell{f[4], frameAttr});
    grid.set(x, outer.y2, Cell{f[5], frameAttr});
  }
  for (int y = outer.y1 + 1; y < outer.y2; ++y) {
    grid.set(outer.x1, y, Cell{f[6], frameAttr});
    grid.set(outer.x2, y, Cell{f[7], frameAttr});
  }
  grid.set(outer.x1, outer.y1, Cell{f[0], frameAttr});
  grid.set(outer.x1, outer.y2, Cell{f[1], frameAttr});
  grid.set(outer.x2, outer.y1, Cell{f[2], frameAttr});
  grid.set(outer.x2, outer.y2, Cell{f[3], frameAttr});
}

void drawBox(CellGrid& grid, const Rect& outer, const std::uint8_t f[8], std::uint8_t frameAttr,
             std::uint8_t fillAttr) {
  grid.fill(Rect{outer.x1 + 1, outer.y1 + 1, outer.x2 - 1, outer.y2 - 1}, Cell{' ', fillAttr});
  drawFrameLines(grid, outer, f, frameAttr);
}

namespace {

// Shows the growing (or, reversed, shrinking) boxes of an opening or closing window.
void animate(const Window::Impl& w, bool opening) {
  if (w.explodeMs <= 0 || !videoActive()) return;
  std::vector<Rect> steps = explodeSteps(w.outer());
  steps.pop_back();  // the last step is the window itself
  if (!opening) std::reverse(steps.begin(), steps.end());
  for (const Rect& r : steps) {
    Layer box;
    box.cells = CellGrid(r);
    drawBox(box.cells, r, w.frame, w.attr(kFramePair), w.attr(kWindowTextPair));
    screenModel().show(&box);
    presentScreen();
    pauseStep(w.explodeMs);
    screenModel().hide(&box);
  }
}

}  // namespace

}  // namespace toolkit

void Window::Impl::paintFrame() {
  if (!framed) return;
  toolkit::Rect o = outer();
  toolkit::CellGrid& g = layer.cells;
  toolkit::drawFrameLines(g, o, frame, attr(kFramePair));
  for (int position = hpTopLeft; position <= hpBottomRight; ++position) {
    const std::string& text = headers[position];
    if (text.empty()) continue;
    int length = std::min(static_cast<int>(text.size()), o.width() - 2);
    if (length <= 0) continue;
    int x = toolkit::headerColumn(o, position, length);
    g.putText(x, toolkit::headerRow(o, position), std::string_view(text).substr(0, length),
              attr(kHeaderPair), o.x2 - 1);
  }
}

void Window::Impl::presentIfShown() const {
  if (shown()) toolkit::presentScreen();
}

Window::Window() : impl_(std::make_unique<Impl>()) {}

Window::~Window() { toolkit::screenModel().hide(&impl_->layer); }

int Window::initWindow(int x1, int y1, int x2, int y2, const ColourSet& colours,
                       std::uint32_t options) {
  if (impl_->open) doneWindow();
  toolkit::Rect interior{x1, y1, x2, y2};
  bool framed = (options & wFramed) != 0;
  if (!toolkit::fitsScreen(interior, framed)) return kBadWindowCoordinates;
  impl_->interior = interior;
  impl_->framed = framed;
  impl_->clearOnShow = (options & wClear) != 0;
  impl_->colours = &colours;
  impl_->layer.cells =
      toolkit::CellGrid(impl_->outer(), toolkit::Cell{' ', impl_->attr(kWindowTextPair)});
  impl_->layer.shadowKind = toolkit::kNoShadow;
  impl_->layer.shadowAttr = impl_->attr(kShadowPair);
  impl_->open = true;
  return 0;
}

void Window::setFrameChars(std::uint8_t topLeft, std::uint8_t bottomLeft, std::uint8_t topRight,
                           std::uint8_t bottomRight, std::uint8_t top, std::uint8_t bottom,
                           std::uint8_t left, std::uint8_t right) {
  const std::uint8_t chars[8] = {topLeft, bottomLeft, topRight, bottomRight,
                                 top,     bottom,     left,     right};
  std::memcpy(impl_->frame, chars, sizeof chars);
  if (impl_->shown()) drawFrame();
}

void Window::setExplode(int pauseMs) { impl_->explodeMs = pauseMs; }

void Window::addHeader(const char* text, int position) {
  if (position < hpTopLeft || position > hpBottomRight || text == nullptr) return;
  impl_->headers[position] = text;
  if (impl_->shown()) drawFrame();
}

void Window::addShadow(int /*side*/, int kind) {
  impl_->layer.shadowKind = kind == 1 ? toolkit::kBlockShadow : toolkit::kShadeShadow;
  impl_->presentIfShown();
}

void Window::drawWindow() {
  if (!impl_->open) return;
  toolkit::ScreenModel& model = toolkit::screenModel();
  bool wasShown = impl_->shown();
  const toolkit::Rect& in = impl_->interior;
  if (impl_->clearOnShow) {
    impl_->layer.cells.fill(in, toolkit::Cell{' ', impl_->attr(kWindowTextPair)});
  } else if (!wasShown) {
    toolkit::CellGrid beneath = model.compose(nullptr);
    for (int y = in.y1; y <= in.y2; ++y)
      for (int x = in.x1; x <= in.x2; ++x) impl_->layer.cells.set(x, y, beneath.get(x, y));
  }
  impl_->paintFrame();
  paintContents();
  if (!wasShown) toolkit::animate(*impl_, true);
  model.show(&impl_->layer);
  toolkit::presentScreen();
}

void Window::drawFrame() {
  if (!impl_->open) return;
  impl_->paintFrame();
  impl_->presentIfShown();
}

void Window::eraseWindow() {
  if (!impl_->shown()) return;
  toolkit::screenModel().hide(&impl_->layer);
  toolkit::animate(*impl_, false);
  toolkit::presentScreen();
}

void Window::doneWindow() {
  eraseWindow();
  impl_->open = false;
  impl_->layer.cells = toolkit::CellGrid();
  for (std::string& h : impl_->headers) h.clear();
}

void Window::writeWindowText(const char* text, int row, int column) {
  if (!impl_->open || text == nullptr) return;
  const toolkit::Rect& in = impl_->interior;
  if (row < 1 || row > in.height() || column < 1 || column > in.width()) return;
  impl_->layer.cells.putTextKeepAttr(in.x1 + column - 1, in.y1 + row - 1, text, in.x2);
  impl_->presentIfShown();
}

bool Window::isOpen() const { return impl_->open; }
