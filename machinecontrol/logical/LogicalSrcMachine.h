// The logical source machines 1 to 38: where a machine's configuration, its
// physical machine, its logical channel and the panel manager that shows it
// meet. Machines 1 to 32 are external (a tape or disk recorder behind a
// protocol), 33 to 38 internal (the still store's channels).
//
// The physical machine sits in a shared holder: every caller takes a
// reference under the machine's lock for one call, and a configuration
// message swaps the holder and lets the old machine go outside the lock,
// so the event task, the panels and the E-MEM work never run inside a
// machine that was just deleted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/FrFeature.h"
#include "frame/runtime/ReportFacility.h"

class CLogicalChannelControl;
class CLogicalSrcMachine;
class COstrelaControlEMemLevel;
class CMachineControlPanelManager;
class CSourceMachineBase;
class CSrcMachineConfig;
struct MachineEvent;

// Builds the physical machines the logical machines ask for by protocol.
// The application installs one for the disk-recorder client (protocol 1),
// which lives above this library; a null answer leaves the protocol to the
// built-in machines (2, 4, 5 and 6).
class CSourceMachineMaker {
public:
    struct Request {
        CLogicalSrcMachine* owner = nullptr;
        uint32_t protocol = 0;
        uint16_t interfaceNumber = 0;
        // The device name, or for AMP over TCP the server name.
        std::string deviceName;
        std::string channelName;
        uint32_t serverAddress = 0;
        uint32_t timecodeMode = 0;
    };
    virtual ~CSourceMachineMaker() = default;
    virtual CSourceMachineBase* make(const Request& request) = 0;
};

class CLogicalSrcMachine : public CFrFeatureContainer {
public:
    static constexpr uint32_t kDefaultTraceFlags = 0x40;
    static constexpr uint32_t kTraceErrors = 0x40;
    static constexpr uint32_t kTraceInfo = 0x80;
    // mCustomDataType of an object pointer (a configuration, a machine).
    static constexpr uint32_t kTypeObjectPointer = 11;

    // did: kDIDMachine (2, n, 0); fid: the pool's with n at the next tier.
    CLogicalSrcMachine(const CDeviceID& did, const CFrameID& fid);
    ~CLogicalSrcMachine() override;

    uint32_t processMsg(CFrameMsg& msg) override;

    virtual int32_t open();
    virtual void close();
    // The physical machine of the configuration's protocol, or null.
    virtual CSourceMachineBase* newExternalMachine();
    // -1: only the still-store machines take one.
    virtual int32_t setImageStoreMachine(uint32_t type, CSourceMachineBase* machine);
    // The machine E-MEM level's operations 1 to 3, as a gang master hands
    // them to its members: the gang set's low 32 bits, the gang enable
    // flag, the gang disable flag.
    enum eLevelOperation : uint16_t { kLevelGangMap = 1, kLevelGangEnable = 2, kLevelGangDisable = 3 };
    virtual void resetEMemLevel() {}
    // Operations outside 1 to 3 do nothing; only external machines have a
    // level.
    virtual void machineLevelOperation(uint16_t operation, uint32_t value);
    virtual void setGangMap(uint32_t) {}
    virtual void setGangEnable(bool) {}
    virtual void setGangDisable(bool) {}
    // Custom actions 1, 0 and 2 of the configuration; 0.
    virtual int32_t configChanged(CFrameMsg& msg);
    virtual int32_t configRemoved(CFrameMsg& msg);
    virtual int32_t configRefreshed(CFrameMsg& msg);

    // The physical machine's queued operation for the event's kind.
    void handleMachineEvent(const MachineEvent& event);
    // Handed on to the channel and the panel manager only on a change while
    // the machine is started and held.
    void transportStateChanged(uint16_t state);
    // Checks the reported mode against the configured one and tells the
    // panels once per change; 0.
    int32_t timecodeModeChanged(uint32_t mode);
    void setTDAssignable(bool assignable);
    void setGangSelect(bool on);
    void setPanelManager(CMachineControlPanelManager* manager);
    void panelPlay(bool start);
    void panelReversePlay(bool start);
    void panelVariablePlay(bool start);
    void panelShuttle(bool start);

    static const char* machineTypeName(uint32_t type);
    static const char* protocolName(int32_t protocol);
    // The mode's name, or its decimal number.
    static std::string timecodeModeName(uint32_t mode);
    // The flag the configured timecode mode stands for: 1, 2, 4 or 0.
    static uint32_t configuredTimecodeFlag(int32_t configured);

    // ---- the console pages: identity, state, gang state and the trace
    // flags; they end when the exit key is typed or the input is gone ----
    bool runFeatureTests(CConsoleIO& console) override;
    // 'x', 'f', 's' or the number typed; 'x' when the input is gone.
    int readMenuChoice(CConsoleIO& console);
    // The status line's identity ("  FrameID: "); the page's head prints the
    // feature's own (CFrFeatureBase::printIdentity). True.
    bool printIdentity(CConsoleIO& console) const;
    // The name, " (O): " or " (C): ", the identity and, while the physical
    // machine is started, its settings; the pool lists machines with it.
    void printStatusLine(CConsoleIO& console);
    void showMachine(CConsoleIO& console);
    void debugFlagsPage(CConsoleIO& console);

    // The physical machine for one call; null none.
    std::shared_ptr<CSourceMachineBase> physical() const;
    // The same without keeping it: only for callers on the configuration's
    // own thread or for a look at the pointer.
    CSourceMachineBase* getPhysicalMachine() const { return physical().get(); }
    // A physical machine that answers it is started.
    bool isStarted() const;

    uint16_t getMachineNumber() const { return mMachineNumber; }
    uint16_t getSourceID() const { return mSourceID.load(); }
    void setSourceIDField(uint16_t source) { mSourceID.store(source); }
    CMachineControlPanelManager* getPanelManager() const { return mPanelManager.load(); }
    int16_t getSuite() const { return mSuite.load(); }
    CLogicalChannelControl* getChannel() const { return mChannel.get(); }
    // The channel while the machine is open, else null.
    CLogicalChannelControl* getActiveChannel() const { return mActiveChannel.load(); }
    CSrcMachineConfig* getConfig() const { return mConfig.load(); }
    uint16_t getTransportState() const { return mTransportState.load(); }
    uint32_t getTimecodeMode() const { return mTimecodeMode.load(); }
    bool getGangSelect() const { return mGangSelect.load(); }
    uint16_t getMachineType() const { return mMachineType.load(); }
    // The AMP channel, 1 to 6, that the device name gave ("srv-3" is 3);
    // 0 none. The server gangs read it as their channel index.
    uint16_t getChannelNumber() const { return mChannelNumber.load(); }
    uint16_t getServerChannelIndex() const { return getChannelNumber(); }
    void setServerChannelIndex(uint16_t index) { mChannelNumber.store(index); }
    uint32_t getTraceFlags() const { return mTraceFlags.load(); }
    // The console's switches; the physical machine gets the word again.
    void setTraceFlags(uint32_t flags);
    std::string getDeviceName() const;
    // Where the timecode reports go (the machine's own facility at start).
    void setReport(CReportInterface* report) { mReport.store(report ? report : &mOwnReport); }

    // What the configuration handed over last (null none), the last of its
    // actions 0 to 2 (-1 before any), its flag and how many came.
    void* getConfiguration() const { return static_cast<void*>(mConfig.load()); }
    int16_t getLastAction() const { return mLastAction.load(); }
    bool getLastValue() const { return mLastValue.load(); }
    uint32_t getActionCount() const { return mActions.load(); }
    // The channel's last notice, its first two values (the first in the
    // high half) and how many came; the notices of the suite profile.
    int16_t getLastNotice() const { return mLastNotice.load(); }
    uint32_t getNoticeCount() const { return mNotices.load(); }
    uint32_t getLastNoticeValues() const { return mLastNoticeValues.load(); }
    uint32_t getBroadcastCount() const { return mBroadcasts.load(); }

    // The application's maker; null leaves only the built-in machines.
    static void setMachineMaker(CSourceMachineMaker* maker);

protected:
    // The physical machine is replaced (null drops it); the old one goes
    // outside the lock. A non-owning holder for a machine of another
    // subsystem.
    void replacePhysical(CSourceMachineBase* machine, bool owned);
    // The configuration and flag of a configuration message.
    bool takeConfig(CFrameMsg& msg);
    int32_t protocol() const;
    uint32_t customAction(CFrameMsg& msg);
    uint32_t gangAction(CFrameMsg& msg);
    uint32_t iocReady(CFrameMsg& msg);
    uint32_t channelAction(CFrameMsg& msg);
    uint32_t substituteCue(CFrameMsg& msg);
    uint32_t saveOrLoad(CFrameMsg& msg);

    std::unique_ptr<CLogicalChannelControl> mChannel;
    std::atomic<CLogicalChannelControl*> mActiveChannel{nullptr};
    std::atomic<CSrcMachineConfig*> mConfig{nullptr};
    std::atomic<uint16_t> mMachineType{2};
    std::atomic<uint16_t> mChannelNumber{0};
    std::atomic<uint32_t> mTraceFlags{kDefaultTraceFlags};

private:
    template <class Panel>
    void panelCommand(Panel&& command);
    // The active channel's physical machine while it is started, else null.
    std::shared_ptr<CSourceMachineBase> startedMachine() const;

    CReportFacility mOwnReport;
    std::atomic<CReportInterface*> mReport{&mOwnReport};
    std::atomic<CMachineControlPanelManager*> mPanelManager{nullptr};
    mutable std::mutex mPhysicalLock;
    std::shared_ptr<CSourceMachineBase> mPhysical;
    uint16_t mMachineNumber;
    std::atomic<uint16_t> mSourceID{0};
    std::atomic<int16_t> mSuite{-1};
    std::atomic<bool> mGangSelect{false};
    std::atomic<uint16_t> mTransportState{0};
    std::atomic<uint32_t> mTimecodeMode{0};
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
    ~CLogicalExternalSrcMachine() override;
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    int32_t open() override;
    void close() override;
    void resetEMemLevel() override;
    void setGangMap(uint32_t machines) override;
    void setGangEnable(bool on) override;
    void setGangDisable(bool on) override;
    COstrelaControlEMemLevel* getEMemLevel() const { return mEMemLevel.get(); }

private:
    std::unique_ptr<COstrelaControlEMemLevel> mEMemLevel;
    CIOCMailBox* mChildren[3] = {nullptr, nullptr, nullptr};
};

// Machines 33 to 38: the still store's channels, attached by the still
// store; their configuration is the peripheral set-up's of the number.
class CLogicalInternalSrcMachine : public CLogicalSrcMachine {
public:
    CLogicalInternalSrcMachine(const CDeviceID& did, const CFrameID& fid);
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    int32_t open() override;
    CSourceMachineBase* newExternalMachine() override;
    // Keeps the machine (not owned) and sets the configuration's machine
    // type, protocol 7 and device name, stopping at the first refusal; 0.
    int32_t setImageStoreMachine(uint32_t type, CSourceMachineBase* machine) override;
    int32_t configChanged(CFrameMsg& msg) override;
    int32_t configRemoved(CFrameMsg& msg) override;
    int32_t configRefreshed(CFrameMsg& msg) override;

    // The configuration's parameter sets; the delivery's result.
    uint32_t updateDeviceName(bool force);
    uint32_t notifyMachineType(uint16_t type);
    uint32_t notifyProtocolType(uint16_t protocol);
    uint32_t notifyDeviceName(const std::string& name);
    CSourceMachineBase* getImageStoreMachine() const { return mImageStoreMachine.load(); }

private:
    std::atomic<CSourceMachineBase*> mImageStoreMachine{nullptr};
    // The still store attaches the machine while the start-up load may be
    // configuring it on the file task: the owner is set once, under this.
    std::mutex mOwnerLock;
    CIOCMailBox* mChildren[2] = {nullptr, nullptr};
};
