#include "platform/mscdex/pacing.h"

#include <utility>

#include "platform/host/signals.h"

namespace mscdex {
namespace {

PauseFunction installedPause = host::pauseBriefly;

}  // namespace

PauseFunction setPauseFunction(PauseFunction pause) {
  return std::exchange(installedPause, pause ? pause : host::pauseBriefly);
}

void paceEmptyDrive() { installedPause(kEmptyDrivePauseMs); }

}  // namespace mscdex
