// Starting and giving back the terminal, and drawing the composed screen on it.
//
// The terminal is taken in raw mode on the alternate screen (what was on the normal screen,
// the banner among it, is there again afterwards), with mouse reports and bracketed paste
// where it has them. Every cell goes out as the Unicode glyph of its code page 437 byte in
// the colours of its PC attribute. Whatever ends the program gives the terminal back:
// doneVideo at exit and on a terminating signal, a few reset sequences on a crash; a stop
// (Ctrl-Z, SIGTSTP) gives it back until the program continues, and then the screen is
// drawn anew. A terminal that shrinks below the screen shows a request to make it larger
// instead, until it is large enough again.
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/host/signals.h"
#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/colours.h"
#include "screens/toolkit/input.h"
#include "screens/toolkit/keys.h"
#include "screens/toolkit/layers.h"
#include "screens/toolkit/mouse.h"
#include "screens/toolkit/video.h"
#include "vocabulary/cp437.h"

namespace toolkit {
namespace {

bool active = false;
bool started = false;
bool utf8Terminal = true;
bool tooSmall = false;  // the terminal is smaller than the screen
int bellsWanted = 0;    // refused keys since the screen was last shown
bool pasteBellWanted = false;
bool keyPasted = false;
const char* pasteOn = nullptr;  // the terminal's bracketed paste mode, when it has one
const char* pasteOff = nullptr;
volatile std::sig_atomic_t terminalTaken = 0;
struct termios savedTermios;
bool haveSavedTermios = false;
char resetSequence[256];
std::size_t resetLength = 0;

CellGrid shownCells;
bool repaintAll = true;

// One colour pair per foreground (0..15) and background (0..7), made when first needed:
// the program's colour sets use only a dozen of them.
short pairCache[16][8];
short nextPair = 1;

short pairFor(int fg, int bg) {
  if (fg < 0 || bg < 0) return 0;
  short& pair = pairCache[fg & 15][bg & 7];
  if (pair == 0 && nextPair < COLOR_PAIRS) {
    if (init_pair(nextPair, static_cast<short>(fg), static_cast<short>(bg)) == OK)
      pair = nextPair++;
  }
  return pair;
}

// A stand-in for a glyph that a terminal without UTF-8 cannot show.
wchar_t asciiStandIn(char32_t glyph) {
  if (glyph < 0x80) return static_cast<wchar_t>(glyph);
  if (glyph == 0x2500 || glyph == 0x2550) return L'-';
  if (glyph == 0x2502 || glyph == 0x2551) return L'|';
  if (glyph >= 0x2500 && glyph < 0x2580) return L'+';
  if (glyph >= 0x2580 && glyph < 0x25A0) return L'#';
  return L'?';
}

void drawCell(int x, int y, Cell c) {
  char32_t glyph = cp437ToUnicode(c.ch);
  wchar_t text[2] = {utf8Terminal ? static_cast<wchar_t>(glyph) : asciiStandIn(glyph), 0};
  TerminalStyle style = monochrome() ? monoStyle(c.attr) : colourStyle(c.attr, COLORS);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  if (style.underline) attrs |= A_UNDERLINE;
  short pair = monochrome() ? 0 : pairFor(style.fg, style.bg);
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, y - 1, x - 1, &cell);  // cells beyond a shrunken terminal are dropped
}

// A string capability of the terminal, or null when it has none.
const char* capability(const char* name) {
  const char* s = tigetstr(name);
  return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

void appendReset(const char* name) {
  const char* s = capability(name);
  if (s == nullptr) return;
  for (; *s != '\0' && resetLength + 1 < sizeof resetSequence; ++s) {
    if (s[0] == '$' && s[1] == '<') {  // padding: not for a terminal emulator
      while (*s != '\0' && *s != '>') ++s;
      if (*s == '\0') break;
      continue;
    }
    resetSequence[resetLength++] = *s;
  }
}

void appendResetText(const char* text) {
  for (; *text != '\0' && resetLength + 1 < sizeof resetSequence; ++text)
    resetSequence[resetLength++] = *text;
}

// Prepared while the terminal is taken, so that a crash only has to write it.
void prepareCrashReset() {
  resetLength = 0;
  if (mouseInstalled) appendResetText("\033[?1003l\033[?1006l\033[?1000l");
  if (pasteOff != nullptr) appendResetText(pasteOff);
  appendReset("sgr0");
  appendReset("cnorm");
  appendReset("rmkx");
  appendReset("rmcup");
}

// Crash-safe: only async-signal-safe calls (write, tcsetattr).
void restoreAfterCrash() {
  if (!terminalTaken) return;
  terminalTaken = 0;
  ssize_t ignored = write(STDOUT_FILENO, resetSequence, resetLength);
  (void)ignored;
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
}

// Writes a capability straight to the terminal (curses has no call for these modes),
// without its padding, which no terminal emulator needs.
void writeToTerminal(const char* sequence) {
  if (sequence == nullptr) return;
  for (const char* s = sequence; *s != '\0'; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      while (*s != '\0' && *s != '>') ++s;
      if (*s == '\0') break;
      continue;
    }
    std::fputc(*s, stdout);
  }
  std::fflush(stdout);
}

void registerRestoreHooks();

bool terminalSize(int* columns, int* rows) {
  struct winsize size {};
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      *columns = size.ws_col;
      *rows = size.ws_row;
      return true;
    }
  }
  return false;
}

// Takes the terminal's size: curses learns it, and the screen is drawn anew (or the request
// to make the terminal larger shown).
void fitToTerminal() {
  int columns = 0, rows = 0;
  if (!terminalSize(&columns, &rows)) return;
  if (columns != COLS || rows != LINES) resize_term(rows, columns);
  tooSmall = terminalSizeProblem(columns, rows)[0] != '\0';
  repaintScreen();
}

[[noreturn]] void refuseTerminal(const char* why) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
  std::exit(1);
}

void checkTerminal() {
  int columns = 0, rows = 0;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !terminalSize(&columns, &rows))
    refuseTerminal("standard input and output must be a terminal of at least 80 x 25");
  const char* problem = terminalSizeProblem(columns, rows);
  if (problem[0] != '\0') refuseTerminal(problem);
}

// Without cursor addressing the screen cannot be drawn at all (TERM=dumb).
bool canPlaceTheCursor() { return capability("cup") != nullptr; }

// Every key the terminal's description names, as the PC key it stands for: the input
// decoder matches these before the xterm forms it knows itself.
std::vector<KeySequence> terminalKeySequences() {
  std::vector<KeySequence> sequences;
  for (int code = KEY_MIN; code <= ctrlEnterCode(); ++code) {
    if (code == KEY_MOUSE) continue;  // mouse reports are taken apart by the decoder itself
    std::uint16_t pc = keyForCursesKey(code);
    if (pc == 0xFFFF) continue;
    for (int n = 0;; ++n) {
      char* bytes = keybound(code, n);
      if (bytes == nullptr) break;
      sequences.push_back(KeySequence{bytes, pc});
      std::free(bytes);
    }
  }
  return sequences;
}

char32_t localeCharacter(std::uint8_t byte) {
  wint_t c = btowc(byte);
  return c == WEOF ? 0 : static_cast<char32_t>(c);
}

void setUpInput() {
  // ESCDELAY, when the operator set it, is the delay (curses has read it already).
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(kDefaultEscapeDelayMs);
  InputDecoder& input = terminalInput();
  input.clear();
  input.setEscapeDelay(get_escdelay());
  input.setKeySequences(terminalKeySequences());
  input.setUtf8(utf8Terminal, localeCharacter);
  const char* kmous = capability("kmous");
  input.setX10Mouse(kmous != nullptr && std::strcmp(kmous, "\033[M") == 0);
  pasteOn = capability("BE");
  pasteOff = capability("BD");
  writeToTerminal(pasteOn);
}

void setUpCurses() {
  raw();  // Ctrl-C arrives as a key: in a screen it is Ctrl-Break
  noecho();
  nonl();  // Enter (13) stays apart from Ctrl-J (10)
  intrflush(stdscr, FALSE);
  // The keypad stays in its normal mode, where only F1 to F4 begin with ESC O: then Esc
  // typed before a word that begins with "O" stays Esc (the decoder knows both modes'
  // cursor keys).
  keypad(stdscr, FALSE);
  writeToTerminal(capability("rmkx"));
  meta(stdscr, TRUE);
  curs_set(0);
  setTerminalHasColours(has_colors());
  if (!monochrome()) start_color();  // with NO_COLOR the terminal's own colours stay
  // Ctrl-Enter as terminals that tell it from Enter send it (CSI u and modifyOtherKeys).
  define_key("\033[13;5u", ctrlEnterCode());
  define_key("\033[27;5;13~", ctrlEnterCode());
}

// ---- Stopping and going on ---------------------------------------------------------------------

// Before a stop: the terminal as the shell expects it (normal screen, no mouse reports, no
// bracketed paste, the shell's modes).
void releaseForStop() {
  if (!active) return;
  stopMouse();
  writeToTerminal(pasteOff);
  curs_set(1);
  endwin();
  std::fflush(stdout);
  terminalTaken = 0;
}

// After the program continues (from its own stop, or from a SIGSTOP it never saw coming):
// the terminal set up again, modes and all, and every cell drawn anew.
void retakeAfterContinue() {
  if (!active) return;
  if (!isendwin()) reset_prog_mode();  // the shell may have put its own modes back
  writeToTerminal(capability("rmkx"));
  restartMouse();
  writeToTerminal(pasteOn);
  terminalTaken = 1;
  fitToTerminal();
}

void registerRestoreHooks() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Hooks run last-registered first: doneVideo gives the terminal back properly on a
  // termination, and the crash variant then finds nothing left to do.
  host::addTerminationHook(restoreAfterCrash, true);
  host::addTerminationHook(doneVideo, false);
  host::TerminalHooks hooks;
  hooks.beforeStop = releaseForStop;
  hooks.afterContinue = retakeAfterContinue;
  hooks.afterResize = [] {
    if (active) fitToTerminal();
  };
  host::setTerminalHooks(hooks);
  std::atexit(doneVideo);
}

constexpr int kMostBellsAtOnce = 16;

void ringWantedBells() {
  for (; bellsWanted > 0; --bellsWanted) beep();
  if (pasteBellWanted) beep();
  pasteBellWanted = false;
}

// While the terminal is too small: only the request, from its top-left corner, in the
// terminal's own colours, broken between words where the terminal is narrower than it.
void showSizeRequest() {
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  std::string words = kTooSmallRequest;
  int row = 0;
  while (!words.empty() && row < LINES) {
    std::size_t take = words.size();
    if (static_cast<int>(take) > COLS) {
      take = words.rfind(' ', static_cast<std::size_t>(COLS));
      if (take == std::string::npos || take == 0) take = static_cast<std::size_t>(COLS);
    }
    mvwaddnstr(stdscr, row++, 0, words.c_str(), static_cast<int>(take));
    words.erase(0, take);
    while (!words.empty() && words[0] == ' ') words.erase(0, 1);
  }
  curs_set(0);
  wrefresh(stdscr);
  ringWantedBells();
}

}  // namespace

const char* terminalSizeProblem(int columns, int rows) {
  static char message[160];
  message[0] = '\0';
  if (columns < kScreenColumns || rows < kScreenRows)
    std::snprintf(message, sizeof message,
                  "the terminal has %d columns and %d rows; the screen needs at least %d x %d",
                  columns, rows, kScreenColumns, kScreenRows);
  return message;
}

bool videoActive() { return active; }

bool terminalFitsScreen() { return !tooSmall; }

void presentScreen() {
  if (!active) return;
  if (tooSmall) {
    showSizeRequest();
    repaintAll = true;  // every cell again once the screen fits
    return;
  }
  CellGrid now = screenModel().compose();
  bool all = repaintAll || shownCells.area().empty();
  for (int y = 1; y <= kScreenRows; ++y)
    for (int x = 1; x <= kScreenColumns; ++x)
      if (all || now.get(x, y) != shownCells.get(x, y)) drawCell(x, y, now.get(x, y));
  shownCells = now;
  repaintAll = false;
  const Cursor& cursor = screenModel().cursor;
  if (cursor.visible) {
    curs_set(1);
    wmove(stdscr, cursor.y - 1, cursor.x - 1);
  } else {
    curs_set(0);
  }
  wrefresh(stdscr);
  ringWantedBells();
}

void repaintScreen() {
  if (!active) return;
  repaintAll = true;
  werase(stdscr);
  clearok(curscr, TRUE);
  presentScreen();
}

void ringBell() {
  if (!active) return;
  if (keyPasted) {
    pasteBellWanted = true;
  } else if (bellsWanted < kMostBellsAtOnce) {
    ++bellsWanted;
  }
}

void setKeyPasted(bool pasted) { keyPasted = pasted; }

void pauseStep(int ms) {
  if (active && ms > 0) napms(ms);
}

}  // namespace toolkit

void initVideo() {
  using namespace toolkit;
  if (started) return;
  std::setlocale(LC_ALL, "");
  checkTerminal();
  started = true;
  // The program's own handlers come first: curses then leaves SIGWINCH, SIGTSTP, SIGINT and
  // SIGTERM to them.
  host::installSignalHandlers();
  std::fflush(stdout);  // the banner goes out before the screen starts
  haveSavedTermios = tcgetattr(STDIN_FILENO, &savedTermios) == 0;
  // The size comes from the terminal itself: LINES and COLUMNS left in the environment by
  // some other program must not shrink or stretch the screen.
  use_env(FALSE);
  use_tioctl(TRUE);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) refuseTerminal("this terminal type is unknown; set TERM");
  set_term(screen);
  if (!canPlaceTheCursor()) {
    endwin();
    delscreen(screen);
    refuseTerminal("this terminal type cannot place the cursor; set TERM");
  }
  utf8Terminal = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  setUpCurses();
  setUpInput();
  startMouse();
  prepareCrashReset();
  active = true;
  terminalTaken = 1;
  registerRestoreHooks();
  repaintScreen();
}

void doneVideo() {
  using namespace toolkit;
  if (!active) return;
  active = false;
  terminalTaken = 0;
  stopMouse();
  writeToTerminal(pasteOff);
  curs_set(1);
  endwin();
  std::fflush(stdout);
}

// The drawn pointer is part of the composed screen: showing, hiding or changing it shows
// the screen again.
void showMouse() {
  toolkit::screenModel().pointer.shown = true;
  toolkit::presentScreen();
}

void hideMouse() {
  toolkit::screenModel().pointer.shown = false;
  toolkit::presentScreen();
}

void setMousePointer(std::uint16_t attributeAndCharacter) {
  toolkit::Pointer& pointer = toolkit::screenModel().pointer;
  pointer.ch = attributeAndCharacter & 0xFF;
  pointer.attr = static_cast<std::uint8_t>(attributeAndCharacter >> 8);
  toolkit::presentScreen();
}

void setInterruptKeyActive(bool on) {
  using namespace toolkit;
  if (!active) return;
  struct termios mode;
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
  if (on) {
    // Only Ctrl-C and Ctrl-Z raise a signal, and typed keys stay queued for the next screen.
    mode.c_lflag |= ISIG | NOFLSH;
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = 26;
    mode.c_cc[VINTR] = 3;
  } else {
    mode.c_lflag &= ~ISIG;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  def_prog_mode();  // curses keeps this mode when it sets the terminal again
}
