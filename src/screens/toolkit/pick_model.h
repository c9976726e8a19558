// The choosing behind a pick list: the highlighted item, the items in view, the search by a
// typed letter, and the item texts asked from the list's callback. Pure.
#ifndef TUNEBOX_SCREENS_TOOLKIT_PICK_MODEL_H_
#define TUNEBOX_SCREENS_TOOLKIT_PICK_MODEL_H_

#include <cstdint>
#include <string>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/keys.h"
#include "screens/toolkit/layers.h"

namespace toolkit {

class PickModel {
 public:
  PickModel(const Rect& interior, int itemWidth, int itemCount, PickItemText itemText)
      : interior_(interior), itemWidth_(itemWidth), count_(itemCount), itemText_(itemText) {}

  void setSearch(bool on) { search_ = on; }
  // One key. True when it ends the list; lastCommand() tells with what. A choice (Enter,
  // or a click on the highlighted item) asks the callback for the chosen item once more.
  bool handleKey(const KeyTable& table, std::uint16_t key);
  std::uint16_t lastCommand() const { return lastCommand_; }
  // Paints the visible items, asking the callback for each.
  void paint(CellGrid& grid, std::uint8_t itemAttr, std::uint8_t highlightAttr) const;

  int current() const { return current_; }  // from 1; 0 when the list is empty
  int top() const { return top_; }          // the first item in view
  int visibleRows() const { return interior_.height(); }

 private:
  std::string textOf(int item, int mode) const;
  void moveTo(int item);
  void searchFor(std::uint8_t ch);
  void choose();
  void clickAt(int x, int y, bool* chosen);

  Rect interior_;
  int itemWidth_;
  int count_;
  PickItemText itemText_;
  bool search_ = false;
  int current_ = 1;
  int top_ = 1;
  std::uint16_t lastCommand_ = 0;
  CommandDecoder decoder_;
};

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_PICK_MODEL_H_
