// The file layer, the same on both of its implementations: positioned reads and writes,
// where a file ends, room taken ahead, lengths, locks and the directory operations a table
// family needs.
#include "platform/paradox/file_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/paradox/memory_file_layer.h"

namespace paradox {
namespace {

std::vector<std::uint8_t> pattern(std::size_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 4096);
  return bytes;
}

struct Layer {
  const char* name;
};

class FileLayerTest : public ::testing::TestWithParam<Layer> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().name) == "posix") {
      char made[] = "/tmp/tunebox-files-XXXXXX";
      ASSERT_NE(::mkdtemp(made), nullptr);
      dir_ = made;
      fs_ = &posixFileSystem();
    } else {
      memory_ = std::make_unique<MemoryFileSystem>();
      dir_ = "m";
      fs_ = memory_.get();
    }
    path_ = joinPath(dir_, "T.DB");
  }
  void TearDown() override {
    if (!memory_) std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<File> openFile(OpenMode mode, const std::string& path = "") {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_->open(path.empty() ? path_ : path, mode, &file), IoResult::Ok);
    return file;
  }
  std::uint64_t sizeOf(File& file) {
    std::uint64_t size = 0;
    EXPECT_EQ(file.size(&size), IoResult::Ok);
    return size;
  }

  std::string dir_;
  std::unique_ptr<MemoryFileSystem> memory_;
  FileSystem* fs_ = nullptr;
  std::string path_;
};

TEST_P(FileLayerTest, ReadsWhatWasWrittenAndTellsWhereTheFileEnds) {
  auto file = openFile(OpenMode::CreateTruncate);
  const auto first = pattern(10000, 1);
  ASSERT_EQ(file->write(0, first.data(), first.size()), IoResult::Ok);
  const auto second = pattern(300, 9);
  ASSERT_EQ(file->write(4000, second.data(), second.size()), IoResult::Ok);
  std::vector<std::uint8_t> read(4096);
  std::size_t got = 0;
  ASSERT_EQ(file->read(3900, read.data(), read.size(), &got), IoResult::Ok);
  ASSERT_EQ(got, read.size());
  EXPECT_TRUE(std::equal(first.begin() + 3900, first.begin() + 4000, read.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), read.begin() + 100));
  // Past the end a read comes back short, or empty.
  ASSERT_EQ(file->read(9000, read.data(), read.size(), &got), IoResult::Ok);
  EXPECT_EQ(got, 1000u);
  ASSERT_EQ(file->read(20000, read.data(), read.size(), &got), IoResult::Ok);
  EXPECT_EQ(got, 0u);
  // A write past the end grows the file, with zeros between.
  ASSERT_EQ(file->write(12000, second.data(), 10), IoResult::Ok);
  EXPECT_EQ(sizeOf(*file), 12010u);
  ASSERT_EQ(file->read(10000, read.data(), 2000, &got), IoResult::Ok);
  EXPECT_EQ(got, 2000u);
  EXPECT_TRUE(
      std::all_of(read.begin(), read.begin() + 2000, [](std::uint8_t b) { return b == 0; }));
  ASSERT_EQ(file->sync(), IoResult::Ok);
}

TEST_P(FileLayerTest, TruncateCutsAndGrowsAndReserveLeavesTheLengthAlone) {
  auto file = openFile(OpenMode::CreateTruncate);
  const auto bytes = pattern(8192, 3);
  ASSERT_EQ(file->write(0, bytes.data(), bytes.size()), IoResult::Ok);
  ASSERT_EQ(file->reserve(8192, 1 << 20), IoResult::Ok);
  EXPECT_EQ(sizeOf(*file), 8192u);
  ASSERT_EQ(file->truncate(100), IoResult::Ok);
  EXPECT_EQ(sizeOf(*file), 100u);
  ASSERT_EQ(file->truncate(5000), IoResult::Ok);
  EXPECT_EQ(sizeOf(*file), 5000u);
  std::vector<std::uint8_t> read(5000);
  std::size_t got = 0;
  ASSERT_EQ(file->read(0, read.data(), read.size(), &got), IoResult::Ok);
  ASSERT_EQ(got, 5000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 100, read.begin()));
  EXPECT_TRUE(std::all_of(read.begin() + 100, read.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_P(FileLayerTest, LocksKeepOutOtherOpenersAsLongAsTheyLast) {
  auto writer = openFile(OpenMode::CreateTruncate);
  ASSERT_EQ(writer->lock(true), IoResult::Ok);
  auto other = openFile(OpenMode::ReadWrite);
  EXPECT_EQ(other->lock(true), IoResult::WouldBlock);
  EXPECT_EQ(other->lock(false), IoResult::WouldBlock);
  writer.reset();
  auto reader = openFile(OpenMode::ReadOnly);
  EXPECT_EQ(reader->lock(false), IoResult::Ok);
  EXPECT_EQ(other->lock(false), IoResult::Ok);
  auto third = openFile(OpenMode::ReadWrite);
  EXPECT_EQ(third->lock(true), IoResult::WouldBlock);
}

TEST_P(FileLayerTest, TheDirectoryListsRenamesAndRemoves) {
  auto file = openFile(OpenMode::CreateTruncate);
  const std::uint8_t byte = 7;
  ASSERT_EQ(file->write(0, &byte, 1), IoResult::Ok);
  file.reset();
  const std::string moved = joinPath(dir_, "T.JNL.stale-1");
  ASSERT_EQ(fs_->rename(path_, moved), IoResult::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(fs_->list(dir_, &names), IoResult::Ok);
  EXPECT_EQ(names, std::vector<std::string>{"T.JNL.stale-1"});
  ASSERT_EQ(fs_->syncDirectory(dir_), IoResult::Ok);
  std::unique_ptr<File> missing;
  EXPECT_EQ(fs_->open(path_, OpenMode::ReadOnly, &missing), IoResult::NotFound);
  EXPECT_EQ(fs_->remove(moved), IoResult::Ok);
  EXPECT_EQ(fs_->remove(moved), IoResult::NotFound);
  ASSERT_EQ(fs_->list(dir_, &names), IoResult::Ok);
  EXPECT_TRUE(names.empty());
}

// A file without a name holds what is written to it like any other, and the directory
// never lists it.
TEST_P(FileLayerTest, AFileWithoutANameHoldsItsBytesAndIsListedNowhere) {
  std::unique_ptr<File> file;
  const IoResult made = fs_->openUnnamed(dir_, &file);
  if (made == IoResult::Unsupported)
    GTEST_SKIP() << "the file system of " << dir_ << " makes no files without a name";
  ASSERT_EQ(made, IoResult::Ok);
  const auto bytes = pattern(70000, 3);
  ASSERT_EQ(file->write(0, bytes.data(), bytes.size()), IoResult::Ok);
  std::vector<std::uint8_t> read(bytes.size());
  std::size_t got = 0;
  ASSERT_EQ(file->read(0, read.data(), read.size(), &got), IoResult::Ok);
  EXPECT_EQ(got, bytes.size());
  EXPECT_EQ(read, bytes);
  std::vector<std::string> names;
  ASSERT_EQ(fs_->list(dir_, &names), IoResult::Ok);
  EXPECT_TRUE(names.empty());
  file.reset();
  ASSERT_EQ(fs_->list(dir_, &names), IoResult::Ok);
  EXPECT_TRUE(names.empty());
}

INSTANTIATE_TEST_SUITE_P(Layers, FileLayerTest, ::testing::Values(Layer{"posix"}, Layer{"memory"}),
                         [](const ::testing::TestParamInfo<Layer>& info) {
                           return std::string(info.param.name);
                         });

// Room taken ahead counts against the space a device has: a reservation that cannot be
// had says so at once, and the writes into room taken cannot fail for want of it.
// A FIFO or a folder where a file should be is refused at once, in every mode, and left as
// it is: a FIFO nobody writes to would otherwise hold up a reader's open.
TEST(PosixFileLayerTest, OnlyRegularFilesOpen) {
  char made[] = "/tmp/tunebox-files-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const std::string dir = made;
  const struct {
    const char* what;
    bool (*make)(const std::string& path);
  } cases[] = {
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"a folder", [](const std::string& p) { return std::filesystem::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/T.DB";
    ASSERT_TRUE(c.make(path));
    const auto kind = std::filesystem::status(path).type();
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::CreateOrOpen,
                          OpenMode::CreateTruncate}) {
      std::unique_ptr<File> file;
      EXPECT_EQ(posixFileSystem().open(path, mode, &file), IoResult::Failed);
      EXPECT_EQ(file, nullptr);
    }
    EXPECT_EQ(std::filesystem::status(path).type(), kind);
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(dir);
}

// What stands at a path is told without following a link: a link to a folder is a link.
TEST(PosixFileLayerTest, TellsAFolderAndALinkApart) {
  char made[] = "/tmp/tunebox-files-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const std::string dir = made;
  std::filesystem::create_directory(dir + "/folder");
  std::filesystem::create_directory_symlink(dir + "/folder", dir + "/link");
  std::ofstream(dir + "/file") << "x";
  FileSystem& fs = posixFileSystem();
  EXPECT_TRUE(fs.isDirectory(dir + "/folder"));
  EXPECT_FALSE(fs.isDirectory(dir + "/link"));
  EXPECT_TRUE(fs.isLink(dir + "/link"));
  EXPECT_FALSE(fs.isDirectory(dir + "/file"));
  EXPECT_FALSE(fs.isDirectory(dir + "/none"));
  std::filesystem::remove_all(dir);
}

TEST(MemoryFileLayerTest, RoomTakenAheadCountsAgainstTheSpace) {
  MemoryFileSystem fs;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.open("d/T.DB", OpenMode::CreateTruncate, &file), IoResult::Ok);
  fs.setSpaceLimit(10000);
  EXPECT_EQ(file->reserve(0, 20000), IoResult::NoSpace);
  ASSERT_EQ(file->reserve(0, 8000), IoResult::Ok);
  std::unique_ptr<File> other;
  ASSERT_EQ(fs.open("d/T.PX", OpenMode::CreateTruncate, &other), IoResult::Ok);
  const auto bytes = pattern(3000, 5);
  EXPECT_EQ(other->write(0, bytes.data(), bytes.size()), IoResult::NoSpace);
  EXPECT_EQ(file->write(0, bytes.data(), bytes.size()), IoResult::Ok);
  EXPECT_EQ(file->write(5000, bytes.data(), bytes.size()), IoResult::Ok);
}

}  // namespace
}  // namespace paradox
