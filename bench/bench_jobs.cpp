#include "bench_jobs.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "catalogue_model.h"
#include "catalogue_store.h"

namespace bench {
namespace {

constexpr std::uint32_t kDurableSeed = 1;
constexpr std::uint32_t kScaleSeed = 2;
constexpr std::uint32_t kLookupSeed = 3;
// Quick read workloads run again until they have taken this long, so that a figure of a
// few milliseconds is not mostly timer and scheduler noise.
constexpr double kMinimumSeconds = 0.3;
constexpr int kMaximumPasses = 50;

double now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The processor time this process has used, in the kernel and out of it.
// A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when it cannot be read.
long statusKiB(const char* key) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  long value = -1;
  char line[256];
  const std::size_t length = std::strlen(key);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, key, length) == 0) value = std::atol(line + length);
  }
  std::fclose(status);
  return value;
}

// Makes the resident set's high-water mark (VmHWM) start again from the present size, so
// that it gives the peak of what follows alone.
void resetPeakMemory() {
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

// The highest anonymous resident memory (RssAnon: heap and stacks, not the pages of the
// table files seen through their mappings) of the process while the sampler lives, read
// every few milliseconds by a thread of its own.
class AnonymousPeak {
 public:
  AnonymousPeak() : sampler_([this] { sample(); }) {}
  ~AnonymousPeak() { stop(); }
  long stop() {
    if (sampler_.joinable()) {
      done_ = true;
      sampler_.join();
    }
    return peak_;
  }

 private:
  void sample() {
    while (!done_) {
      peak_ = std::max(peak_.load(), statusKiB("RssAnon:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    peak_ = std::max(peak_.load(), statusKiB("RssAnon:"));
  }

  std::atomic<bool> done_{false};
  std::atomic<long> peak_{-1};
  std::thread sampler_;
};

double cpuNow() {
  struct timespec time {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + 1e-9 * static_cast<double>(time.tv_nsec);
}

std::unique_ptr<CatalogueStore> makeStore(Side side) {
  switch (side) {
    case Side::Tunebox:
      return makeTuneboxStore();
    case Side::Sqlite:
      return makeSqliteStore(SqliteJournal::Rollback);
    case Side::SqliteWal:
      return makeSqliteStore(SqliteJournal::Wal);
  }
  return nullptr;
}

// The child's side of the job: measures and writes one line per workload to `out`.
class JobRunner {
 public:
  JobRunner(const JobOrder& order, std::FILE* out) : order_(order), out_(out) {}

  void run() {
    store_ = makeStore(order_.side);
    if (order_.smoke) {
      rows_ = std::fopen(order_.rowsPath.c_str(), "w");
      if (rows_ == nullptr) fail("cannot write the row dump");
    }
    if (order_.kind == JobKind::Durable) {
      runDurable();
    } else {
      runScale();
    }
    std::fprintf(out_, "files %llu\n", static_cast<unsigned long long>(store_->fileBytes()));
    store_->close();
    if (rows_ != nullptr) std::fclose(rows_);
  }

 private:
  void runDurable() {
    const Catalogue catalogue = makeCatalogue(order_.discs, kDurableSeed);
    store_->create();
    timed("durable_entry", [&] { return store_->enterNewDiscs(catalogue); });
    if (rows_ != nullptr) store_->dumpRows(rows_);
  }

  void runScale() {
    const Catalogue catalogue = makeCatalogue(order_.discs, kScaleSeed);
    store_->create();
    timed("populate", [&] { return store_->populate(catalogue); });
    const std::int32_t someDisc = catalogue.arrivalIds[catalogue.discs / 2];
    repeated(
        "open_find", [&] { return store_->openAndFind(someDisc); }, [&] { store_->close(); });
    if (order_.side == Side::Tunebox) {
      // What the program's start does beside the open, which the open leaves out: both
      // tables' whole indexes checked, on tables just opened (the open is not timed).
      repeated(
          "index_check", [&] { return runIndexCheck(*store_); },
          [&] { reopenTuneboxTables(*store_); });
    }
    const auto reopen = [&] {
      store_->close();
      store_->openAndFind(someDisc);
    };
    const std::vector<std::int32_t> order = lookupOrder(catalogue, kLookupSeed);
    coldThenWarm(
        "lookup", [&] { return store_->lookUp(order); }, reopen);
    const std::vector<int> artists = searchedArtists(catalogue);
    coldThenWarm(
        "field_search", [&] { return store_->searchArtists(artists); }, reopen);
    const Strays strays = strayRows();
    coldThenWarm(
        "purge", [&] { return store_->purge(); }, reopen, [&] { store_->plant(strays); });
    once("printout_walk", [&] { return store_->printoutWalk(rows_); });
    if (order_.side == Side::Tunebox) {
      printout("print_catalogue", "PRINTOUT.PCL");
      printout("print_catalogue_pdf", "PRINTOUT.PDF");
    }
    if (rows_ != nullptr) store_->dumpRows(rows_);
  }

  // With a list of workloads, only those run; building the catalogue is always timed.
  bool wanted(const char* name) const { return order_.only.empty() || order_.only.count(name) > 0; }

  void once(const char* name, const std::function<long()>& work) {
    if (wanted(name)) timed(name, work);
  }

  // The program's own printout into `file`, with the memory the process held before it and
  // at its peak: the whole resident set (the table files' pages that the walk sees through
  // their mappings included) and the anonymous part alone (the heap, where a writer that
  // kept its output would keep it). Its rows are the file's bytes. The resident peak is
  // measured by starting the high-water mark again, which the child's ru_maxrss follows
  // too; so the peak before it goes out as well, for the job's own figure.
  void printout(const char* name, const char* file) {
    if (!wanted(name)) return;
    const long peakSoFar = statusKiB("VmHWM:");
    resetPeakMemory();
    const long before = statusKiB("VmRSS:");
    const long anonymousBefore = statusKiB("RssAnon:");
    AnonymousPeak anonymous;
    timed(name, [&] { return runProgramPrintout(*store_, file); });
    const long anonymousPeak = anonymous.stop();
    std::fprintf(out_, "memory %s %ld %ld %ld %ld %ld\n", name, before, statusKiB("VmHWM:"),
                 peakSoFar, anonymousBefore, anonymousPeak);
    std::fflush(out_);
  }

  void timed(const char* name, const std::function<long()>& work) {
    const IoCounters before = readIoCounters();
    const double cpuStart = cpuNow();
    const double start = now();
    const long rows = work();
    const double seconds = now() - start;
    const double cpuSeconds = cpuNow() - cpuStart;
    report(name, 1, seconds, cpuSeconds, rows, readIoCounters() - before);
  }

  // A read workload twice over: NAME_cold, one pass on freshly opened tables, as after the
  // program's start (the store's own cache empty, the system's file cache warm); then NAME,
  // further passes as a long run settles into them.
  // `prepare` runs untimed before each pass (before the reopen of the cold one).
  void coldThenWarm(const char* name, const std::function<long()>& work,
                    const std::function<void()>& reopen,
                    const std::function<void()>& prepare = {}) {
    if (!wanted(name)) return;
    if (prepare) prepare();
    reopen();
    timed((std::string(name) + "_cold").c_str(), work);
    repeated(name, work, prepare);
  }

  // Passes until kMinimumSeconds have gone by; `prepare` runs untimed before each pass.
  void repeated(const char* name, const std::function<long()>& work,
                const std::function<void()>& prepare = {}) {
    if (!wanted(name)) return;
    double seconds = 0, cpuSeconds = 0;
    long rows = 0;
    int passes = 0;
    IoCounters io;
    do {
      if (prepare) prepare();
      const IoCounters before = readIoCounters();
      const double cpuStart = cpuNow();
      const double start = now();
      rows = work();
      seconds += now() - start;
      cpuSeconds += cpuNow() - cpuStart;
      io = readIoCounters() - before;
      ++passes;
    } while (!order_.smoke && seconds < kMinimumSeconds && passes < kMaximumPasses);
    report(name, passes, seconds / passes, cpuSeconds / passes, rows, io);
  }

  void report(const char* name, int passes, double seconds, double cpuSeconds, long rows,
              const IoCounters& io) {
    std::fprintf(out_, "workload %s %d %.9f %.9f %ld %llu %llu %llu %llu %llu %llu %llu\n", name,
                 passes, seconds, cpuSeconds, rows, static_cast<unsigned long long>(io.readCalls),
                 static_cast<unsigned long long>(io.readBytes),
                 static_cast<unsigned long long>(io.writtenBytes),
                 static_cast<unsigned long long>(io.dirtiedBytes),
                 static_cast<unsigned long long>(io.deviceBytes),
                 static_cast<unsigned long long>(io.deviceWrites),
                 static_cast<unsigned long long>(io.syncs));
    std::fflush(out_);
  }

  [[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "catalogue_bench: %s: %s\n", sideName(order_.side), what);
    std::exit(2);
  }

  const JobOrder& order_;
  std::FILE* out_;
  std::unique_ptr<CatalogueStore> store_;
  std::FILE* rows_ = nullptr;
};

[[noreturn]] void runChild(const JobOrder& order, int writeEnd) {
  std::FILE* out = ::fdopen(writeEnd, "w");
  if (out == nullptr || (::mkdir(order.directory.c_str(), 0755) != 0 && errno != EEXIST) ||
      ::chdir(order.directory.c_str()) != 0) {
    std::perror("catalogue_bench: job directory");
    std::_Exit(2);
  }
  watchDeviceOf(".");
  JobRunner(order, out).run();
  std::fclose(out);
  std::exit(0);
}

void parseLine(const char* line, JobResult* result) {
  char name[64];
  Measured m;
  unsigned long long readCalls, readBytes, written, dirtied, device, deviceWrites, syncs, files;
  if (std::sscanf(line, "workload %63s %d %lf %lf %ld %llu %llu %llu %llu %llu %llu %llu", name,
                  &m.passes, &m.seconds, &m.cpuSeconds, &m.rows, &readCalls, &readBytes, &written,
                  &dirtied, &device, &deviceWrites, &syncs) == 12) {
    m.io = {readCalls, readBytes, written, dirtied, device, syncs, deviceWrites};
    result->workloads[name] = m;
  } else if (long before, peak, peakSoFar, anonymousBefore, anonymousPeak;
             std::sscanf(line, "memory %63s %ld %ld %ld %ld %ld", name, &before, &peak, &peakSoFar,
                         &anonymousBefore, &anonymousPeak) == 6) {
    Measured& measured = result->workloads[name];
    measured.residentBeforeKiB = before;
    measured.residentPeakKiB = peak;
    measured.anonymousBeforeKiB = anonymousBefore;
    measured.anonymousPeakKiB = anonymousPeak;
    result->peakKiB = std::max({result->peakKiB, peakSoFar, peak});
  } else if (std::sscanf(line, "files %llu", &files) == 1) {
    result->fileBytes = files;
  }
}

}  // namespace

const char* sideName(Side side) {
  switch (side) {
    case Side::Tunebox:
      return "tunebox";
    case Side::Sqlite:
      return "sqlite";
    case Side::SqliteWal:
      return "sqlite_wal";
  }
  return "?";
}

int sideIndex(Side side) { return static_cast<int>(side); }

const Measured* findWorkload(const JobResult& result, const char* name) {
  const auto it = result.workloads.find(name);
  return it == result.workloads.end() ? nullptr : &it->second;
}

JobResult runJob(const JobOrder& order) {
  JobResult result;
  int ends[2];
  if (::pipe(ends) != 0) return result;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    ::close(ends[0]);
    runChild(order, ends[1]);
  }
  ::close(ends[1]);
  std::FILE* in = ::fdopen(ends[0], "r");
  char line[512];
  while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) parseLine(line, &result);
  if (in != nullptr) std::fclose(in);
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) == child) {
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKiB = std::max(result.peakKiB, usage.ru_maxrss);
  }
  return result;
}

}  // namespace bench
