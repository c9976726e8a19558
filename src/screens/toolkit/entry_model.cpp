/*
 * Turns keys into changes of the callers' buffers and keeps cursor and scroll offsets in step with
 * them. handleKey shows each key to the command decoder first; what is left either changes the
 * field, mostly through enter, or goes to editKey. Both paths end in keepCursorInView, so paint
 * and cursorCell only read the state. resume has to run before the first key, as no field is
 * current until then.
 */
#include "screens/toolkit/entry_model.h"

#include <algorithm>
#include <cstring>

#include "screens/toolkit/video.h"

namespace toolkit {

EntryAttributes entryAttributes(const ColourSet& colours) {
  EntryAttributes a;
  a.window = displayAttribute(colours, kWindowTextPair);
  a.plainPrompt = displayAttribute(colours, kPlainPromptPair);
  a.currentPrompt = displayAttribute(colours, kCurrentPromptPair);
  a.displayPrompt = displayAttribute(colours, kDisplayPromptPair);
  a.plainField = displayAttribute(colours, kPlainFieldPair);
  a.currentField = displayAttribute(colours, kCurrentFieldPair);
  a.displayField = displayAttribute(colours, kDisplayFieldPair);
  return a;
}

// Measured afresh each time, since the callers own the buffers and may change them between runs.
// Needs a current field.
int EntryModel::length() const {
  return static_cast<int>(std::strlen(fields_[static_cast<std::size_t>(current_)].buffer));
}

// The cell the cursor stands on: after the text, or on the last character of a full field.
int EntryModel::cursorIndex() const {
  const EntryField& f = fields_[static_cast<std::size_t>(current_)];
  // With maxLength 10 and ten characters typed, pos_ is 10 but the cursor shows on index 9.
  return std::min(pos_, std::max(0, f.maxLength - 1));
}

void EntryModel::keepCursorInView() {
  if (current_ < 0) return;
  const EntryField& f = fields_[static_cast<std::size_t>(current_)];
  int cursor = cursorIndex();
  if (cursor < scroll_) scroll_ = cursor;
  // Scrolls no further than needed: width 10 and cursor 12 give offset 3, which puts the cursor in
  // the last cell.
  if (cursor >= scroll_ + f.width) scroll_ = cursor - f.width + 1;
  if (scrolling_) {
    int height = interior_.height();
    if (f.row - top_ < 1) top_ = f.row - 1;
    // In a window 5 rows high, a field on row 8 gives top_ 3 and so appears on the bottom row.
    if (f.row - top_ > height) top_ = f.row - height;
  }
}

void EntryModel::enter(int index) {
  current_ = index;
  const EntryField& f = fields_[static_cast<std::size_t>(index)];
  // length() reads current_, so the index has to be set first.
  pos_ = (f.options & efCursorAtEnd) ? length() : 0;
  fresh_ = true;
  scroll_ = 0;  // the field left shows its first characters again
  keepCursorInView();
}

void EntryModel::resume() {
  if (!started_) {
    started_ = true;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // If every field is display-only, current_ stays -1 and only commands have an effect.
      if (!fields_[i].displayOnly()) {
        enter(static_cast<int>(i));
        break;
      }
    }
    return;
  }
  if (current_ < 0) return;
  // A text cut from 8 characters to 3 moves a cursor at 8 back to 3.
  pos_ = std::min(pos_, length());
  keepCursorInView();
}

// Moves to the next (step 1) or previous (-1) editable field; wrap mode 1 goes round.
bool EntryModel::moveField(int step) {
  int n = static_cast<int>(fields_.size());
  int i = current_;
  // At most n steps, so wrapping ends even when no field is editable. The last step can lead back
  // to the starting field, which is then entered anew.
  for (int tried = 0; tried < n; ++tried) {
    i += step;
    if (i >= n || i < 0) {
      if (wrapMode_ != 1) return false;
      i = i >= n ? 0 : n - 1;
    }
    if (!fields_[static_cast<std::size_t>(i)].displayOnly()) {
      enter(i);
      return true;
    }
  }
  return false;
}

// A page away: the first editable field at least a window's height below (direction 1)
// or above (-1) the current row, else the farthest one that way.
void EntryModel::moveToFieldNear(int row, int direction) {
  int best = -1;
  int n = static_cast<int>(fields_.size());
  for (int k = 1; k < n; ++k) {
    int i = current_ + direction * k;
    if (i < 0 || i >= n) break;
    const EntryField& f = fields_[static_cast<std::size_t>(i)];
    if (f.displayOnly()) continue;
    // Remembered on the way, so the last one passed is used when none is far enough. From row 2
    // with height 5 the target is row 7: fields on rows 4, 6 and 9 give 9, rows 4 and 6 alone give
    // 6.
    best = i;
    if (direction > 0 ? f.row >= row : f.row <= row) break;
  }
  if (best >= 0) enter(best);
}

void EntryModel::jumpTo(int index) {
  // Staying in the same field must not reset its cursor.
  if (index >= 0 && index != current_) enter(index);
}

void EntryModel::clickAt(int x, int y) {
  // Screen row to field row, counted from 1 with the rows scrolled off added: interior top 4, top_
  // 3 and a click at 6 give row 6.
  int row = y - interior_.y1 + 1 + top_;
  int column = x - interior_.x1 + 1;
  if (!interior_.contains(x, y)) return;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const EntryField& f = fields_[i];
    if (f.row == row && column >= f.column && column < f.column + f.width && !f.displayOnly()) {
      if (static_cast<int>(i) != current_) enter(static_cast<int>(i));
      return;
    }
  }
}

void EntryModel::deleteAt(int index) {
  char* b = fields_[static_cast<std::size_t>(current_)].buffer;
  // The count covers the characters after the deleted one and the terminating zero: index 1 of
  // "abc" moves two bytes. The index must be below the length.
  std::memmove(b + index, b + index + 1, std::strlen(b + index));
}

void EntryModel::typeCharacter(std::uint8_t ch) {
  EntryField& f = fields_[static_cast<std::size_t>(current_)];
  // Emptying the buffer first makes the length 0, so the character takes the insert path below.
  if (fresh_ && (f.options & efFirstKeyReplaces)) {
    f.buffer[0] = '\0';
    pos_ = 0;
  }
  int len = length();
  // Overwriting does not lengthen the text, so it works in a full field; at the end of the text
  // the character is appended instead.
  if (!insert_ && pos_ < len) {
    typedAt_ = pos_;
    f.buffer[pos_++] = static_cast<char>(ch);
    return;
  }
  if (len >= f.maxLength) {
    ringBell();  // the field is full
    return;
  }
  // The extra 1 takes the terminating zero along: typing at 1 in "abc" moves three bytes.
  std::memmove(f.buffer + pos_ + 1, f.buffer + pos_, static_cast<std::size_t>(len - pos_ + 1));
  typedAt_ = pos_;
  f.buffer[pos_++] = static_cast<char>(ch);
}

void EntryModel::editKey(std::uint16_t k) {
  int len = length();
  const char* b = fields_[static_cast<std::size_t>(current_)].buffer;
  switch (k) {
    case key::kLeft:
      pos_ = std::max(0, pos_ - 1);
      break;
    case key::kRight:
      pos_ = std::min(len, pos_ + 1);
      break;
    case key::kHome:
      pos_ = 0;
      break;
    case key::kEnd:
      pos_ = len;
      break;
    // Spaces are skipped before the word: in "one two" the cursor goes from 4 to 3, then to 0.
    case key::kCtrlLeft:
      while (pos_ > 0 && b[pos_ - 1] == ' ') --pos_;
      while (pos_ > 0 && b[pos_ - 1] != ' ') --pos_;
      break;
    // Past the word, then past the spaces: from 0 in "one two" to 3, then to 4.
    case key::kCtrlRight:
      while (pos_ < len && b[pos_] != ' ') ++pos_;
      while (pos_ < len && b[pos_] == ' ') ++pos_;
      break;
    case key::kBackspace:
      if (pos_ > 0) deleteAt(--pos_);
      break;
    case key::kDelete:
      if (pos_ < len) deleteAt(pos_);
      break;
    case key::kCtrlY:
      fields_[static_cast<std::size_t>(current_)].buffer[0] = '\0';
      pos_ = 0;
      break;
    case key::kInsert:
      // One switch for the whole model, so the mode carries over from field to field.
      insert_ = !insert_;
      break;
    default:
      if (isCharacterKey(k)) {
        typeCharacter(static_cast<std::uint8_t>(k & 0xFF));
        return;  // typeCharacter looks at `fresh_` itself
      }
      break;
  }
}

bool EntryModel::handleKey(const KeyTable& table, std::uint16_t k) {
  const int typedAt = typedAt_;
  // Cleared before anything else, so that any key in between, even one the decoder keeps, stops a
  // later accent from replacing the character.
  typedAt_ = -1;
  std::uint16_t command = decoder_.decode(table, k);
  if (command == kConsumedKey) return false;
  if (command != 0) {
    lastCommand_ = command;
    return true;
  }
  // Tested after the commands, so a screen without an editable field can still be ended.
  if (current_ < 0) return false;
  int height = interior_.height();
  switch (k) {
    case key::kEnter:
    case key::kTab:
    case key::kDown:
      moveField(1);
      break;
    case key::kShiftTab:
    case key::kUp:
      moveField(-1);
      break;
    case key::kPageDown:
      moveToFieldNear(fields_[static_cast<std::size_t>(current_)].row + height, 1);
      break;
    case key::kPageUp:
      moveToFieldNear(fields_[static_cast<std::size_t>(current_)].row - height, -1);
      break;
    case key::kCtrlHome:
    case key::kCtrlPageUp:
      for (std::size_t i = 0; i < fields_.size(); ++i)
        if (!fields_[i].displayOnly()) {
          jumpTo(static_cast<int>(i));
          break;
        }
      break;
    case key::kCtrlEnd:
    case key::kCtrlPageDown:
      for (std::size_t i = fields_.size(); i-- > 0;)
        if (!fields_[i].displayOnly()) {
          jumpTo(static_cast<int>(i));
          break;
        }
      break;
    case kMouseLeftKey:
      clickAt(mouseClickColumn(), mouseClickRow());
      break;
    default:
      if (replacesPrevious(k) && typedAt >= 0 && typedAt < length()) {
        // The character just typed takes the accent that came after it.
        fields_[static_cast<std::size_t>(current_)].buffer[typedAt] = static_cast<char>(k & 0xFF);
        // Put back so that a further replacing key acts on the same character.
        typedAt_ = typedAt;
      } else {
        editKey(k);
      }
      // Editing and cursor keys end the fresh state: after Left, a typed character no longer wipes
      // the text.
      fresh_ = false;
      break;
  }
  keepCursorInView();
  return false;
}

void EntryModel::paint(CellGrid& grid, const EntryAttributes& a) const {
  const Rect& in = interior_;
  // Blanks the whole interior first, so nothing of the previous scroll position remains.
  grid.fill(in, Cell{' ', a.window});
  auto place = [&](int row, int column, std::string_view text, std::uint8_t attr) {
    int y = in.y1 + row - 1 - top_;
    // Rows scrolled out of the window are dropped here; the right edge is handed to putText.
    if (y < in.y1 || y > in.y2 || column < 1) return;
    grid.putText(in.x1 + column - 1, y, text, attr, in.x2);
  };
  for (const FixedText& t : texts_) place(t.row, t.column, t.text, a.window);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const EntryField& f = fields_[i];
    bool isCurrent = static_cast<int>(i) == current_;
    std::uint8_t promptAttr = f.displayOnly() ? a.displayPrompt
                              : isCurrent     ? a.currentPrompt
                                              : a.plainPrompt;
    std::uint8_t textAttr = f.displayOnly() ? a.displayField
                            : isCurrent     ? a.currentField
                                            : a.plainField;
    place(f.promptRow, f.promptColumn, f.prompt, promptAttr);
    // Starts as blanks of the full width, so a short text still shows the whole field in its
    // colour.
    std::string shown(static_cast<std::size_t>(f.width), ' ');
    const char* text = f.buffer;
    int len = static_cast<int>(std::strlen(text));
    // scroll_ belongs to the current field; the others show their text from its start.
    int from = isCurrent ? scroll_ : 0;
    for (int k = 0; k < f.width && from + k < len; ++k)
      shown[static_cast<std::size_t>(k)] = text[from + k];
    place(f.row, f.column, shown, textAttr);
  }
}

bool EntryModel::cursorCell(int* x, int* y) const {
  if (current_ < 0) return false;
  const EntryField& f = fields_[static_cast<std::size_t>(current_)];
  *x = interior_.x1 + f.column - 1 + cursorIndex() - scroll_;
  *y = interior_.y1 + f.row - 1 - top_;
  // For a field at column 5 with width 10, cursor 12 and offset 3 give x1 + 13, the field's last
  // cell.
  return interior_.contains(*x, *y);
}

}  // namespace toolkit
