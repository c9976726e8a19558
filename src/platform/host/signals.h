// Signals as the program sees them.
//
// SIGINT asks the wait for a disc to stop. Every other signal whose default action ends the
// process (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ,
// SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT and the real-time signals) ends the program
// at the next safe point (never inside a save): the termination hooks run (close the
// tables, give the terminal back) and then the signal's own default action ends the
// process, so that whoever waits for it learns what ended it (a shell shows 128 + n).
// Crashing signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP) run the hooks
// marked crash-safe (the terminal's restore) at once and then take their default action.
//
// SIGTSTP stops the program at the next safe point as a terminal program stops: the
// terminal hooks give the terminal back, the whole process group stops, and after SIGCONT
// the terminal is taken again and the screen drawn anew. SIGCONT alone (after a SIGSTOP)
// and SIGWINCH run the terminal's hooks. A signal that was ignored when the program
// started stays ignored (nohup keeps SIGHUP away, a shell without job control SIGTSTP).
//
// "Safe points" are the waits: every place that waits for input, a disc, the printer or
// time calls serviceSignals when it wakes.
#ifndef TUNEBOX_PLATFORM_HOST_SIGNALS_H_
#define TUNEBOX_PLATFORM_HOST_SIGNALS_H_

#include <poll.h>

#include <cstddef>

namespace host {

using TerminationHook = void (*)();

// Installs the handlers (once; later calls do nothing).
void installSignalHandlers();

// Hooks run in the reverse order of their registration. `crashSafe` hooks also run on a
// crashing signal, so they must only do what is safe there (write a few bytes).
void addTerminationHook(TerminationHook hook, bool crashSafe);

// What keeps the terminal: gives it back before a stop, takes it again after the program
// continues, and fits the screen to the terminal's new size. Any may be null.
struct TerminalHooks {
  void (*beforeStop)() = nullptr;
  void (*afterContinue)() = nullptr;
  void (*afterResize)() = nullptr;
};
void setTerminalHooks(const TerminalHooks& hooks);

// SIGINT: set by the handler, read and cleared by the waiter.
bool interruptRequested();
void clearInterrupt();

// The number of a pending terminating signal, or 0.
int pendingTermination();
// Runs the termination hooks and ends the process as `signal` does by default (128 +
// signal as an exit status should the signal not end it).
[[noreturn]] void terminateNow(int signal);
// What every wait does when it wakes: a pending termination ends the program from here
// (terminateNow), a pending stop stops it (suspendNow), and a resize or a continue runs
// the terminal hooks. SIGINT is left for the waiter to look at. True when the program was
// stopped (and has been continued) since the last call: a wait that times something may
// then start its time again.
bool serviceSignals();
// Stops the program as Ctrl-Z does, the terminal given back meanwhile; returns once the
// program has been continued. Does nothing where SIGTSTP was ignored at the start.
void suspendNow();

enum class WaitResult {
  kReady,      // the descriptor is ready (or has failed or hung up: the caller finds out)
  kTimedOut,   // the time passed
  kSignalled,  // a signal is pending: call serviceSignals (and look at interruptRequested)
  kFailed,     // the wait itself failed (errno)
};
// Waits until `fd` is ready for `events`, `timeoutMs` milliseconds pass (-1: no limit), or a
// signal that the program handles arrives; with `fd` < 0 only time and signals end it. A
// signal cannot slip in between looking at the pending ones and starting to wait. SIGINT
// ends the wait only with `wakeOnInterrupt`.
WaitResult waitFor(int fd, short events, int timeoutMs, bool wakeOnInterrupt = true);

// The same for several descriptors at once (each entry's `revents` says what became ready;
// a negative `fd` is passed over): the wait of a terminal program that also watches a
// transfer or a folder.
WaitResult waitForAny(pollfd* fds, std::size_t count, int timeoutMs, bool wakeOnInterrupt = true);

// Sleeps up to `milliseconds`; a signal cuts the sleep short.
void pauseBriefly(int milliseconds);

}  // namespace host

#endif  // TUNEBOX_PLATFORM_HOST_SIGNALS_H_
