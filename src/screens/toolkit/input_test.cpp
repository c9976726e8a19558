/*
 * Feeds byte strings to an InputDecoder on a made-up clock and compares the events that come out,
 * written as one line of text, with an expected line. Read plays the program's part: it advances
 * the time, calls expire for a deadline that falls due, feeds the next piece and drains next.
 * Describe turns an event into text, and K, C and Text build expected lines through the same
 * Describe, so both sides of a comparison share one format. No terminal or real waiting is
 * involved, so what a case gives depends only on its bytes, its gaps and the decoder's settings.
 */
#include "screens/toolkit/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/toolkit/keys.h"

namespace {

using toolkit::InputDecoder;
using toolkit::InputEvent;
using toolkit::MouseInput;
namespace key = toolkit::key;

// Events written short, so that a case reads as what the operator did.
std::string Describe(const InputEvent& e) {
  // The longest text is a mouse release with three full-width ints: 8 + 11 + 4 + 11 + 1 + 11 = 46
  // characters and the NUL.
  char text[64];
  switch (e.kind) {
    case InputEvent::Kind::kKey:
      // A key is bare hex and a character has U+ before it, so Enter (1C0D) cannot be mistaken for
      // a typed character.
      std::snprintf(text, sizeof text, "%s%04X", e.pasted ? "pasted " : "", e.key);
      return text;
    case InputEvent::Kind::kCharacter:
      std::snprintf(text, sizeof text, "%sU+%04X%s", e.pasted ? "pasted " : "",
                    static_cast<unsigned>(e.character), e.replacesPrevious ? " replacing" : "");
      return text;
    case InputEvent::Kind::kMouse: {
      const char* action = e.mouse.action == MouseInput::kPress     ? "press"
                           : e.mouse.action == MouseInput::kRelease ? "release"
                                                                    : "motion";
      std::snprintf(text, sizeof text, "%s %d at %d,%d", action, e.mouse.button, e.mouse.column,
                    e.mouse.row);
      return text;
    }
    case InputEvent::Kind::kRefused:
      return e.pasted ? "pasted refused" : "refused";
  }
  // Reached only when the kind is none of the cases above.
  return "?";
}

// Sets no kind, so it relies on a default InputEvent being an unpasted key: K(0x5000) gives
// "5000".
std::string K(std::uint16_t k) {
  InputEvent e;
  e.key = k;
  return Describe(e);
}
std::string C(char32_t c) {
  InputEvent e;
  e.kind = InputEvent::Kind::kCharacter;
  e.character = c;
  return Describe(e);
}
// Must match the prefix Describe writes for a pasted event: PastedC('a') is "pasted U+0061".
std::string PastedC(char32_t c) { return "pasted " + C(c); }
std::string Text(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += (out.empty() ? "" : " ") + C(c);
  return out;
}

// One piece of input: bytes written `afterMs` after the piece before.
struct Piece {
  std::string bytes;
  // For the first piece this counts from Read's start time. A gap of 0 still means a separate
  // feed, as when two reads come in the same millisecond.
  int afterMs = 0;
};

// What a reader that waits for the decoder's deadlines gets from the pieces: every event,
// in order, joined by blanks; the input ends with a wait long enough for any deadline.
std::string Read(InputDecoder& d, const std::vector<Piece>& pieces) {
  std::vector<std::string> seen;
  auto drain = [&] {
    InputEvent e;
    while (d.next(&e)) seen.push_back(Describe(e));
  };
  // Each call starts over at 1000, so a decoder used in several calls sees the time go back. The
  // wait that ends a call has by then run out what was still pending.
  std::int64_t now = 1000;
  auto passTime = [&](std::int64_t until) {
    // The deadline is asked for again after each expire, since an expiry may leave bytes with a
    // deadline of their own. One that falls exactly on `until` expires before the next piece is
    // fed. The loop ends only if expire moves the deadline on or clears it to a negative value.
    for (std::int64_t due = d.deadline(); due >= 0 && due <= until; due = d.deadline()) {
      d.expire(due);
      drain();
    }
    now = until;
  };
  for (const Piece& p : pieces) {
    passTime(now + p.afterMs);
    d.feed(p.bytes, now);
    drain();
  }
  passTime(now + 60000);
  std::string out;
  for (const std::string& s : seen) out += (out.empty() ? "" : " ") + s;
  return out;
}

// A fresh decoder for each call, so held bytes, an open paste or the last typed letter cannot
// carry over from one case to the next.
std::string Read(const std::vector<Piece>& pieces) {
  InputDecoder d;
  return Read(d, pieces);
}

std::string Read(const std::string& bytes) { return Read(std::vector<Piece>{{bytes, 0}}); }

// ---- Keys whose bytes arrive apart ------------------------------------------------------------

struct Sequence {
  const char* name;
  std::string bytes;
  // What Read must return however the bytes are cut: two events for the SGR press and release and
  // for the paste, one for the other rows.
  std::string events;
};

const std::vector<Sequence>& Sequences() {
  // In the CSI rows modifier 2 is Shift and 5 is Ctrl. SGR buttons 0 and 2 come out as 1 and 3,
  // and 35 is 32 for motion plus 3 for no button, hence "motion 0".
  static const std::vector<Sequence> kSequences = {
      {"Down", "\x1bOB", K(key::kDown)},
      {"Down, normal cursor mode", "\x1b[B", K(key::kDown)},
      {"F1", "\x1bOP", K(key::function(1))},
      {"F2", "\x1bOQ", K(key::function(2))},
      {"F9", "\x1b[20~", K(key::function(9))},
      {"F10", "\x1b[21~", K(key::function(10))},
      {"Shift-F1", "\x1b[1;2P", K(0x5400)},
      {"Ctrl-F10", "\x1b[21;5~", K(0x6700)},
      {"Delete", "\x1b[3~", K(key::kDelete)},
      {"Ctrl-Left", "\x1b[1;5D", K(key::kCtrlLeft)},
      {"Ctrl-PageDown", "\x1b[6;5~", K(key::kCtrlPageDown)},
      {"Shift-Tab", "\x1b[Z", K(key::kShiftTab)},
      {"keypad Enter", "\x1bOM", K(key::kEnter)},
      {"Ctrl-Enter, CSI u", "\x1b[13;5u", K(key::kCtrlEnter)},
      {"Ctrl-Enter, modifyOtherKeys", "\x1b[27;5;13~", K(key::kCtrlEnter)},
      {"SGR left press and release", "\x1b[<0;30;7M\x1b[<0;30;7m",
       "press 1 at 30,7 release 1 at 30,7"},
      {"SGR motion", "\x1b[<35;54;7M", "motion 0 at 54,7"},
      {"SGR right press", "\x1b[<2;10;11M", "press 3 at 10,11"},
      {"Shift-F1, old SS3 form", "\x1bO2P", K(0x5400)},
      {"e acute", "\xc3\xa9", C(0xE9)},
      {"euro sign", "\xe2\x82\xac", C(0x20AC)},
      {"a clef (four bytes)", "\xf0\x9d\x84\x9e", C(0x1D11E)},
      {"bracketed paste", "\x1b[200~ab\x1b[201~", PastedC('a') + " " + PastedC('b')},
  };
  return kSequences;
}

// Each sequence cut at every byte, the pieces written 0 to 30 ms apart, gives its key once.
TEST(InputDecoder, SequencesCutAtEveryByteGiveTheirKey) {
  for (const Sequence& s : Sequences()) {
    // Each gap has to stay below the default escape delay, or the first piece would expire as keys
    // of its own.
    for (int gap : {0, 1, 5, 10, 20, 30}) {
      // Runs from 1 to size - 1, so neither piece is empty: ESC O B is cut as ESC | O B and as ESC
      // O | B.
      for (std::size_t cut = 1; cut < s.bytes.size(); ++cut) {
        SCOPED_TRACE(std::string(s.name) + ", cut after byte " + std::to_string(cut) + ", gap " +
                     std::to_string(gap) + " ms");
        EXPECT_EQ(Read({{s.bytes.substr(0, cut), 0}, {s.bytes.substr(cut), gap}}), s.events);
      }
      // Every byte alone.
      std::vector<Piece> bytes;
      // With 30 ms gaps the 14 bytes of the paste row take 390 ms from first to last, yet must
      // still come out whole.
      for (char b : s.bytes) bytes.push_back(Piece{std::string(1, b), gap});
      EXPECT_EQ(Read(bytes), s.events) << s.name << ", byte by byte, gap " << gap;
    }
  }
}

TEST(InputDecoder, X10MouseReportsWhereTheTerminalSendsThem) {
  // X10 reports send each value plus 32: column 40 is byte 72 ('H') and row 14 is byte 46 ('.').
  // Button code 0 is the left button, described as 1.
  const std::string press = std::string("\x1b[M") + char(32) + char(32 + 40) + char(32 + 14);
  // Code 3 means a release without saying of which button, so the event carries button 0.
  const std::string release = std::string("\x1b[M") + char(32 + 3) + char(32 + 40) + char(32 + 14);
  InputDecoder d;
  d.setX10Mouse(true);
  // The first piece stops after the button byte, so the coordinates arrive with the second,
  // directly followed by the whole release.
  EXPECT_EQ(Read(d, {{press.substr(0, 4), 0}, {press.substr(4) + release, 10}}),
            "press 1 at 40,14 release 0 at 40,14");
  // This Read uses a decoder without setX10Mouse: ESC [ M is dropped and the three bytes after it
  // are typed as a blank, H and a full stop.
  EXPECT_EQ(Read(press), Text(U" H.")) << "elsewhere it is a CSI M, which names no key";
}

TEST(InputDecoder, EscAloneIsEscOnceTheDelayHasPassed) {
  InputDecoder d;
  d.feed("\x1b", 1000);
  InputEvent e;
  EXPECT_FALSE(d.next(&e));
  // The deadline is a point in time, not a length: the time of the feed plus the delay.
  EXPECT_EQ(d.deadline(), 1000 + toolkit::kDefaultEscapeDelayMs);
  // One millisecond early must change nothing; at the deadline itself the Esc is due.
  d.expire(1000 + toolkit::kDefaultEscapeDelayMs - 1);
  EXPECT_FALSE(d.next(&e));
  d.expire(1000 + toolkit::kDefaultEscapeDelayMs);
  ASSERT_TRUE(d.next(&e));
  EXPECT_EQ(Describe(e), K(key::kEsc));
  // A negative deadline means nothing is waiting; callers such as Read's passTime stop on it.
  EXPECT_EQ(d.deadline(), -1);
}

TEST(InputDecoder, PiecesFartherApartThanTheDelayAreSeparateKeys) {
  // Past the deadline by 50 ms, so Read expires the Esc before it feeds "OB", which then is plain
  // text.
  const int late = toolkit::kDefaultEscapeDelayMs + 50;
  EXPECT_EQ(Read({{"\x1b", 0}, {"OB", late}}), K(key::kEsc) + " " + C('O') + " " + C('B'));
  // A longer delay (the ESCDELAY the operator set) keeps them together.
  InputDecoder patient;
  // Must be longer than `late`, so this holds only while the default delay is below 450 ms.
  patient.setEscapeDelay(500);
  EXPECT_EQ(Read(patient, {{"\x1b", 0}, {"OB", late}}), K(key::kDown));
  // A delay runs from the last byte: a slow sequence whose bytes each come in time is whole.
  EXPECT_EQ(Read({{"\x1b", 0}, {"[", 80}, {"2", 80}, {"1", 80}, {"~", 80}}), K(key::function(10)));
}

TEST(InputDecoder, WhatIsNoKeyIsTakenApartSafely) {
  const struct {
    const char* name;
    // A std::string, so that the NUL row keeps its byte. Literals are split where a hex digit
    // follows a \x escape, because "\xffa" would be read as one escape.
    std::string bytes;
    std::string events;
  } cases[] = {
      {"two Escs", "\x1b\x1b", K(key::kEsc) + " " + K(key::kEsc)},
      {"an unknown key is dropped, not typed",
       "\x1b[1;5X"
       "a",
       C('a')},
      {"a focus report", "\x1b[I", ""},
      {"a private report", "\x1b[?1;2c", ""},
      {"broken UTF-8",
       "\xff"
       "a",
       "refused " + C('a')},
      {"a continuation byte alone", "\x80", "refused"},
      {"an overlong form", "\xc0\xaf", "refused"},
      {"a surrogate", "\xed\xa0\x80", "refused"},
      {"a C1 control in UTF-8", "\xc2\x9b", "refused"},
      {"a cut character at the end", "a\xc3", C('a') + " refused"},
      {"Ctrl-J", "\n", K(key::kCtrlEnter)},
      {"Ctrl-K", "\x0b", K(key::kCtrlK)},
      {"NUL", std::string(1, '\0'), ""},
      {"the Linux console's F1", "\x1b[[A", K(key::function(1))},
      {"a stray paste end", "\x1b[201~x", C('x')},
  };
  // A malformed character gives one refusal however many bytes it has: the three of the surrogate
  // give a single "refused". The cut character at the end is refused only when the closing wait
  // runs out, since its second byte could still have come.
  for (const auto& c : cases) EXPECT_EQ(Read(c.bytes), c.events) << c.name;
}

// Esc and the next disc's artist typed at once reach the program in one read: the Esc is
// an Esc, and what follows is typed, even where it begins like a key's sequence.
TEST(InputDecoder, EscTypedBeforeTextStaysEsc) {
  const struct {
    const char* typed;
    std::string events;
  } cases[] = {
      {"Typed", Text(U"Typed")},
      {"Pink", Text(U"Pink")},
      {"Oasis", Text(U"Oasis")},
      {"Opeth", Text(U"Opeth")},
      {"O2 Arena", Text(U"O2 Arena")},
      {"]x", Text(U"]x")},
      {"[1", Text(U"[1")},
      {"[12\r", Text(U"[12") + " " + K(key::kEnter)},
      {"\xc3\xa9t\xc3\xa9", Text(U"\u00e9t\u00e9")},
  };
  // Both pieces arrive at the same time, just as ESC and "OB" do in the cut test, where they must
  // give Down. Time cannot tell the two apart, so the bytes after the ESC have to.
  for (const auto& c : cases)
    EXPECT_EQ(Read({{"\x1b", 0}, {c.typed, 0}}), K(key::kEsc) + " " + c.events) << c.typed;
}

TEST(InputDecoder, TheTerminalsOwnSequencesComeFirst) {
  InputDecoder d;
  // vt100 sends ESC O x for F10, which xterm's keypad sends for 8.
  d.setKeySequences({{"\x1bOx", key::function(10)}, {"\x1b[[Z", 0x1234}, {"x", 1}});
  // The built-in keys must not win over the table set above, which stays in force for all four
  // reads.
  EXPECT_EQ(Read(d, {{"\x1bOx", 0}}), K(key::function(10)));
  // ESC [ [ also begins the Linux console's F1, so the decoder has to hold the prefix until the Z
  // decides.
  EXPECT_EQ(Read(d, {{"\x1b[[", 0}, {"Z", 20}}), K(0x1234));
  // A sequence the table lacks still gets its built-in key.
  EXPECT_EQ(Read(d, {{"\x1bOB", 0}}), K(key::kDown));
  EXPECT_EQ(Read(d, {{"x", 0}}), C('x')) << "a sequence must start with ESC";
}

// ---- Pastes -----------------------------------------------------------------------------------

TEST(InputDecoder, PastedTextIsTypedTextWithLineBreaksAsTabAndControlBytesRefused) {
  const struct {
    const char* name;
    // Pieces, not one string, because some rows depend on where a read ends. The LF that opens a
    // second read must be swallowed on account of the CR that closed the first.
    std::vector<Piece> pieces;
    std::string events;
  } cases[] = {
      {"two lines",
       {{"\x1b[200~Ab\nCd\x1b[201~", 0}},
       PastedC('A') + " " + PastedC('b') + " pasted " + K(key::kTab) + " " + PastedC('C') + " " +
           PastedC('d')},
      {"CR LF is one line break",
       {{"\x1b[200~a\r\nb\x1b[201~", 0}},
       PastedC('a') + " pasted " + K(key::kTab) + " " + PastedC('b')},
      {"CR and LF in two reads",
       {{"\x1b[200~a\r", 0}, {"\nb\x1b[201~", 10}},
       PastedC('a') + " pasted " + K(key::kTab) + " " + PastedC('b')},
      {"CR CR is two",
       {{"\x1b[200~\r\r\x1b[201~", 0}},
       "pasted " + K(key::kTab) + " pasted " + K(key::kTab)},
      {"control bytes: one refusal for a run",
       {{"\x1b[200~a\x03\x04\x1b\tb\x1b[201~", 0}},
       PastedC('a') + " pasted refused " + PastedC('b')},
      {"Esc, F keys and Ctrl-J inside are text or refused, never commands",
       {{"\x1b[200~\x1bOQ\n\x1b[201~", 0}},
       "pasted refused " + PastedC('O') + " " + PastedC('Q') + " pasted " + K(key::kTab)},
      {"the end marker cut apart",
       {{"\x1b[200~ab\x1b[2", 0}, {"01~c", 30}},
       PastedC('a') + " " + PastedC('b') + " " + C('c')},
      {"decomposed text is composed", {{"\x1b[200~e\xcc\x81\x1b[201~", 0}}, PastedC(0xE9)},
      {"a paste whose end never comes ends after a while",
       {{"\x1b[200~a", 0}, {"\n", toolkit::kPasteIdleLimitMs + 100}},
       PastedC('a') + " " + K(key::kCtrlEnter)},
  };
  // In the last row the gap is longer than the idle limit, so the paste expires before the "\n" is
  // fed. The newline then counts as typed and gives 1C0A, not the "pasted 0F09" of a line break
  // inside a paste.
  for (const auto& c : cases) EXPECT_EQ(Read(c.pieces), c.events) << c.name;
}

// ---- Composition --------------------------------------------------------------------------

TEST(InputDecoder, TypedTextIsComposed) {
  const struct {
    const char* name;
    std::string bytes;
    std::u32string characters;
  } cases[] = {
      {"Cafe and a combining acute", "Cafe\xcc\x81", U"Caf\u00e9"},
      {"already composed", "Caf\xc3\xa9", U"Caf\u00e9"},
      {"n and a combining tilde", "n\xcc\x83", U"\u00f1"},
      {"A and a combining ring", "A\xcc\x8a", U"\u00c5"},
      {"a mark with no composed form stays", "q\xcc\x81", U"q\u0301"},
      {"a mark alone", "\xcc\x81", U"\u0301"},
  };
  // Letter and mark come in one feed, so only the composed character is seen: "Cafe" and U+0301
  // give four events, the last U+00E9, with no "replacing".
  for (const auto& c : cases) EXPECT_EQ(Read(c.bytes), Text(c.characters)) << c.name;
}

// A mark that comes in a later read than its letter composes with it: the composed
// character takes the letter's place. Anything between them, or a letter the mark has no
// composed form with, leaves the mark alone.
TEST(InputDecoder, AMarkInALaterReadComposesWithTheCharacterBefore) {
  const std::string replacing = " replacing";
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    std::string events;
  } cases[] = {
      {"e, then the acute", {{"e", 0}, {"\xcc\x81", 30}}, C(U'e') + " " + C(0xE9) + replacing},
      {"a run, then the acute for its last letter",
       {{"Cafe", 0}, {"\xcc\x81", 5}},
       Text(U"Cafe") + " " + C(0xE9) + replacing},
      {"the acute and more text",
       {{"n", 0}, {"\xcc\x83" "a", 5}},
       C(U'n') + " " + C(0xF1) + replacing + " " + C(U'a')},
      {"the acute cut in two bytes", {{"e\xcc", 0}, {"\x81", 5}}, C(U'e') + " " + C(0xE9) + replacing},
      {"a key between", {{"e", 0}, {"\x1bOB", 5}, {"\xcc\x81", 5}},
       C(U'e') + " " + K(key::kDown) + " " + C(0x301)},
      {"no composed form", {{"q", 0}, {"\xcc\x81", 5}}, C(U'q') + " " + C(0x301)},
  };
  // The letter has already been handed out when the mark arrives and cannot be taken back. So "e"
  // gives U+0065 first, and the acute 30 ms later gives "U+00E9 replacing", which the receiver
  // puts in the letter's place.
  for (const auto& c : cases) EXPECT_EQ(Read(c.pieces), c.events) << c.name;
}

TEST(InputDecoder, ComposeTextFollowsNfc) {
  EXPECT_EQ(toolkit::composeText(U"e\u0301"), U"\u00e9");
  // The dot below sorts before the acute in canonical order, so it takes the e first. No single
  // character holds all three, so the acute stays behind as a mark.
  EXPECT_EQ(toolkit::composeText(U"\u00e9\u0323"), U"\u1eb9\u0301");  // reordered, then composed
  EXPECT_EQ(toolkit::composeText(U"\u212b"), U"\u00c5");              // the angstrom sign
  EXPECT_EQ(toolkit::composeText(U""), U"");
}

TEST(InputDecoder, SingleByteLocaleMapsBytesThroughItsTable) {
  InputDecoder d;
  // The function returns 0 for a byte that has no character, which the decoder reports as refused.
  // In UTF-8 the byte E9 would instead open a three-byte character, so the mode has to be set
  // before the feed.
  d.setUtf8(false, [](std::uint8_t b) -> char32_t { return b == 0xE9 ? 0xE9 : 0; });
  EXPECT_EQ(Read(d, {{"\xe9\xff", 0}}), C(0xE9) + " refused");
}

}  // namespace
