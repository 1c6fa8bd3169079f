// A machine-control panel manager: the machine-control surface that panels
// talk to. Four exist, two per suite. Each holds the logical machines that
// control points acquired through it, lends them to its seven mappers when
// a panel selects a device, passes the mappers' transport commands to the
// machines' channels and fans the machines' status out to the mappers and
// into the sources they feed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "machinecontrol/SourceMachineBase.h"

class CDeviceSelectionTask;
class CLogicalChannelControl;
class CLogicalSrcMachine;
class CMachineControlMapper;
class CMsgDeliveryIface;
class CPISetData;
class CSystemConfig;
struct MachineEvent;

// What a panel manager changes on the sources its machines feed; the
// application installs it over the system configuration. Sources outside
// 1 to 146 are the implementation's to ignore.
class CMachineSourceStatus {
public:
    virtual ~CMachineSourceStatus() = default;
    // kPIDGangSelectStatus of the source.
    virtual void setGangSelectStatus(uint16_t source, uint16_t status) = 0;
    // kPIDDeviceStatus of the source: a one-character text.
    virtual void setDeviceStatus(uint16_t source, const char* symbol) = 0;
    // kPIDGangSelectStatus of the source; 0 for one it does not know.
    virtual uint16_t getGangSelectStatus(uint16_t source) = 0;
    // The lowest source 1 to 146 configured for machine 1 to 38; 0 none.
    virtual uint16_t findSourceOfMachine(uint16_t machine) = 0;
};

class CMachineControlPanelManager : public CFrFeatureContainer, public CMachineStatusListener {
public:
    static constexpr uint16_t kNumMachines = 38;
    static constexpr uint16_t kNumMappers = 7;
    // The mapper that follows the delegated bus and shows the gang.
    static constexpr uint16_t kSourceMapper = 6;

    // did: kDIDMachineControl (0, manager index); fid: its tier below the hub.
    CMachineControlPanelManager(const CDeviceID& did, const CFrameID& fid, CSystemConfig* config);
    ~CMachineControlPanelManager() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // Only kPIDOffAirAdvanceStatus is taken (and put back while no machine
    // is current); any other PID answers 0.
    uint16_t setAbs(CPISetData* setData) override;
    void enjoyEvent(CpiEventData* event) override;
    using CFrFeatureContainer::enjoyEvent;

    // The console page: mappers, debug flags, list and show.
    bool runFeatureTests(CConsoleIO& console) override;
    // "Status Changes" for flag 0, "bad flag" for any other.
    static const char* getDebugFlagName(uint16_t flag);
    uint32_t getDebugFlags() const { return mDebugFlags.load(); }

    // Starts the "DeviceSelection" task; true.
    bool startDeviceSelection();
    bool start() { return startDeviceSelection(); }
    // Stops the task with its handshake and joins it; true when it ended
    // (or did not run).
    bool stopDeviceSelection();
    CDeviceSelectionTask& getDeviceSelectionTask() { return *mTask; }
    // Where the sources' status goes, and where the source release is sent
    // (the resource manager when none is set).
    void setSourceStatus(CMachineSourceStatus* status) { mSourceStatus.store(status); }
    void setRouter(CMsgDeliveryIface* router) { mRouter.store(router); }

    uint16_t getIndex() const { return mIndex; }
    CMachineControlMapper* getMapper(uint16_t n) const;
    CMutex& getDeviceSelectionMutex() { return mMutex; }

    // ---- acquired machines ----
    CLogicalSrcMachine* getAcquiredMachine(uint16_t id) const;
    bool isMachineAcquired(uint16_t id) const;
    void setLogicalSrcAcquired(uint16_t id, CLogicalSrcMachine* machine);
    void setLogicalSrcReleased(uint16_t id);
    bool logicalSourceLost(uint16_t id);
    // Whether acquired machine n's channel has its gang enabled.
    bool isGangEnabled(uint16_t id) const;

    // ---- device selection (on the "DeviceSelection" task) ----
    // Under the mapper's selection mutex: the mapper lets its machine go,
    // takes the device's and shows its state at once.
    virtual bool selectDevice(uint16_t id, uint16_t mapper);
    virtual bool deselectDevice(uint16_t mapper);
    // Sources 141 to 146 are machines 33 to 38; any other value a machine.
    void selectSourceMachine(uint16_t n);
    void clearSourceMachine();
    bool isDelegateSet() const { return mSetDelegate.get(); }
    void clearStatus();
    void showNotAcquired();
    void showDelegatedBus();
    // The text of the delegated bus whose identifier this is.
    static const char* delegatedBusText(uint32_t did);

    // ---- mapper commands (on the panel scheduler, no mutex) ----
    uint32_t fastForwardCmd(uint16_t id, uint16_t mapper);
    uint32_t rewindCmd(uint16_t id, uint16_t mapper);
    uint32_t stopCmd(uint16_t id, uint16_t mapper);
    uint32_t playCmd(uint16_t id, uint16_t mapper);
    uint32_t recordCmd(uint16_t id, uint16_t mapper);
    uint32_t reversePlayCmd(uint16_t id, uint16_t mapper);
    uint32_t variablePlayCmd(uint16_t id, uint16_t mapper);
    uint32_t shuttleCmd(uint16_t id, uint16_t mapper);
    uint32_t jogForwardCmd(uint16_t id, uint16_t mapper);
    uint32_t jogReverseCmd(uint16_t id, uint16_t mapper);
    uint32_t markInCmd(uint16_t id, uint16_t mapper);
    uint32_t markOutCmd(uint16_t id, uint16_t mapper);
    uint32_t loadSelectedCmd(uint16_t id, uint16_t mapper);
    uint32_t nextCmd(uint16_t id);
    uint32_t previousCmd(uint16_t id);
    uint32_t previousEntryCmd(uint16_t id);
    uint32_t cueCmd(uint16_t id, uint32_t time);
    // A mapper's panel event for its current device; false for an id that
    // is no command.
    virtual bool mapperEvent(uint16_t eventId, uint16_t id, uint16_t mapper);

    // ---- panel sets passed to a machine: the channel's result, or 3 ----
    uint16_t setFolderCmd(uint16_t id, CPISetData* data);
    uint16_t setVariablePlaySpeed(uint16_t id, CPISetData* data);
    uint16_t setShuttlePlaySpeed(uint16_t id, CPISetData* data);
    uint16_t setMarkInPoint(uint16_t id, CPISetData* data);
    uint16_t setMarkOutPoint(uint16_t id, CPISetData* data);
    uint16_t setMachineControlMode(uint16_t id, CPISetData* data);
    uint16_t setRecordEnable(uint16_t id, CPISetData* data);

    // ---- status from the machines and channels ----
    void transportModeChanged(uint16_t id, uint16_t mode);
    void machineStateChanged(uint16_t id, uint16_t bits);
    void clipNameChanged(uint16_t id, const std::string& name);
    void markInStatusChanged(uint16_t id, uint16_t status);
    void markInPointChanged(uint16_t id, uint32_t point);
    void markOutPointChanged(uint16_t id, uint32_t point);
    void loadCueStatusChanged(uint16_t id, uint16_t status);
    void clipPositionsChanged(uint16_t id, uint16_t displayed, uint16_t loaded);
    void machineControlModeChanged(uint16_t id, uint16_t mode);
    void variablePlaySpeedChanged(uint16_t id, float speed);
    void shuttlePlaySpeedChanged(uint16_t id, float speed);
    void recordEnableChanged(uint16_t id, bool on);
    void recordCapableChanged(uint16_t id, bool capable);
    void currentFolderChanged(uint16_t id, const std::string& folder);
    // The five status texts, by the logical machine's notices.
    void showNoResponse(uint16_t id);
    void showOffLine(uint16_t id);
    void showOtherUser(uint16_t id);
    void showBadList(uint16_t id);
    void showNoMedia(uint16_t id);
    void eventListActiveChanged(uint16_t id, bool on);
    void extDevLoopChanged(uint16_t id, bool on);
    void autoStartChanged(uint16_t id, bool on);
    void offAirAdvanceChanged(uint16_t id, bool on);
    // The symbols a source's kPIDDeviceStatus takes, as one-character texts.
    static const char* transportModeSymbol(uint16_t mode);
    static const char* machineStateSymbol(uint16_t bits);

    // ---- display ----
    void showOnMapper(uint16_t mapper, const char* text, uint16_t item);
    void showOnMapper(uint16_t mapper, uint16_t value, uint16_t item);
    void showOnMapper(uint16_t mapper, bool value, uint16_t item);

    // ---- the still store's status listener ----
    void clipStatusReport(uint16_t id, const char* name, bool first, bool second, uint16_t fifth,
                          uint16_t sixth) override;
    void cueStatusReport(uint32_t unused, uint16_t fifth, uint8_t cueFlag) override;

    // The last status fanned out: its PID, machine and how many came.
    uint16_t getLastStatusPID() const { return mLastStatusPID.load(); }
    uint16_t getLastStatusMachine() const { return mLastStatusMachine.load(); }
    uint32_t getStatusCount() const { return mStatusCount.load(); }
    uint16_t getCurrentMachine() const { return mCurrentMachine.load(); }
    bool isNotAcquiredShown() const { return mNotAcquiredShown.load(); }

    // ---- the panel gang: every operation under the recursive mutex ----
    bool isPanelGangEmpty() const { return mPanelGangCount.load() == 0; }
    uint16_t getPanelGangPrimary() const { return mPanelGangPrimary.load(); }
    uint64_t getPanelGangMembers() const { return mPanelGangMembers.load(); }
    void addToPanelGang(uint16_t id);
    void removeFromPanelGang(uint16_t id);
    void endPanelGang();
    // Mode 2 adds an acquired machine, any other removes it; the mode back.
    uint16_t setGangSelect(uint16_t id, uint16_t mode);
    void removePanelGangMembers(uint64_t mask);
    void updatePanelGangStatus();
    bool isMapperInPanelGang(uint16_t mapper) const;
    CLogicalSrcMachine* resolveCommandTarget(uint16_t id, uint16_t mapper);
    void syncPanelGangLinks();
    void refreshMapperGangDisplay(uint16_t mapper);
    // Panel event 104: the machine's source between 1 and 2.
    void toggleSourceGangSelect(uint16_t id);
    void queueGangBarrier(uint16_t count);

    // ---- channel links ----
    void linkGang(uint16_t primary, uint64_t members, uint16_t mode);
    void unlinkGangOf(uint16_t id);
    void unlinkGangsInMask(uint64_t mask);
    bool anyMemberLinked(uint64_t mask);
    // Every acquired machine whose role names the primary carries it out.
    void forwardGangEvent(uint16_t primary, uint32_t kind, const MachineEvent& event);
    void setGangIdForMembers(uint64_t mask, uint16_t gangId);
    // The machine E-MEM's per-member operations 1 to 3: each acquired
    // machine of the mask, in ascending order, is given the value.
    void applyMachineLevel(uint64_t mask, uint16_t operation, uint32_t value);
    // A machine joined the gang of `primary` without a server gang: the
    // cue of this manager's suite hears it (custom action 38).
    void acknowledgeGangToCue(uint16_t primary);

    // ---- multi-gang ----
    void addToMultiGang(uint16_t id);
    void removeFromMultiGang(uint16_t id);
    void removeMultiGangMembers(uint64_t mask);
    // Panel event 149. The other group's manager is told after the mutex
    // is released: two managers moving machines into each other's groups
    // would otherwise wait on each other.
    void toggleMultiGang(uint16_t id);
    void multiGangPlayOrStop();
    void multiGangLoad();
    void updateMultiGangTransStatus();
    uint64_t getMultiGangMembers() const { return mMultiGang.members.load(); }
    uint16_t getMultiGangPrimary() const { return mMultiGang.primary.load(); }
    uint32_t getMultiGangState() const { return mMultiGang.state.load(); }

private:
    struct Lookup {
        CLogicalSrcMachine* machine = nullptr;
        uint16_t source = 0;
    };
    // The acquired machine and its source, under the mutex.
    Lookup lookUp(uint16_t id);
    CLogicalChannelControl* channelOf(uint16_t id) const;
    CLogicalChannelControl* targetChannel(uint16_t id, uint16_t mapper);
    template <class Call>
    uint32_t command(uint16_t id, uint16_t mapper, int32_t mode, Call&& call);
    void setMode(uint16_t id, uint16_t mode);
    void statusChanged(uint16_t pid, uint16_t id);
    // The status to the mappers not in gang control (every mapper when
    // all), each under its own filter; nothing allocated.
    template <class Call>
    void fanOut(uint16_t id, uint16_t pid, bool all, Call&& call);
    // As fanOut, and none while the surface follows the delegated bus.
    template <class Call>
    void fanOutText(uint16_t id, Call&& call);
    void writeSymbol(uint16_t id, const char* symbol);
    void refreshImageStoreDisplay();
    uint32_t sourceRelease(uint16_t source);
    // From this manager, through the router (the resource manager when none
    // is set); the result code.
    uint32_t send(CFrameMsg& msg);
    void addToMultiGangLocked(uint16_t id);
    void notifyOtherGang(uint16_t id, uint16_t group);
    uint16_t channelGroup(CLogicalSrcMachine* machine) const;
    void autoCancel();
    CLogicalSrcMachine* linkMultiGang();
    void showPage(CConsoleIO& console);
    void debugFlagPage(CConsoleIO& console);
    std::atomic<uint32_t> mDebugFlags{0};
    template <class P, class T>
    static void write(P& param, const T& value) {
        param.set(value);
        param.countChange();
    }

    uint16_t mIndex;
    CSystemConfig* mConfig;
    std::atomic<CMachineSourceStatus*> mSourceStatus{nullptr};
    std::atomic<CMsgDeliveryIface*> mRouter{nullptr};

    CParamUInt16 mTransportMode;
    CParamUInt16 mLoadedClipPosition;
    CParamUInt16 mDisplayedClipPosition;
    CParamString mClipName;
    CParamUInt16 mMarkInStatus;
    CParamUInt16 mLoadCueStatus;
    CParamBool mOffAirAdvance;
    CParamBool mAutoStart;
    CParamBool mExtDevLoop;
    CParamBool mSetDelegate;
    CParamBool mGangActive;
    CParamUInt16 mMultiGangGroup;
    CParamUInt16 mMultiGangTransStatus;
    CParamBool mMultiGangAutoCancel;
    CParamBool mEventListActive;

    std::atomic<uint16_t> mPanelGangCount{0};
    std::atomic<uint64_t> mPanelGangMembers{0};
    std::atomic<uint16_t> mPanelGangPrimary{0};
    struct MultiGang {
        std::atomic<uint32_t> state{0};
        std::atomic<uint64_t> members{0};
        std::atomic<uint16_t> primary{0};
    } mMultiGang;
    std::unique_ptr<CDeviceSelectionTask> mTask;
    CTaskHandshake mHandshake;
    std::atomic<CLogicalSrcMachine*> mMachines[kNumMachines + 1] = {};
    std::atomic<bool> mNotAcquiredShown{false};
    CMutex mMutex;
    std::unique_ptr<CMachineControlMapper> mMappers[kNumMappers + 1];
    CIOCMailBox* mChildren[kNumMappers + 1] = {};
    // No operation of the system makes a machine current: both stay none.
    std::atomic<uint16_t> mCurrentMachine{0};
    std::atomic<CLogicalSrcMachine*> mCurrentMachineRef{nullptr};

    // The still store's clip status kept for the current machine.
    struct ImageStoreDisplay {
        char name[64] = "";
        bool first = false;
        bool second = false;
        uint16_t fifth = 0;
        uint16_t sixth = 0;
        bool markIn = false;
        uint8_t cue = 0;
    } mImageStore;

    std::atomic<uint16_t> mLastStatusPID{0};
    std::atomic<uint16_t> mLastStatusMachine{0};
    std::atomic<uint32_t> mStatusCount{0};
};
