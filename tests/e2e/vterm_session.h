// A program running in a pseudo-terminal, watched through libvterm: the journeys' view of
// the screen as a person at an 80 x 25 xterm would see it.
//
//   e2e::SessionOptions o = e2e::ForProgram(e2e::BuildPath("tunebox"));
//   o.cwd = dir.path();
//   e2e::VtermSession s(o);
//   ASSERT_TRUE(s.WaitFor([](auto& t) { return t.Text(1, 30, 21) == "TUNEBOX Status Window"; }))
//       << s.Dump();
//   s.Key(e2e::Key::kF3);
//   s.Type("Pink Floyd");
//   s.Click(7, 30);                       // row 7, column 30, left button
//   ASSERT_TRUE(s.WaitForExit()) << s.Dump();
//   EXPECT_EQ(s.ExitStatus(), 0);
//
// Coordinates are 1-based screen rows and columns, as the program's own layout counts them.
// The child gets TERM=xterm-256color, LC_ALL=C.UTF-8, no LINES, COLUMNS or NO_COLOR, the
// chosen working directory and any extra variables. Everything waits on the screen's state
// with a deadline, never on a fixed sleep: WaitFor reads the program's output until the
// predicate holds (true) or the deadline passes (false).
#ifndef TUNEBOX_TESTS_E2E_VTERM_SESSION_H_
#define TUNEBOX_TESTS_E2E_VTERM_SESSION_H_

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;
struct termios;

namespace e2e {

enum class Key {
  kEnter,
  kTab,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kKeypadEnter,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// Modifier bits for Key and Char.
inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

struct CellInfo {
  char32_t ch = U' ';  // the cell's character (a blank for an empty cell)
  int fg = -1;         // palette index 0..255, -1 for the terminal's default colour
  int bg = -1;
  bool bold = false, underline = false, reverse = false, blink = false;
};

struct SessionOptions {
  std::string program;                                   // path of the executable
  std::vector<std::string> args;                         // its arguments (argv[1] on)
  std::string cwd;                                       // working directory; empty: the test's own
  std::vector<std::pair<std::string, std::string>> env;  // set (or, with value "\x7f", unset)
  int rows = 25, columns = 80;
  std::string term = "xterm-256color";
  bool separateStderr = false;  // standard error to a pipe (StderrText) not the screen
};

// Options for `program` with `args` and every other setting at its default.
SessionOptions ForProgram(std::string program, std::vector<std::string> args = {});

// How long a wait may take before it counts as failed. A passing wait ends as soon as the
// screen shows what it waits for, so this is generous for slow, loaded test machines.
inline constexpr int kDefaultDeadlineMs = 20000;

class VtermSession {
 public:
  // Starts the program at once; Started() tells whether fork/exec went well.
  explicit VtermSession(SessionOptions options);
  ~VtermSession();  // kills the program if it still runs
  VtermSession(const VtermSession&) = delete;
  VtermSession& operator=(const VtermSession&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // ---- Input (encoded by libvterm for the modes the program has set) ----
  void Key(e2e::Key key, int modifiers = 0);
  // A character; with kCtrl alone a letter is its control byte (Char('k', kCtrl): Ctrl-K).
  void Char(char32_t ch, int modifiers = 0);
  void Type(std::string_view utf8);                 // each character as typed
  void Raw(std::string_view bytes);                 // bytes as they stand
  void Click(int row, int column, int button = 1);  // press and release; 3 = right
  void MouseMove(int row, int column);
  void Resize(int rows, int columns);  // the program gets SIGWINCH
  void Signal(int signal);             // sends a signal to the program

  // ---- Waiting ----
  bool WaitFor(const std::function<bool(const VtermSession&)>& done,
               int deadlineMs = kDefaultDeadlineMs);
  bool WaitForText(int row, int column, std::string_view utf8, int deadlineMs = kDefaultDeadlineMs);
  // Waits until the program has ended and its last output has been read.
  bool WaitForExit(int deadlineMs = kDefaultDeadlineMs);
  // Waits until all output is read and the program sleeps waiting for input (the kernel's
  // /proc/<pid>/wchan names a poll) with nothing more coming for a while. `process` is the
  // one to watch when it is not the session's own (a child of it, which writes to the same
  // terminal). Right after Esc the program may be waiting for the rest of an escape
  // sequence: wait for the Esc's effect instead.
  bool WaitForIdle(int deadlineMs = kDefaultDeadlineMs, pid_t process = -1);

  // ---- The screen ----
  std::string Text(int row, int column, int cells) const;  // UTF-8 of that many cells
  std::string Row(int row) const;                          // the whole row, right-trimmed
  CellInfo Cell(int row, int column) const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }  // the program's screen, not the normal one
  int Bells() const { return bells_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Every byte the program wrote to the terminal so far.
  const std::string& Output() const { return output_; }
  // What the program wrote to standard error, with separateStderr.
  const std::string& StderrText() const { return stderr_; }
  // The terminal's line modes as the program left them (or has them now).
  bool LineModes(struct termios* modes) const;

  // ---- The end ----
  bool Exited() const { return exited_; }
  // The exit status, or 128 + the signal that ended it; -1 while it runs.
  int ExitStatus() const { return exitStatus_; }

  // The screen's rows, the cursor and the state, for failure messages.
  std::string Dump() const;

 private:
  void Pump(int timeoutMs);
  void ReapChild();
  void WriteToProgram(const char* bytes, std::size_t length);
  bool WaitingForInput(pid_t process) const;

  SessionOptions options_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int stderrPipe_ = -1;
  pid_t pid_ = -1;
  int rows_, columns_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int bells_ = 0;
  bool exited_ = false;
  bool eof_ = false;
  int exitStatus_ = -1;
  std::string output_;
  std::string stderr_;
  friend struct VtermCallbacks;
};

// The program's path inside the build tree, e.g. BuildPath("tunebox"); inside
// $TUNEBOX_E2E_PROGRAM_DIR when that is set, to take the journeys to an installed program.
std::string BuildPath(const std::string& relative);

// A fresh empty directory under the system's temporary directory, removed with its
// contents when the object goes (kept when TUNEBOX_E2E_KEEP_DIRS is set, for a look at what
// a journey left). Under `base` when one is given (a memory file system, whose syncs cost
// nothing), else under $TMPDIR or /tmp.
class TempDir {
 public:
  explicit TempDir(const std::string& base = "");
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The names of the entries of `dir` that start with `prefix`, sorted.
std::vector<std::string> namesStartingWith(const std::string& dir, const std::string& prefix);

}  // namespace e2e

#endif  // TUNEBOX_TESTS_E2E_VTERM_SESSION_H_
