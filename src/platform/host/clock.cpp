#include "platform/host/clock.h"

#include <ctime>

namespace host {
namespace {

bool dateIsFixed = false;
Date fixedDate{};

}  // namespace

Date today() {
  if (dateIsFixed) return fixedDate;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return Date{1, 1, 1970};
  return Date{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

void setFixedDateForTests(const Date* date) {
  dateIsFixed = date != nullptr;
  if (date != nullptr) fixedDate = *date;
}

}  // namespace host
