// New discs filled in on line: the real program at an 80 x 25 terminal, real tables of
// contents in its disc list, and a loopback HTTP (or HTTPS) server the test starts standing
// in for MusicBrainz and gnudb (never a real host). The tables are read back through pxlib.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disc_tocs.h"
#include "loopback_http.h"
#include "loopback_tls.h"
#include "tunebox_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::Toc;
using e2e::TuneboxRun;
using testhttp::LoopbackServer;
using testhttp::Request;
using testhttp::Response;

// Real discs of tests/data/tocs.txt with the IDs it states for them.
struct KnownDisc {
  int line;
  const char* musicBrainzId;
  const char* freedbId;
};
constexpr KnownDisc kPiano = {3, "VkX.hmODEJMV9FhQnxkWzQSX8iE-", "7f09350a"};  // 10 tracks
constexpr KnownDisc kRepercussions = {4, "93K4ogyxWlv522XF0BG8fZOuay4-", "800b3209"};
constexpr KnownDisc kLoveHonesty = {5, "afhq1hAs2MoqPcU9JENE5i_mACM-", "ad0d410d"};

std::string titlesJson(int tracks, const std::string& prefix) {
  std::string json;
  for (int t = 1; t <= tracks; ++t)
    json += (t > 1 ? "," : "") + std::string(R"({"title":")") + prefix + std::to_string(t) + "\"}";
  return json;
}

// One release of the disc: a two-CD set whose other medium comes first.
std::string release(const KnownDisc& disc, int tracks, const std::string& title,
                    const std::string& date) {
  return R"({"title":")" + title + R"(","date":")" + date +
         R"(","country":"XE","artist-credit":[{"name":"Simon","joinphrase":" & "},)"
         R"({"name":"Garfunkel","joinphrase":""}],"media":[{"discs":[{"id":"other"}],)"
         R"("tracks":[)" + titlesJson(tracks, "Other ") + R"(]},{"discs":[{"id":")" +
         disc.musicBrainzId + R"("}],"tracks":[)" + titlesJson(tracks, "Song ") + "]}]}";
}

std::string answerOf(const std::vector<std::string>& releases) {
  std::string json = R"({"releases":[)";
  for (std::size_t i = 0; i < releases.size(); ++i) json += (i ? "," : "") + releases[i];
  return json + "]}";
}

class LookupJourney : public testing::Test {
 protected:
  void SetUp() override {
    tocs_ = e2e::realTocs();
    ASSERT_GE(tocs_.size(), 5u);
  }
  const Toc& disc(const KnownDisc& known) const {
    return tocs_[static_cast<std::size_t>(known.line - 1)];
  }
  static std::string statusLine(TuneboxRun& run) {
    return e2e::trimmed(
        run.screen().Text(e2e::kStatusLineRow, e2e::kStatusLineColumn, e2e::kStatusLineCells));
  }
  static bool statusShows(TuneboxRun& run, const std::string& text, int deadlineMs) {
    return run.screen().WaitFor(
        [&](const e2e::VtermSession&) { return statusLine(run) == text; }, deadlineMs);
  }
  static std::vector<std::pair<std::string, std::string>> musicBrainzAt(
      const LoopbackServer& server) {
    return {{"TUNEBOX_LOOKUP", "musicbrainz"}, {"TUNEBOX_MUSICBRAINZ_URL", server.url()}};
  }
  static std::string askingMusicBrainz() {
    return "TUNEBOX: Asking MusicBrainz... (Esc: type it yourself)";
  }

  std::vector<Toc> tocs_;
  e2e::TempDir dir_;
};

TEST_F(LookupJourney, MusicBrainzFillsBothScreensAndEscSavesWhatItGave) {
  const Toc piano = disc(kPiano);
  LoopbackServer server([&](const Request&) {
    return Response{200, answerOf({release(kPiano, 10, "Bridge", "1970-01-26")})};
  });
  TuneboxRun run(dir_.path(), {piano}, musicBrainzAt(server));
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Simon & Garfunkel");
  EXPECT_EQ(run.field(e2e::kTitleRow), "Bridge");
  EXPECT_EQ(statusLine(run), "TUNEBOX: Filled in from MusicBrainz");
  std::vector<std::string> titles;
  ASSERT_TRUE(run.readTrackTitles(10, &titles)) << s.Dump();
  EXPECT_EQ(titles[0], "Song 1") << "the disc's own medium";
  EXPECT_EQ(titles[9], "Song 10");
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  const auto tables = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->discText(piano.discId(), "Artist"), "Simon & Garfunkel");
  EXPECT_EQ(tables->discText(piano.discId(), "Title"), "Bridge");
  const std::vector<std::string> stored = tables->trackTitles(piano.discId());
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_EQ(stored[4], "Song 5");

  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target.rfind(std::string("/ws/2/discid/") + kPiano.musicBrainzId +
                                         "?inc=recordings+artist-credits&fmt=json&toc=1+10+",
                                     0),
            0u)
      << requests[0].target;
  EXPECT_EQ(requests[0].userAgent.rfind("tunebox/" TUNEBOX_VERSION, 0), 0u);
}

TEST_F(LookupJourney, SeveralReleasesAreOfferedInAPickList) {
  const Toc piano = disc(kPiano), repercussions = disc(kRepercussions);
  LoopbackServer server([&](const Request& request) {
    const KnownDisc& known =
        request.target.find(kPiano.musicBrainzId) != std::string::npos ? kPiano : kRepercussions;
    const int tracks = known.line == kPiano.line ? 10 : 9;
    return Response{200, answerOf({release(known, tracks, "First", "1970"),
                                   release(known, tracks, "Second", "")})};
  });
  TuneboxRun run(dir_.path(), {piano, repercussions}, musicBrainzAt(server));
  auto& s = run.screen();
  auto listShows = [&] {
    return s.WaitFor([&](const e2e::VtermSession& t) {
      return t.Row(e2e::kSourceListHeaderRow).find("MUSICBRAINZ") != std::string::npos &&
             e2e::trimmed(t.Text(e2e::kSourceListTop, e2e::kSourceListColumn,
                                 e2e::kSourceListCells)) ==
                 "Simon & Garfunkel / First (1970, XE)" &&
             e2e::trimmed(t.Text(e2e::kSourceListTop + 1, e2e::kSourceListColumn,
                                 e2e::kSourceListCells)) == "Simon & Garfunkel / Second (XE)";
    });
  };
  ASSERT_TRUE(listShows()) << s.Dump();
  s.Key(e2e::Key::kDown);
  s.Key(e2e::Key::kEnter);
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kTitleRow), "Second");
  s.Key(e2e::Key::kF10);

  ASSERT_TRUE(listShows()) << s.Dump();
  s.Key(e2e::Key::kEscape);  // none of them
  ASSERT_TRUE(run.waitForDiscScreen(repercussions.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
}

// An xmcd entry for the disc as gnudb gives it, each line ended by CR LF.
std::string gnudbEntry(const Toc& toc, const std::string& discTitle) {
  std::string text = "# xmcd\r\n#\r\n# Track frame offsets:\r\n";
  for (std::int64_t start : toc.starts) text += "#\t" + std::to_string(start) + "\r\n";
  text += "#\r\n# Disc length: " + std::to_string(toc.leadOut / 75) + " seconds\r\n#\r\nDTITLE=" +
          discTitle + "\r\n";
  for (std::size_t k = 0; k < toc.starts.size(); ++k)
    text += "TTITLE" + std::to_string(k) + "=Piece " + std::to_string(k + 1) + "\r\n";
  return text;
}

TEST_F(LookupJourney, GnudbFillsADiscAndItsEntryIsThenInTheCacheFolder) {
  const Toc repercussions = disc(kRepercussions);
  const std::string entry = gnudbEntry(repercussions, "Nucleus / Repercussions");
  LoopbackServer server([&](const Request& request) {
    const std::string cmd = testhttp::queryValue(request.target, "cmd");
    if (cmd.rfind("cddb+query+", 0) == 0)
      return Response{200, std::string("200 jazz ") + kRepercussions.freedbId +
                               " Nucleus / Repercussions\r\n"};
    return Response{200, std::string("210 jazz ") + kRepercussions.freedbId +
                             " CD database entry follows\r\n" + entry + ".\r\n"};
  });
  e2e::TempDir cacheParent;
  const fs::path cache = fs::path(cacheParent.path()) / "cddb";  // made for the first entry
  TuneboxRun run(dir_.path(), {repercussions},
                 {{"TUNEBOX_LOOKUP", "cache,gnudb"},
                  {"TUNEBOX_GNUDB_URL", server.url() + "/~cddb/cddb.cgi"},
                  {"TUNEBOX_CDDB", cache.string()}});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(repercussions.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "Nucleus");
  EXPECT_EQ(statusLine(run),
            std::string("TUNEBOX: Filled in from gnudb (jazz/") + kRepercussions.freedbId + ")");
  std::vector<std::string> titles;
  ASSERT_TRUE(run.readTrackTitles(9, &titles)) << s.Dump();
  EXPECT_EQ(titles[8], "Piece 9");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);

  std::ifstream kept(cache / "jazz" / kRepercussions.freedbId, std::ios::binary);
  ASSERT_TRUE(kept) << "the entry is in the cache";
  std::ostringstream bytes;
  bytes << kept.rdbuf();
  std::string lf = entry;
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  EXPECT_EQ(bytes.str(), lf);

  // The next run finds it off line.
  const std::size_t asked = server.requests().size();
  e2e::TempDir again;
  TuneboxRun offLine(again.path(), {repercussions},
                     {{"TUNEBOX_LOOKUP", "cache"}, {"TUNEBOX_CDDB", cache.string()}});
  ASSERT_TRUE(offLine.waitForDiscScreen(repercussions.discId())) << offLine.dump();
  EXPECT_EQ(offLine.field(e2e::kArtistRow), "Nucleus");
  offLine.screen().Key(e2e::Key::kF3);
  ASSERT_TRUE(offLine.waitForFinished()) << offLine.dump();
  ASSERT_EQ(offLine.pressKeyAndExit(), 0);
  EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(LookupJourney, AServerThatNeverAnswersIsGivenUpWithinTenSeconds) {
  const Toc piano = disc(kPiano);
  LoopbackServer server([](const Request&) { return Response::silent(); });
  TuneboxRun run(dir_.path(), {piano}, musicBrainzAt(server));
  auto& s = run.screen();
  ASSERT_TRUE(statusShows(run, askingMusicBrainz(), e2e::kDefaultDeadlineMs)) << s.Dump();
  const auto asked = std::chrono::steady_clock::now();
  s.Resize(30, 100);  // the terminal stays live meanwhile
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(12));
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  EXPECT_EQ(statusLine(run), "TUNEBOX: MusicBrainz: no answer in time");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
}

TEST_F(LookupJourney, AServerWithAnUntrustedCertificateIsOneLineAndTheDiscComesUpBlank) {
  const Toc piano = disc(kPiano);
  testhttp::LoopbackTlsServer server("127.0.0.1");  // self-signed: nobody vouches for it
  ASSERT_FALSE(server.url().empty()) << server.problem();
  TuneboxRun run(dir_.path(), {piano},
                 {{"TUNEBOX_LOOKUP", "musicbrainz"}, {"TUNEBOX_MUSICBRAINZ_URL", server.url()}});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  EXPECT_EQ(statusLine(run), "TUNEBOX: MusicBrainz: certificate not trusted");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
  EXPECT_EQ(server.requestsAnswered(), 0);
}

// The program opens libcurl.so.4 when it first goes on line; found first on the library
// path, a libcurl older than the look-ups need is told on the status line like any other
// failure, and the disc is typed by hand.
TEST_F(LookupJourney, WithoutAUsableLibcurlTheSourceSaysSoAndTheDiscComesUpBlank) {
  const Toc piano = disc(kPiano);
  e2e::TempDir libraries;
  fs::copy_file(OLD_LIBCURL_FAKE, fs::path(libraries.path()) / "libcurl.so.4");
  LoopbackServer server([](const Request&) { return Response{200, answerOf({})}; });
  auto env = musicBrainzAt(server);
  env.emplace_back("LD_LIBRARY_PATH", libraries.path());
  TuneboxRun run(dir_.path(), {piano}, env);
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  EXPECT_EQ(statusLine(run), "TUNEBOX: MusicBrainz: libcurl 7.85 or later is needed to go on line");
  s.Type("Typed By Hand");
  ASSERT_TRUE(s.WaitForText(e2e::kArtistRow, e2e::kDiscFieldColumn, "Typed By Hand")) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
  EXPECT_TRUE(server.requests().empty());
  const auto tables = e2e::readCatalogue(dir_.path());
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->discText(piano.discId(), "Artist"), "Typed By Hand");
}

TEST_F(LookupJourney, EscDuringTheWaitGivesItUpAtOnceAndKeysTypedMeanwhileAreKept) {
  const Toc piano = disc(kPiano);
  LoopbackServer server([](const Request&) { return Response::silent(); });
  TuneboxRun run(dir_.path(), {piano},
                 {{"TUNEBOX_LOOKUP", "musicbrainz,gnudb"},
                  {"TUNEBOX_MUSICBRAINZ_URL", server.url()},
                  {"TUNEBOX_GNUDB_URL", server.url() + "/cddb.cgi"}});
  auto& s = run.screen();
  ASSERT_TRUE(statusShows(run, askingMusicBrainz(), e2e::kDefaultDeadlineMs)) << s.Dump();
  s.Type("Abc");
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(s.WaitFor(
      [&](const e2e::VtermSession&) { return run.field(e2e::kArtistRow) == "Abc"; }, 3000))
      << "given up at once, the typed keys on the disc screen\n"
      << s.Dump();
  EXPECT_EQ(statusLine(run), "TUNEBOX: MusicBrainz given up: type the texts yourself");
  EXPECT_EQ(server.requests().size(), 1u) << "gnudb is not asked after Esc";
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
}

TEST_F(LookupJourney, ThreeDiscsInARowAskMusicBrainzAtLeastASecondApart) {
  const Toc piano = disc(kPiano), repercussions = disc(kRepercussions),
            loveHonesty = disc(kLoveHonesty);
  LoopbackServer server([](const Request&) { return Response{404, R"({"error":"Not found"})"}; });
  TuneboxRun run(dir_.path(), {piano, repercussions, loveHonesty}, musicBrainzAt(server));
  auto& s = run.screen();
  for (const Toc* toc : {&piano, &repercussions, &loveHonesty}) {
    ASSERT_TRUE(run.waitForDiscScreen(toc->discId())) << s.Dump();
    EXPECT_EQ(statusLine(run), "TUNEBOX: MusicBrainz does not know the disc");
    s.Key(e2e::Key::kF10);
  }
  ASSERT_TRUE(run.interruptWait()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
  const std::vector<Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_GE(requests[i].at - requests[i - 1].at, std::chrono::seconds(1)) << "request " << i + 1;
  }
}

TEST_F(LookupJourney, UnsetLookupSendsNothing) {
  const Toc piano = disc(kPiano);
  LoopbackServer server([](const Request&) { return Response{200, "{}"}; });
  TuneboxRun run(dir_.path(), {piano},
                 {{"TUNEBOX_MUSICBRAINZ_URL", server.url()},
                  {"TUNEBOX_GNUDB_URL", server.url() + "/cddb.cgi"}});
  auto& s = run.screen();
  ASSERT_TRUE(run.waitForDiscScreen(piano.discId())) << s.Dump();
  EXPECT_EQ(run.field(e2e::kArtistRow), "");
  s.Key(e2e::Key::kF3);
  ASSERT_TRUE(run.waitForFinished()) << s.Dump();
  ASSERT_EQ(run.pressKeyAndExit(), 0);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
