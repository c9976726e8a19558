// The screen toolkit: text-mode windows with frames, headers and shadows, entry screens,
// scrolling entry screens and pick lists, keys and mouse, on an 80 x 25 screen.
//
// Coordinates are 1-based screen columns (x) and rows (y); a window is given by its
// interior and its frame lies one cell outside. Texts handed to the toolkit are
// zero-terminated code page 437 bytes; the toolkit alone turns them into Unicode for the
// terminal and turns typed characters back into code page 437.
//
// Only this layer knows the terminal library: nothing here includes a curses header.
#ifndef TUNEBOX_SCREENS_TOOLKIT_TOOLKIT_H_
#define TUNEBOX_SCREENS_TOOLKIT_TOOLKIT_H_

#include <cstdint>
#include <memory>

// ---- Colours ------------------------------------------------------------------------------

// One element's PC attribute byte (foreground low nibble, background high nibble) for
// colour screens and for monochrome ones.
struct ColourPair {
  std::uint8_t colour;
  std::uint8_t mono;
};
inline constexpr int kColourPairs = 31;
struct ColourSet {
  ColourPair pair[kColourPairs];
};
extern const ColourSet ScreenColours;
extern const ColourSet StatusColours;

// Roles of the pairs.
inline constexpr int kWindowTextPair = 0;  // window text, list items
inline constexpr int kFramePair = 2;
inline constexpr int kHeaderPair = 3;
inline constexpr int kShadowPair = 4;
inline constexpr int kPlainPromptPair = 6, kCurrentPromptPair = 7, kDisplayPromptPair = 8;
inline constexpr int kPlainFieldPair = 9, kCurrentFieldPair = 10, kDisplayFieldPair = 11;
inline constexpr int kHighlightPair = 20;
inline constexpr int kMousePointerPair = 30;

// The attribute the screen shows for a pair: the monochrome one when the terminal has no
// colours or NO_COLOR is set.
std::uint8_t displayAttribute(const ColourSet& colours, int pair);

// ---- Video, keys, mouse ---------------------------------------------------------------------

// Starts the screen (once; later calls do nothing): the alternate screen of the terminal,
// so that what standard output wrote before (the banner) is there again afterwards; the
// 80 x 25 screen at the top-left of a larger terminal, drawn again after a resize. A
// terminal smaller than 80 x 25 (or none) gets a one-line message on standard error and
// the program ends with status 1 before anything is drawn. From here on the terminal is
// given back at exit, on SIGTERM/SIGHUP and on a crash.
void initVideo();
// Gives the terminal back as it was. Safe to call more than once and before initVideo.
// Call it before writing to standard output: until then the text lands on the screen.
void doneVideo();

// Waits for one key: scan code x 256 + character, as a PC keyboard gives it
// (Enter 0x1C0D, Esc 0x011B, F1 0x3B00 ... F10 0x4400, Ctrl-C 0x2E03, Ctrl-Enter and
// Ctrl-J 0x1C0A). A typed character comes as its code page 437 byte; one without a code
// page 437 form is refused with a beep and not returned. A SIGINT while waiting returns
// Ctrl-Break (0x0000); a pending SIGTERM or SIGHUP ends the program from here. Mouse
// presses come as kMouseLeftKey and kMouseRightKey. Before initVideo (or after doneVideo)
// it returns Esc at once.
std::uint16_t readKey();

// While active, Ctrl-C typed on the terminal raises SIGINT instead of arriving as a key
// (the scan loop's wait for a disc reads no keys; typed keys stay for the next screen).
void setInterruptKeyActive(bool active);

// Fills `buffer` with `count` copies of `c` and a terminating zero.
void fillText(char c, int count, char* buffer);

// Keys readKey gives for a press of the left and the right mouse button (only when
// mouseInstalled); mouseClickColumn and mouseClickRow tell the screen cell, from 1.
inline constexpr std::uint16_t kMouseLeftKey = 0xEF00;
inline constexpr std::uint16_t kMouseRightKey = 0xEE00;
int mouseClickColumn();
int mouseClickRow();

extern bool mouseInstalled;
void showMouse();
void hideMouse();
void setMousePointer(std::uint16_t attributeAndCharacter);  // attribute x 256 + character
// The mouse pointer of the screens: a diamond in the pointer colour (kMousePointerPair of
// ScreenColours), as setMousePointer takes it.
inline constexpr std::uint8_t MousePointerChar = 0x04;
std::uint16_t mousePointerGlyph();

// ---- Key tables -----------------------------------------------------------------------------

// Exit commands.
inline constexpr std::uint16_t ccSelect = 3;  // Enter in a list
inline constexpr std::uint16_t ccQuit = 4;    // Esc, Ctrl-Break (Ctrl-C), right button
inline constexpr std::uint16_t ccDone = 47;   // Ctrl-Enter, Ctrl-K Ctrl-D, Ctrl-K Ctrl-Q
inline constexpr std::uint16_t ccMouseSelect = 48;
inline constexpr std::uint16_t ccUser0 = 200;  // mapped commands start here

struct KeyMapping {
  std::uint16_t key;
  std::uint16_t command;
};
inline constexpr int kMaxMappedKeys = 32;
struct KeyTable {
  KeyMapping mapped[kMaxMappedKeys];
  int mappedCount;
  bool mouseEnabled;
};
extern KeyTable EntryKeys;
extern KeyTable PickKeys;

void initEntryKeys();  // forgets nothing once initialised: later calls keep mapped keys
void initPickKeys();
void enableMouseKeys(KeyTable& table);
// Maps `key` to `command`; mapping a key again replaces its command. keyCount is 1.
void mapKey(KeyTable& table, std::uint16_t command, int keyCount, std::uint16_t key);

// ---- Windows --------------------------------------------------------------------------------

inline constexpr std::uint32_t wFramed = 0x1;
inline constexpr std::uint32_t wClear = 0x2;

// Header positions.
inline constexpr int hpTopLeft = 2, hpTopCentre = 3, hpTopRight = 4;
inline constexpr int hpBottomLeft = 5, hpBottomCentre = 6, hpBottomRight = 7;

// Toolkit error codes (0 is success).
inline constexpr int kBadWindowCoordinates = 1008;
inline constexpr int kOutOfScreenMemory = 8;
inline constexpr int kBadFieldCoordinates = 1009;  // a field outside its window, or no buffer

class Window {
 public:
  Window();  // touches no terminal: a Window can be a static object
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // 0, or a toolkit error code when the interior does not fit the screen.
  int initWindow(int x1, int y1, int x2, int y2, const ColourSet& colours, std::uint32_t options);
  // Corners top-left, bottom-left, top-right, bottom-right, then top, bottom, left, right.
  void setFrameChars(std::uint8_t topLeft, std::uint8_t bottomLeft, std::uint8_t topRight,
                     std::uint8_t bottomRight, std::uint8_t top, std::uint8_t bottom,
                     std::uint8_t left, std::uint8_t right);
  void setExplode(int pauseMs);  // opening explodes and closing implodes, pausing per step
  void addHeader(const char* text, int position);  // replaces a header at that position
  void addShadow(int side, int kind);              // kind 0: recoloured cells; kind 1: blocks
  void drawWindow();   // shows the window on top of what is there (option 2 clears it)
  void drawFrame();    // redraws frame and headers
  void eraseWindow();  // hides it and restores what lay beneath; it keeps its contents
  void doneWindow();   // releases it; later writes are discarded
  // Writes at window-relative row and column, keeping the attributes on screen; cut at the
  // interior's right edge, nothing outside the interior.
  void writeWindowText(const char* text, int row, int column);
  bool isOpen() const;

  struct Impl;

 protected:
  // Fills the interior when the window is shown, after clearing it (option 2).
  virtual void paintContents() {}
  std::unique_ptr<Impl> impl_;
};

// ---- Entry screens --------------------------------------------------------------------------

inline constexpr std::uint32_t efDisplayOnly = 0x1;
inline constexpr std::uint32_t efCursorAtEnd = 0x1000;
inline constexpr std::uint32_t efFirstKeyReplaces = 0x4000;
inline constexpr std::uint32_t efMouseExit = 0x20000;

class EntryScreen : public Window {
 public:
  EntryScreen();
  ~EntryScreen() override;

  // Opens the screen's window (not yet shown); 0 or a toolkit error code.
  int initEntryScreen(int x1, int y1, int x2, int y2, const ColourSet& colours,
                      std::uint32_t options);
  void setFieldOptions(std::uint32_t bits);  // for fields added from now on
  void clearFieldOptions(std::uint32_t bits);
  void setWrapMode(int mode);  // 1: past the last field to the first and back
  // A text field editing `buffer` (zero-terminated, room for maxLength + 1 bytes) in place.
  // Rows and columns are window-relative. Picture 'X' takes any character.
  void addTextField(const char* prompt, int promptRow, int promptColumn, char picture, int fieldRow,
                    int fieldColumn, int width, int maxLength, int help, char* buffer);
  void addFixedText(const char* text, int row, int column);  // in pair 0
  int screenStatus() const;  // 0 when built, else the first error met
  // Shows the screen if it is not shown, then edits until an exit command: 3, 4, 47 or a
  // command mapped in EntryKeys. Edits go straight into the buffers, so a caller may read
  // (and change) them between two calls; the next call goes on in the same field with the
  // cursor where it was. Enter, Tab and the arrows move between fields (display-only ones
  // are skipped); a left click moves to the clicked field.
  virtual void processScreen();
  void eraseScreen();
  std::uint16_t lastCommand() const;
  void doneScreen();

  struct EntryImpl;

 protected:
  explicit EntryScreen(bool scrolling);
  void paintContents() override;
  std::unique_ptr<EntryImpl> entry_;
};

// An entry screen whose rows may reach below its window; the window scrolls with the cursor.
class ScrollingEntryScreen : public EntryScreen {
 public:
  ScrollingEntryScreen();
  ~ScrollingEntryScreen() override;
};

// ---- Pick lists -----------------------------------------------------------------------------

// Fills `text` (room for the item width and a zero) with the text of item `item` (from 1).
// The list calls it for every item it shows, and once more for the chosen item on a choice.
// `mode` tells why the text is wanted (kPickDisplay, kPickSearch, kPickChoice); `state`
// is 1 for the highlighted item, else 0. The buffer holds at least 512 bytes; the list shows
// the first item-width characters.
using PickItemText = void (*)(int item, int mode, int state, char* text);
inline constexpr int kPickDisplay = 0, kPickSearch = 1, kPickChoice = 2;

class PickList : public Window {
 public:
  PickList();
  ~PickList() override;

  int initPickList(int x1, int y1, int x2, int y2, const ColourSet& colours, std::uint32_t options,
                   int itemWidth, int itemCount, PickItemText itemText);
  void setPickSearch();  // a typed character moves to the next item starting with it
  // Shows the list if it is not shown, then runs until Enter (or a click on the
  // highlighted item) chooses (3), Esc or the right button cancels (4), or a key mapped in
  // PickKeys ends it. One item a row in the list's interior; more items than rows scroll.
  void processScreen();
  void eraseScreen();
  std::uint16_t lastCommand() const;
  int choice() const;  // the chosen item, from 1
  void doneScreen();

  struct PickImpl;

 protected:
  void paintContents() override;

 private:
  std::unique_ptr<PickImpl> pick_;
};

#endif  // TUNEBOX_SCREENS_TOOLKIT_TOOLKIT_H_
