// libFuzzer target: an arbitrary NAME.DB / NAME.PX pair is opened and walked for reading,
// then opened for writing, changed, saved and checked. Whatever the bytes, the engine
// must answer with a status: no crash, no hang, no read outside the files.
//
// Input: a 4-byte little-endian length n, then n bytes of the .DB file, then the .PX file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/table.h"

namespace {

using namespace paradox;

void walk(Table& table) {
  std::string problem;
  (void)table.check(&problem);
  std::vector<std::uint8_t> record(table.recordSize());
  std::vector<std::uint8_t> last;
  int steps = 0;
  for (Status s = table.first(); s == Status::Ok && steps < 100000; s = table.next(), ++steps) {
    if (table.read(record.data()) != Status::Ok) break;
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
  (void)table.save();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  std::uint32_t dbLength = 0;
  std::memcpy(&dbLength, data, 4);
  dbLength = static_cast<std::uint32_t>(dbLength % (size - 3));
  const std::uint8_t* db = data + 4;
  const std::uint8_t* px = db + dbLength;
  std::size_t pxLength = size - 4 - dbLength;

  MemoryFileSystem fs;
  fs.putFile("f/T.DB", std::vector<std::uint8_t>(db, db + dbLength));
  if (pxLength > 0) fs.putFile("f/T.PX", std::vector<std::uint8_t>(px, px + pxLength));
  {
    std::unique_ptr<Table> table;
    if (Table::open(fs, "f", "T", Access::ReadOnly, &table) == Status::Ok) walk(*table);
  }
  std::unique_ptr<Table> table;
  if (Table::open(fs, "f", "T", Access::ReadWrite, &table) == Status::Ok) {
    change(*table);
    (void)table->close();
    table.reset();
    if (Table::open(fs, "f", "T", Access::ReadOnly, &table) == Status::Ok) walk(*table);
  }
  return 0;
}
