// The register-level entry point of the CD-ROM extension (INT 2Fh, AH = 15h).
//
// A caller fills a Registers set, raises the interrupt with interrupt2f and reads the
// registers back, exactly as a DOS program would. Far pointers become host pointers: ES:BX
// is `esBx`, SI:DI (when it holds an address) is `siDi`. Services 1500h to 1510h are
// answered by the built-in extension (extension_services.h) unless a test installs its own
// handler.
#ifndef TUNEBOX_PLATFORM_MSCDEX_REGISTERS_H_
#define TUNEBOX_PLATFORM_MSCDEX_REGISTERS_H_

#include <cstdint>
#include <functional>

namespace mscdex {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;
  void* esBx = nullptr;  // ES:BX buffer
  void* siDi = nullptr;  // SI:DI buffer (150Fh); 1508h/1509h use SI and DI as numbers
};

using InterruptHandler = std::function<void(Registers&)>;

// Raises INT 2Fh with the given registers. Only function group 15h is answered; any other
// AH leaves the registers as they were, as an unclaimed multiplex interrupt does.
void interrupt2f(Registers& registers);

// Replaces whatever answers function group 15h; an empty handler puts the built-in
// extension back. Returns the handler that was installed before (empty for the built-in).
InterruptHandler installHandler(InterruptHandler handler);

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_REGISTERS_H_
