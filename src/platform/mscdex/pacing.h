// Keeps a program that polls an empty drive back to back near idle.
//
// A DOS program may poll a drive as fast as it can; on a multitasking host that would burn a
// processor core while nobody has put a disc in. So a drive with no disc answers its
// Q-channel request only after a short pause. The request sequence stays exactly as the
// caller sends it; only the time between answers grows. A signal cuts the pause short.
#ifndef TUNEBOX_PLATFORM_MSCDEX_PACING_H_
#define TUNEBOX_PLATFORM_MSCDEX_PACING_H_

namespace mscdex {

inline constexpr int kEmptyDrivePauseMs = 100;

using PauseFunction = void (*)(int milliseconds);

// Tests replace the pause with a counter; nullptr puts the host's pause back.
// Returns the function installed before.
PauseFunction setPauseFunction(PauseFunction pause);

// Waits kEmptyDrivePauseMs with the installed pause function.
void paceEmptyDrive();

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_PACING_H_
