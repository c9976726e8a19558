// Reading disc lists, and the changer that plays them.
#include "platform/mscdex/disc_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/mscdex/disc_list_changer.h"

namespace mscdex {
namespace {

TEST(DiscListTest, ReadsDiscsAndSkipsCommentsAndBlankLines) {
  DiscList list = parseDiscList(
      "# a comment line\n"
      "\n"
      "1 3 60295 150 22352 38335  # source: somewhere; kind=mb-toc\n"
      "   \t\r\n"
      "1 1 90928 150\r\n"
      "2 3 5000 150 3000");
  EXPECT_TRUE(list.problems.empty());
  ASSERT_EQ(3u, list.discs.size());
  EXPECT_EQ(1, list.discs[0].firstTrack);
  EXPECT_EQ(3, list.discs[0].lastTrack);
  EXPECT_EQ(60295, list.discs[0].leadOut);
  EXPECT_EQ((std::vector<std::int64_t>{150, 22352, 38335}), list.discs[0].starts);
  EXPECT_EQ(90928, list.discs[1].leadOut);
  EXPECT_EQ(2, list.discs[2].firstTrack);
}

struct BadLine {
  const char* line;
  const char* reason;  // a part of the reason given
};

TEST(DiscListTest, LinesThatDescribeNoDiscAreSkippedWithTheReason) {
  const BadLine cases[] = {
      {"1 3 60295 150 22352", "need 3 starts, the line has 2"},
      {"1 3 60295 150 22352 38335 40000", "need 3 starts, the line has 4"},
      {"1 3 60295", "a disc needs"},
      {"1", "a disc needs"},
      {"3 1 60295 150 22352 38335", "the last track 1 is below the first 3"},
      {"1 120 60295 150", "must lie within 1 to 99"},
      {"0 2 60295 150 200", "must lie within 1 to 99"},
      {"1 3 30000 150 22352 38335", "the lead-out 30000 does not lie after the start of track 3"},
      {"1 3 38335 150 22352 38335", "does not lie after"},
      {"1 3 60295 150 38335 22352", "track 3 does not start after track 2"},
      {"1 2 60295 150 150", "track 2 does not start after track 1"},
      {"1 2 60295 150 x22352", "\"x22352\" is not a sector number"},
      {"1 2 60295 150 -5", "\"-5\" is not a sector number"},
      {"1 2 1152000 150 300", "lies beyond 255:59:74"},
      {"1 2 1234567890 150 300", "\"1234567890\" lies beyond 255:59:74"},
      {"1 2 99999999999999999999 150 300", "lies beyond 255:59:74"},
      {"first last leadout", "is not a sector number"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    DiscList list = parseDiscList(std::string("1 1 90928 150\n") + c.line + "\n1 1 1000 150\n");
    EXPECT_EQ(2u, list.discs.size()) << "the good lines around it stay";
    ASSERT_EQ(1u, list.problems.size());
    EXPECT_EQ(2, list.problems[0].line);
    EXPECT_NE(std::string::npos, list.problems[0].reason.find(c.reason)) << list.problems[0].reason;
  }
}

TEST(DiscListTest, NinetyNineTracksAndTheLargestAddressAreFine) {
  std::string line = "1 99 1151999";
  for (int t = 0; t < 99; ++t) line += " " + std::to_string(150 + t * 100);
  DiscList list = parseDiscList(line);
  EXPECT_TRUE(list.problems.empty());
  ASSERT_EQ(1u, list.discs.size());
  EXPECT_EQ(99u, list.discs[0].starts.size());
}

// Whatever the file holds, what a message quotes of it is printable and short.
TEST(DiscListTest, QuotedWordsAreMadePrintableAndCutShort) {
  const struct {
    const char* name;
    std::string word;
    std::string quoted;
  } cases[] = {
      {"a window title sequence", "\x1b]0;owned\a", "\"\\x1B]0;owned\\x07\" is not"},
      {"a colour sequence", "\x1b[31m", "\"\\x1B[31m\" is not"},
      {"a C1 control",
       "\xc2\x9b"
       "2J",
       "\"\\u009B2J\" is not"},
      {"bytes that are no UTF-8", "\xff\xfe", "\"\\xFF\\xFE\" is not"},
      {"a huge word", std::string(100000, 'w'), "\"" + std::string(32, 'w') + "...\" is not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiscList list = parseDiscList("1 1 " + c.word + " 150\n");
    ASSERT_EQ(1u, list.problems.size());
    EXPECT_EQ(0u, list.problems[0].reason.find(c.quoted)) << list.problems[0].reason;
    EXPECT_LT(list.problems[0].reason.size(), 100u);
  }
}

TEST(DiscListTest, AFewBadLinesAreKeptAndTheRestCounted) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "not a disc\n";
  text += "1 1 90928 150\n";
  DiscList list = parseDiscList(text);
  EXPECT_EQ(kReportedProblems, list.problems.size());
  EXPECT_EQ(1000, list.badLines);
  EXPECT_EQ(5, list.problems.back().line);
  EXPECT_EQ(1u, list.discs.size());
}

TEST(DiscListTest, AByteOrderMarkAtTheStartIsSkipped) {
  DiscList list = parseDiscList(
      "\xEF\xBB\xBF"
      "1 1 90928 150\n1 1 1000 150\n");
  EXPECT_TRUE(list.problems.empty());
  ASSERT_EQ(2u, list.discs.size());
  EXPECT_EQ(90928, list.discs[0].leadOut);
  // Only at the start: elsewhere it is a word like any other.
  list = parseDiscList(
      "1 1 90928 150\n\xEF\xBB\xBF"
      "1 1 1000 150\n");
  EXPECT_EQ(1u, list.discs.size());
  EXPECT_EQ(1u, list.problems.size());
}

class DiscListFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
    return path_;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_ = ::testing::TempDir() + "disc_list_file_test.txt";
};

TEST_F(DiscListFileTest, FilesThatAreNoDiscListAreRefusedWithoutBeingParsed) {
  const struct {
    const char* name;
    std::string bytes;
    const char* error;  // empty: read
  } cases[] = {
      {"a disc list", "1 1 90928 150\n", ""},
      {"a megabyte of comments", std::string(kLargestDiscList - 1, '#') + "\n", ""},
      {"one byte over a megabyte", std::string(kLargestDiscList, '#') + "\n",
       "is larger than 1 MiB (1048577 bytes)"},
      {"a CD image", std::string(4096, '\0') + "1 1 90928 150\n", "is not text"},
      {"UTF-16 text",
       std::string("\xff\xfe"
                   "1\0 \0"
                   "1\0",
                   8),
       "is not text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiscList list;
    std::string error;
    const bool read = readDiscList(Write(c.bytes), list, error);
    EXPECT_EQ(read, std::string(c.error).empty()) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (!read) {
      EXPECT_TRUE(list.discs.empty() && list.problems.empty());
    }
  }
}

TEST(DiscListTest, MissingFileIsReported) {
  DiscList list;
  std::string error;
  EXPECT_FALSE(readDiscList("/nonexistent/discs.txt", list, error));
  EXPECT_FALSE(error.empty());
}

class ChangerTest : public ::testing::Test {
 protected:
  DiscListChanger changer{{ListedDisc{1, 2, 30000, {150, 15000}, {}, {}},
                           ListedDisc{3, 3, 9229, {182}, {}, {}}}};
};

TEST_F(ChangerTest, FirstDiscIsInAtStart) {
  DiskAnswer disk;
  ASSERT_EQ(kReplyOk, changer.diskInfo(disk));
  EXPECT_EQ(1, disk.firstTrack);
  EXPECT_EQ(2, disk.lastTrack);
  EXPECT_EQ(30000, msfToFrames(disk.leadOut));
  TrackAnswer track;
  ASSERT_EQ(kReplyOk, changer.trackInfo(2, track));
  EXPECT_EQ(15000, msfToFrames(track.start));
  EXPECT_EQ(failed(request::kSectorNotFound), changer.trackInfo(3, track));
  EXPECT_EQ(failed(request::kSectorNotFound), changer.trackInfo(0, track));
}

TEST_F(ChangerTest, EachEjectPutsTheNextDiscInThenTheDriveStaysEmpty) {
  DiskAnswer disk;
  EXPECT_EQ(kReplyOk, changer.eject());
  ASSERT_EQ(kReplyOk, changer.diskInfo(disk));
  EXPECT_EQ(3, disk.firstTrack);
  EXPECT_EQ(9229, msfToFrames(disk.leadOut));
  EXPECT_EQ(kReplyOk, changer.eject());
  EXPECT_FALSE(changer.hasDisc());
  EXPECT_EQ(failed(request::kNotReady), changer.diskInfo(disk));
  EXPECT_EQ(kReplyOk, changer.eject()) << "an empty tray opens all the same";
  EXPECT_FALSE(changer.hasDisc());
}

TEST_F(ChangerTest, LoadedDiscStandsIdle) {
  QChannelAnswer first, second;
  ASSERT_EQ(kReplyOk, changer.qChannel(first));
  ASSERT_EQ(kReplyOk, changer.qChannel(second));
  EXPECT_EQ(msfToFrames(first.running), msfToFrames(second.running));
  EXPECT_EQ(150, msfToFrames(first.disc));
  AudioStatusAnswer audio;
  EXPECT_EQ(kReplyOk, changer.audioStatus(audio)) << "never busy";
  EXPECT_FALSE(audio.paused);
}

TEST_F(ChangerTest, PlayIsAcceptedAndRemembered) {
  EXPECT_EQ(kReplyOk, changer.play(150, 75));
  AudioStatusAnswer audio;
  changer.audioStatus(audio);
  EXPECT_EQ(150, msfToFrames(audio.start));
  EXPECT_EQ(225, msfToFrames(audio.end));
  EXPECT_EQ(kReplyOk, changer.stop());
  EXPECT_EQ(kReplyOk, changer.seek(300));
  EXPECT_EQ(failed(request::kGeneralFailure), changer.resume()) << "nothing is paused";
}

TEST_F(ChangerTest, MediaChangedOnceAfterAnEject) {
  MediaByte media;
  changer.mediaChanged(media);
  EXPECT_EQ(kMediaUnchanged, media);
  changer.eject();
  changer.mediaChanged(media);
  EXPECT_EQ(kMediaChangedYes, media);
  changer.mediaChanged(media);
  EXPECT_EQ(kMediaUnchanged, media);
}

TEST(EmptyChangerTest, EveryAudioRequestIsNotReady) {
  DiscListChanger changer{{}};
  DiskAnswer disk;
  TrackAnswer track;
  QChannelAnswer q;
  AudioStatusAnswer audio;
  const Reply notReady = failed(request::kNotReady);
  EXPECT_EQ(notReady, changer.diskInfo(disk));
  EXPECT_EQ(notReady, changer.trackInfo(1, track));
  EXPECT_EQ(notReady, changer.qChannel(q));
  EXPECT_EQ(notReady, changer.audioStatus(audio));
  EXPECT_EQ(notReady, changer.play(150, 75));
  EXPECT_EQ(notReady, changer.stop());
  EXPECT_EQ(notReady, changer.resume());
  EXPECT_EQ(notReady, changer.seek(150));
}

}  // namespace
}  // namespace mscdex
