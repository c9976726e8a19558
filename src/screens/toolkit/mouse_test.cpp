/*
 * Feeds made-up mouse reports to the toolkit and reads back the keys they turn into, with no
 * terminal involved. Reports go in through Take and presses come out through Drain, each with the
 * cell it happened on. The press queue and the pointer are shared by the whole process, so each
 * test has to leave them empty for the next.
 */
#include "screens/toolkit/mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/layers.h"

namespace {

using toolkit::MouseInput;

// A key together with the cell told for it, so that one comparison covers both.
struct Press {
  std::uint16_t key;
  int column, row;  // from 1
  bool operator==(const Press& o) const {
    return key == o.key && column == o.column && row == o.row;
  }
};

// Lets a failed comparison print presses as words and cells instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Press& p) {
  return os << (p.key == kMouseLeftKey    ? "left"
                : p.key == kMouseRightKey ? "right"
                                          : "?")
            << " at " << p.column << "," << p.row;
}

// Every press the queue gives out, oldest first.
std::vector<Press> Drain() {
  std::vector<Press> presses;
  // Giving out a key also sets the click cell, so column and row must be read before the next key
  // is asked for.
  for (std::uint16_t k = toolkit::nextMouseKey(); k != 0; k = toolkit::nextMouseKey())
    presses.push_back(Press{k, mouseClickColumn(), mouseClickRow()});
  return presses;
}

MouseInput Down(int button, int column, int row) {
  return MouseInput{MouseInput::kPress, button, column, row};
}
MouseInput Up(int button, int column, int row) {
  return MouseInput{MouseInput::kRelease, button, column, row};
}
// Motion has no button, so it carries 0.
MouseInput Moved(int column, int row) { return MouseInput{MouseInput::kMotion, 0, column, row}; }

void Take(const std::vector<MouseInput>& reports) {
  for (const MouseInput& r : reports) toolkit::takeMouseInput(r);
}

// Only presses of buttons 1 and 3 count. Equal presses are not merged, so two clicks on one cell
// remain two keys, and the wheel is covered as buttons 4 and 5.
TEST(MouseReports, EveryPressBecomesAKeyInTheOrderItHappened) {
  struct Case {
    const char* name;
    std::vector<MouseInput> reports;  // in the order the terminal sent them
    std::vector<Press> presses;
  } cases[] = {
      {"press alone", {Down(1, 30, 7)}, {{kMouseLeftKey, 30, 7}}},
      {"press and release", {Down(1, 30, 7), Up(1, 30, 7)}, {{kMouseLeftKey, 30, 7}}},
      {"right press and release", {Down(3, 10, 10), Up(3, 10, 10)}, {{kMouseRightKey, 10, 10}}},
      {"two clicks on one cell stay two",
       {Down(1, 40, 14), Up(1, 40, 14), Down(1, 40, 14), Up(1, 40, 14)},
       {{kMouseLeftKey, 40, 14}, {kMouseLeftKey, 40, 14}}},
      {"left then right, oldest first",
       {Down(1, 1, 1), Up(1, 1, 1), Down(3, 6, 6), Up(3, 6, 6)},
       {{kMouseLeftKey, 1, 1}, {kMouseRightKey, 6, 6}}},
      {"a release alone is no press", {Up(1, 30, 7)}, {}},
      {"motion is no press", {Moved(30, 7)}, {}},
      {"middle button is no press", {Down(2, 30, 7)}, {}},
      {"the wheel is no press", {Down(4, 30, 7), Down(5, 30, 7)}, {}},
      {"nothing read", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Take(c.reports);
    // Draining also empties the queue, so each case starts afresh.
    EXPECT_EQ(Drain(), c.presses);
  }
}

TEST(MouseReports, PointerGoesToTheLastReportedMotion) {
  toolkit::Pointer& pointer = toolkit::screenModel().pointer;
  // The pointer belongs to the shared screen model; it is reset here and again at the end so that
  // no position leaks into or out of this test.
  pointer = toolkit::Pointer{};
  // Presses between two motions go to the queue, and the later motion to 10,10 replaces 4,4.
  Take({Moved(4, 4), Down(1, 30, 7), Up(1, 30, 7), Moved(10, 10)});
  EXPECT_TRUE(pointer.known);
  EXPECT_EQ(pointer.x, 10);
  EXPECT_EQ(pointer.y, 10);
  EXPECT_EQ(Drain(), (std::vector<Press>{{kMouseLeftKey, 30, 7}}));
  pointer = toolkit::Pointer{};
}

TEST(MouseReports, QueuedPressesWaitAndStopForgetsThem) {
  Take({Down(1, 1, 1), Down(3, 2, 2)});
  EXPECT_EQ(toolkit::nextMouseKey(), kMouseLeftKey);
  // Added after one press was already taken: it has to line up behind the right press still
  // waiting.
  Take({Down(1, 1, 1)});
  EXPECT_EQ(Drain(), (std::vector<Press>{{kMouseRightKey, 2, 2}, {kMouseLeftKey, 1, 1}}));
  Take({Down(1, 1, 1)});
  // Without this call the press just queued would be given out next.
  toolkit::stopMouse();
  EXPECT_EQ(toolkit::nextMouseKey(), 0);
}

}  // namespace
