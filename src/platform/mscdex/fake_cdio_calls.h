// A disc played in memory behind the CdioCalls seam, for tests.
//
// `log` records each call in a short form ("open /dev/sr0", "readDisc", "subchannel",
// "play 150-225", "pause", "close"); an eject empties the drive of the FakeCdromCalls it is
// told of, as a real eject opens the tray.
#ifndef TUNEBOX_PLATFORM_MSCDEX_FAKE_CDIO_CALLS_H_
#define TUNEBOX_PLATFORM_MSCDEX_FAKE_CDIO_CALLS_H_

#include <linux/cdrom.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mscdex/cdio_calls.h"
#include "platform/mscdex/fake_cdrom_calls.h"

namespace mscdex {

class FakeCdioCalls : public CdioCalls {
 public:
  // Tracks 1..3 from 00:02:00, 04:10:32 and 09:00:00, lead-out 15:30:10.
  ListedDisc disc{1, 3, (15 * 60 + 30) * 75 + 10, {150, (4 * 60 + 10) * 75 + 32, 9 * 60 * 75},
                  {0x01, 0x01, 0x01}, {}};
  bool opens = true;     // a disc answers open()
  bool readable = true;  // readDisc succeeds
  bool subchannelReads = true;
  bool plays = true;
  bool ejects = true;
  AudioState state = AudioState::kNoStatus;
  QChannelAnswer q{0x01, 2, 1, {0, 1, 2}, {3, 4, 5}};
  int mediaChanged = 0;
  FakeCdromCalls* host = nullptr;  // emptied by an eject

  std::vector<std::string> log;
  int openDiscs = 0;

  int count(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : log) n += e == entry;
    return n;
  }

  std::unique_ptr<CdioDisc> open(const std::string& path) override {
    log.push_back("open " + path);
    if (!opens) return nullptr;
    return std::make_unique<Disc>(*this);
  }

  bool eject(const std::string& path) override {
    log.push_back(openDiscs > 0 ? "eject while open " + path : "eject " + path);
    if (!ejects) return false;
    if (host != nullptr) host->driveStatus = {CDS_TRAY_OPEN};
    state = AudioState::kNoStatus;
    return true;
  }

 private:
  class Disc final : public CdioDisc {
   public:
    explicit Disc(FakeCdioCalls& calls) : calls_(calls) { ++calls_.openDiscs; }
    ~Disc() override {
      --calls_.openDiscs;
      calls_.log.push_back("close");
    }
    bool readDisc(ListedDisc& disc) override {
      calls_.log.push_back("readDisc");
      if (calls_.readable) disc = calls_.disc;
      return calls_.readable;
    }
    bool readSubchannel(Subchannel& subchannel) override {
      calls_.log.push_back("subchannel");
      subchannel.state = calls_.state;
      subchannel.q = calls_.q;
      return calls_.subchannelReads;
    }
    bool play(std::int64_t from, std::int64_t to) override {
      calls_.log.push_back("play " + std::to_string(from) + "-" + std::to_string(to));
      if (calls_.plays) calls_.state = AudioState::kPlaying;
      return calls_.plays;
    }
    bool pause() override { return set("pause", AudioState::kPaused); }
    bool resume() override { return set("resume", AudioState::kPlaying); }
    bool stop() override { return set("stop", AudioState::kNoStatus); }
    int mediaChanged() override {
      calls_.log.push_back("mediaChanged");
      return calls_.mediaChanged;
    }

   private:
    bool set(const char* what, AudioState state) {
      calls_.log.push_back(what);
      calls_.state = state;
      return true;
    }
    FakeCdioCalls& calls_;
  };
};

}  // namespace mscdex

#endif  // TUNEBOX_PLATFORM_MSCDEX_FAKE_CDIO_CALLS_H_
