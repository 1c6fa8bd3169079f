// The control-side model of the one machine a logical source machine
// drives: its clip, marks, speeds, recording settings, lists and gang
// membership. The channel never calls the device for transport itself: it
// queues machine events that the event task hands back to its logical
// machine. It tells its logical machine of state changes by custom actions
// to the machine's own identifier.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTypes.h"
#include "machinecontrol/MachineEvent.h"
#include "machinecontrol/cue/CueData.h"

class CLogicalSrcMachine;
class CMachineControlPanelManager;
class CPISetData;
class CSourceMachineBase;
class CpiEventData;
class ObjMap;
class ResourceMgr;

// For a machine its caller keeps alive past detachDevice(): shared, not owned.
inline std::shared_ptr<CSourceMachineBase> unownedDevice(CSourceMachineBase* device) {
    return std::shared_ptr<CSourceMachineBase>(device, [](CSourceMachineBase*) {});
}

class CLogicalChannelControl : public CFrFeatureXmlBase {
public:
    // Notifications to the own logical machine (custom actions).
    enum eNotify : int16_t {
        kNotifyText = 8,
        kNotifyEventListActive = 12,
        kNotifyLoadCueStatus = 13,
        kNotifyListPosition = 14,
        kNotifyAutoStart = 15,
        kNotifyOffAirAdvance = 16,
        kNotifyOffline = 18,
        kNotifyNotResponding = 19,
        kNotifyOtherUser = 20,
        kNotifyNoClips = 21,
        kNotifyUnloaded = 22,
        kNotifyTransportMode = 27,
    };

    // did: the logical machine's; fid: the machine's frame plus tier 1.
    CLogicalChannelControl(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap* objMap,
                           uint16_t machineNumber, CLogicalSrcMachine* logicalMachine);
    ~CLogicalChannelControl() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;

    // ---- the channel operations, in table order ----
    // The cursor of the event list while it is active, else of the clip list.
    virtual void selectNext();
    virtual void selectPrevious();
    virtual void varPlay(float speed, bool stopRecording);
    virtual void play(bool stopRecording);
    virtual void loadClip(const std::string& name);
    virtual void unnamed6() {}
    virtual void loadClipToTime(const std::string& name, uint32_t time);
    virtual void stop();
    virtual void jogForward();
    virtual void jogReverse();
    virtual void rewind();
    virtual void fastForward();
    virtual void markIn();
    virtual void setLoopMode(bool on);
    virtual void setOnAir(bool onAir);
    // 0 the start, 0xFFFFFFFF the end.
    virtual void cue(uint32_t time);
    virtual void cueToMarkIn(uint32_t time);
    virtual uint32_t getCurrentTimecode();
    virtual void unnamed19() {}
    // Empties the three lists, forgets the device.
    virtual void detachDevice();
    virtual bool refreshMachineState();
    virtual bool isExternal();
    virtual void getLoadedClipName(std::string& out);
    virtual void loadSelected();
    virtual uint16_t acquireGangSlot();
    virtual void releaseGangSlot(uint16_t slot);
    virtual uint32_t getClipCount();
    virtual void syncCurrentClip(const std::string& name);
    // The device's current clip while the event list is active.
    virtual void syncCurrentEvent(const std::string& name);

    // ---- transport beyond the table ----
    void shuttle(float speed, bool stopRecording);
    void markOut();
    void presetOutPoint(uint32_t time);
    void setMarkInHere();
    void setMarkOutHere();
    void recue();
    void setRecordDuration(uint32_t duration);
    void startRecord();
    void startPlay();
    void startVariablePlay();
    // The parameter effects: 3 for a command token they do not take.
    uint16_t applyMachineControlMode(CPISetData* data);
    uint16_t applyVariablePlaySpeed(CPISetData* data);
    uint16_t applyShuttlePlaySpeed(CPISetData* data);
    uint16_t applyRecordEnable(CPISetData* data);
    void changeMachineControlMode(uint16_t mode);
    void changeRecordEnable(bool on);
    // A panel event; false for an id the channel does not know.
    bool handlePanelEvent(const CpiEventData* event);

    // ---- queueing: each only with a device, to the suite the channel's
    // identifier belongs to ----
    void queueMachineEvent(uint32_t kind);
    void queueSpeedEvent(uint32_t kind, float speed);
    void queueLoadEvent(const std::string& name);
    void queueLoadToTimeEvent(const std::string& name, uint32_t time);
    void queueSetFolderEvent(const std::string& name);
    void queueRefreshFolderEvent(const std::string& name);
    void queueRecordDataEvent(const std::string& name, uint32_t value);
    void queueCueEvent(uint32_t time);
    void queueCueToMarkInEvent(uint32_t time);
    void queueOutPointEvent(uint32_t time);
    void queueTimedRecordEvent(uint32_t duration);
    void queueLoopEvent(bool on);
    void queueGangIdEvent(uint16_t gangId);
    // Kind 18 for machine 0, with or without a device: the task drops it.
    void queueNoDeviceEvent();
    // A device, and the machine's configuration has it enabled.
    bool isDeviceAvailable();

    // ---- gang ----
    // Primary: its gang enable; member of n: whether n's channel has its
    // gang enabled, as the panel manager answers.
    virtual bool isGanged();
    // A primary queues the barrier (member count + 1), carries the kind out
    // itself and has its machine hand the event to the members (action 6);
    // a member hands it to its primary (action 7).
    virtual void sendGangCommand(uint32_t kind, uint32_t value1, uint32_t value2, uint8_t flag);
    // A member's part of a gang command. A member without a device still
    // queues one event (the no-device one), so the barrier is reached.
    void executeGangCommand(uint32_t kind, const MachineEvent& event);
    void cueGangMember();
    // Custom action 31 to that machine: its channel's applyGangEnable.
    void sendGangEnable(uint16_t machine, bool on);
    void applyGangEnable(bool enable);
    // Through the channel's own setAbs, so that applyGangEnable runs.
    void setGangEnable(bool on);
    void setGangId(uint16_t id);
    void setServerGangMode(bool on);
    // Server channel index of the joining or leaving machine, 0 none.
    void addGangMember(uint16_t index);
    void removeGangMember(uint16_t index);
    void addToGangSet(uint16_t machine);
    void removeFromGangSet(uint16_t machine);
    uint16_t getGangChannelIndex();
    void updateGangSelectStatus();
    // Custom action 34 to the cue of the control point's suite.
    void notifyCueGang(int16_t controlPoint);
    // The role the panel manager links: a machine n reports the join to n
    // (action 28), a change to 0 the leave to the old primary (action 29).
    void setGangRole(uint16_t role, uint16_t mode);
    // The machine E-MEM's gang requests for a machine mask, handed to the
    // panel manager while a device is available: an operation 1 to 3 on
    // each machine, a link to a primary, an unlink, a gang id.
    virtual void gangMachineLevel(uint64_t mask, uint16_t operation, uint32_t value);
    virtual void gangLink(uint16_t primary, uint64_t mask, uint16_t mode);
    virtual void gangUnlink(uint16_t machine);
    void gangSetId(uint64_t mask, uint16_t gangId);
    bool isServerGang() const { return mServerGang.load(); }
    uint16_t getGangMemberCount() const { return mGangMemberCount.load(); }
    uint16_t getServerChannelMask() const { return mServerChannelMask.load(); }
    uint64_t getGangMachines() const { return mGangMachines.load(); }
    uint32_t getGangSetKind() const { return mGangSetKind.load(); }
    bool getGangEnable() const { return mExtDevGangEnable.get(); }

    // ---- the event list: a play list of clips, each with its own mark-in.
    // Positions are 1-based, 0 none. Every walk or change holds the list's
    // mutex; notifications go out after it is released, in order. ----
    static constexpr const char* kUnloadMarker = "#UNLOAD LIST#";
    // Only the marker is left; no loaded event, cursor or preset.
    void resetEventList();
    bool getEvent(uint16_t n, std::string& name, uint32_t& markIn);
    // A name without a slash matches an event's name after its first slash;
    // on such a match the name becomes the event's full name.
    bool findEvent(std::string& name, uint16_t& index);
    bool verifyEvent(const std::string& reported, const std::string& expected, uint16_t& index,
                     const std::string& alternative);
    bool setEventMarkIn(uint16_t n, uint32_t time);
    bool setLoadedEventMarkIn(uint32_t time);
    bool getEventMarkIn(uint16_t n, uint32_t& time);
    bool getLoadedEventMarkIn(uint32_t& time);
    // The event after n becomes the preset; none after the last or before
    // the marker.
    virtual void presetNextEvent(uint16_t n);
    // The marker, with unloading allowed, ends the list mode.
    virtual void loadEvent(uint16_t n, bool unloadAllowed);
    // Off-air advance: loads the preset (list mode) or swaps preset and
    // loaded clip.
    virtual void advanceToPreset();
    void loadClipByNameInList(const std::string& name);
    void publishEventPosition();
    uint32_t getEventCount();
    uint16_t getEventCursor() const { return mEventCursor; }
    uint16_t getPresetEventIndex() const { return mPresetEventIndex; }
    // The event list as the "ExtDeviceEventList" element below the node.
    void saveEventListXml(CNVXmlNodeRef node);
    // Reads the element: the list mode is on exactly when the node holds it.
    void loadEventListXml(CNVXmlNodeRef node);
    void writeXml(CNVXmlNodeRef element) override { saveEventListXml(element); }
    void readXml(CNVXmlNodeRef element) override { loadEventListXml(element); }

    // ---- the clip and folder lists, as the machine reports them ----
    // The disk recorder's list: the positions stay unless the loaded clip
    // is found in it.
    void updateClipList(const std::vector<std::string>& clips);
    // A protocol machine's list: positions 0, then the loaded clip is found
    // again by its name without the folder.
    void updateClipListFromMachine(const std::vector<std::string>& clips);
    void updateFolderList(size_t count, const std::vector<std::string>& folders);
    bool getClip(uint16_t n, std::string& name);
    bool findClip(std::string& name, uint16_t& index);
    // The clip of that name becomes the selected one and is shown; a name
    // the list lacks changes nothing.
    void selectClip(const std::string& name);
    bool verifyClip(const std::string& reported, const std::string& expected, uint16_t& index);
    // "<base>_<n>" for the first n from 1 that names no clip of the list.
    std::string makeUniqueClipName(const char* base);
    // Panel event 122: clip n's name becomes the preset.
    void presetClipFromList(uint16_t n);
    // Panel event 123: loads clip n (an empty name when there is none).
    void loadClipFromList(uint16_t n);
    void publishClipPosition();
    // Set folder, and refresh when the folder differs from the current one.
    void changeFolder(const std::string& folder);
    uint16_t getClipCursor() const { return mClipCursor; }
    uint16_t getLoadedClipIndex() const { return mLoadedClipIndex; }

    // ---- what the logical machine and the device reports reach ----
    // Proposes control kind 3, takes the frame's timecode rate, resets the
    // loaded state, then keeps the machine.
    // The channel shares the machine, so a configuration change that drops
    // it cannot free it under a call in flight.
    void attachDevice(std::shared_ptr<CSourceMachineBase> device);
    // For comparison and null tests only; calls go through deviceRef().
    CSourceMachineBase* getDevice() const { return deviceRef().get(); }
    std::shared_ptr<CSourceMachineBase> deviceRef() const;
    // Asks the machine's configuration; 0 when it does not answer.
    void requestControlKind(uint32_t kind);
    uint32_t getControlKind() const { return mControlKind; }
    bool isPendingResync() const { return mPendingResync; }
    bool isTransportLocked() const { return mTransportLocked; }
    // The machine-information refresh and the clip-list refresh.
    virtual void refreshAll(const char* arg);
    virtual void refreshClipList();
    // When a refresh last ran, in seconds.
    int64_t getRefreshSeconds() const { return mRefreshSeconds.load(); }
    // The event task carried out a command of this kind.
    void commandDone(uint32_t kind);
    uint32_t getLastCommandDone() const { return mLastCommandDone; }
    void setRecordCapable(bool capable);
    void setDeviceTransportMode(uint16_t state);
    void updateTimecode(uint32_t fields, uint32_t protocol);
    void updateLoadCueStatus();
    // The position as the displays show it; fixed buffer, no allocation.
    const char* formatTimecode(char* buffer, size_t size);
    void updateDeviceStatus(uint32_t state, uint32_t protocol);
    void setLocalFlag(uint8_t flag) { mLocalFlag = flag; }
    uint8_t getLocalFlag() const { return mLocalFlag; }
    void updateCurrentClip(const std::string& name);
    void updateCurrentFolder(const std::string& name);
    void setLoopFlag(bool on);
    // The folder names as the device last reported them.
    std::vector<std::string> getFolderNames();
    // The whole status again, for a mapper that needs it.
    void republishStatus();
    // Small accessors of the mappers.
    int32_t startPolling();
    bool getAutoStart() const { return mAutoStartStatus.get(); }
    bool getOffAirAdvance() const { return mOffAirAdvanceStatus.get(); }
    // Stored, not published.
    void setOffAirAdvance(bool on) { write(mOffAirAdvanceStatus, on); }
    bool getLoopFlag() const { return mCueData && mCueData->getLoopFlag(); }
    uint32_t getTimecodeMode() const;

    CCueData* getCueData() const { return mCueData.get(); }
    uint16_t getMachineNumber() const { return mMachineNumber; }
    // The parameter registered under the machine with that PID, or null.
    CParam* findParam(uint16_t pid);
    // A custom action to the own logical machine, marked as the frame's own.
    virtual uint32_t notify(int16_t action, uint32_t value1 = 0, uint32_t value2 = 0,
                            const std::string* text = nullptr);

    // The machine number a kDIDMachine identifier carries.
    static uint16_t machineOfDevice(const CDeviceID& did);

protected:
    template <class P, class T>
    static void write(P& param, const T& value) {
        param.set(value);
        param.countChange();
    }
    uint32_t customAction(CFrameMsg& msg);
    uint32_t setParam(CFrameMsg& msg);
    void linkCueData();
    CMachineControlPanelManager* panelManager() const;
    ResourceMgr* resources() const;
    void queue(MachineEvent& event);
    // The gate's first three steps: false when the operation ends there.
    bool gateRecordAndDevice(bool lockedEnds);
    bool recordOffIfEnabled();
    // Notifications that wait until a list mutex is released: a receiver
    // may hold its own lock while it asks the list.
    struct Outbox;
    void send(Outbox& out);
    void resetEventList(Outbox& out);
    void presetNextEvent(uint16_t n, Outbox& out);
    void loadEvent(uint16_t n, bool unloadAllowed, Outbox& out);
    void eventPosition(Outbox& out);
    void clipPosition(Outbox& out);
    bool findClipLocked(std::string& name, uint16_t& index);
    bool findEventLocked(std::string& name, uint16_t& index);

    // Notifications that also clear the loaded state.
    void enterOffline();
    void enterNotResponding();
    void enterOtherUser();
    void enterNoClips();
    void unloadChannel();
    void clearLoaded(bool keepMarkInStatus);
    void showText(const char* text);
    void publishLoadCueStatus();
    void publishListPosition(uint16_t position, uint16_t loaded);

    ObjMap* mObjMap;
    ResourceMgr* mResourceMgr;
    // Read on panel, E-MEM, event and gang threads: each call takes its own
    // reference under mDeviceLock.
    mutable std::mutex mDeviceLock;
    std::shared_ptr<CSourceMachineBase> mDevice;
    CLogicalSrcMachine* mLogicalMachine;
    uint16_t mMachineNumber;
    std::unique_ptr<CCueData> mCueData;
    CKeyedListObj mClipList;
    CKeyedListObj mEventList;
    CKeyedListObj mFolderList;
    std::string mClassName = "CLogicalChannelControl";
    CIOCMailBox* mChildren[2] = {nullptr, nullptr};

    CParamUInt16 mLoadedClipIndexInEventList;
    CParamUInt16 mDeviceTransportMode;
    CParamUInt16 mMachineControlMode;
    CParamUInt16 mLoadCueStatus;
    CParamBool mEventListActive;
    CParamInt16 mTimeCodeType;
    CParamString mPresetClipName;
    CParamUInt32 mInPoint;
    CParamUInt32 mOutPoint;
    CParamFloat mShuttlePlaySpeed;
    CParamFloat mVariablePlaySpeed;
    CParamBool mVariablePlaySpeedStatus;
    CParamBool mRecordCapable;
    CParamBool mRecordEnable;
    CParamBool mTimedRecordEnable;
    CParamUInt32 mRecordDuration;
    CParamUInt16 mGangSelectStatus;
    CParamBool mExtDevGangEnable;
    CParamUInt16 mMultiGangGroup;
    CParamUInt32 mCurrTimeCode;
    CParamUInt16 mDeviceStatus;
    CParamBool mAutoStartStatus;
    CParamBool mOffAirAdvanceStatus;

    std::atomic<uint8_t> mLocalFlag{0};  // set by a machine's receive task
    uint32_t mLastCommandDone = 0;
    // Written by panel commands and by the machine's reports on their own
    // threads: only through the two calls below.
    std::string loadedClipName() const {
        std::lock_guard<std::mutex> guard(mLoadedClipNameLock);
        return mLoadedClipName;
    }
    void storeLoadedClipName(const std::string& name) {
        std::lock_guard<std::mutex> guard(mLoadedClipNameLock);
        mLoadedClipName = name;
    }
    mutable std::mutex mLoadedClipNameLock;
    std::string mLoadedClipName = " ";
    // Written under their list's mutex by reports and commands alike, read
    // for publishing.
    std::atomic<uint16_t> mLoadedClipIndex{0};
    std::atomic<uint16_t> mClipCursor{0};
    std::atomic<uint16_t> mEventCursor{0};
    std::atomic<uint16_t> mPresetEventIndex{0};
    std::atomic<uint32_t> mControlKind{0};
    std::atomic<bool> mPendingResync{false};
    std::atomic<bool> mServerGang{false};
    std::atomic<uint16_t> mGangMemberCount{0};
    std::atomic<uint16_t> mServerChannelMask{0};
    std::atomic<uint32_t> mGangSetKind{0};
    std::atomic<uint64_t> mGangMachines{0};
    // Serialises the gang bookkeeping: joins come on senders' threads.
    std::recursive_mutex mGangLock;
    std::atomic<bool> mTransportLocked{false};
    std::atomic<int64_t> mRefreshSeconds{0};
};
