#include "platform/mscdex/cd_device.h"

namespace mscdex {

Msf framesToMsf(std::int64_t frames) {
  constexpr std::int64_t kLargest = (255 * 60 + 59) * 75 + 74;
  if (frames < 0) frames = 0;
  if (frames > kLargest) frames = kLargest;
  return Msf{static_cast<std::uint8_t>(frames / 4500),
             static_cast<std::uint8_t>(frames % 4500 / 75), static_cast<std::uint8_t>(frames % 75)};
}

std::int64_t msfToFrames(Msf msf) {
  return (static_cast<std::int64_t>(msf.minute) * 60 + msf.second) * 75 + msf.frame;
}

bool DiscText::empty() const {
  if (!performer.empty() || !title.empty()) return false;
  for (const std::string& text : trackTitles) {
    if (!text.empty()) return false;
  }
  return true;
}

}  // namespace mscdex
