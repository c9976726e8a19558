// The built-in extension's answers at the register level.
#include "platform/mscdex/extension_services.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>

#include "platform/mscdex/disc_list_changer.h"
#include "platform/mscdex/drive_letters.h"
#include "platform/mscdex/pacing.h"
#include "platform/mscdex/registers.h"
#include "platform/mscdex/request_layout.h"

namespace mscdex {
namespace {

int pauses = 0;
void countPause(int) { ++pauses; }

std::unique_ptr<CdDevice> changerWithOneDisc() {
  return std::make_unique<DiscListChanger>(
      std::vector<ListedDisc>{ListedDisc{1, 2, 30000, {150, 15000}, {}, {}}});
}

class ExtensionServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    removeAllDrives();
    previous = setPauseFunction(countPause);
    pauses = 0;
  }
  void TearDown() override {
    removeAllDrives();
    setPauseFunction(previous);
  }

  Registers raise(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                  std::uint16_t dx = 0, void* esBx = nullptr) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.esBx = esBx;
    interrupt2f(r);
    return r;
  }

  PauseFunction previous = nullptr;
};

TEST_F(ExtensionServicesTest, NoDriveMeansNoDriveLetters) {
  Registers r = raise(0x1500, 0, 0x7777);
  EXPECT_EQ(0, r.bx);
  EXPECT_EQ(0x7777, r.cx) << "CX is left alone without drive letters";
}

TEST_F(ExtensionServicesTest, DriveLettersStartAtD) {
  installDrive(changerWithOneDisc());
  installDrive(changerWithOneDisc());
  Registers r = raise(0x1500);
  EXPECT_EQ(2, r.bx);
  EXPECT_EQ(3, r.cx);
  std::uint8_t letters[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  raise(0x150D, 0, 0, 0, letters);
  EXPECT_EQ(3, letters[0]);
  EXPECT_EQ(4, letters[1]);
  EXPECT_EQ(0xEE, letters[2]);
}

TEST_F(ExtensionServicesTest, LettersEndAtZ) {
  for (int i = 0; i < 23; ++i) EXPECT_EQ(3 + i, installDrive(changerWithOneDisc()));
  EXPECT_EQ(-1, installDrive(changerWithOneDisc()));
  EXPECT_EQ(23, raise(0x1500).bx);
}

struct ServiceCase {
  const char* name;
  std::uint16_t ax, bx, cx, dx;
  bool carry;
  std::uint16_t axOut;
};

TEST_F(ExtensionServicesTest, ServicesForOurDriveAndForOthers) {
  installDrive(changerWithOneDisc());
  const ServiceCase cases[] = {
      {"copyright name", 0x1502, 0, 3, 0, false, 0x1502},
      {"copyright name, not our drive", 0x1502, 0, 2, 0, true, kInvalidDrive},
      {"abstract name", 0x1503, 0, 3, 0, false, 0x1503},
      {"biblio name, not our drive", 0x1504, 0, 4, 0, true, kInvalidDrive},
      {"volume descriptor: none on an audio disc", 0x1505, 0, 3, 0, false, 0x00FF},
      {"volume descriptor, not our drive", 0x1505, 0, 9, 0, true, kInvalidDrive},
      {"read sectors", 0x1508, 0, 3, 1, true, kDriveNotReady},
      {"read sectors, not our drive", 0x1508, 0, 5, 1, true, kInvalidDrive},
      {"write sectors", 0x1509, 0, 3, 1, true, kWriteProtected},
      {"directory entry", 0x150F, 0, 0x0103, 0, true, kFileNotFound},
      {"directory entry, not our drive", 0x150F, 0, 0x0104, 0, true, kInvalidDrive},
      {"preference, unknown subfunction", 0x150E, 2, 3, 0, true, kInvalidFunction},
      {"preference, not our drive", 0x150E, 0, 7, 0, true, kInvalidDrive},
      {"send request, not our drive", 0x1510, 0, 4, 0, true, kInvalidDrive},
      {"service 1506h does not exist", 0x1506, 0, 3, 0, true, kInvalidFunction},
  };
  char buffer[64] = "untouched";
  for (const ServiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Registers r = raise(c.ax, c.bx, c.cx, c.dx, buffer);
    EXPECT_EQ(c.carry, r.carry);
    EXPECT_EQ(c.axOut, r.ax);
  }
}

TEST_F(ExtensionServicesTest, FileNamesAreEmpty) {
  installDrive(changerWithOneDisc());
  char buffer[38] = "untouched";
  raise(0x1502, 0, 3, 0, buffer);
  EXPECT_STREQ("", buffer);
}

TEST_F(ExtensionServicesTest, DriveCheckAndVersion) {
  installDrive(changerWithOneDisc());
  Registers ours = raise(0x150B, 0, 3);
  EXPECT_EQ(0xADAD, ours.bx);
  EXPECT_NE(0, ours.ax);
  Registers other = raise(0x150B, 0, 2);
  EXPECT_EQ(0xADAD, other.bx);
  EXPECT_EQ(0, other.ax);
  EXPECT_EQ(kVersion, raise(0x150C).bx);
}

TEST_F(ExtensionServicesTest, VolumeDescriptorPreferenceIsKeptPerDrive) {
  installDrive(changerWithOneDisc());
  installDrive(changerWithOneDisc());
  EXPECT_EQ(0x0100, raise(0x150E, 0, 3).dx);
  EXPECT_FALSE(raise(0x150E, 1, 3, 0x0201).carry);
  EXPECT_EQ(0x0201, raise(0x150E, 0, 3).dx);
  EXPECT_EQ(0x0100, raise(0x150E, 0, 4).dx);
}

TEST_F(ExtensionServicesTest, SendRequestReachesTheDrive) {
  installDrive(changerWithOneDisc());
  std::uint8_t block[7] = {request::kAudioDiskInfo};
  std::uint8_t req[request::kLargestRequest] = {13, 0, request::kIoctlInput};
  std::uint8_t* pointer = block;
  std::memcpy(req + request::kIoctlControlBlock, &pointer, sizeof pointer);
  req[request::kIoctlControlLength] = 7;
  Registers r = raise(0x1510, 0, 3, 0, req);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(request::kDoneBit, req[3] | req[4] << 8);
  EXPECT_EQ(2, block[2]);
}

TEST_F(ExtensionServicesTest, PollingADriveWeDoNotHaveIsPaced) {
  std::uint8_t block[11] = {request::kAudioQChannel};
  std::uint8_t req[request::kLargestRequest] = {13, 0, request::kIoctlInput};
  std::uint8_t* pointer = block;
  std::memcpy(req + request::kIoctlControlBlock, &pointer, sizeof pointer);
  req[request::kIoctlControlLength] = 11;
  Registers r = raise(0x1510, 0, 0, 0, req);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(1, pauses);
  EXPECT_EQ(0, req[3] | req[4] << 8) << "the request is not answered";
}

TEST_F(ExtensionServicesTest, OtherMultiplexFunctionsAreLeftAlone) {
  Registers r = raise(0x1600, 1, 2, 3);
  EXPECT_EQ(0x1600, r.ax);
  EXPECT_EQ(1, r.bx);
  EXPECT_FALSE(r.carry);
}

TEST_F(ExtensionServicesTest, InstalledHandlerTakesOverUntilRemoved) {
  int calls = 0;
  installHandler([&](Registers& r) {
    ++calls;
    r.bx = 9;
  });
  EXPECT_EQ(9, raise(0x1500).bx);
  installHandler(nullptr);
  EXPECT_EQ(0, raise(0x1500).bx);
  EXPECT_EQ(1, calls);
}

}  // namespace
}  // namespace mscdex
