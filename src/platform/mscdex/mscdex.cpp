#include "platform/mscdex/mscdex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/bytes/printable.h"
#include "platform/mscdex/cdio_drive.h"
#include "platform/mscdex/disc_image.h"
#include "platform/mscdex/disc_list.h"
#include "platform/mscdex/disc_list_changer.h"
#include "platform/mscdex/drive_letters.h"

namespace mscdex {
namespace {

namespace fs = std::filesystem;

// The number N of a device called srN, or -1.
int scsiCdNumber(const std::string& name) {
  if (name.size() < 3 || name.compare(0, 2, "sr") != 0 || name.size() > 6) return -1;
  int number = 0;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

std::vector<std::pair<int, std::string>> scsiCdNodes(const std::string& deviceDirectory) {
  std::vector<std::pair<int, std::string>> nodes;
  std::error_code error;
  for (fs::directory_iterator it(deviceDirectory, error), end; !error && it != end;
       it.increment(error)) {
    int number = scsiCdNumber(it->path().filename().string());
    if (number >= 0) nodes.emplace_back(number, it->path().string());
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// A node without a device behind it is no drive; any other refusal (most often a missing
// permission) is worth telling, since the drive is then left out.
bool worthReporting(int openError) {
  return openError != -ENOENT && openError != -ENXIO && openError != -ENODEV;
}

// Where problems with the setting are told, each line opened by the setting's name, and
// the first problem that leaves a drive out, for the screen.
struct Problems {
  const char* setting;
  std::FILE* errors;
  NoDrive* first;
  CdioCalls& cdio;  // what the host's drives are read through

  void leftOut(const std::string& path, const std::string& problem, bool discList) const {
    if (!first->path.empty()) return;
    *first = NoDrive{path, problem, discList};
  }
};

void installHostDrives(const Problems& problems, CdromCalls& calls,
                       const std::string& deviceDirectory) {
  for (const auto& node : scsiCdNodes(deviceDirectory)) {
    int probe = CdioDrive::probe(node.second, calls);
    if (probe == 0) {
      installDrive(std::make_unique<CdioDrive>(node.second, calls, problems.cdio));
    } else if (probe < 0 && worthReporting(probe)) {
      std::fprintf(problems.errors, "%s: %s is left out, it cannot be opened: %s\n",
                   problems.setting, bytes::printable(node.second).c_str(), std::strerror(-probe));
      problems.leftOut(node.second, std::string("cannot be opened: ") + std::strerror(-probe),
                       false);
    }
  }
}

// True when the disc list held no disc.
bool installDiscList(const std::string& path, const Problems& problems) {
  DiscList list;
  std::string failure;
  const std::string shown = bytes::printable(path);
  if (!readDiscList(path, list, failure)) {
    ListedDisc image;  // a binary file may be an image libcdio knows (a Nero file, ...)
    std::string notImage;
    if (readDiscImage(path, image, notImage)) {
      installDrive(std::make_unique<DiscListChanger>(std::vector<ListedDisc>{std::move(image)}));
      return false;
    }
    std::fprintf(problems.errors, "%s: the disc list %s %s\n", problems.setting, shown.c_str(),
                 failure.c_str());
    problems.leftOut(path, failure, true);
    return false;
  }
  for (const DiscListProblem& problem : list.problems) {
    std::fprintf(problems.errors, "%s: %s line %d skipped: %s\n", problems.setting, shown.c_str(),
                 problem.line, problem.reason.c_str());
  }
  if (const int untold = list.badLines - static_cast<int>(list.problems.size()); untold > 0) {
    std::fprintf(problems.errors, "%s: %s: %d more lines that describe no disc skipped\n",
                 problems.setting, shown.c_str(), untold);
  }
  if (list.discs.empty()) {
    std::fprintf(problems.errors, "%s: the disc list %s holds no disc; the drive stays empty\n",
                 problems.setting, shown.c_str());
  }
  const bool empty = list.discs.empty();
  installDrive(std::make_unique<DiscListChanger>(std::move(list.discs)));
  return empty;
}

// The image's disc, or false when it is none (told on the errors and counted in `notes`).
bool readImage(const std::string& path, const Problems& problems, ListedDisc& disc,
               StartNotes& notes) {
  std::string failure;
  if (readDiscImage(path, disc, failure)) return true;
  std::fprintf(problems.errors, "%s: %s %s; passed over\n", problems.setting,
               bytes::printable(path).c_str(), failure.c_str());
  if (notes.imagesPassedOver++ == 0) notes.firstPassedOver = NoDrive{path, failure, false};
  return false;
}

// The files of a folder that stand for discs, in name order: every file but those its CUE
// sheets and TOC files name (their BIN, WAV and CD-Text files) and hidden ones.
std::vector<std::string> discFilesOf(const std::string& folder) {
  std::vector<std::string> files;
  std::set<fs::path> named;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || !it->is_regular_file(ignored)) continue;
    files.push_back(it->path().string());
    for (const std::string& file : filesNamedBy(files.back())) {
      named.insert((it->path().parent_path() / file).lexically_normal());
    }
  }
  std::erase_if(files, [&](const std::string& file) {
    return named.count(fs::path(file).lexically_normal()) != 0;
  });
  std::sort(files.begin(), files.end());
  return files;
}

// A changer of the folder's images; no drive when it holds none.
void installImageFolder(const std::string& folder, const Problems& problems, StartNotes& notes) {
  std::vector<ListedDisc> discs;
  for (const std::string& file : discFilesOf(folder)) {
    ListedDisc disc;
    if (readImage(file, problems, disc, notes)) discs.push_back(std::move(disc));
  }
  if (discs.empty()) {
    constexpr const char* kNoImage = "holds no disc image";
    std::fprintf(problems.errors, "%s names %s, which %s\n", problems.setting,
                 bytes::printable(folder).c_str(), kNoImage);
    problems.leftOut(folder, kNoImage, false);
    return;
  }
  installDrive(std::make_unique<DiscListChanger>(std::move(discs)));
}

// True when the setting named a disc list that held no disc.
bool installNamedDrive(const std::string& path, const Problems& problems, CdromCalls& calls,
                       StartNotes& notes) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    installImageFolder(path, problems, notes);
    return false;
  }
  if (fs::is_regular_file(path, error) && namedAsDiscImage(path)) {
    ListedDisc disc;
    std::string failure;
    if (!readDiscImage(path, disc, failure)) {
      std::fprintf(problems.errors, "%s: %s %s\n", problems.setting,
                   bytes::printable(path).c_str(), failure.c_str());
      problems.leftOut(path, failure, false);
      return false;
    }
    installDrive(std::make_unique<DiscListChanger>(std::vector<ListedDisc>{std::move(disc)}));
    return false;
  }
  if (fs::is_regular_file(path, error)) return installDiscList(path, problems);
  int probe = CdioDrive::probe(path, calls);
  if (probe == 0) {
    installDrive(std::make_unique<CdioDrive>(path, calls, problems.cdio));
    return false;
  }
  const std::string shown = bytes::printable(path);
  std::string problem;
  if (probe < 0 && worthReporting(probe)) {
    problem = std::string("cannot be opened: ") + std::strerror(-probe);
  } else if (!fs::exists(path, error)) {
    problem = "does not exist";
  } else {
    problem = "is neither a disc list nor a CD-ROM drive";
  }
  std::fprintf(problems.errors, "%s names %s, which %s\n", problems.setting, shown.c_str(),
               problem.c_str());
  problems.leftOut(path, problem, false);
  return false;
}

}  // namespace

int startExtensionWith(const char* settingName, const char* setting, std::FILE* errors,
                       CdromCalls& calls, CdioCalls& cdio, const std::string& deviceDirectory,
                       StartNotes* notes) {
  StartNotes found;
  const Problems problems{settingName, errors, &found.noDrive, cdio};
  removeAllDrives();
  if (setting == nullptr || *setting == '\0') {
    installHostDrives(problems, calls, deviceDirectory);
  } else {
    found.emptyDiscList = installNamedDrive(setting, problems, calls, found);
  }
  // A drive left out is no reason for the screen when another one was found.
  if (driveLetterCount() != 0) found.noDrive = NoDrive{};
  if (notes != nullptr) *notes = found;
  std::fflush(errors);
  return driveLetterCount();
}

int startExtension(const char* settingName, const char* setting, std::FILE* errors,
                   StartNotes* notes) {
  return startExtensionWith(settingName, setting, errors, hostCdromCalls(), hostCdioCalls(), "/dev",
                            notes);
}

}  // namespace mscdex
