// Signals as the program sees them.
//
// SIGINT asks the scan loop to stop waiting for a disc. SIGTERM and SIGHUP end the program
// at the next safe point (never inside a save): the termination hooks run (close the tables,
// give the terminal back) and the process ends with status 128 + the signal's number.
// Crashing signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) run the hooks marked
// crash-safe (the terminal's restore) and then take their default action.
#ifndef TUNEBOX_PLATFORM_HOST_SIGNALS_H_
#define TUNEBOX_PLATFORM_HOST_SIGNALS_H_

namespace host {

using TerminationHook = void (*)();

void installSignalHandlers();

// Hooks run in the reverse order of their registration. `crashSafe` hooks also run on a
// crashing signal, so they must only do what is safe there (write a few bytes).
void addTerminationHook(TerminationHook hook, bool crashSafe);

// SIGINT: set by the handler, read and cleared by the waiter.
bool interruptRequested();
void clearInterrupt();

// The number of a pending SIGTERM or SIGHUP, or 0.
int pendingTermination();
// Runs the hooks and ends the process with status 128 + signal.
[[noreturn]] void terminateNow(int signal);
// Calls terminateNow when a SIGTERM or SIGHUP is pending; every blocking wait calls this
// after it wakes.
void exitIfTerminationPending();

// Sleeps up to `milliseconds`; a signal cuts the sleep short.
void pauseBriefly(int milliseconds);

}  // namespace host

#endif  // TUNEBOX_PLATFORM_HOST_SIGNALS_H_
