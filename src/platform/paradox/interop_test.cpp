// pxlib, an independent reader, on the tables the engine writes, and the engine on real
// Borland tables compared with what pxlib reads from them. pxlib only ever sees copies.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/paradox/blob_file.h"
#include "platform/paradox/blob_file_test_support.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/record_sort.h"
#include "platform/paradox/table.h"
#include "platform/paradox/table_test_support.h"
#include "test_data.h"

namespace paradox {
// pxlib does not free all it allocates (index entries among them); that is not ours to find.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpx.so\n"; }

namespace {

namespace fs = std::filesystem;
using testing::Model;
using testing::Shape;

void quiet(pxdoc_t*, int, const char*, void* errors) { ++*static_cast<int*>(errors); }

std::string scratchDirectory() {
  char pattern[] = "/tmp/tunebox-interop-XXXXXX";
  return mkdtemp(pattern) != nullptr ? pattern : "";
}

// A copy of the family of `name` from `from` in a fresh directory, writable by pxlib.
std::string copyFamily(const std::string& from, const std::string& name) {
  std::string to = scratchDirectory();
  for (const auto& entry : fs::directory_iterator(from)) {
    std::string file = entry.path().filename().string();
    std::string upper = file;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string wanted = name;
    for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == wanted + ".DB" || upper == wanted + ".PX" || upper == wanted + ".MB") {
      fs::copy_file(entry.path(), to + "/" + file);
      fs::permissions(to + "/" + file, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  return to;
}

struct PxRecord {
  std::vector<std::uint8_t> bytes;
  int block;
};

// Every record of a file as pxlib walks it, with the block each lies in.
bool pxlibRecords(const std::string& path, std::vector<PxRecord>* records,
                  pxdoc_t** keep = nullptr) {
  static int errors = 0;
  pxdoc_t* doc = PX_new3(quiet, nullptr, nullptr, nullptr, &errors);
  if (PX_open_file(doc, path.c_str()) < 0) {
    PX_delete(doc);
    return false;
  }
  int count = PX_get_num_records(doc);
  int size = PX_get_recordsize(doc);
  for (int i = 0; i < count; ++i) {
    PxRecord record;
    record.bytes.resize(size);
    int deleted = 0;
    pxdatablockinfo_t info{};
    if (PX_get_record2(doc, i, reinterpret_cast<char*>(record.bytes.data()), &deleted, &info) ==
        nullptr) {
      PX_close(doc);
      PX_delete(doc);
      return false;
    }
    record.block = info.number;
    records->push_back(std::move(record));
  }
  if (keep != nullptr) {
    *keep = doc;
  } else {
    PX_close(doc);
    PX_delete(doc);
  }
  return true;
}

struct InteropCase {
  Shape (*shape)();
  int rows;
  // Loaded as the printout loads PRINT: sorted in bounded memory, then inserted in key
  // order, each block filled once; nothing deleted.
  bool loadedInKeyOrder = false;
};

class WrittenTablesTest : public ::testing::TestWithParam<InteropCase> {
 protected:
  void TearDown() override {
    for (const auto& dir : cleanup_) fs::remove_all(dir);
  }
  std::vector<std::string> cleanup_;
};

TEST_P(WrittenTablesTest, ReadBackThroughPxlibInKeyOrderWithTheirIndex) {
  const Shape shape = GetParam().shape();
  const int rows = GetParam().rows;
  std::string dir = scratchDirectory();
  cleanup_.push_back(dir);
  ASSERT_EQ(testing::createKeyed(posixFileSystem(), dir, shape), Status::Ok);
  std::unique_ptr<Table> table;
  ASSERT_EQ(Table::open(posixFileSystem(), dir, shape.name, Access::ReadWrite, &table), Status::Ok);
  Model model;
  std::mt19937 random(3);
  if (GetParam().loadedInKeyOrder) {
    RecordSort sort(posixFileSystem(), dir + "/" + shape.name + ".SRT",
                    {table->recordSize(), table->header().keyLength}, 256 << 10);
    for (int i = 0; i < rows; ++i) {
      auto record = testing::makeRecord(shape, static_cast<std::uint32_t>(i) * 7919 % 100000);
      ASSERT_EQ(sort.add(record.data()), Status::Ok);
      model[testing::keyOf(shape, record)] = record;
    }
    EXPECT_GT(sort.runsWritten(), 1u);
    ASSERT_EQ(sort.drain([&](const std::uint8_t* record) { return table->insert(record); }),
              Status::Ok);
  }
  for (int i = 0; i < rows && !GetParam().loadedInKeyOrder; ++i) {
    auto record = testing::makeRecord(shape, random() % 100000, random() % 12);
    if (table->insert(record.data()) == Status::Ok) model[testing::keyOf(shape, record)] = record;
    if (i % 1000 == 999) {
      ASSERT_EQ(table->save(), Status::Ok);
    }
  }
  // Some deletes leave partly filled blocks and a free list.
  for (int i = 0; i < rows / 5 && !GetParam().loadedInKeyOrder; ++i) {
    ASSERT_EQ(table->first(), Status::Ok);
    auto record = testing::makeRecord(shape, random() % 100000, 0);
    if (table->searchKey(record.data(), 1, false) != Status::Ok) continue;
    std::vector<std::uint8_t> found(record.size());
    ASSERT_EQ(table->read(found.data()), Status::Ok);
    ASSERT_EQ(table->erase(), Status::Ok);
    model.erase(testing::keyOf(shape, found));
  }
  const std::size_t perBlock = static_cast<std::size_t>(table->header().recordsPerBlock());
  ASSERT_EQ(table->close(), Status::Ok);
  table.reset();

  std::string copy = copyFamily(dir, shape.name);
  cleanup_.push_back(copy);
  std::vector<PxRecord> records;
  pxdoc_t* doc = nullptr;
  ASSERT_TRUE(pxlibRecords(copy + "/" + shape.name + ".DB", &records, &doc));
  // Field names, types and sizes.
  ASSERT_EQ(PX_get_num_fields(doc), static_cast<int>(shape.fields.size()));
  pxfield_t* fields = PX_get_fields(doc);
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    EXPECT_STREQ(fields[i].px_fname, shape.fields[i].name.c_str());
    EXPECT_EQ(fields[i].px_ftype, shape.fields[i].type);
    EXPECT_EQ(fields[i].px_flen, shape.fields[i].size);
  }
  // The records, in key order, byte for byte; pxlib's own decoding of the values.
  ASSERT_EQ(records.size(), model.size());
  std::size_t i = 0;
  for (const auto& [key, record] : model) {
    ASSERT_EQ(records[i].bytes, record) << i;
    double number = 0;
    ASSERT_EQ(
        PX_get_data_double(doc,
                           reinterpret_cast<char*>(records[i].bytes.data() +
                                                   (shape.fields[0].type == kNumber ? 0 : 160)),
                           8, &number),
        1);
    EXPECT_EQ(number, decodeDouble(record.data() + (shape.fields[0].type == kNumber ? 0 : 160)));
    ++i;
  }
  // The index: pxlib reads every entry; the leaves are one per data block, in chain order.
  static int errors = 0;
  pxdoc_t* index = PX_new3(quiet, nullptr, nullptr, nullptr, &errors);
  ASSERT_GE(PX_open_file(index, (copy + "/" + shape.name + ".PX").c_str()), 0);
  int entries = PX_get_num_records(index);
  int entrySize = PX_get_recordsize(index);
  int keyLength = entrySize - 6;
  std::vector<std::vector<std::uint8_t>> indexRecords;
  for (int e = 0; e < entries; ++e) {
    std::vector<std::uint8_t> entry(entrySize);
    ASSERT_NE(PX_get_record(index, e, reinterpret_cast<char*>(entry.data())), nullptr);
    indexRecords.push_back(entry);
  }
  struct Leaf {
    int block, count;
    std::vector<std::uint8_t> key;
  };
  std::vector<Leaf> blocks;
  for (const auto& r : records) {
    if (blocks.empty() || blocks.back().block != r.block) {
      blocks.push_back(
          {r.block, 0, std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + keyLength)});
    }
    ++blocks.back().count;
  }
  ASSERT_LE(blocks.size(), indexRecords.size());
  if (GetParam().loadedInKeyOrder) {
    EXPECT_EQ(blocks.size(), (records.size() + perBlock - 1) / perBlock) << "every block full";
  }
  std::size_t leaves = indexRecords.size() - blocks.size();
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const auto& entry = indexRecords[leaves + b];
    EXPECT_EQ(std::vector<std::uint8_t>(entry.begin(), entry.begin() + keyLength), blocks[b].key);
    EXPECT_EQ(decodeShort(&entry[keyLength]), blocks[b].block);
    EXPECT_EQ(decodeShort(&entry[keyLength + 2]), blocks[b].count);
  }
  if (rows > 1000) {
    EXPECT_GT(indexRecords.size(), blocks.size()) << "a multi-level index";
  }
  // pxlib attaches an index of up to two levels and checks its counts against the table.
  if (static_cast<unsigned char>(index->px_head->px_numindexlevels) <= 2 && !records.empty()) {
    ASSERT_EQ(PX_read_primary_index(index), 0);
    EXPECT_EQ(PX_add_primary_index(doc, index), 0);
    std::vector<std::uint8_t> first(PX_get_recordsize(doc));
    ASSERT_NE(PX_get_record(doc, 0, reinterpret_cast<char*>(first.data())), nullptr);
    EXPECT_EQ(first, model.begin()->second);
    PX_close(doc);
    PX_delete(doc);
    PX_close(index);
    PX_delete(index);
  } else {
    PX_close(index);
    PX_delete(index);
    PX_close(doc);
    PX_delete(doc);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WrittenTablesTest,
    ::testing::Values(InteropCase{testing::discShape, 0}, InteropCase{testing::discShape, 1},
                      InteropCase{testing::discShape, 5000}, InteropCase{testing::trackShape, 0},
                      InteropCase{testing::trackShape, 1}, InteropCase{testing::trackShape, 8000},
                      InteropCase{testing::printShape, 0}, InteropCase{testing::printShape, 1},
                      InteropCase{testing::printShape, 3000},
                      InteropCase{testing::printShape, 10000, true}));

// A table with memo, formatted memo, binary and graphic fields and its NAME.MB: pxlib
// reads each value from the same place as the engine, the same bytes and length.
TEST(BlobTablesTest, PxlibReadsEveryValueAsTheEngineDoes) {
  const std::string dir = scratchDirectory();
  const Shape shape{"NOTES",
                    {{"Name", kAlpha, 12},
                     {"Notes", kMemo, 30},
                     {"Styled", kFormattedMemo, 11},
                     {"Data", kBinary, 10},
                     {"Picture", kGraphic, 10}},
                    1};
  ASSERT_EQ(testing::createKeyed(posixFileSystem(), dir, shape), Status::Ok);
  testing::BlobFileBuilder mb;
  auto longText = [](std::size_t n, char seed) {
    std::string text;
    while (text.size() < n) text += std::string(1, seed) + " line of notes\r\n";
    text.resize(n);
    return text;
  };
  // Each row's values: empty, within the leader, at its edge, one past it, shared, own.
  const std::vector<std::vector<std::string>> rows = {
      {"a blank", "", "", "", ""},
      {"b leader", "short note", "x", "", ""},
      {"c edge", longText(20, 'c'), longText(1, 'C'), std::string(5, '\x01'), ""},
      {"d shared", longText(21, 'd'), longText(300, 'D'), std::string(40, '\x02'),
       std::string(700, '\x03')},
      {"e own", longText(9000, 'e'), longText(2049, 'E'), std::string(5000, '\x04'),
       std::string(4097, '\x05')},
      {"f shared", longText(2048, 'f'), longText(17, 'F'), std::string(16, '\x06'),
       std::string(33, '\x07')},
  };
  std::unique_ptr<Table> table;
  ASSERT_EQ(Table::open(posixFileSystem(), dir, shape.name, Access::ReadWrite, &table), Status::Ok);
  for (const auto& row : rows) {
    std::vector<std::uint8_t> record(testing::recordSizeOf(shape), 0);
    std::memcpy(record.data(), row[0].data(), row[0].size());
    std::size_t offset = 12;
    for (std::size_t f = 1; f < shape.fields.size(); ++f) {
      const int size = shape.fields[f].size;
      const std::string& value = row[f];
      BlobPointer where;
      if (value.size() > static_cast<std::size_t>(size - kBlobPointerSize)) {
        where = value.size() > 2048 ? mb.addOwn(value, 2) : mb.addShared(value, 2);
      }
      testing::putBlobField(record.data() + offset, size, value, where);
      offset += size;
    }
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  table.reset();
  {
    std::unique_ptr<File> file;
    ASSERT_EQ(posixFileSystem().open(dir + "/NOTES.MB", OpenMode::CreateTruncate, &file),
              IoResult::Ok);
    ASSERT_EQ(file->write(0, mb.bytes().data(), mb.bytes().size()), IoResult::Ok);
  }

  std::unique_ptr<BlobFile> blobs;
  std::string problem;
  ASSERT_EQ(BlobFile::open(posixFileSystem(), dir, "NOTES.DB", &blobs, &problem), Status::Ok)
      << problem;
  ASSERT_NE(blobs, nullptr);
  ASSERT_EQ(Table::open(posixFileSystem(), dir, shape.name, Access::ReadOnly, &table), Status::Ok);
  auto ours = testing::readAll(*table);

  const std::string copy = copyFamily(dir, shape.name);
  std::vector<PxRecord> theirs;
  pxdoc_t* doc = nullptr;
  ASSERT_TRUE(pxlibRecords(copy + "/NOTES.DB", &theirs, &doc));
  // pxlib's open of a blob file lists its blocks for later writes, and in the version
  // Debian ships that listing reads 12 bytes into a 9-byte head and smashes its stack. A
  // file whose length is no whole number of 4 KiB units makes it skip the listing, which
  // reading does not need: one byte more at the end, past every value.
  {
    std::FILE* mbCopy = std::fopen((copy + "/NOTES.MB").c_str(), "ab");
    ASSERT_NE(mbCopy, nullptr);
    std::fputc(0, mbCopy);
    std::fclose(mbCopy);
  }
  ASSERT_EQ(PX_set_blob_file(doc, (copy + "/NOTES.MB").c_str()), 0);
  ASSERT_EQ(theirs.size(), rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(ours[r], theirs[r].bytes);
    std::size_t offset = 12;
    for (std::size_t f = 1; f < shape.fields.size(); ++f) {
      SCOPED_TRACE(rows[r][0] + ", " + shape.fields[f].name);
      const int size = shape.fields[f].size;
      const std::uint8_t* field = ours[r].data() + offset;
      offset += size;
      BlobPointer pointer = blobPointerOf(field, size);
      std::string engine;
      if (blobInLeader(pointer, size)) {
        engine.assign(reinterpret_cast<const char*>(field), pointer.length);
      } else {
        std::vector<std::uint8_t> value;
        ASSERT_EQ(blobs->read(pointer, &value, &problem), Status::Ok) << problem;
        engine.assign(value.begin(), value.end());
      }
      EXPECT_EQ(engine, rows[r][f]);
      // pxlib counts a graphic without the 8 bytes that open it in NAME.MB.
      const bool graphic = shape.fields[f].type == kGraphic;
      int modification = 0, length = 0;
      char* value = nullptr;
      const char* data = reinterpret_cast<const char*>(field);
      int got = graphic ? PX_get_data_graphic(doc, data, size, &modification, &length, &value)
                        : PX_get_data_blob(doc, data, size, &modification, &length, &value);
      if (engine.empty()) {
        EXPECT_EQ(value, nullptr);
        continue;
      }
      ASSERT_EQ(got, 1);
      ASSERT_NE(value, nullptr);
      if (graphic) {
        EXPECT_EQ(length + 8, static_cast<int>(engine.size()));
      } else {
        EXPECT_EQ(std::string(value, static_cast<std::size_t>(length)), engine);
      }
      doc->free(doc, value);
    }
  }
  PX_close(doc);
  PX_delete(doc);
  fs::remove_all(copy);
  fs::remove_all(dir);
}

// The real tables: the engine reads each with the same fields and rows as pxlib.
TEST(SampleTablesTest, ReadThroughTheEngineAsPxlibReadsThem) {
  if (std::string missing = testdata::sampleTablesMissing(); !missing.empty())
    GTEST_SKIP() << missing;
  const std::string samples = testdata::sampleTables();
  int tables = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    std::string file = entry.path().filename().string();
    std::string ext = entry.path().extension().string();
    if (ext != ".DB" && ext != ".db") continue;
    std::string name = entry.path().stem().string();
    SCOPED_TRACE(file);
    std::unique_ptr<Table> table;
    ASSERT_EQ(Table::open(posixFileSystem(), samples, name, Access::ReadOnly, &table), Status::Ok);
    std::string problem;
    EXPECT_EQ(table->check(&problem), Status::Ok) << problem;
    std::string px = samples + "/" + name + (ext == ".DB" ? ".PX" : ".px");
    if (fs::exists(px) && table->header().sortOrder == 0) {
      EXPECT_FALSE(table->indexWasRebuilt()) << "Borland's own index is read as it is";
    }
    auto ours = testing::readAll(*table);
    std::string copy = copyFamily(samples, name);
    std::vector<PxRecord> theirs;
    ASSERT_TRUE(pxlibRecords(copy + "/" + file, &theirs));
    fs::remove_all(copy);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i].bytes) << i;
    ++tables;
  }
  EXPECT_GE(tables, 9);
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void putFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Shapes of tables that other programs leave, made from copies of tables: the engine reads
// each exactly as pxlib does, and a table opened for writing keeps every row.
class ForeignShapesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& dir : cleanup_) fs::remove_all(dir);
  }
  std::string scratch() {
    cleanup_.push_back(scratchDirectory());
    return cleanup_.back();
  }
  // A keyed table of `rows` rows made by the engine in a fresh directory.
  std::string ownTable(const Shape& shape, int rows, Model* model) {
    const std::string dir = scratch();
    EXPECT_EQ(testing::createKeyed(posixFileSystem(), dir, shape), Status::Ok);
    std::unique_ptr<Table> table;
    EXPECT_EQ(Table::open(posixFileSystem(), dir, shape.name, Access::ReadWrite, &table),
              Status::Ok);
    for (int i = 0; i < rows; ++i) {
      auto record = testing::makeRecord(shape, 10 + i, 1 + i % 3);
      EXPECT_EQ(table->insert(record.data()), Status::Ok);
      (*model)[testing::keyOf(shape, record)] = record;
    }
    EXPECT_EQ(table->close(), Status::Ok);
    return dir;
  }
  // The rows the engine walks, in key order, after a full check of the table.
  std::vector<std::vector<std::uint8_t>> engineRows(const std::string& dir, const std::string& name,
                                                    Status* opened) {
    std::unique_ptr<Table> table;
    *opened = Table::open(posixFileSystem(), dir, name, Access::ReadOnly, &table);
    if (*opened != Status::Ok) return {};
    std::string problem;
    EXPECT_EQ(table->check(&problem), Status::Ok) << problem;
    return testing::readAll(*table);
  }
  // The rows pxlib reads from a copy of the table.
  std::vector<std::vector<std::uint8_t>> pxlibRows(const std::string& dir,
                                                   const std::string& dbFile) {
    const std::string copy = copyFamily(dir, fs::path(dbFile).stem().string());
    cleanup_.push_back(copy);
    std::vector<PxRecord> records;
    EXPECT_TRUE(pxlibRecords(copy + "/" + dbFile, &records)) << dbFile;
    std::vector<std::vector<std::uint8_t>> rows;
    for (auto& r : records) rows.push_back(std::move(r.bytes));
    return rows;
  }
  // Opens the table for writing, adds `record` and closes it: the engine and pxlib then
  // read every row the table had and the new one.
  void expectWritableWithoutLoss(const std::string& dir, const std::string& name,
                                 const std::string& dbFile,
                                 std::vector<std::vector<std::uint8_t>> rows,
                                 const std::vector<std::uint8_t>& record, int keyLength) {
    std::unique_ptr<Table> table;
    ASSERT_EQ(Table::open(posixFileSystem(), dir, name, Access::ReadWrite, &table), Status::Ok);
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
    ASSERT_EQ(table->close(), Status::Ok);
    table.reset();
    rows.push_back(record);
    std::sort(rows.begin(), rows.end(), [keyLength](const auto& a, const auto& b) {
      return std::memcmp(a.data(), b.data(), keyLength) < 0;
    });
    Status opened = Status::Ok;
    EXPECT_EQ(engineRows(dir, name, &opened), rows);
    EXPECT_EQ(opened, Status::Ok);
    EXPECT_EQ(pxlibRows(dir, dbFile), rows);
  }

  std::vector<std::string> cleanup_;
};

// Paradox for DOS ends a data file inside its last block, somewhere after the block's last
// record. Such a file lacks nothing; one that ends inside the records is refused.
TEST_F(ForeignShapesTest, ADataFileEndingAfterItsLastRecordsReadsAsPxlibReadsIt) {
  const Shape shape = testing::trackShape();
  Model model;
  const std::string dir = ownTable(shape, 45, &model);
  const std::string db = dir + "/TRACK.DB";
  const auto whole = fileBytes(db);
  const std::size_t block = 1024u * whole[0x05];
  const std::size_t lastBlock = whole.size() - block;
  const std::size_t used =
      kBlockHeaderSize +
      (static_cast<std::int16_t>(whole[lastBlock + 4] | whole[lastBlock + 5] << 8) +
       recordSizeOf(shape));
  ASSERT_EQ(used, kBlockHeaderSize + 5u * recordSizeOf(shape)) << "45 rows: 40 + 5";
  struct Cut {
    const char* what;
    std::size_t length;
    bool readable;
  };
  const Cut cuts[] = {
      {"just after the last record", lastBlock + used, true},
      {"at the next kibibyte", lastBlock + 1024, true},
      {"inside the last record", lastBlock + used - 1, false},
      {"inside the last block's header", lastBlock + 4, false},
  };
  std::vector<std::vector<std::uint8_t>> rows;
  for (const auto& [key, record] : model) rows.push_back(record);
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.what);
    auto bytes = whole;
    bytes.resize(cut.length);
    putFileBytes(db, bytes);
    Status opened = Status::Ok;
    auto ours = engineRows(dir, "TRACK", &opened);
    if (!cut.readable) {
      EXPECT_EQ(opened, Status::Corrupt);
      continue;
    }
    ASSERT_EQ(opened, Status::Ok);
    EXPECT_EQ(ours, rows);
    EXPECT_EQ(pxlibRows(dir, "TRACK.DB"), rows);
  }
  putFileBytes(db, std::vector<std::uint8_t>(whole.begin(), whole.begin() + lastBlock + used));
  expectWritableWithoutLoss(dir, "TRACK", "TRACK.DB", rows, testing::makeRecord(shape, 500, 1), 16);
  EXPECT_EQ(fs::file_size(db), whole.size()) << "the last block is whole again";
}

// pxlib leaves a block whose rows it deleted in the chain, with the size word of an empty
// block; a table of one block whose rows were all deleted looks the same. The index beside
// them still counts the rows that went. pxlib itself reads such a size word as unsigned and
// walks the block's stale bytes as hundreds of rows, so it reads the table back once the
// engine has written it.
TEST_F(ForeignShapesTest, ChainBlocksWithoutRecordsReadAsPxlibReadsThem) {
  const Shape shape = testing::trackShape();
  const int recordSize = recordSizeOf(shape);
  struct Emptied {
    const char* what;
    int rows;
    std::vector<int> blocks;  // by place in the chain, from 0
  };
  const Emptied cases[] = {
      {"a middle block", 120, {1}}, {"the first block", 120, {0}}, {"the last block", 120, {2}},
      {"two blocks", 160, {1, 2}},  {"the only block", 10, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    const std::string dir = ownTable(shape, c.rows, &model);
    const std::string db = dir + "/TRACK.DB";
    auto bytes = fileBytes(db);
    const std::size_t block = 1024u * bytes[0x05];
    std::uint32_t removed = 0;
    int place = 0;
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::uint16_t n = getLe16(&bytes[0x0E]); n != 0; ++place) {
      std::uint8_t* image = &bytes[0x800 + (n - 1) * block];
      const int records = static_cast<std::int16_t>(getLe16(image + 4)) / recordSize + 1;
      if (std::find(c.blocks.begin(), c.blocks.end(), place) != c.blocks.end()) {
        putLe16(image + 4, static_cast<std::uint16_t>(-recordSize));
        removed += static_cast<std::uint32_t>(records);
      } else {
        for (int i = 0; i < records; ++i) {
          rows.emplace_back(image + 6 + i * recordSize, image + 6 + (i + 1) * recordSize);
        }
      }
      n = getLe16(image);
    }
    putLe32(&bytes[0x06], getLe32(&bytes[0x06]) - removed);
    putFileBytes(db, bytes);
    Status opened = Status::Ok;
    EXPECT_EQ(engineRows(dir, "TRACK", &opened), rows);
    ASSERT_EQ(opened, Status::Ok);
    EXPECT_EQ(fileBytes(db), bytes) << "a reader changes nothing";
    expectWritableWithoutLoss(dir, "TRACK", "TRACK.DB", rows, testing::makeRecord(shape, 5, 9), 16);
  }
}

TEST_F(ForeignShapesTest, BorlandsTableCutAfterItsLastRecordsReadsAsPxlibReadsIt) {
  if (std::string missing = testdata::sampleTablesMissing(); !missing.empty())
    GTEST_SKIP() << missing;
  const std::string dir = copyFamily(testdata::sampleTables(), "AREACODE");
  cleanup_.push_back(dir);
  const std::string db = dir + "/AREACODE.DB";
  auto bytes = fileBytes(db);
  const std::size_t block = 1024u * bytes[0x05];
  const std::size_t lastBlock = bytes.size() - block;
  const int recordSize = bytes[0] | bytes[1] << 8;
  const int records =
      static_cast<std::int16_t>(bytes[lastBlock + 4] | bytes[lastBlock + 5] << 8) / recordSize + 1;
  ASSERT_EQ(records, 27);
  bytes.resize(lastBlock + kBlockHeaderSize + static_cast<std::size_t>(records) * recordSize);
  putFileBytes(db, bytes);
  const auto theirs = pxlibRows(dir, "AREACODE.DB");
  ASSERT_EQ(theirs.size(), 135u);
  Status opened = Status::Ok;
  EXPECT_EQ(engineRows(dir, "AREACODE", &opened), theirs);
  ASSERT_EQ(opened, Status::Ok);
  std::vector<std::uint8_t> added(static_cast<std::size_t>(recordSize), 0);
  std::memcpy(added.data(), "999", 3);
  std::memcpy(added.data() + 3, "Nowhere", 7);
  expectWritableWithoutLoss(dir, "AREACODE", "AREACODE.DB", theirs, added, 3);
}

}  // namespace
}  // namespace paradox
