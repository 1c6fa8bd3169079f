// The chassis: its boards, their slots and monitoring, and the
// control-processor start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/runtime/SyncObjects.h"
#include "hal/ReferenceStatus.h"

class CVirtualBoard;
class CBoardSetFPGAConfig;

// The board a chassis has assigned to a slot, as read under its lock.
struct CSlotBoardFacts {
    bool mAssigned = false;
    uint16_t mId = 0;
    uint8_t mVersion = 0;
    bool mOK = false;  // configured
};

// The chassis monitoring settings a frame hands its chassis; kept as
// handed over.
struct CChassisMonitorSettings {
    uint8_t mValue1 = 0;
    uint8_t mValue2 = 0;
    uint32_t mValue3 = 0;
    uint32_t mValue4 = 0;
    uint32_t mValue5 = 0;
    uint32_t mValue6 = 0;
    uint16_t mValue7 = 0;
    uint16_t mValue8 = 0;
};

// The monitoring lock guards the board list and the slot assignments: the
// monitor loop changes them while console sessions walk and look them up.
// A board is deleted only on the monitor loop, under the lock.
class CVirtualChassis {
public:
    CVirtualChassis();
    // Deletes every board still in the list.
    virtual ~CVirtualChassis();
    CVirtualChassis(const CVirtualChassis&) = delete;
    CVirtualChassis& operator=(const CVirtualChassis&) = delete;

    virtual bool startControlProcessor() { return false; }
    // Every board's monitoring under the lock, then the slot scan.
    virtual void monitorBoards();
    virtual bool reservedQuery() const { return false; }
    virtual void scanSlots() {}
    // The FPGA image directory followed by the name.
    virtual bool getFPGAFilePath(std::string& path, const std::string& name) = 0;
    virtual CVirtualBoard* makeNewBoard(uint16_t id, uint8_t version, const CBoardLocation& location);
    // The set of the board-type table's row; null for a row without one.
    virtual CBoardSetFPGAConfig* createBoardSet(CVirtualBoard* reference, uint16_t id, uint8_t version);
    virtual void setVideoBusBaseAddress(uint32_t address) { mVideoBusBase = address; }
    virtual void assignToSlot(uint16_t, CVirtualBoard*) {}
    virtual CVirtualBoard* getSlotAssignment(uint16_t) const { return nullptr; }
    virtual void removeSlotAssignment(uint16_t) {}
    // Appends the board (false for null) and makes this its chassis.
    virtual bool subscribeForMonitoring(CVirtualBoard* board);
    virtual void stopBoardMonitoring(CVirtualBoard* board);
    virtual void setVideoStandard(const CReferenceStatus&) {}
    // Every board's updates, then the root item "D".
    virtual void disableAllUpdates();
    virtual void enableAllUpdates();

    void setMonitoringSettings(const CChassisMonitorSettings& settings) { mMonitorSettings = settings; }
    const CChassisMonitorSettings& getMonitoringSettings() const { return mMonitorSettings; }

    uint32_t getVideoBusBaseAddress() const { return mVideoBusBase; }
    int monitorPasses() const;
    size_t getBoardCount() const;
    bool slotsScanned() const { return mSlotsScanned; }
    // The number of chassis objects in the program.
    static size_t registeredCount();
    // The board in slot 1 to 6 of the newest chassis; false without one.
    static bool describeSlotBoard(uint16_t slot, CSlotBoardFacts& facts);
    virtual void describeSlot(uint16_t, CSlotBoardFacts& facts) const { facts = CSlotBoardFacts(); }
    // Slots 1 to 6 of the newest chassis at one moment (facts[0] slot 1);
    // false without one.
    static constexpr uint16_t kSlotCount = 6;
    static bool describeSlotBoards(CSlotBoardFacts (&facts)[kSlotCount]);
    virtual void describeSlots(CSlotBoardFacts (&facts)[kSlotCount]) const {
        for (uint16_t s = 0; s < kSlotCount; ++s) describeSlot(static_cast<uint16_t>(s + 1), facts[s]);
    }
    // The status line of the board in slot 1 to 6 of the newest chassis,
    // read under its lock; false for an empty slot or without a chassis.
    static bool slotStatusLine(uint16_t slot, std::string& line);
    virtual bool getSlotStatusLine(uint16_t, std::string&) const { return false; }

protected:
    // Under the lock.
    bool subscribeLocked(CVirtualBoard* board);
    bool stopMonitoringLocked(CVirtualBoard* board);
    void setUpdatesDisabled(bool disabled);

    uint32_t mVideoBusBase = 0;
    bool mSlotsScanned = false;
    std::vector<CVirtualBoard*> mBoards;
    mutable CSemaphore mLock{1, 1};
    int mMonitorPasses = 0;
    CChassisMonitorSettings mMonitorSettings;
};

class CCorvantaChassis : public CVirtualChassis {
public:
    // The chassis object, or null.
    static CCorvantaChassis* createInstance();
    ~CCorvantaChassis() override;

    // PCI set-up (see sPciSetUp), the controller board, the supplies and the quick start of
    // the boards in the slots; true once the controller board is up.
    bool startControlProcessor() override;
    void scanSlots() override;
    bool getFPGAFilePath(std::string& path, const std::string& name) override;
    // An unknown identity gets an "Unknown type" placeholder.
    CVirtualBoard* makeNewBoard(uint16_t id, uint8_t version, const CBoardLocation& location) override;
    void assignToSlot(uint16_t slot, CVirtualBoard* board) override;
    CVirtualBoard* getSlotAssignment(uint16_t slot) const override;
    void removeSlotAssignment(uint16_t slot) override;
    void describeSlot(uint16_t slot, CSlotBoardFacts& facts) const override;
    // All six under one hold of the lock.
    void describeSlots(CSlotBoardFacts (&facts)[kSlotCount]) const override;
    bool getSlotStatusLine(uint16_t slot, std::string& line) const override;
    // Under the lock: keeps a copy and hands it to every board.
    void setVideoStandard(const CReferenceStatus& standard) override;

    struct SlotRow {
        uint16_t mSlot;
        uint32_t mWindowBase;
        uint32_t mIdentityAddress;
    };
    // The state of a processing slot: 0 empty, 1 detected (waiting for
    // power good), 2 operational, 3 a power-fail placeholder stands in it,
    // 4 quick-started.
    struct SlotMonitor {
        uint32_t mState = 0;
        int32_t mPowerWait = 0;
        CVirtualBoard* mBoard = nullptr;
    };
    enum : uint32_t { kEmpty = 0, kDetected = 1, kOperational = 2, kNonFunctional = 3, kQuickStarted = 4 };
    static constexpr int32_t kPowerWaitScans = 5;
    virtual void monitorSlot(const SlotRow& row, SlotMonitor& record);

    // Finds the PCI bridge to the boards, gives it windows clear of the
    // other devices' and places its video-bus and RAMREC-bus windows; false
    // without a PCI BIOS or a bridge, or when the video-bus window does not
    // hold its address.
    bool initPCIDevices();
    // The quick start over these slots: boards of one identity found
    // powered are built and configured together, pass after pass.
    bool quickStart(const uint16_t* slots, int count);

    CReferenceStatus getVideoStandard() const;
    // Copy of the slot's record (slots 2 to 6; an empty record otherwise).
    SlotMonitor getSlotMonitor(uint16_t slot) const;
    bool quickStartDone() const { return mQuickStartDone; }
    static const SlotRow* findSlotRow(uint16_t slot);
    // The slot status register's lines for slot 2 to 6 (false otherwise).
    static bool isBoardPresent(uint16_t slot);
    static bool isPowerGood(uint16_t slot);

    static constexpr uint32_t kVideoBusBase = 0xA0800000;
    static constexpr uint32_t kRamrecBusBase = 0xC0000000;
    static constexpr uint16_t kControllerSlot = 1;

    // The program's option: false, the control processor's start leaves
    // the PCI devices alone (no PCI BIOS look-up, no bridge set-up), as the
    // update program runs the frame. Set before the chassis starts.
    static bool sPciSetUp;
    // Test hooks.
    static bool sFailCreate;
    static bool sFailControlProcessor;
    // Test hook: the chassis makes no M/E board images (for tests of the
    // image services that make their own).
    static bool sNoBoardImages;

protected:
    CCorvantaChassis();
    SlotMonitor& record(uint16_t slot) { return mRecords[slot - 2]; }

private:
    struct GroupEntry {
        uint16_t mSlot;
        CVirtualBoard* mBoard;
    };
    void configureGroup(const GroupEntry* group, int count, uint16_t id, uint8_t version);
    // Makes and registers the board of the slot; with post-initialisation
    // except in the quick start.
    CVirtualBoard* buildSlotBoard(const SlotRow& row, bool postInitialise);
    void removeSlotBoard(const SlotRow& row, CVirtualBoard* board);
    CVirtualBoard* getNonFunctionalBoardObject(const SlotRow& row);
    CVirtualBoard* getNonFunctionalBoardObject(const SlotRow& row, CVirtualBoard* failed);
    void registerPlaceholder(const SlotRow& row, CVirtualBoard* board);
    std::string slotBoardName(uint16_t slot) const;
    void settleSlot(const SlotRow& row, SlotMonitor& record, CVirtualBoard* board, uint32_t state, const char* what,
                    int step);

    CChassisInfoServices mInfo;
    CVirtualBoard* mSlots[kSlotCount] = {};
    bool mQuickStartDone = false;
    SlotMonitor mRecords[5];
    CReferenceStatus mVideoStandard;
};
