// The benchmark's report: one line per timed workload with every store's time, the tables of
// what a saved change, an open and a whole job cost each store, and the goals with their
// figures. Wherever the report sets TUNEBOX beside SQLite it sets it beside the better of
// SQLite's two journal modes: the faster time, the smaller count.
#ifndef TUNEBOX_BENCH_BENCH_REPORT_H_
#define TUNEBOX_BENCH_BENCH_REPORT_H_

#include <string>
#include <vector>

#include "bench_jobs.h"

namespace bench {

// Every store's result of one job; a store that did not run has an empty result.
struct JobResults {
  JobKind kind = JobKind::Scale;
  int discs = 0;
  JobResult side[kSides];
};

class Report {
 public:
  void header() const;
  // Prints the job's timed lines and keeps its results for the tables and goals.
  void workloads(const JobResults& job);
  void diskCost() const;
  void openCost() const;
  void memory() const;
  void goals() const;

  bool agree() const { return agree_; }
  void disagree() { agree_ = false; }

 private:
  void workloadGoal() const;
  void walkGoals() const;
  void durableGoals() const;
  void memoryGoals() const;
  void printouts() const;
  void lookupGrowth(const char* workload) const;
  void openShare() const;

  bool agree_ = true;
  std::vector<JobResults> jobs_;
};

}  // namespace bench

#endif  // TUNEBOX_BENCH_BENCH_REPORT_H_
