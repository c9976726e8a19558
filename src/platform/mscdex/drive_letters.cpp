#include "platform/mscdex/drive_letters.h"

#include <utility>
#include <vector>

namespace mscdex {
namespace {

std::vector<std::unique_ptr<CdDevice>>& drives() {
  static std::vector<std::unique_ptr<CdDevice>> installed;
  return installed;
}

}  // namespace

int installDrive(std::unique_ptr<CdDevice> drive) {
  if (drive == nullptr) return -1;
  if (kFirstDriveNumber + driveLetterCount() > kLastDriveNumber) return -1;
  drives().push_back(std::move(drive));
  return kFirstDriveNumber + driveLetterCount() - 1;
}

void removeAllDrives() { drives().clear(); }

int driveLetterCount() { return static_cast<int>(drives().size()); }

CdDevice* driveAt(int driveNumber) {
  int index = driveNumber - kFirstDriveNumber;
  if (index < 0 || index >= driveLetterCount()) return nullptr;
  return drives()[static_cast<std::size_t>(index)].get();
}

}  // namespace mscdex
