#include "platform/host/clock.h"

#include <ctime>

#include <gtest/gtest.h>

namespace {

TEST(Clock, TodayIsTheLocalDate) {
  // Read the local date on both sides of the call, so that a midnight in between cannot
  // make the test fail.
  auto local = [] {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return host::Date{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
  };
  host::Date before = local();
  host::Date got = host::today();
  host::Date after = local();
  auto same = [](host::Date a, host::Date b) {
    return a.day == b.day && a.month == b.month && a.year == b.year;
  };
  EXPECT_TRUE(same(got, before) || same(got, after));
  EXPECT_GE(got.year, 2000);
  EXPECT_GE(got.month, 1);
  EXPECT_LE(got.month, 12);
  EXPECT_GE(got.day, 1);
  EXPECT_LE(got.day, 31);
}

TEST(Clock, AFixedDateHoldsUntilCleared) {
  host::Date fixed{7, 3, 1994};
  host::setFixedDateForTests(&fixed);
  host::Date got = host::today();
  EXPECT_EQ(got.day, 7);
  EXPECT_EQ(got.month, 3);
  EXPECT_EQ(got.year, 1994);
  host::setFixedDateForTests(nullptr);
  EXPECT_NE(host::today().year, 1994);
}

}  // namespace
