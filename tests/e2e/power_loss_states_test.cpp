// The power-loss journey is only as good as the disks it rebuilds: a log of a small run of
// calls, replayed up to each cut under each loss model, must give what a disk may hold.
#include "power_loss_states.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace e2e {
namespace {

using Kind = LoggedCall::Kind;

LoggedCall call(Kind kind, int fd, std::string name = "", std::string bytes = "") {
  LoggedCall c;
  c.kind = kind;
  c.fd = fd;
  c.name = std::move(name);
  c.length = bytes.size();
  c.bytes = std::move(bytes);
  return c;
}

LoggedCall made(int fd, const std::string& name) {
  LoggedCall c = call(Kind::kOpen, fd, name);
  c.existed = false;
  c.truncated = true;
  return c;
}

LoggedCall renamed(const std::string& from, const std::string& to) {
  LoggedCall c = call(Kind::kRename, -1, from);
  c.to = to;
  return c;
}

// A journal made and synced with its folder, then changed again; a scratch file written,
// synced and renamed over a table; an old file unlinked; the folder never synced after.
const FolderFiles kBefore = {{"OLD", "old"}, {"T.DB", "t0"}};
const std::vector<LoggedCall> kLog = {
    made(3, "T.JNL"),                        // 0
    call(Kind::kWrite, 3, "", "abcd"),       // 1
    call(Kind::kSync, 3),                    // 2
    call(Kind::kFolder, 4),                  // 3
    call(Kind::kSync, 4),                    // 4
    call(Kind::kWrite, 3, "", "XY"),         // 5
    made(5, "T.DB.new"),                     // 6
    call(Kind::kWrite, 5, "", "new table"),  // 7
    call(Kind::kSync, 5),                    // 8
    renamed("T.DB.new", "T.DB"),             // 9
    call(Kind::kUnlink, -1, "OLD"),          // 10
    call(Kind::kMark, -1, "done"),           // 11
};

struct Case {
  std::size_t cut;
  LossModel model;
  FolderFiles expected;
};

TEST(PowerLossStates, EachLossModelKeepsWhatItsDiskWouldHold) {
  const std::vector<Case> cases = {
      {2, LossModel::kEverythingWritten, {{"OLD", "old"}, {"T.DB", "t0"}, {"T.JNL", "abcd"}}},
      // A file synced is not there until its folder is.
      {3, LossModel::kOnlySynced, {{"OLD", "old"}, {"T.DB", "t0"}}},
      {5, LossModel::kOnlySynced, {{"OLD", "old"}, {"T.DB", "t0"}, {"T.JNL", "abcd"}}},
      // The rename and the unlink wait for the folder's sync; the journal's last write for
      // its own.
      {12, LossModel::kOnlySynced, {{"OLD", "old"}, {"T.DB", "t0"}, {"T.JNL", "abcd"}}},
      {12, LossModel::kEverythingWritten, {{"T.DB", "new table"}, {"T.JNL", "XYcd"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folderAt(kBefore, kLog, c.cut, c.model), c.expected)
        << modelName(c.model) << " after " << c.cut;
  }
  EXPECT_EQ(marksBefore(kLog, 11), std::vector<std::string>{});
  EXPECT_EQ(marksBefore(kLog, 12), std::vector<std::string>{"done"});
}

TEST(PowerLossStates, ARandomPartOfWhatWasNotSyncedIsDrawnTheSameForTheSameSeed) {
  std::set<FolderFiles> drawn;
  for (std::uint32_t seed = 0; seed < 64; ++seed) {
    const FolderFiles files = folderAt(kBefore, kLog, 12, LossModel::kSomeUnsynced, seed);
    EXPECT_EQ(files, folderAt(kBefore, kLog, 12, LossModel::kSomeUnsynced, seed)) << seed;
    // Each change reached the disk whole or not at all: the journal's write, the rename
    // (of a file whose bytes were synced) and the unlink.
    const std::set<std::string> journals = {"abcd", "XYcd"};
    EXPECT_EQ(journals.count(files.at("T.JNL")), 1u) << seed;
    EXPECT_TRUE(files.at("T.DB") == "t0" || files.at("T.DB") == "new table") << seed;
    EXPECT_TRUE(files.count("T.DB.new") == 0 || files.at("T.DB") == "t0") << seed;
    drawn.insert(files);
  }
  // Two names to change or not, a write and a rename's scratch file: many disks, not one.
  EXPECT_GE(drawn.size(), 6u);
}

TEST(PowerLossStates, TheCutsStandBeforeAndAfterEachSyncAndAtTheEnd) {
  EXPECT_EQ(syncCuts(kLog), (std::vector<std::size_t>{2, 3, 4, 5, 8, 9, 12}));
}

}  // namespace
}  // namespace e2e
