#include <utility>

#include "platform/mscdex/extension_services.h"
#include "platform/mscdex/registers.h"

namespace mscdex {
namespace {

InterruptHandler& installedHandler() {
  static InterruptHandler handler;
  return handler;
}

}  // namespace

void interrupt2f(Registers& registers) {
  if ((registers.ax >> 8) != 0x15) return;
  if (InterruptHandler& handler = installedHandler()) {
    handler(registers);
  } else {
    answerExtensionService(registers);
  }
}

InterruptHandler installHandler(InterruptHandler handler) {
  return std::exchange(installedHandler(), std::move(handler));
}

}  // namespace mscdex
