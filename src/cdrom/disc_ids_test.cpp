// The identifiers libdiscid gives for the real tables of contents of tests/data/tocs.txt are
// those their sources state: the MusicBrainz disc ID (for an enhanced disc, of the audio
// session MusicBrainz keeps, its mb_toc) and the freedb ID (of the whole disc).
#include "cdrom/disc_ids.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "test_data.h"

namespace {

// The value of "key=" in a line's comment, up to the next ';'; "" when it has none.
std::string statedValue(const std::string& comment, const std::string& key) {
  const std::size_t at = comment.find("; " + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 3;
  return comment.substr(from, comment.find(';', from) - from);
}

CddbToc tocOf(const std::string& numbers) {
  std::istringstream values(numbers);
  CddbToc toc;
  int last = 0;
  values >> toc.firstTrack >> last >> toc.leadOut;
  toc.trackCount = last - toc.firstTrack + 1;
  for (int k = 0; k < toc.trackCount && k < kMaxCddbTracks; ++k) values >> toc.starts[k];
  return toc;
}

TEST(DiscIdsTest, RealDiscsGiveTheIdsTheirSourcesState) {
  std::ifstream file(testdata::fixture("tocs.txt"));
  ASSERT_TRUE(file) << "tests/data/tocs.txt";
  int checked = 0;
  int lineNumber = 0;
  for (std::string line; std::getline(file, line);) {
    ++lineNumber;
    const std::size_t hash = line.find('#');
    if (hash == std::string::npos || hash == 0) continue;
    const std::string comment = line.substr(hash);
    const std::string freedb = statedValue(comment, "freedb");
    const std::string mb = statedValue(comment, "mb");
    const std::string mbToc = statedValue(comment, "mb_toc");
    SCOPED_TRACE("tocs.txt line " + std::to_string(lineNumber));
    DiscIds whole;
    ASSERT_TRUE(discIdsOf(tocOf(line.substr(0, hash)), &whole));
    if (!freedb.empty()) {
      EXPECT_EQ(whole.freedb, freedb);
      EXPECT_EQ(cddb_disc_id(tocOf(line.substr(0, hash))), whole.freedbId);
    }
    if (mb.empty()) continue;
    DiscIds audio = whole;
    if (!mbToc.empty()) {
      ASSERT_TRUE(discIdsOf(tocOf(mbToc), &audio));
    }
    EXPECT_EQ(audio.musicBrainz, mb);
    ++checked;
  }
  EXPECT_GE(checked, 40);
}

TEST(DiscIdsTest, TocTextListsTheStartsWithTheLeadIn) {
  DiscIds ids;
  ASSERT_TRUE(discIdsOf(tocOf("1 3 60295 150 22352 38335"), &ids));
  EXPECT_EQ(ids.toc, "1 3 60295 150 22352 38335");
  EXPECT_EQ(ids.musicBrainz, "W01Qvrvwkaz2Cm.IQm55_RHoRxs-");
  EXPECT_EQ(ids.freedb, "1c032103");
}

TEST(DiscIdsTest, RefusedTablesLeaveTheIdsAlone) {
  const char* refused[] = {
      "1 0 60295",                 // no track
      "1 3 20000 150 22352 38335",  // starts past the lead-out
  };
  for (const char* toc : refused) {
    DiscIds ids;
    ids.freedb = "kept";
    EXPECT_FALSE(discIdsOf(tocOf(toc), &ids)) << toc;
    EXPECT_EQ(ids.freedb, "kept") << toc;
  }
}

}  // namespace
