#include "run/command_note.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::size_t kRoom = 77;  // the status window's line from column 2

CommandOutcome printed(std::int32_t discs, std::int32_t pages, const std::string& printer) {
  CommandOutcome o;
  o.printed = true;
  o.printedDiscs = discs;
  o.printedPages = pages;
  o.printer = printer;
  return o;
}

TEST(CommandNote, APrintoutSaysHowLongItIsAndWhereItWent) {
  const struct {
    CommandOutcome outcome;
    const char* said;
  } cases[] = {
      {printed(1234, 56, "catalogue.pdf"), "TUNEBOX: Printed 1,234 discs, 56 pages, to catalogue.pdf"},
      {printed(1, 1, "PRN"), "TUNEBOX: Printed 1 disc, 1 page, to PRN"},
      {printed(0, 0, "PRN"), "TUNEBOX: Printed 0 discs, 0 pages, to PRN"},
      {printed(100000, 11235, "|lp"), "TUNEBOX: Printed 100,000 discs, 11,235 pages, to |lp"},
      {printed(3, 1, "/home/collector/music/catalogues/every-disc-we-own/2027/all.pdf"),
       "TUNEBOX: Printed 3 discs, 1 page, to .../every-disc-we-own/2027/all.pdf"},
  };
  for (const auto& c : cases) {
    const std::string note = commandNote(c.outcome, kRoom);
    EXPECT_EQ(note, c.said);
    EXPECT_LE(note.size(), kRoom);
  }
}

// Beside a printout the unsaved texts are named whole when they fit, else shortly, and the
// printer's path gives way first.
TEST(CommandNote, UnsavedTextsBesideAPrintoutFitTheLine) {
  CommandOutcome o = printed(12, 2, "PRN");
  o.unsavedByCommand = true;
  o.typed.artist = "A";
  EXPECT_EQ(commandNote(o, kRoom),
            "TUNEBOX: Printed 12 discs, 2 pages, to PRN; the Artist typed was not saved");
  o.typed.title = "T";
  o.typed.trackTitles = {"x"};
  o.stored.trackTitles = {""};
  EXPECT_EQ(commandNote(o, kRoom), "TUNEBOX: Printed 12 discs, 2 pages, to PRN; typed texts not saved");
  o.printer = "/srv/printouts/of/the/whole/catalogue/catalogue.pdf";
  const std::string note = commandNote(o, kRoom);
  EXPECT_EQ(note, "TUNEBOX: Printed 12 discs, 2 pages, to catalogue.pdf; typed texts not saved");
  EXPECT_LE(note.size(), kRoom);
}

TEST(CommandNote, NothingToTellIsNoNote) {
  CommandOutcome o;
  EXPECT_EQ(commandNote(o, kRoom), "");
  o.typed.artist = "typed but saved";
  EXPECT_EQ(commandNote(o, kRoom), "");
  o.unsavedByCommand = true;
  EXPECT_EQ(commandNote(o, kRoom), "TUNEBOX: the Artist typed was not saved");
}

TEST(CommandNote, NumbersAreGroupedInThousands) {
  const struct {
    std::int64_t number;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-4500, "-4,500"}};
  for (const auto& c : cases) EXPECT_EQ(withThousands(c.number), c.text);
}

}  // namespace
