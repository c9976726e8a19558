#include "catalogue_model.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

namespace bench {
namespace {

constexpr int kFramesPerSecond = 75;
constexpr int kFramesPerMinute = 4500;
constexpr int kFirstLeadOutMinute = 20;  // shorter discs are rare
constexpr int kLastLeadOutMinute = 255;  // the minute byte of a Red Book address

std::int32_t redBook(int minute, int second, int frame) {
  return (minute << 16) | (second << 8) | frame;
}

// A well-mixed 32-bit value of two numbers: track lengths and dates that look random but
// are the same in every run and for both stores.
std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
  std::uint64_t x = (static_cast<std::uint64_t>(a) << 32) | b;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<std::uint32_t>(x);
}

std::int32_t trackLength(std::int32_t discId, int trackId) {
  const std::uint32_t spread = 5 * kFramesPerMinute;
  return 2 * kFramesPerMinute + static_cast<std::int32_t>(mix(discId, trackId) % spread);
}

}  // namespace

Catalogue makeCatalogue(int discs, std::uint32_t seed) {
  // Lead-out addresses from minute 20 on, as many minutes as give room for the discs with
  // few collisions; then a random pick of them in a random arrival order.
  const int perMinute = 60 * kFramesPerSecond;
  int lastMinute = kFirstLeadOutMinute + 59;
  while (lastMinute < kLastLeadOutMinute &&
         (lastMinute - kFirstLeadOutMinute + 1) * perMinute < 2 * discs) {
    ++lastMinute;
  }
  std::vector<std::int32_t> space;
  for (int m = kFirstLeadOutMinute; m <= lastMinute; ++m) {
    for (int s = 0; s < 60; ++s) {
      for (int f = 0; f < kFramesPerSecond; ++f) space.push_back(redBook(m, s, f));
    }
  }
  Catalogue catalogue;
  catalogue.discs = std::min<int>(discs, static_cast<int>(space.size()));
  catalogue.artists = std::max(kSearchedArtists, catalogue.discs / 10);
  std::mt19937 random(seed);
  for (int i = 0; i < catalogue.discs; ++i) {
    std::uniform_int_distribution<std::size_t> pick(i, space.size() - 1);
    std::swap(space[i], space[pick(random)]);
  }
  space.resize(catalogue.discs);
  catalogue.arrivalIds = std::move(space);
  return catalogue;
}

void artistName(int index, char out[kTextRoom]) {
  std::snprintf(out, kTextRoom, "The Artist Number %05d", index);
}

DiscRow discRow(const Catalogue& catalogue, int arrival, Typed typed) {
  const std::int32_t id = catalogue.arrivalIds[arrival];
  DiscRow row;
  row.discId = id;
  if (typed == Typed::Yes) {
    artistName(arrival % catalogue.artists, row.artist);
    std::snprintf(row.title, kTextRoom, "Collected Recordings Volume %06d", arrival);
  }
  std::int32_t total = 0;
  for (int t = 1; t <= kTracksPerDisc; ++t) total += trackLength(id, t);
  row.tracks = kTracksPerDisc;
  row.minutes = static_cast<std::int16_t>((total / kFramesPerSecond) / 60);
  row.seconds = static_cast<std::int16_t>(total / kFramesPerSecond - row.minutes * 60);
  row.entryDate = dayNumber(1994, 3, 7) + static_cast<std::int32_t>(mix(id, 0) % 3000);
  return row;
}

TrackRow trackRow(const Catalogue& catalogue, int arrival, int trackId, Typed typed) {
  const std::int32_t id = catalogue.arrivalIds[arrival];
  const std::int32_t length = trackLength(id, trackId);
  TrackRow row;
  row.discId = id;
  row.trackId = trackId;
  if (typed == Typed::Yes) {
    std::snprintf(row.title, kTextRoom, "Song %02d of Volume %06d", trackId, arrival);
  }
  row.minutes = static_cast<std::int16_t>((length / kFramesPerSecond) / 60);
  row.seconds =
      static_cast<std::int16_t>((length - row.minutes * kFramesPerMinute) / kFramesPerSecond);
  row.frames = static_cast<std::int16_t>(length - row.minutes * kFramesPerMinute -
                                         row.seconds * kFramesPerSecond);
  return row;
}

std::vector<int> searchedArtists(const Catalogue& catalogue) {
  std::vector<int> artists;
  for (int k = 0; k < kSearchedArtists; ++k) {
    artists.push_back(
        static_cast<int>(static_cast<long>(k) * catalogue.artists / kSearchedArtists));
  }
  return artists;
}

Strays strayRows() {
  constexpr int kStrayDiscs = 5;
  constexpr int kStrayTrackDiscs = 3;
  constexpr int kStrayTracksEach = 4;
  Strays strays;
  for (int k = 1; k <= kStrayDiscs; ++k) {
    DiscRow row;
    row.discId = 2 * k;  // even: the discs without tracks
    std::snprintf(row.artist, sizeof row.artist, "Stray %d", k);
    row.tracks = 1;
    row.entryDate = dayNumber(2020, 1, k);
    strays.discs.push_back(row);
  }
  for (int k = 1; k <= kStrayTrackDiscs; ++k) {
    for (int t = 1; t <= kStrayTracksEach; ++t) {
      TrackRow row;
      row.discId = 2 * k + 1;  // odd: the track rows without a disc
      row.trackId = t;
      row.seconds = static_cast<std::int16_t>(t);
      strays.tracks.push_back(row);
    }
  }
  return strays;
}

std::vector<std::int32_t> lookupOrder(const Catalogue& catalogue, std::uint32_t seed) {
  std::vector<std::int32_t> ids = catalogue.arrivalIds;
  std::mt19937 random(seed);
  std::shuffle(ids.begin(), ids.end(), random);
  return ids;
}

std::int32_t dayNumber(int year, int month, int day) {
  // Days from civil, shifted so that 0001-01-01 is day 1.
  year -= month <= 2;
  const int era = year / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int32_t fromMarch0000 = era * 146097 + dayOfEra;  // 0000-03-01 = 0
  return fromMarch0000 - 305;                                  // 0001-01-01 = 1
}

}  // namespace bench
