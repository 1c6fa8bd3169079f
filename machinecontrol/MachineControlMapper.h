// One machine place of a machine-control surface: a mapper holds at most
// one logical machine (its current device), shows that machine's status
// and hands the panel's transport events to its panel manager for it.
// This is the part the panel manager relies on: the current device, the
// display items, the selection requests and the device-filtered status.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"

class CDeviceSelectionTask;
class CLogicalSrcMachine;
class CMachineControlPanelManager;

class CMachineControlMapper : public CFrFeatureContainer {
public:
    static constexpr uint16_t kDisplayItems = 8;

    // did: kDIDMachineControlMapper with the mapper number in bits 12 to 15
    // and the manager index in bits 8 to 11.
    CMachineControlMapper(const CDeviceID& did, const CFrameID& fid, CDeviceSelectionTask* task,
                          CMachineControlPanelManager* manager);
    ~CMachineControlMapper() override;

    // No children: a target below the mapper is out of bounds.
    uint32_t deliver(CFrameMsg& msg) override;
    // Register, parameter sets, parameter and event object lookups.
    uint32_t processMsg(CFrameMsg& msg) override;
    // With a machine held, the transport events become the manager's
    // commands for the current device.
    void enjoyEvent(CpiEventData* event) override;
    using CFrFeatureContainer::enjoyEvent;
    // A panel's set of the current device queues its selection (0 a
    // release) and answers 0; the machine's own settings go to the manager
    // for the current device. Any other PID answers 0.
    uint16_t setAbs(CPISetData* setData) override;
    // The relative sets of the two speeds and the two mark points.
    uint16_t setRel(CPISetData* setData) override;

    uint16_t getMapperNumber() const { return mMapperNumber; }
    uint16_t getCurrentDevice() const { return mCurrentDevice.get(); }
    CLogicalSrcMachine* getCurrentMachine() const { return mMachine.load(); }
    // Takes the machine and asks its channel to refresh the machine state.
    void acquireMachineAndNotify(uint16_t device, CLogicalSrcMachine* machine);
    void clearCurrentDevice();
    // Every display item back to its empty value.
    void clearStatus();
    // Display item 0 the clip name; 1 to 5 the positions, transport mode,
    // mark-in and load/cue status; 6 and 7 off-air advance and auto start.
    void setDisplayField(uint16_t item, const char* text);
    void setDisplayField(uint16_t item, uint16_t value);
    void setDisplayField(uint16_t item, bool value);
    bool queueSelectDevice(uint16_t device);
    bool queueRelease();
    // The panel's own selection request is gone: the shown device is the
    // one held.
    void resetSelection();

    // ---- device-filtered status: each acts only for the current device ----
    void updateTransportMode(uint16_t device);
    // Any other status: the mapper keeps the PID and its count.
    void updateStatus(uint16_t device, uint16_t pid);
    // One of the five status texts into the clip name.
    void showStatusText(uint16_t device, const char* text);

    uint16_t getLastStatusPID() const { return mLastStatusPID.load(); }
    uint32_t getStatusCount() const { return mStatusCount.load(); }
    std::string getClipNameDisplay() const { return mClipName.get(); }
    uint16_t getDisplayValue(uint16_t item) const;
    bool getDisplayFlag(uint16_t item) const;

private:
    CDeviceSelectionTask* mTask;
    CMachineControlPanelManager* mManager;
    uint16_t mMapperNumber;
    CMutex mSelectionMutex;
    std::atomic<CLogicalSrcMachine*> mMachine{nullptr};
    CParamUInt16 mCurrentDevice;
    CParamString mClipName;
    CParamUInt16 mDisplayedClipPosition;
    CParamUInt16 mLoadedClipPosition;
    CParamUInt16 mTransportMode;
    CParamUInt16 mMarkInStatus;
    CParamUInt16 mLoadCueStatus;
    CParamBool mOffAirAdvance;
    CParamBool mAutoStart;
    // Sets of these reach the mapper, which hands them to the manager.
    CParamUInt16 mMachineControlMode;
    CParamUInt32 mMarkInPoint;
    CParamUInt32 mMarkOutPoint;
    CParamSPercent mShuttlePlaySpeed;
    CParamSPercent mVariablePlaySpeed;
    CParamBool mRecordEnable;
    CParamString mCurrentFolder;
    std::atomic<uint16_t> mLastStatusPID{0};
    std::atomic<uint32_t> mStatusCount{0};
};
