#include "platform/paradox/record_sort.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <utility>

#include "platform/paradox/codec.h"
#include "platform/paradox/pager.h"

namespace paradox {
namespace {

// A merge reads each run through a buffer of about this size: large reads, few of them,
// and runs enough that a megabyte merges 32 at once.
constexpr std::size_t kReaderBytes = 32u << 10;

// The folder of a path, "." for a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// One run read back in order through a buffer of its own.
class RecordSort::Reader {
 public:
  Reader(File& file, const Run& run, int recordSize, std::size_t bufferBytes)
      : file_(file),
        next_(run.offset),
        left_(run.records),
        size_(static_cast<std::size_t>(recordSize)),
        capacity_(std::max<std::size_t>(1, bufferBytes / size_)) {}

  // The record at hand, null after the last; `advance` moves on.
  const std::uint8_t* current() const {
    return at_ < held_ ? bytes_.data() + at_ * size_ : nullptr;
  }
  Status advance() {
    if (++at_ < held_) return Status::Ok;
    return refill();
  }
  Status refill() {
    at_ = 0;
    held_ = static_cast<std::size_t>(std::min<std::uint64_t>(left_, capacity_));
    if (held_ == 0) return Status::Ok;
    bytes_.resize(held_ * size_);
    std::size_t got = 0;
    if (IoResult r = file_.read(next_, bytes_.data(), bytes_.size(), &got); r != IoResult::Ok)
      return statusOf(r);
    if (got != bytes_.size()) return Status::IoError;  // the scratch file lost its end
    next_ += bytes_.size();
    left_ -= held_;
    return Status::Ok;
  }

 private:
  File& file_;
  std::uint64_t next_;
  std::uint64_t left_;
  std::size_t size_;
  std::size_t capacity_;
  std::vector<std::uint8_t> bytes_;
  std::size_t held_ = 0;
  std::size_t at_ = 0;
};

RecordSort::RecordSort(FileSystem& fs, std::string scratchPath, Layout layout,
                       std::size_t memoryBytes)
    : fs_(fs),
      scratchPath_(std::move(scratchPath)),
      layout_(layout),
      memoryBytes_(std::max<std::size_t>(
          memoryBytes, 4 * static_cast<std::size_t>(std::max(layout.recordSize, 1)))) {}

RecordSort::~RecordSort() = default;

Status RecordSort::add(const std::uint8_t* record) {
  if (failed_ != Status::Ok) return failed_;
  const std::size_t size = static_cast<std::size_t>(layout_.recordSize);
  if (buffer_.empty()) buffer_.resize(memoryBytes_ / size * size);
  if ((buffered_ + 1) * size > buffer_.size()) {
    if (Status s = spillRun(); s != Status::Ok) return failed_ = s;
  }
  std::memcpy(buffer_.data() + buffered_ * size, record, size);
  ++buffered_;
  ++records_;
  return Status::Ok;
}

// Stable, so that records of equal keys keep the order they came in.
void RecordSort::sortBuffered(std::vector<const std::uint8_t*>* order) const {
  order->clear();
  order->reserve(buffered_);
  for (std::size_t i = 0; i < buffered_; ++i) {
    order->push_back(buffer_.data() + i * static_cast<std::size_t>(layout_.recordSize));
  }
  const int keyLength = layout_.keyLength;
  std::stable_sort(order->begin(), order->end(), [keyLength](const auto* a, const auto* b) {
    return compareKeys(a, b, keyLength) < 0;
  });
}

Status RecordSort::openScratch() {
  if (scratch_) return Status::Ok;
  // A file of that name is left from a run that ended between its making and its removal.
  (void)fs_.remove(scratchPath_);
  IoResult r = fs_.openUnnamed(folderOf(scratchPath_), &scratch_);
  if (r == IoResult::Unsupported) r = openNamedScratch();
  return statusOf(r);
}

// Open, the file needs no name: it is removed at once, so that nothing is left behind
// unless the program ends between the two.
IoResult RecordSort::openNamedScratch() {
  if (IoResult r = fs_.open(scratchPath_, OpenMode::CreateTruncate, &scratch_); r != IoResult::Ok)
    return r;
  return fs_.remove(scratchPath_);
}

Status RecordSort::writeScratch(const std::uint8_t* bytes, std::size_t length) {
  if (IoResult r = scratch_->write(scratchEnd_, bytes, length); r != IoResult::Ok)
    return statusOf(r);
  scratchEnd_ += length;
  return Status::Ok;
}

// The run gathered, sorted, to the end of the scratch file.
Status RecordSort::spillRun() {
  if (Status s = openScratch(); s != Status::Ok) return s;
  std::vector<const std::uint8_t*> order;
  sortBuffered(&order);
  const std::size_t size = static_cast<std::size_t>(layout_.recordSize);
  const Run run{scratchEnd_, buffered_};
  std::vector<std::uint8_t> chunk;
  chunk.reserve(std::max(kReaderBytes / size, std::size_t{1}) * size);
  for (const std::uint8_t* record : order) {
    chunk.insert(chunk.end(), record, record + size);
    if (chunk.size() + size > chunk.capacity()) {
      if (Status s = writeScratch(chunk.data(), chunk.size()); s != Status::Ok) return s;
      chunk.clear();
    }
  }
  if (!chunk.empty()) {
    if (Status s = writeScratch(chunk.data(), chunk.size()); s != Status::Ok) return s;
  }
  runs_.push_back(run);
  ++runsWritten_;
  buffered_ = 0;
  return Status::Ok;
}

std::size_t RecordSort::readerBytes() const {
  return std::max<std::size_t>(kReaderBytes, static_cast<std::size_t>(layout_.recordSize));
}

// As many readers as the memory holds, and never fewer than two.
std::size_t RecordSort::mergeWidth() const {
  return std::max<std::size_t>(2, memoryBytes_ / readerBytes());
}

// Merges `runs` into `take`; among equal keys the earlier run's record goes first, as the
// earlier run holds the records added earlier.
Status RecordSort::mergeInto(const std::vector<Run>& runs, const Taker& take) {
  const std::size_t bufferBytes = std::max<std::size_t>(
      memoryBytes_ / runs.size(), static_cast<std::size_t>(layout_.recordSize));
  std::vector<std::unique_ptr<Reader>> readers;
  for (const Run& run : runs) {
    readers.push_back(std::make_unique<Reader>(*scratch_, run, layout_.recordSize, bufferBytes));
    if (Status s = readers.back()->refill(); s != Status::Ok) return s;
  }
  const int keyLength = layout_.keyLength;
  const auto later = [&](std::size_t a, std::size_t b) {
    const int order = compareKeys(readers[a]->current(), readers[b]->current(), keyLength);
    return order != 0 ? order > 0 : a > b;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i]->current() != nullptr) heap.push(i);
  }
  while (!heap.empty()) {
    const std::size_t i = heap.top();
    heap.pop();
    if (Status s = take(readers[i]->current()); s != Status::Ok) return s;
    if (Status s = readers[i]->advance(); s != Status::Ok) return s;
    if (readers[i]->current() != nullptr) heap.push(i);
  }
  return Status::Ok;
}

Status RecordSort::drain(const Taker& take) {
  if (failed_ != Status::Ok) return failed_;
  failed_ = Status::InvalidArgument;  // once only
  if (runs_.empty()) {
    // All of it fits in memory: no scratch file at all.
    std::vector<const std::uint8_t*> order;
    sortBuffered(&order);
    for (const std::uint8_t* record : order) {
      if (Status s = take(record); s != Status::Ok) return s;
    }
    return Status::Ok;
  }
  if (buffered_ > 0) {
    if (Status s = spillRun(); s != Status::Ok) return s;
  }
  buffer_ = std::vector<std::uint8_t>();  // the memory goes to the merge's readers
  // Runs beyond what one merge can read at once are merged, a group at a time, into longer
  // runs at the end of the scratch file, the earliest first, so that equal keys keep their
  // order.
  std::vector<Run> runs = std::move(runs_);
  const std::size_t width = mergeWidth();
  while (runs.size() > width) {
    std::vector<Run> merged;
    for (std::size_t first = 0; first < runs.size(); first += width) {
      const std::size_t last = std::min(runs.size(), first + width);
      std::vector<Run> group(runs.begin() + static_cast<std::ptrdiff_t>(first),
                             runs.begin() + static_cast<std::ptrdiff_t>(last));
      if (group.size() == 1) {
        merged.push_back(group.front());
        continue;
      }
      Run out{scratchEnd_, 0};
      std::vector<std::uint8_t> chunk;
      const std::size_t size = static_cast<std::size_t>(layout_.recordSize);
      const auto write = [&](const std::uint8_t* record) {
        chunk.insert(chunk.end(), record, record + size);
        ++out.records;
        if (chunk.size() + size <= kReaderBytes) return Status::Ok;
        Status s = writeScratch(chunk.data(), chunk.size());
        chunk.clear();
        return s;
      };
      if (Status s = mergeInto(group, write); s != Status::Ok) return s;
      if (!chunk.empty()) {
        if (Status s = writeScratch(chunk.data(), chunk.size()); s != Status::Ok) return s;
      }
      merged.push_back(out);
      ++runsWritten_;
    }
    runs = std::move(merged);
  }
  return mergeInto(runs, take);
}

}  // namespace paradox
