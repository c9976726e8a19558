// Scans of a whole table in the order of its data file: blocks read in long runs, where a
// walk in key order reads them one at a time, scattered through the file as the records
// arrived. Each block read is checked against the index's entry for it on the way.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/paradox/format.h"
#include "platform/paradox/table.h"

namespace paradox {
namespace {

// The bytes read at once: the run the system reads fastest from its cache, within a
// small, fixed memory.
constexpr std::uint32_t kRunBytes = 64u << 10;

}  // namespace

// The blocks come as the pager has them now (the copies it holds laid over what the file
// holds), so that changes not yet saved are seen. Free blocks and those past the chain
// are passed over.
Status Table::scanBlocks(const BlockVisitor& visit, bool* agreed) {
  *agreed = true;
  const std::uint32_t run = std::max<std::uint32_t>(1, kRunBytes / header_.blockSize);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(run) * header_.blockSize);
  for (std::uint32_t first = 1; first <= header_.fileBlocks; first += run) {
    const auto blocks =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(run, header_.fileBlocks - first + 1));
    if (Status s = pager_->readRun(PageFile::Data, static_cast<std::uint16_t>(first), blocks,
                                   bytes.data());
        s != Status::Ok) {
      return failed_ = s;
    }
    for (std::uint32_t k = 0; k < blocks; ++k) {
      const auto number = static_cast<std::uint16_t>(first + k);
      if (!index_.contains(number)) continue;
      const std::uint8_t* b = bytes.data() + static_cast<std::size_t>(k) * header_.blockSize;
      if (!agreesWithIndex(number, b)) {
        *agreed = false;
        return Status::Ok;
      }
      if (!visit(number, b)) return Status::Ok;
    }
  }
  return Status::Ok;
}

Status Table::scanInFileOrder(const RecordVisitor& visit, const std::function<void()>& startOver) {
  if (Status s = resolveIndex(); s != Status::Ok) return s;
  pager_->trim();
  if (Status s = completeIndex(); s != Status::Ok) return s;
  const auto eachRecord = [&](std::uint16_t, const std::uint8_t* block) {
    const int records = count(block);
    for (int i = 0; i < records; ++i) {
      if (!visit(recordAt(block, i))) return false;
    }
    return true;
  };
  bool agreed = false;
  if (Status s = scanBlocks(eachRecord, &agreed); s != Status::Ok || agreed) return s;
  // A block the index describes otherwise: the index is built again from the data, and
  // what was seen so far may have come from blocks the old index wrongly named.
  if (Status s = blockDisagrees(); s != Status::Ok) return s;
  if (startOver) startOver();
  if (Status s = scanBlocks(eachRecord, &agreed); s != Status::Ok) return s;
  return agreed ? Status::Ok : failed_ = Status::Corrupt;
}

}  // namespace paradox
