// libFuzzer target: an arbitrary NAME.DB / NAME.PX / NAME.MB family is opened, its whole
// index checked, and walked for reading, every blob field's value read from NAME.MB, then
// opened for writing, changed (the first change checking the whole index), saved and
// checked. Whatever the bytes, the engine must answer with a status: no crash, no hang, no
// read outside the files.
//
// Input: two 4-byte little-endian lengths d and p, then d bytes of the .DB file, p bytes
// of the .PX file, and the rest, the .MB file (each file is left out when it has no bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
