// A host CD-ROM drive read through libcdio (cdio_calls.h).
//
// - Whether a disc is ready is the one question libcdio cannot answer without touching the
//   disc: it is asked of the kernel (CDROM_DRIVE_STATUS, through cdrom_calls.h) on a
//   descriptor opened O_RDONLY|O_NONBLOCK, so an empty drive opens and an open tray stays
//   open. Only a drive that says it holds a disc is opened through libcdio, so the kernel
//   never blocks in its spin-up retries and its log stays quiet.
// - The table of contents, the control bytes, the CD-Text and the sessions are read once
//   per disc and kept until the disc is ejected or the drive is seen without a disc.
// - libcdio cannot say where the last play started and ends, nor tell a pause of ours from
//   a stop: the drive keeps both itself. The first Stop Audio while playing pauses and
//   remembers the place; a Stop while paused stops the disc.
// - There is no working seek on Linux: Seek ends any play and remembers the position.
// - Eject leaves a tray that is open as it is (libcdio's eject would close it).
#ifndef TUNEBOX_PLATFORM_MSCDEX_CDIO_DRIVE_H_
#define TUNEBOX_PLATFORM_MSCDEX_CDIO_DRIVE_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/mscdex/cd_device.h"
#include "platform/mscdex/cdio_calls.h"
#include "platform/mscdex/cdrom_calls.h"
#include "platform/mscdex/disc_list.h"

namespace mscdex {

class CdioDrive final : public CdDevice {
 public:
  // `host` asks the kernel whether a disc is ready; `cdio` reads it.
  CdioDrive(std::string path, CdromCalls& host, CdioCalls& cdio);
  ~CdioDrive() override;
  CdioDrive(const CdioDrive&) = delete;
  CdioDrive& operator=(const CdioDrive&) = delete;

  // 0 when `path` opens and answers CDROM_GET_CAPABILITY, as a CD-ROM drive does; else
  // the open's -errno, or kNotACdDrive.
  static constexpr int kNotACdDrive = 1;
  static int probe(const std::string& path, CdromCalls& calls);

  const std::string& path() const { return path_; }

  Reply diskInfo(DiskAnswer& answer) override;
  Reply trackInfo(int track, TrackAnswer& answer) override;
  Reply qChannel(QChannelAnswer& answer) override;
  Reply audioStatus(AudioStatusAnswer& answer) override;
  Reply mediaChanged(MediaByte& answer) override;
  Reply eject() override;
  Reply reset() override;
  Reply play(std::int64_t start, std::int64_t count) override;
  Reply stop() override;
  Reply resume() override;
  Reply seek(std::int64_t frame) override;
  bool discNotes(DiscNotes& notes) override;

 private:
  bool ensureOpen();
  void closeDescriptor();
  Reply gateOnDiscReady();
  Reply openDisc();
  Reply loadToc();
  Reply readPosition(Subchannel& position);
  void forgetDisc();
  void forgetPlay();

  std::string path_;
  CdromCalls& host_;
  CdioCalls& cdio_;
  int descriptor_ = -1;
  std::unique_ptr<CdioDisc> disc_;
  std::optional<ListedDisc> toc_;
  bool changeSeen_ = false;
  bool paused_ = false;
  Msf playStart_;
  Msf playEnd_;
};

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_CDIO_DRIVE_H_
