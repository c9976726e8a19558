/*
 * Answers CD-ROM driver requests for a Linux drive through two handles: a kernel descriptor that
 * is asked whether a disc is there, and a libcdio disc that is opened after that and read.
 * Requests that need the disc pass gateOnDiscReady() first, which leaves disc_ set for loadToc(),
 * readPosition() and the play calls. The table is cached in toc_, while paused_, playStart_ and
 * playEnd_ hold the play state. forgetDisc() drops all of this together when the disc goes, and
 * changeSeen_ carries the news to the next mediaChanged().
 */
#include "platform/mscdex/cdio_drive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <cerrno>
#include <climits>  // CDSL_CURRENT
#include <utility>

namespace mscdex {
namespace {

constexpr int kReadOnlyFlags = O_RDONLY | O_NONBLOCK;
constexpr Reply kNotReady = failed(request::kNotReady);
constexpr Reply kGeneralFailure = failed(request::kGeneralFailure);

// The kernel's answer to CDROM_DRIVE_STATUS as a device-driver reply.
Reply replyFor(int negativeErrno) {
  return negativeErrno == -ENOMEDIUM ? kNotReady : kGeneralFailure;
}

Reply busyWhile(AudioState state) { return state == AudioState::kPlaying ? kBusy : kReplyOk; }

}  // namespace

CdioDrive::CdioDrive(std::string path, CdromCalls& host, CdioCalls& cdio)
    : path_(std::move(path)), host_(host), cdio_(cdio) {
  ensureOpen();
}

CdioDrive::~CdioDrive() {
  disc_.reset();
  closeDescriptor();
}

// The descriptor is closed again on both outcomes. A capability mask of 0 still counts as an
// answer, since only negative results are errors.
int CdioDrive::probe(const std::string& path, CdromCalls& calls) {
  int descriptor = calls.openDevice(path, kReadOnlyFlags);
  if (descriptor < 0) return descriptor;
  bool answers = calls.controlWithValue(descriptor, CDROM_GET_CAPABILITY, 0) >= 0;
  calls.closeDevice(descriptor);
  return answers ? 0 : kNotACdDrive;
}

// Tried again by each request while descriptor_ is -1, so a device that refused at construction
// can still come up later.
bool CdioDrive::ensureOpen() {
  if (descriptor_ < 0) {
    int descriptor = host_.openDevice(path_, kReadOnlyFlags);
    if (descriptor >= 0) descriptor_ = descriptor;
  }
  return descriptor_ >= 0;
}

void CdioDrive::closeDescriptor() {
  if (descriptor_ >= 0) host_.closeDevice(descriptor_);
  descriptor_ = -1;
}

void CdioDrive::forgetPlay() {
  paused_ = false;
  playStart_ = playEnd_ = Msf{};
}

// changeSeen_ is raised only if a disc was open, so polling an empty drive does not report a
// change each time.
void CdioDrive::forgetDisc() {
  if (disc_) changeSeen_ = true;
  disc_.reset();
  toc_.reset();
  forgetPlay();
}

// A reply of kReplyOk promises that disc_ is not null. A status error leaves the disc and its
// table as they are; only a status that says no usable disc is there forgets them.
Reply CdioDrive::gateOnDiscReady() {
  if (!ensureOpen()) return kNotReady;
  int status = host_.controlWithValue(descriptor_, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  if (status < 0) return replyFor(status);
  // CDS_NO_INFO: the drive cannot tell; let libcdio find out.
  if (status == CDS_DISC_OK || status == CDS_NO_INFO) return openDisc();
  forgetDisc();
  return kNotReady;
}

Reply CdioDrive::openDisc() {
  if (!disc_) disc_ = cdio_.open(path_);
  return disc_ ? kReplyOk : kNotReady;
}

// Needs disc_ set, so it runs after gateOnDiscReady(). The table is read into a local and moved
// over on success, so toc_ never holds a half-read one.
Reply CdioDrive::loadToc() {
  if (toc_) return kReplyOk;
  ListedDisc disc;
  // A table that cannot be read (or that describes no disc) is asked for again next time.
  if (!disc_->readDisc(disc)) return kGeneralFailure;
  toc_ = std::move(disc);
  return kReplyOk;
}

Reply CdioDrive::readPosition(Subchannel& position) {
  if (!disc_->readSubchannel(position)) return kGeneralFailure;
  // Playing while paused_ is set means the play went on without resume(); dropping the flag makes
  // the next stop() pause again instead of stopping.
  if (position.state == AudioState::kPlaying) paused_ = false;
  return kReplyOk;
}

Reply CdioDrive::diskInfo(DiskAnswer& answer) {
  if (Reply reply = gateOnDiscReady(); reply != kReplyOk) return reply;
  if (Reply reply = loadToc(); reply != kReplyOk) return reply;
  answer.firstTrack = static_cast<std::uint8_t>(toc_->firstTrack);
  answer.lastTrack = static_cast<std::uint8_t>(toc_->lastTrack);
  answer.leadOut = framesToMsf(toc_->leadOut);
  return kReplyOk;
}

Reply CdioDrive::trackInfo(int track, TrackAnswer& answer) {
  if (Reply reply = gateOnDiscReady(); reply != kReplyOk) return reply;
  if (Reply reply = loadToc(); reply != kReplyOk) return reply;
  if (track < toc_->firstTrack || track > toc_->lastTrack) return failed(request::kSectorNotFound);
  // starts and controls are indexed from the disc's first track: on a disc of tracks 1 to 3, track
  // 2 is index 1.
  const auto index = static_cast<std::size_t>(track - toc_->firstTrack);
  answer.start = framesToMsf(toc_->starts[index]);
  answer.control = toc_->controls.at(index);
  return kReplyOk;
}

bool CdioDrive::discNotes(DiscNotes& notes) {
  notes = DiscNotes{};
  if (gateOnDiscReady() != kReplyOk || loadToc() != kReplyOk) return false;
  notes = toc_->notes;
  return true;
}

Reply CdioDrive::qChannel(QChannelAnswer& answer) {
  if (Reply reply = gateOnDiscReady(); reply != kReplyOk) return reply;
  Subchannel position;
  if (Reply reply = readPosition(position); reply != kReplyOk) return reply;
  answer = position.q;
  return busyWhile(position.state);
}

Reply CdioDrive::audioStatus(AudioStatusAnswer& answer) {
  if (Reply reply = gateOnDiscReady(); reply != kReplyOk) return reply;
  Subchannel position;
  if (Reply reply = readPosition(position); reply != kReplyOk) return reply;
  // Read after readPosition(), which may just have cleared paused_.
  answer.paused = paused_;
  answer.start = playStart_;
  answer.end = playEnd_;
  return busyWhile(position.state);
}

Reply CdioDrive::mediaChanged(MediaByte& answer) {
  if (!ensureOpen()) return kNotReady;
  // A change noted earlier is reported once and cleared, before the disc is asked.
  if (std::exchange(changeSeen_, false)) {
    answer = kMediaChangedYes;
    return kReplyOk;
  }
  const int changed = disc_ ? disc_->mediaChanged() : -1;
  if (changed < 0) {
    answer = kMediaDontKnow;
  } else if (changed > 0) {
    forgetDisc();
    // forgetDisc() has just raised the flag for the change this answer reports; left set, it would
    // be reported twice.
    changeSeen_ = false;
    answer = kMediaChangedYes;
  } else {
    answer = kMediaUnchanged;
  }
  return kReplyOk;
}

Reply CdioDrive::eject() {
  disc_.reset();  // libcdio opens the drive for the eject itself
  // libcdio's eject closes a tray that is open: an open tray is out already.
  const bool trayOpen =
      ensureOpen() &&
      host_.controlWithValue(descriptor_, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_TRAY_OPEN;
  if (!trayOpen && !cdio_.eject(path_)) return kGeneralFailure;
  forgetDisc();
  // disc_ was already closed above, so forgetDisc() could not raise the flag itself.
  changeSeen_ = true;
  return kReplyOk;
}

Reply CdioDrive::reset() {
  forgetDisc();
  closeDescriptor();
  return ensureOpen() ? kReplyOk : kNotReady;
}

Reply CdioDrive::play(std::int64_t start, std::int64_t count) {
  if (Reply reply = gateOnDiscReady(); reply != kReplyOk) return reply;
  if (count > 0 && !disc_->play(start, start + count)) return kGeneralFailure;
  // A count of 0 sends nothing but still clears paused_ and records the range. For start 150 and
  // count 4500 the end is frame 4650: 0:02:00 to 1:02:00 at 75 frames a second.
  paused_ = false;
  playStart_ = framesToMsf(start);
  playEnd_ = framesToMsf(start + count);
  return count > 0 ? kBusy : kReplyOk;
}

Reply CdioDrive::stop() {
  if (Reply reply = gateOnDiscReady(); reply != kReplyOk) return reply;
  if (paused_) {
    if (!disc_->stop()) return kGeneralFailure;
    forgetPlay();
    return kReplyOk;
  }
  Subchannel position;
  if (Reply reply = readPosition(position); reply != kReplyOk) return reply;
  if (position.state != AudioState::kPlaying) return kReplyOk;
  if (!disc_->pause()) return kGeneralFailure;
  paused_ = true;
  playStart_ = position.q.disc;  // where Resume goes on
  return kReplyOk;
}

Reply CdioDrive::resume() {
  if (Reply reply = gateOnDiscReady(); reply != kReplyOk) return reply;
  if (!paused_) return kGeneralFailure;  // nothing to go on with
  if (!disc_->resume()) return kGeneralFailure;
  paused_ = false;
  return kBusy;
}

Reply CdioDrive::seek(std::int64_t frame) {
  if (Reply reply = gateOnDiscReady(); reply != kReplyOk) return reply;
  Subchannel position;
  if (Reply reply = readPosition(position); reply != kReplyOk) return reply;
  if (position.state == AudioState::kPlaying && !disc_->pause()) return kGeneralFailure;
  paused_ = false;
  playStart_ = framesToMsf(frame);
  // With paused_ clear, resume() refuses after a seek, so no end is kept.
  playEnd_ = Msf{};
  return kReplyOk;
}

}  // namespace mscdex
