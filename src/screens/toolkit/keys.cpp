// Keys: what the terminal sends, turned into the PC key codes the screens work with, and
// the key tables that turn keys into commands.
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/host/signals.h"
#include "screens/toolkit/toolkit.h"
#include "screens/toolkit/keys.h"
#include "screens/toolkit/mouse.h"
#include "screens/toolkit/video.h"
#include "screens/toolkit/wait.h"
#include "vocabulary/cp437.h"

KeyTable EntryKeys{};
KeyTable PickKeys{};

namespace {

bool entryKeysReady = false;
bool pickKeysReady = false;

constexpr std::uint16_t kNoKey = 0xFFFF;

// US keyboard scan codes of the printable ASCII characters, from 0x20.
constexpr std::uint8_t kScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

struct CursesKey {
  int code;
  std::uint16_t key;
};

constexpr CursesKey kCursesKeys[] = {
    {KEY_UP, toolkit::key::kUp},
    {KEY_DOWN, toolkit::key::kDown},
    {KEY_LEFT, toolkit::key::kLeft},
    {KEY_RIGHT, toolkit::key::kRight},
    {KEY_HOME, toolkit::key::kHome},
    {KEY_END, toolkit::key::kEnd},
    {KEY_PPAGE, toolkit::key::kPageUp},
    {KEY_NPAGE, toolkit::key::kPageDown},
    {KEY_IC, toolkit::key::kInsert},
    {KEY_DC, toolkit::key::kDelete},
    {KEY_BACKSPACE, toolkit::key::kBackspace},
    {KEY_BTAB, toolkit::key::kShiftTab},
    {KEY_ENTER, toolkit::key::kEnter},
    {KEY_A1, toolkit::key::kHome},
    {KEY_C1, toolkit::key::kEnd},
    {KEY_A3, toolkit::key::kPageUp},
    {KEY_C3, toolkit::key::kPageDown},
    {KEY_BREAK, toolkit::key::kCtrlBreak},
    {KEY_SLEFT, toolkit::key::kCtrlLeft},  // shifted arrows move by words, as Ctrl does
    {KEY_SRIGHT, toolkit::key::kCtrlRight},
};

std::uint16_t (*keySource)() = nullptr;

toolkit::InputDecoder decoder;

std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The key of one piece of input, or kNoKey when it is none (pointer motion, a refused
// character: those only ring the bell or move the drawn pointer).
std::uint16_t keyFor(const toolkit::InputEvent& e) {
  using namespace toolkit;
  switch (e.kind) {
    case InputEvent::Kind::kKey:
      return e.key;
    case InputEvent::Kind::kCharacter: {
      std::uint8_t byte = 0;
      // A character code page 437 lacks is typed as its nearest plain letter or sign, as
      // the CDDB cache's texts are (’ gives ', Ø gives O).
      if (cp437OrNearestKnown(e.character, &byte) && byte != 0x7F)
        return e.replacesPrevious ? keyReplacingPrevious(byte) : keyForCharacter(byte);
      ringBell();  // no code page 437 form, not even a near one: it cannot be stored
      return kNoKey;
    }
    case InputEvent::Kind::kMouse: {
      takeMouseInput(e.mouse);
      std::uint16_t press = nextMouseKey();
      return press != 0 ? press : kNoKey;
    }
    case InputEvent::Kind::kRefused:
      ringBell();
      return kNoKey;
  }
  return kNoKey;
}

// Takes what the terminal has sent. A terminal that has gone (end of input, an I/O error:
// the line hung up) ends the program as a hangup does.
void readTerminal() {
  char bytes[4096];
  ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
  if (n > 0) {
    decoder.feed(std::string_view(bytes, static_cast<std::size_t>(n)), nowMs());
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    host::terminateNow(SIGHUP);
  }
}

// What waits beside the terminal: the watches added for good, and the work waitForWork
// runs (null when none).
std::vector<toolkit::WaitWatch*> watches;
toolkit::WaitWatch* currentWork = nullptr;
// Keys typed while work ran, for the next screen.
std::deque<std::uint16_t> heldKeys;

template <typename Each>
void forEachWatch(Each each) {
  for (toolkit::WaitWatch* watch : watches) each(*watch);
  if (currentWork != nullptr) each(*currentWork);
}

int earlier(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// Waits for more input, for the decoder's deadline, for what the watches wait on, or for a
// signal. True when SIGINT asked for a break. While the screen does not fit the terminal
// nothing is read: typed keys stay queued until it fits again. `terminal` false: only the
// watches are waited on.
bool waitForInput(bool terminal = true) {
  const bool reading = terminal && toolkit::terminalFitsScreen();
  int timeout = -1;
  if (std::int64_t due = decoder.deadline(); reading && due >= 0)
    timeout = static_cast<int>(std::max<std::int64_t>(0, due - nowMs()));
  std::vector<pollfd> fds{pollfd{reading ? STDIN_FILENO : -1, POLLIN, 0}};
  forEachWatch([&](toolkit::WaitWatch& watch) {
    watch.addDescriptors(&fds);
    timeout = earlier(timeout, watch.waitLimitMs());
  });
  const host::WaitResult result = host::waitForAny(fds.data(), fds.size(), timeout);
  bool interrupted = false;
  switch (result) {
    case host::WaitResult::kReady:
      if (fds[0].revents != 0) readTerminal();
      break;
    case host::WaitResult::kTimedOut:
      decoder.expire(nowMs());
      break;
    case host::WaitResult::kSignalled:
      if (host::interruptRequested()) {
        host::clearInterrupt();
        interrupted = true;
        break;
      }
      host::serviceSignals();
      break;
    case host::WaitResult::kFailed:
      host::pauseBriefly(10);  // poll itself failed: try again in a moment
      break;
  }
  forEachWatch([&](toolkit::WaitWatch& watch) { watch.wake(fds); });
  return interrupted;
}

// The next key of what the terminal sent, kNoKey when nothing complete is there. Ctrl-Z
// stops the program here, as it stops a program in a terminal.
std::uint16_t nextDecodedKey() {
  using namespace toolkit;
  if (std::uint16_t press = nextMouseKey(); press != 0) return press;
  InputEvent e;
  while (decoder.next(&e)) {
    if (e.kind == InputEvent::Kind::kKey && e.key == key::kCtrlZ && !e.pasted) {
      host::suspendNow();
      continue;
    }
    setKeyPasted(e.pasted);
    if (std::uint16_t k = keyFor(e); k != kNoKey) return k;
  }
  return kNoKey;
}

bool givesUpWork(std::uint16_t k) {
  using namespace toolkit;
  return k == key::kEsc || k == key::kCtrlBreak || k == key::kCtrlC || k == kMouseRightKey;
}

}  // namespace

namespace toolkit {

std::uint16_t keyForCharacter(std::uint8_t ch) {
  std::uint8_t scan = (ch >= 0x20 && ch < 0x7F) ? kScanCodes[ch - 0x20] : 0;
  return static_cast<std::uint16_t>(scan << 8 | ch);
}

std::uint16_t keyForControl(int code) {
  switch (code) {
    case 8:
    case 0x7F:
      return key::kBackspace;
    case 9:
      return key::kTab;
    case 10:
      return key::kCtrlEnter;  // Ctrl-J; also what a PC gives for Ctrl-Enter
    case 13:
      return key::kEnter;
    case 27:
      return key::kEsc;
    default:
      break;
  }
  if (code >= 1 && code <= 26) {  // Ctrl-A .. Ctrl-Z: the letter's scan code
    return static_cast<std::uint16_t>(kScanCodes['A' + code - 1 - 0x20] << 8 | code);
  }
  return kNoKey;
}

std::uint16_t keyForCursesKey(int code) {
  if (code == ctrlEnterCode()) return key::kCtrlEnter;
  if (code >= KEY_F(1) && code <= KEY_F(12)) return key::function(code - KEY_F0);
  if (code >= KEY_F(13) && code <= KEY_F(22))  // Shift-F1 .. Shift-F10
    return static_cast<std::uint16_t>((0x54 + code - KEY_F(13)) << 8);
  if (code >= KEY_F(25) && code <= KEY_F(34))  // Ctrl-F1 .. Ctrl-F10
    return static_cast<std::uint16_t>((0x5E + code - KEY_F(25)) << 8);
  for (const CursesKey& k : kCursesKeys)
    if (k.code == code) return k.key;
  return kNoKey;
}

int ctrlEnterCode() { return KEY_MAX + 1; }

std::uint16_t CommandDecoder::decode(const KeyTable& table, std::uint16_t k) {
  if (afterCtrlK_) {
    afterCtrlK_ = false;
    std::uint8_t ch = k & 0xFF;
    if (k == key::kCtrlD || k == key::kCtrlQ || ch == 'd' || ch == 'D' || ch == 'q' || ch == 'Q')
      return ccDone;
    return kConsumedKey;
  }
  for (int i = 0; i < table.mappedCount; ++i)
    if (table.mapped[i].key == k) return table.mapped[i].command;
  switch (k) {
    case key::kEsc:
    case key::kCtrlBreak:
    case key::kCtrlC:
    case kMouseRightKey:
      return ccQuit;
    case key::kCtrlEnter:
      return ccDone;
    case key::kCtrlK:
      afterCtrlK_ = true;
      return kConsumedKey;
    default:
      return 0;
  }
}

InputDecoder& terminalInput() { return decoder; }

void setKeySourceForTests(std::uint16_t (*source)()) { keySource = source; }

void addWaitWatch(WaitWatch* watch) { watches.push_back(watch); }

void removeWaitWatch(WaitWatch* watch) { std::erase(watches, watch); }

WorkWait waitForWork(WaitWatch& work) {
  WaitWatch* outer = currentWork;
  currentWork = &work;
  WorkWait result = WorkWait::kFinished;
  const bool terminal = videoActive() && keySource == nullptr;
  while (!work.finished()) {
    if (terminal && terminalFitsScreen()) {
      std::uint16_t k = nextDecodedKey();
      for (; k != kNoKey && !givesUpWork(k); k = nextDecodedKey()) heldKeys.push_back(k);
      if (k != kNoKey) {
        result = WorkWait::kGivenUp;
        break;
      }
    }
    if (terminal) presentScreen();
    if (waitForInput(terminal)) {
      result = WorkWait::kGivenUp;
      break;
    }
  }
  currentWork = outer;
  return result;
}

}  // namespace toolkit

std::uint16_t readKey() {
  using namespace toolkit;
  if (keySource != nullptr) return keySource();
  if (!videoActive()) return key::kEsc;  // no terminal: every screen ends at once
  for (;;) {
    if (terminalFitsScreen()) {
      // Keys typed while work ran come first, in their order; then presses that came in one
      // burst with others, before any later input.
      if (!heldKeys.empty()) {
        const std::uint16_t k = heldKeys.front();
        heldKeys.pop_front();
        return k;
      }
      if (std::uint16_t k = nextDecodedKey(); k != kNoKey) return k;
    }
    presentScreen();  // once the input that came together has all been taken
    if (waitForInput()) return key::kCtrlBreak;
  }
}

void fillText(char c, int count, char* buffer) {
  for (int i = 0; i < count; ++i) buffer[i] = c;
  buffer[count < 0 ? 0 : count] = '\0';
}

void initEntryKeys() {
  if (entryKeysReady) return;
  EntryKeys = KeyTable{};
  entryKeysReady = true;
}

void initPickKeys() {
  if (pickKeysReady) return;
  PickKeys = KeyTable{};
  pickKeysReady = true;
}

void enableMouseKeys(KeyTable& table) { table.mouseEnabled = true; }

void mapKey(KeyTable& table, std::uint16_t command, int /*keyCount*/, std::uint16_t key) {
  for (int i = 0; i < table.mappedCount; ++i) {
    if (table.mapped[i].key == key) {
      table.mapped[i].command = command;
      return;
    }
  }
  if (table.mappedCount < kMaxMappedKeys)
    table.mapped[table.mappedCount++] = KeyMapping{key, command};
}
