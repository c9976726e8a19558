// Entry screens: a window of prompts, fixed texts and text fields that edit their callers'
// buffers in place. processScreen runs until an exit command; the buffers hold every edit
// at all times, so a caller may read them between two runs, and the next run goes on in
// the same field with the cursor where it was.
#include <memory>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/entry_model.h"
#include "screens/toolkit/video.h"
#include "screens/toolkit/window_impl.h"

// Keeps the settings apart from the model, so that field options and wrap mode can be set before
// initEntryScreen and outlast the model it replaces.
struct EntryScreen::EntryImpl {
  explicit EntryImpl(bool scrolling) : scrolling(scrolling) {}
  bool scrolling;
  std::unique_ptr<toolkit::EntryModel> model;
  std::uint32_t fieldOptions = 0;
  int wrapMode = 0;
  int status = kBadWindowCoordinates;  // until initEntryScreen succeeds
};

EntryScreen::EntryScreen() : EntryScreen(false) {}

EntryScreen::EntryScreen(bool scrolling) : entry_(std::make_unique<EntryImpl>(scrolling)) {}

EntryScreen::~EntryScreen() = default;

ScrollingEntryScreen::ScrollingEntryScreen() : EntryScreen(true) {}

ScrollingEntryScreen::~ScrollingEntryScreen() = default;

int EntryScreen::initEntryScreen(int x1, int y1, int x2, int y2, const ColourSet& colours,
                                 std::uint32_t options) {
  int code = initWindow(x1, y1, x2, y2, colours, options);
  entry_->status = code;
  // The old model goes even when the window failed, so no field of an earlier window, nor its
  // buffer pointer, is left behind.
  entry_->model.reset();
  if (code == 0)
    entry_->model = std::make_unique<toolkit::EntryModel>(impl_->interior, entry_->scrolling);
  return code;
}

// Affects only fields added later: addTextField copies the bits into each field.
void EntryScreen::setFieldOptions(std::uint32_t bits) { entry_->fieldOptions |= bits; }

void EntryScreen::clearFieldOptions(std::uint32_t bits) { entry_->fieldOptions &= ~bits; }

void EntryScreen::setWrapMode(int mode) {
  entry_->wrapMode = mode;
  if (entry_->model) entry_->model->setWrapMode(mode);
}

void EntryScreen::addTextField(const char* prompt, int promptRow, int promptColumn, char picture,
                               int fieldRow, int fieldColumn, int width, int maxLength,
                               int /*help*/, char* buffer) {
  // After the first failure later calls do nothing, so the first error stays in the status and one
  // look at screenStatus after the last field is enough.
  if (entry_->status != 0) return;
  const toolkit::Rect& in = impl_->interior;
  // A field at column 5 with width 10 ends at 5 + 10 - 1 = 14 and needs an interior at least that
  // wide. A scrolling screen takes any row from 1, since the window can move down to it.
  bool fits = buffer != nullptr && width >= 1 && maxLength >= 1 && fieldRow >= 1 &&
              fieldColumn >= 1 && fieldColumn + width - 1 <= in.width() &&
              (entry_->scrolling || fieldRow <= in.height());
  if (!fits) {
    entry_->status = kBadFieldCoordinates;
    return;
  }
  toolkit::EntryField field;
  field.prompt = prompt != nullptr ? prompt : "";
  field.promptRow = promptRow;
  field.promptColumn = promptColumn;
  field.picture = picture;
  field.row = fieldRow;
  field.column = fieldColumn;
  field.width = width;
  field.maxLength = maxLength;
  // Only the pointer is kept: the buffer must hold maxLength + 1 bytes and stay valid for as long
  // as the model may paint or edit it.
  field.buffer = buffer;
  field.options = entry_->fieldOptions;
  entry_->model->addField(field);
}

void EntryScreen::addFixedText(const char* text, int row, int column) {
  if (entry_->status != 0 || text == nullptr) return;
  entry_->model->addText(toolkit::FixedText{text, row, column});
}

int EntryScreen::screenStatus() const { return entry_->status; }

void EntryScreen::paintContents() {
  if (entry_->model)
    entry_->model->paint(impl_->layer.cells, toolkit::entryAttributes(*impl_->colours));
}

void EntryScreen::processScreen() {
  toolkit::EntryModel* model = entry_->model.get();
  if (!isOpen() || entry_->status != 0 || model == nullptr) return;
  // Set again here because setWrapMode may have been called before there was a model.
  model->setWrapMode(entry_->wrapMode);
  // Must come before the first paint: it picks the starting field, or pulls the cursor back into a
  // text the caller has shortened.
  model->resume();
  if (!impl_->shown()) drawWindow();
  toolkit::Cursor& cursor = toolkit::screenModel().cursor;
  for (;;) {
    paintContents();
    cursor.visible = model->cursorCell(&cursor.x, &cursor.y);
    std::uint16_t k = readKey();
    if (model->handleKey(EntryKeys, k)) break;
  }
  // The window stays up after the run and only the cursor goes, so a caller can use the buffers
  // and run the screen again.
  cursor.visible = false;
  paintContents();
  toolkit::presentScreen();
}

void EntryScreen::eraseScreen() {
  toolkit::screenModel().cursor.visible = false;
  eraseWindow();
}

// The command lives in the model, so it has to be read before doneScreen, after which this gives
// 0.
std::uint16_t EntryScreen::lastCommand() const {
  return entry_->model ? entry_->model->lastCommand() : 0;
}

void EntryScreen::doneScreen() {
  eraseScreen();
  doneWindow();
  entry_->model.reset();
  // Adding fields and running do nothing from here until initEntryScreen succeeds again.
  entry_->status = kBadWindowCoordinates;
}
