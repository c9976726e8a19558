// The time a new disc's look-up in the CDDB cache adds to the scan loop, at its worst: a
// disc of 99 tracks whose entry is in every one of freedb's eleven categories, each file as
// large as the look-up reads (256 KiB, lines of 4,000 bytes), and then every one of them
// too large to be read at all (64 MiB, refused by its size). Beside it, the on-line look-up's
// own work, the network left out: the largest answer the 1 MiB cap lets in, parsed and
// matched to the disc, from MusicBrainz (JSON: as many releases of a two-CD set of 99
// tracks a medium as fit) and from gnudb (one xmcd entry of 1 MiB).
//
//   cddb_lookup_bench [look-ups]      (50 unless told)
//
// Prints the milliseconds a look-up takes in each case. The cache is made in a scratch
// folder under the system's temporary folder and removed afterwards.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/cddb_cache.h"
#include "catalogue/disc_lookup.h"
#include "catalogue/gnudb_answer.h"
#include "catalogue/musicbrainz_answer.h"
#include "catalogue/xmcd_entry.h"
#include "cdrom/disc_ids.h"

namespace {

namespace fs = std::filesystem;

CddbToc ninetyNineTracks() {
  CddbToc toc;
  toc.trackCount = kMaxCddbTracks;
  for (int k = 0; k < kMaxCddbTracks; ++k) toc.starts[k] = 150 + k * 3000;
  toc.leadOut = 150 + kMaxCddbTracks * 3000;
  return toc;
}

// An entry's offsets, length and title.
std::string entryHead(const CddbToc& toc) {
  std::string file = "# xmcd\n# Track frame offsets:\n";
  for (int k = 0; k < toc.trackCount; ++k) file += "# " + std::to_string(toc.starts[k]) + "\n";
  return file + "# Disc length: " + std::to_string(toc.leadOut / 75) + " seconds\nDTITLE=A / B\n";
}

// An entry for the disc as long as the look-up reads, its lines as long as it allows.
std::string fullSizeEntry(const CddbToc& toc) {
  std::string file = entryHead(toc);
  const std::string line = "TTITLE5=" + std::string(4000, 'x') + "\n";
  while (file.size() + line.size() <= kMaxCddbFileBytes) file += line;
  return file;
}

void fillEveryCategory(const fs::path& cache, const std::string& name, const std::string& bytes) {
  for (const char* category : kCddbCategories) {
    fs::create_directories(cache / category);
    std::ofstream(cache / category / name, std::ios::binary) << bytes;
  }
}

double millisecondsPerLookUp(const CddbToc& toc, int lookUps) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lookUps; ++i) (void)findInChosenCddbCache(toc);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / lookUps;
}

// One release with the disc's medium second, its titles long, as MusicBrainz writes one.
std::string bigRelease(const std::string& discId, int n) {
  std::string tracks;
  for (int t = 1; t <= kMaxCddbTracks; ++t) {
    tracks += (t > 1 ? "," : "") + std::string(R"({"position":)") + std::to_string(t) +
              R"(,"title":"A rather long title of a track, \u00e9 and all, number )" +
              std::to_string(t) + R"(","length":240000})";
  }
  return R"({"id":"r)" + std::to_string(n) + R"(","title":"Release )" + std::to_string(n) +
         R"(","date":"1999-01-01","country":"GB","artist-credit":[{"name":"Simon",)"
         R"("joinphrase":" & "},{"name":"Garfunkel","joinphrase":""}],"media":[)"
         R"({"discs":[{"id":"other"}],"tracks":[)" + tracks + R"(]},{"discs":[{"id":")" +
         discId + R"("}],"tracks":[)" + tracks + "]}]}";
}

std::string largestMusicBrainzAnswer(const std::string& discId, int* releases) {
  std::string answer = R"({"releases":[)";
  for (*releases = 0;; ++*releases) {
    const std::string next = (*releases > 0 ? "," : "") + bigRelease(discId, *releases);
    if (answer.size() + next.size() + 2 > kMaxAnswerBytes) break;
    answer += next;
  }
  return answer + "]}";
}

std::string largestGnudbAnswer(const CddbToc& toc, const std::string& freedbId) {
  std::string answer = "210 rock " + freedbId + " CD database entry follows\r\n" +
                       entryHead(toc);
  const std::string line = "TTITLE5=" + std::string(4000, 'x') + "\r\n";
  while (answer.size() + line.size() + 3 <= kMaxAnswerBytes) answer += line;
  return answer + ".\r\n";
}

template <typename Work>
double millisecondsEach(int times, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) work();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / times;
}

}  // namespace

int main(int argc, char** argv) {
  const int lookUps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const CddbToc toc = ninetyNineTracks();
  char name[9];
  std::snprintf(name, sizeof name, "%08x", cddb_disc_id(toc));
  const fs::path cache =
      fs::temp_directory_path() / ("tunebox-cddb-bench-" + std::to_string(::getpid()));
  fs::remove_all(cache);
  chooseCddbCache(cache.string());

  fillEveryCategory(cache, name, fullSizeEntry(toc));
  const double read = millisecondsPerLookUp(toc, lookUps);
  std::printf("11 entries of 256 KiB, read and matched   %8.3f ms a look-up\n", read);

  fillEveryCategory(cache, name, std::string(64u << 20, 'A'));
  const double refused = millisecondsPerLookUp(toc, lookUps);
  std::printf("11 files of 64 MiB, refused by their size %8.3f ms a look-up\n", refused);

  fs::remove_all(cache);

  DiscIds ids;
  if (!discIdsOf(toc, &ids)) return 1;
  int releases = 0;
  const std::string json = largestMusicBrainzAnswer(ids.musicBrainz, &releases);
  const MusicBrainzDisc disc{ids.musicBrainz, 1, kMaxCddbTracks};
  std::size_t found = 0;
  const double musicBrainz = millisecondsEach(lookUps, [&] {
    found = readMusicBrainzAnswer(json, disc).releases.size();
  });
  std::printf("MusicBrainz answer of %zu KiB, %d releases, parsed and matched %8.3f ms a look-up\n",
              json.size() / 1024, releases, musicBrainz);
  const std::string gnudb = largestGnudbAnswer(toc, ids.freedb);
  bool fits = false;
  const double gnudbRead = millisecondsEach(lookUps, [&] {
    std::string text, problem;
    XmcdEntry entry;
    fits = readGnudbEntry(gnudb, &text, &problem) && parseXmcdEntry(text, &entry) == kXmcdOk &&
           entryMatchesDisc(entry, toc);
  });
  std::printf("gnudb entry of %zu KiB, read and matched              %8.3f ms a look-up\n",
              gnudb.size() / 1024, gnudbRead);
  std::printf("ratios to the cache's 11 entries: MusicBrainz %.2f, gnudb %.2f\n",
              musicBrainz / read, gnudbRead / read);
  if (found != static_cast<std::size_t>(releases) || !fits) {
    std::fprintf(stderr, "the answers did not match the disc\n");
    return 1;
  }
  return 0;
}
