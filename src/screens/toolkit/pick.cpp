// Pick lists: a window of items, one a row, whose texts come from the caller's callback;
// the operator moves the highlight, types a letter to find an item, and chooses or leaves.
#include <memory>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/pick_model.h"
#include "screens/toolkit/video.h"
#include "screens/toolkit/window_impl.h"

struct PickList::PickImpl {
  std::unique_ptr<toolkit::PickModel> model;
  bool search = false;
};

PickList::PickList() : pick_(std::make_unique<PickImpl>()) {}

PickList::~PickList() = default;

int PickList::initPickList(int x1, int y1, int x2, int y2, const ColourSet& colours,
                           std::uint32_t options, int itemWidth, int itemCount,
                           PickItemText itemText) {
  int code = initWindow(x1, y1, x2, y2, colours, options);
  pick_->model.reset();
  if (code != 0) return code;
  pick_->model = std::make_unique<toolkit::PickModel>(impl_->interior, itemWidth,
                                                      itemCount < 0 ? 0 : itemCount, itemText);
  pick_->model->setSearch(pick_->search);
  return 0;
}

void PickList::setPickSearch() {
  pick_->search = true;
  if (pick_->model) pick_->model->setSearch(true);
}

void PickList::paintContents() {
  if (!pick_->model) return;
  pick_->model->paint(impl_->layer.cells, impl_->attr(kWindowTextPair),
                      impl_->attr(kHighlightPair));
}

void PickList::processScreen() {
  toolkit::PickModel* model = pick_->model.get();
  if (!isOpen() || model == nullptr) return;
  if (!impl_->shown()) drawWindow();
  toolkit::screenModel().cursor.visible = false;
  for (;;) {
    paintContents();
    std::uint16_t k = readKey();
    // A choice asks the callback for the chosen item last of all: the caller finds that
    // item's data wherever the callback left it. Nothing may paint the list after that.
    if (model->handleKey(PickKeys, k)) break;
  }
  toolkit::presentScreen();
}

void PickList::eraseScreen() { eraseWindow(); }

std::uint16_t PickList::lastCommand() const {
  return pick_->model ? pick_->model->lastCommand() : 0;
}

int PickList::choice() const { return pick_->model ? pick_->model->current() : 0; }

void PickList::doneScreen() {
  doneWindow();
  pick_->model.reset();
}
