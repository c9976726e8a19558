#include "cdrom/toc.h"

#include <new>

#include "cdrom/drive.h"
#include "cdrom/drive_notes.h"

namespace {

DiscInfo discs[26] = {};

// The record of a drive number; numbers outside A: to Z: share one spare record, so that a
// stray number cannot reach outside the array.
DiscInfo& recordOf(std::int16_t drive) {
  static DiscInfo outside = {};
  if (drive < 0 || drive > 25) return outside;
  return discs[drive];
}

// Track numbers as the program reads them: signed 8-bit.
int firstTrack(const DiscInfo& disc) { return static_cast<std::int8_t>(disc.block[1]); }
int lastTrack(const DiscInfo& disc) { return static_cast<std::int8_t>(disc.block[2]); }
int leadOutIndex(const DiscInfo& disc) { return lastTrack(disc) - firstTrack(disc) + 1; }

bool onDisc(const DiscInfo& disc, int track) {
  return disc.tracks != nullptr && track >= firstTrack(disc) && track <= lastTrack(disc);
}

// Fetches the entry at `index` once; the lead-out entry is never requested.
TrackEntry& fetched(std::int16_t drive, DiscInfo& disc, int index) {
  TrackEntry& entry = disc.tracks[index];
  if (index != leadOutIndex(disc) && entry.block[1] == 0) {
    cd_track_info(drive, static_cast<std::int16_t>(index + firstTrack(disc)), entry.block);
  }
  return entry;
}

struct Triple {
  std::int16_t minute;
  std::int16_t second;
  std::int16_t frame;
};

Triple startOf(const TrackEntry& entry) {
  return Triple{entry.block[4], entry.block[3], entry.block[2]};
}

// Each part's difference of two 0-255 bytes, as a signed 16-bit value.
Triple difference(const TrackEntry& later, const TrackEntry& earlier) {
  Triple a = startOf(later), b = startOf(earlier);
  return Triple{static_cast<std::int16_t>(a.minute - b.minute),
                static_cast<std::int16_t>(a.second - b.second),
                static_cast<std::int16_t>(a.frame - b.frame)};
}

bool normalized(Triple& t) { return normalize_msf(&t.minute, &t.second, &t.frame) == 0; }

std::int32_t framesOf(const Triple& t) {
  return (static_cast<std::int32_t>(t.minute) * 60 + t.second) * 75 + t.frame;
}

void writeLeadOut(DiscInfo& disc, TrackEntry* table) {
  Triple leadOut{disc.block[5], disc.block[4], disc.block[3]};
  normalize_msf(&leadOut.minute, &leadOut.second, &leadOut.frame);  // the result is not needed
  TrackEntry& entry = table[leadOutIndex(disc)];
  entry.block[1] = static_cast<std::uint8_t>(lastTrack(disc) + 1);
  entry.block[2] = static_cast<std::uint8_t>(leadOut.frame);
  entry.block[3] = static_cast<std::uint8_t>(leadOut.second);
  entry.block[4] = static_cast<std::uint8_t>(leadOut.minute);
}

}  // namespace

DiscInfo* cd_read_disc_info(std::int16_t drive) {
  cd_free_toc(drive);
  DiscInfo& disc = recordOf(drive);
  std::uint16_t status = static_cast<std::uint16_t>(cd_disk_info(drive, disc.block));
  if (status & mscdex::request::kErrorBit) return nullptr;
  int entries = lastTrack(disc) - firstTrack(disc) + 2;
  if (entries <= 0) return nullptr;  // a report with no room even for the lead-out
  TrackEntry* table = new (std::nothrow) TrackEntry[entries]();
  if (table == nullptr) return nullptr;
  writeLeadOut(disc, table);
  disc.tracks = table;
  return &disc;
}

DiscInfo* cd_read_toc(std::int16_t drive) {
  DiscInfo* disc = cd_read_disc_info(drive);
  if (disc == nullptr) return nullptr;
  for (int track = firstTrack(*disc); track <= lastTrack(*disc); ++track) {
    cd_track_length(drive, static_cast<std::int16_t>(track));  // fetches track and the next
  }
  return disc;
}

std::int16_t cd_free_toc(std::int16_t drive) {
  DiscInfo& disc = recordOf(drive);
  std::int16_t result = disc.tracks != nullptr ? 0 : -1;
  delete[] disc.tracks;
  disc.tracks = nullptr;
  return result;
}

std::int32_t cd_track_length(std::int16_t drive, std::int16_t track) {
  DiscInfo& disc = recordOf(drive);
  if (!onDisc(disc, track)) return 0;
  int index = track - firstTrack(disc);
  TrackEntry& entry = fetched(drive, disc, index);
  TrackEntry& next = fetched(drive, disc, index + 1);
  Triple length = difference(next, entry);
  if (!normalized(length)) return -1;
  return framesOf(length);
}

bool cd_track_is_data(std::int16_t drive, std::int16_t track) {
  DiscInfo& disc = recordOf(drive);
  if (!onDisc(disc, track)) return false;
  return (fetched(drive, disc, track - firstTrack(disc)).block[6] & kDataTrackControl) != 0;
}

std::int32_t cd_playing_length(std::int16_t drive, std::int16_t track) {
  DiscInfo& disc = recordOf(drive);
  if (!onDisc(disc, track) || cd_track_is_data(drive, track)) return 0;
  const std::int32_t length = cd_track_length(drive, track);
  if (track == lastTrack(disc) || length <= 0) return length;
  const std::int16_t next = static_cast<std::int16_t>(track + 1);
  if (!cd_track_is_data(drive, next)) return length;
  // The data track opens a later session: the audio ends where its session's lead-out
  // starts, a session gap before the data track.
  const std::int32_t start = framesOf(startOf(disc.tracks[track - firstTrack(disc)]));
  const std::int32_t dataStart = start + length;
  const CdSessions sessions = cd_sessions(drive);
  std::int32_t audioEnd = dataStart - kSessionGapFrames;
  if (sessions.known) {
    const bool laterSession =
        sessions.lastSessionStart > start && sessions.lastSessionStart <= dataStart;
    audioEnd = laterSession ? sessions.lastSessionStart - kSessionGapFrames : dataStart;
  }
  return audioEnd > start ? audioEnd - start : length;
}

std::int16_t cd_play_track(std::int16_t drive, std::int16_t track, std::int16_t offset,
                           std::int16_t end) {
  std::int16_t status = cd_status(drive);
  if ((status & CD_READY) == 0) return -1;
  DiscInfo& disc = recordOf(drive);
  if (!onDisc(disc, track)) return -1;
  if (status & (CD_PLAYING | CD_PAUSED)) cd_stop(drive);

  int index = track - firstTrack(disc);
  Triple start = startOf(fetched(drive, disc, index));
  int endIndex = end == -2 ? index + 1 : end == -1 ? leadOutIndex(disc) : 0;
  if (end < 0) end = 0;
  Triple duration = difference(fetched(drive, disc, endIndex), disc.tracks[index]);
  start.second = static_cast<std::int16_t>(start.second + offset);
  duration.second = static_cast<std::int16_t>(duration.second + (end - offset));
  // Disc time counts from the first track's start.
  Triple first = startOf(fetched(drive, disc, 0));
  duration.minute = static_cast<std::int16_t>(duration.minute - first.minute);
  duration.second = static_cast<std::int16_t>(duration.second - first.second);
  duration.frame = static_cast<std::int16_t>(duration.frame - first.frame);
  if (!normalized(start) || !normalized(duration)) return -1;
  return cd_play_msf(drive, start.minute, start.second, start.frame, duration.minute,
                     duration.second, duration.frame);
}

std::int16_t cd_seek_track(std::int16_t drive, std::int16_t track) {
  DiscInfo& disc = recordOf(drive);
  if (!onDisc(disc, track)) return 0;
  Triple start = startOf(fetched(drive, disc, track - firstTrack(disc)));
  return cd_seek_msf(drive, start.minute, start.second, start.frame);
}

DiscInfo* cd_disc_info(std::int16_t drive) { return &recordOf(drive); }

TrackEntry* cd_track_table(std::int16_t drive) { return recordOf(drive).tracks; }
