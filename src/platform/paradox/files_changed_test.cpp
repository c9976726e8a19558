// Files changed under an open table by another program: a journal removed is made again
// once its saves are in the table files; a table file removed, replaced or written over is
// left as the other program made it, and the table as it stood is kept beside it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/paradox/memory_file_layer.h"
#include "platform/paradox/table.h"
#include "platform/paradox/table_test_support.h"

namespace paradox {
namespace {

using testing::Model;

class FilesChangedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(testing::createKeyed(fs_, "d", shape_), Status::Ok); }

  std::unique_ptr<Table> open(MemoryFileSystem& fs) {
    std::unique_ptr<Table> table;
    Status s = Table::open(fs, "d", "DISC", Access::ReadWrite, &table);
    EXPECT_EQ(s, Status::Ok) << statusName(s);
    return table;
  }

  // Each record saved on its own, as the program saves.
  void insertSaved(Table& table, std::uint32_t from, std::uint32_t count) {
    for (std::uint32_t seed = from; seed < from + count; ++seed) {
      auto record = testing::makeRecord(shape_, seed);
      model_[testing::keyOf(shape_, record)] = record;
      ASSERT_EQ(table.insert(record.data()), Status::Ok);
      ASSERT_EQ(table.save(), Status::Ok);
    }
  }

  std::vector<std::uint8_t> file(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(fs_.getFile("d/" + name, &bytes)) << name;
    return bytes;
  }

  // The files kept beside, put in a folder of their own under the table's names: the
  // table they make holds every save.
  void expectKeptTableWhole(const FilesNotice& notice) {
    ASSERT_EQ(notice.keptNames.size(), 2u);
    EXPECT_EQ(notice.keptNames[0].rfind("DISC.DB.kept-", 0), 0u) << notice.keptNames[0];
    EXPECT_EQ(notice.keptNames[1].rfind("DISC.PX.kept-", 0), 0u) << notice.keptNames[1];
    EXPECT_TRUE(notice.keptWhole);
    MemoryFileSystem kept;
    kept.putFile("d/DISC.DB", file(notice.keptNames[0]));
    kept.putFile("d/DISC.PX", file(notice.keptNames[1]));
    auto table = open(kept);
    ASSERT_TRUE(table);
    EXPECT_TRUE(testing::matchesModel(*table, model_));
    std::string problem;
    EXPECT_EQ(table->check(&problem), Status::Ok) << problem;
  }

  const testing::Shape shape_ = testing::discShape();
  MemoryFileSystem fs_;
  Model model_;
};

TEST_F(FilesChangedTest, ARemovedJournalsSavesGoIntoTheTableAndTheNextSaveMakesANewOne) {
  auto table = open(fs_);
  ASSERT_TRUE(table);
  insertSaved(*table, 1, 3);
  ASSERT_TRUE(fs_.exists("d/DISC.JNL"));
  ASSERT_EQ(fs_.remove("d/DISC.JNL"), IoResult::Ok);
  ASSERT_EQ(table->checkFiles(), Status::Ok);
  EXPECT_TRUE(table->filesNotice().journalMadeAgain);
  {
    // The power fails now: the table files alone hold the three saves.
    auto crashed = fs_.afterCrash(MemoryFileSystem::Survivors::Synced);
    auto after = open(*crashed);
    ASSERT_TRUE(after);
    EXPECT_TRUE(testing::matchesModel(*after, model_));
  }
  insertSaved(*table, 4, 1);
  EXPECT_TRUE(fs_.exists("d/DISC.JNL")) << "the next save journals again";
  ASSERT_EQ(table->close(), Status::Ok);
  auto reopened = open(fs_);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(testing::matchesModel(*reopened, model_));
}

struct Taking {
  const char* name;
  const char* changed;  // the file the pager finds changed
  // What the other program does, given the files the table had before the run's saves.
  std::function<void(MemoryFileSystem&, const std::vector<std::uint8_t>& db,
                     const std::vector<std::uint8_t>& px)>
      apply;
  bool removes;
};

void writeOver(MemoryFileSystem& fs, const std::string& path,
               const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open(path, OpenMode::ReadWrite, &file), IoResult::Ok);
  ASSERT_EQ(file->truncate(0), IoResult::Ok);
  ASSERT_EQ(file->write(0, bytes.data(), bytes.size()), IoResult::Ok);
}

class TakenFileTest : public FilesChangedTest, public ::testing::WithParamInterface<Taking> {};

TEST_P(TakenFileTest, IsLeftAsItIsAndTheTableIsKeptBesideIt) {
  auto table = open(fs_);
  ASSERT_TRUE(table);
  insertSaved(*table, 1, 5);
  ASSERT_EQ(table->close(), Status::Ok);
  const std::vector<std::uint8_t> backupDb = file("DISC.DB");
  const std::vector<std::uint8_t> backupPx = file("DISC.PX");
  table = open(fs_);
  ASSERT_TRUE(table);
  insertSaved(*table, 6, 5);
  GetParam().apply(fs_, backupDb, backupPx);
  EXPECT_EQ(table->close(), Status::FilesChanged);
  const FilesNotice& notice = table->filesNotice();
  EXPECT_EQ(notice.changedName, GetParam().changed);
  if (GetParam().removes) {
    EXPECT_FALSE(fs_.exists("d/DISC.DB"));
  } else {
    const std::string changed = GetParam().changed;
    EXPECT_EQ(file(changed), changed == "DISC.DB" ? backupDb : backupPx)
        << "the backup put back stays as it is";
  }
  EXPECT_FALSE(fs_.exists("d/DISC.JNL")) << "its saves are in the kept copies";
  expectKeptTableWhole(notice);
}

INSTANTIATE_TEST_SUITE_P(
    ByAnotherProgram, TakenFileTest,
    ::testing::Values(
        Taking{"BackupRenamedOverIt", "DISC.DB",
               [](MemoryFileSystem& fs, const auto& db, const auto&) { fs.putFile("d/DISC.DB", db); },
               false},
        Taking{"BackupCopiedIntoIt", "DISC.DB",
               [](MemoryFileSystem& fs, const auto& db, const auto&) {
                 writeOver(fs, "d/DISC.DB", db);
               },
               false},
        Taking{"TablesRemoved", "DISC.DB",
               [](MemoryFileSystem& fs, const auto&, const auto&) {
                 fs.remove("d/DISC.DB");
                 fs.remove("d/DISC.PX");
               },
               true},
        Taking{"IndexReplaced", "DISC.PX",
               [](MemoryFileSystem& fs, const auto&, const auto& px) { fs.putFile("d/DISC.PX", px); },
               false}),
    [](const ::testing::TestParamInfo<Taking>& info) { return std::string(info.param.name); });

// With nothing saved since the open there is nothing to put in place, but the table the
// run holds is kept all the same: the files it has open are all there is of it.
TEST_F(FilesChangedTest, TablesRemovedWithNothingUnsavedAreKeptFromTheFilesHeldOpen) {
  auto table = open(fs_);
  ASSERT_TRUE(table);
  insertSaved(*table, 1, 4);
  ASSERT_EQ(table->close(), Status::Ok);
  table = open(fs_);
  ASSERT_TRUE(table);
  fs_.remove("d/DISC.DB");
  fs_.remove("d/DISC.PX");
  EXPECT_EQ(table->checkFiles(), Status::FilesChanged);
  EXPECT_EQ(table->close(), Status::FilesChanged);
  expectKeptTableWhole(table->filesNotice());
}

}  // namespace
}  // namespace paradox
