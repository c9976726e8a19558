#include "catalogue/gnudb_answer.h"

#include <cstring>

#include "catalogue/cddb_cache.h"

namespace {

// The answer's lines, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

int statusOf(std::string_view line) {
  if (line.size() < 3) return -1;
  int status = 0;
  for (int i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    status = status * 10 + (line[i] - '0');
  }
  return line.size() == 3 || line[3] == ' ' ? status : -1;
}

bool isCategory(std::string_view word) {
  for (const char* category : kCddbCategories)
    if (word == category) return true;
  return false;
}

bool isDiscId(std::string_view word) {
  if (word.size() != 8) return false;
  for (char c : word)
    if (std::strchr("0123456789abcdefABCDEF", c) == nullptr) return false;
  return true;
}

std::string lowercase(std::string_view word) {
  std::string out(word);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "<category> <disc id> ..." as a match; false when the words are not both good.
bool matchOf(std::string_view words, GnudbMatch* match) {
  const std::size_t blank = words.find(' ');
  if (blank == std::string_view::npos) return false;
  const std::string_view category = words.substr(0, blank);
  std::string_view rest = words.substr(blank + 1);
  const std::string_view discId = rest.substr(0, rest.find(' '));
  if (!isCategory(category) || !isDiscId(discId)) return false;
  *match = GnudbMatch{std::string(category), lowercase(discId)};
  return true;
}

std::string unexpected(std::string_view line) {
  const int status = statusOf(line);
  return status < 0 ? "not a CDDB answer" : "answered " + std::to_string(status);
}

}  // namespace

std::string gnudbQueryCommand(const CddbToc& toc, const std::string& freedbId) {
  std::string command = "cddb+query+" + freedbId + "+" + std::to_string(toc.trackCount);
  for (int k = 0; k < toc.trackCount; ++k) command += "+" + std::to_string(toc.starts[k]);
  return command + "+" + std::to_string(toc.leadOut / kCddbFramesPerSecond);
}

std::string gnudbReadCommand(const GnudbMatch& match) {
  return "cddb+read+" + match.category + "+" + match.discId;
}

GnudbQuery readGnudbQuery(std::string_view answer) {
  GnudbQuery query;
  const std::vector<std::string_view> lines = linesOf(answer);
  const std::string_view head = lines.empty() ? std::string_view() : lines[0];
  switch (statusOf(head)) {
    case 202:
      return query;  // no match
    case 200: {
      GnudbMatch match;
      if (matchOf(head.substr(4), &match)) query.matches.push_back(match);
      else query.problem = "a match of no category";
      return query;
    }
    case 210:
    case 211:
      for (std::size_t i = 1; i < lines.size() && lines[i] != "."; ++i) {
        GnudbMatch match;
        if (matchOf(lines[i], &match)) query.matches.push_back(match);
      }
      if (query.matches.empty()) query.problem = "an empty list of matches";
      return query;
    default:
      query.problem = unexpected(head);
      return query;
  }
}

bool readGnudbEntry(std::string_view answer, std::string* entry, std::string* problem) {
  const std::vector<std::string_view> lines = linesOf(answer);
  if (lines.empty() || statusOf(lines[0]) != 210) {
    *problem = unexpected(lines.empty() ? std::string_view() : lines[0]);
    return false;
  }
  entry->clear();
  bool ended = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == ".") {
      ended = true;
      break;
    }
    entry->append(lines[i]);
    entry->push_back('\n');
  }
  if (!ended) *problem = "an entry cut short";
  return ended;
}
