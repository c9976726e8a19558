// Keys as a slow link delivers them: escape sequences, characters and mouse reports cut
// apart at every byte, pastes with line breaks and control bytes, and text typed in
// decomposed form; on the toolkit demo (which shows each key's code) and on the program's
// own disc screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disc_tocs.h"
#include "screen_geometry.h"
#include "tunebox_run.h"
#include "vterm_session.h"

namespace {

using e2e::VtermSession;
using Clock = std::chrono::steady_clock;

// The longest gap between two pieces that still counts as one key: the program's escape
// delay, less a margin for the time a write takes to reach it.
constexpr int kDefaultEscapeDelayMs = 100;
constexpr int kLongestFairGapMs = kDefaultEscapeDelayMs - 20;

e2e::SessionOptions Demo(const std::string& scene) {
  return e2e::ForProgram(TOOLKIT_DEMO, {scene});
}

std::vector<std::string> EveryByte(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (char b : bytes) pieces.emplace_back(1, b);
  return pieces;
}

// Writes the pieces `gapMs` apart (the gap is the input under test, not a wait) and tells
// the longest gap there really was between two of them.
int WriteApart(VtermSession& s, const std::vector<std::string>& pieces, int gapMs) {
  auto last = Clock::now();
  long longest = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
      longest = std::max<long>(
          longest,
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count());
    }
    s.Raw(pieces[i]);
    last = Clock::now();
  }
  return static_cast<int>(longest);
}

// ---- The keys demo: "key <n> = <code>" on row 3 for every key read --------------------------

// The codes the keys demo lists on row 4 ("last: 3C00 2D78 ..."), oldest first.
std::vector<std::string> LastCodes(const VtermSession& s) {
  std::vector<std::string> codes;
  const std::string row = s.Row(e2e::demoLineRow(3));
  const std::size_t start = row.find("last: ");
  if (start == std::string::npos) return codes;
  for (std::size_t at = start + 6; at + 4 <= row.size(); at += 5) {
    const std::string code = row.substr(at, 4);
    if (code.find_first_not_of("0123456789ABCDEF") != std::string::npos) break;
    codes.push_back(code);
  }
  return codes;
}

class KeyCodes {
 public:
  explicit KeyCodes(e2e::SessionOptions options) : s_(std::move(options)) {}
  VtermSession& screen() { return s_; }
  bool Ready() { return s_.WaitForText(e2e::demoLineRow(1), e2e::kDemoLineColumn, "press keys"); }

  // The codes of the keys read since `shown` keys had been, up to the barrier "x" written
  // after them (not included); `shown` then counts the barrier too.
  std::vector<std::string> UpToBarrier(int* shown) {
    const int before = *shown;
    std::vector<std::string> last;
    const bool barrier = s_.WaitFor([&](const VtermSession& t) {
      const std::string row = t.Row(e2e::demoLineRow(2));
      const std::size_t at = row.find("key ");
      if (at == std::string::npos || row.find(" = 2D78") == std::string::npos) return false;
      const int count = std::stoi(row.substr(at + 4));
      last = LastCodes(t);
      if (count <= before || last.empty() || last.back() != "2D78") return false;
      *shown = count;
      return true;
    });
    if (!barrier) return {"(no barrier)"};
    const std::size_t fresh = static_cast<std::size_t>(*shown - before);
    if (fresh > last.size()) return {"(too many keys)"};
    return std::vector<std::string>(last.end() - static_cast<long>(fresh), last.end() - 1);
  }

 private:
  VtermSession s_;
};

struct CutKey {
  const char* name;
  std::string bytes;
  const char* code;  // nullptr: no key at all
};

const CutKey kCutKeys[] = {
    {"F2", "\x1bOQ", "3C00"},
    {"F9", "\x1b[20~", "4300"},
    {"Down, normal cursor mode", "\x1b[B", "5000"},
    {"Down, application cursor mode", "\x1bOB", "5000"},
    {"Shift-F1", "\x1b[1;2P", "5400"},
    {"Ctrl-Enter", "\x1b[13;5u", "1C0A"},
    {"Delete", "\x1b[3~", "5300"},
    {"a left click", "\x1b[<0;30;7M\x1b[<0;30;7m", "EF00"},
    {"a right click", "\x1b[<2;30;7M\x1b[<2;30;7m", "EE00"},
    {"pointer motion", "\x1b[<35;54;7M", nullptr},
    {"e acute", "\xc3\xa9", "0082"},
    {"a bracketed paste", "\x1b[200~a\x1b[201~", "1E61"},
};

std::string Joined(const std::vector<std::string>& codes) {
  std::string out;
  for (const std::string& c : codes) out += (out.empty() ? "" : " ") + c;
  return out;
}

// Every sequence cut at every byte, its bytes written 0 to 30 ms apart, is one key (or, for
// pointer motion, none). Where the machine stalled the writer past the escape delay, the
// case is tried again.
TEST(TerminalInputJourney, KeysCutApartAtEveryByteArriveWhole) {
  KeyCodes keys(Demo("keys"));
  ASSERT_TRUE(keys.Ready()) << keys.screen().Dump();
  int shown = 0;
  for (const CutKey& c : kCutKeys) {
    const std::string expected = c.code != nullptr ? c.code : "";
    for (int gap : {0, 10, 30}) {
      SCOPED_TRACE(std::string(c.name) + ", bytes " + std::to_string(gap) + " ms apart");
      for (int attempt = 1;; ++attempt) {
        const int longest = WriteApart(keys.screen(), EveryByte(c.bytes), gap);
        keys.screen().Raw("x");  // a barrier: its key comes right after
        const std::string got = Joined(keys.UpToBarrier(&shown));
        if (got == expected || longest <= kLongestFairGapMs || attempt == 3) {
          EXPECT_EQ(got, expected) << "longest gap " << longest << " ms\n" << keys.screen().Dump();
          break;
        }
      }
    }
  }
  keys.screen().Key(e2e::Key::kF10);
  ASSERT_TRUE(keys.screen().WaitForExit()) << keys.screen().Dump();
  EXPECT_EQ(keys.screen().ExitStatus(), 0);
}

// The escape delay is ESCDELAY where the operator set it; without it, pieces farther apart
// than the default delay are an Esc and typed characters.
TEST(TerminalInputJourney, EscapeDelayIsTheOperatorsWhereSet) {
  const struct {
    const char* escDelay;  // nullptr: not set
    int gapMs;
    const char* codes;
  } cases[] = {
      {"1000", 250, "3C00"},
      {nullptr, 250, "011B 184F 1051"},
      {"10", 60, "011B 184F 1051"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("ESCDELAY ") + (c.escDelay ? c.escDelay : "unset"));
    e2e::SessionOptions o = Demo("keys");
    if (c.escDelay != nullptr) o.env.emplace_back("ESCDELAY", c.escDelay);
    KeyCodes keys(o);
    ASSERT_TRUE(keys.Ready()) << keys.screen().Dump();
    WriteApart(keys.screen(), {"\x1b", "OQ"}, c.gapMs);
    keys.screen().Raw("x");
    int shown = 0;
    EXPECT_EQ(Joined(keys.UpToBarrier(&shown)), c.codes) << keys.screen().Dump();
  }
}

// ---- Pastes and composed text on the entry demo ----------------------------------------------

class PasteJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
      return t.Text(e2e::kArtistRow, e2e::kDiscPromptColumn, 6) == "Artist" &&
             t.CursorRow() == e2e::kArtistRow && t.CursorColumn() == e2e::kDemoArtistEndColumn;
    })) << s.Dump();
  }
  std::string Artist() const {
    return e2e::trimmed(s.Text(e2e::kArtistRow, e2e::kDiscFieldColumn, e2e::kTextFieldCells));
  }
  std::string Title() const {
    return e2e::trimmed(s.Text(e2e::kTitleRow, e2e::kDiscFieldColumn, e2e::kTextFieldCells));
  }
  std::string Finished() {
    s.Key(e2e::Key::kEscape);
    if (!s.WaitForExit()) return "still running";
    for (int r = 1; r <= s.Rows(); ++r)
      if (s.Row(r).rfind("command=", 0) == 0) return s.Row(r);
    return "no result";
  }
  VtermSession s{Demo("entry")};
};

// A paste is typed text: a line break moves to the next field and a control byte is dropped
// with a beep, however the paste is cut apart; nothing in it ends the screen.
TEST_F(PasteJourney, LineBreaksMoveOnAndControlBytesAreDroppedWithABeep) {
  const std::string paste = "\x1b[200~Queen\r\nNews of\x03\x1b the World\x1b[201~";
  const struct {
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"in one write", {paste}},
      {"cut in the text and in both markers",
       {paste.substr(0, 3), paste.substr(3, 12), paste.substr(15, paste.size() - 18),
        paste.substr(paste.size() - 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int bells = s.Bells();
    // Back to Artist with its text as the demo began, so that each paste starts the same.
    WriteApart(s, c.pieces, 20);
    ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
      return Artist() == "Queen" && Title() == "News of the World" && s.Bells() > bells &&
             s.CursorRow() == e2e::kTitleRow;
    })) << s.Dump();
    EXPECT_EQ(s.Bells(), bells + 1) << "one beep for the paste";
    s.Key(e2e::Key::kUp);  // Artist again: the next paste replaces its text
    ASSERT_TRUE(s.WaitFor([](const VtermSession& t) { return t.CursorRow() == e2e::kArtistRow; }))
        << s.Dump();
  }
  EXPECT_EQ(Finished(), "command=4 runs=1 artist=[Queen] title=[News of the World]");
}

TEST_F(PasteJourney, DecomposedTextIsComposedIntoCodePage437) {
  const int bells = s.Bells();
  s.Raw("Cafe\xcc\x81");  // "Cafe" and a combining acute accent, as one write
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return Artist() == "Café"; })) << s.Dump();
  ASSERT_TRUE(s.WaitForIdle());
  EXPECT_EQ(s.Bells(), bells);
  EXPECT_EQ(Finished(), "command=4 runs=1 artist=[Café] title=[The Wall]");
}

// The accent in a later write than its letter, after the letter is on the screen: it
// joins the letter there, with no beep.
TEST_F(PasteJourney, AnAccentInALaterWriteJoinsTheLetterBeforeIt) {
  const int bells = s.Bells();
  s.Raw("Cafe");
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return Artist() == "Cafe"; })) << s.Dump();
  ASSERT_TRUE(s.WaitForIdle());
  s.Raw("\xcc\x81");
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return Artist() == "Café"; })) << s.Dump();
  ASSERT_TRUE(s.WaitForIdle());
  EXPECT_EQ(s.Bells(), bells);
  EXPECT_EQ(Finished(), "command=4 runs=1 artist=[Café] title=[The Wall]");
}

// ---- The program's own disc screen -------------------------------------------------------------

class DiscScreenInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump(); }
  // Esc saves the disc, F3 on the next one ends the run; the tables as pxlib reads them,
  // nothing when a step failed (the test then failed too).
  std::optional<e2e::Catalogue> saveQuitAndRead() {
    s.Key(e2e::Key::kEscape);
    if (!run.waitForDiscScreen(next.discId())) {
      ADD_FAILURE() << "the next disc's screen" << s.Dump();
      return std::nullopt;
    }
    s.Key(e2e::Key::kF3);
    if (!run.waitForFinished() || run.pressKeyAndExit() != 0) {
      ADD_FAILURE() << "the end of the run" << s.Dump();
      return std::nullopt;
    }
    return e2e::readCatalogue(dir.path());
  }
  const e2e::Toc disc = e2e::parseToc("1 2 30000 150 15000");
  const e2e::Toc next = e2e::parseToc("1 1 20000 150");
  e2e::TempDir dir;
  e2e::TuneboxRun run{dir.path(), {disc, next}};
  VtermSession& s = run.screen();
};

// Down, F2 and a mouse report cut in two, a few milliseconds apart: each is its key, and
// neither Esc (save and eject) nor the bytes after it reach the screen.
TEST_F(DiscScreenInput, KeysCutInTwoAreNotTakenForEsc) {
  WriteApart(s, {"\x1b", "OB"}, 15);  // Down: to Title
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) { return t.CursorRow() == e2e::kTitleRow; }))
      << s.Dump();
  WriteApart(s, {"\x1b[<35;5", "4;7M"}, 15);  // pointer motion
  WriteApart(s, {"\x1b", "OQ"}, 15);          // F2: the track screen
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.Row(e2e::kTrackHeaderRow).find("TRACK INFORMATION") != std::string::npos;
  })) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.Row(e2e::kTrackHeaderRow).find("TRACK INFORMATION") == std::string::npos &&
           t.CursorRow() == e2e::kTitleRow;
  })) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  EXPECT_EQ(run.field(e2e::kTitleRow), "");
  EXPECT_EQ(run.field(e2e::kDiscIdRow, 15), std::to_string(disc.discId())) << "still this disc";
}

// Artist and title pasted in one go (a line feed between them, as a copied list has) fill
// both fields; Esc then saves them.
TEST_F(DiscScreenInput, PastedLinesFillTheFieldsAndEscSavesThem) {
  s.Raw("\x1b[200~Pasted Artist\nPasted Title\n\x1b[201~");
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return run.field(e2e::kArtistRow) == "Pasted Artist" &&
           run.field(e2e::kTitleRow) == "Pasted Title";
  })) << s.Dump();
  EXPECT_EQ(run.field(e2e::kDiscIdRow, 15), std::to_string(disc.discId())) << "still this disc";
  const auto catalogue = saveQuitAndRead();
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->artist(disc.discId()), "Pasted Artist");
  EXPECT_EQ(catalogue->title(disc.discId()), "Pasted Title");
}

// A character code page 437 lacks, typed or pasted, is stored as its nearest plain letter or
// sign, as the CDDB cache's texts are; one with no near form beeps and is not stored.
TEST_F(DiscScreenInput, TypedAndPastedTextTakesTheNearestLetterAndRefusesOnlyWhatHasNone) {
  const std::string stored = "What's Up? - Orjan";
  s.Raw("What\u2019s Up? \u2013 \u00d8rjan");
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return run.field(e2e::kArtistRow) == stored; }))
      << s.Dump();
  ASSERT_TRUE(s.WaitForIdle());
  const int bells = s.Bells();
  s.Raw("\u6f22");  // a CJK letter: nothing near it in code page 437
  ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) { return t.Bells() > bells; })) << s.Dump();
  ASSERT_TRUE(s.WaitForIdle());
  EXPECT_EQ(s.Bells(), bells + 1);
  EXPECT_EQ(run.field(e2e::kArtistRow), stored);
  s.Key(e2e::Key::kDown);
  s.Raw("\x1b[200~What\u2019s Up? \u2013 \u00d8rjan\x1b[201~");
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) { return run.field(e2e::kTitleRow) == stored; }))
      << s.Dump();
  const auto catalogue = saveQuitAndRead();
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->artist(disc.discId()), stored);
  EXPECT_EQ(catalogue->title(disc.discId()), stored);
}

}  // namespace

// ---- Terminals that cannot show the screen ----------------------------------------------------

// A terminal type without cursor addressing is refused as an unknown one is: a line on
// standard error and status 1, before anything is drawn.
TEST(TerminalTypeJourney, TerminalsThatCannotPlaceTheCursorAreRefused) {
  const struct {
    const char* term;
    const char* message;
  } cases[] = {
      {"dumb", "this terminal type cannot place the cursor; set TERM"},
      {"no-such-terminal-type", "this terminal type is unknown; set TERM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    e2e::TempDir dir, listDir;
    ASSERT_TRUE(
        e2e::writeDiscList(listDir.path() + "/discs.txt", {e2e::parseToc("1 1 20000 150")}));
    e2e::SessionOptions o = e2e::ForProgram(e2e::BuildPath("tunebox"));
    o.cwd = dir.path();
    o.term = c.term;
    o.separateStderr = true;
    o.env.emplace_back("TUNEBOX_CDROM", listDir.path() + "/discs.txt");
    VtermSession s(o);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    EXPECT_EQ(s.ExitStatus(), 1);
    // (A sanitized build may add its report after the line.)
    EXPECT_EQ(s.StderrText().rfind(std::string("tunebox: ") + c.message + "\n", 0), 0u)
        << s.StderrText();
    // Only the two banner lines reached the terminal, not a screen of blanks.
    EXPECT_LT(s.Output().size(), 200u) << s.Output().size() << " bytes";
    EXPECT_EQ(s.Row(e2e::kBannerRow), "TUNEBOX.EXE: CD music library database input/scanner v1.0");
  }
}

// Shrunk below 80 x 25 during a run, the terminal asks to be made larger; keys typed
// meanwhile wait, and once the terminal is large enough the disc screen is back whole and
// they reach it.
TEST_F(DiscScreenInput, TooSmallTerminalAsksToBeLargerAndKeepsTheKeys) {
  for (auto [rows, columns] : {std::pair{24, 80}, std::pair{25, 79}, std::pair{12, 20}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    s.Resize(rows, columns);
    ASSERT_TRUE(s.WaitFor([&](const VtermSession& t) {
      std::string shown;
      for (int r = 1; r <= t.Rows(); ++r)
        if (!t.Row(r).empty()) shown += (shown.empty() ? "" : " ") + t.Row(r);
      return shown == "Make the terminal at least 80 x 25";
    })) << s.Dump();
    s.Type("ab");
    s.Resize(25, 80);
    ASSERT_TRUE(run.waitForDiscScreen(disc.discId())) << s.Dump();
  }
  ASSERT_TRUE(s.WaitFor([&](const VtermSession&) {
    return run.field(e2e::kArtistRow) == "ababab";
  })) << s.Dump();
  EXPECT_EQ(s.Text(e2e::kStatusFrameTopRow, e2e::kStatusTitleColumn, 21), "TUNEBOX Status Window");
  EXPECT_EQ(s.Text(e2e::kStatusFrameBottomRow, e2e::kStatusWindow.frameLeft(), 1), "╘");
}
