#include "catalogue/cddb_cache.h"

#include <cstdio>

#include "catalogue/bindings.h"
#include "catalogue/xmcd_entry.h"
#include "platform/bytes/printable.h"
#include "vocabulary/status_sink.h"
#include "vocabulary/track_slots.h"

namespace {

std::string theCache;

// As many characters of the cache folder's name as a message quotes.
constexpr std::size_t kQuotedFolderCharacters = 48;

std::string hexDiscId(const CddbToc& disc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", cddb_disc_id(disc));
  return text;
}

const char* whyPassedOver(host::FolderRead read) {
  switch (read) {
    case host::kFolderNotPlainFile:
      return "not a plain file";
    case host::kFolderLinkOutside:
      return "a link out of the cache";
    case host::kFolderFileTooLarge:
      return "larger than 256 KiB";
    default:
      return "cannot be read";
  }
}

const char* whyPassedOver(XmcdProblem problem) {
  switch (problem) {
    case kXmcdBinaryBytes:
      return "binary bytes";
    case kXmcdLongLine:
      return "a line of over 4096 bytes";
    case kXmcdTooManyTracks:
      return "more than 99 tracks";
    default:
      return "no track offsets or length";
  }
}

std::string fileProblem(const std::string& name, const char* why) {
  return "CDDB cache: " + name + " passed over (" + why + ")";
}

bool sameTexts(const CddbMatch& a, const CddbMatch& b) {
  return a.artist == b.artist && a.title == b.title && a.trackTitles == b.trackTitles;
}

// An entry alike in every text to one found before is the same entry filed twice; the
// higher revision stays.
void addMatch(CddbMatch match, std::vector<CddbMatch>* matches) {
  for (CddbMatch& earlier : *matches) {
    if (!sameTexts(earlier, match)) continue;
    if (match.revision > earlier.revision) earlier = std::move(match);
    return;
  }
  matches->push_back(std::move(match));
}

void noteProblem(std::string problem, CddbLookup* lookup) {
  if (lookup->problem.empty()) lookup->problem = std::move(problem);
}

}  // namespace

CddbMatch cddbMatchOf(const XmcdEntry& entry, const std::string& category,
                      const std::string& discId, const CddbToc& disc) {
  CddbMatch match;
  match.category = category;
  match.discId = discId;
  match.revision = entry.revision;
  match.firstTrack = disc.firstTrack;
  std::string artist, title;
  splitDiscTitle(entry.discTitle, &artist, &title);
  match.artist = entryTextToCp437(artist, entry.utf8, kCddbTextWidth);
  match.title = entryTextToCp437(title, entry.utf8, kCddbTextWidth);
  for (const std::string& text : entry.trackTitles) {
    match.trackTitles.push_back(entryTextToCp437(text, entry.utf8, kCddbTextWidth));
  }
  match.trackTitles.resize(static_cast<std::size_t>(disc.trackCount));
  return match;
}

CddbLookup findInCddbCache(const host::FolderFiles& cache, const CddbToc& disc) {
  CddbLookup lookup;
  if (disc.trackCount < 1) return lookup;
  const std::string discId = hexDiscId(disc);
  for (const char* category : kCddbCategories) {
    const std::string name = std::string(category) + "/" + discId;
    std::string bytes;
    const host::FolderRead read = cache.readFile(name, kMaxCddbFileBytes, &bytes);
    if (read == host::kFolderFileMissing) continue;
    if (read != host::kFolderReadOk) {
      noteProblem(fileProblem(name, whyPassedOver(read)), &lookup);
      continue;
    }
    XmcdEntry entry;
    if (const XmcdProblem problem = parseXmcdEntry(bytes, &entry); problem != kXmcdOk) {
      noteProblem(fileProblem(name, whyPassedOver(problem)), &lookup);
      continue;
    }
    if (entryMatchesDisc(entry, disc))
      addMatch(cddbMatchOf(entry, category, discId, disc), &lookup.matches);
  }
  return lookup;
}

void chooseCddbCache(const std::string& folder) { theCache = folder; }

const std::string& chosenCddbCache() { return theCache; }

CddbLookup findInChosenCddbCache(const CddbToc& disc) {
  if (theCache.empty()) return {};
  host::FolderRead opened = host::kFolderReadOk;
  const auto folder = host::openFolder(theCache, &opened);
  if (folder == nullptr) {
    // The folder's name comes from outside: quoted safely, in the status line's code page.
    const std::string name = entryTextToCp437(bytes::printable(theCache, kQuotedFolderCharacters),
                                              true, 2 * kQuotedFolderCharacters);
    CddbLookup lookup;
    lookup.problem = (opened == host::kFolderFileMissing    ? "CDDB cache not found: "
                      : opened == host::kFolderNotPlainFile ? "CDDB cache is no folder: "
                                                            : "CDDB cache cannot be read: ") +
                     name;
    return lookup;
  }
  return findInCddbCache(*folder, disc);
}

DiscTexts cddbTextsOf(const CddbMatch& match, const std::string& from) {
  DiscTexts texts;
  texts.artist = match.artist;
  texts.title = match.title;
  texts.firstTrack = match.firstTrack;
  texts.trackTitles = match.trackTitles;
  texts.choiceLine = match.artist + " / " + match.title;
  texts.filledNote =
      "Filled in from " + from + " (" + match.category + "/" + match.discId + ")";
  return texts;
}

void fillFromCddbMatch(const CddbMatch& match) { fillFromDiscTexts(cddbTextsOf(match)); }
