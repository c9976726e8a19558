// A small program of the screen toolkit, for the journeys that drive it in a terminal. The
// first argument picks the scene:
//   entry   the disc screen as the program builds it, on texts of its own and with a fixed
//           text; F1 and F2 show the field texts between two runs, F2 also opens the pick
//           list on top
//   scroll  a scrolling entry screen of 30 rows in a 14-row window
//   pick    a pick list of 30 items with search and a shadow
//   keys    shows the code of every key read (and of the last dozen) until F10
//   status  a status window with texts written at its edges, then "Finished"
//   interrupt  a wait that reads no keys and ends on Ctrl-C; then the key typed meanwhile
//   crash   a key ends the program with SIGSEGV
// A background window in the status colours lies under every scene. What the scene ended
// with is printed on standard output after the screen is given back.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/bindings.h"
#include "platform/host/signals.h"
#include "screens/disc_screen.h"
#include "screens/toolkit/toolkit.h"
#include "vocabulary/cp437.h"

namespace {

Window Background;  // a static window, as the program's status window is
char Line[79];

void showLine(int row, const std::string& text) {
  fillText(' ', 78, Line);
  Background.writeWindowText(Line, row, 1);
  Background.writeWindowText(text.c_str(), row, 1);
}

void openBackground(const char* title) {
  Background.initWindow(2, 2, 79, 23, StatusColours, wFramed | wClear);
  Background.setFrameChars(0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3);
  Background.addHeader(title, hpTopCentre);
  Background.drawWindow();
  for (int row = 1; row <= 22; ++row) {
    std::string fill = "background row " + std::to_string(row) + " ";
    while (fill.size() < 78) fill += static_cast<char>('a' + row % 26);
    Background.writeWindowText(fill.c_str(), row, 1);
  }
}

// ---- pick -----------------------------------------------------------------------------------

const char* const kItemNames[30] = {"Abbey Road",
                                    "Blue",
                                    "Closer",
                                    "Daydream Nation",
                                    "Exile",
                                    "Forever Changes",
                                    "Graceland",
                                    "Horses",
                                    "In Rainbows",
                                    "Jagged Little",
                                    "Kind of Blue",
                                    "Loveless",
                                    "Marquee Moon",
                                    "Nevermind",
                                    "OK Computer",
                                    "Pet Sounds",
                                    "Quadrophenia",
                                    "Remain in Light",
                                    "Surfer Rosa",
                                    "Tapestry",
                                    "Unknown Pleasures",
                                    "Vespertine",
                                    "Wish You Were Here",
                                    "Xo",
                                    "Yankee Hotel",
                                    "Zen Arcade",
                                    "Aja",
                                    "Bitches Brew",
                                    "Catch a Fire",
                                    "Dummy"};

int lastCallbackItem = 0;
int lastCallbackMode = -1;
int choiceCallbacks = 0;

void itemText(int item, int mode, int /*state*/, char* text) {
  lastCallbackItem = item;
  lastCallbackMode = mode;
  if (mode == kPickChoice) ++choiceCallbacks;
  std::snprintf(text, 36, "%02d %s", item, kItemNames[(item - 1) % 30]);
}

std::uint16_t runPickList(int* choice) {
  PickList list;
  initPickKeys();
  if (list.initPickList(35, 10, 70, 20, ScreenColours, 0x0507, 35, 30, itemText) != 0) return 0;
  list.setPickSearch();
  list.addShadow(0, 1);
  list.addHeader("Albums", hpTopLeft);
  list.processScreen();
  list.eraseScreen();
  *choice = list.choice();
  std::uint16_t command = list.lastCommand();
  list.doneScreen();
  return command;
}

int pickScene() {
  openBackground("PICK DEMO");
  int choice = 0;
  std::uint16_t command = runPickList(&choice);
  doneVideo();
  std::printf("command=%u choice=%d last-callback=%d mode=%d choice-callbacks=%d\n", command,
              choice, lastCallbackItem, lastCallbackMode, choiceCallbacks);
  return 0;
}

// ---- entry ----------------------------------------------------------------------------------

char Fields[kDiscFieldCount][kFieldTextSize] = {"1234567", "Pink Floyd", "The Wall", "26",
                                                "81",      "9",          "1/2/1999"};

// The disc screen as the program builds it, on texts of the demo's own, with one fixed text.
int buildEntry(EntryScreen& screen) {
  for (int row = 0; row < kDiscFieldCount; ++row) DiscFields[row].text = Fields[row];
  const int built = buildDiscScreen(screen, ScreenColours);
  if (built == 0) screen.addFixedText("fixed text", 9, 2);
  return built;
}

// The edited texts, as code page 437 for the screen or as UTF-8 for standard output.
std::string fieldsText(bool utf8) {
  std::string text = std::string("artist=[") + Fields[1] + "] title=[" + Fields[2] + "]";
  return utf8 ? cp437ToUtf8(text) : text;
}

int entryScene() {
  openBackground("ENTRY DEMO");
  EntryScreen screen;
  initEntryKeys();
  if (mouseInstalled) {
    setMousePointer(mousePointerGlyph());
    showMouse();
    enableMouseKeys(EntryKeys);
  }
  if (buildEntry(screen) != 0 || screen.screenStatus() != 0) {
    doneVideo();
    std::printf("Error initializing entry screen: %d\r\n", screen.screenStatus());
    return 0;
  }
  for (const KeyMapping& mapping : DiscScreenCommands) {
    mapKey(EntryKeys, mapping.command, 1, mapping.key);
  }
  int runs = 0;
  std::uint16_t command = 0;
  for (;;) {
    screen.processScreen();
    command = screen.lastCommand();
    ++runs;
    showLine(20, "run " + std::to_string(runs) + " command " + std::to_string(command) + " " +
                     fieldsText(false));
    if (command == kTrackCommand) {
      int choice = 0;
      std::uint16_t picked = runPickList(&choice);
      showLine(21, "pick " + std::to_string(picked) + " choice " + std::to_string(choice));
      continue;
    }
    if (command != kSearchCommand) break;
  }
  screen.eraseScreen();
  hideMouse();
  screen.doneScreen();
  doneVideo();
  std::printf("command=%u runs=%d %s\n", command, runs, fieldsText(true).c_str());
  return 0;
}

// ---- scroll ---------------------------------------------------------------------------------

char Titles[30][81];

int scrollScene() {
  openBackground("SCROLL DEMO");
  for (int i = 0; i < 30; ++i) std::snprintf(Titles[i], sizeof Titles[i], "Song %d", i + 1);
  ScrollingEntryScreen screen;
  initEntryKeys();
  screen.initEntryScreen(15, 9, 65, 22, ScreenColours, 11);
  screen.setFrameChars(0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3);
  screen.addShadow(0, 0);
  screen.addHeader("TRACK INFORMATION", hpTopLeft);
  screen.setWrapMode(1);
  screen.setFieldOptions(0x5000);
  char numbers[30][3][8];
  for (int i = 0; i < 30; ++i) {
    screen.addTextField("", i + 1, 5, 'X', i + 1, 5, 32, 80, 0, Titles[i]);
    std::snprintf(numbers[i][0], 8, "%d", i + 1);
    std::snprintf(numbers[i][1], 8, "%d", 3 + i % 4);
    std::snprintf(numbers[i][2], 8, "%d", 10 + i);
    screen.addFixedText(numbers[i][0], i + 1, 2);
    screen.addFixedText(numbers[i][1], i + 1, 39);
    screen.addFixedText(numbers[i][2], i + 1, 42);
  }
  screen.processScreen();
  std::uint16_t command = screen.lastCommand();
  screen.eraseScreen();
  screen.doneScreen();
  doneVideo();
  std::printf("command=%u", command);
  for (int i = 0; i < 30; ++i)
    if (std::strcmp(Titles[i], ("Song " + std::to_string(i + 1)).c_str()) != 0)
      std::printf(" title%d=[%s]", i + 1, cp437ToUtf8(Titles[i]).c_str());
  std::printf("\n");
  return 0;
}

// ---- keys -----------------------------------------------------------------------------------

int keysScene() {
  openBackground("KEYS DEMO");
  showLine(1, "press keys; F10 ends");
  int count = 0;
  std::string last;  // the codes of the last dozen keys, oldest first
  for (;;) {
    std::uint16_t key = readKey();
    char text[40];
    std::snprintf(text, sizeof text, "key %d = %04X", ++count, key);
    showLine(2, text);
    last += (last.empty() ? "" : " ") + std::string(text + std::strlen(text) - 4);
    if (last.size() > 12 * 5) last.erase(0, last.size() - (12 * 5 - 1));
    showLine(3, "last: " + last);
    if (key == 0x4400) break;
  }
  doneVideo();
  std::printf("keys=%d\n", count);
  return 0;
}

// ---- interrupt, crash ------------------------------------------------------------------------

// A wait that reads no keys, as the scan loop's wait for a disc: Ctrl-C ends it; keys typed
// meanwhile are read afterwards.
int interruptScene() {
  openBackground("INTERRUPT DEMO");
  // Ctrl-C raises its signal before the line invites it, as in the scan loop's wait: a
  // journey types it as soon as the line shows.
  setInterruptKeyActive(true);
  showLine(1, "waiting; Ctrl-C ends the wait");
  while (!host::interruptRequested()) {
    host::pauseBriefly(20);
    host::serviceSignals();
  }
  host::clearInterrupt();
  setInterruptKeyActive(false);
  showLine(1, "interrupted");
  std::uint16_t key = readKey();
  char text[40];
  std::snprintf(text, sizeof text, "then key %04X", key);
  showLine(2, text);
  readKey();
  doneVideo();
  return 0;
}

int crashScene() {
  openBackground("CRASH DEMO");
  showLine(1, "any key crashes");
  readKey();
  std::raise(SIGSEGV);
  return 0;
}

// ---- status ---------------------------------------------------------------------------------

int statusScene() {
  Background.writeWindowText("before the window opens", 1, 1);  // dropped: not open yet
  Background.initWindow(2, 2, 79, 23, StatusColours, wFramed | wClear);
  Background.setFrameChars(0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3);
  Background.addHeader("TUNEBOX Status Window", hpTopCentre);
  Background.drawWindow();
  std::string longText(100, 'x');
  longText.replace(0, 9, "TUNEBOX: ");
  Background.writeWindowText(longText.c_str(), 20, 2);
  Background.writeWindowText("row 23 is outside", 23, 1);
  Background.writeWindowText("column 79 is outside", 5, 79);
  Background.writeWindowText("Making DISC", 5, 20);
  readKey();
  Background.addHeader("Finished - Press any key", hpBottomCentre);
  Background.drawFrame();
  readKey();
  Background.eraseWindow();
  Background.doneWindow();
  Background.writeWindowText("after the window is done", 1, 1);  // dropped again
  doneVideo();
  std::printf("status done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scene = argc > 1 ? argv[1] : "entry";
  std::printf("toolkit demo: %s\n", scene.c_str());
  std::printf("second banner line\n");
  host::installSignalHandlers();
  initVideo();
  if (scene == "pick") return pickScene();
  if (scene == "scroll") return scrollScene();
  if (scene == "keys") return keysScene();
  if (scene == "status") return statusScene();
  if (scene == "interrupt") return interruptScene();
  if (scene == "crash") return crashScene();
  return entryScene();
}
