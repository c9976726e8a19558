#include "vterm_session.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace e2e {

struct VtermCallbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* s = static_cast<VtermSession*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) s->altScreen_ = value->boolean != 0;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VtermSession*>(user)->bells_;
    return 1;
  }
  static void output(const char* bytes, size_t length, void* user) {
    static_cast<VtermSession*>(user)->WriteToProgram(bytes, length);
  }
};

namespace {

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                      // damage
    nullptr,                      // moverect
    nullptr,                      // movecursor
    VtermCallbacks::settermprop,  // settermprop
    VtermCallbacks::bell,         // bell
    nullptr,                      // resize
    nullptr,                      // sb_pushline
    nullptr,                      // sb_popline
};

// The journeys compare the screen with texts written in their own sources, so characters
// go to and from UTF-8 through glibc's iconv here, never through the program's own
// encoder: a fault of that encoder shows on the screen and cannot cancel itself out on the
// way back. Bytes that are no UTF-8 become U+FFFD, each.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; on a sequence it cannot take, calls `skip` with the rest and goes on
  // after as many bytes as that returns.
  template <typename Skip>
  std::string convert(std::string_view in, Skip skip) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[1024];
    while (left > 0) {
      char* to = buffer;
      std::size_t room = sizeof buffer;
      const std::size_t done = iconv(cd_, &from, &left, &to, &room);
      out.append(buffer, static_cast<std::size_t>(to - buffer));
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
        const std::size_t passed = skip(std::string_view(from, left), &out);
        from += passed;
        left -= passed;
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

std::string toUtf8(const std::u32string& characters) {
  static Converter converter("UTF-8", kUtf32);
  const std::string_view in(reinterpret_cast<const char*>(characters.data()),
                            characters.size() * sizeof(char32_t));
  return converter.convert(in, [](std::string_view, std::string* out) {
    *out += "\xEF\xBF\xBD";  // a cell holding no character
    return sizeof(char32_t);
  });
}

std::u32string decodeUtf8(std::string_view s) {
  static Converter converter(kUtf32, "UTF-8");
  const std::string wide = converter.convert(s, [](std::string_view, std::string* out) {
    const char32_t replacement = 0xFFFD;
    out->append(reinterpret_cast<const char*>(&replacement), sizeof replacement);
    return std::size_t{1};
  });
  std::u32string out(wide.size() / sizeof(char32_t), U'\0');
  std::memcpy(out.data(), wide.data(), out.size() * sizeof(char32_t));
  return out;
}

VTermKey vtermKey(Key key) {
  switch (key) {
    case Key::kEnter:
      return VTERM_KEY_ENTER;
    case Key::kTab:
      return VTERM_KEY_TAB;
    case Key::kBackspace:
      return VTERM_KEY_BACKSPACE;
    case Key::kEscape:
      return VTERM_KEY_ESCAPE;
    case Key::kUp:
      return VTERM_KEY_UP;
    case Key::kDown:
      return VTERM_KEY_DOWN;
    case Key::kLeft:
      return VTERM_KEY_LEFT;
    case Key::kRight:
      return VTERM_KEY_RIGHT;
    case Key::kInsert:
      return VTERM_KEY_INS;
    case Key::kDelete:
      return VTERM_KEY_DEL;
    case Key::kHome:
      return VTERM_KEY_HOME;
    case Key::kEnd:
      return VTERM_KEY_END;
    case Key::kPageUp:
      return VTERM_KEY_PAGEUP;
    case Key::kPageDown:
      return VTERM_KEY_PAGEDOWN;
    case Key::kKeypadEnter:
      return VTERM_KEY_KP_ENTER;
    default:
      return static_cast<VTermKey>(
          VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::kF1) + 1));
  }
}

VTermModifier vtermModifiers(int modifiers) {
  return static_cast<VTermModifier>(modifiers & (kShift | kAlt | kCtrl));
}

// The child's environment: ours, with the terminal settings the journeys rely on.
std::vector<std::string> childEnvironment(const SessionOptions& o) {
  std::vector<std::pair<std::string, std::string>> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  auto set = [&](const std::string& name, const std::string& value) {
    std::erase_if(vars, [&](const auto& v) { return v.first == name; });
    if (value != "\x7f") vars.emplace_back(name, value);
  };
  for (const char* gone : {"LINES", "COLUMNS", "NO_COLOR", "ESCDELAY", "LANG", "LANGUAGE"})
    set(gone, "\x7f");
  set("TERM", o.term);
  set("LC_ALL", "C.UTF-8");
  for (const auto& [name, value] : o.env) set(name, value);
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

VtermSession::VtermSession(SessionOptions options)
    : options_(std::move(options)), rows_(options_.rows), columns_(options_.columns) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, VtermCallbacks::output, this);

  std::vector<std::string> env = childEnvironment(options_);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{options_.program};
  args.insert(args.end(), options_.args.begin(), options_.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int errPipe[2] = {-1, -1};
  if (options_.separateStderr && pipe(errPipe) != 0) return;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    // The program starts as from a new terminal, whatever the test runner left ignored or
    // blocked: a run from a background job of a script ignores SIGINT and SIGQUIT.
    for (int number = 1; number < NSIG; ++number) {
      if (number != SIGKILL && number != SIGSTOP) ::signal(number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!options_.cwd.empty() && chdir(options_.cwd.c_str()) != 0) _exit(126);
    if (errPipe[1] >= 0) {
      dup2(errPipe[1], STDERR_FILENO);
      close(errPipe[0]);
      close(errPipe[1]);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (errPipe[1] >= 0) close(errPipe[1]);
  stderrPipe_ = errPipe[0];
  if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (stderrPipe_ >= 0) fcntl(stderrPipe_, F_SETFL, fcntl(stderrPipe_, F_GETFL) | O_NONBLOCK);
}

VtermSession::~VtermSession() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (stderrPipe_ >= 0) close(stderrPipe_);
  if (vt_ != nullptr) vterm_free(vt_);
}

void VtermSession::WriteToProgram(const char* bytes, std::size_t length) {
  while (length > 0 && master_ >= 0 && !eof_) {
    ssize_t n = write(master_, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      Pump(10);  // the program is not reading: take its output so it can go on
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void VtermSession::Key(e2e::Key key, int modifiers) {
  vterm_keyboard_key(vt_, vtermKey(key), vtermModifiers(modifiers));
}

void VtermSession::Char(char32_t ch, int modifiers) {
  // Ctrl with a letter is the plain control byte, as xterm sends it (libvterm would send
  // Ctrl-I, Ctrl-J and Ctrl-M as CSI u sequences).
  if (modifiers == kCtrl && ((ch >= 'a' && ch <= 'z') || (ch >= '@' && ch <= '_'))) {
    char control = static_cast<char>(ch & 0x1F);
    Raw(std::string_view(&control, 1));
    return;
  }
  vterm_keyboard_unichar(vt_, static_cast<uint32_t>(ch), vtermModifiers(modifiers));
}

void VtermSession::Type(std::string_view utf8) {
  for (char32_t c : decodeUtf8(utf8)) Char(c);
}

void VtermSession::Raw(std::string_view bytes) { WriteToProgram(bytes.data(), bytes.size()); }

void VtermSession::Click(int row, int column, int button) {
  vterm_mouse_move(vt_, row - 1, column - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, button, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, button, false, VTERM_MOD_NONE);
}

void VtermSession::MouseMove(int row, int column) {
  vterm_mouse_move(vt_, row - 1, column - 1, VTERM_MOD_NONE);
}

void VtermSession::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void VtermSession::Signal(int signal) {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

void VtermSession::ReapChild() {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  exited_ = true;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void VtermSession::Pump(int timeoutMs) {
  struct pollfd fds[2];
  int count = 0;
  if (!eof_) fds[count++] = {master_, POLLIN, 0};
  if (stderrPipe_ >= 0) fds[count++] = {stderrPipe_, POLLIN, 0};
  if (count == 0) {
    ReapChild();
    if (!exited_) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // awaiting exit
    return;
  }
  if (poll(fds, static_cast<nfds_t>(count), timeoutMs) <= 0) {
    // Nothing more from a program that has ended: a child it left behind may hold the
    // terminal open, but the program's own output is all there.
    if (exited_) eof_ = true;
    ReapChild();
    return;
  }
  char buffer[4096];
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (fds[i].fd == master_) {
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        eof_ = true;  // EIO: the program and every child have closed the terminal
      }
    } else {
      if (n > 0) {
        stderr_.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(stderrPipe_);
        stderrPipe_ = -1;
      }
    }
  }
  ReapChild();
}

bool VtermSession::WaitFor(const std::function<bool(const VtermSession&)>& done, int deadlineMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  for (;;) {
    if (done(*this)) return true;
    if (exited_ && eof_ && stderrPipe_ < 0) return false;  // nothing more will come
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    Pump(static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

bool VtermSession::WaitForText(int row, int column, std::string_view utf8, int deadlineMs) {
  int cells = static_cast<int>(decodeUtf8(utf8).size());
  return WaitFor([&](const VtermSession& s) { return s.Text(row, column, cells) == utf8; },
                 deadlineMs);
}

bool VtermSession::WaitForExit(int deadlineMs) {
  return WaitFor([](const VtermSession& s) { return s.exited_ && s.eof_ && s.stderrPipe_ < 0; },
                 deadlineMs);
}

bool VtermSession::WaitingForInput(pid_t process) const {
  if (pid_ <= 0 || exited_ || process <= 0) return false;
  std::string base = "/proc/" + std::to_string(process);
  std::ifstream stat(base + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S')
    return false;
  std::ifstream wchanFile(base + "/wchan");
  std::string wchan;
  wchanFile >> wchan;
  if (wchan.empty() || wchan == "0") return true;  // the kernel does not tell: sleeping will do
  return wchan.find("poll") != std::string::npos || wchan.find("select") != std::string::npos;
}

bool VtermSession::WaitForIdle(int deadlineMs, pid_t process) {
  if (process <= 0) process = pid_;
  // What a program writes to the terminal reaches this side a moment after its write
  // returns (the kernel hands it over in a work queue of its own, late on a loaded
  // machine), so a program asleep in its poll may still have output on the way: idle is
  // asleep, with no output for a while, twice over.
  constexpr int kQuietMs = 40;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t before = output_.size();
    Pump(kQuietMs);  // takes whatever output is there; returns early when some arrives
    if (exited_) return false;
    if (output_.size() != before || !WaitingForInput(process)) continue;
    Pump(kQuietMs);
    if (output_.size() == before && WaitingForInput(process)) return true;
  }
  return false;
}

std::string VtermSession::Text(int row, int column, int cells) const {
  std::u32string characters;
  for (int c = column; c < column + cells; ++c) characters.push_back(Cell(row, c).ch);
  return toUtf8(characters);
}

std::string VtermSession::Row(int row) const {
  std::string text = Text(row, 1, columns_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

CellInfo VtermSession::Cell(int row, int column) const {
  CellInfo info;
  VTermScreenCell cell;
  VTermPos pos{row - 1, column - 1};
  if (row < 1 || row > rows_ || column < 1 || column > columns_ ||
      !vterm_screen_get_cell(screen_, pos, &cell))
    return info;
  info.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  auto colour = [](const VTermColor& c, bool isDefault) {
    if (isDefault) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? static_cast<int>(c.indexed.idx) : -2;
  };
  info.fg = colour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  info.bg = colour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  info.bold = cell.attrs.bold;
  info.underline = cell.attrs.underline != 0;
  info.reverse = cell.attrs.reverse;
  info.blink = cell.attrs.blink;
  return info;
}

bool VtermSession::LineModes(struct termios* modes) const {
  return master_ >= 0 && tcgetattr(master_, modes) == 0;
}

int VtermSession::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermSession::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string VtermSession::Dump() const {
  std::string out = "screen (" + std::string(altScreen_ ? "program" : "normal") + "), cursor " +
                    std::to_string(CursorRow()) + "," + std::to_string(CursorColumn()) +
                    (cursorVisible_ ? " shown" : " hidden") + ", " +
                    (exited_ ? "exited " + std::to_string(exitStatus_) : "running") + "\n";
  for (int r = 1; r <= rows_; ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", r);
    out += number + Text(r, 1, columns_) + "|\n";
  }
  if (!stderr_.empty()) out += "stderr: " + stderr_ + "\n";
  return out;
}

SessionOptions ForProgram(std::string program, std::vector<std::string> args) {
  SessionOptions o;
  o.program = std::move(program);
  o.args = std::move(args);
  return o;
}

std::string BuildPath(const std::string& relative) {
  const char* installed = std::getenv("TUNEBOX_E2E_PROGRAM_DIR");
  if (installed != nullptr && installed[0] != '\0') return std::string(installed) + "/" + relative;
  return std::string(TUNEBOX_BINARY_DIR) + "/" + relative;
}

TempDir::TempDir(const std::string& base) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string under =
      !base.empty() ? base : tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : "/tmp";
  std::string pattern = under + "/tunebox-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

std::vector<std::string> namesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::~TempDir() {
  const char* keep = std::getenv("TUNEBOX_E2E_KEEP_DIRS");
  if (keep != nullptr && keep[0] != '\0') return;
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace e2e
