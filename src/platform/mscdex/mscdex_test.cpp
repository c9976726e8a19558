// Which drives the extension starts with.
#include "platform/mscdex/mscdex.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/mscdex/drive_letters.h"
#include "platform/mscdex/fake_cdrom_calls.h"
#include "platform/mscdex/cdio_drive.h"
#include "platform/mscdex/fake_cdio_calls.h"

namespace mscdex {
namespace {

namespace fs = std::filesystem;

// The setting's name as the program gives it: it opens every reported line.
constexpr const char* kSettingName = "TUNEBOX_CDROM";

class StartExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = fs::temp_directory_path() /
                ("tunebox-mscdex-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory);
    fs::create_directories(directory / "dev");
    errors = std::tmpfile();
  }
  void TearDown() override {
    removeAllDrives();
    std::fclose(errors);
    fs::remove_all(directory);
  }

  std::string write(const std::string& name, const std::string& text) {
    fs::path path = directory / name;
    std::ofstream(path) << text;
    return path.string();
  }

  // A device node of the fake host: a file in the fake /dev, known to the fake calls.
  void node(const std::string& name, bool answers) {
    std::string path = write("dev/" + name, "");
    calls.nodes[path] = answers;
  }

  std::string reported() {
    std::fflush(errors);
    std::rewind(errors);
    std::string text;
    for (int c; (c = std::fgetc(errors)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  std::string pathOfDrive(int number) {
    auto* drive = dynamic_cast<CdioDrive*>(driveAt(number));
    return drive ? fs::path(drive->path()).filename().string() : "";
  }

  int start(const char* setting) {
    StartNotes notes;
    const int letters = startExtensionWith(kSettingName, setting, errors, calls, cdio,
                                           (directory / "dev").string(), &notes);
    emptyDiscList = notes.emptyDiscList;
    noDrive = notes.noDrive;
    return letters;
  }

  fs::path directory;
  std::FILE* errors = nullptr;
  FakeCdromCalls calls;
  FakeCdioCalls cdio;
  bool emptyDiscList = false;  // as the last start told
  NoDrive noDrive;
};

TEST_F(StartExtensionTest, UnsetTakesEveryHostDriveInNumberOrder) {
  node("sr10", true);
  node("sr2", true);
  node("sr0", true);
  node("sr1", false);  // answers no capability query: not a CD-ROM drive
  node("sda", true);
  node("srx", true);
  EXPECT_EQ(3, start(nullptr));
  EXPECT_EQ("sr0", pathOfDrive(3));
  EXPECT_EQ("sr2", pathOfDrive(4));
  EXPECT_EQ("sr10", pathOfDrive(5));
  EXPECT_EQ("", reported());
}

TEST_F(StartExtensionTest, DriveThatCannotBeOpenedIsReported) {
  node("sr0", true);
  calls.readOnlyOpenError = EACCES;
  EXPECT_EQ(0, start(nullptr));
  EXPECT_NE(std::string::npos,
            reported().find("sr0 is left out, it cannot be opened: Permission denied"));
  const char* path = "/tunebox-fake-host/sr1";
  calls.nodes[path] = true;
  EXPECT_EQ(0, start(path));
  EXPECT_NE(std::string::npos,
            reported().find("names /tunebox-fake-host/sr1, which cannot be opened"));
}

TEST_F(StartExtensionTest, EmptySettingCountsAsUnset) {
  node("sr0", true);
  EXPECT_EQ(1, start(""));
}

TEST_F(StartExtensionTest, HostWithoutDrivesHasNoDriveLetters) {
  EXPECT_EQ(0, start(nullptr));
  EXPECT_EQ(0, driveLetterCount());
  EXPECT_EQ("", reported());
}

TEST_F(StartExtensionTest, DevicePathTakesThatDriveAlone) {
  node("sr0", true);
  const char* path = "/tunebox-fake-host/sr1";  // a device node, not a file here
  calls.nodes[path] = true;
  EXPECT_EQ(1, start(path));
  EXPECT_EQ("sr1", pathOfDrive(3));
}

TEST_F(StartExtensionTest, DiscListFileBecomesAChanger) {
  std::string path = write("discs.txt",
                           "1 3 60295 150 22352 38335\n"
                           "1 3 60295 150 22352\n"
                           "# comment\n"
                           "3 1 5000 150\n"
                           "1 1 90928 150\n");
  EXPECT_EQ(1, start(path.c_str()));
  EXPECT_EQ(nullptr, dynamic_cast<CdioDrive*>(driveAt(3)));
  std::string text = reported();
  EXPECT_NE(std::string::npos,
            text.find("TUNEBOX_CDROM: " + path + " line 2 skipped: tracks 1 to 3 need 3 starts"))
      << text;
  EXPECT_NE(std::string::npos, text.find("line 4 skipped: the last track 1 is below the first 3"))
      << text;
  EXPECT_EQ(std::string::npos, text.find("line 1 ")) << text;
  EXPECT_EQ(std::string::npos, text.find("line 5 ")) << text;
}

TEST_F(StartExtensionTest, DiscListWithoutDiscsIsAnEmptyDrive) {
  std::string path = write("empty.txt", "# nothing yet\n");
  EXPECT_EQ(1, start(path.c_str()));
  EXPECT_NE(std::string::npos, reported().find("holds no disc"));
  EXPECT_TRUE(emptyDiscList);
  path = write("one.txt", "1 1 90928 150\n");
  EXPECT_EQ(1, start(path.c_str()));
  EXPECT_FALSE(emptyDiscList);
  EXPECT_EQ(0, start((directory / "missing.txt").string().c_str()));
  EXPECT_FALSE(emptyDiscList) << "no list at all is no drive, not an empty one";
}

TEST_F(StartExtensionTest, SettingThatNamesNothingUsable) {
  std::string missing = (directory / "missing.txt").string();
  EXPECT_EQ(0, start(missing.c_str()));
  EXPECT_NE(std::string::npos, reported().find("names " + missing + ", which does not exist"));
  std::string folder = directory.string();
  EXPECT_EQ(0, start(folder.c_str()));
  EXPECT_NE(std::string::npos, reported().find("names " + folder + ", which holds no disc image"));
}

// Why there is no drive, for the screen: the path and its problem as the line on `errors`
// has them, the first one told; nothing when a drive was found.
TEST_F(StartExtensionTest, TheFirstProblemThatLeavesTheSettingWithoutADriveIsKept) {
  const std::string image = write("album.iso", std::string("CD001\0\0\0", 8));
  const std::string good = write("discs.txt", "1 1 90928 150\n");
  const std::string missing = (directory / "missing.txt").string();
  const std::string folder = directory.string();
  const std::string sr0 = (directory / "dev" / "sr0").string();
  const struct {
    const char* what;
    const char* setting;
    bool hostDriveRefused;  // /dev/sr0 of the fake host cannot be opened
    NoDrive expected;
  } cases[] = {
      {"a list that is no text",
       image.c_str(),
       false,
       {image, "is not text (it holds NUL bytes)", true}},
      {"a path that does not exist", missing.c_str(), false, {missing, "does not exist", false}},
      {"a folder",
       folder.c_str(),
       false,
       {folder, "holds no disc image", false}},
      {"a host drive that cannot be opened",
       nullptr,
       true,
       {sr0, "cannot be opened: Permission denied", false}},
      {"a good list", good.c_str(), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls = FakeCdromCalls{};
    fs::remove(directory / "dev" / "sr0");
    if (c.hostDriveRefused) {
      node("sr0", true);
      calls.readOnlyOpenError = EACCES;
    }
    start(c.setting);
    EXPECT_EQ(noDrive.path, c.expected.path);
    EXPECT_EQ(noDrive.problem, c.expected.problem);
    EXPECT_EQ(noDrive.discList, c.expected.discList);
    if (!noDrive.path.empty()) {
      EXPECT_NE(reported().find(noDrive.problem), std::string::npos) << "told on errors too";
    }
  }
  // A drive left out is no reason when another is there.
  calls = FakeCdromCalls{};
  node("sr0", true);
  node("sr1", true);
  calls.readOnlyOpenError = 0;
  EXPECT_EQ(2, start(nullptr));
  EXPECT_EQ(noDrive.path, "");
}

TEST_F(StartExtensionTest, StartingAgainReplacesTheDrives) {
  node("sr0", true);
  EXPECT_EQ(1, start(nullptr));
  EXPECT_EQ(1, start(nullptr));
}

}  // namespace
}  // namespace mscdex
