#include "platform/mscdex/disc_list_changer.h"

#include <utility>

namespace mscdex {
namespace {

constexpr std::uint8_t kAudioTrackControl = 0x01;  // two-channel audio, Q mode 1
constexpr Reply kNotReady = failed(request::kNotReady);

}  // namespace

DiscListChanger::DiscListChanger(std::vector<ListedDisc> discs) : discs_(std::move(discs)) {}

Reply DiscListChanger::diskInfo(DiskAnswer& answer) {
  if (!hasDisc()) return kNotReady;
  answer.firstTrack = static_cast<std::uint8_t>(disc().firstTrack);
  answer.lastTrack = static_cast<std::uint8_t>(disc().lastTrack);
  answer.leadOut = framesToMsf(disc().leadOut);
  return kReplyOk;
}

Reply DiscListChanger::trackInfo(int track, TrackAnswer& answer) {
  if (!hasDisc()) return kNotReady;
  if (track < disc().firstTrack || track > disc().lastTrack)
    return failed(request::kSectorNotFound);
  const auto index = static_cast<std::size_t>(track - disc().firstTrack);
  answer.start = framesToMsf(disc().starts[index]);
  answer.control = index < disc().controls.size() ? disc().controls[index] : kAudioTrackControl;
  return kReplyOk;
}

Reply DiscListChanger::qChannel(QChannelAnswer& answer) {
  if (!hasDisc()) return kNotReady;
  answer.controlAdr = kAudioTrackControl;
  answer.track = static_cast<std::uint8_t>(disc().firstTrack);
  answer.index = 1;
  answer.running = Msf{};
  answer.disc = framesToMsf(disc().starts.front());
  return kReplyOk;
}

Reply DiscListChanger::audioStatus(AudioStatusAnswer& answer) {
  if (!hasDisc()) return kNotReady;
  answer.paused = false;
  answer.start = playStart_;
  answer.end = playEnd_;
  return kReplyOk;
}

Reply DiscListChanger::mediaChanged(MediaByte& answer) {
  answer = changedSinceAsked_ ? kMediaChangedYes : kMediaUnchanged;
  changedSinceAsked_ = false;
  return kReplyOk;
}

Reply DiscListChanger::eject() {
  if (hasDisc()) ++current_;
  changedSinceAsked_ = true;
  playStart_ = playEnd_ = Msf{};
  return kReplyOk;
}

Reply DiscListChanger::reset() {
  playStart_ = playEnd_ = Msf{};
  return kReplyOk;
}

Reply DiscListChanger::play(std::int64_t start, std::int64_t count) {
  if (!hasDisc()) return kNotReady;
  playStart_ = framesToMsf(start);
  playEnd_ = framesToMsf(start + count);
  return kReplyOk;
}

Reply DiscListChanger::stop() { return hasDisc() ? kReplyOk : kNotReady; }

Reply DiscListChanger::resume() { return hasDisc() ? failed(request::kGeneralFailure) : kNotReady; }

Reply DiscListChanger::seek(std::int64_t) { return hasDisc() ? kReplyOk : kNotReady; }

bool DiscListChanger::discNotes(DiscNotes& notes) {
  notes = hasDisc() ? disc().notes : DiscNotes{};
  return hasDisc();
}

}  // namespace mscdex
