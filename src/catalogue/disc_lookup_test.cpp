// The on-line sources against a loopback server the test starts (never a real host): what
// they ask, what they make of each kind of answer and failure, the pace MusicBrainz is asked
// at, and the entries gnudb's answers leave in the local cache.
#include "catalogue/disc_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "loopback_http.h"
#include "loopback_tls.h"

namespace {

namespace fs = std::filesystem;
using testhttp::LoopbackServer;
using testhttp::Request;
using testhttp::Response;

// Summer Reggae! Rainbow, three tracks (tests/data/tocs.txt line 2).
DiscToLookUp summerReggae() {
  // firstTrack keeps its default, which the requests below expect to be 1. The freedb ID they
  // expect, 1c032103, follows from these frames at 75 a second: the tracks start at 2, 298 and 511
  // s, whose digits add up to 28 (1c); 803 - 2 = 801 s of playing time is 0321; 03 is the track
  // count.
  DiscToLookUp disc;
  disc.toc.trackCount = 3;
  disc.toc.starts[0] = 150, disc.toc.starts[1] = 22352, disc.toc.starts[2] = 38335;
  disc.toc.leadOut = 60295;
  // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(discIdsOf(disc.toc, &disc.ids));
  return disc;
}

// The disc ID stands both at the top and under the medium's discs, and is the one worked out from
// summerReggae's table of contents; the medium has a title for each of its three tracks.
const std::string kRelease =
    R"({"id":"W01Qvrvwkaz2Cm.IQm55_RHoRxs-","releases":[{"title":"Summer Reggae! Rainbow",)"
    R"("artist-credit":[{"name":"Rainbow","joinphrase":""}],"media":[{"discs":[{"id":)"
    R"("W01Qvrvwkaz2Cm.IQm55_RHoRxs-"}],"tracks":[{"title":"One"},{"title":"Two"},)"
    R"({"title":"Three"}]}]}]})";

// Stands in for the screens' wait loop and works for any source: one that has finished when begin
// returns never reaches the poll.
SourceFinding runToEnd(DiscTextSource& source, const DiscToLookUp& disc) {
  source.begin(disc);
  while (!source.finished()) {
    std::vector<pollfd> fds;
    // The list is built anew each round, as a source may wait on other descriptors after each
    // step. The result of poll is not looked at: after a timeout advance must run too, so that the
    // source can notice its time limit.
    source.addDescriptors(&fds);
    ::poll(fds.data(), fds.size(), source.waitLimitMs());
    source.advance(fds);
  }
  return source.finding();
}

// Both services point at the same loopback server. The order is left alone because these tests
// make their sources directly, and cacheToWrite stays empty, so a test that wants entries kept
// must set it.
LookupSettings settingsFor(const std::string& url) {
  LookupSettings settings;
  settings.musicBrainzUrl = url;
  settings.gnudbUrl = url + "/~cddb/cddb.cgi";
  settings.userAgent = "tunebox/9.9 ( test@example.invalid )";
  settings.programVersion = "9.9";
  return settings;
}

TEST(MusicBrainzSourceTest, AsksByDiscIdWithTheTocAndTheProgramsName) {
  LoopbackServer server([](const Request&) { return Response{200, kRelease}; });
  // The address ends in a slash here, yet the target expected below starts with a single one: the
  // source must not double it.
  const auto source = makeMusicBrainzSource(settingsFor(server.url() + "/"));
  const SourceFinding finding = runToEnd(*source, summerReggae());
  ASSERT_EQ(finding.entries.size(), 1u) << finding.problem;
  EXPECT_EQ(finding.entries[0].artist, "Rainbow");
  EXPECT_EQ(finding.entries[0].trackTitles, (std::vector<std::string>{"One", "Two", "Three"}));
  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The toc value is the first track, the track count, the lead-out and then each start, all in
  // frames.
  EXPECT_EQ(requests[0].target,
            "/ws/2/discid/W01Qvrvwkaz2Cm.IQm55_RHoRxs-?inc=recordings+artist-credits&fmt=json"
            "&toc=1+3+60295+150+22352+38335");
  EXPECT_EQ(requests[0].userAgent, "tunebox/9.9 ( test@example.invalid )");
}

TEST(MusicBrainzSourceTest, FailuresAreOneMessageEach) {
  struct Case {
    const char* what;
    Response response;
    std::string problem;
  };
  // The over-large body is one byte past the cap, so it also pins the exact limit; the malformed
  // one is JSON cut off in the middle.
  const Case cases[] = {
      {"not found", {404, R"({"error":"Not found"})"}, "MusicBrainz does not know the disc"},
      {"busy", {503, "slow down"}, "MusicBrainz: answered 503"},
      {"a body over the cap", {200, std::string(kMaxAnswerBytes + 1, ' ')},
       "MusicBrainz: answer larger than 1 MiB"},
      {"malformed JSON", {200, "{\"releases\":[{"}, "MusicBrainz: malformed answer"},
      {"a server that never answers", Response::silent(), "MusicBrainz: no answer in time"},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&](const Request&) { return c.response; });
    LookupSettings settings = settingsFor(server.url());
    // Well under the default of 10 seconds, so that the silent server's case ends soon, but above
    // the 1000 ms that must lie between two requests, even those of different sources.
    settings.timeLimitMs = 1500;
    const auto source = makeMusicBrainzSource(settings);
    const SourceFinding finding = runToEnd(*source, summerReggae());
    EXPECT_TRUE(finding.entries.empty()) << c.what;
    EXPECT_EQ(finding.problem, c.problem) << c.what;
  }
}

TEST(MusicBrainzSourceTest, NoServerIsAFailureToo) {
  std::string url;
  {
    // Started just to get a port that was free a moment ago; leaving the block stops the server,
    // and the address then leads to a refused connection.
    LoopbackServer gone([](const Request&) { return Response{}; });
    url = gone.url();
  }  // the port is closed again
  const auto source = makeMusicBrainzSource(settingsFor(url));
  EXPECT_EQ(runToEnd(*source, summerReggae()).problem, "MusicBrainz: cannot connect");
  // The scheme alone decides this case, before it matters whether something listens at the
  // address.
  const auto nowhere = makeMusicBrainzSource(settingsFor("ftp://127.0.0.1"));
  EXPECT_EQ(runToEnd(*nowhere, summerReggae()).problem,
            "MusicBrainz: not an http or https address");
}

// An https server whose certificate nobody vouches for is asked nothing, and the source
// says so in one line, the note the disc screen shows.
TEST(OnlineSourceTest, AnUntrustedCertificateIsOneMessage) {
  testhttp::LoopbackTlsServer server("127.0.0.1");
  // An empty address means the TLS server did not start; its own reason is then printed.
  ASSERT_FALSE(server.url().empty()) << server.problem();
  const LookupSettings settings = settingsFor(server.url());
  const auto musicBrainz = makeMusicBrainzSource(settings);
  const SourceFinding fromMusicBrainz = runToEnd(*musicBrainz, summerReggae());
  EXPECT_TRUE(fromMusicBrainz.entries.empty());
  EXPECT_EQ(fromMusicBrainz.problem, "MusicBrainz: certificate not trusted");
  const auto gnudb = makeGnudbSource(settings);
  const SourceFinding fromGnudb = runToEnd(*gnudb, summerReggae());
  EXPECT_TRUE(fromGnudb.entries.empty());
  EXPECT_EQ(fromGnudb.problem, "gnudb: certificate not trusted");
  // Checked after both sources have run: the handshake has to fail before either of them sends a
  // request.
  EXPECT_EQ(server.requestsAnswered(), 0);
}

TEST(MusicBrainzSourceTest, RedirectsAreFollowedOnlyToHttpAndHttps) {
  LoopbackServer server([](const Request& request) {
    // rfind with position 0 is a test for a prefix. The look-up path leads to /moved, which
    // answers with the release; every other path is sent on to a file address.
    if (request.target.rfind("/moved", 0) == 0) return Response{200, kRelease};
    if (request.target.rfind("/ws/2/discid/", 0) == 0)
      return Response::redirectTo("/moved");
    return Response::redirectTo("file:///etc/passwd");
  });
  const auto followed = makeMusicBrainzSource(settingsFor(server.url()));
  EXPECT_EQ(runToEnd(*followed, summerReggae()).entries.size(), 1u);
  // With this base the target starts with /elsewhere, so neither prefix fits and the server
  // answers with the file redirect.
  const auto refused = makeMusicBrainzSource(settingsFor(server.url() + "/elsewhere"));
  const SourceFinding finding = runToEnd(*refused, summerReggae());
  EXPECT_TRUE(finding.entries.empty());
  EXPECT_EQ(finding.problem, "MusicBrainz: redirected to neither http nor https");
}

TEST(MusicBrainzSourceTest, RequestsComeAtLeastASecondApart) {
  LoopbackServer server([](const Request&) { return Response{200, kRelease}; });
  for (int disc = 0; disc < 3; ++disc) {
    // A new source for each disc, so the pace has to be kept somewhere that outlives a single
    // source. The test therefore takes at least two seconds.
    const auto source = makeMusicBrainzSource(settingsFor(server.url()));
    EXPECT_EQ(runToEnd(*source, summerReggae()).entries.size(), 1u);
  }
  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    // Compares the times recorded with the requests, each with the one before it; the message
    // counts requests from 1.
    EXPECT_GE(requests[i].at - requests[i - 1].at, std::chrono::milliseconds(kMusicBrainzSpacingMs))
        << "request " << i + 1;
  }
}

TEST(MusicBrainzSourceTest, GivingUpEndsAtOnceWithNothing) {
  LoopbackServer server([](const Request&) { return Response::silent(); });
  const auto source = makeMusicBrainzSource(settingsFor(server.url()));
  source->begin(summerReggae());
  // Without this check a source that had ended by itself would pass the test too.
  ASSERT_FALSE(source->finished());
  source->giveUp();
  EXPECT_TRUE(source->finished());
  EXPECT_TRUE(source->finding().entries.empty());
  // Giving up is the caller's own choice and no failure, so the status line gets nothing to say.
  EXPECT_EQ(source->finding().problem, "");
}

// An xmcd entry for the disc (or, with `offBy` frames, for another of the same ID).
std::string entryFor(const DiscToLookUp& disc, const std::string& discTitle, int offBy = 0) {
  // offBy moves every track but the first, while the DISCID line keeps the disc's own ID: the
  // entry then differs in its offsets alone. The length is in whole seconds, 60295 / 75 = 803, and
  // TTITLE counts from 0.
  std::string text = "# xmcd\n#\n# Track frame offsets:\n";
  for (int k = 0; k < disc.toc.trackCount; ++k)
    text += "#\t" + std::to_string(disc.toc.starts[k] + (k > 0 ? offBy : 0)) + "\n";
  return text + "#\n# Disc length: " + std::to_string(disc.toc.leadOut / 75) +
         " seconds\n#\nDISCID=" + disc.ids.freedb + "\nDTITLE=" + discTitle +
         "\nTTITLE0=Eins\nTTITLE1=Zwei\nTTITLE2=Drei\n";
}

std::string readAnswer(const std::string& category, const std::string& id,
                       const std::string& entry) {
  // Wraps an entry as the CDDB protocol sends it: a status line, the entry's lines ending in CR
  // LF, and a line with a single dot as the end. getline takes off each LF, so the entry itself is
  // passed in with plain LF endings.
  std::string answer = "210 " + category + " " + id + " CD database entry follows\r\n";
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) answer += line + "\r\n";
  return answer + ".\r\n";
}

class GnudbSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test runs at the same time apart. The folder is removed but not
    // created, so a test can tell from its existence whether a source wrote to it.
    cache_ = fs::temp_directory_path() / ("tunebox-gnudb-" + std::to_string(::getpid()));
    fs::remove_all(cache_);
  }
  void TearDown() override { fs::remove_all(cache_); }
  std::string fileText(const std::string& relative) const {
    // Binary, so that line endings are compared byte for byte. A file that cannot be opened reads
    // as an empty text.
    std::ifstream file(cache_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  const DiscToLookUp disc_ = summerReggae();
  fs::path cache_;
};

TEST_F(GnudbSourceTest, AListOfMatchesIsReadAndKeptInTheCache) {
  const std::string rock = entryFor(disc_, "Rainbow / Summer");
  const std::string jazz = entryFor(disc_, "Rainbow / Winter");
  // 5000 frames are over a minute, far too much for the entry to count as this disc's.
  const std::string other = entryFor(disc_, "Another / Disc", 5000);
  LoopbackServer server([&](const Request& request) {
    const std::string cmd = testhttp::queryValue(request.target, "cmd");
    if (cmd.rfind("cddb+query+", 0) == 0) {
      return Response{200, "211 inexact matches\r\nrock 1c032103 Rainbow / Summer\r\n"
                           "jazz 1c032103 Rainbow / Winter\r\nmisc 1c032103 Another / Disc\r\n"
                           ".\r\n"};
    }
    if (cmd == "cddb+read+rock+1c032103") return Response{200, readAnswer("rock", "1c032103", rock)};
    if (cmd == "cddb+read+jazz+1c032103") return Response{200, readAnswer("jazz", "1c032103", jazz)};
    // Whatever is not the query or one of the two reads above gets the misc entry, the one of
    // another disc.
    return Response{200, readAnswer("misc", "1c032103", other)};
  });
  // Put there before the look-up, to show that an entry already in the cache is not overwritten by
  // the one gnudb sends.
  fs::create_directories(cache_ / "jazz");
  std::ofstream(cache_ / "jazz" / "1c032103") << "kept as it was";
  LookupSettings settings = settingsFor(server.url());
  settings.cacheToWrite = cache_.string();
  const auto source = makeGnudbSource(settings);
  const SourceFinding finding = runToEnd(*source, disc_);

  // The misc entry is read like the others and dropped only then, when its offsets can be
  // compared.
  ASSERT_EQ(finding.entries.size(), 2u) << finding.problem;  // the third is another disc
  EXPECT_EQ(finding.entries[0].choiceLine, "Rainbow / Summer");
  EXPECT_EQ(finding.entries[0].filledNote, "Filled in from gnudb (rock/1c032103)");
  EXPECT_EQ(finding.entries[1].trackTitles[2], "Drei");
  EXPECT_EQ(finding.problem, "");
  // Equal to the entry before readAnswer wrapped it: the status line, the CRs and the closing dot
  // must not reach the file.
  EXPECT_EQ(fileText("rock/1c032103"), rock);
  EXPECT_EQ(fileText("jazz/1c032103"), "kept as it was");
  EXPECT_FALSE(fs::exists(cache_ / "misc" / "1c032103"));

  const std::vector<Request> requests = server.requests();
  // One query and a read for each of the three matches.
  ASSERT_EQ(requests.size(), 4u);
  // The query gives the ID, the track count and the starts in frames, but the length in seconds:
  // 60295 / 75 = 803.
  EXPECT_EQ(testhttp::queryValue(requests[0].target, "cmd"),
            "cddb+query+1c032103+3+150+22352+38335+803");
  EXPECT_EQ(testhttp::queryValue(requests[0].target, "proto"), "6");
  EXPECT_EQ(testhttp::queryValue(requests[0].target, "hello"), "anonymous+localhost+tunebox+9.9");
  EXPECT_EQ(requests[0].target.rfind("/~cddb/cddb.cgi?", 0), 0u);
}

TEST_F(GnudbSourceTest, NoMatchAndFailuresKeepNothing) {
  struct Case {
    const char* what;
    Response query;
    std::string problem;
  };
  // Two levels of status meet here: the HTTP code, and the CDDB code at the start of a body sent
  // with HTTP 200. A 202 is a proper answer, so it leaves no problem; the last case finds a match
  // and fails at the read that follows.
  const Case cases[] = {
      {"no match", {200, "202 No match found\r\n"}, ""},
      {"an error page", {500, "oops"}, "gnudb: answered 500"},
      {"no CDDB answer", {200, "<html></html>"}, "gnudb: not a CDDB answer"},
      {"a read refused", {200, "200 rock 1c032103 A / B\r\n"}, "gnudb: answered 401"},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&](const Request& request) {
      // Reached in the last case alone, since the other answers name no entry to read.
      if (testhttp::queryValue(request.target, "cmd").rfind("cddb+read", 0) == 0)
        return Response{200, "401 Specified CDDB entry not found.\r\n"};
      return c.query;
    });
    LookupSettings settings = settingsFor(server.url());
    settings.cacheToWrite = cache_.string();
    const auto source = makeGnudbSource(settings);
    const SourceFinding finding = runToEnd(*source, disc_);
    EXPECT_TRUE(finding.entries.empty()) << c.what;
    EXPECT_EQ(finding.problem, c.problem) << c.what;
    // Not even an empty folder may be left behind when there is no entry to keep.
    EXPECT_FALSE(fs::exists(cache_)) << c.what;
  }
}

TEST_F(GnudbSourceTest, WithoutACacheToKeepInNothingIsWritten) {
  const std::string entry = entryFor(disc_, "Rainbow / Summer");
  LoopbackServer server([&](const Request& request) {
    if (testhttp::queryValue(request.target, "cmd").rfind("cddb+query", 0) == 0)
      return Response{200, "200 rock 1c032103 Rainbow / Summer\r\n"};
    return Response{200, readAnswer("rock", "1c032103", entry)};
  });
  const auto source = makeGnudbSource(settingsFor(server.url()));  // cacheToWrite ""
  // The entry must still be found, or the missing folder would prove nothing.
  EXPECT_EQ(runToEnd(*source, disc_).entries.size(), 1u);
  EXPECT_FALSE(fs::exists(cache_));
}

}  // namespace
