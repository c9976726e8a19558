// The folder watch against a real folder: what other programs do to the named files is
// heard, without blocking; what they do to other files is not.
#include "platform/host/folder_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

class FolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tunebox-watch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/DISC.DB") << "table";
    std::ofstream(dir_ + "/DISC.JNL") << "journal";
    std::ofstream(dir_ + "/OTHER.TXT") << "other";
    ASSERT_TRUE(watch_.start(dir_, {"DISC.DB", "DISC.JNL"}));
    ASSERT_GE(watch_.descriptor(), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
  host::FolderWatch watch_;
};

TEST_F(FolderWatchTest, NothingHappenedReadsNothingAndDoesNotBlock) {
  EXPECT_FALSE(watch_.drain());
}

struct Change {
  const char* name;
  std::function<void(const std::string& dir)> apply;
  bool heard;
};

class FolderChangeTest : public FolderWatchTest, public ::testing::WithParamInterface<Change> {};

TEST_P(FolderChangeTest, IsHeardOnlyForTheNamedFiles) {
  GetParam().apply(dir_);
  EXPECT_EQ(watch_.drain(), GetParam().heard);
  EXPECT_FALSE(watch_.drain()) << "each change is read once";
}

INSTANTIATE_TEST_SUITE_P(
    ByAnotherProgram, FolderChangeTest,
    ::testing::Values(
        Change{"JournalRemoved", [](const std::string& d) { fs::remove(d + "/DISC.JNL"); }, true},
        Change{"TableCopiedOver", [](const std::string& d) { std::ofstream(d + "/DISC.DB") << "x"; },
               true},
        Change{"TableRenamedAway",
               [](const std::string& d) { fs::rename(d + "/DISC.DB", d + "/DISC.OLD"); }, true},
        Change{"BackupRenamedOverIt",
               [](const std::string& d) {
                 std::ofstream(d + "/backup") << "old";
                 fs::rename(d + "/backup", d + "/DISC.DB");
               },
               true},
        Change{"LowerCaseNameMade", [](const std::string& d) { std::ofstream(d + "/disc.db") << "x"; },
               true},
        Change{"OtherFileWritten",
               [](const std::string& d) { std::ofstream(d + "/OTHER.TXT") << "more"; }, false},
        Change{"TableOnlyRead",
               [](const std::string& d) {
                 std::ifstream in(d + "/DISC.DB");
                 std::string text;
                 in >> text;
               },
               false}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST(FolderWatch, AFolderThatCannotBeWatchedReportsNothing) {
  host::FolderWatch watch;
  EXPECT_FALSE(watch.start("/nonexistent/folder", {"DISC.DB"}));
  EXPECT_EQ(watch.descriptor(), -1);
  EXPECT_FALSE(watch.drain());
}

}  // namespace
