// The two transform-engine DSPs of an M/E board, booted like its FPGAs: each
// is a device of the board's list that takes the boot image through its
// host port's FIFO, and one group per board reads the image once and sends
// it to both. Each DSP's console page reads its version and steers the
// packet exchange (host control, transforms, packet trace, timing).
#pragma once

#include <cstdint>

#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/runtime/MonitorCallback.h"

class CConsoleIO;

// Host-port registers, from a DSP's base (board base + 0xC000 or + 0xE000).
namespace dspport {
constexpr uint32_t kFirstOffset = 0xC000;
constexpr uint32_t kSecondOffset = 0xE000;
constexpr uint32_t kBootEnable = 0x002;
constexpr uint32_t kReset = 0x004;
constexpr uint32_t kBootDataEnable = 0x006;
constexpr uint32_t kControlMode = 0x008;  // bit 0: 1 host, 0 DSP control
constexpr uint32_t kFifoLevel = 0x010;
constexpr uint32_t kFifoData = 0x408;
constexpr uint32_t kVersion = 0x808;
constexpr uint32_t kStatus = 0x80C;
constexpr uint32_t kCounter = 0x810;
constexpr uint32_t kHeartbeat = 0x8FC;
// The load writes a word only while fewer than this many wait.
constexpr uint16_t kFifoRoom = 60;
// A FIFO that stays full this long ends the load.
constexpr uint32_t kFifoWaitMs = 1000;
}  // namespace dspport

class CDSPDevice : public CFPGADevice {
public:
    CDSPDevice(const CBoardLocation& location, uint32_t channel);
    ~CDSPDevice() override;

    bool initialize() override;
    void addMenu(uint32_t branch) override;
    uint32_t needsIndividualLoad() const override { return 1; }
    int32_t loadData(const uint8_t* bytes, uint32_t count) override;
    void select() override;
    void deselect() override;

    uint16_t getSlot() const { return mSlot; }
    uint32_t getChannel() const { return mChannel; }
    bool hostModeItemShown() const { return mHostModeItem != 0; }
    bool transformsItemShown() const { return mTransformsItem != 0; }

    // The page's actions.
    bool showVersion(CConsoleIO* console);
    bool showInverseMatrix(CConsoleIO* console);
    bool toggleControlMode(CConsoleIO* console);
    bool toggleTransforms(CConsoleIO* console);
    bool packetTrace(CConsoleIO* console);
    bool timingSelector(CConsoleIO* console);

    // The version line of a version word.
    static void formatVersion(uint32_t word, char* buffer, size_t size);

private:
    void setBit(uint32_t offset, bool on);
    void requestAndWait(int32_t value, CConsoleIO* console);

    uint16_t mSlot;
    uint32_t mChannel;
    uint32_t mRegisters;
    uint32_t mFifoDataAddress;
    uint32_t mFifoLevelAddress;
    CMenuCallback mCallbacks[6];
    uint8_t mHostModeItem = 0;
    uint8_t mTransformsItem = 0;
};

// Both DSPs of a board: one image read, sent to each in turn.
class CDSPGroup : public CFPGADevice {
public:
    explicit CDSPGroup(const CBoardLocation& location);
    ~CDSPGroup() override;

    bool hasRegisters() const override { return false; }
    void beginConfiguration() override;
    void endConfiguration() override;
    uint32_t needsIndividualLoad() const override { return 1; }
    void select() override;
    void deselect() override;
    void holdReset() override;
    bool startConfiguration() override;
    bool checkStatusLine() override;
    bool isDone() override;
    int32_t loadData(const uint8_t* bytes, uint32_t count) override;

    void addMember(CFPGA* fpga);
    void removeMember(CFPGA* fpga);
    size_t memberCount() const { return mMembers.size(); }
    uint16_t getSlot() const { return mSlot; }

    // The group of a slot 2 to 6; null for none.
    static CDSPGroup* find(uint16_t slot);

private:
    uint16_t mSlot;
};

// Create functions of the M/E boards' tables: the group at board base +
// 0xC000 first, then the DSPs at + 0xC000 and + 0xE000.
namespace mefpga {
CFPGA* createSharcGroup(const CBoardLocation* location);
CFPGA* createSharc1(const CBoardLocation* location);
CFPGA* createSharc2(const CBoardLocation* location);
}  // namespace mefpga
