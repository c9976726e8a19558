// What a workload costs the disk: bytes handed to the kernel and bytes that reach storage
// (from /proc/self/io), and the syncs issued. The benchmark defines fsync, fdatasync and
// msync itself, so that every sync of either store, the static table engine and the shared
// SQLite library alike, is counted on its way to the kernel.
#ifndef TUNEBOX_BENCH_IO_COUNTERS_H_
#define TUNEBOX_BENCH_IO_COUNTERS_H_

#include <cstdint>

namespace bench {

struct IoCounters {
  std::uint64_t readCalls = 0;     // syscr
  std::uint64_t readBytes = 0;     // rchar: bytes returned by read calls
  std::uint64_t writtenBytes = 0;  // wchar: bytes passed to write calls
  std::uint64_t storageBytes = 0;  // write_bytes: bytes the page cache sends to the disk
  std::uint64_t syncs = 0;         // fsync, fdatasync and msync calls
};

IoCounters readIoCounters();
IoCounters operator-(const IoCounters& after, const IoCounters& before);

}  // namespace bench

#endif  // TUNEBOX_BENCH_IO_COUNTERS_H_
