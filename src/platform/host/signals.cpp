#include "platform/host/signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

namespace host {
namespace {

constexpr int kMaxHooks = 8;

// Signals whose default action ends the process and which may come at any time: they end
// the program at a safe point. (SIGINT is the operator's interrupt, see the header.)
constexpr int kTerminatingSignals[] = {
    SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
    SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
};
// Signals of a fault in the program itself: nothing more may run but the crash-safe hooks.
constexpr int kCrashingSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

struct Hook {
  TerminationHook run;
  bool crashSafe;
};

Hook hooks[kMaxHooks];
int hookCount = 0;
TerminalHooks terminalHooks;
bool installed = false;
bool jobControl = true;  // SIGTSTP was not ignored when the program started

volatile std::sig_atomic_t interruptFlag = 0;
volatile std::sig_atomic_t terminationSignal = 0;
volatile std::sig_atomic_t stopFlag = 0;
volatile std::sig_atomic_t continuedFlag = 0;
volatile std::sig_atomic_t resizedFlag = 0;
volatile std::sig_atomic_t hooksRunning = 0;

sigset_t watchedSignals;  // every signal with a flag above: blocked while a wait looks

void runHooks(bool crashOnly) {
  if (hooksRunning) return;  // a hook that fails must not run the hooks again
  hooksRunning = 1;
  for (int i = hookCount - 1; i >= 0; --i) {
    if (!crashOnly || hooks[i].crashSafe) hooks[i].run();
  }
}

void onInterrupt(int) { interruptFlag = 1; }

void onTermination(int signal) {
  if (terminationSignal == 0) terminationSignal = signal;
}

// A write to a printer command that has gone raises SIGPIPE in this very process: the write
// then fails with EPIPE, which the printer reports. Sent by another process, SIGPIPE ends
// the program as any terminating signal does.
void onBrokenPipe(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
  if (info != nullptr && info->si_code == SI_KERNEL) return;
  onTermination(signal);
}

void onStop(int) { stopFlag = 1; }

void onContinue(int) { continuedFlag = 1; }

void onResize(int) { resizedFlag = 1; }

void onCrash(int signal) {
  runHooks(true);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool ignoredAtStart(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void install(int signal, void (*handler)(int), bool restart) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART a blocking call wakes up and its caller sees the flag; the waits
  // themselves (ppoll) wake on any signal.
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(signal, &action, nullptr);
}

void restoreDefault(int signal) {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  sigaction(signal, &defaults, nullptr);
}

// Installs `handler` unless the signal was ignored from the start; true when installed.
bool watch(int signal, void (*handler)(int), bool restart) {
  if (ignoredAtStart(signal)) return false;
  install(signal, handler, restart);
  sigaddset(&watchedSignals, signal);
  return true;
}

bool anyPending(bool countInterrupt) {
  return (countInterrupt && interruptFlag) || terminationSignal || stopFlag || continuedFlag ||
         resizedFlag;
}

timespec timespecOf(int milliseconds) {
  timespec t{};
  t.tv_sec = milliseconds / 1000;
  t.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  return t;
}

}  // namespace

void installSignalHandlers() {
  if (installed) return;
  installed = true;
  sigemptyset(&watchedSignals);
  watch(SIGINT, onInterrupt, false);
  for (int signal : kTerminatingSignals) watch(signal, onTermination, false);
  if (!ignoredAtStart(SIGPIPE)) {
    struct sigaction action {};
    action.sa_sigaction = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGPIPE, &action, nullptr);
    sigaddset(&watchedSignals, SIGPIPE);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) watch(signal, onTermination, false);
  jobControl = watch(SIGTSTP, onStop, false);
  watch(SIGCONT, onContinue, true);
  watch(SIGWINCH, onResize, true);
  for (int crash : kCrashingSignals) install(crash, onCrash, true);
}

void addTerminationHook(TerminationHook hook, bool crashSafe) {
  if (hookCount < kMaxHooks) hooks[hookCount++] = Hook{hook, crashSafe};
}

void setTerminalHooks(const TerminalHooks& given) { terminalHooks = given; }

bool interruptRequested() { return interruptFlag != 0; }

void clearInterrupt() { interruptFlag = 0; }

int pendingTermination() { return terminationSignal; }

void terminateNow(int signal) {
  runHooks(false);
  // The signal's own action ends the process now that the program has tidied up.
  restoreDefault(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);
}

void suspendNow() {
  if (!jobControl) return;
  if (terminalHooks.beforeStop != nullptr) terminalHooks.beforeStop();
  // Stop as the terminal's Ctrl-Z would: the whole process group (a printer command
  // included), by SIGTSTP's own default action.
  restoreDefault(SIGTSTP);
  sigset_t only, previous;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only, &previous);
  kill(0, SIGTSTP);  // returns once the program has been continued
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  install(SIGTSTP, onStop, false);
  stopFlag = 0;
  continuedFlag = 0;
  if (terminalHooks.afterContinue != nullptr) terminalHooks.afterContinue();
}

bool serviceSignals() {
  if (int signal = terminationSignal; signal != 0) terminateNow(signal);
  bool stopped = false;
  if (stopFlag) {
    stopFlag = 0;
    suspendNow();
    stopped = true;
  }
  if (continuedFlag) {
    continuedFlag = 0;
    stopped = true;
    if (terminalHooks.afterContinue != nullptr) terminalHooks.afterContinue();
  }
  if (resizedFlag) {
    resizedFlag = 0;
    if (terminalHooks.afterResize != nullptr) terminalHooks.afterResize();
  }
  return stopped;
}

WaitResult waitForAny(pollfd* fds, std::size_t count, int timeoutMs, bool wakeOnInterrupt) {
  // The watched signals stay blocked between looking at their flags and starting the wait,
  // and ppoll lets them in only while it waits, so none can slip in between unseen.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &watchedSignals, &previous);
  WaitResult result;
  for (std::size_t i = 0; i < count; ++i) fds[i].revents = 0;
  if (anyPending(wakeOnInterrupt)) {
    result = WaitResult::kSignalled;
  } else {
    timespec timeout = timespecOf(timeoutMs < 0 ? 0 : timeoutMs);
    int ready = ppoll(fds, count, timeoutMs < 0 ? nullptr : &timeout, &previous);
    if (ready > 0) {
      result = WaitResult::kReady;
    } else if (ready == 0) {
      result = WaitResult::kTimedOut;
    } else {
      result = errno == EINTR ? WaitResult::kSignalled : WaitResult::kFailed;
    }
  }
  int error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return result;
}

WaitResult waitFor(int fd, short events, int timeoutMs, bool wakeOnInterrupt) {
  pollfd watched{fd, events, 0};
  return waitForAny(&watched, 1, timeoutMs, wakeOnInterrupt);
}

void pauseBriefly(int milliseconds) { waitFor(-1, 0, milliseconds); }

}  // namespace host
