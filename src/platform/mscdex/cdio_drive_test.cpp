// The drive through libcdio: against a fake of the libcdio calls (and of the one kernel
// call that says whether a disc is ready), and against libcdio's own image driver reading
// a CUE sheet written here.
#include "platform/mscdex/cdio_drive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "disc_images.h"
#include "platform/mscdex/fake_cdio_calls.h"
#include "platform/mscdex/fake_cdrom_calls.h"

namespace mscdex {

// Lets failed expectations print an Msf; the int() casts give numbers even where a field is a
// character-sized type.
std::ostream& operator<<(std::ostream& out, Msf m) {
  return out << int(m.minute) << ":" << int(m.second) << ":" << int(m.frame);
}

namespace {

using Log = std::vector<std::string>;

constexpr Reply kNotReady = failed(request::kNotReady);
constexpr Reply kGeneralFailure = failed(request::kGeneralFailure);
const std::string kPath = "/dev/sr0";

// Each test sets up the two fakes and then asks drive() for the drive. host plays the kernel side
// and cdio libcdio's; both keep a log, so a test can check what was asked as well as what was
// answered.
class CdioDriveTest : public ::testing::Test {
 protected:
  CdioDriveTest() {
    host.nodes[kPath] = true;
    cdio.host = &host;
  }

  // Built on first use, so a test can change the fakes before the constructor opens the device.
  // The log is cleared once after that, which keeps the constructor's own open out of the counts;
  // later calls leave the log alone.
  CdioDrive& drive() {
    if (!drive_) {
      drive_ = std::make_unique<CdioDrive>(kPath, host, cdio);
      host.log.clear();
    }
    return *drive_;
  }

  FakeCdromCalls host;
  FakeCdioCalls cdio;
  // Declared last and so destroyed first, while the fakes that the drive refers to are still
  // alive.
  std::unique_ptr<CdioDrive> drive_;
};

// The spy notes the flags and passes the call on. It starts at -1 so that a drive which never
// opened its device fails the comparison.
TEST_F(CdioDriveTest, OpensReadOnlyWithoutBlocking) {
  struct SpyFlags : FakeCdromCalls {
    int flags = -1;
    int openDevice(const std::string& path, int f) override {
      flags = f;
      return FakeCdromCalls::openDevice(path, f);
    }
  } spy;
  spy.nodes[kPath] = true;
  CdioDrive drive(kPath, spy, cdio);
  EXPECT_EQ(O_RDONLY | O_NONBLOCK, spy.flags);
  EXPECT_TRUE(cdio.log.empty()) << "libcdio opens the drive only when a disc is ready";
}

// All six requests have to stop at the gate after one status query each. Only the error bit is
// compared, because -EIO gives a general failure and the other three cases give not ready.
TEST_F(CdioDriveTest, WithoutAReadyDiscOnlyTheDriveStatusIsAsked) {
  const struct {
    const char* name;
    int driveStatus;
  } cases[] = {{"no disc", CDS_NO_DISC},
               {"tray open", CDS_TRAY_OPEN},
               {"becoming ready", CDS_DRIVE_NOT_READY},
               {"status unreadable", -EIO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.driveStatus = {c.driveStatus};
    drive();
    // drive() clears the log only when it builds the drive, which is in the first round.
    host.log.clear();
    DiskAnswer disk;
    TrackAnswer track;
    QChannelAnswer q;
    AudioStatusAnswer audio;
    DiscNotes notes;
    EXPECT_TRUE(drive().diskInfo(disk) & request::kErrorBit);
    EXPECT_TRUE(drive().trackInfo(1, track) & request::kErrorBit);
    EXPECT_TRUE(drive().qChannel(q) & request::kErrorBit);
    EXPECT_TRUE(drive().audioStatus(audio) & request::kErrorBit);
    EXPECT_TRUE(drive().play(150, 75) & request::kErrorBit);
    EXPECT_FALSE(drive().discNotes(notes));
    EXPECT_EQ(Log(6, "DRIVE_STATUS"), host.log);
    EXPECT_TRUE(cdio.log.empty());
  }
}

// The fake gives the statuses one per query: the open tray and the spin-up are each not ready, and
// the third request goes through without a reset in between.
TEST_F(CdioDriveTest, BecomingReadyThenReady) {
  host.driveStatus = {CDS_TRAY_OPEN, CDS_DRIVE_NOT_READY, CDS_DISC_OK};
  DiskAnswer disk;
  EXPECT_EQ(kNotReady, drive().diskInfo(disk));
  EXPECT_EQ(kNotReady, drive().diskInfo(disk));
  EXPECT_EQ(kReplyOk, drive().diskInfo(disk));
  EXPECT_EQ(3, disk.lastTrack);
}

// Four successful requests share one open and one table read: the first fills disc_ and toc_, the
// others pass the gate and find both in place.
TEST_F(CdioDriveTest, DiscPresentIsOpenedAndReadOnce) {
  DiskAnswer disk;
  ASSERT_EQ(kReplyOk, drive().diskInfo(disk));
  EXPECT_EQ(1, disk.firstTrack);
  EXPECT_EQ(3, disk.lastTrack);
  EXPECT_EQ((Msf{15, 30, 10}), disk.leadOut);
  TrackAnswer track;
  ASSERT_EQ(kReplyOk, drive().trackInfo(2, track));
  EXPECT_EQ((Msf{4, 10, 32}), track.start);
  EXPECT_EQ(0x01, track.control);
  DiscNotes notes;
  EXPECT_TRUE(drive().discNotes(notes));
  ASSERT_EQ(kReplyOk, drive().diskInfo(disk));
  EXPECT_EQ((Log{"open /dev/sr0", "readDisc"}), cdio.log);
}

// The range check against firstTrack and lastTrack, 1 and 3 here, guards the table index; 170 is
// 0xAA, the track number that drives use for the lead-out.
TEST_F(CdioDriveTest, TrackOutsideTheDiscIsRejected) {
  TrackAnswer track;
  EXPECT_EQ(failed(request::kSectorNotFound), drive().trackInfo(0, track));
  EXPECT_EQ(failed(request::kSectorNotFound), drive().trackInfo(4, track));
  EXPECT_EQ(failed(request::kSectorNotFound), drive().trackInfo(170, track))
      << "the lead-out is no track";
}

TEST_F(CdioDriveTest, DataTracksAndCdTextComeFromTheDisc) {
  cdio.disc.controls = {0x01, 0x01, 0x41};
  cdio.disc.notes.text.performer = "Artist";
  cdio.disc.notes.sessionsKnown = true;
  cdio.disc.notes.lastSessionStart = cdio.disc.starts[2];
  TrackAnswer track;
  ASSERT_EQ(kReplyOk, drive().trackInfo(3, track));
  EXPECT_EQ(0x41, track.control);
  DiscNotes notes;
  ASSERT_TRUE(drive().discNotes(notes));
  EXPECT_EQ(notes.text.performer, "Artist");
  EXPECT_EQ(notes.lastSessionStart, cdio.disc.starts[2]);
}

TEST_F(CdioDriveTest, TableIsForgottenWhenTheDiscGoes) {
  DiskAnswer disk;
  ASSERT_EQ(kReplyOk, drive().diskInfo(disk));
  host.driveStatus = {CDS_TRAY_OPEN, CDS_DISC_OK};
  EXPECT_EQ(kNotReady, drive().diskInfo(disk));
  EXPECT_EQ(0, cdio.openDiscs) << "the disc that went is closed";
  cdio.disc.lastTrack = 2;
  // starts holds one entry per track, so it shrinks along with lastTrack.
  cdio.disc.starts.pop_back();
  // 9 minutes 9 seconds are 549 seconds; times 75 plus 9 frames is frame 41184.
  cdio.disc.leadOut = (9 * 60 + 9) * 75 + 9;
  ASSERT_EQ(kReplyOk, drive().diskInfo(disk));
  EXPECT_EQ(2, disk.lastTrack);
  EXPECT_EQ((Msf{9, 9, 9}), disk.leadOut);
  MediaByte media;
  // The change was noted when the disc went and has waited through the diskInfo() since.
  drive().mediaChanged(media);
  EXPECT_EQ(kMediaChangedYes, media);
}

TEST_F(CdioDriveTest, DiscThatCannotBeReadIsAskedAgain) {
  cdio.readable = false;
  DiskAnswer disk;
  EXPECT_EQ(kGeneralFailure, drive().diskInfo(disk));
  // The disc stayed open from the failed try; only the table read is repeated.
  cdio.readable = true;
  EXPECT_EQ(kReplyOk, drive().diskInfo(disk));
  cdio.opens = false;
  // Without the reset the disc would still be open and opens would not matter.
  drive().reset();
  EXPECT_EQ(kNotReady, drive().diskInfo(disk)) << "a disc libcdio cannot open is no disc";
}

TEST_F(CdioDriveTest, SubchannelThatCannotBeReadIsAFailure) {
  cdio.subchannelReads = false;
  QChannelAnswer q;
  AudioStatusAnswer audio;
  EXPECT_EQ(kGeneralFailure, drive().qChannel(q));
  EXPECT_EQ(kGeneralFailure, drive().audioStatus(audio));
}

TEST_F(CdioDriveTest, IdleDiscAnswersItsPosition) {
  QChannelAnswer q;
  ASSERT_EQ(kReplyOk, drive().qChannel(q));
  EXPECT_EQ((Msf{0, 1, 2}), q.running);
  EXPECT_EQ((Msf{3, 4, 5}), q.disc);
  EXPECT_EQ(2, q.track);
  EXPECT_EQ(1, q.index);
  AudioStatusAnswer audio;
  EXPECT_EQ(kReplyOk, drive().audioStatus(audio));
  EXPECT_FALSE(audio.paused);
}

TEST_F(CdioDriveTest, PlayingDriveIsBusy) {
  cdio.state = AudioState::kPlaying;
  QChannelAnswer q;
  AudioStatusAnswer audio;
  EXPECT_EQ(kBusy, drive().qChannel(q));
  EXPECT_EQ(kBusy, drive().audioStatus(audio));
  EXPECT_FALSE(audio.paused);
}

TEST_F(CdioDriveTest, PauseIsOnlyWhatThisDriveDid) {
  // The drive also says "paused" after our emulated seek, and after another program's
  // pause; neither is a pause that Resume could go on from.
  cdio.state = AudioState::kPaused;
  AudioStatusAnswer audio;
  EXPECT_EQ(kReplyOk, drive().audioStatus(audio));
  EXPECT_FALSE(audio.paused);
  EXPECT_EQ(kGeneralFailure, drive().resume());
}

// The range is kept by frame: 150 is 0:02:00, and 150 + 4500 = 4650 frames are 62 seconds, hence
// 1:02:00.
TEST_F(CdioDriveTest, PlayKeepsStartAndEndItself) {
  EXPECT_EQ(kBusy, drive().play(150, 4500));
  EXPECT_EQ(1, cdio.count("play 150-4650"));
  AudioStatusAnswer audio;
  EXPECT_EQ(kBusy, drive().audioStatus(audio));
  EXPECT_EQ((Msf{0, 2, 0}), audio.start);
  EXPECT_EQ((Msf{1, 2, 0}), audio.end);
}

TEST_F(CdioDriveTest, PlayOfNothingSendsNothing) {
  EXPECT_EQ(kReplyOk, drive().play(150, 0));
  EXPECT_EQ(0, cdio.count("play 150-150"));
}

TEST_F(CdioDriveTest, FailingPlayIsAnError) {
  cdio.plays = false;
  EXPECT_EQ(kGeneralFailure, drive().play(150, 75));
}

TEST_F(CdioDriveTest, FirstStopPausesSecondStops) {
  drive().play(150, 4500);
  // The place the fake drive claims to have reached; stop() takes it as the new start and leaves
  // the end alone.
  cdio.q.disc = {0, 30, 0};
  EXPECT_EQ(kReplyOk, drive().stop());
  EXPECT_EQ(1, cdio.count("pause"));
  AudioStatusAnswer audio;
  EXPECT_EQ(kReplyOk, drive().audioStatus(audio)) << "paused is not busy";
  EXPECT_TRUE(audio.paused);
  EXPECT_EQ((Msf{0, 30, 0}), audio.start) << "where Resume goes on";
  EXPECT_EQ((Msf{1, 2, 0}), audio.end);
  // paused_ is set now, so this one goes to the disc's stop() and clears the kept range.
  EXPECT_EQ(kReplyOk, drive().stop());
  EXPECT_EQ(1, cdio.count("stop"));
  EXPECT_EQ(kReplyOk, drive().audioStatus(audio));
  EXPECT_FALSE(audio.paused);
}

TEST_F(CdioDriveTest, StopOfAnIdleDriveSendsNothing) {
  EXPECT_EQ(kReplyOk, drive().stop());
  EXPECT_EQ(0, cdio.count("pause"));
  EXPECT_EQ(0, cdio.count("stop"));
}

TEST_F(CdioDriveTest, ResumeGoesOnOnlyAfterAPause) {
  EXPECT_EQ(kGeneralFailure, drive().resume());
  drive().play(150, 4500);
  drive().stop();
  EXPECT_EQ(kBusy, drive().resume());
  EXPECT_EQ(1, cdio.count("resume"));
  AudioStatusAnswer audio;
  EXPECT_EQ(kBusy, drive().audioStatus(audio));
  EXPECT_FALSE(audio.paused);
}

// Seek pauses a running play but leaves paused_ clear. Frame 9229 is 123 seconds and 4 frames,
// which gives 2:03:04.
TEST_F(CdioDriveTest, SeekEndsThePlayAndIsNotAPause) {
  drive().play(150, 4500);
  EXPECT_EQ(kReplyOk, drive().seek(9229));
  EXPECT_EQ(1, cdio.count("pause"));
  AudioStatusAnswer audio;
  EXPECT_EQ(kReplyOk, drive().audioStatus(audio));
  EXPECT_FALSE(audio.paused);
  EXPECT_EQ((Msf{2, 3, 4}), audio.start);
}

// The first mediaChanged() uses up the flag that eject() raised; the second finds neither flag nor
// open disc, so the drive can only say it does not know.
TEST_F(CdioDriveTest, EjectClosesTheDiscFirstAndForgetsIt) {
  DiskAnswer disk;
  ASSERT_EQ(kReplyOk, drive().diskInfo(disk));
  EXPECT_EQ(kReplyOk, drive().eject());
  EXPECT_EQ(1, cdio.count("eject /dev/sr0")) << "no handle of the disc is left open";
  EXPECT_EQ(kNotReady, drive().diskInfo(disk)) << "the tray is open";
  MediaByte media;
  EXPECT_EQ(kReplyOk, drive().mediaChanged(media));
  EXPECT_EQ(kMediaChangedYes, media);
  EXPECT_EQ(kReplyOk, drive().mediaChanged(media));
  EXPECT_EQ(kMediaDontKnow, media) << "no disc is open to ask";
}

TEST_F(CdioDriveTest, AnOpenTrayIsNotClosedByAnEject) {
  host.driveStatus = {CDS_TRAY_OPEN};
  EXPECT_EQ(kReplyOk, drive().eject());
  EXPECT_EQ(0, cdio.count("eject /dev/sr0"));
}

TEST_F(CdioDriveTest, RefusedEjectIsAFailure) {
  cdio.ejects = false;
  EXPECT_EQ(kGeneralFailure, drive().eject());
}

// No change leaves the disc open and a change closes it. mediaChanged() never opens a disc itself,
// which is why diskInfo() comes first.
TEST_F(CdioDriveTest, MediaChangedAsksTheDisc) {
  DiskAnswer disk;
  ASSERT_EQ(kReplyOk, drive().diskInfo(disk));
  MediaByte media;
  EXPECT_EQ(kReplyOk, drive().mediaChanged(media));
  EXPECT_EQ(kMediaUnchanged, media);
  cdio.mediaChanged = 1;
  EXPECT_EQ(kReplyOk, drive().mediaChanged(media));
  EXPECT_EQ(kMediaChangedYes, media);
  EXPECT_EQ(0, cdio.openDiscs) << "a changed disc is read afresh";
}

TEST_F(CdioDriveTest, ResetReopensTheDevice) {
  DiskAnswer disk;
  drive().diskInfo(disk);
  // Drops the status query of diskInfo(), so that only the reset's own close and open are
  // compared.
  host.log.clear();
  EXPECT_EQ(kReplyOk, drive().reset());
  EXPECT_EQ((Log{"close", "open ro /dev/sr0"}), host.log);
  drive().diskInfo(disk);
  EXPECT_EQ(2, cdio.count("readDisc")) << "the table is read again";
}

TEST_F(CdioDriveTest, DeviceThatWillNotOpenIsNotReady) {
  // Set before drive() is first called, so the constructor's open fails as well as the later
  // tries.
  host.readOnlyOpenError = EACCES;
  DiskAnswer disk;
  QChannelAnswer q;
  EXPECT_EQ(kNotReady, drive().diskInfo(disk));
  EXPECT_EQ(kNotReady, drive().qChannel(q));
  EXPECT_EQ(kReplyOk, drive().eject()) << "libcdio opens the drive for an eject itself";
}

TEST_F(CdioDriveTest, ClosesWhatItOpened) {
  DiskAnswer disk;
  drive().diskInfo(disk);
  EXPECT_EQ(1, host.openDescriptors);
  EXPECT_EQ(1, cdio.openDiscs);
  // This destroys the drive; it is not CdioDrive::reset().
  drive_.reset();
  EXPECT_EQ(0, host.openDescriptors);
  EXPECT_EQ(0, cdio.openDiscs);
}

// A node set to false opens but does not answer the query; one that is not listed cannot be
// opened. The final count shows that probe() closed its descriptor in each case.
TEST_F(CdioDriveTest, OnlyNodesAnsweringTheCapabilityQueryAreDrives) {
  host.nodes["/dev/sr1"] = false;
  EXPECT_EQ(0, CdioDrive::probe(kPath, host));
  EXPECT_EQ(CdioDrive::kNotACdDrive, CdioDrive::probe("/dev/sr1", host));
  EXPECT_EQ(-ENOENT, CdioDrive::probe("/dev/sr9", host));
  EXPECT_EQ(0, host.openDescriptors);
}

// libcdio's image driver as the drive: a CUE sheet of a real disc answers the requests as
// the disc would, with its CD-Text; it plays nothing.
TEST(CdioDriveOnAnImage, AnImageAnswersAsItsDisc) {
  char pattern[] = "/tmp/tunebox-cdio-drive-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const testimages::ImageDisc disc{1, 60295, {150, 22352, 38335}, 0};
  const testimages::ImageText text{"Artist", "Title", {"One", "Two", "Three"}, false};
  ASSERT_TRUE(testimages::writeBin(folder + "/disc.bin", disc));
  ASSERT_TRUE(testimages::writeText(folder + "/disc.cue", testimages::cueSheet(disc, "disc.bin", &text)));
  const std::string sheet = folder + "/disc.cue";
  FakeCdromCalls host;
  // The kernel side stays fake, since a plain file answers no drive status; the sheet's path
  // stands for the node, and what follows the gate is real libcdio.
  host.nodes[sheet] = true;
  {
    // The inner block ends the drive, and with it libcdio's hold on the image, before the folder
    // is removed.
    CdioDrive drive(sheet, host, hostCdioCalls());
    DiskAnswer answer;
    ASSERT_EQ(kReplyOk, drive.diskInfo(answer));
    EXPECT_EQ(answer.lastTrack, 3);
    EXPECT_EQ(msfToFrames(answer.leadOut), 60295);
    for (int track = 1; track <= 3; ++track) {
      TrackAnswer info;
      ASSERT_EQ(kReplyOk, drive.trackInfo(track, info));
      // The starts pass through minutes, seconds and frames and back: 22352 is 4:58:02 and gives
      // 22352 again.
      EXPECT_EQ(msfToFrames(info.start), disc.starts[static_cast<std::size_t>(track - 1)]);
      EXPECT_EQ(info.control, 0x01);
    }
    DiscNotes notes;
    ASSERT_TRUE(drive.discNotes(notes));
    EXPECT_EQ(notes.text.title, "Title");
    EXPECT_EQ(notes.text.trackTitles, text.trackTitles);
    EXPECT_TRUE(drive.play(150, 75) & request::kErrorBit) << "an image has no audio out";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mscdex
