// program_memory: the peak resident memory of the real program on a catalogue, through a
// whole F9 printout and an F1 artist search, as an operator at a terminal would make them.
//
//   program_memory CATALOGUE_DIR ARTIST [PRINTER]
//
// The program runs in CATALOGUE_DIR (its DISC and TRACK are the catalogue, left as they were
// but for the two discs the run enters) with two discs in the drive: on the first it prints
// the catalogue (to PRINTER as TUNEBOX_PRINTER takes it, "catalogue.pdf" for a PDF; by
// default as PCL into a file there), on the second it searches for ARTIST. Then it reads
// the program's VmHWM and VmRSS from /proc and quits it. TUNEBOX_LOOKUP, when set where
// program_memory runs, is handed to the program, so that the cost of going on line can be
// read (the on-line sources' addresses stay a closed loopback port). Exit status 0 with the figures
// on standard output, 1 when a step did not come.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "disc_tocs.h"
#include "screen_geometry.h"
#include "tunebox_run.h"

namespace {

// A line of /proc/PID/status, such as "VmHWM:     12345 kB", as its number of KiB.
long statusKib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

int fail(const char* step, const e2e::TuneboxRun& run) {
  std::fprintf(stderr, "program_memory: %s did not come\n%s\n", step, run.dump().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: program_memory CATALOGUE_DIR ARTIST [PRINTER]\n", stderr);
    return 2;
  }
  const std::string artist = argv[2];
  const auto tocs = e2e::realTocs();
  if (tocs.size() < 2) return 2;
  // Minutes of work on a large catalogue: no step is waited for less.
  constexpr int kMinutes = 10 * 60 * 1000;
  const std::string printer = argc == 4 ? argv[3] : "\x7f";
  std::vector<std::pair<std::string, std::string>> env = {{"TUNEBOX_PRINTER", printer}};
  if (const char* lookup = std::getenv("TUNEBOX_LOOKUP"))
    env.emplace_back("TUNEBOX_LOOKUP", lookup);
  e2e::TuneboxRun run(argv[1], {tocs[0], tocs[1]}, std::move(env));
  auto& s = run.screen();
  if (!run.waitForDiscScreen(tocs[0].discId())) return fail("the first disc's screen", run);
  const long atStart = statusKib(run.pid(), "VmRSS");
  const long anonymousAtStart = statusKib(run.pid(), "RssAnon");
  s.Key(e2e::Key::kF9);
  // The next disc's screen comes once the printout is done.
  bool printed = false;
  for (int wait = 0; wait < kMinutes / e2e::kDefaultDeadlineMs && !printed; ++wait)
    printed = run.waitForDiscScreen(tocs[1].discId());
  if (!printed) return fail("the printout", run);
  const long afterPrint = statusKib(run.pid(), "VmHWM");
  const long anonymousAfterPrint = statusKib(run.pid(), "RssAnon");
  s.Type(artist);
  if (!s.WaitForText(e2e::kArtistRow, e2e::kDiscFieldColumn, artist)) return fail("typing", run);
  s.Key(e2e::Key::kF1);
  // The list of the artist's discs, or the word that there are none.
  if (!s.WaitFor(
          [](const e2e::VtermSession& t) {
            return t.Text(e2e::kArtistList.frameTop(), e2e::kArtistList.frameLeft(), 1) == "╒" ||
                   t.Row(e2e::kStatusLineRow).find("TUNEBOX:") != std::string::npos;
          },
          kMinutes)) {
    return fail("the artist search", run);
  }
  if (!s.WaitForIdle(kMinutes)) return fail("the search's end", run);
  const long peak = statusKib(run.pid(), "VmHWM");
  const long resident = statusKib(run.pid(), "VmRSS");
  const long anonymous = statusKib(run.pid(), "RssAnon");
  s.Key(e2e::Key::kEscape);
  s.Key(e2e::Key::kF10);
  if (!run.waitUntilPollingDrive() || !run.interruptWait()) return fail("the end of the run", run);
  run.pressKeyAndExit();
  std::printf(
      "resident_at_start_kib %ld\nanonymous_at_start_kib %ld\npeak_after_printout_kib %ld\n"
      "anonymous_after_printout_kib %ld\npeak_kib %ld\nresident_kib %ld\nanonymous_kib %ld\n",
      atStart, anonymousAtStart, afterPrint, anonymousAfterPrint, peak, resident, anonymous);
  return 0;
}
