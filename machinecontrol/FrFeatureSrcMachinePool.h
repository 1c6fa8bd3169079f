// The pool of the frame's 38 logical source machines: the one place where a
// machine is found by its number. Machines 1 to 32 are external (a tape or
// disk recorder behind a protocol client), 33 to 38 internal (the still
// store's channels). Each machine owns its logical channel at tier 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"

class CLogicalChannelControl;
class CMsgDeliveryIface;
class CMachineControlPanelManager;
class CSourceMachineBase;
struct MachineEvent;

class CLogicalSrcMachine : public CFrFeatureContainer {
public:
    // did: kDIDMachine (2, n, 0); fid: the pool's with n at the next tier.
    CLogicalSrcMachine(const CDeviceID& did, const CFrameID& fid);
    ~CLogicalSrcMachine() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Register; op 2 answers 1 (the configuration's gang probe); sets and
    // parameter lookups through the registry the channel fills; the
    // configuration's custom actions 0 to 2; the channel's notices; the
    // channel's own actions forwarded while the machine is active.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The physical machine operation for the event's kind; then the
    // channel hears the kind was carried out.
    void handleMachineEvent(const MachineEvent& event);
    // The last transport state bits, handed on to the channel and the
    // owning panel manager when they change while the machine is active.
    void transportStateChanged(uint16_t state);
    uint16_t getTransportState() const { return mTransportState.load(); }
    void timecodeModeChanged(uint32_t mode);
    uint32_t getTimecodeMode() const { return mTimecodeMode.load(); }
    // The panels' multi-machine gang: the channel's gang status 2, or back
    // to 1 from a non-zero one.
    void setGangSelect(bool on);
    bool getGangSelect() const { return mGangSelect.load(); }
    void setPanelManager(CMachineControlPanelManager* manager);
    CMachineControlPanelManager* getPanelManager() const { return mPanelManager.load(); }
    // A panel's play through the open machine's channel: at the channel's
    // variable speed while its variable-play status is set.
    void panelPlay(bool start);
    virtual void resetEMemLevel() {}
    // The machine E-MEM level's operations 1 to 3; no machine has a level
    // yet, so none does anything.
    virtual void machineLevelOperation(uint16_t operation, uint32_t value) { (void)operation, (void)value; }
    // No protocol machine is built yet: answers none.
    virtual CSourceMachineBase* newExternalMachine();
    // The still store hands its channel machine; -1 for an external one.
    virtual int32_t setImageStoreMachine(uint32_t kind, CSourceMachineBase* machine);

    // The gang channel index of a disk-recorder server, 0 none; no client
    // sets one yet.
    uint16_t getServerChannelIndex() const { return mServerChannelIndex.load(); }
    void setServerChannelIndex(uint16_t index) { mServerChannelIndex.store(index); }

    uint16_t getMachineNumber() const { return mMachineNumber; }
    uint16_t getSourceID() const { return mSourceID.load(); }
    void setSourceIDField(uint16_t source) { mSourceID.store(source); }
    CLogicalChannelControl* getChannel() const { return mChannel.get(); }
    // The channel while the machine is open, else null.
    CLogicalChannelControl* getActiveChannel() const { return mActiveChannel.load(); }
    CSourceMachineBase* getPhysicalMachine() const { return mPhysical.load(); }

    // What the last custom action 0 to 2 handed over (null none).
    void* getConfiguration() const { return mConfiguration.load(); }
    // The last custom action 0 to 2 and the bool of its second value (the
    // partial-load flag, or the enable of action 2); -1 before any.
    int16_t getLastAction() const { return mLastAction.load(); }
    bool getLastValue() const { return mLastValue.load(); }
    uint32_t getActionCount() const { return mActions.load(); }
    // The channel's last notice and how many came; broadcasts received.
    int16_t getLastNotice() const { return mLastNotice.load(); }
    uint32_t getNoticeCount() const { return mNotices.load(); }
    // The first two values of the last notice, the first in the high half.
    uint32_t getLastNoticeValues() const { return mLastNoticeValues.load(); }
    uint32_t getBroadcastCount() const { return mBroadcasts.load(); }

protected:
    std::unique_ptr<CLogicalChannelControl> mChannel;
    std::atomic<CLogicalChannelControl*> mActiveChannel{nullptr};
    std::atomic<CSourceMachineBase*> mPhysical{nullptr};
    uint32_t mPhysicalKind = 0;
    CIOCMailBox* mChildren[2] = {nullptr, nullptr};

private:
    // Custom actions 6, 7, 28 and 29: a gang command for the gang, one to
    // its primary, a machine joining and one leaving.
    uint32_t gangAction(CFrameMsg& msg);
    uint16_t mMachineNumber;
    std::atomic<uint16_t> mSourceID{0};
    std::atomic<CMachineControlPanelManager*> mPanelManager{nullptr};
    std::atomic<bool> mGangSelect{false};
    std::atomic<uint16_t> mServerChannelIndex{0};
    std::atomic<uint16_t> mTransportState{0};
    std::atomic<uint32_t> mTimecodeMode{0};
    std::atomic<void*> mConfiguration{nullptr};
    std::atomic<int16_t> mLastAction{-1};
    std::atomic<bool> mLastValue{false};
    std::atomic<uint32_t> mActions{0};
    std::atomic<int16_t> mLastNotice{-1};
    std::atomic<uint32_t> mNotices{0};
    std::atomic<uint32_t> mLastNoticeValues{0};
    std::atomic<uint32_t> mBroadcasts{0};
};

// Machines 1 to 32.
class CLogicalExternalSrcMachine : public CLogicalSrcMachine {
public:
    CLogicalExternalSrcMachine(const CDeviceID& did, const CFrameID& fid);
};

// Machines 33 to 38: the still store's channels, attached by the still
// store rather than made from a configuration.
class CLogicalInternalSrcMachine : public CLogicalSrcMachine {
public:
    CLogicalInternalSrcMachine(const CDeviceID& did, const CFrameID& fid);
    CSourceMachineBase* newExternalMachine() override { return nullptr; }
    // Stores and opens the machine; 0, or -1 for none.
    int32_t setImageStoreMachine(uint32_t kind, CSourceMachineBase* machine) override;
};

class CFrFeatureSrcMachinePool : public CFrFeatureBase {
public:
    static constexpr uint16_t kNumMachines = 38;
    static constexpr uint16_t kAllMachines = 0xFFFF;
    // The type code of the machine pointer in a custom action.
    static constexpr uint32_t kTypeObjectPointer = 11;
    // The still store's protocol kind.
    static constexpr uint32_t kInternalProtocol = 5;

    CFrFeatureSrcMachinePool(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureSrcMachinePool() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // The console page: the list, and 1 to 38 to a machine's own page.
    bool runFeatureTests(CConsoleIO& console) override;

    // A control point acquired (action 3) or released (action 4) machine
    // `instance` (0xFFFF: every machine, stopping at the first failure); an
    // instance no machine has is refused with the failure text.
    void assign(uint16_t instance, uint16_t controlPoint);
    void release(uint16_t instance, uint16_t controlPoint);
    // Machine m feeds source s (0 none); a source is fed by one machine.
    void setSourceID(uint16_t machine, uint16_t source);

    // The source machine 1 to 38 feeds; 0 none or another number.
    uint16_t getMachineSource(uint16_t machine) const;
    CLogicalSrcMachine* getMachine(uint16_t machine) const;
    // Where the pool's messages go; the resource manager when none is set.
    void setRouter(CMsgDeliveryIface* router) { mRouter.store(router); }

private:
    uint32_t deliverToTree(CFrameMsg& msg);
    std::atomic<CMsgDeliveryIface*> mRouter{nullptr};
    uint32_t sendAssignment(int16_t action, uint16_t instance, uint16_t controlPoint, bool withMachine);

    std::unique_ptr<CLogicalSrcMachine> mMachines[kNumMachines + 1];
    CIOCMailBox* mTiers[kNumMachines + 1] = {};
};

// Reaches the empty assertion hook when a value's type code is not the one
// expected; the value is used as it is. Tests count the calls.
void machineControlTypeCheck(bool ok);
uint32_t getMachineControlTypeCheckFailures();
