// The host's calendar: the day's date as the local clock gives it.
#ifndef TUNEBOX_PLATFORM_HOST_CLOCK_H_
#define TUNEBOX_PLATFORM_HOST_CLOCK_H_

namespace host {

struct Date {
  int day;    // 1..31
  int month;  // 1..12
  int year;   // in full, e.g. 1994
};

// The local date now, or the fixed date a test has set.
Date today();

// Makes today() answer `date` until called again with null (the real clock). Tests only.
void setFixedDateForTests(const Date* date);

}  // namespace host

#endif  // TUNEBOX_PLATFORM_HOST_CLOCK_H_
