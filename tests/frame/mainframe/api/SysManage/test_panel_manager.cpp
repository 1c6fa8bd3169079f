// The machine-control panel managers: their identifiers and mappers in the
// tree, the acquisition and selection of machines with the displays and the
// sources' gang status, the sources' status symbols, the mappers' commands
// on a machine's channel, and the two roads through the application: a
// control point's machine played from a mapper, and a delegated surface's
// bus selecting its source's machine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/panel/DeviceSelectionTask.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Log = std::vector<std::string>;

// The sources' status as the manager writes it.
class FakeSources : public CMachineSourceStatus {
public:
    void setGangSelectStatus(uint16_t source, uint16_t status) override {
        mGang[source] = status;
        mLog.push_back("gang " + std::to_string(source) + "=" + std::to_string(status));
    }
    uint16_t getGangSelectStatus(uint16_t source) override { return mGang[source]; }
    uint16_t findSourceOfMachine(uint16_t machine) override { return machine; }
    uint16_t mGang[200] = {};
    void setDeviceStatus(uint16_t source, const char* symbol) override {
        mLast[source] = symbol;
        mLog.push_back("status " + std::to_string(source));
    }
    Log mLog;
    std::string mLast[200];
};

// Records what reaches the tree and answers with the result set.
class FakeRouter : public CMsgDeliveryIface {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        mLog.push_back(std::to_string(msg.mCustomAction) + "@" + std::to_string(msg.mTargetDID.getIDValue() >> 24) +
                       "/" + std::to_string(msg.mTargetDID.getIDValue() & 0xFFFFu));
        return mResult;
    }
    Log mLog;
    uint32_t mResult = kIOCSuccess;
};

CpiEventData panelEvent(uint16_t id, const CDeviceID& did, std::vector<uint8_t> data = {}) {
    CpiEventData e(id, did);
    if (!data.empty()) e.setData(data.data(), data.size());
    return e;
}

CFrameMsg acquisition(int16_t action, uint16_t id, CLogicalSrcMachine* machine) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mArg[1] = id;
    msg.mArgType = 1;
    if (machine) {
        msg.mCustomData = machine;
        msg.mCustomDataType = CFrFeatureSrcMachinePool::kTypeObjectPointer;
    }
    return msg;
}

template <class P>
P& managerParam(CMachineControlPanelManager& m, uint16_t pid) {
    return *dynamic_cast<P*>(m.getObjMap().getAppParamObject(pid, m.getDID().getIDValue(), 0));
}

std::string clipName(CMachineControlPanelManager& m) {
    return managerParam<CParamString>(m, kPIDClipNameDisplay).get();
}

// ---- the four managers in the tree ----

class PanelManagersInTree : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mRoot->getSysDirectory()->setMultiSuites(true);
    }
    void TearDown() override {
        StdoutCapture teardown;
        mRoot.reset();
    }
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

TEST_F(PanelManagersInTree, IdentifiersMappersMutexesAndTasks) {
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        CSuiteComm* hub = mRoot->getSuiteComm(index / 2);
        CMachineControlPanelManager& m = *hub->getPanelManager(index % 2);
        EXPECT_EQ(m.getDID().getIDValue(), 0x93000000u + (uint32_t(index) << 8));
        EXPECT_EQ(managerParam<CParamUInt16>(m, kPIDMultiGangGroup).get(), index + 1);
        EXPECT_EQ(m.getDeviceSelectionMutex().getName(), "McCtrlDeviceSelectionMutex" + std::to_string(index + 1));
        for (uint16_t n = 1; n <= 7; ++n)
            EXPECT_EQ(m.getMapper(n)->getDID().getIDValue(), 0x94000000u | (n << 12) | (uint32_t(index) << 8)) << n;
        EXPECT_EQ(m.getMapper(0), nullptr);
        EXPECT_EQ(m.getMapper(8), nullptr);
        CDeviceSelectionTask& task = m.getDeviceSelectionTask();
        EXPECT_STREQ(task.getName(), "DeviceSelection");
        EXPECT_EQ(task.getRunWait(), 1000u);
        EXPECT_EQ(task.getStartTimeout(), 5000u);
        EXPECT_EQ(task.getStopTimeout(), 5000u);
        EXPECT_FALSE(task.isRunning());
    }
    // A register message through manager 3's tier reaches its mapper 7; a
    // tier beyond the mappers is out of bounds.
    CSuiteComm* hub2 = mRoot->getSuiteComm(1);
    CMachineControlPanelManager& third = *hub2->getPanelManager(1);
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = CFrameID(third.getFrameID(), 7);
    EXPECT_EQ(hub2->deliver(reg), kIOCSuccess);
    EXPECT_EQ(reg.mTargetDID.getIDValue(), 0x94007300u);
    reg.mTargetFID = CFrameID(third.getFrameID(), 8);
    EXPECT_EQ(hub2->deliver(reg), kIOCTargetTIDOutOfBounds);

    // The second start phase starts all four tasks; the teardown ends them.
    for (int s = 0; s < 2; ++s) EXPECT_TRUE(mRoot->getSuiteComm(s)->startMachinePanelManagers());
    for (int index = 0; index < 4; ++index) {
        CDeviceSelectionTask& task = mRoot->getSuiteComm(index / 2)->getPanelManager(index % 2)->getDeviceSelectionTask();
        EXPECT_TRUE(testsupport::waitUntil([&] { return task.isRunning(); })) << index;
    }
}

// ---- one manager on its own ----

// A pool of its own with recording machines on 33 and 34 (sources 141 and
// 20), and manager 1 of the first suite beside it.
class PanelManager : public ::testing::Test {
protected:
    PanelManager()
        : mPool(CDeviceID(kDIDSystem, 9, 0, 0), CFrameID()),
          mManager(CDeviceID(kDIDMachineControl, 0, 1), CFrameID(CFrameID(), 5), nullptr) {
        mManager.setSourceStatus(&mSources);
        mManager.setRouter(&mRouter);
        for (uint16_t m : {33, 34}) {
            mPhysical.emplace_back(new CRecordingMachine(&mMachineLog));
            machine(m).setImageStoreMachine(CFrFeatureSrcMachinePool::kInternalProtocol, mPhysical.back().get());
        }
        machine(33).setSourceIDField(141);
        machine(34).setSourceIDField(20);
    }
    ~PanelManager() override { mManager.stopDeviceSelection(); }
    CLogicalSrcMachine& machine(uint16_t n) { return *mPool.getMachine(n); }
    CMachineControlMapper& mapper(uint16_t n) { return *mManager.getMapper(n); }
    uint32_t send(CFrameMsg& msg) { return mManager.processMsg(msg); }
    uint32_t send(CFrameMsg&& msg) { return mManager.processMsg(msg); }
    // Serves the selection requests queued so far.
    void serve() {
        CDeviceSelectionTask& task = mManager.getDeviceSelectionTask();
        if (!task.isRunning()) mManager.startDeviceSelection();
        ASSERT_TRUE(testsupport::waitUntil([&] { return task.isEmpty(); }));
    }

    CFrFeatureSrcMachinePool mPool;
    FakeSources mSources;
    FakeRouter mRouter;
    CMachineControlPanelManager mManager;
    Log mMachineLog;
    std::vector<std::unique_ptr<CRecordingMachine>> mPhysical;
};

TEST_F(PanelManager, AcquireSelectDeselectAndRelease) {
    EXPECT_EQ(send(acquisition(3, 33, &machine(33))), kIOCSuccess);
    EXPECT_TRUE(mManager.isMachineAcquired(33));
    EXPECT_EQ(machine(33).getPanelManager(), &mManager);
    EXPECT_EQ(mPhysical[0]->getStatusListener(), &mManager);
    EXPECT_EQ(mSources.mLog, Log({"gang 141=1"}));

    // Mapper 2 selects the acquired machine; mapper 3 one that is not, and
    // shows it; deselecting mapper 3 clears the text.
    mapper(2).queueSelectDevice(33);
    mapper(3).queueSelectDevice(5);
    serve();
    EXPECT_TRUE(testsupport::waitUntil([&] { return mapper(3).getCurrentDevice() == 0 && mManager.isNotAcquiredShown(); }));
    EXPECT_EQ(mapper(2).getCurrentDevice(), 33);
    EXPECT_EQ(mapper(2).getCurrentMachine(), &machine(33));
    EXPECT_EQ(clipName(mManager), "NOT ACQUIRED");
    mapper(3).queueRelease();
    serve();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !mManager.isNotAcquiredShown(); }));
    EXPECT_EQ(clipName(mManager), " ");
    mapper(2).queueRelease();
    serve();
    EXPECT_TRUE(testsupport::waitUntil([&] { return mapper(2).getCurrentDevice() == 0; }));

    // Custom action 26 asks after a machine.
    CFrameMsg ask = acquisition(26, 0, nullptr);
    for (uint16_t id : {33, 34, 0, 39}) {
        ask.mArg[0] = id;
        EXPECT_EQ(send(ask), kIOCSuccess);
        EXPECT_EQ(ask.mArgType, kMsgArgTypeBool);
        EXPECT_EQ(ask.mArg[1], id == 33 ? 1u : 0u) << id;
    }

    // Released, the source shows "?" and is released through the tree; a
    // refused release is printed and the machine goes all the same.
    EXPECT_EQ(send(acquisition(3, 34, &machine(34))), kIOCSuccess);
    mSources.mLog.clear();
    EXPECT_EQ(send(acquisition(4, 33, nullptr)), kIOCSuccess);
    EXPECT_FALSE(mManager.isMachineAcquired(33));
    EXPECT_EQ(machine(33).getPanelManager(), nullptr);
    EXPECT_EQ(mPhysical[0]->getStatusListener(), nullptr);
    EXPECT_EQ(mSources.mLog, Log({"status 141"}));
    EXPECT_EQ(mSources.mLast[141], "?");
    EXPECT_EQ(mRouter.mLog, Log({"4@27/141"}));
    mRouter.mResult = kIOCFail;
    StdoutCapture out;
    EXPECT_EQ(send(acquisition(3, 34, nullptr)), kIOCSuccess) << "action 3 without a machine releases";
    EXPECT_EQ(out.text(),
              "Error:CMachineControlPanelManager::setLogicalSrcReleased() failed to deliver msg, eIOCReturnType = 0\n");
    EXPECT_FALSE(mManager.isMachineAcquired(34));
}

// Bad input: machines outside 1 to 38, unknown actions and operation types,
// a wrong type code, and the panel sets the manager refuses.
TEST_F(PanelManager, BadInputAndPanelSets) {
    const uint32_t typeChecks = getMachineControlTypeCheckFailures();
    struct Case {
        int16_t action;
        uint16_t id;
        uint32_t result;
    } const cases[] = {{3, 0, kIOCSuccess}, {3, 39, kIOCSuccess}, {4, 0xFFFF, kIOCSuccess},
                       {23, 200, kIOCSuccess}, {99, 1, kIOCFail}};
    for (const Case& c : cases) {
        CFrameMsg msg = acquisition(c.action, c.id, &machine(33));
        msg.mArg[0] = c.id;
        EXPECT_EQ(send(msg), c.result) << c.action << "/" << c.id;
    }
    for (uint16_t id = 1; id <= 38; ++id) EXPECT_FALSE(mManager.isMachineAcquired(id)) << id;
    CFrameMsg typed = acquisition(4, 33, nullptr);
    typed.mArgType = 7;
    EXPECT_EQ(send(typed), kIOCSuccess);
    EXPECT_EQ(getMachineControlTypeCheckFailures(), typeChecks + 1) << "the hook; the value is used";
    {
        StdoutCapture out;
        CFrameMsg get;
        get.mOpType = kIOCOpTypeGetParamValue;
        EXPECT_EQ(send(get), kIOCOpTypeNotSupported);
        EXPECT_EQ(out.text(), "ERROR: CMachineControlPanelManager::processMsg() called with un-supported optype.\n");
    }
    // A panel set of the loop is answered 0 and changes nothing; one of the
    // off-air advance is the parameter's own. The manager's own setAbs
    // puts the advance back: no machine is current.
    const auto panelSet = [&](uint16_t pid) {
        CPISetData data(pid, mManager.getDID().getIDValue(), kSetCmdAbs, true);
        data.setBool(true);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mPID = pid;
        msg.mTargetDID = mManager.getDID();
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        return send(msg);
    };
    EXPECT_EQ(panelSet(kPIDExtDevLoop), kIOCSuccess);
    EXPECT_FALSE(managerParam<CParamBool>(mManager, kPIDExtDevLoop).get());
    EXPECT_EQ(panelSet(kPIDOffAirAdvanceStatus), kIOCSuccess);
    EXPECT_TRUE(managerParam<CParamBool>(mManager, kPIDOffAirAdvanceStatus).get());
    CPISetData advance(kPIDOffAirAdvanceStatus, mManager.getDID().getIDValue(), kSetCmdAbs, true);
    advance.setBool(true);
    mManager.setAbs(&advance);
    EXPECT_FALSE(managerParam<CParamBool>(mManager, kPIDOffAirAdvanceStatus).get());
    // Events with short or odd data change nothing.
    for (uint16_t id : {104, 149, 77, 5})
        for (std::vector<uint8_t> data : {std::vector<uint8_t>{}, {1}, {0xFF, 0xFF}, {27, 0, 9}}) {
            CpiEventData e = panelEvent(id, mManager.getDID(), data);
            mManager.enjoyEvent(&e);
        }
    EXPECT_EQ(mSources.mLog, Log());
}

// The symbols a source shows for the machine's transport modes and state
// bits; a source above 146 shows none; the delegate keeps clip names off
// the mappers.
TEST_F(PanelManager, SourceSymbolsAndTheDelegate) {
    send(acquisition(3, 34, &machine(34)));
    struct Case {
        bool state;
        uint16_t value;
        std::string symbol;
    } const cases[] = {
        {false, 1, ">"},    {false, 2, "\x95"}, {false, 3, "\xAB"}, {false, 4, "\xBB"}, {false, 36, "^"},
        {false, 76, "!"},   {false, 5, "?"},    {true, 1, ">"},     {true, 3, ">"},     {true, 2, "\x95"},
        {true, 4, "\xAB"},  {true, 8, "\xBB"},  {true, 16, "^"},    {true, 64, "?"},
    };
    for (const Case& c : cases) {
        mSources.mLast[20].clear();
        if (c.state)
            mManager.machineStateChanged(34, c.value);
        else
            mManager.transportModeChanged(34, c.value);
        EXPECT_EQ(mSources.mLast[20], c.symbol) << c.state << "/" << c.value;
    }
    // A machine that moves to another source leaves "?" on the old one and
    // its last state on the new.
    mPool.setRouter(&mRouter);
    machine(34).transportStateChanged(kMachineStatePlaying);
    EXPECT_EQ(mSources.mLast[20], ">");
    mPool.setSourceID(34, 21);
    EXPECT_EQ(mSources.mLast[20], "?");
    EXPECT_EQ(mSources.mLast[21], ">");
    mSources.mLog.clear();
    machine(34).setSourceIDField(147);
    mManager.transportModeChanged(34, 1);
    mManager.transportModeChanged(33, 1);
    EXPECT_EQ(mSources.mLog, Log()) << "source 147, and a machine not acquired";

    // Mapper 4 holds 34: its clip name follows the machine until the
    // surface follows the delegated bus, which then shows on the manager.
    mManager.selectDevice(34, 4);
    mManager.clipNameChanged(34, "clip one");
    EXPECT_EQ(mapper(4).getClipNameDisplay(), "clip one");
    mManager.clipNameChanged(33, "other");
    EXPECT_EQ(mapper(4).getClipNameDisplay(), "clip one") << "another machine";
    CpiEventData delegate = panelEvent(77, mManager.getDID(), {1});
    mManager.enjoyEvent(&delegate);
    EXPECT_TRUE(mManager.isDelegateSet());
    EXPECT_EQ(clipName(mManager), " Pgm-Pst B ") << "no bus answers";
    mManager.clipNameChanged(34, "clip two");
    mManager.showOffLine(34);
    EXPECT_EQ(mapper(4).getClipNameDisplay(), "clip one");
    // Custom action 25 answers the delegate.
    CFrameMsg ask = acquisition(25, 0, nullptr);
    EXPECT_EQ(send(ask), kIOCSuccess);
    EXPECT_EQ(ask.mArg[0], 1u);
}

TEST(PanelManagerTexts, DelegatedBusNames) {
    struct Case {
        uint32_t did;
        const char* text;
    } const cases[] = {
        {(uint32_t(kDIDMEKeyer) << 24) | (1 << 4) | 0, " M/E 1   K2 "},
        {(uint32_t(kDIDMEKeyer) << 24) | (3 << 4) | 2, " M/E 3   K4 "},
        {(uint32_t(kDIDMEBkgd) << 24) | (0 << 4) | 1, " M/E 2   A  "},
        {(uint32_t(kDIDMEBkgd) << 24) | (3 << 4) | 3, " Pgm-Pst U2 "},
        {(uint32_t(kDIDMEKeyer) << 24) | (4 << 4) | 0, " Pgm-Pst B "},
        {(uint32_t(kDIDMEBkgd) << 24) | (0 << 4) | 4, " Pgm-Pst B "},
        {(uint32_t(kDIDSource) << 24) | 1, " Pgm-Pst B "},
        {0, " Pgm-Pst B "},
    };
    for (const Case& c : cases) EXPECT_STREQ(CMachineControlPanelManager::delegatedBusText(c.did), c.text) << c.did;
}

// ---- commands by event id ----

struct OwnRegistry {
    ObjMap mMap;
};

// A channel that records the commands it is given and the modes set on it.
class RecordingChannel : private OwnRegistry, public CLogicalChannelControl {
public:
    RecordingChannel(uint16_t machine, CLogicalSrcMachine* owner, Log* log)
        : CLogicalChannelControl(CDeviceID(kDIDMachine, 2, machine, 0), CFrameID(), nullptr, &mMap, machine, owner),
          mLog(log) {}
    uint16_t setAbs(CPISetData* data) override {
        if (data && data->getPID() == kPIDMachineControlMode) mLog->push_back("mode " + std::to_string(data->getUInt16()));
        return CLogicalChannelControl::setAbs(data);
    }
    void stop() override { mLog->push_back("stop"); }
    void play(bool start) override { mLog->push_back(std::string("play ") + (start ? "1" : "0")); }
    void varPlay(float speed, bool) override { mLog->push_back("varPlay " + std::to_string(int(speed))); }
    void cue(uint32_t time) override { mLog->push_back("cue " + std::to_string(time)); }
    void rewind() override { mLog->push_back("rewind"); }
    Log* mLog;
};

// A logical machine whose open channel is a recording one.
class RecordingLogicalMachine : public CLogicalSrcMachine {
public:
    explicit RecordingLogicalMachine(uint16_t n, Log* log)
        : CLogicalSrcMachine(CDeviceID(kDIDMachine, 2, n, 0), CFrameID()) {
        mChannel.reset(new RecordingChannel(n, this, log));
        mDevice.open();
        replacePhysical(&mDevice, false);
        mActiveChannel.store(mChannel.get());
    }
    CRecordingMachine mDevice;
};

TEST(PanelManagerCommands, ByEventIdOnTheMappersMachine) {
    Log log;
    RecordingLogicalMachine machine(12, &log);
    CMachineControlPanelManager manager(CDeviceID(kDIDMachineControl, 0, 0), CFrameID(), nullptr);
    manager.setLogicalSrcAcquired(12, &machine);
    manager.selectDevice(12, 1);
    ASSERT_EQ(manager.getMapper(1)->getCurrentDevice(), 12);
    const auto event = [&](uint16_t mapper, uint16_t id) {
        log.clear();
        CpiEventData e = panelEvent(id, manager.getMapper(mapper)->getDID());
        manager.getMapper(mapper)->enjoyEvent(&e);
        return log;
    };
    EXPECT_EQ(event(1, 3), Log({"mode 0", "stop"}));
    EXPECT_EQ(event(1, 2), Log({"mode 0", "play 1"}));
    EXPECT_EQ(event(1, 4), Log({"mode 0", "rewind"}));
    EXPECT_EQ(event(1, 129), Log({"mode 32768", "varPlay -1"}));
    EXPECT_EQ(event(1, 137), Log({"mode 0", "cue 0"}));
    EXPECT_EQ(event(1, 138), Log({"mode 0", "cue 4294967295"}));
    EXPECT_EQ(event(1, 5), Log()) << "no command";
    EXPECT_EQ(event(2, 3), Log()) << "no machine held";
    // Recording, a play sets the mode and nothing more.
    machine.transportStateChanged(kMachineStateRecording);
    EXPECT_EQ(event(1, 2), Log({"mode 0"}));
    EXPECT_EQ(event(1, 132), Log({"mode 0"}));
    // Released, the mapper's commands reach nothing.
    manager.setLogicalSrcReleased(12);
    EXPECT_EQ(event(1, 3), Log());
}

// ---- through the application ----

constexpr uint32_t kPanel1Address = 0x0A000001;
constexpr uint32_t kPanel2Address = 0x0A000002;

// A frame with a panel on each suite; the second suite's holds machines.
class PanelManagerRoads : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        localpanel::connectSuitePanels(*mRoot, kPanel1Address, kPanel2Address, mPanel1, mPanel2);
        mRoot->addAllAcquisitionItems();
    }
    void TearDown() override {
        StdoutCapture teardown;
        mRoot.reset();
    }
    CFrFeatureSrcMachinePool& pool() { return *mRoot->getSrcMachinePool(); }
    CMachineControlPanelManager& manager(int index) {
        return *mRoot->getSuiteComm(index / 2)->getPanelManager(index % 2);
    }
    // The still store hands machine n a recording machine through the tree.
    void attach(uint16_t n, CRecordingMachine& physical) {
        CFrameMsg msg = stillStoreAttachMessage(n, physical);
        ASSERT_EQ(mRoot->deliver(msg), kIOCSuccess);
    }
    // A panel's event to the identifier it knows, through its suite's hub.
    int32_t panelEvent(int suite, int16_t cpid, uint16_t id, uint32_t did, std::vector<uint8_t> data = {}) {
        CpiEventData e(id, did);
        e.mControlPoint = uint16_t(cpid);
        if (!data.empty()) e.setData(data.data(), data.size());
        return mRoot->getSuiteComm(suite)->getAppEventObject(&e, false);
    }

    testsupport::TempDrive mDrive;
    // Outlives the tree: the selection task may still serve the machine
    // when a test's last check has passed.
    CRecordingMachine mPhysical;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mPanel1 = -1;
    int16_t mPanel2 = -1;
};

TEST_F(PanelManagerRoads, ASecondSuiteMachinePlaysFromItsMapperInTheNextField) {
    const CDeviceID m34(kDIDMachine, 2, 34, 0);
    CLogicalSrcMachine& machine = *pool().getMachine(34);
    // Machine 34 feeds source 20.
    CMachineControlType& control =
        mRoot->getSystemConfig()->getSource(20)->getSourceInputType().getMachineControlType();
    control.getMachineControlParam().set(1);
    control.getMachineIDParam().set(34);
    CFrameMsg feed;
    feed.mOpType = kIOCOpTypeOpActionCustom;
    feed.mTargetDID = CDeviceID(kDIDSystem, 9, 0, 0);
    feed.mResolveTarget = 1;
    feed.mRouteLocal = 1;
    feed.mArg[0] = 34;
    feed.mArg[1] = 20;
    feed.mArgType = 1;
    ASSERT_EQ(mRoot->deliver(feed), kIOCSuccess);
    CRecordingMachine& physical = mPhysical;
    attach(34, physical);
    CParamUInt16& gang = mRoot->getSystemConfig()->getSource(20)->getGangSelectParam();
    gang.set(0);

    // A second-suite control point acquires it: the pool's action reaches
    // manager 2, and the source shows the machine acquired.
    {
        StdoutCapture out;
        mRoot->releaseResource(2, m34.getIDValue());
        ASSERT_TRUE(mRoot->acquireResource(4, m34, CDeviceID(kDIDNoneValue)));
        EXPECT_EQ(out.text().find("failed to deliver"), std::string::npos) << out.text();
    }
    EXPECT_EQ(machine.getPanelManager(), &manager(2));
    EXPECT_TRUE(manager(2).isMachineAcquired(34));
    for (int other : {0, 1, 3}) EXPECT_FALSE(manager(other).isMachineAcquired(34)) << other;
    EXPECT_EQ(gang.get(), 1);
    EXPECT_EQ(physical.getStatusListener(), &manager(2));

    // The panel selects it on mapper 6, then plays it: the play waits for
    // the field.
    for (int s = 0; s < 2; ++s) mRoot->getSuiteComm(s)->startMachinePanelManagers();
    CMachineControlMapper& six = *manager(2).getMapper(6);
    CPISetData select(kPIDMachineControlPanelCurrentDevice, 0x94006000u, kSetCmdAbs, true);
    select.setUInt16(34);
    select.mControlPoint = uint16_t(mPanel2);
    {
        StdoutCapture out;
        mRoot->getSuiteComm(1)->handleCplMessage(&select, false);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return six.getCurrentDevice() == 34; }));
    CMachineCtrlEventTask& task = *mRoot->getMachineCtrlEventTask();
    ASSERT_TRUE(task.startAndWait());
    {
        StdoutCapture out;
        EXPECT_EQ(panelEvent(1, mPanel2, 2, 0x94006000u), 1) << out.text();
    }
    EXPECT_TRUE(physical.log().empty()) << "nothing before the field";
    mRoot->signalMachineControl();
    EXPECT_TRUE(testsupport::waitUntil([&] { return physical.log().size() == 1; }));
    EXPECT_EQ(physical.log(), Log({"34 play"}));

    // The machine's state reaches the source it feeds.
    physical.setMachineState(kMachineStatePlaying);
    EXPECT_EQ(mRoot->getSystemConfig()->getSource(20)->getSourceInputType().getMachineControlType()
                  .getDeviceStatusParam().get(),
              ">");

    // Released by its control point, the source's gang status goes back.
    {
        StdoutCapture out;
        EXPECT_TRUE(mRoot->releaseResource(4, m34.getIDValue()));
    }
    EXPECT_FALSE(manager(2).isMachineAcquired(34));
    EXPECT_EQ(gang.get(), 0);
}

// A delegated surface's background bus takes source 141: machine control
// takes the bus as its active one, and mapper 6 of the first manager
// selects machine 33. Without the delegate the bus is no machine-control
// bus and nothing is selected.
TEST_F(PanelManagerRoads, ADelegatedBusSelectsItsSourcesMachine) {
    const CDeviceID m33(kDIDMachine, 2, 33, 0);
    {
        StdoutCapture out;
        mRoot->releaseResource(2, m33.getIDValue());
        ASSERT_TRUE(mRoot->acquireResource(2, m33, CDeviceID(kDIDNoneValue)));
    }
    ASSERT_TRUE(manager(0).isMachineAcquired(33));
    CRecordingMachine& physical = mPhysical;
    attach(33, physical);
    for (int s = 0; s < 2; ++s) mRoot->getSuiteComm(s)->startMachinePanelManagers();
    CMachineControlMapper& six = *manager(0).getMapper(6);
    CFrFeatureBkgdBus& bus = mRoot->getME(0)->getBkgd(0)->getBus();
    const uint32_t busDID = bus.getDID().getIDValue();
    ResourceMgr& rm = *ResourceMgr::instance();
    // The panel's number of the internal source 141 on this bus.
    const uint16_t source141 = bus.physicalToLogical(141);
    ASSERT_EQ(bus.remapSource(source141), 141u);
    const auto take = [&](uint16_t source) {
        StdoutCapture out;
        bus.selectFrontSource(source, false, true);
    };

    EXPECT_FALSE(rm.queryMachineControlForBus(busDID));
    take(source141);
    CDeviceSelectionTask& task = manager(0).getDeviceSelectionTask();
    ASSERT_TRUE(testsupport::waitUntil([&] { return task.isEmpty(); }));
    EXPECT_EQ(six.getCurrentDevice(), 0);

    // The panel delegates its surface to machine control (event 77).
    {
        StdoutCapture out;
        EXPECT_EQ(panelEvent(0, mPanel1, 77, 0x93000000u, {1}), 1) << out.text();
    }
    ASSERT_TRUE(manager(0).isDelegateSet());
    EXPECT_TRUE(rm.queryMachineControlForBus(busDID));
    take(12);
    take(source141);
    ASSERT_TRUE(testsupport::waitUntil([&] { return six.getCurrentDevice() == 33; }));
    EXPECT_EQ(six.getCurrentMachine(), pool().getMachine(33));
    EXPECT_TRUE(rm.isActiveMachineControlBus(&busDID, CDeviceID(busDID)));
}

}  // namespace

