// libFuzzer target: an arbitrary NAME.DB / NAME.PX / NAME.MB family is opened, its whole
// index checked, and walked for reading, every blob field's value read from NAME.MB, then
// opened for writing, changed (the first change checking the whole index), saved and
// checked. Whatever the bytes, the engine must answer with a status: no crash, no hang, no
// read outside the files.
//
// Input: two 4-byte little-endian lengths d and p, then d bytes of the .DB file, p bytes
// of the .PX file, and the rest, the .MB file (each file is left out when it has no bytes).
//
// An input that starts with 'L' damages instead a table of the engine's own whose index is
// too large for the open to read whole (more than any input could hold), so that the check
// of the whole index, which the open leaves for later, meets every kind of damage: the
// rest is edits of its index file, four bytes each, a 3-byte little-endian place (taken
// modulo the file's length) and a byte turned over there.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paradox/blob_file.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/table.h"

namespace {

using namespace paradox;

void readBlobs(BlobFile* blobs, const Table& table, const std::vector<std::uint8_t>& record) {
  if (blobs == nullptr) return;
  std::vector<std::uint8_t> value;
  std::string problem;
  for (const Field& f : table.fields()) {
    if (!isBlobType(f.type)) continue;
    BlobPointer pointer = blobPointerOf(record.data() + f.offset, f.size);
    if (!blobInLeader(pointer, f.size)) (void)blobs->read(pointer, &value, &problem);
  }
}

// A scan in file order, as the purge makes, before any walk has read a block.
void scan(Table& table) {
  std::size_t records = 0;
  (void)table.scanInFileOrder([&](const std::uint8_t*) { return ++records < 1000000; },
                              [&] { records = 0; });
}

void walk(Table& table, BlobFile* blobs) {
  scan(table);
  std::string problem;
  (void)table.check(&problem);
  std::vector<std::uint8_t> record(table.recordSize());
  std::vector<std::uint8_t> last;
  int steps = 0;
  for (Status s = table.first(); s == Status::Ok && steps < 100000; s = table.next(), ++steps) {
    if (table.read(record.data()) != Status::Ok) break;
    readBlobs(blobs, table, record);
    std::uint32_t position = 0;
    (void)table.position(&position);
    last = record;
  }
  if (!last.empty()) {
    (void)table.searchKey(last.data(), 1, false);
    (void)table.searchKey(last.data(), 1, true);
    (void)table.searchField(last.data(), static_cast<int>(table.fields().size()) - 1, false);
  }
}

void change(Table& table) {
  std::vector<std::uint8_t> record(table.recordSize(), 0x41);
  (void)table.insert(record.data());
  record[0] = 0x80;
  (void)table.insert(record.data());
  if (table.first() == Status::Ok) {
    std::vector<std::uint8_t> current(table.recordSize());
    if (table.read(current.data()) == Status::Ok) {
      current[current.size() - 1] ^= 1;
      (void)table.update(current.data());
    }
    (void)table.erase();
  }
  scan(table);  // the changes not yet saved
  (void)table.save();
}

// The table of the engine's own with a large index: 3,000 rows keyed on a 200-byte name,
// eight index entries a block, an index of three levels and dozens of blocks. Made once.
struct LargeIndexTable {
  std::vector<std::uint8_t> db;
  std::vector<std::uint8_t> px;
};

const LargeIndexTable& largeIndexTable() {
  static const LargeIndexTable made = [] {
    LargeIndexTable t;
    MemoryFileSystem fs;
    std::unique_ptr<Table> table;
    if (Table::create(fs, "f", "L", {{"Name", kAlpha, 200}, {"Count", kShort, 2}}) != Status::Ok ||
        Table::addPrimaryKey(fs, "f", "L", 1) != Status::Ok ||
        Table::open(fs, "f", "L", Access::ReadWrite, &table) != Status::Ok)
      return t;
    std::vector<std::uint8_t> record(202, 0);
    for (std::uint32_t i = 0; i < 3000; ++i) {
      const std::string name = "disc " + std::to_string(i * 7919 % 3000);
      std::fill(record.begin(), record.end(), 0);
      std::copy(name.begin(), name.end(), record.begin());
      encodeShort(static_cast<std::int16_t>(i), &record[200]);
      (void)table->insert(record.data());
    }
    (void)table->close();
    fs.getFile("f/L.DB", &t.db);
    fs.getFile("f/L.PX", &t.px);
    return t;
  }();
  return made;
}

// The index of the large table damaged by `edits`, the index newer than the data (as a
// damage after the last save leaves it): checked, looked up in and walked part way for
// reading, then changed, which checks it before the change, and saved.
void damageLargeIndex(const std::uint8_t* edits, std::size_t size) {
  const LargeIndexTable& large = largeIndexTable();
  if (large.px.empty()) return;
  std::vector<std::uint8_t> px = large.px;
  for (std::size_t at = 0; at + 4 <= size && at < 4 * 64; at += 4) {
    const std::uint32_t place = edits[at] | edits[at + 1] << 8 | edits[at + 2] << 16;
    px[place % px.size()] ^= edits[at + 3];
  }
  MemoryFileSystem fs;
  fs.putFile("f/L.DB", large.db);
  fs.putFile("f/L.PX", px);
  std::vector<std::uint8_t> record(202, 0);
  {
    std::unique_ptr<Table> table;
    if (Table::open(fs, "f", "L", Access::ReadOnly, &table) == Status::Ok) {
      (void)table->checkIndex();
      (void)table->searchKey(record.data(), 1, false);
      int steps = 0;
      for (Status s = table->first(); s == Status::Ok && steps < 50; s = table->next(), ++steps)
        (void)table->read(record.data());
    }
  }
  std::unique_ptr<Table> table;
  if (Table::open(fs, "f", "L", Access::ReadWrite, &table) == Status::Ok) {
    std::fill(record.begin(), record.end(), 0x41);
    (void)table->insert(record.data());
    (void)table->erase();
    (void)table->close();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 1 && size <= (1u << 20) && data[0] == 'L') {
    damageLargeIndex(data + 1, size - 1);
    return 0;
  }
  if (size < 8 || size > (1u << 20)) return 0;
  std::uint32_t dbLength = 0, pxLength = 0;
  std::memcpy(&dbLength, data, 4);
  std::memcpy(&pxLength, data + 4, 4);
  const std::size_t rest = size - 8;
  dbLength = static_cast<std::uint32_t>(dbLength % (rest + 1));
  pxLength = static_cast<std::uint32_t>(pxLength % (rest - dbLength + 1));
  const std::uint8_t* db = data + 8;
  const std::uint8_t* px = db + dbLength;
  const std::uint8_t* mb = px + pxLength;
  const std::size_t mbLength = rest - dbLength - pxLength;

  MemoryFileSystem fs;
  fs.putFile("f/T.DB", std::vector<std::uint8_t>(db, db + dbLength));
  if (pxLength > 0) fs.putFile("f/T.PX", std::vector<std::uint8_t>(px, px + pxLength));
  if (mbLength > 0) fs.putFile("f/T.MB", std::vector<std::uint8_t>(mb, mb + mbLength));
  std::unique_ptr<BlobFile> blobs;
  std::string problem;
  (void)BlobFile::open(fs, "f", "T.DB", &blobs, &problem);
  {
    std::unique_ptr<Table> table;
    if (Table::open(fs, "f", "T", Access::ReadOnly, &table) == Status::Ok) {
      (void)table->checkIndex();
      walk(*table, blobs.get());
    }
  }
  std::unique_ptr<Table> table;
  if (Table::open(fs, "f", "T", Access::ReadWrite, &table) == Status::Ok) {
    change(*table);
    (void)table->close();
    table.reset();
    if (Table::open(fs, "f", "T", Access::ReadOnly, &table) == Status::Ok) {
      (void)table->checkIndex();
      walk(*table, blobs.get());
    }
  }
  return 0;
}
