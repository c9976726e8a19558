// Records sorted on their key in bounded memory, for loading a table in key order: a table
// filled in key order fills each block once, where records in any other order split
// blocks and send them to the disk and back again and again.
//
// Records gather in a run buffer of the memory given; a full run is sorted and written to a
// scratch file, and at the end the runs are merged as they are read back, in as many passes
// as the memory allows readers for. The scratch file is made beside the tables without a
// name, so that it goes when the sort goes, even when the program is killed; where the file
// system makes no such files, it is made with its name and that is removed as soon as it is
// open (a crash between the two leaves it, for the program's next start to remove). A stale
// one of that name is removed first.
#ifndef TUNEBOX_PLATFORM_PARADOX_RECORD_SORT_H_
#define TUNEBOX_PLATFORM_PARADOX_RECORD_SORT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/paradox/file_layer.h"
#include "platform/paradox/status.h"

namespace paradox {

class RecordSort {
 public:
  struct Layout {
    int recordSize = 0;
    int keyLength = 0;  // the leading bytes compared, as the index compares keys
  };
  // `memoryBytes` holds a run, and later the merge's readers; at least a few records.
  RecordSort(FileSystem& fs, std::string scratchPath, Layout layout, std::size_t memoryBytes);
  ~RecordSort();
  RecordSort(const RecordSort&) = delete;
  RecordSort& operator=(const RecordSort&) = delete;

  Status add(const std::uint8_t* record);
  // Hands every record added to `take` in key order, those of equal keys in the order they
  // were added; a status other than Ok from `take` ends it with that status. Once only.
  using Taker = std::function<Status(const std::uint8_t* record)>;
  Status drain(const Taker& take);

  std::uint64_t records() const { return records_; }
  // Runs written to the scratch file, merge passes included.
  std::size_t runsWritten() const { return runsWritten_; }

 private:
  struct Run {
    std::uint64_t offset = 0;  // in the scratch file
    std::uint64_t records = 0;
  };
  class Reader;

  Status spillRun();
  void sortBuffered(std::vector<const std::uint8_t*>* order) const;
  Status openScratch();
  IoResult openNamedScratch();
  Status writeScratch(const std::uint8_t* bytes, std::size_t length);
  Status mergeInto(const std::vector<Run>& runs, const Taker& take);
  std::size_t readerBytes() const;
  std::size_t mergeWidth() const;

  FileSystem& fs_;
  const std::string scratchPath_;
  const Layout layout_;
  const std::size_t memoryBytes_;
  std::vector<std::uint8_t> buffer_;  // the run being gathered
  std::size_t buffered_ = 0;          // records in it
  std::unique_ptr<File> scratch_;
  std::uint64_t scratchEnd_ = 0;
  std::vector<Run> runs_;
  std::uint64_t records_ = 0;
  std::size_t runsWritten_ = 0;
  Status failed_ = Status::Ok;
};

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_RECORD_SORT_H_
