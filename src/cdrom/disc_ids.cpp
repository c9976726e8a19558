#include "cdrom/disc_ids.h"

#include <discid/discid.h>

#include <cstdlib>
#include <memory>

namespace {

struct DiscIdFree {
  void operator()(DiscId* disc) const { discid_free(disc); }
};

using Disc = std::unique_ptr<DiscId, DiscIdFree>;

// The table given to libdiscid with its tracks numbered from `first`; null when refused.
Disc putToc(const CddbToc& toc, int first) {
  const int last = first + toc.trackCount - 1;
  if (toc.trackCount < 1 || toc.trackCount > kMaxCddbTracks || first < 1 || last > 99)
    return nullptr;
  // libdiscid's offsets: [0] the lead-out, [n] track n's start.
  int offsets[100] = {};
  offsets[0] = toc.leadOut;
  for (int k = 0; k < toc.trackCount; ++k) offsets[first + k] = toc.starts[k];
  Disc disc(discid_new());
  if (disc == nullptr || discid_put(disc.get(), first, last, offsets) == 0) return nullptr;
  return disc;
}

}  // namespace

bool discIdsOf(const CddbToc& toc, DiscIds* ids) {
  const Disc disc = putToc(toc, toc.firstTrack);
  if (disc == nullptr) return false;
  // The freedb ID counts the disc's tracks whatever their numbers, where libdiscid counts
  // up to the last number: it is asked with the tracks numbered from 1.
  const Disc fromOne = toc.firstTrack == 1 ? nullptr : putToc(toc, 1);
  DiscIds made;
  made.musicBrainz = discid_get_id(disc.get());
  made.freedb = discid_get_freedb_id(fromOne != nullptr ? fromOne.get() : disc.get());
  made.freedbId = static_cast<std::uint32_t>(std::strtoul(made.freedb.c_str(), nullptr, 16));
  made.toc = discid_get_toc_string(disc.get());
  made.musicBrainzTracks = toc.trackCount;
  *ids = std::move(made);
  return true;
}

bool discIdsOf(const CddbToc& wholeDisc, const CddbToc& audioSession, DiscIds* ids) {
  DiscIds whole;
  DiscIds audio;
  if (!discIdsOf(wholeDisc, &whole) || !discIdsOf(audioSession, &audio)) return false;
  audio.freedb = std::move(whole.freedb);
  audio.freedbId = whole.freedbId;
  *ids = std::move(audio);
  return true;
}
