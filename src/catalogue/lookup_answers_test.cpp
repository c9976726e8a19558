// The answers of the on-line sources read as they come: MusicBrainz's JSON and gnudb's CDDB
// protocol, each a table of answers, good, odd and hostile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/gnudb_answer.h"
#include "catalogue/musicbrainz_answer.h"

namespace {

constexpr const char* kDiscId = "W01Qvrvwkaz2Cm.IQm55_RHoRxs-";
const MusicBrainzDisc kThreeTracks{kDiscId, 1, 3};

// A medium of `tracks` titles ("T1", "T2", ...) holding the disc `discId` ("" none).
std::string medium(int tracks, const std::string& discId, const std::string& prefix = "T") {
  std::string json = R"({"position":1,"format":"CD","discs":[)";
  if (!discId.empty()) json += R"({"id":")" + discId + R"(","sectors":60295})";
  json += R"(],"track-count":)" + std::to_string(tracks) + R"(,"tracks":[)";
  for (int t = 1; t <= tracks; ++t) {
    json += (t > 1 ? "," : "") + std::string(R"({"position":)") + std::to_string(t) +
            R"(,"title":")" + prefix + std::to_string(t) + R"("})";
  }
  return json + "]}";
}

std::string release(const std::string& title, const std::string& credit,
                    const std::string& media, const std::string& more = "") {
  return R"({"id":"r","title":")" + title + R"(","artist-credit":)" + credit +
         R"(,"media":[)" + media + "]" + more + "}";
}

const std::string kOneArtist = R"([{"name":"Rainbow","joinphrase":""}])";

std::string answer(const std::vector<std::string>& releases) {
  std::string json = R"({"id":"W01Qvrvwkaz2Cm.IQm55_RHoRxs-","releases":[)";
  for (std::size_t i = 0; i < releases.size(); ++i) json += (i ? "," : "") + releases[i];
  return json + "]}";
}

struct MusicBrainzCase {
  const char* what;
  std::string json;
  std::vector<std::string> lines;  // the releases' pick-list lines
  std::string firstTracks;         // the first release's track titles, joined by '|'
  std::string problem;
};

std::string joined(const std::vector<std::string>& titles) {
  std::string all;
  for (std::size_t i = 0; i < titles.size(); ++i) all += (i ? "|" : "") + titles[i];
  return all;
}

TEST(MusicBrainzAnswerTest, ReleasesGiveTheDiscsOwnMediumAndTheirCredits) {
  const std::vector<MusicBrainzCase> cases = {
      {"one release", answer({release("Summer", kOneArtist, medium(3, kDiscId),
                                      R"(,"date":"1999-07-01","country":"JP")")}),
       {"Rainbow / Summer (1999, JP)"}, "T1|T2|T3", ""},
      {"a two-CD release: the medium that holds the disc",
       answer({release("Double", kOneArtist,
                       medium(3, "otherdiscid", "A") + "," + medium(3, kDiscId, "B"))}),
       {"Rainbow / Double"}, "B1|B2|B3", ""},
      {"a credit of several artists, joined by their phrases",
       answer({release("Bridge",
                       R"([{"name":"Simon","joinphrase":" & "},{"name":"Garfunkel","joinphrase":""}])",
                       medium(3, kDiscId), R"(,"date":"1970")")}),
       {"Simon & Garfunkel / Bridge (1970)"}, "T1|T2|T3", ""},
      {"several releases, each a line",
       answer({release("One", kOneArtist, medium(3, kDiscId), R"(,"country":"GB")"),
               release("Two", kOneArtist, medium(3, kDiscId), R"(,"date":"2001-01")")}),
       {"Rainbow / One (GB)", "Rainbow / Two (2001)"}, "T1|T2|T3", ""},
      {"found by the table of contents alone: the medium of the disc's track count",
       R"({"release-count":1,"releases":[)" +
           release("Toc", kOneArtist, medium(5, "x", "F") + "," + medium(3, "y", "G")) + "]}",
       {"Rainbow / Toc"}, "G1|G2|G3", ""},
      {"an empty release list", R"({"release-count":0,"releases":[]})", {}, "",
       "no release holds the disc"},
      {"the disc's medium with another track count",
       answer({release("Short", kOneArtist, medium(2, kDiscId))}), {}, "",
       "no release has the disc's 3 tracks"},
      {"malformed JSON", R"({"releases":[{"title":"x",)", {}, "", "malformed answer"},
      {"not an object", R"([1,2,3])", {}, "", "not an answer"},
      {"releases of the wrong type", R"({"releases":"many"})", {}, "",
       "no release in the answer"},
      {"wrong types inside: a number title, a credit object, tracks not objects",
       answer({R"({"title":42,"artist-credit":{"name":"x"},"media":[{"discs":[{"id":")" +
               std::string(kDiscId) + R"("}],"tracks":[1,"two",null]}]})"}),
       {" / "}, "||", ""},
      {"control characters and direction marks are left out",
       answer({release("Ti\\u202Etle\\u0007\xE2\x80\x8F", R"([{"name":"Ar\u0000\u001btist\u200F","joinphrase":""}])",
                       medium(3, kDiscId))}),
       {"Artist / Title"}, "T1|T2|T3", ""},
  };
  for (const MusicBrainzCase& c : cases) {
    const MusicBrainzReleases read = readMusicBrainzAnswer(c.json, kThreeTracks);
    std::vector<std::string> lines;
    for (const DiscTexts& texts : read.releases) lines.push_back(texts.choiceLine);
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(read.problem, c.problem) << c.what;
    if (!read.releases.empty()) {
      EXPECT_EQ(joined(read.releases[0].trackTitles), c.firstTracks) << c.what;
      EXPECT_EQ(read.releases[0].filledNote, "Filled in from MusicBrainz") << c.what;
    }
  }
}

TEST(MusicBrainzAnswerTest, TextsBecomeCodePage437CutToTheFieldWidth) {
  const std::string title = "Motörhead Ø " + std::string(100, 'x');
  const MusicBrainzReleases read = readMusicBrainzAnswer(
      answer({release(title, R"([{"name":"Björk \u2013 \u4e00","joinphrase":""}])",
                      medium(3, kDiscId))}),
      kThreeTracks);
  ASSERT_EQ(read.releases.size(), 1u);
  EXPECT_EQ(read.releases[0].artist, "Bj\x94rk - ?");
  EXPECT_EQ(read.releases[0].title.size(), 80u);
  EXPECT_EQ(read.releases[0].title.substr(0, 12), "Mot\x94rhead O ");
}

TEST(MusicBrainzAnswerTest, DeepNestingIsLeftUnreadNotFollowed) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const MusicBrainzReleases read =
      readMusicBrainzAnswer(R"({"junk":)" + deep + R"(,"releases":[]})", kThreeTracks);
  EXPECT_EQ(read.problem, "no release holds the disc");
}

struct GnudbQueryCase {
  const char* what;
  const char* answer;
  std::vector<std::string> matches;  // "category/discid"
  std::string problem;
};

TEST(GnudbAnswerTest, QueriesGiveTheirMatches) {
  const std::vector<GnudbQueryCase> cases = {
      {"one exact match", "200 rock 7f09350a Artist / Title\r\n", {"rock/7f09350a"}, ""},
      {"a list of exact matches",
       "210 Found exact matches, list follows (until terminating `.')\r\n"
       "rock 7f09350a A / B\r\njazz 7F09350A C / D\r\n.\r\n",
       {"rock/7f09350a", "jazz/7f09350a"}, ""},
      {"a list of inexact matches, one of a made-up category left out",
       "211 Found inexact matches, list follows (until terminating `.')\r\n"
       "misc 7f093509 A / B\r\n../etc 7f09350a x\r\nrock 7f0935 short\r\n.\r\n",
       {"misc/7f093509"}, ""},
      {"no match", "202 No match found\r\n", {}, ""},
      {"a list that holds nothing", "211 inexact\r\n.\r\n", {}, "an empty list of matches"},
      {"a refusal", "403 Database entry is corrupt\r\n", {}, "answered 403"},
      {"no CDDB answer at all", "<html>hello</html>", {}, "not a CDDB answer"},
      {"a match of no category", "200 ../../x 7f09350a A / B\r\n", {}, "a match of no category"},
  };
  for (const GnudbQueryCase& c : cases) {
    const GnudbQuery query = readGnudbQuery(c.answer);
    std::vector<std::string> matches;
    for (const GnudbMatch& m : query.matches) matches.push_back(m.category + "/" + m.discId);
    EXPECT_EQ(matches, c.matches) << c.what;
    EXPECT_EQ(query.problem, c.problem) << c.what;
  }
}

TEST(GnudbAnswerTest, ReadsGiveTheEntryUpToItsEnd) {
  struct Case {
    const char* what;
    const char* answer;
    bool read;
    std::string entry;
    std::string problem;
  };
  const Case cases[] = {
      {"an entry", "210 rock 7f09350a CD database entry follows\r\n# xmcd\r\nDTITLE=A / B\r\n.\r\n",
       true, "# xmcd\nDTITLE=A / B\n", ""},
      {"an entry cut short", "210 rock 7f09350a\r\n# xmcd\r\n", false, "", "an entry cut short"},
      {"no entry", "401 Specified CDDB entry not found.\r\n", false, "", "answered 401"},
  };
  for (const Case& c : cases) {
    std::string entry, problem;
    EXPECT_EQ(readGnudbEntry(c.answer, &entry, &problem), c.read) << c.what;
    if (c.read) {
      EXPECT_EQ(entry, c.entry) << c.what;
    }
    EXPECT_EQ(problem, c.problem) << c.what;
  }
}

TEST(GnudbAnswerTest, CommandsCarryTheTableOfContents) {
  CddbToc toc;
  toc.trackCount = 3;
  toc.starts[0] = 150, toc.starts[1] = 22352, toc.starts[2] = 38335;
  toc.leadOut = 60295;
  EXPECT_EQ(gnudbQueryCommand(toc, "1c032103"), "cddb+query+1c032103+3+150+22352+38335+803");
  EXPECT_EQ(gnudbReadCommand({"rock", "1c032103"}), "cddb+read+rock+1c032103");
}

}  // namespace
