// A changer that plays the discs of a disc list (disc_list.h), or disc images read into
// the same form (disc_image.h).
//
// The first disc is in the drive at start; each eject puts the next one in; after the last,
// the drive stays empty. A loaded disc answers like an idle drive: the Q-channel stands at
// the start of the first track and never moves, Play is accepted and ends at once (there is
// no sound), and Resume fails because nothing is ever paused. An empty drive answers every
// request with "drive not ready".
#ifndef TUNEBOX_PLATFORM_MSCDEX_DISC_LIST_CHANGER_H_
#define TUNEBOX_PLATFORM_MSCDEX_DISC_LIST_CHANGER_H_

#include <cstddef>
#include <vector>

#include "platform/mscdex/cd_device.h"
#include "platform/mscdex/disc_list.h"

namespace mscdex {

class DiscListChanger final : public CdDevice {
 public:
  explicit DiscListChanger(std::vector<ListedDisc> discs);

  bool hasDisc() const { return current_ < discs_.size(); }

  Reply diskInfo(DiskAnswer& answer) override;
  Reply trackInfo(int track, TrackAnswer& answer) override;
  Reply qChannel(QChannelAnswer& answer) override;
  Reply audioStatus(AudioStatusAnswer& answer) override;
  Reply mediaChanged(MediaByte& answer) override;
  Reply eject() override;
  Reply reset() override;
  Reply play(std::int64_t start, std::int64_t count) override;
  Reply stop() override;
  Reply resume() override;
  Reply seek(std::int64_t frame) override;
  bool discNotes(DiscNotes& notes) override;

 private:
  const ListedDisc& disc() const { return discs_[current_]; }

  std::vector<ListedDisc> discs_;
  std::size_t current_ = 0;
  bool changedSinceAsked_ = false;
  Msf playStart_;
  Msf playEnd_;
};

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_DISC_LIST_CHANGER_H_
