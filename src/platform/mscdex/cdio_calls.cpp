#include "platform/mscdex/cdio_calls.h"

#include <cdio/cdio.h>
// libcdio's audio calls need its types first.
#include <cdio/audio.h>
#include <cdio/util.h>

#include "platform/mscdex/cdio_handle.h"
#include "platform/mscdex/disc_image.h"

namespace mscdex {
namespace {

constexpr std::int64_t kLeadIn = 150;  // frames before LSN 0

Msf msfOf(const msf_t& bcd) {
  return Msf{cdio_from_bcd8(bcd.m), cdio_from_bcd8(bcd.s), cdio_from_bcd8(bcd.f)};
}

msf_t bcdOf(std::int64_t frame) {
  msf_t msf{};
  cdio_lsn_to_msf(static_cast<lsn_t>(frame - kLeadIn), &msf);
  return msf;
}

class HostCdioDisc final : public CdioDisc {
 public:
  explicit HostCdioDisc(CdioHandle cdio) : cdio_(std::move(cdio)) {}

  bool readDisc(ListedDisc& disc) override {
    std::string ignored;
    return readCdioDisc(cdio_.get(), disc, ignored);
  }
  bool readSubchannel(Subchannel& subchannel) override {
    cdio_subchannel_t read{};
    if (cdio_audio_read_subchannel(cdio_.get(), &read) != DRIVER_OP_SUCCESS) return false;
    subchannel.state = static_cast<AudioState>(read.audio_status);
    subchannel.q.controlAdr = static_cast<std::uint8_t>(read.control << 4 | read.address);
    subchannel.q.track = read.track;
    subchannel.q.index = read.index;
    subchannel.q.running = msfOf(read.rel_addr);
    subchannel.q.disc = msfOf(read.abs_addr);
    return true;
  }
  bool play(std::int64_t from, std::int64_t to) override {
    msf_t start = bcdOf(from);
    msf_t end = bcdOf(to);
    return cdio_audio_play_msf(cdio_.get(), &start, &end) == DRIVER_OP_SUCCESS;
  }
  bool pause() override { return cdio_audio_pause(cdio_.get()) == DRIVER_OP_SUCCESS; }
  bool resume() override { return cdio_audio_resume(cdio_.get()) == DRIVER_OP_SUCCESS; }
  bool stop() override { return cdio_audio_stop(cdio_.get()) == DRIVER_OP_SUCCESS; }
  int mediaChanged() override { return cdio_get_media_changed(cdio_.get()); }

 private:
  CdioHandle cdio_;
};

class HostCdioCalls final : public CdioCalls {
 public:
  std::unique_ptr<CdioDisc> open(const std::string& path) override {
    quietCdio();
    std::string ignored;
    CdioHandle cdio = namedAsDiscImage(path) ? openImageWithCdio(path, ignored)
                                             : CdioHandle(cdio_open(path.c_str(), DRIVER_DEVICE));
    if (!cdio) return nullptr;
    return std::make_unique<HostCdioDisc>(std::move(cdio));
  }
  bool eject(const std::string& path) override {
    quietCdio();
    return cdio_eject_media_drive(path.c_str()) == DRIVER_OP_SUCCESS;
  }
};

}  // namespace

CdioCalls& hostCdioCalls() {
  static HostCdioCalls calls;
  return calls;
}

}  // namespace mscdex
