#include "platform/mscdex/disc_list.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/bytes/printable.h"

namespace mscdex {
namespace {

constexpr std::int64_t kLargestAddress = (255 * 60 + 59) * 75 + 74;  // 255:59:74

std::string_view withoutComment(std::string_view line) {
  if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
    line = line.substr(0, hash);
  return line;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isSpace(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !isSpace(line[end])) ++end;
    if (end > at) found.push_back(line.substr(at, end - at));
    at = end;
  }
  return found;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A plain decimal number; one of any length beyond the largest Red Book address counts as
// just beyond it.
std::optional<std::int64_t> number(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + (c - '0'), kLargestAddress + 1);
  }
  return value;
}

// A word of the file as a message may show it: printable, and cut short.
std::string quoted(std::string_view word) {
  return "\"" + bytes::printable(word, bytes::kQuotedWordCharacters) + "\"";
}

std::string systemError(const char* what) { return std::string(what) + std::strerror(errno); }

// The whole file into `text`, or why it is no disc list.
bool readSmallText(const std::string& path, std::string& text, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = systemError("cannot be read: ");
    return false;
  }
  struct stat status {};
  bool fine = fstat(fd, &status) == 0;
  if (!fine) error = systemError("cannot be read: ");
  if (fine && static_cast<std::uint64_t>(status.st_size) > kLargestDiscList) {
    error = "is larger than 1 MiB (" + std::to_string(status.st_size) + " bytes)";
    fine = false;
  }
  // No more than the limit and one byte, should the file grow while it is read.
  if (fine) text.assign(kLargestDiscList + 1, '\0');
  std::size_t got = 0;
  while (fine && got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = systemError("cannot be read: ");
      fine = false;
    }
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(got);
  if (fine && got > kLargestDiscList) {
    error = "is larger than 1 MiB";
    fine = false;
  }
  if (fine && text.find('\0') != std::string::npos) {
    error = "is not text (it holds NUL bytes)";
    fine = false;
  }
  if (!fine) text.clear();
  return fine;
}

// The disc of one line, or the reason why the line describes none.
std::optional<std::string> parseNumbers(const std::vector<std::string_view>& line,
                                        ListedDisc& disc) {
  std::vector<std::int64_t> values;
  for (std::string_view word : line) {
    std::optional<std::int64_t> value = number(word);
    if (!value) return quoted(word) + " is not a sector number";
    if (*value > kLargestAddress) return quoted(word) + " lies beyond 255:59:74";
    values.push_back(*value);
  }
  if (values.size() < 4) {
    return std::string(
        "a disc needs the first and last track, the lead-out and the tracks' starts");
  }
  std::int64_t first = values[0], last = values[1];
  if (first < 1 || first > 99 || last < 1 || last > 99) {
    return "track numbers " + std::to_string(first) + " and " + std::to_string(last) +
           " must lie within 1 to 99";
  }
  if (last < first) {
    return "the last track " + std::to_string(last) + " is below the first " +
           std::to_string(first);
  }
  std::size_t tracks = static_cast<std::size_t>(last - first + 1);
  if (values.size() - 3 != tracks) {
    return "tracks " + std::to_string(first) + " to " + std::to_string(last) + " need " +
           std::to_string(tracks) + " starts, the line has " + std::to_string(values.size() - 3);
  }
  disc.firstTrack = static_cast<int>(first);
  disc.lastTrack = static_cast<int>(last);
  disc.leadOut = values[2];
  disc.starts.assign(values.begin() + 3, values.end());
  return disorderOf(disc);
}

}  // namespace

std::optional<std::string> disorderOf(const ListedDisc& disc) {
  for (std::size_t i = 1; i < disc.starts.size(); ++i) {
    if (disc.starts[i] <= disc.starts[i - 1]) {
      return "track " + std::to_string(disc.firstTrack + static_cast<int>(i)) +
             " does not start after track " +
             std::to_string(disc.firstTrack + static_cast<int>(i) - 1);
    }
  }
  if (disc.starts.empty() || disc.leadOut <= disc.starts.back()) {
    return "the lead-out " + std::to_string(disc.leadOut) +
           " does not lie after the start of track " + std::to_string(disc.lastTrack);
  }
  return std::nullopt;
}

DiscList parseDiscList(std::string_view text) {
  DiscList list;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  int lineNumber = 0;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;
    std::vector<std::string_view> numbers = words(withoutComment(line));
    if (numbers.empty()) continue;
    ListedDisc disc;
    if (std::optional<std::string> reason = parseNumbers(numbers, disc)) {
      if (list.problems.size() < kReportedProblems)
        list.problems.push_back(DiscListProblem{lineNumber, *reason});
      ++list.badLines;
    } else {
      list.discs.push_back(std::move(disc));
    }
  }
  return list;
}

bool readDiscList(const std::string& path, DiscList& list, std::string& error) {
  std::string text;
  if (!readSmallText(path, text, error)) return false;
  list = parseDiscList(text);
  return true;
}

}  // namespace mscdex
