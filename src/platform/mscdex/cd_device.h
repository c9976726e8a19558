// A CD-ROM drive as the extension's device driver sees it, one operation per request.
//
// request_dispatch.h reads a device-driver request, calls the operation and writes the
// answer back into the request, so a drive never touches request bytes. Every operation
// returns a Reply: 0 for success, or kBusy while audio plays, or failed(code); the done bit
// is added by the dispatcher. Addresses are absolute frame numbers, 75 a second, counted
// from disc time 00:00:00 (the first track normally starts at frame 150, 00:02:00).
#ifndef TUNEBOX_PLATFORM_MSCDEX_CD_DEVICE_H_
#define TUNEBOX_PLATFORM_MSCDEX_CD_DEVICE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mscdex/request_layout.h"

namespace mscdex {

using Reply = std::uint16_t;
inline constexpr Reply kReplyOk = 0;
inline constexpr Reply kBusy = request::kBusyBit;
constexpr Reply failed(request::ErrorCode code) { return request::kErrorBit | code; }

struct Msf {
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t frame = 0;
  bool operator==(const Msf&) const = default;
};
// Frames beyond 255:59:74 do not fit a Red Book address; they come back as 255:59:74.
Msf framesToMsf(std::int64_t frames);
std::int64_t msfToFrames(Msf msf);

struct DiskAnswer {
  std::uint8_t firstTrack = 0;
  std::uint8_t lastTrack = 0;
  Msf leadOut;
};

struct TrackAnswer {
  Msf start;
  std::uint8_t control = 0;  // CONTROL in the high nibble, ADR in the low nibble
};

struct QChannelAnswer {
  std::uint8_t controlAdr = 0;
  std::uint8_t track = 0;
  std::uint8_t index = 0;
  Msf running;  // time within the track
  Msf disc;     // time from the start of the disc
};

struct AudioStatusAnswer {
  bool paused = false;
  Msf start;  // where the last play started, or where the next resume starts
  Msf end;    // where it ends
};

// What a drive knows of its disc beyond the requests' answers.
struct DiscText {
  std::string performer;                 // the disc's, as the drive gives it (UTF-8)
  std::string title;
  std::vector<std::string> trackTitles;  // [k]: track firstTrack + k ("" when none)
  int firstTrack = 1;
  bool empty() const;
};
struct DiscNotes {
  DiscText text;
  bool sessionsKnown = false;  // the drive can tell the disc's sessions
  // Where the disc's last session starts, as a frame number; 0 for a disc of one session.
  std::int64_t lastSessionStart = 0;
};

// Media byte of Media Changed.
enum MediaByte : std::int8_t { kMediaChangedYes = -1, kMediaDontKnow = 0, kMediaUnchanged = 1 };

class CdDevice {
 public:
  virtual ~CdDevice() = default;

  virtual Reply diskInfo(DiskAnswer& answer) = 0;
  virtual Reply trackInfo(int track, TrackAnswer& answer) = 0;
  virtual Reply qChannel(QChannelAnswer& answer) = 0;
  virtual Reply audioStatus(AudioStatusAnswer& answer) = 0;
  virtual Reply mediaChanged(MediaByte& answer) = 0;

  virtual Reply eject() = 0;
  virtual Reply reset() = 0;

  // Plays `count` frames from `start`.
  virtual Reply play(std::int64_t start, std::int64_t count) = 0;
  // The first Stop while audio plays pauses it; a Stop while paused forgets the play.
  virtual Reply stop() = 0;
  virtual Reply resume() = 0;
  virtual Reply seek(std::int64_t frame) = 0;

  // The disc's CD-Text and sessions; false when no disc is ready.
  virtual bool discNotes(DiscNotes& notes) {
    notes = DiscNotes{};
    return false;
  }
};

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_CD_DEVICE_H_
