// One machine place of a machine-control surface: a mapper holds at most
// one logical machine (its current device), shows that machine's status
// and hands the panel's sets and transport events to its panel manager for
// it. Selections go through the manager's "DeviceSelection" task, so a
// panel set never waits for a machine to be taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"
#include "machinecontrol/panel/MapperSublevel.h"

class CDeviceSelectionTask;
class CLogicalChannelControl;
class CLogicalSrcMachine;
class CMachineControlPanelManager;

class CMachineControlMapper : public CFrFeatureContainer {
public:
    static constexpr int16_t kActionAttachSublevel = 5;
    static constexpr uint32_t kDataTypeObjectPointer = 11;

    // did: kDIDMachineControlMapper with the mapper number in bits 12 to 15
    // and the manager index in bits 8 to 11.
    CMachineControlMapper(const CDeviceID& did, const CFrameID& fid, CDeviceSelectionTask* task,
                          CMachineControlPanelManager* manager);
    ~CMachineControlMapper() override;

    // No children: a target below the mapper is out of bounds.
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // With a machine held, the transport events become the manager's
    // commands for the current device.
    void enjoyEvent(CpiEventData* event) override;
    using CFrFeatureContainer::enjoyEvent;
    // A set of the current device queues its selection (0 a release) and
    // answers 0; the machine's own settings go to the manager for the
    // current device. Any other PID answers 0.
    uint16_t setAbs(CPISetData* setData) override;
    // The relative sets of the two speeds and the two mark points.
    uint16_t setRel(CPISetData* setData) override;

    uint16_t getMapperNumber() const { return mMapperNumber; }
    uint16_t getCurrentDevice() const { return mCurrentDevice.get(); }
    CLogicalSrcMachine* getCurrentMachine() const { return mMachine.load(); }
    // Shared by the manager's seven mappers; taken before the manager's own.
    CMutex& getSelectionMutex() { return mSelectionMutex; }
    CMapperSublevel* getSublevel() const { return mSublevel.load(); }

    // ---- the manager's operations: no selection mutex taken ----
    bool queueSelectDevice(uint16_t device);
    bool queueRelease();
    // Takes the machine; a machine held before is let go, its status cleared.
    void acquireMachine(uint16_t device, CLogicalSrcMachine* machine);
    // acquireMachine, then the channel is told a surface took its machine.
    void acquireMachineAndNotify(uint16_t device, CLogicalSrcMachine* machine);
    // Only while a machine is held.
    void releaseMachine();
    // "NO MEDIA", the channel's state copied, then its status reported again.
    void refreshFromMachine();
    void clearStatus();
    // The five numbers and a blank name; the flags stay.
    void clearDisplay();
    // Index 0 a text, 1 to 5 a u16, 6 and 7 a bool; through each
    // parameter's setAbs, so it counts and issues as a panel set would.
    void setDisplayField(const void* value, uint16_t index);

    // ---- status texts, for the current device only ----
    void showNoResponse(uint16_t device);
    void showOffLine(uint16_t device);
    void showOtherUser(uint16_t device);
    void showBadList(uint16_t device);
    void showNoMedia(uint16_t device);

    // ---- device-filtered updates: under the selection mutex, only while
    // the device is the one held ----
    void updateMarkInStatus(uint16_t device, uint16_t value);
    void updateMarkInPoint(uint16_t device, uint32_t value);
    void updateMarkOutPoint(uint16_t device, uint32_t value);
    void updateLoadCueStatus(uint16_t device, uint16_t value);
    void updateVariablePlaySpeed(uint16_t device, float value);
    void updateShuttlePlaySpeed(uint16_t device, float value);
    void updateMachineControlMode(uint16_t device, uint16_t value);
    void updateRecordCapable(uint16_t device, bool value);
    void updateRecordEnable(uint16_t device, bool value);
    // From the held machine's channel; 0 without one.
    void updateTransportMode(uint16_t device);
    void updateClipPositions(uint16_t device, uint16_t displayed, uint16_t loaded);
    // At most 10 characters whole; a longer name after its last "/".
    void updateClipName(uint16_t device, const std::string& name);
    void updateCurrentFolder(uint16_t device, const std::string& folder);

    // ---- the current-machine sublevel's machine operations ----
    bool hasMachine() const;
    bool getMachineClipName(std::string& out);
    bool getMachineTimecode(uint32_t& out);
    uint32_t getMachineTimecodeMode();
    void loadClip(const std::string& name);
    void cueClip(const std::string& name, uint32_t timecode);
    void cueToTimecode(uint32_t timecode);
    void setLoop(bool on);
    void play(bool argument);
    void variablePlay(float speed, bool argument);
    void stop();
    void selectClip(const std::string& name);
    // A folder set of the sublevel, to the manager without the mutex.
    uint16_t setFolder(CPISetData* data);

    std::string getClipNameDisplay() const { return mClipName.get(); }
    uint16_t getTransportModeDisplay() const { return mTransportMode.get(); }

private:
    CLogicalChannelControl* channel() const;
    // Held, with a channel, and the device is the current one.
    bool showsDevice(uint16_t device) const;
    uint32_t attachSublevel(CFrameMsg& msg);
    void writeClipName(const char* text);

    CDeviceSelectionTask* mTask;
    CMachineControlPanelManager* mManager;
    uint16_t mMapperNumber;
    CMutex mSelectionMutex;
    std::atomic<CLogicalSrcMachine*> mMachine{nullptr};
    std::atomic<CMapperSublevel*> mSublevel{nullptr};
    std::atomic<uint32_t> mDisplayFlags{0};

    CParamUInt16 mTransportMode;
    CParamUInt16 mMachineControlMode;
    CParamUInt16 mLoadedClipPosition;
    CParamUInt16 mDisplayedClipPosition;
    CParamString mClipName;
    CParamString mCurrentFolder;
    CParamUInt16 mMarkInStatus;
    CParamUInt16 mLoadCueStatus;
    CParamUInt32 mMarkInPoint;
    CParamUInt32 mMarkOutPoint;
    CParamSPercent mShuttlePlaySpeed;
    CParamSPercent mVariablePlaySpeed;
    CParamBool mEventListActive;
    CParamBool mOffAirAdvance;
    CParamBool mAutoStart;
    CParamBool mExtDevLoop;
    CParamBool mRecordCapable;
    CParamBool mRecordEnable;
    CParamUInt16 mCurrentDevice;
};
