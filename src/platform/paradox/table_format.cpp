#include "platform/paradox/table_format.h"

#include "platform/paradox/codec.h"
#include "platform/paradox/format.h"

namespace paradox {
namespace {

class TableFileFormat final : public FileFormat {
 public:
  std::uint16_t blockLimit() const override { return format::kBlockNumberLimit; }
  std::uint64_t blockOffset(const PageLayout& layout, std::uint16_t number) const override {
    return format::blockOffset(layout.headerSize, layout.blockSize, number);
  }
  std::uint64_t fileLength(const PageLayout& layout, std::uint16_t blocks) const override {
    return format::fileLength(layout.headerSize, layout.blockSize, blocks);
  }
  std::size_t blockHeaderSize() const override { return format::kBlockHeaderSize; }
  std::size_t usedBytes(const std::uint8_t* block, std::size_t size,
                        int recordSize) const override {
    return format::usedBytes(block, size, recordSize);
  }
  std::size_t headerWordsSize() const override { return format::kFixedPart; }
  std::uint32_t generationOffset() const override { return format::at::kGeneration; }
  Binding bindingOf(PageFile file, const std::uint8_t* header) const override {
    Binding words;
    words.generation = getLe32(header + format::at::kGeneration);
    words.blocks = getLe16(header + format::at::kFileBlocks);
    words.stamp = header[file == PageFile::Data ? format::at::kStamp : format::at::kIndexDbStamp];
    return words;
  }
};

}  // namespace

const FileFormat& tableFileFormat() {
  static const TableFileFormat format;
  return format;
}

}  // namespace paradox
