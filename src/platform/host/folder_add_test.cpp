// Files added beneath a cache folder: made with their folders, never over a file that is
// there, never through a link or a name that leads elsewhere, and never left half written.
#include "platform/host/folder_add.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class FolderAddTest : public testing::Test {
 protected:
  void SetUp() override {
    top_ = fs::temp_directory_path() / ("tunebox-add-" + std::to_string(::getpid()));
    fs::remove_all(top_);
    fs::create_directories(top_);
    cache_ = top_ / "cache";
  }
  void TearDown() override { fs::remove_all(top_); }
  static std::string text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  fs::path top_, cache_;
};

TEST_F(FolderAddTest, TheFileIsMadeWithItsFoldersAndNothingElseIsLeft) {
  EXPECT_EQ(host::addFileBeneath(cache_, "rock", "7f09350a", "entry"), host::kFolderAdded);
  EXPECT_EQ(text(cache_ / "rock" / "7f09350a"), "entry");
  EXPECT_EQ(std::distance(fs::directory_iterator(cache_ / "rock"), fs::directory_iterator()), 1)
      << "no temporary file stays";
}

TEST_F(FolderAddTest, AFileThatIsThereIsKept) {
  fs::create_directories(cache_ / "rock");
  std::ofstream(cache_ / "rock" / "7f09350a") << "older";
  EXPECT_EQ(host::addFileBeneath(cache_, "rock", "7f09350a", "newer"), host::kFolderNameTaken);
  EXPECT_EQ(text(cache_ / "rock" / "7f09350a"), "older");
}

TEST_F(FolderAddTest, LinksAndNamesThatLeadElsewhereAreRefused) {
  fs::create_directories(cache_);
  fs::create_directories(top_ / "elsewhere");
  fs::create_directory_symlink(top_ / "elsewhere", cache_ / "rock");
  fs::create_symlink(top_ / "elsewhere" / "target", top_ / "link");
  const struct {
    const char* what;
    std::string sub, name;
  } cases[] = {
      {"a category folder that is a link", "rock", "7f09350a"},
      {"a category of two names", "rock/..", "7f09350a"},
      {"a parent as the category", "..", "7f09350a"},
      {"a name with a slash", "jazz", "../../x"},
      {"an empty name", "jazz", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::addFileBeneath(cache_, c.sub, c.name, "entry"), host::kFolderAddFailed)
        << c.what;
  }
  EXPECT_TRUE(fs::is_empty(top_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(top_ / "x"));
}

}  // namespace
