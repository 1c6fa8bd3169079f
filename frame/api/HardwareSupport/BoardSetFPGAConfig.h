// Boards of one type found together at start-up load their FPGAs together:
// the first FPGA of every board at once through the controller board's
// broadcast configuration port, then each further position across all the
// boards in one pass. The chassis creates a set for a group of like boards,
// fills it, configures it once and deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/FPGA.h"
#include "hal/ReferenceStatus.h"

class CVirtualBoard;
class CBoardSetFPGAConfigImpl;

// The controller board's broadcast configuration port: a slot mask selects
// the boards (slot 2 bit 0 ... slot 6 bit 4), a cleared bit of the control
// register holds that slot's first FPGA in reset, and every byte written to
// the data register reaches each selected board.
namespace broadcastport {
constexpr uint32_t kSelect = 0xA08E0000;
constexpr uint32_t kDone = 0xA08E0020;
constexpr uint32_t kControl = 0xA08E0030;
constexpr uint32_t kData = 0xA08E0100;
// The slot's bit; 0 outside slots 2 to 6.
uint16_t slotBit(uint16_t slot);
}  // namespace broadcastport

// One FPGA position of several boards: the configuration steps run on every
// member FPGA in entry order, and each member keeps its own status.
class CBoardSetFPGAGroup : public CFPGAPortDevice {
public:
    struct Entry {
        int32_t key;
        int32_t status;
        CFPGADevice* fpga;
    };
    CBoardSetFPGAGroup();

    void clear();
    void addEntry(int32_t key, int32_t status, CFPGA* fpga);
    void addSlot(uint16_t slot) { mSlotMask = static_cast<uint16_t>(mSlotMask | broadcastport::slotBit(slot)); }
    void setIndividualLoad(uint32_t flag) { mIndividualLoad = flag; }
    // The entry's status; 1 when the group has no entry of that key.
    int32_t entryStatus(int32_t key) const;
    // A failure that ended the sequence before the members were asked: every
    // entry still at 0 takes it, so none counts as loaded.
    void failPending(int32_t status);
    uint16_t getSlotMask() const { return mSlotMask; }
    const std::vector<Entry>& entries() const { return mEntries; }

    void select() override;
    void deselect() override;
    void holdReset() override;
    bool startConfiguration() override;
    bool checkStatusLine() override;
    int32_t loadData(const uint8_t* bytes, uint32_t count) override;
    bool isDone() override;

protected:
    void setPendingStatus(int32_t status);

    std::vector<Entry> mEntries;
    uint16_t mSlotMask = 0;
    uint32_t mIndividualLoad = 0;
};

// The first FPGAs of all members, driven through the broadcast port itself.
class CBoardSetBroadcastFPGA : public CBoardSetFPGAGroup {
public:
    void select() override;
    void deselect() override;
    void holdReset() override;
    bool startConfiguration() override;
    int32_t loadData(const uint8_t* bytes, uint32_t count) override;

private:
    void clearMaskBits();
};

class CBoardSetFPGAConfig {
public:
    // The set of the board-type table's row for this identity, or null
    // (silently when the row has no set).
    static CBoardSetFPGAConfig* create(CVirtualBoard* reference, uint16_t id, uint8_t version);

    CBoardSetFPGAConfig(uint16_t id, uint8_t version);
    virtual bool setReferenceBoard(CVirtualBoard* board, int32_t = 0);
    // False for a negative key.
    virtual bool addMember(int32_t key, CVirtualBoard* board);
    virtual bool reservedOperation(int32_t, int32_t) { return false; }
    virtual void configure();
    // False for a key never added.
    virtual bool isMemberFailed(int32_t key) const;
    virtual ~CBoardSetFPGAConfig();
    virtual void setVideoStandard(const CReferenceStatus& standard);
    // For each member whose first FPGA came up.
    virtual void onFirstFPGAConfigured(uint32_t, const CReferenceStatus&) {}
    void setImageDirectory(const std::string& directory);

    // The member's status (0 good; 1 for a key never added).
    int32_t memberStatus(int32_t key) const;

    CBoardSetFPGAConfig(const CBoardSetFPGAConfig&) = delete;
    CBoardSetFPGAConfig& operator=(const CBoardSetFPGAConfig&) = delete;

private:
    std::unique_ptr<CBoardSetFPGAConfigImpl> mImpl;
};
