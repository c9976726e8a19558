// Taking terminal input apart: escape sequences, UTF-8, pastes and mouse reports.
#include "screens/toolkit/input.h"

#include <utf8proc.h>

#include <cstdlib>
#include <utility>

#include "screens/toolkit/keys.h"
#include "vocabulary/utf8.h"

namespace toolkit {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr std::size_t kLongestControlSequence = 64;  // a longer one is garbage: dropped

// Text a person can type: no C0 or C1 control, no DEL.
bool isPrintable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

bool isControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }

// ---- Keys with modifiers ---------------------------------------------------------------------

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

Modifiers modifiersOf(int parameter) {
  Modifiers m;
  if (parameter > 1) {
    const int bits = parameter - 1;
    m.shift = (bits & 1) != 0;
    m.alt = (bits & (2 | 8)) != 0;
    m.ctrl = (bits & 4) != 0;
  }
  return m;
}

enum class Base { kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete };

// The PC key of a cursor key with modifiers, 0 for a combination the PC has no key for.
std::uint16_t cursorKey(Base base, Modifiers m) {
  struct Row {
    std::uint16_t plain, ctrl, alt;
  };
  // Shift alone moves as the plain key, except that shifted Left and Right move by words.
  static constexpr Row kRows[] = {
      {key::kUp, 0x8D00, 0x9800},
      {key::kDown, 0x9100, 0xA000},
      {key::kLeft, key::kCtrlLeft, 0x9B00},
      {key::kRight, key::kCtrlRight, 0x9D00},
      {key::kHome, key::kCtrlHome, 0x9700},
      {key::kEnd, key::kCtrlEnd, 0x9F00},
      {key::kPageUp, key::kCtrlPageUp, 0x9900},
      {key::kPageDown, key::kCtrlPageDown, 0xA100},
      {key::kInsert, 0x9200, 0xA200},
      {key::kDelete, 0x9300, 0xA300},
  };
  const Row& row = kRows[static_cast<int>(base)];
  if (m.ctrl) return row.ctrl;
  if (m.alt) return row.alt;
  if (m.shift && base == Base::kLeft) return key::kCtrlLeft;
  if (m.shift && base == Base::kRight) return key::kCtrlRight;
  return row.plain;
}

// F1..F12 with modifiers, as the PC numbers them.
std::uint16_t functionKey(int n, Modifiers m) {
  if (n < 1 || n > 12) return 0;
  if (n <= 10) {
    int scan = m.ctrl ? 0x5E : m.alt ? 0x68 : m.shift ? 0x54 : 0x3B;
    return static_cast<std::uint16_t>((scan + n - 1) << 8);
  }
  int scan = m.ctrl ? 0x89 : m.alt ? 0x8B : m.shift ? 0x87 : 0x85;
  return static_cast<std::uint16_t>((scan + n - 11) << 8);
}

// A key given by its character code with modifiers (CSI u, modifyOtherKeys); 0 for others.
std::uint16_t codedKey(int code, Modifiers m) {
  switch (code) {
    case 9:
      return m.shift ? key::kShiftTab : key::kTab;
    case 13:
      return m.ctrl ? key::kCtrlEnter : key::kEnter;
    case 27:
      return key::kEsc;
    case 8:
    case 127:
      return key::kBackspace;
    default:
      return 0;
  }
}

std::vector<int> numbersOf(std::string_view parameters) {
  std::vector<int> numbers(1, 0);
  for (char c : parameters) {
    if (c == ';' || c == ':') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// The keys that CSI and SS3 sequences alike name by their final byte alone: the cursor
// keys, Home and End, F1 to F4. 0 for any other final byte.
std::uint16_t keyOfFinalByte(char final, Modifiers m) {
  switch (final) {
    case 'A':
      return cursorKey(Base::kUp, m);
    case 'B':
      return cursorKey(Base::kDown, m);
    case 'C':
      return cursorKey(Base::kRight, m);
    case 'D':
      return cursorKey(Base::kLeft, m);
    case 'H':
      return cursorKey(Base::kHome, m);
    case 'F':
      return cursorKey(Base::kEnd, m);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(final - 'P' + 1, m);
    default:
      return 0;
  }
}

// The key of a CSI sequence without private marker or intermediate bytes; 0 for none.
std::uint16_t csiKey(const std::vector<int>& p, char final) {
  const Modifiers m = modifiersOf(p.size() > 1 ? p[1] : 1);
  if (const std::uint16_t k = keyOfFinalByte(final, m); k != 0) return k;
  switch (final) {
    case 'Z':
      return key::kShiftTab;
    case 'u':
      return codedKey(p[0], m);
    case '~':
      break;
    default:
      return 0;
  }
  switch (p[0]) {
    case 1:
    case 7:
      return cursorKey(Base::kHome, m);
    case 4:
    case 8:
      return cursorKey(Base::kEnd, m);
    case 2:
      return cursorKey(Base::kInsert, m);
    case 3:
      return cursorKey(Base::kDelete, m);
    case 5:
      return cursorKey(Base::kPageUp, m);
    case 6:
      return cursorKey(Base::kPageDown, m);
    case 27:  // modifyOtherKeys: CSI 27 ; modifiers ; code ~
      return p.size() > 2 ? codedKey(p[2], m) : 0;
    default:
      break;
  }
  if (p[0] >= 11 && p[0] <= 15) return functionKey(p[0] - 10, m);
  if (p[0] >= 17 && p[0] <= 21) return functionKey(p[0] - 11, m);
  if (p[0] == 23 || p[0] == 24) return functionKey(p[0] - 12, m);
  return 0;
}

// A mouse report's button byte (already without its offset): which button, and whether the
// report is motion.
MouseInput mouseFrom(int buttons, bool released, int column, int row) {
  MouseInput mouse;
  mouse.column = column;
  mouse.row = row;
  const int low = buttons & 3;
  if (buttons & 64) {
    mouse.action = MouseInput::kPress;
    mouse.button = 4 + low;
  } else if (buttons & 32) {
    mouse.action = MouseInput::kMotion;
    mouse.button = low == 3 ? 0 : low + 1;
  } else if (released || low == 3) {
    mouse.action = MouseInput::kRelease;
    mouse.button = low == 3 ? 0 : low + 1;
  } else {
    mouse.action = MouseInput::kPress;
    mouse.button = low + 1;
  }
  return mouse;
}

// The key of an SS3 sequence (the keypad in application mode): those of keyOfFinalByte,
// and the keypad's Enter.
std::uint16_t ss3Key(char final, Modifiers m) {
  return final == 'M' ? key::kEnter : keyOfFinalByte(final, m);
}

}  // namespace

// ---- Composition -------------------------------------------------------------------------------

bool isCombiningMark(char32_t c) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC ||
         category == UTF8PROC_CATEGORY_ME;
}

std::u32string composeText(const std::u32string& text) {
  const std::string utf8 = toUtf8(text);
  utf8proc_uint8_t* composed = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                   static_cast<utf8proc_ssize_t>(utf8.size()), &composed,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0 || composed == nullptr) return text;
  std::u32string out;
  const bool decoded = utf8ToCharacters(
      std::string_view(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length)),
      &out);
  std::free(composed);
  return decoded ? out : text;
}

// ---- The decoder -------------------------------------------------------------------------------

InputDecoder::InputDecoder() = default;

void InputDecoder::setEscapeDelay(int milliseconds) {
  escapeDelayMs_ = milliseconds < 0 ? 0 : milliseconds;
}

void InputDecoder::setKeySequences(std::vector<KeySequence> sequences) {
  sequences_.clear();
  for (KeySequence& s : sequences) {
    if (s.bytes.size() >= 2 && s.bytes[0] == kEsc) sequences_.push_back(std::move(s));
  }
}

void InputDecoder::setX10Mouse(bool on) { x10Mouse_ = on; }

void InputDecoder::setUtf8(bool utf8, char32_t (*byteToCharacter)(std::uint8_t)) {
  utf8_ = utf8;
  byteToCharacter_ = byteToCharacter;
}

void InputDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  held_.append(bytes);
  lastByteMs_ = nowMs;
  waiting_ = false;
  forceHead_ = false;
}

bool InputDecoder::next(InputEvent* event) {
  while (ready_.empty() && !held_.empty()) {
    if (decodeHead() == Step::kTook) continue;
    if (!forceHead_) {
      waiting_ = true;
      break;
    }
    forceHead_ = false;
    takeHeadAsItStands();
  }
  if (ready_.empty()) return false;
  if (held_.empty()) waiting_ = false;
  *event = ready_.front();
  ready_.pop_front();
  return true;
}

std::int64_t InputDecoder::deadline() const {
  if (waiting_) return lastByteMs_ + (pasting_ ? kPasteIdleLimitMs : escapeDelayMs_);
  if (pasting_ && held_.empty()) return lastByteMs_ + kPasteIdleLimitMs;
  return -1;
}

void InputDecoder::expire(std::int64_t nowMs) {
  const std::int64_t due = deadline();
  if (due < 0 || nowMs < due) return;
  if (waiting_) {
    forceHead_ = true;
    waiting_ = false;
  } else {
    pasting_ = false;
  }
}

void InputDecoder::clear() {
  held_.clear();
  ready_.clear();
  waiting_ = forceHead_ = pasting_ = afterPastedCr_ = refusing_ = false;
  lastCharacter_ = 0;
}

// ---- Events --------------------------------------------------------------------------------

void InputDecoder::pushKey(std::uint16_t key, std::size_t consumed) {
  InputEvent e;
  e.kind = InputEvent::Kind::kKey;
  e.key = key;
  e.pasted = pasting_;
  ready_.push_back(e);
  refusing_ = false;
  lastCharacter_ = 0;
  drop(consumed);
}

void InputDecoder::pushRefused(std::size_t consumed) {
  // A run of refused bytes is one refusal: one beep, not one for each byte.
  if (!refusing_) {
    InputEvent e;
    e.kind = InputEvent::Kind::kRefused;
    e.pasted = pasting_;
    ready_.push_back(e);
    refusing_ = true;
  }
  lastCharacter_ = 0;
  drop(consumed);
}

void InputDecoder::pushMouse(const MouseInput& mouse, std::size_t consumed) {
  InputEvent e;
  e.kind = InputEvent::Kind::kMouse;
  e.mouse = mouse;
  ready_.push_back(e);
  refusing_ = false;
  lastCharacter_ = 0;
  drop(consumed);
}

void InputDecoder::drop(std::size_t consumed) { held_.erase(0, consumed); }

// ---- Decoding ------------------------------------------------------------------------------

InputDecoder::Step InputDecoder::decodeHead() {
  if (pasting_) return decodeInPaste();
  const auto head = static_cast<unsigned char>(held_[0]);
  if (head == static_cast<unsigned char>(kEsc)) return decodeEscape();
  if (isControlByte(head)) return decodeControl();
  return decodeText();
}

void InputDecoder::takeHeadAsItStands() {
  if (held_[0] == kEsc) {
    if (pasting_) {
      pushRefused(1);
    } else {
      pushKey(key::kEsc, 1);
    }
    return;
  }
  // The start of a character whose other bytes never came.
  char32_t c = 0;
  std::size_t length = 1;
  decodeUtf8(held_, &c, &length);
  pushRefused(length);
}

InputDecoder::Step InputDecoder::decodeControl() {
  const int code = static_cast<unsigned char>(held_[0]);
  const std::uint16_t k = keyForControl(code);
  if (k == 0xFFFF) {
    drop(1);  // NUL and the like: no key of the PC's
  } else {
    pushKey(k, 1);
  }
  return Step::kTook;
}

InputDecoder::Step InputDecoder::decodeText() {
  std::u32string run;
  std::size_t at = 0;
  while (at < held_.size()) {
    const auto b = static_cast<unsigned char>(held_[at]);
    if (b == static_cast<unsigned char>(kEsc) || isControlByte(b)) break;
    char32_t c = b;
    std::size_t length = 1;
    if (!utf8_) {
      if (b >= 0x80) c = byteToCharacter_ != nullptr ? byteToCharacter_(b) : 0;
      if (c == 0 || !isPrintable(c)) break;
    } else {
      const Utf8Decoded result = decodeUtf8(std::string_view(held_).substr(at), &c, &length);
      if (result != Utf8Decoded::kComplete || !isPrintable(c)) break;
    }
    run.push_back(c);
    at += length;
  }
  if (run.empty()) {
    // The head is no text: the start of a character still coming, or bytes that are none.
    char32_t c = 0;
    std::size_t length = 1;
    const Utf8Decoded result = utf8_ ? decodeUtf8(held_, &c, &length) : Utf8Decoded::kInvalid;
    if (result == Utf8Decoded::kIncomplete) return Step::kNeedMore;
    pushRefused(length);
    return Step::kTook;
  }
  // Marks that open the run belong to the character handed on just before them.
  bool replaces = false;
  std::u32string composed = composeText(run);
  if (lastCharacter_ != 0 && isCombiningMark(run.front())) {
    std::u32string joined = composeText(lastCharacter_ + run);
    replaces = !joined.empty() && joined.front() != lastCharacter_;
    if (replaces) composed = std::move(joined);
  }
  for (char32_t c : composed) {
    InputEvent e;
    e.kind = InputEvent::Kind::kCharacter;
    e.character = c;
    e.pasted = pasting_;
    e.replacesPrevious = replaces;
    replaces = false;
    ready_.push_back(e);
  }
  refusing_ = false;
  drop(at);
  lastCharacter_ = composed.empty() ? 0 : composed.back();
  return Step::kTook;
}

bool InputDecoder::matchSequence(Step* step) {
  const KeySequence* longest = nullptr;
  bool prefix = false;
  for (const KeySequence& s : sequences_) {
    if (held_.compare(0, s.bytes.size(), s.bytes) == 0) {
      if (longest == nullptr || s.bytes.size() > longest->bytes.size()) longest = &s;
    } else if (s.bytes.size() > held_.size() && s.bytes.compare(0, held_.size(), held_) == 0) {
      prefix = true;
    }
  }
  if (prefix) {
    *step = Step::kNeedMore;
    return true;
  }
  if (longest == nullptr) return false;
  pushKey(longest->key, longest->bytes.size());
  *step = Step::kTook;
  return true;
}

InputDecoder::Step InputDecoder::decodeEscape() {
  Step step;
  if (matchSequence(&step)) return step;
  if (held_.size() < 2) return Step::kNeedMore;
  if (held_[1] == '[') return decodeCsi();
  if (held_[1] == 'O') return decodeSs3();
  // Anything else after ESC is no key's sequence: an Esc typed just before other keys (the
  // program has no Alt keys, so Alt with a key is Esc and that key too).
  pushKey(key::kEsc, 1);
  return Step::kTook;
}

InputDecoder::Step InputDecoder::decodeCsi() {
  std::size_t at = 2;
  const std::size_t paramsStart = at;
  while (at < held_.size() && held_[at] >= 0x30 && held_[at] <= 0x3F) ++at;
  const std::size_t paramsEnd = at;
  while (at < held_.size() && held_[at] >= 0x20 && held_[at] <= 0x2F) ++at;
  const bool intermediates = at > paramsEnd;
  if (at >= held_.size() && at <= kLongestControlSequence) return Step::kNeedMore;
  if (at >= held_.size() || held_[at] < 0x40 || held_[at] > 0x7E) {
    // No terminal sends this: an Esc typed before text that begins with "[".
    pushKey(key::kEsc, 1);
    return Step::kTook;
  }
  const char final = held_[at];
  const std::string_view params(held_.data() + paramsStart, paramsEnd - paramsStart);
  const std::size_t length = at + 1;

  if (final == 'M' && params.empty() && !intermediates && x10Mouse_) {  // three bytes follow
    if (held_.size() < length + 3) return Step::kNeedMore;
    const int buttons = static_cast<unsigned char>(held_[length]) - 32;
    const int column = static_cast<unsigned char>(held_[length + 1]) - 32;
    const int row = static_cast<unsigned char>(held_[length + 2]) - 32;
    pushMouse(mouseFrom(buttons, false, column, row), length + 3);
    return Step::kTook;
  }
  if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm') && !intermediates) {
    const std::vector<int> n = numbersOf(params.substr(1));
    if (n.size() == 3) {
      pushMouse(mouseFrom(n[0], final == 'm', n[1], n[2]), length);
    } else {
      drop(length);
    }
    return Step::kTook;
  }
  if (final == '[' && params.empty() && !intermediates) {  // the Linux console's F1 .. F5
    if (held_.size() < length + 1) return Step::kNeedMore;
    const char letter = held_[length];
    if (letter >= 'A' && letter <= 'E') {
      pushKey(functionKey(letter - 'A' + 1, Modifiers{}), length + 1);
    } else {
      drop(length);
    }
    return Step::kTook;
  }
  const bool privateMarker = !params.empty() && (params[0] < '0' || params[0] > ';');
  if (intermediates || privateMarker) {
    drop(length);
    return Step::kTook;
  }
  const std::vector<int> numbers = numbersOf(params);
  if (final == '~' && numbers[0] == 200) {
    pasting_ = true;
    afterPastedCr_ = refusing_ = false;
    drop(length);
    return Step::kTook;
  }
  const std::uint16_t k = csiKey(numbers, final);
  if (k == 0) {
    drop(length);  // a key the program has no use for (or a stray paste end, a focus report)
  } else {
    pushKey(k, length);
  }
  return Step::kTook;
}

InputDecoder::Step InputDecoder::decodeSs3() {
  std::size_t at = 2;
  int modifier = 1;
  while (at < held_.size() && held_[at] >= '1' && held_[at] <= '9' && at < 4) {
    modifier = held_[at] - '0';
    ++at;
  }
  if (at >= held_.size()) return Step::kNeedMore;
  const std::uint16_t k = ss3Key(held_[at], modifiersOf(modifier));
  if (k == 0) {
    pushKey(key::kEsc, 1);  // no key: an Esc typed before text that begins with "O"
  } else {
    pushKey(k, at + 1);
  }
  return Step::kTook;
}

InputDecoder::Step InputDecoder::decodeInPaste() {
  const auto head = static_cast<unsigned char>(held_[0]);
  const bool afterCr = std::exchange(afterPastedCr_, false);
  if (head == static_cast<unsigned char>(kEsc)) {
    if (held_.compare(0, kPasteEnd.size(), kPasteEnd) == 0) {
      pasting_ = refusing_ = false;
      drop(kPasteEnd.size());
      return Step::kTook;
    }
    if (held_.size() < kPasteEnd.size() && kPasteEnd.compare(0, held_.size(), held_) == 0) {
      afterPastedCr_ = afterCr;
      return Step::kNeedMore;
    }
    pushRefused(1);
    return Step::kTook;
  }
  if (head == '\r' || head == '\n') {
    if (head == '\n' && afterCr) {
      drop(1);  // CR LF: one line break
    } else {
      pushKey(key::kTab, 1);  // a line break moves on to the next field
      afterPastedCr_ = head == '\r';
    }
    return Step::kTook;
  }
  if (isControlByte(head)) {
    pushRefused(1);
    return Step::kTook;
  }
  return decodeText();
}

}  // namespace toolkit
