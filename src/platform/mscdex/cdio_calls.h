// The libcdio calls a CD-ROM drive needs, behind one seam so that tests can play a drive.
//
// open() gives the disc in a drive (a device such as /dev/sr0), or a disc image standing in
// for one (disc_image.h), as one CdioDisc; the disc is read through it until the drive is
// seen without it. The audio calls answer false where the drive (or an image) cannot do
// them. Addresses are absolute frame numbers, as in cd_device.h.
#ifndef TUNEBOX_PLATFORM_MSCDEX_CDIO_CALLS_H_
#define TUNEBOX_PLATFORM_MSCDEX_CDIO_CALLS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mscdex/cd_device.h"
#include "platform/mscdex/disc_list.h"

namespace mscdex {

// Audio status of the Q sub-channel, as MMC drives report it.
enum class AudioState : std::uint8_t {
  kInvalid = 0x00,
  kPlaying = 0x11,
  kPaused = 0x12,
  kCompleted = 0x13,
  kError = 0x14,
  kNoStatus = 0x15,
};

struct Subchannel {
  AudioState state = AudioState::kNoStatus;
  QChannelAnswer q;
};

class CdioDisc {
 public:
  virtual ~CdioDisc() = default;
  // The table of contents with every track's control byte, the CD-Text and the sessions.
  virtual bool readDisc(ListedDisc& disc) = 0;
  virtual bool readSubchannel(Subchannel& subchannel) = 0;
  // Plays from frame `from` up to (not including) frame `to`.
  virtual bool play(std::int64_t from, std::int64_t to) = 0;
  virtual bool pause() = 0;
  virtual bool resume() = 0;
  virtual bool stop() = 0;
  // 1 when the disc changed since the last call, 0 when not, negative when the drive
  // cannot tell.
  virtual int mediaChanged() = 0;
};

class CdioCalls {
 public:
  virtual ~CdioCalls() = default;
  // The disc at `path`; null when none answers.
  virtual std::unique_ptr<CdioDisc> open(const std::string& path) = 0;
  // Ejects the drive's disc (no CdioDisc of it may be open); false when refused.
  virtual bool eject(const std::string& path) = 0;
};

// The real calls, through libcdio.
CdioCalls& hostCdioCalls();

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_CDIO_CALLS_H_
