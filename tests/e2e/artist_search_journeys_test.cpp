// Journeys through the artist search: F1 on the disc screen of the real program over a
// prepared catalogue, the pick list's cells, scrolling and typed-letter search, Esc, and a
// pick moving the chosen entry onto the disc in the drive. A small program of the search
// alone shows the seven fields a pick loads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cells.h"
#include "screen_geometry.h"
#include "tunebox_run.h"
#include "vterm_session.h"

namespace {

using e2e::DiscEntry;
using e2e::discFieldRow;
using e2e::kArtistList;
using e2e::kBlack;
using e2e::kBlue;
using e2e::kCyan;
using e2e::kDarkGrey;
using e2e::kDiscFieldColumn;
using e2e::kDiscWindow;
using e2e::Key;
using e2e::kListColumn;
using e2e::kListItemCells;
using e2e::kStatusLineColumn;
using e2e::kStatusLineRow;
using e2e::kTrackWindow;
using e2e::kWhite;
using e2e::kYellow;
using e2e::MadeDisc;
using e2e::TrackEntry;
using e2e::TuneboxRun;
using e2e::VtermSession;

// Twelve catalogued discs of one artist, in key (Disc ID) order, with titles whose first
// letters tell them apart; one disc of another artist; the disc in the drive is new.
const std::vector<std::string> kQueenTitles = {
    "Innuendo",          "Jazz",         "Kind of Magic",      "Live Killers", "Made in Heaven",
    "News of the World", "Queen II",     "Sheer Heart Attack", "The Game",     "Hot Space",
    "Greatest Hits",     "Flash Gordon",
};
const MadeDisc kInDrive{5, 0};
const MadeDisc kNext{4, 1};

MadeDisc queenDisc(int k) { return MadeDisc{5, 10 + k}; }  // k from 1; Disc IDs rise with k
const MadeDisc kAbbaDisc{6, 40};

std::vector<DiscEntry> catalogue() {
  std::vector<DiscEntry> discs;
  for (int k = 1; k <= 12; ++k) {
    DiscEntry entry = e2e::entryFor(queenDisc(k), "Queen", kQueenTitles[k - 1]);
    entry.entryDate = "3/" + std::to_string(k) + "/1994";
    discs.push_back(entry);
  }
  discs.push_back(e2e::entryFor(kAbbaDisc, "Abba", "Gold"));
  return discs;
}

std::vector<TrackEntry> catalogueTracks() {
  std::vector<TrackEntry> rows;
  for (int k = 1; k <= 12; ++k) {
    const std::string t = kQueenTitles[k - 1];
    for (const TrackEntry& row :
         e2e::trackRowsFor(queenDisc(k), {t + " 1", t + " 2", t + " 3", t + " 4", t + " 5"})) {
      rows.push_back(row);
    }
  }
  for (const TrackEntry& row : e2e::trackRowsFor(kAbbaDisc)) rows.push_back(row);
  return rows;
}

std::string padded(const std::string& text, int width) {
  return text + std::string(width - static_cast<int>(text.size()), ' ');
}

bool ListShown(const VtermSession& s) {
  return s.Text(kArtistList.frameTop(), kArtistList.frameLeft(), 1) == "╒";
}

class ArtistSearch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(run.waitForDiscScreen(kInDrive.discId())) << run.dump(); }
  VtermSession& s() { return run.screen(); }

  // Types the artist and presses F1; waits for a list of `rows` visible rows.
  bool Search(const std::string& artist, int rows) {
    s().Type(artist);
    if (!s().WaitForText(discFieldRow(2), kDiscFieldColumn, artist)) return false;
    s().Key(Key::kF1);
    // Drawn from the top: the shadow's bottom right cell comes last.
    return s().WaitFor([&](const VtermSession& t) {
      const e2e::WindowPlace list = e2e::artistList(rows);
      return ListShown(t) && t.Text(list.frameBottom(), list.frameLeft(), 1) == "╘" &&
             t.Text(list.shadowRow(), list.shadowColumn(), 1) == "▀";
    });
  }
  std::string Item(int row) { return s().Text(kArtistList.row(row), kListColumn, kListItemCells); }
  bool Highlighted(int row) { return s().Cell(kArtistList.row(row), kListColumn).bg == kCyan; }
  bool WaitHighlight(int row, const std::string& text) {
    return s().WaitFor([&](const VtermSession&) {
      return Highlighted(row) && Item(row) == padded(text, kListItemCells);
    });
  }
  // Back on the disc screen with the list gone and the screen taking keys again.
  bool BackOnDiscScreen() {
    return s().WaitFor([](const VtermSession& t) {
      return !ListShown(t) &&
             t.Text(kDiscWindow.frameTop(), kDiscWindow.left, 16) == "DISC INFORMATION" &&
             t.Text(kTrackWindow.frameTop(), kTrackWindow.left, 17) != "TRACK INFORMATION" &&
             t.CursorVisible();
    });
  }

  TuneboxRun run{{kInDrive, kNext}, catalogue(), catalogueTracks()};
};

TEST_F(ArtistSearch, OneMatchGivesOneRowHeadedByTheArtist) {
  ASSERT_TRUE(Search("Abba", 1)) << run.dump();
  constexpr e2e::WindowPlace list = e2e::artistList(1);
  EXPECT_EQ(s().Text(list.frameTop(), list.frameLeft(), 1), "╒");
  EXPECT_EQ(s().Text(list.frameTop(), list.left, 4), "Abba") << "the typed artist heads the list";
  EXPECT_EQ(s().Text(list.frameTop(), list.left + 4, 3), "═══");
  EXPECT_EQ(s().Text(list.frameTop(), list.frameRight(), 1), "╕");
  EXPECT_EQ(s().Text(list.top, list.frameLeft(), 1), "│");
  EXPECT_EQ(s().Text(list.top, list.frameRight(), 1), "│");
  EXPECT_EQ(s().Text(list.frameBottom(), list.frameLeft(), 1), "╘");
  EXPECT_EQ(s().Text(list.frameBottom(), list.left, 3), "═══");
  EXPECT_EQ(s().Text(list.frameBottom(), list.frameRight(), 1), "╛");
  EXPECT_EQ(Item(1), padded("Gold", kListItemCells));
  e2e::expectColours(
      s(), {
               {list.frameTop(), list.frameLeft(), kCyan, kBlue, "frame (0x13)"},
               {list.frameTop(), list.left, kWhite, kCyan, "header (0x3F)"},
               {list.top, list.left, kYellow, kCyan, "highlighted item (0x3E)"},
               {list.top, list.right, kYellow, kCyan, "the highlight spans the row"},
               {list.top, list.shadowColumn(), kDarkGrey, kBlack, "right shadow (0x08)"},
               {list.shadowRow(), list.left, kDarkGrey, kBlack, "bottom shadow"},
               {list.shadowRow(), list.shadowColumn(), kDarkGrey, kBlack, "shadow corner"},
           });
  EXPECT_EQ(s().Text(list.top, list.shadowColumn(), 1), "█");
  EXPECT_EQ(s().Text(list.frameBottom(), list.shadowColumn(), 1), "█");
  EXPECT_EQ(s().Text(list.shadowRow(), list.left, 1), "▀");
  EXPECT_EQ(s().Text(list.shadowRow(), list.shadowColumn(), 1), "▀");
  EXPECT_NE(s().Text(list.frameTop(), list.shadowColumn(), 1), "█")
      << "the shadow starts one row down";
  EXPECT_NE(s().Text(list.shadowRow(), list.frameLeft(), 1), "▀") << "and one column in";

  s().Key(Key::kEscape);
  ASSERT_TRUE(BackOnDiscScreen()) << run.dump();
  EXPECT_EQ(s().Text(discFieldRow(2), kDiscFieldColumn, 5), "Abba ") << "the edits are kept";
  s().Key(Key::kEscape);  // saves the disc in the drive
  ASSERT_TRUE(run.waitForDiscScreen(kNext.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  EXPECT_EQ(e2e::storedDisc(run.dir(), kInDrive.discId()).artist, "Abba");
  EXPECT_EQ(e2e::storedDisc(run.dir(), kAbbaDisc.discId()).title, "Gold") << "untouched";
}

TEST_F(ArtistSearch, TwelveMatchesShowElevenRowsScrollAndFindByTypedLetter) {
  ASSERT_TRUE(Search("Queen", 11)) << run.dump();
  EXPECT_EQ(s().Text(kArtistList.frameTop(), kArtistList.left, 5), "Queen");
  for (int row = 1; row <= 11; ++row)
    EXPECT_EQ(Item(row), padded(kQueenTitles[row - 1], kListItemCells)) << row;
  EXPECT_TRUE(Highlighted(1));
  EXPECT_EQ(s().Text(kArtistList.shadowRow(), kArtistList.left, 1), "▀")
      << "shadow under the 11-row window";

  for (int i = 0; i < 11; ++i) s().Key(Key::kDown);
  ASSERT_TRUE(WaitHighlight(11, "Flash Gordon")) << run.dump();
  EXPECT_EQ(Item(1), padded("Jazz", kListItemCells)) << "scrolled by one";

  struct Find {
    char letter;
    int row;  // visible row of the item found
    const char* title;
  } finds[] = {
      {'i', 1, "Innuendo"},  // from the last item round to the first; either case
      {'H', 10, "Hot Space"},
      {'G', 11, "Greatest Hits"},
      {'J', 2, "Jazz"},
  };
  for (const Find& f : finds) {
    s().Type(std::string(1, f.letter));
    ASSERT_TRUE(WaitHighlight(f.row, f.title)) << f.letter << "\n" << run.dump();
  }

  s().Key(Key::kEscape);
  ASSERT_TRUE(BackOnDiscScreen()) << run.dump();
  EXPECT_EQ(s().Text(discFieldRow(2), kDiscFieldColumn, 6), "Queen ");
  ASSERT_TRUE(run.quit()) << run.dump();
  EXPECT_EQ(e2e::storedDiscs(run.dir()).size(), 14u) << "nothing moved";
}

TEST_F(ArtistSearch, PickMovesTheChosenEntryOntoTheDiscInTheDrive) {
  const int k = 4;
  ASSERT_TRUE(Search("Queen", 11)) << run.dump();
  for (int i = 1; i < k; ++i) s().Key(Key::kDown);
  ASSERT_TRUE(WaitHighlight(k, kQueenTitles[k - 1])) << run.dump();
  s().Key(Key::kEnter);
  ASSERT_TRUE(run.waitForDiscScreen(kNext.discId())) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();

  const DiscEntry adopted = e2e::storedDisc(run.dir(), kInDrive.discId());
  EXPECT_EQ(adopted.title, "Live Killers");
  EXPECT_EQ(adopted.artist, "Queen");
  EXPECT_EQ(adopted.tracks, kInDrive.tracks);
  EXPECT_EQ(e2e::storedDisc(run.dir(), queenDisc(k).discId()).discId, 0)
      << "the picked entry left its old Disc ID";
  EXPECT_EQ(e2e::storedTrackTitles(run.dir(), kInDrive.discId()),
            (std::vector<std::string>{"Live Killers 1", "Live Killers 2", "Live Killers 3",
                                      "Live Killers 4", "Live Killers 5"}));
  EXPECT_EQ(e2e::storedDisc(run.dir(), queenDisc(k + 1).discId()).title, "Made in Heaven");
}

// An entry of more tracks than the disc in the drive loses the titles of the tracks beyond
// the disc's: the line below the hints says which, beside the next disc.
TEST(ArtistSearchPick, AnEntryOfMoreTracksTellsWhichTitlesWereDropped) {
  const MadeDisc inDrive{11, 0}, next{4, 1}, longer{21, 50};
  std::vector<std::string> titles;
  for (int t = 1; t <= 21; ++t) titles.push_back("Song " + std::to_string(t));
  TuneboxRun run({inDrive, next}, {e2e::entryFor(longer, "Long Player", "Twenty-One")},
                 e2e::trackRowsFor(longer, titles));
  ASSERT_TRUE(run.waitForDiscScreen(inDrive.discId())) << run.dump();
  ASSERT_TRUE(run.pickEntry("Long Player", "Twenty-One")) << run.dump();
  ASSERT_TRUE(run.waitForDiscScreen(next.discId())) << run.dump();
  const std::string note = "TUNEBOX: the titles of tracks 12-21 of the adopted entry were dropped";
  EXPECT_TRUE(run.screen().WaitFor([&](const VtermSession& t) {
    return e2e::trimmed(t.Text(e2e::kStatusNoteRow, e2e::kStatusLineColumn,
                               e2e::kStatusLineCells)) == note;
  })) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
  titles.resize(11);
  EXPECT_EQ(e2e::storedTrackTitles(run.dir(), inDrive.discId()), titles);
}

struct NoMatchCase {
  const char* name;
  const char* artist;
};

void PrintTo(const NoMatchCase& c, std::ostream* os) { *os << "[" << c.artist << "]"; }

class ArtistSearchNoMatch : public ArtistSearch,
                            public ::testing::WithParamInterface<NoMatchCase> {};

TEST_P(ArtistSearchNoMatch, ShowsSearchFailedAndBringsTheScreenBack) {
  const std::string artist = GetParam().artist;
  s().Type(artist);
  ASSERT_TRUE(s().WaitForText(discFieldRow(2), kDiscFieldColumn, artist)) << run.dump();
  s().Key(Key::kF1);
  ASSERT_TRUE(s().WaitForText(kStatusLineRow, kStatusLineColumn, "TUNEBOX: Artist Search Failed"))
      << run.dump();
  ASSERT_TRUE(BackOnDiscScreen()) << run.dump();
  EXPECT_EQ(s().Text(discFieldRow(2), kDiscFieldColumn, 24), padded(artist, 24));
  s().Key(Key::kEnter);  // still the disc screen, taking keys
  ASSERT_TRUE(s().WaitFor([](const VtermSession& t) {
    return t.CursorRow() == discFieldRow(3) && t.CursorColumn() == kDiscFieldColumn;
  })) << run.dump();
  ASSERT_TRUE(run.quit()) << run.dump();
}

INSTANTIATE_TEST_SUITE_P(Artists, ArtistSearchNoMatch,
                         ::testing::Values(NoMatchCase{"TrailingBlank", "Queen "},
                                           NoMatchCase{"LeadingBlank", " Queen"},
                                           NoMatchCase{"NotCatalogued", "Nobody"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The search alone: what a pick loads ---------------------------------------------------

TEST(ArtistSearchAlone, PickLoadsTheSevenFieldsOfTheChosenRow) {
  e2e::TempDir dir;
  e2e::seedCatalogue(dir.path(), catalogue(), {});
  e2e::SessionOptions options = e2e::ForProgram(ARTIST_SEARCH_DEMO, {"Queen"});
  options.cwd = dir.path();
  VtermSession s(options);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.Text(kArtistList.frameTop(), kArtistList.left, 5) == "Queen";
  })) << s.Dump();
  const int k = 7;
  for (int i = 1; i < k; ++i) s.Key(Key::kDown);
  ASSERT_TRUE(s.WaitFor([](const VtermSession& t) {
    return t.Cell(kArtistList.row(k), kListColumn).bg == kCyan;
  })) << s.Dump();
  s.Key(Key::kEnter);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);

  const DiscEntry chosen = catalogue()[k - 1];
  const std::vector<std::string> expected = {
      "command=3",
      "Disc ID=[" + std::to_string(chosen.discId) + "]",
      "Artist=[Queen]",
      "Title=[" + kQueenTitles[k - 1] + "]",
      "Tracks=[" + std::to_string(chosen.tracks) + "]",
      "Min=[" + std::to_string(chosen.minutes) + "]",
      "Sec=[" + std::to_string(chosen.seconds) + "]",
      "Entry Date=[3/7/1994]",
  };
  std::vector<std::string> shown;
  for (int row = 1; row <= s.Rows(); ++row) {
    if (s.Row(row).find("=") != std::string::npos) shown.push_back(s.Row(row));
  }
  EXPECT_EQ(shown, expected) << s.Dump();
}

}  // namespace
