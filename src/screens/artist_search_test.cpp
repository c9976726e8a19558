#include "screens/artist_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/bindings.h"
#include "catalogue/catalogue_test_support.h"
#include "catalogue/field_text.h"

namespace {

using catalogue_test::ScratchDirectory;

// A DISC table made as the program makes it, with its lists bound and a search record.
class ArtistSearchTable : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue_test::startTableStore();
    ASSERT_EQ(createCatalogueTable(&disc_, DiscFields, "DISC", &record_, kDiscFieldCount), kOk);
    ASSERT_EQ(loadFieldNames(disc_), kOk);
    ASSERT_EQ(bindFields(disc_, DiscFields, kDiscFieldCount), kOk);
    ASSERT_EQ(bindFields(disc_, FoundDiscFields, kDiscFieldCount), kOk);
    ASSERT_EQ(freeFieldNames(disc_), kOk);
    ASSERT_EQ(openRecordBuffer(disc_, &search_), kOk);
    catalogue_test::clearStatusLine();
  }
  void TearDown() override {
    EXPECT_EQ(closeRecordBuffer(search_), kOk);
    EXPECT_EQ(closeRecordBuffer(record_), kOk);
    EXPECT_EQ(closeTable(disc_), kOk);
  }

  void addDisc(int discId, const std::string& artist, const std::string& title) {
    catalogue_test::appendRow(disc_, record_,
                              {std::to_string(discId), artist, title, "10", "40", "2", "3/7/1994"});
  }
  // What the list's callback gives for `item` after the search value `artist` was set.
  std::string itemText(const std::string& artist, int item, const char* before = "") {
    EXPECT_EQ(putTextValue(search_, FoundDiscFields[disc_row::Artist].fieldHandle, artist.c_str()),
              kOk);
    SearchContext = {disc_, search_};
    char text[kArtistItemWidth + 1];
    std::strcpy(text, before);
    artistItemText(item, 0, 0, text);
    return text;
  }
  std::uint16_t search(const std::string& typedArtist) {
    std::snprintf(DiscFields[disc_row::Artist].text, kFieldTextSize, "%s", typedArtist.c_str());
    return searchByArtist(disc_, record_, search_);
  }

  ScratchDirectory dir_;
  TableHandle disc_ = -1;
  RecordHandle record_ = -1, search_ = -1;
};

TEST_F(ArtistSearchTable, ItemsAreTheMatchesTitlesInKeyOrderWalkedFromTheFirst) {
  addDisc(300, "Queen", "The Game");
  addDisc(150, "Abba", "Gold");
  addDisc(100, "Queen", "Jazz");
  addDisc(200, "Queen", "Innuendo");
  // Asked in any order, each item is the n-th match, whatever was asked before.
  struct Case {
    int item;
    const char* title;
  } cases[] = {{3, "The Game"}, {1, "Jazz"}, {2, "Innuendo"}, {1, "Jazz"}, {3, "The Game"}};
  for (const Case& c : cases) EXPECT_EQ(itemText("Queen", c.item, "?"), c.title) << c.item;
  EXPECT_EQ(itemText("Abba", 1), "Gold");
}

TEST_F(ArtistSearchTable, ItemLeavesItsRowInTheSearchRecord) {
  addDisc(100, "Queen", "Jazz");
  addDisc(200, "Queen", "Innuendo");
  itemText("Queen", 2);
  ASSERT_EQ(fieldToText(FoundDiscFields, search_, disc_row::DiscId), 0);
  EXPECT_EQ(std::string(FoundDiscFields[disc_row::DiscId].text), "  200");
  EXPECT_EQ(std::string(FoundDiscFields[disc_row::Title].text), "Innuendo");
}

TEST_F(ArtistSearchTable, ItemBeyondTheMatchesLeavesTheTextAsItWas) {
  addDisc(100, "Queen", "Jazz");
  EXPECT_EQ(itemText("Queen", 2, "unchanged"), "unchanged");
  EXPECT_EQ(itemText("Nobody", 1, "unchanged"), "unchanged");
}

TEST_F(ArtistSearchTable, LongTitleIsCutToTheItemWidth) {
  const std::string title(80, 'T');
  addDisc(100, "Queen", title);
  EXPECT_EQ(itemText("Queen", 1), title.substr(0, kArtistItemWidth));
}

TEST_F(ArtistSearchTable, NoMatchShowsSearchFailedWithoutAList) {
  addDisc(100, "Queen", "Jazz");
  for (const char* artist : {"Queen ", " Queen", "Nobody"}) {
    catalogue_test::clearStatusLine();
    EXPECT_EQ(search(artist), 4) << "[" << artist << "]";
    EXPECT_EQ(catalogue_test::statusLine(), "TUNEBOX: Artist Search Failed") << artist;
    EXPECT_EQ(std::string(FoundDiscFields[disc_row::Artist].text), artist)
        << "the search value is the typed artist";
  }
}

TEST_F(ArtistSearchTable, EmptyCatalogueFindsNothing) {
  EXPECT_EQ(search("Queen"), 4);
  EXPECT_EQ(catalogue_test::statusLine(), "TUNEBOX: Artist Search Failed");
}

TEST(ArtistListHeight, OneRowPerMatchUpToEleven) {
  struct Case {
    int matches, lastRow;
  } cases[] = {{1, 10}, {2, 11}, {10, 19}, {11, 20}, {12, 20}, {40, 20}};
  for (const Case& c : cases) EXPECT_EQ(artistListLastRow(c.matches), c.lastRow) << c.matches;
}

}  // namespace
