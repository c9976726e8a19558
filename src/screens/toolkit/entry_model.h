// The editing behind an entry screen: fields that edit their callers' zero-terminated code
// page 437 buffers in place, the current field and cursor, sideways scrolling of a field
// narrower than its text, and (for a scrolling screen) the rows shown in the window.
// Pure: keys in, buffers and cells out; the screen feeds it and shows what it paints.
#ifndef TUNEBOX_SCREENS_TOOLKIT_ENTRY_MODEL_H_
#define TUNEBOX_SCREENS_TOOLKIT_ENTRY_MODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/keys.h"
#include "screens/toolkit/layers.h"

namespace toolkit {

struct EntryField {
  std::string prompt;
  int promptRow = 1, promptColumn = 1;  // window-relative, from 1
  char picture = 'X';
  int row = 1, column = 1, width = 1, maxLength = 1;
  char* buffer = nullptr;  // room for maxLength + 1 bytes
  std::uint32_t options = 0;
  bool displayOnly() const { return (options & efDisplayOnly) != 0; }
};

struct FixedText {
  std::string text;
  int row = 1, column = 1;
};

// The attributes the screen paints with (pairs 0, 6..8 and 9..11).
struct EntryAttributes {
  std::uint8_t window = 0x1E;
  std::uint8_t plainPrompt = 0x17, currentPrompt = 0x17, displayPrompt = 0x17;
  std::uint8_t plainField = 0x1E, currentField = 0x31, displayField = 0x17;
};
EntryAttributes entryAttributes(const ColourSet& colours);

class EntryModel {
 public:
  EntryModel(const Rect& interior, bool scrolling) : interior_(interior), scrolling_(scrolling) {}

  void addField(const EntryField& field) { fields_.push_back(field); }
  void addText(const FixedText& text) { texts_.push_back(text); }
  void setWrapMode(int mode) { wrapMode_ = mode; }

  // Before each run of keys: the first editable field on the first call; later calls
  // keep the field and cursor (kept inside the text if a caller shortened it meanwhile).
  void resume();
  // One key. True when it ends the screen; lastCommand() then tells with what.
  bool handleKey(const KeyTable& table, std::uint16_t key);
  std::uint16_t lastCommand() const { return lastCommand_; }

  // Paints the interior: fixed texts, prompts and fields.
  void paint(CellGrid& grid, const EntryAttributes& attrs) const;
  // The screen cell of the cursor; false when there is no field to edit.
  bool cursorCell(int* x, int* y) const;

  // For tests and the screen.
  int currentField() const { return current_; }  // index, -1 when none is editable
  int cursorPosition() const { return pos_; }
  int scrollOffset() const { return scroll_; }
  int topRow() const { return top_; }  // window rows above the visible ones
  const std::vector<EntryField>& fields() const { return fields_; }

 private:
  int length() const;
  void enter(int index);
  bool moveField(int step);
  void moveToFieldNear(int row, int direction);
  void jumpTo(int index);
  void clickAt(int x, int y);
  void typeCharacter(std::uint8_t ch);
  void deleteAt(int index);
  void editKey(std::uint16_t key);
  void keepCursorInView();
  int cursorIndex() const;

  Rect interior_;
  bool scrolling_;
  std::vector<EntryField> fields_;
  std::vector<FixedText> texts_;
  int wrapMode_ = 0;
  bool started_ = false;
  int current_ = -1;
  int pos_ = 0;
  int scroll_ = 0;
  int top_ = 0;
  bool fresh_ = false;  // no key typed since the field was entered
  int typedAt_ = -1;    // the last key typed a character here; -1 after any other key
  bool insert_ = true;
  std::uint16_t lastCommand_ = 0;
  CommandDecoder decoder_;
};

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_ENTRY_MODEL_H_
