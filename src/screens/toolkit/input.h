// What the terminal sends, taken apart into keys, characters and mouse reports.
//
// Bytes come in as the terminal writes them, and a link (ssh, a serial line, a loaded
// machine) may cut them anywhere: an escape sequence, a UTF-8 character or a mouse report
// can arrive over several reads. The decoder keeps an incomplete piece until the rest
// comes, or until no byte has come for the escape delay; only then is a lone Esc an Esc
// (and a broken character refused).
//
//   ESC [ params final, ESC O final   keys: the terminal's own forms (from its terminfo
//                                     entry) first, then the xterm forms, modifiers included;
//                                     a complete CSI sequence that names no key is dropped
//   ESC [ < b ; x ; y M/m, ESC [ M bxy   mouse reports (SGR and the older X10 form)
//   ESC [ 200 ~ ... ESC [ 201 ~       pasted text: characters as typed, a line break as the
//                                     key that moves to the next field (Tab), every other
//                                     control byte refused; nothing in it is a command
//   ESC and anything else             Esc, then that as typed: the operator may type the
//                                     next disc's artist right after Esc, before the program
//                                     reads either (the program has no Alt keys)
//
// Typed text is composed (Unicode NFC) before it is handed on, so that "e" followed by a
// combining acute accent is the one character e-acute, as code page 437 holds it. A mark
// that comes in a later read than its letter (a slow link, an input method that sends
// them apart) composes with the character handed on just before it, when nothing else came
// between: the event then says that it takes that character's place.
//
// Pure: bytes and the time in, events out; nothing here touches the terminal.
#ifndef TUNEBOX_SCREENS_TOOLKIT_INPUT_H_
#define TUNEBOX_SCREENS_TOOLKIT_INPUT_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// When ESCDELAY does not say otherwise: long enough for the pieces of a key cut apart by a
// slow link, short enough that a lone Esc still answers at once to a person.
inline constexpr int kDefaultEscapeDelayMs = 100;
// A paste that stops sending for this long (its end marker lost) counts as ended.
inline constexpr int kPasteIdleLimitMs = 2000;

struct MouseInput {
  enum Action : std::uint8_t { kPress, kRelease, kMotion };
  Action action = kPress;
  int button = 0;           // 1 left, 2 middle, 3 right, 4 and 5 the wheel; 0 none
  int column = 0, row = 0;  // the screen cell, from 1
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    kKey,        // `key`: a PC key code (scan code x 256 + character)
    kCharacter,  // `character`: typed or pasted text, composed
    kMouse,      // `mouse`
    kRefused,    // bytes that are no key: a pasted control byte, a broken character
  };
  Kind kind = Kind::kKey;
  std::uint16_t key = 0;
  char32_t character = 0;
  MouseInput mouse;
  bool pasted = false;
  // kCharacter: the character is the one before it with the combining marks that came
  // after it, and takes its place.
  bool replacesPrevious = false;
};

// One escape sequence of the terminal's and the PC key it stands for.
struct KeySequence {
  std::string bytes;
  std::uint16_t key;
};

class InputDecoder {
 public:
  InputDecoder();

  void setEscapeDelay(int milliseconds);
  int escapeDelay() const { return escapeDelayMs_; }
  // The terminal's own key sequences; they win over the xterm forms.
  void setKeySequences(std::vector<KeySequence> sequences);
  // Whether the terminal sends UTF-8; otherwise each byte from 0x80 up is one character
  // of the locale's single-byte character set, found through `byteToCharacter`.
  void setUtf8(bool utf8, char32_t (*byteToCharacter)(std::uint8_t) = nullptr);
  // Whether the terminal reports the mouse in the X10 form (ESC [ M and three bytes).
  void setX10Mouse(bool on);

  // Bytes as they were read, at `nowMs` on a steady clock.
  void feed(std::string_view bytes, std::int64_t nowMs);
  // The next complete event; false when none is complete yet.
  bool next(InputEvent* event);
  // When what is held is only the start of something, the time at which it is to be taken
  // as it stands (expire); -1 when nothing waits for more bytes.
  std::int64_t deadline() const;
  // The deadline has passed: a held incomplete piece is taken as it stands (a lone ESC is
  // Esc), an idle paste ends.
  void expire(std::int64_t nowMs);
  bool pasting() const { return pasting_; }
  // Forgets everything held (the terminal was given away and taken back).
  void clear();

 private:
  enum class Step { kTook, kNeedMore };

  Step decodeHead();
  Step decodeEscape();
  Step decodeCsi();
  Step decodeSs3();
  Step decodeInPaste();
  Step decodeText();
  Step decodeControl();
  void takeHeadAsItStands();
  bool matchSequence(Step* step);

  void pushKey(std::uint16_t key, std::size_t consumed);
  void pushRefused(std::size_t consumed);
  void pushMouse(const MouseInput& mouse, std::size_t consumed);
  void drop(std::size_t consumed);

  int escapeDelayMs_ = kDefaultEscapeDelayMs;
  std::vector<KeySequence> sequences_;
  bool utf8_ = true;
  bool x10Mouse_ = false;
  char32_t (*byteToCharacter_)(std::uint8_t) = nullptr;

  std::string held_;  // bytes not decoded yet
  std::deque<InputEvent> ready_;
  std::int64_t lastByteMs_ = 0;
  bool waiting_ = false;  // the head of held_ is an incomplete piece
  bool forceHead_ = false;
  bool pasting_ = false;
  bool afterPastedCr_ = false;  // a LF right after a pasted CR is the same line break
  bool refusing_ = false;       // the last event was a refusal: the next refused byte joins it
  char32_t lastCharacter_ = 0;  // the last event was this character: a mark may compose with it
};

// Composes a run of characters (Unicode NFC). Characters it cannot compose stay as they are.
std::u32string composeText(const std::u32string& text);
// A mark that joins the character before it (an accent, a cedilla).
bool isCombiningMark(char32_t c);

}  // namespace toolkit

#endif  // TUNEBOX_SCREENS_TOOLKIT_INPUT_H_
