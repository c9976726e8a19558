// Processor time of a program waiting for a disc: cd_status back to back on an empty drive,
// as the scan loop polls it, for a given time (10 s unless told).
//
//   cd_idle_bench [seconds]
//
// Prints the polls made, the wall time and the processor time (user + system) used: with
// the disc-list changer's empty drive (also what a folder of images leaves after its last
// disc) and with the host drive read through libcdio, whose kernel says the drive is
// empty, both paced; then the changer for one second without the pacing.
#include <linux/cdrom.h>
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "cdrom/drive.h"
#include "platform/mscdex/cdio_calls.h"
#include "platform/mscdex/cdio_drive.h"
#include "platform/mscdex/cdrom_calls.h"
#include "platform/mscdex/disc_list_changer.h"
#include "platform/mscdex/drive_letters.h"
#include "platform/mscdex/pacing.h"

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void noPause(int) {}

// A drive whose kernel answers every status question with "no disc", as an empty drive's
// does; the machine that measures need not have one.
class EmptyDriveKernel final : public mscdex::CdromCalls {
 public:
  int openDevice(const std::string&, int) override { return 3; }
  void closeDevice(int) override {}
  int control(int, unsigned long, void*) override { return 0; }
  int controlWithValue(int, unsigned long request, long) override {
    return request == CDROM_DRIVE_STATUS ? CDS_NO_DISC : 0;
  }
};

void measure(const char* name, std::int16_t drive, double duration) {
  double wallStart = wallSeconds();
  double processorStart = processorSeconds();
  long polls = 0;
  while (wallSeconds() - wallStart < duration) {
    if (cd_status(drive) & CD_READY) break;  // never: the drive is empty
    ++polls;
  }
  double wall = wallSeconds() - wallStart;
  double processor = processorSeconds() - processorStart;
  std::printf(
      "%-16s %8ld polls  %6.2f s wall  %8.4f s processor  %6.2f %% of one core  %9.1f polls/s\n",
      name, polls, wall, processor, 100.0 * processor / wall, polls / wall);
}

}  // namespace

int main(int argc, char** argv) {
  double duration = argc > 1 ? std::atof(argv[1]) : 10.0;
  int drive = mscdex::installDrive(
      std::make_unique<mscdex::DiscListChanger>(std::vector<mscdex::ListedDisc>{}));
  EmptyDriveKernel kernel;
  int cdioDrive = mscdex::installDrive(
      std::make_unique<mscdex::CdioDrive>("/dev/sr0", kernel, mscdex::hostCdioCalls()));
  std::printf("waiting on an empty drive with cd_status back to back\n");
  measure("paced", static_cast<std::int16_t>(drive), duration);
  measure("libcdio, paced", static_cast<std::int16_t>(cdioDrive), duration);
  mscdex::setPauseFunction(noPause);
  measure("without pacing", static_cast<std::int16_t>(drive), duration < 1.0 ? duration : 1.0);
  mscdex::removeAllDrives();  // before the kernel stand-in goes
  return 0;
}
