// Shared pieces of the engine's tests: the three table shapes of the catalogue, record
// images built from plain values, and a model of a table's content to compare with.
#ifndef TUNEBOX_PLATFORM_PARADOX_TABLE_TEST_SUPPORT_H_
#define TUNEBOX_PLATFORM_PARADOX_TABLE_TEST_SUPPORT_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/paradox/block_index.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/header.h"
#include "platform/paradox/table.h"

namespace paradox::testing {

struct Shape {
  const char* name;
  std::vector<NewField> fields;
  int keyFields;
};

inline Shape discShape() {
  return {"DISC",
          {{"Disc ID", kNumber, 8},
           {"Artist", kAlpha, 80},
           {"Title", kAlpha, 80},
           {"Tracks", kShort, 2},
           {"Min", kShort, 2},
           {"Sec", kShort, 2},
           {"Entry Date", kDate, 4}},
          1};
}
inline Shape trackShape() {
  return {"TRACK",
          {{"Disc ID", kNumber, 8},
           {"Track ID", kNumber, 8},
           {"Title", kAlpha, 80},
           {"Min", kShort, 2},
           {"Sec", kShort, 2},
           {"Sec100", kShort, 2}},
          2};
}
inline Shape printShape() {
  return {"PRINT",
          {{"Artist", kAlpha, 80},
           {"Title", kAlpha, 80},
           {"Disc ID", kNumber, 8},
           {"Tracks", kShort, 2},
           {"Min", kShort, 2},
           {"Sec", kShort, 2},
           {"Entry Date", kDate, 4}},
          3};
}

inline int recordSizeOf(const Shape& shape) {
  int size = 0;
  for (const auto& f : shape.fields) size += f.size;
  return size;
}

// A record of `shape` whose fields are derived from `seed` (and `seed2` for a second key
// field), so that every key is distinct and every type carries a value.
inline std::vector<std::uint8_t> makeRecord(const Shape& shape, std::uint32_t seed,
                                            std::uint32_t seed2 = 0) {
  std::vector<std::uint8_t> record(recordSizeOf(shape), 0);
  std::size_t offset = 0;
  int numberIndex = 0;
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    const NewField& f = shape.fields[i];
    std::uint8_t* p = record.data() + offset;
    switch (f.type) {
      case kNumber:
        encodeDouble(numberIndex++ == 0 ? static_cast<double>(seed) : static_cast<double>(seed2),
                     p);
        break;
      case kAlpha: {
        std::string text = (i == 0 ? "Artist " : "Text ") + std::to_string(seed % 977) + "/" +
                           std::to_string(seed);
        std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), f.size));
        break;
      }
      case kShort:
        encodeShort(static_cast<std::int16_t>(seed % 60 + i), p);
        break;
      case kDate:
        encodeLong(static_cast<std::int32_t>(728000 + seed % 5000), p);
        break;
      default:
        break;
    }
    offset += f.size;
  }
  return record;
}

inline std::string keyOf(const Shape& shape, const std::vector<std::uint8_t>& record) {
  int length = 0;
  for (int i = 0; i < shape.keyFields; ++i) length += shape.fields[i].size;
  return std::string(reinterpret_cast<const char*>(record.data()), length);
}

using Model = std::map<std::string, std::vector<std::uint8_t>>;

inline Status createKeyed(FileSystem& fs, const std::string& dir, const Shape& shape) {
  Status s = Table::create(fs, dir, shape.name, shape.fields);
  if (s != Status::Ok) return s;
  return Table::addPrimaryKey(fs, dir, shape.name, shape.keyFields);
}

// Every record of the table in walking order.
inline std::vector<std::vector<std::uint8_t>> readAll(Table& table) {
  std::vector<std::vector<std::uint8_t>> records;
  if (table.first() != Status::Ok) return records;
  do {
    std::vector<std::uint8_t> record(table.recordSize());
    if (table.read(record.data()) != Status::Ok) break;
    records.push_back(std::move(record));
  } while (table.next() == Status::Ok);
  return records;
}

inline bool matchesModel(Table& table, const Model& model) {
  auto records = readAll(table);
  if (records.size() != model.size() || table.recordCount() != model.size()) return false;
  std::size_t i = 0;
  for (const auto& [key, record] : model) {
    if (records[i++] != record) return false;
  }
  return true;
}

// A leaf of an index file in the middle of the key order, found as the engine reads the
// file, and where its entries lie in it, for tests that damage one the run never reads.
struct IndexLeaf {
  std::uint16_t number = 0;
  std::size_t offset = 0;   // of the block in the file; its entries start 6 bytes on
  std::size_t entries = 0;
  std::size_t keyLength = 0;  // an entry is the key and 6 bytes more
};
inline IndexLeaf leafInTheMiddle(const std::vector<std::uint8_t>& db,
                                 const std::vector<std::uint8_t>& px) {
  IndexLeaf leaf;
  DbHeader dbHeader;
  PxHeader pxHeader;
  if (parseDbHeader(db, db.size(), &dbHeader) != Status::Ok ||
      parsePxHeader(px, px.size(), dbHeader, &pxHeader) != Status::Ok || pxHeader.levels < 2)
    return leaf;
  BlockIndex index;
  index.reset(dbHeader.keyLength, pxHeader.blockSize, dbHeader.fileBlocks);
  auto readBlock = [&](std::uint16_t n) -> const std::uint8_t* {
    return px.data() + pxHeader.headerSize + static_cast<std::size_t>(n - 1) * pxHeader.blockSize;
  };
  std::string problem;
  if (!index.load(pxHeader.root, pxHeader.levels, pxHeader.fileBlocks, pxHeader.firstFree,
                  pxHeader.firstBlock, dbHeader.fileBlocks, readBlock, &problem))
    return leaf;
  // Down the middle entry of each upper level.
  std::uint16_t n = pxHeader.root;
  while (index.nodeAt(n).level > 1) n = index.nodeAt(n).children[index.nodeAt(n).size() / 2];
  leaf.number = n;
  leaf.offset = pxHeader.headerSize + static_cast<std::size_t>(n - 1) * pxHeader.blockSize;
  leaf.entries = index.nodeAt(n).size();
  leaf.keyLength = dbHeader.keyLength;
  return leaf;
}

}  // namespace paradox::testing

#endif  // TUNEBOX_PLATFORM_PARADOX_TABLE_TEST_SUPPORT_H_
