#include "bench_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace bench {
namespace {

constexpr double kRatioGoal = 1.0;
constexpr double kDeviceWritesGoal = 2.0;
constexpr double kMemoryGoal = 2.5;
constexpr double kLookupGrowthGoal = 1.5;
constexpr double kOpenShareGoal = 0.5;
// The walks of F8 and F9, where the table store reads the files in their own order and
// loads PRINT in key order, against the faster SQLite; the PDF printout against the PCL one.
constexpr double kPurgeGoal = 0.5;
constexpr double kPrintoutWalkGoal = 0.6;
constexpr double kPdfOverPclGoal = 2.0;

constexpr int kTunebox = 0;
constexpr int kSqlite = 1;
constexpr int kSqliteWal = 2;

constexpr const char* kLineFormat = "%-26s %7s %16s %15s %19s %7s\n";

// Every timed workload, in the order of the report.
constexpr const char* kWorkloads[] = {
    "durable_entry", "populate",          "open_find",          "index_check", "lookup_cold",
    "lookup",        "field_search_cold", "field_search",       "purge_cold",  "purge",
    "printout_walk", "print_catalogue",   "print_catalogue_pdf"};

// One figure of each store; empty where the store did not measure it.
using Figures = std::array<std::optional<double>, kSides>;

const char* verdict(bool pass) { return pass ? "PASS" : "MISS"; }

// The better (lower) of SQLite's two figures: the faster time, the smaller count.
std::optional<double> betterSqlite(const Figures& f) {
  if (f[kSqlite] && f[kSqliteWal]) return std::min(*f[kSqlite], *f[kSqliteWal]);
  return f[kSqlite] ? f[kSqlite] : f[kSqliteWal];
}

std::optional<double> ratioOf(const Figures& f) {
  const std::optional<double> peer = betterSqlite(f);
  if (!f[kTunebox] || !peer || *peer <= 0) return std::nullopt;
  return *f[kTunebox] / *peer;
}

void printLine(const char* name, int discs, const char* format, const Figures& f) {
  char text[kSides][32];
  for (int i = 0; i < kSides; ++i) {
    if (f[i]) {
      std::snprintf(text[i], sizeof text[i], format, *f[i]);
    } else {
      std::snprintf(text[i], sizeof text[i], "-");
    }
  }
  char ratio[32] = "-";
  if (const std::optional<double> r = ratioOf(f)) std::snprintf(ratio, sizeof ratio, "%.2f", *r);
  const std::string discsText = std::to_string(discs);
  std::printf(kLineFormat, name, discsText.c_str(), text[kTunebox], text[kSqlite], text[kSqliteWal],
              ratio);
}

void printSection(const char* title) {
  std::printf("\n");
  std::printf(kLineFormat, title, "discs", "tunebox", "sqlite", "sqlite_wal", "ratio");
}

// What one figure is made of: a workload's measurement turned into a number.
using Figure = double (*)(const Measured&, const JobResult&);

Figures figuresOf(const JobResults& job, const char* workload, Figure figure) {
  Figures f;
  for (int i = 0; i < kSides; ++i) {
    if (const Measured* m = findWorkload(job.side[i], workload)) f[i] = figure(*m, job.side[i]);
  }
  return f;
}

bool anyOf(const Figures& f) { return f[kTunebox] || f[kSqlite] || f[kSqliteWal]; }

void printFigure(const char* name, const char* workload, const JobResults& job, const char* format,
                 Figure figure) {
  const Figures f = figuresOf(job, workload, figure);
  if (anyOf(f)) printLine(name, job.discs, format, f);
}

double perChange(std::uint64_t total, const Measured& m) {
  return static_cast<double>(total) / static_cast<double>(m.rows);
}

double seconds(const Measured& m, const JobResult&) { return m.seconds; }
double deviceWrites(const Measured& m, const JobResult&) { return perChange(m.io.deviceWrites, m); }
double deviceBytes(const Measured& m, const JobResult&) { return perChange(m.io.deviceBytes, m); }
double cpuMicroseconds(const Measured& m, const JobResult&) {
  return 1e6 * m.cpuSeconds / static_cast<double>(m.rows);
}

Figures peaksOf(const JobResults& job) {
  Figures f;
  for (int i = 0; i < kSides; ++i) {
    if (job.side[i].ok) f[i] = static_cast<double>(job.side[i].peakKiB);
  }
  return f;
}

const JobResults* durableJob(const std::vector<JobResults>& jobs) {
  for (const JobResults& job : jobs) {
    if (job.kind == JobKind::Durable) return &job;
  }
  return nullptr;
}

}  // namespace

void Report::header() const {
  std::printf(kLineFormat, "workload", "discs", "tunebox_seconds", "sqlite_seconds",
              "sqlite_wal_seconds", "ratio");
}

void Report::workloads(const JobResults& job) {
  for (const char* name : kWorkloads) {
    const Figures f = figuresOf(job, name, seconds);
    if (!anyOf(f)) continue;
    printLine(name, job.discs, "%.4f", f);
    // Every store that ran the workload must have seen the same rows.
    const Measured* first = nullptr;
    bool same = true;
    for (int i = 0; i < kSides; ++i) {
      const Measured* m = findWorkload(job.side[i], name);
      if (m == nullptr) continue;
      if (first == nullptr) first = m;
      same = same && m->rows == first->rows;
    }
    if (!same) {
      std::printf("  ROWS DIFFER:");
      for (int i = 0; i < kSides; ++i) {
        if (const Measured* m = findWorkload(job.side[i], name)) {
          std::printf(" %s saw %ld", sideName(kAllSides[i]), m->rows);
        }
      }
      std::printf("\n");
      agree_ = false;
    }
  }
  std::fflush(stdout);
  jobs_.push_back(job);
}

void Report::diskCost() const {
  printSection("per saved change");
  const char* w = "durable_entry";
  for (const JobResults& job : jobs_) {
    printFigure("written_bytes", w, job, "%.1f", [](const Measured& m, const JobResult&) {
      return perChange(m.io.writtenBytes, m);
    });
    printFigure("dirtied_bytes", w, job, "%.1f", [](const Measured& m, const JobResult&) {
      return perChange(m.io.dirtiedBytes, m);
    });
    printFigure("device_bytes", w, job, "%.1f", deviceBytes);
    printFigure("device_writes", w, job, "%.2f", deviceWrites);
    printFigure("syncs", w, job, "%.2f",
                [](const Measured& m, const JobResult&) { return perChange(m.io.syncs, m); });
    printFigure("microseconds", w, job, "%.1f", [](const Measured& m, const JobResult&) {
      return 1e6 * m.seconds / static_cast<double>(m.rows);
    });
    printFigure("cpu_microseconds", w, job, "%.1f", cpuMicroseconds);
  }
}

// The open and find, and beside it (TUNEBOX alone) the check of both whole indexes that the
// program's start adds to its open, in microseconds too: a few tenths of a millisecond that
// the seconds of the workload lines round away.
void Report::openCost() const {
  printSection("open and find one disc");
  const Figure readBytes = [](const Measured& m, const JobResult&) {
    return static_cast<double>(m.io.readBytes);
  };
  const Figure readCalls = [](const Measured& m, const JobResult&) {
    return static_cast<double>(m.io.readCalls);
  };
  const Figure microseconds = [](const Measured& m, const JobResult&) { return 1e6 * m.seconds; };
  for (const JobResults& job : jobs_) {
    printFigure("read_bytes", "open_find", job, "%.0f", readBytes);
    printFigure("read_calls", "open_find", job, "%.0f", readCalls);
    printFigure("microseconds", "open_find", job, "%.1f", microseconds);
    printFigure("file_bytes", "open_find", job, "%.0f", [](const Measured&, const JobResult& r) {
      return static_cast<double>(r.fileBytes);
    });
    printFigure("check_read_bytes", "index_check", job, "%.0f", readBytes);
    printFigure("check_read_calls", "index_check", job, "%.0f", readCalls);
    printFigure("check_microseconds", "index_check", job, "%.1f", microseconds);
  }
}

void Report::memory() const {
  printSection("peak memory KiB");
  for (const JobResults& job : jobs_) {
    printLine(job.kind == JobKind::Durable ? "ru_maxrss_durable" : "ru_maxrss", job.discs, "%.0f",
              peaksOf(job));
  }
  printouts();
}

// What the printouts held: the resident set before each and at its peak, its anonymous part
// (the heap) likewise, and the size of the file it wrote. A printout that kept its output in
// memory would grow by about that much.
void Report::printouts() const {
  printSection("printout memory KiB");
  using Field = long Measured::*;
  struct Line {
    const char* name;
    const char* workload;
    Field field;  // null: the file's size
  };
  static const Line kLines[] = {
      {"pcl_resident_before", "print_catalogue", &Measured::residentBeforeKiB},
      {"pcl_resident_peak", "print_catalogue", &Measured::residentPeakKiB},
      {"pcl_anonymous_before", "print_catalogue", &Measured::anonymousBeforeKiB},
      {"pcl_anonymous_peak", "print_catalogue", &Measured::anonymousPeakKiB},
      {"pcl_file", "print_catalogue", nullptr},
      {"pdf_resident_before", "print_catalogue_pdf", &Measured::residentBeforeKiB},
      {"pdf_resident_peak", "print_catalogue_pdf", &Measured::residentPeakKiB},
      {"pdf_anonymous_before", "print_catalogue_pdf", &Measured::anonymousBeforeKiB},
      {"pdf_anonymous_peak", "print_catalogue_pdf", &Measured::anonymousPeakKiB},
      {"pdf_file", "print_catalogue_pdf", nullptr},
  };
  for (const JobResults& job : jobs_) {
    if (job.kind != JobKind::Scale) continue;
    for (const Line& line : kLines) {
      Figures f;
      if (const Measured* m = findWorkload(job.side[kTunebox], line.workload)) {
        f[kTunebox] = line.field != nullptr ? static_cast<double>(m->*line.field)
                                            : static_cast<double>(m->rows) / 1024;
      }
      if (anyOf(f)) printLine(line.name, job.discs, "%.0f", f);
    }
  }
}

void Report::goals() const {
  std::printf("\ngoals\n");
  durableGoals();
  workloadGoal();
  walkGoals();
  memoryGoals();
  lookupGrowth("lookup");
  lookupGrowth("lookup_cold");
  openShare();
}

// A saved change against SQLite's write-ahead log, which sits near the disk's floor: no
// slower, no more round trips to the disk (and at most two), no more bytes, no more CPU.
void Report::durableGoals() const {
  const JobResults* job = durableJob(jobs_);
  if (job == nullptr) return;
  const Figures time = figuresOf(*job, "durable_entry", seconds);
  if (!time[kTunebox] || !time[kSqliteWal] || *time[kSqliteWal] <= 0) return;
  const double ratio = *time[kTunebox] / *time[kSqliteWal];
  std::printf("  durable_entry against sqlite_wal: %.2f (goal <= %.1f): %s\n", ratio, kRatioGoal,
              verdict(ratio <= kRatioGoal));

  const Figures writes = figuresOf(*job, "durable_entry", deviceWrites);
  const double t = *writes[kTunebox], wal = *writes[kSqliteWal];
  std::printf(
      "  device writes per save: tunebox %.2f, sqlite_wal %.2f (goal <= %.0f and <= "
      "sqlite_wal's): %s\n",
      t, wal, kDeviceWritesGoal, verdict(t <= kDeviceWritesGoal && t <= wal));

  struct PerSave {
    const char* name;
    Figure figure;
  };
  static const PerSave kPerSave[] = {
      {"device bytes per save", deviceBytes},
      {"cpu microseconds per save", cpuMicroseconds},
  };
  for (const PerSave& goal : kPerSave) {
    const Figures f = figuresOf(*job, "durable_entry", goal.figure);
    std::printf("  %s: tunebox %.1f, sqlite_wal %.1f (goal <= sqlite_wal's): %s\n", goal.name,
                *f[kTunebox], *f[kSqliteWal], verdict(*f[kTunebox] <= *f[kSqliteWal]));
  }
}

// Every workload of the catalogue jobs against the faster SQLite.
void Report::workloadGoal() const {
  std::string scales, above;
  double highest = 0;
  std::string highestName;
  for (const JobResults& job : jobs_) {
    if (job.kind != JobKind::Scale) continue;
    bool measured = false;
    for (const char* name : kWorkloads) {
      const std::optional<double> ratio = ratioOf(figuresOf(job, name, seconds));
      if (!ratio) continue;
      measured = true;
      const std::string where = std::string(name) + "@" + std::to_string(job.discs);
      if (*ratio > highest || highestName.empty()) highest = *ratio, highestName = where;
      if (*ratio > kRatioGoal) {
        char figure[16];
        std::snprintf(figure, sizeof figure, " %.3f", *ratio);
        above += " " + where + figure;
      }
    }
    if (measured) scales += (scales.empty() ? "" : ", ") + std::to_string(job.discs);
  }
  if (highestName.empty()) return;
  std::printf(
      "  every other workload against the faster sqlite at %s discs: highest %.2f, %s "
      "(goal <= %.1f): %s\n",
      scales.c_str(), highest, highestName.c_str(), kRatioGoal, verdict(above.empty()));
  if (!above.empty()) std::printf("    above %.1f:%s\n", kRatioGoal, above.c_str());
}

// The purge and the printout's walk against the faster SQLite, and the PDF printout's time
// over the PCL printout's, at each catalogue size.
void Report::walkGoals() const {
  struct Goal {
    const char* workload;
    double ratio;
  };
  static const Goal kGoals[] = {
      {"purge_cold", kPurgeGoal}, {"purge", kPurgeGoal}, {"printout_walk", kPrintoutWalkGoal}};
  for (const JobResults& job : jobs_) {
    if (job.kind != JobKind::Scale) continue;
    for (const Goal& goal : kGoals) {
      const std::optional<double> ratio = ratioOf(figuresOf(job, goal.workload, seconds));
      if (!ratio) continue;
      std::printf("  %s at %d discs against the faster sqlite: %.2f (goal <= %.1f): %s\n",
                  goal.workload, job.discs, *ratio, goal.ratio, verdict(*ratio <= goal.ratio));
    }
    const Measured* pcl = findWorkload(job.side[kTunebox], "print_catalogue");
    const Measured* pdf = findWorkload(job.side[kTunebox], "print_catalogue_pdf");
    if (pcl == nullptr || pdf == nullptr || pcl->seconds <= 0) continue;
    const double times = pdf->seconds / pcl->seconds;
    std::printf("  print_catalogue_pdf at %d discs: %.2fx print_catalogue (goal <= %.1fx): %s\n",
                job.discs, times, kPdfOverPclGoal, verdict(times <= kPdfOverPclGoal));
  }
}

// Each job's peak memory against the smaller of SQLite's two peaks.
void Report::memoryGoals() const {
  for (const JobResults& job : jobs_) {
    const Figures peaks = peaksOf(job);
    if (!peaks[kTunebox]) continue;
    int peer = -1;
    for (int i : {kSqlite, kSqliteWal}) {
      if (peaks[i] && (peer < 0 || *peaks[i] < *peaks[peer])) peer = i;
    }
    if (peer < 0 || *peaks[peer] <= 0) continue;
    const double times = *peaks[kTunebox] / *peaks[peer];
    std::printf(
        "  peak memory at %d discs%s: tunebox %.0f KiB, %.2fx %s's %.0f KiB, the smaller "
        "sqlite peak (goal <= %.1fx): %s\n",
        job.discs, job.kind == JobKind::Durable ? " (durable entry)" : "", *peaks[kTunebox], times,
        sideName(kAllSides[peer]), *peaks[peer], kMemoryGoal, verdict(times <= kMemoryGoal));
  }
}

// Cost of one lookup at the largest catalogue over its cost at the smallest.
void Report::lookupGrowth(const char* workload) const {
  const Measured* small = nullptr;
  const Measured* large = nullptr;
  int smallDiscs = 0, largeDiscs = 0;
  for (const JobResults& job : jobs_) {
    const Measured* t = findWorkload(job.side[kTunebox], workload);
    if (t == nullptr) continue;
    if (small == nullptr || job.discs < smallDiscs) small = t, smallDiscs = job.discs;
    if (large == nullptr || job.discs > largeDiscs) large = t, largeDiscs = job.discs;
  }
  if (small == nullptr || smallDiscs == largeDiscs) return;
  const double growth = (large->seconds / largeDiscs) / (small->seconds / smallDiscs);
  std::printf("  one %s at %d discs costs %.2fx its cost at %d (goal <= %.1f): %s\n", workload,
              largeDiscs, growth, smallDiscs, kLookupGrowthGoal,
              verdict(growth <= kLookupGrowthGoal));
}

// The largest share of its tables' bytes that an open read.
void Report::openShare() const {
  double share = -1;
  for (const JobResults& job : jobs_) {
    const JobResult& tunebox = job.side[kTunebox];
    const Measured* t = findWorkload(tunebox, "open_find");
    if (t == nullptr || tunebox.fileBytes == 0) continue;
    share = std::max(share,
                     static_cast<double>(t->io.readBytes) / static_cast<double>(tunebox.fileBytes));
  }
  if (share < 0) return;
  std::printf(
      "  the open reads %.2f%% of the tables' bytes (goal: not the whole table, < %.0f%%): "
      "%s\n",
      100 * share, 100 * kOpenShareGoal, verdict(share < kOpenShareGoal));
}

}  // namespace bench
