// catalogue_bench: the catalogue's workloads on TUNEBOX's table store and, in the same run on
// the same disk, on SQLite with the same tables, keys, durability and exclusivity.
//
//   catalogue_bench [--discs N] [--durable-discs N] [--smoke] [--dir DIR] [--keep]
//
// Prints one line per workload (workload discs tunebox_seconds sqlite_seconds ratio), then
// the disk cost of a saved change, what an open reads, the peak memory of each store, and
// whether the goals were met. Exits 1 when the stores disagree on what they hold, 2 when a
// store fails.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_jobs.h"

namespace bench {
namespace {

constexpr int kDurableDiscs = 2000;
constexpr int kSmokeDurableDiscs = 40;
constexpr int kSmokeDiscs = 300;
constexpr double kLookupGrowthGoal = 1.5;

struct Options {
  int durableDiscs = kDurableDiscs;
  std::vector<int> scales = {10000, 100000};
  bool smoke = false;
  bool keep = false;
  std::string directory;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: catalogue_bench [--discs N] [--durable-discs N] [--smoke] [--dir DIR]"
               " [--keep]\n"
               "  --discs N          run the catalogue workloads at N discs only"
               " (default 10000 and 100000)\n"
               "  --durable-discs N  discs entered one durable change at a time"
               " (default 2000)\n"
               "  --smoke            a few hundred discs; fails when the stores hold"
               " different rows\n"
               "  --dir DIR          where the tables are made (default: a new directory"
               " here)\n"
               "  --keep             leave the tables behind\n");
  std::exit(2);
}

int positive(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 1000000) usage();
  return static_cast<int>(value);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  bool discsGiven = false, durableGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--discs" && hasValue) {
      options.scales = {positive(argv[++i])};
      discsGiven = true;
    } else if (arg == "--durable-discs" && hasValue) {
      options.durableDiscs = positive(argv[++i]);
      durableGiven = true;
    } else if (arg == "--smoke") {
      options.smoke = true;
    } else if (arg == "--dir" && hasValue) {
      options.directory = argv[++i];
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      usage();
    }
  }
  if (options.smoke) {
    if (!discsGiven) options.scales = {kSmokeDiscs};
    if (!durableGiven) options.durableDiscs = kSmokeDurableDiscs;
  }
  return options;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Both stores' results of one job.
struct Pair {
  JobKind kind;
  int discs;
  JobResult tunebox;
  JobResult sqlite;
};

class Report {
 public:
  void header() {
    std::printf("%-26s %7s %16s %15s %7s\n", "workload", "discs", "tunebox_seconds",
                "sqlite_seconds", "ratio");
  }

  void workloads(const Pair& pair) {
    static const char* const kOrder[] = {"durable_entry", "populate",      "open_find",
                                         "lookup",        "field_search",  "purge_walk",
                                         "printout_walk", "print_catalogue"};
    for (const char* name : kOrder) {
      const auto t = pair.tunebox.workloads.find(name);
      if (t == pair.tunebox.workloads.end()) continue;
      const auto s = pair.sqlite.workloads.find(name);
      if (s == pair.sqlite.workloads.end()) {
        std::printf("%-26s %7d %16.4f %15s %7s\n", name, pair.discs, t->second.seconds, "-", "-");
        continue;
      }
      const double ratio = t->second.seconds / s->second.seconds;
      std::printf("%-26s %7d %16.4f %15.4f %7.2f\n", name, pair.discs, t->second.seconds,
                  s->second.seconds, ratio);
      if (ratio > 1.0) above_.push_back(std::string(name) + "@" + std::to_string(pair.discs));
      if (t->second.rows != s->second.rows) {
        std::printf("  ROWS DIFFER: tunebox saw %ld, sqlite %ld\n", t->second.rows,
                    s->second.rows);
        agree_ = false;
      }
    }
    std::fflush(stdout);
    pairs_.push_back(pair);
  }

  void diskCost() {
    std::printf("\n%-26s %7s %16s %15s %7s\n", "per saved change", "discs", "tunebox",
                "sqlite", "ratio");
    for (const Pair& pair : pairs_) {
      const auto t = pair.tunebox.workloads.find("durable_entry");
      const auto s = pair.sqlite.workloads.find("durable_entry");
      if (t == pair.tunebox.workloads.end() || s == pair.sqlite.workloads.end()) continue;
      const Measured& a = t->second;
      const Measured& b = s->second;
      row("written_bytes", pair.discs, perChange(a.io.writtenBytes, a), perChange(b.io.writtenBytes, b));
      row("storage_bytes", pair.discs, perChange(a.io.storageBytes, a), perChange(b.io.storageBytes, b));
      row("syncs", pair.discs, perChange(a.io.syncs, a), perChange(b.io.syncs, b));
      row("milliseconds", pair.discs, 1e3 * a.seconds / a.rows, 1e3 * b.seconds / b.rows);
    }
  }

  void openCost() {
    std::printf("\n%-26s %7s %16s %15s %7s\n", "open and find one disc", "discs", "tunebox",
                "sqlite", "ratio");
    for (const Pair& pair : pairs_) {
      const auto t = pair.tunebox.workloads.find("open_find");
      const auto s = pair.sqlite.workloads.find("open_find");
      if (t == pair.tunebox.workloads.end() || s == pair.sqlite.workloads.end()) continue;
      row("read_bytes", pair.discs, t->second.io.readBytes, s->second.io.readBytes);
      row("read_calls", pair.discs, t->second.io.readCalls, s->second.io.readCalls);
      row("file_bytes", pair.discs, pair.tunebox.fileBytes, pair.sqlite.fileBytes);
      const double share = static_cast<double>(t->second.io.readBytes) /
                           static_cast<double>(pair.tunebox.fileBytes);
      if (share > openShare_) openShare_ = share;
    }
  }

  void memory() {
    std::printf("\n%-26s %7s %16s %15s %7s\n", "peak memory (ru_maxrss)", "discs", "tunebox",
                "sqlite", "ratio");
    for (const Pair& pair : pairs_) {
      row(pair.kind == JobKind::Durable ? "peak_kib_durable" : "peak_kib", pair.discs,
          pair.tunebox.peakKiB, pair.sqlite.peakKiB);
    }
  }

  void goals() {
    std::printf("\ngoals\n");
    if (above_.empty()) {
      std::printf("  every ratio at or below 1.0: met\n");
    } else {
      std::printf("  every ratio at or below 1.0: missed by");
      for (const std::string& name : above_) std::printf(" %s", name.c_str());
      std::printf("\n");
    }
    lookupGrowth();
    std::printf("  open reads at most %.1f%% of the tables' bytes: %s\n", 100 * openShare_,
                openShare_ < 0.5 ? "met" : "missed");
  }

  bool agree() const { return agree_; }
  void disagree() { agree_ = false; }

 private:
  static double perChange(std::uint64_t total, const Measured& m) {
    return static_cast<double>(total) / static_cast<double>(m.rows);
  }

  static void row(const char* name, int discs, double tunebox, double sqlite) {
    std::printf("%-26s %7d %16.1f %15.1f %7.2f\n", name, discs, tunebox, sqlite,
                sqlite > 0 ? tunebox / sqlite : 0.0);
  }

  // Cost of one lookup at the largest catalogue over its cost at the smallest.
  void lookupGrowth() {
    const Measured* small = nullptr;
    const Measured* large = nullptr;
    int smallDiscs = 0, largeDiscs = 0;
    for (const Pair& pair : pairs_) {
      const auto t = pair.tunebox.workloads.find("lookup");
      if (t == pair.tunebox.workloads.end()) continue;
      if (small == nullptr || pair.discs < smallDiscs) small = &t->second, smallDiscs = pair.discs;
      if (large == nullptr || pair.discs > largeDiscs) large = &t->second, largeDiscs = pair.discs;
    }
    if (small == nullptr || smallDiscs == largeDiscs) {
      std::printf("  lookup growth: needs two catalogue sizes\n");
      return;
    }
    const double growth = (large->seconds / largeDiscs) / (small->seconds / smallDiscs);
    std::printf("  one lookup at %d discs costs %.2fx its cost at %d (goal <= %.1f): %s\n",
                largeDiscs, growth, smallDiscs, kLookupGrowthGoal,
                growth <= kLookupGrowthGoal ? "met" : "missed");
  }

  bool agree_ = true;
  double openShare_ = 0;
  std::vector<std::string> above_;
  std::vector<Pair> pairs_;
};

// The first line where the two dumps part, or nothing when they are equal.
bool sameRows(const std::string& tuneboxPath, const std::string& sqlitePath) {
  std::FILE* a = std::fopen(tuneboxPath.c_str(), "r");
  std::FILE* b = std::fopen(sqlitePath.c_str(), "r");
  bool same = a != nullptr && b != nullptr;
  char lineA[512], lineB[512];
  for (long n = 1; same; ++n) {
    const bool moreA = std::fgets(lineA, sizeof lineA, a) != nullptr;
    const bool moreB = std::fgets(lineB, sizeof lineB, b) != nullptr;
    if (!moreA && !moreB) break;
    if (moreA != moreB || std::strcmp(lineA, lineB) != 0) {
      std::printf("  ROWS DIFFER at line %ld:\n    tunebox: %s    sqlite:  %s", n,
                  moreA ? lineA : "(end)\n", moreB ? lineB : "(end)\n");
      same = false;
    }
  }
  if (a != nullptr) std::fclose(a);
  if (b != nullptr) std::fclose(b);
  return same;
}

bool runPair(const Options& options, const std::string& base, JobKind kind, int discs,
             Report& report) {
  const std::string name = (kind == JobKind::Durable ? "durable-" : "catalogue-") +
                           std::to_string(discs);
  Pair pair{kind, discs, {}, {}};
  for (Side side : {Side::Tunebox, Side::Sqlite}) {
    JobSpec spec;
    spec.side = side;
    spec.kind = kind;
    spec.discs = discs;
    spec.smoke = options.smoke;
    spec.directory = base + "/" + sideName(side) + "-" + name;
    spec.rowsPath = base + "/" + sideName(side) + "-" + name + ".rows";
    JobResult result = runJob(spec);
    if (!result.ok) {
      std::fprintf(stderr, "catalogue_bench: the %s run of %s failed\n", sideName(side),
                   name.c_str());
      return false;
    }
    (side == Side::Tunebox ? pair.tunebox : pair.sqlite) = std::move(result);
  }
  report.workloads(pair);
  if (options.smoke && !sameRows(base + "/tunebox-" + name + ".rows",
                                 base + "/sqlite-" + name + ".rows")) {
    report.disagree();
  }
  return true;
}

int run(const Options& options) {
  std::string base = options.directory;
  if (base.empty()) {
    char pattern[] = "catalogue_bench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      std::perror("catalogue_bench: mkdtemp");
      return 2;
    }
    base = pattern;
  } else if (::mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror("catalogue_bench: --dir");
    return 2;
  }
  char absolute[PATH_MAX];
  if (::realpath(base.c_str(), absolute) != nullptr) base = absolute;

  Report report;
  report.header();
  bool ok = runPair(options, base, JobKind::Durable, options.durableDiscs, report);
  for (int discs : options.scales) {
    ok = ok && runPair(options, base, JobKind::Scale, discs, report);
  }
  if (ok) {
    report.diskCost();
    report.openCost();
    report.memory();
    report.goals();
    if (options.smoke) std::printf("\nsmoke: the stores %s\n", report.agree() ? "agree" : "DISAGREE");
  }
  if (!options.keep) ::nftw(base.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (!ok) return 2;
  return report.agree() ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::run(bench::parseOptions(argc, argv)); }
