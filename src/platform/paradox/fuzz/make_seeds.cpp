// Writes the fuzzer's seeds in the input format of table_fuzzer.cpp: one per sample
// table, and tables the engine writes itself: one with a two-level index and a free list,
// damaged shapes that once found faults, shapes other programs leave (a file ended just
// after its last records, chain blocks without records), and one with memo, binary and graphic
// fields whose values lie in the leader, in shared blocks and in blocks of their own of its
// NAME.MB, and one of the time, timestamp, BCD and bytes fields of later Paradox versions;
// and inputs that damage the fuzzer's own table of a large index.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paradox/blob_file_test_support.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/table.h"

namespace fs = std::filesystem;

static void writeSeed(const fs::path& path, const std::vector<std::uint8_t>& db,
                      const std::vector<std::uint8_t>& px,
                      const std::vector<std::uint8_t>& mb = {}) {
  std::ofstream out(path, std::ios::binary);
  for (std::uint32_t n :
       {static_cast<std::uint32_t>(db.size()), static_cast<std::uint32_t>(px.size())}) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(n >> (8 * i)));
  }
  for (const auto* file : {&db, &px, &mb}) {
    out.write(reinterpret_cast<const char*>(file->data()),
              static_cast<std::streamsize>(file->size()));
  }
}

// A table the engine writes itself: `records` rows of a 200-byte name and a count, keyed
// on the name, of which the first `erased` are deleted again.
static bool ownTable(std::uint32_t records, int erased, std::vector<std::uint8_t>* db,
                     std::vector<std::uint8_t>* px) {
  using namespace paradox;
  MemoryFileSystem memory;
  if (Table::create(memory, "s", "T", {{"Name", kAlpha, 200}, {"Count", kShort, 2}}) != Status::Ok)
    return false;
  if (Table::addPrimaryKey(memory, "s", "T", 1) != Status::Ok) return false;
  std::unique_ptr<Table> table;
  if (Table::open(memory, "s", "T", Access::ReadWrite, &table) != Status::Ok) return false;
  std::vector<std::uint8_t> record(202, 0);
  for (std::uint32_t i = 0; i < records; ++i) {
    std::string name = "disc " + std::to_string(i * 7919 % 1000);
    std::fill(record.begin(), record.end(), 0);
    std::copy(name.begin(), name.end(), record.begin());
    encodeShort(static_cast<std::int16_t>(i), &record[200]);
    (void)table->insert(record.data());
  }
  for (int i = 0; i < erased && table->first() == Status::Ok; ++i) (void)table->erase();
  if (table->close() != Status::Ok) return false;
  return memory.getFile("s/T.DB", db) && memory.getFile("s/T.PX", px);
}

static void writeOwnTable(const fs::path& path) {
  std::vector<std::uint8_t> db, px;
  if (ownTable(170, 30, &db, &px)) writeSeed(path, db, px);
}

// Tables marked keyed whose header names no key field, beside indexes of several kinds:
// the engine once compared keys of no length through a null pointer on them.
static void writeKeyedWithoutKeyFields(const fs::path& directory) {
  std::vector<std::uint8_t> db, px;
  if (!ownTable(20, 0, &db, &px)) return;
  db[0x23] = db[0x24] = 0;
  std::vector<std::uint8_t> index = px;  // an index of no key fields either
  index[0x21] = index[0x22] = 0;
  index[0x00] = 6;
  index[0x01] = 0;
  writeSeed(directory / "keyed-no-key-fields", db, index);
  writeSeed(directory / "keyed-no-key-fields-no-index", db, {});
  writeSeed(directory / "keyed-no-key-fields-zero-index", db, std::vector<std::uint8_t>(404, 0));
  index.resize(47);
  writeSeed(directory / "keyed-no-key-fields-short-index", db, index);
}

static void writeBlobTable(const fs::path& path) {
  using namespace paradox;
  MemoryFileSystem memory;
  const std::vector<NewField> fields = {
      {"Name", kAlpha, 8}, {"Notes", kMemo, 20}, {"Data", kBinary, 10}, {"Picture", kGraphic, 10}};
  if (Table::create(memory, "s", "T", fields) != Status::Ok) return;
  if (Table::addPrimaryKey(memory, "s", "T", 1) != Status::Ok) return;
  std::unique_ptr<Table> table;
  if (Table::open(memory, "s", "T", Access::ReadWrite, &table) != Status::Ok) return;
  testing::BlobFileBuilder mb;
  const std::size_t lengths[] = {0, 5, 10, 11, 300, 2048, 2049, 6000};
  std::vector<std::uint8_t> record(48, 0);
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    std::fill(record.begin(), record.end(), 0);
    record[0] = static_cast<std::uint8_t>('a' + i);
    std::size_t offset = 8;
    for (std::size_t f = 1; f < fields.size(); ++f) {
      const std::string value(lengths[(i + f) % std::size(lengths)], static_cast<char>('A' + f));
      BlobPointer where;
      if (value.size() > static_cast<std::size_t>(fields[f].size - kBlobPointerSize)) {
        where = value.size() > 2048 ? mb.addOwn(value) : mb.addShared(value);
      }
      testing::putBlobField(&record[offset], fields[f].size, value, where);
      offset += fields[f].size;
    }
    (void)table->insert(record.data());
  }
  mb.addFree(1);
  (void)table->close();
  std::vector<std::uint8_t> db, px;
  memory.getFile("s/T.DB", &db);
  memory.getFile("s/T.PX", &px);
  writeSeed(path, db, px, mb.bytes());
}

// The engine's own table ended just after the records of its last block, as Paradox for
// DOS leaves its files.
static void writeCutAfterLastRecords(const fs::path& path) {
  std::vector<std::uint8_t> db, px;
  if (!ownTable(170, 30, &db, &px)) return;
  const std::size_t block = 1024u * db[0x05];
  if (db.size() < 0x800 + block) return;
  const std::size_t last = db.size() - block;
  const int used = static_cast<std::int16_t>(db[last + 4] | db[last + 5] << 8);
  const int recordSize = db[0] | db[1] << 8;
  db.resize(last + 6 + (used < 0 ? 0 : static_cast<std::size_t>(used + recordSize)));
  writeSeed(path, db, px);
}

// The engine's own table with chain blocks that hold no records, as pxlib leaves them
// after deleting rows: the first block and a later one.
static void writeEmptyChainBlocks(const fs::path& path) {
  std::vector<std::uint8_t> db, px;
  if (!ownTable(170, 30, &db, &px)) return;
  const std::size_t block = 1024u * db[0x05];
  const int recordSize = db[0] | db[1] << 8;
  std::uint32_t records =
      db[6] | db[7] << 8 | db[8] << 16 | static_cast<std::uint32_t>(db[9]) << 24;
  int place = 0;
  for (std::size_t n = db[0x0E] | db[0x0F] << 8; n != 0 && 0x800 + n * block <= db.size();
       ++place) {
    std::uint8_t* image = &db[0x800 + (n - 1) * block];
    if (place == 0 || place == 3) {
      records -= static_cast<std::int16_t>(image[4] | image[5] << 8) / recordSize + 1;
      image[4] = static_cast<std::uint8_t>(-recordSize);
      image[5] = static_cast<std::uint8_t>(-recordSize >> 8);
    }
    n = image[0] | image[1] << 8;
  }
  for (int i = 0; i < 4; ++i) db[6 + i] = static_cast<std::uint8_t>(records >> (8 * i));
  writeSeed(path, db, px);
}

// A table of the field types later Paradox versions added: time, timestamp, a BCD field
// (written as an A17, then its type and decimals set as Paradox writes them) and bytes.
static void writeLaterTypes(const fs::path& path) {
  using namespace paradox;
  MemoryFileSystem memory;
  const std::vector<NewField> fields = {{"Name", kAlpha, 8},
                                        {"When", kTime, 4},
                                        {"Stamp", kTimestamp, 8},
                                        {"Amount", kAlpha, kBcdSize},
                                        {"Raw", kBytes, 6}};
  if (Table::create(memory, "s", "T", fields) != Status::Ok) return;
  if (Table::addPrimaryKey(memory, "s", "T", 1) != Status::Ok) return;
  std::unique_ptr<Table> table;
  if (Table::open(memory, "s", "T", Access::ReadWrite, &table) != Status::Ok) return;
  std::vector<std::uint8_t> record(43, 0);
  for (int i = 0; i < 5; ++i) {
    std::fill(record.begin(), record.end(), 0);
    record[0] = static_cast<std::uint8_t>('a' + i);
    encodeLong(i * 12345678, &record[8]);
    encodeDouble(728783.0 * kMillisecondsPerDay + i, &record[12]);
    record[20] = static_cast<std::uint8_t>((i % 2 ? 0x40 : 0xC0) | 2);  // 0.12 and -0.12
    if (i % 2) std::fill(&record[21], &record[20 + kBcdSize], 0xFF);
    record[20 + kBcdSize - 1] = static_cast<std::uint8_t>(i % 2 ? 0xED : 0x12);
    record[37 + i] = static_cast<std::uint8_t>(0xF0 + i);
    (void)table->insert(record.data());
  }
  (void)table->close();
  std::vector<std::uint8_t> db, px;
  memory.getFile("s/T.DB", &db);
  memory.getFile("s/T.PX", &px);
  if (db.size() < 0x80) return;
  db[0x78 + 6] = kBcd;
  db[0x78 + 7] = 2;
  writeSeed(path, db, px);
}

// Inputs of the fuzzer's other form: edits of the index of its own large table, none (the
// index as made) and a few bytes turned over in its leaves.
static void writeLargeIndexEdits(const fs::path& directory) {
  std::ofstream(directory / "large-index-as-made", std::ios::binary) << 'L';
  std::ofstream edits(directory / "large-index-edits", std::ios::binary);
  edits << 'L';
  for (std::uint32_t place : {40000u, 52000u, 61000u}) {
    for (int i = 0; i < 3; ++i) edits.put(static_cast<char>(place >> (8 * i)));
    edits.put(static_cast<char>(0x01));
  }
}

static std::vector<std::uint8_t> slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds SAMPLE_DIR OUT_DIR\n");
    return 2;
  }
  fs::create_directories(argv[2]);
  writeOwnTable(fs::path(argv[2]) / "own-two-level");
  writeKeyedWithoutKeyFields(argv[2]);
  writeBlobTable(fs::path(argv[2]) / "own-blobs");
  writeCutAfterLastRecords(fs::path(argv[2]) / "own-cut-after-last-records");
  writeEmptyChainBlocks(fs::path(argv[2]) / "own-empty-chain-blocks");
  writeLaterTypes(fs::path(argv[2]) / "own-later-types");
  writeLargeIndexEdits(argv[2]);
  for (const auto& entry : fs::directory_iterator(argv[1])) {
    std::string ext = entry.path().extension().string();
    if (ext != ".DB" && ext != ".db") continue;
    fs::path px = entry.path();
    px.replace_extension(ext == ".DB" ? ".PX" : ".px");
    writeSeed(fs::path(argv[2]) / entry.path().filename(), slurp(entry.path()),
              fs::exists(px) ? slurp(px) : std::vector<std::uint8_t>());
  }
  return 0;
}
