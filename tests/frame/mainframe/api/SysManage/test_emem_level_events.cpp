// Panel E-MEM level events on the whole tree: the panel's bytes through the
// event reader and the suite hub to the master E-MEM, to one of its levels
// and to an M/E's E-MEM group, the field task stepping the fields that the
// waiting commands wait for. The sending control point reads 19 while its
// event runs and the event's status after.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/emem/UnsavedMarks.h"
#include "tests/emem/ProjectionSupport.h"
#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelCmdIface.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEModeParam.h"
#include "emem/MasterLevelEnables.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/mainframe/api/SysManage/CPLScheduler.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/ApplicationHooks.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "hal/FieldInterrupt.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/PIEventData.h"
#include "stillstore/FileOpsManager.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Bounded: a wait that fails fails the test.
template <typename Done>
bool waitFor(Done&& done)
{
    return testsupport::waitUntil(done);
}

// The event as a panel sends it: the whole panel data object, written and
// read back by the event reader.
std::vector<uint8_t> panelBytes(uint16_t id, const CDeviceID& did, const std::vector<uint8_t>& data)
{
    CpiEventData sent(id, did);
    if (!data.empty()) sent.setData(data.data(), data.size());
    std::vector<uint8_t> bytes(sent.getTotalSize());
    EXPECT_EQ(sent.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
    return bytes;
}

class LevelEventsOnTheTree : public ::testing::Test {
protected:
    // Panels are checked against their control point's view: suite 1's
    // surface A and, for a second panel, its surface B.
    static constexpr uint16_t kPanel = 2;
    static constexpr uint16_t kOtherPanel = 3;
    void SetUp() override
    {
        CMainHal::createInstance(3);
        testsupport::StdoutCapture build;
        if (mStarted) deliverThroughTheTree();
        mRoot.reset(new CSysResourceMgr());
        if (mStarted) {
            CSysResourceMgr::sConnectionWaitMs = 0;
            mRoot->startSystem();
        }
        mTask.init(CMainHal::getInstance(), &mHalCalc, mRoot.get());
        mMaster = mRoot->getMasterEMem(0);
        ASSERT_NE(mMaster, nullptr);
        mHub = mRoot->getSuiteComm(0);
        ASSERT_NE(mHub, nullptr);
        // The start-up disk load ends with the first field of an
        // operational switcher.
        mMaster->setOperationalQuery([] { return true; });
        for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) mMaster->levelAt(id)->getDiskLoad().set(0);
        mTask.runField();
        ASSERT_TRUE(mMaster->isNoDiskLoad());
    }
    void TearDown() override
    {
        mMaster->setOperationalQuery(nullptr);
        testsupport::StdoutCapture out;
        mRoot.reset();
        CMainHal::resetInstance();
        CSysResourceMgr::sConnectionWaitMs = 15000;
        removeApplicationHooks();
    }
    // Through the hub as the panel scheduler hands it on; answers once the
    // event has run.
    void viaHub(const std::vector<uint8_t>& bytes, uint16_t cp)
    {
        CpiEventData event;
        ASSERT_EQ(event.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
        event.mControlPoint = cp;
        EXPECT_EQ(mHub->getAppEventObject(&event), 1);
    }
    // On a thread of its own while fields run here, until the status of
    // the control point is no longer 19; false when it stays 19 or never
    // reads 19.
    bool overFields(const std::vector<uint8_t>& bytes, uint16_t cp, CEMemCmdStatus& status)
    {
        std::atomic<bool> done{false};
        std::thread panel([&] {
            viaHub(bytes, cp);
            done = true;
        });
        const bool seen = waitFor([&] { return done || status.get(cp) == CEMemCmdStatus::kInProgress; });
        const bool inside = !done && status.get(cp) == CEMemCmdStatus::kInProgress;
        const bool ended = waitFor([&] {
            mTask.runField();
            return done.load();
        });
        panel.join();
        return seen && inside && ended;
    }

    // The E-MEM's messages go through the resource manager, as the frame
    // installs it.
    static void deliverThroughTheTree() { installApplicationHooks(); }
    // M/E 1's group, assigned to suite 0, asking for its master through the
    // resource manager.
    CMEGroup* assignedGroup(int16_t meIndex = 0)
    {
        CFrFeatureME* me = mRoot->getME(meIndex);
        if (me == nullptr) return nullptr;
        CMEGroup& group = me->getMEGroup();
        deliverThroughTheTree();
        if (group.getMaster() == nullptr) {
            CFrameMsg assign;
            assign.mOpType = kIOCOpTypeSuiteAssignment;
            assign.mArg[0] = 0;
            assign.mTargetFID = me->getFrameID();
            testsupport::StdoutCapture quiet;
            me->deliver(assign);
        }
        return &group;
    }
    // The primary partition's sublevel on the level (the suite's map puts
    // it there), register 12 learned from a panel with keyframes at 0 and
    // 1.5 s in it; null when any step failed.
    CEMemSublevel* keyframedSublevel(CEMemLevel& level)
    {
        CEMemSublevel& sublevel = mRoot->getME(0)->getPartition(0)->getSublevel();
        {
            testsupport::StdoutCapture quiet;
            level.getSublevelEnables().add(
                CSublevelEnables::key(sublevel.getSublevelType(), sublevel.getSublevelInstance()));
            sublevel.relinkLevel();
            sublevel.setEnable(true);
        }
        if (sublevel.getLevel() != &level || !sublevel.isEnabled()) return nullptr;
        level.getCmdStatus().addControlPoint(kPanel);
        viaHub(panelBytes(64, level.getDID(), {12, 0x80}), kPanel);
        if (level.getCmdStatus().get(kPanel) != 0) return nullptr;
        for (float t : {0.0f, 1.5f}) {
            CStoreCmd store;
            store.mRegister = CEMemReg(12, 0);
            store.mTime = t;
            store.mMode = 0;
            store.apply(sublevel);
            if (store.getResult() != 0) return nullptr;
        }
        if (sublevel.getTimeline().keyframeCount(CEMemReg(12, 0)) != 2) return nullptr;
        level.setRegisterEmpty(12, false);
        level.getMappedSublevels().getEmptyRegisters().set(12, false);
        mMaster->refreshRegisterStatus();
        return &sublevel;
    }
    // The master's test page over a scripted console: what it printed.
    std::string masterTestPage(std::initializer_list<const char*> keys)
    {
        CMenuTree tree;
        testsupport::ConsoleScript script;
        script.lines.assign(keys.begin(), keys.end());
        CConsoleIO io(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                      testsupport::ConsoleScript::read, script.context(), 0, &tree);
        EXPECT_TRUE(mMaster->runFeatureTests(io));
        return script.out;
    }
    // A panel's read of a parameter through the hub, as the issue manager
    // looks it up for the control point; -1 when there is nothing to read.
    int32_t panelRead(uint16_t pid, const CDeviceID& did, uint16_t cp)
    {
        CParam* param = mHub->getAppParamObject(pid, did.getIDValue(), cp);
        if (param == nullptr) return -1;
        CPISetData read(pid, did.getIDValue(), kSetCmdAbs, true);
        read.mControlPoint = cp;
        param->getValue(&read);
        return int16_t(read.getUInt16());
    }

    // The tree's second start phase too: its sublevels assigned and placed.
    bool mStarted = false;
    testsupport::TempDrive mDrive;
    HalCalc mHalCalc;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFieldRateTask mTask;
    CFrFeatureMasterEMem* mMaster = nullptr;
    CSuiteComm* mHub = nullptr;
};

// Run (2), stop (3), lock (89) and clear registers (94) at the master and
// at its level "ME1 Pri", which the master enables.
TEST_F(LevelEventsOnTheTree, MasterAndLevelCommands)
{
    CEMemLevel* me1 = mMaster->levelAt(0);
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        mMaster->getMasterLevelStatus().set(id, id == 0 || id == 25);  // ME1's two levels, linked
    CEMemCmdStatus& masterStatus = mMaster->getCmdStatus();
    CEMemCmdStatus& levelStatus = me1->getCmdStatus();
    // The master and its levels keep the status by the panel source, which
    // the hub leaves 0.
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    testsupport::StdoutCapture out;

    // Nothing to run yet: refused with 8 at both.
    viaHub(panelBytes(2, masterDID, {}), kPanel);
    EXPECT_EQ(masterStatus.get(kPanel), 8);
    viaHub(panelBytes(2, me1->getDID(), {}), kPanel);
    EXPECT_EQ(levelStatus.get(kPanel), 8);

    // An effect of two keyframes: the master's run waits for the field
    // that starts it, the stop ends it. Fields run as fast as the loop
    // turns, so the effect lasts ten minutes: still running however many
    // pass before the panel's thread wakes.
    projectKeyframes(me1->getTimeline(), {{0.0f, false}, {600.0f, false}});
    EXPECT_TRUE(overFields(panelBytes(2, masterDID, {}), kPanel, masterStatus));
    EXPECT_EQ(masterStatus.get(kPanel), 0);
    EXPECT_TRUE(me1->isEffectRunning());
    viaHub(panelBytes(3, masterDID, {}), kPanel);
    EXPECT_EQ(masterStatus.get(kPanel), 0);
    EXPECT_FALSE(me1->isEffectRunning());
    // The level's own run starts at once; its stop ends it.
    viaHub(panelBytes(2, me1->getDID(), {}), kPanel);
    EXPECT_EQ(levelStatus.get(kPanel), 0);
    EXPECT_TRUE(me1->isEffectRunning());
    viaHub(panelBytes(3, me1->getDID(), {}), kPanel);
    EXPECT_FALSE(me1->isEffectRunning());

    // Locks: the master passes the range to its levels; the level locks its
    // own. A fifth state is refused.
    viaHub(panelBytes(89, masterDID, {1, 9, 1}), kPanel);
    EXPECT_EQ(masterStatus.get(kPanel), 0);
    for (uint32_t r : {1u, 5u, 9u}) EXPECT_TRUE(me1->isRegisterLocked(CEMemReg(r, 0))) << r;
    EXPECT_FALSE(me1->isRegisterLocked(CEMemReg(10, 0)));
    viaHub(panelBytes(89, me1->getDID(), {0, 20, 0, 22, 3}), kPanel);
    EXPECT_EQ(levelStatus.get(kPanel), 0);
    EXPECT_TRUE(me1->isRegisterLocked(CEMemReg(21, 0)));
    viaHub(panelBytes(89, me1->getDID(), {30, 31, 4}), kPanel);
    EXPECT_EQ(levelStatus.get(kPanel), 14);
    EXPECT_FALSE(me1->isRegisterLocked(CEMemReg(30, 0)));

    // Clear registers: the master's steps are timed.
    CEMemClearTimers& timers = mMaster->getMasterLevel().getClearTimers();
    viaHub(panelBytes(94, masterDID, {40, 45}), kPanel);
    EXPECT_EQ(masterStatus.get(kPanel), 0);
    EXPECT_TRUE(timers.mClearLevelsTime.isMeasured());
    EXPECT_TRUE(timers.mClearRegTotalTime.isMeasured());
    viaHub(panelBytes(94, me1->getDID(), {0x03, 0xff, 0, 1}), kPanel);
    EXPECT_EQ(levelStatus.get(kPanel), 7);

    // A second panel's event waits for the command mutex, reading 19.
    std::atomic<bool> done{false};
    std::thread panel;
    {
        CSyncGuard held(mMaster->getCmdMutex(), INFINITE);
        panel = std::thread([&] {
            viaHub(panelBytes(89, me1->getDID(), {50, 51, 1}), kPanel);
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return levelStatus.get(kPanel) == CEMemCmdStatus::kInProgress; }));
        EXPECT_FALSE(done.load());
    }
    panel.join();
    EXPECT_EQ(levelStatus.get(kPanel), 0);
    EXPECT_TRUE(me1->isRegisterLocked(CEMemReg(50, 0)));
    EXPECT_NE(out.text().find("Clear Register Command Complete\n"), std::string::npos);
}

// A register the master holds locked refuses a panel's learn, also when no
// enabled level locks it (the master's own "Reg_Locked", as a stored file
// gives it); the register stays empty and another register is learned.
TEST_F(LevelEventsOnTheTree, TheMastersOwnRegisterLockRefusesALearn)
{
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        mMaster->getMasterLevelStatus().set(id, false);
    CEMemCmdStatus& status = mMaster->getCmdStatus();
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    testsupport::StdoutCapture out;
    mMaster->getRegLockedParam().setRegisterValue(CEMemReg(7, 0), true);

    viaHub(panelBytes(64, masterDID, {7, 0x80, 0}), kPanel);
    EXPECT_EQ(status.get(kPanel), CEMemLevelCmdIface::kEMemCmdRegLocked);
    EXPECT_TRUE(mMaster->isMasterRegisterEmpty(CEMemReg(7, 0)));

    viaHub(panelBytes(64, masterDID, {8, 0x80, 0}), kPanel);
    EXPECT_EQ(status.get(kPanel), CEMemLevelCmdIface::kEMemCmdOK);
    EXPECT_FALSE(mMaster->isMasterRegisterEmpty(CEMemReg(8, 0)));
}

// The master's own level parameters are read at the master: each panel its
// own command status, and every panel the register the master learned last.
TEST_F(LevelEventsOnTheTree, PanelsReadTheMastersLevelParametersAtTheMaster)
{
    CConnectionListenerRegistry& panels = mRoot->getConnectionListenerRegistry();
    panels.notifyConnectionOpened(3);
    panels.notifyConnectionOpened(7);
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    testsupport::StdoutCapture out;
    const uint16_t pids[] = {kPIDCurRegNum,     kPIDSequenceState,     kPIDEffDisState,          kPIDEffectRunState,
                             kPIDRegisterLock,  kPIDEMemCmdStatus,     kPIDCurRegValid,          kPIDNextAvailEMemReg,
                             kPIDForcedDurationOn, kPIDEditDelegationIsOn, kPIDDelegatedEffectDuration};
    for (uint16_t pid : pids) EXPECT_NE(mHub->getAppParamObject(pid, masterDID.getIDValue(), 3), nullptr) << pid;
    EXPECT_EQ(mHub->getAppParamObject(kPIDCurRegNum, masterDID.getIDValue(), 3), &mMaster->getMasterRegisterParam());
    EXPECT_EQ(panelRead(kPIDCurRegNum, masterDID, 3), 1023);

    // Panel 7 runs with nothing to run (8); panel 3 learns register 6.
    viaHub(panelBytes(2, masterDID, {}), 7);
    viaHub(panelBytes(64, masterDID, {6, 0x80}), 3);
    struct Case {
        uint16_t pid;
        uint16_t cp;
        int32_t value;
    } const cases[] = {
        {kPIDEMemCmdStatus, 7, 8},
        {kPIDEMemCmdStatus, 3, 0},
        {kPIDCurRegNum, 7, 6},
        {kPIDCurRegNum, 3, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(panelRead(c.pid, masterDID, c.cp), c.value) << c.pid << " " << c.cp;
    EXPECT_EQ(mMaster->getMasterRegister().mRegister, 6u);
    panels.notifyConnectionClosed(3);
    panels.notifyConnectionClosed(7);
}

// An M/E's E-MEM group learns and recalls from a panel: the events reach
// the group through the M/E, run under the master's command mutex, and the
// recall waits for the field task, which takes the M/E's mutex on its way.
TEST_F(LevelEventsOnTheTree, MEGroupLearnsAndRecalls)
{
    CMEGroup* assigned = assignedGroup();
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    ASSERT_EQ(group.getMaster(), mMaster);
    CEMemLevel* primary = group.getPrimaryLevel();
    ASSERT_NE(primary, nullptr);
    CEMemCmdStatus& status = group.getCmdStatus();
    status.addControlPoint(kOtherPanel);

    // The group's events end with the delegation byte (0: the primary
    // level). Learn (64) with a one-byte register and no rate, from a panel.
    const uint32_t events = group.getEventCount();
    const uint16_t changes = status.getChangeCount(kOtherPanel);
    viaHub(panelBytes(64, group.getDID(), {6, 0x80, 0}), kOtherPanel);
    EXPECT_EQ(group.getEventCount(), events + 1);
    EXPECT_GT(status.getChangeCount(kOtherPanel), changes);
    EXPECT_EQ(status.get(kOtherPanel), 0);
    EXPECT_EQ(primary->getCurrentRegister().mRegister, 6u);

    // Recall (65) of register 6 (the delegation byte makes the register two
    // bytes) held until a field has applied it. The recall rebuilds the
    // level's empty registers from what its sublevels hold: here the mapped
    // ones hold register 6.
    // The group answers from its view of its levels, refreshed after the
    // change as after a command.
    primary->setRegisterEmpty(6, false);
    primary->getMappedSublevels().getEmptyRegisters().set(6, false);
    mMaster->refreshRegisterStatus();
    // The recall times each of its steps, and starts the statistics of the
    // sublevel definitions afresh.
    for (CStopwatchStats* stats : {&group.getDefsRecallStats(), &group.getDefsApplyStats()}) {
        stats->start();
        stats->stop(1);
    }
    EXPECT_TRUE(overFields(panelBytes(65, group.getDID(), {0, 0, 0, 1, 0, 6, 0, 0}), kOtherPanel, status));
    EXPECT_EQ(status.get(kOtherPanel), 0);
    EXPECT_EQ(primary->getCurrentRegister().mRegister, 6u);
    EXPECT_GE(primary->getRecallCount(), 1u);
    for (size_t step = CEMemLevelBase::kRecallInit; step <= CEMemLevelBase::kMasterStatusUpdate; ++step) {
        const auto which = CEMemLevelBase::eRecallTime(step);
        const CStopwatch& time = group.getRecallTime(which);
        EXPECT_TRUE(time.isMeasured() && !time.isRunning()) << CEMemLevelBase::recallTimeName(which);
    }
    for (CStopwatchStats* stats : {&group.getDefsRecallStats(), &group.getDefsApplyStats()}) {
        EXPECT_FALSE(stats->isValid());
        EXPECT_EQ(stats->getCount(), 0u);
    }

    // An empty register is refused and said so.
    testsupport::StdoutCapture out;
    viaHub(panelBytes(65, group.getDID(), {0, 0, 0, 1, 0, 7, 0, 0}), kOtherPanel);
    EXPECT_EQ(status.get(kOtherPanel), 8);
    EXPECT_NE(out.text().find("E-Mem Reg:7 is not available!\n"), std::string::npos);
    removeApplicationHooks();
}

// A panel subscribed to an M/E group's next free register: a learn from
// another panel's bytes, then one field, and the value it is issued has
// moved past the learned register and past the one the group's level
// already holds.
TEST_F(LevelEventsOnTheTree, ASubscribedPanelSeesTheNextFreeRegisterMovePastALearn)
{
    CMEGroup* assigned = assignedGroup();
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    CEMemLevel* primary = group.getPrimaryLevel();
    ASSERT_NE(primary, nullptr);
    // Its mapped sublevels hold register 7.
    primary->setRegisterEmpty(7, false);
    primary->getMappedSublevels().getEmptyRegisters().set(7, false);

    CpiSubscriptionData request;
    request.mTag1 = 5;
    request.mTag2 = 0xAB;
    request.mTag3 = 3;
    request.mRequestKind = 2;
    request.mControlPoint = kPanel;
    const rdptest::Bytes block = rdptest::cat(rdptest::cat(rdptest::be16(kPIDNextAvailEMemReg), {0, 0}),
                                              issuetest::be32(group.getDID().getIDValue()));
    request.setBlock(block.data(), uint32_t(block.size()));
    issuetest::FakeConn panel;
    mHub->queueSubscribeRequest(&panel, &request);
    CIssueMgr* issues = mHub->getIssueMgr();
    // The values of kPIDNextAvailEMemReg issued to the panel in one cycle.
    const auto issued = [&] {
        testsupport::StdoutCapture quiet;
        issues->HandleSubs();
        issues->GenIssues();
        std::vector<uint16_t> values;
        for (const rdptest::Bytes& m : issuetest::messages(panel.writes)) {
            if (m.size() >= 34 && uint16_t(m[20] << 8 | m[21]) == kPIDNextAvailEMemReg)
                values.push_back(uint16_t(m[32] << 8 | m[33]));
        }
        panel.writes.clear();
        return values;
    };
    ASSERT_EQ(issued().size(), 1u);

    testsupport::StdoutCapture out;
    viaHub(panelBytes(64, group.getDID(), {6, 0x80, 0}), kOtherPanel);
    EXPECT_EQ(group.getCmdStatus().get(kOtherPanel), 0);
    mTask.runField();
    EXPECT_EQ(group.getCurrentRegister().mRegister, 6u);
    EXPECT_EQ(issued(), std::vector<uint16_t>{8});
    removeApplicationHooks();
}

// Two panels on control points 3 and 7: each reads the command status of
// its own events, at the master's level and at an M/E's group, through the
// hub as the issue manager reads it; the group's level parameters are all
// there to read.
TEST_F(LevelEventsOnTheTree, EachPanelReadsItsOwnCommandStatus)
{
    CMEGroup* group = assignedGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getMaster(), mMaster);
    CEMemLevel* me1 = mMaster->levelAt(0);
    CConnectionListenerRegistry& panels = mRoot->getConnectionListenerRegistry();
    panels.notifyConnectionOpened(3);
    panels.notifyConnectionOpened(7);
    testsupport::StdoutCapture out;

    // Panel 7 recalls an empty register at the group (8) and runs the level
    // with nothing to run (8); panel 3 has sent nothing.
    viaHub(panelBytes(65, group->getDID(), {0, 0, 0, 1, 0, 7, 0, 0}), 7);
    viaHub(panelBytes(2, me1->getDID(), {}), 7);
    struct Case {
        const CDeviceID did;
        uint16_t cp;
        int32_t status;
    } const cases[] = {
        {group->getDID(), 7, 8},
        {group->getDID(), 3, 0},
        {me1->getDID(), 7, 8},
        {me1->getDID(), 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panelRead(kPIDEMemCmdStatus, c.did, c.cp), c.status) << c.did.getIDValue() << " " << c.cp;
    }
    // Panel 3's own event leaves 7's status as it was.
    viaHub(panelBytes(2, me1->getDID(), {}), 3);
    EXPECT_EQ(panelRead(kPIDEMemCmdStatus, me1->getDID(), 3), 8);
    EXPECT_EQ(panelRead(kPIDEMemCmdStatus, group->getDID(), 7), 8);

    const uint16_t pids[] = {kPIDCurRegNum,     kPIDSequenceState,     kPIDEffDisState,          kPIDEffectRunState,
                             kPIDRegisterLock,  kPIDEMemCmdStatus,     kPIDCurRegValid,          kPIDNextAvailEMemReg,
                             kPIDForcedDurationOn, kPIDEditDelegationIsOn, kPIDDelegatedEffectDuration};
    for (uint16_t pid : pids) {
        EXPECT_NE(mHub->getAppParamObject(pid, group->getDID().getIDValue(), 3), nullptr) << pid;
    }
    EXPECT_EQ(panelRead(kPIDCurRegNum, group->getDID(), 3), 1023);
    panels.notifyConnectionClosed(3);
    panels.notifyConnectionClosed(7);
    removeApplicationHooks();
}

// A panel's edit of the group's register name through the hub: refused
// while the group's register is locked, then taken and kept as the
// current register's name.
TEST_F(LevelEventsOnTheTree, AGroupsNameEditWaitsForItsRegisterLock)
{
    CMEGroup* group = assignedGroup();
    ASSERT_NE(group, nullptr);
    group->getCurRegParam().set(12);
    auto edit = [&](const char* text) {
        CPISetData set(kPIDCurRegName, group->getDID().getIDValue(), kSetCmdAbs, true);
        set.setString(text);
        set.mControlPoint = 3;
        mHub->processSetMessage(&set);
    };
    group->getRegisterLockParam().set(true);
    edit("Intro");
    EXPECT_EQ(group->getCurRegName().get(), "");
    EXPECT_EQ(group->getCurRegName().getRegisterValue(CEMemReg(12, 0)), "");
    group->getRegisterLockParam().set(false);
    edit("Intro");
    EXPECT_EQ(group->getCurRegName().get(), "Intro");
    EXPECT_EQ(group->getCurRegName().getRegisterValue(CEMemReg(12, 0)), "Intro");
    removeApplicationHooks();
}

// A level's register name as panels edit it: refused while the current
// register is locked, and otherwise kept at that register at once; each
// register keeps its own name and lock.
TEST_F(LevelEventsOnTheTree, ALevelsNameEditWaitsForItsRegisterLock)
{
    CEMemLevel* me1 = mMaster->levelAt(0);
    const CDeviceID did = me1->getDID();
    auto edit = [&](const char* text) {
        CPISetData set(kPIDCurRegName, did.getIDValue(), kSetCmdAbs, true);
        set.setString(text);
        set.mControlPoint = 3;
        mHub->processSetMessage(&set);
    };
    auto nameAt = [&](uint16_t r) { return me1->getRegNameParam().getRegisterValue(CEMemReg(r, 0)); };
    viaHub(panelBytes(64, did, {12, 0x80}), 3);
    ASSERT_EQ(me1->getCurrentRegister().mRegister, 12u);
    viaHub(panelBytes(89, did, {12, 12, 1}), 3);
    EXPECT_EQ(panelRead(kPIDRegisterLock, did, 3), 1);
    edit("Intro");
    EXPECT_EQ(me1->getRegNameParam().get(), "");
    EXPECT_EQ(nameAt(12), "");
    viaHub(panelBytes(89, did, {12, 12, 2}), 3);
    EXPECT_EQ(panelRead(kPIDRegisterLock, did, 3), 0);
    edit("Intro");
    EXPECT_EQ(me1->getRegNameParam().get(), "Intro");
    EXPECT_EQ(nameAt(12), "Intro");

    // Register 13 learned and renamed; 12 keeps its name, and its lock
    // once locked again.
    viaHub(panelBytes(89, did, {12, 12, 1}), 3);
    viaHub(panelBytes(64, did, {13, 0x80}), 3);
    EXPECT_EQ(panelRead(kPIDRegisterLock, did, 3), 0);
    edit("Outro");
    EXPECT_EQ(nameAt(13), "Outro");
    EXPECT_EQ(nameAt(12), "Intro");
    EXPECT_TRUE(me1->isRegisterLocked(CEMemReg(12, 0)));
    EXPECT_FALSE(me1->isRegisterLocked(CEMemReg(13, 0)));
}

// Each group of levels in the tree answers its kind: the M/E groups 1 to
// 5 by M/E, the external DPM's 7, the master's own level 6; and their disk
// load follows the master's.
TEST_F(LevelEventsOnTheTree, GroupsOfLevelsAnswerTheirKindAndTheMastersLoad)
{
    for (int me = 0; me < 5; ++me) {
        CFrFeatureME* unit = mRoot->getME(me);
        ASSERT_NE(unit, nullptr) << me;
        EXPECT_EQ(unit->getMEGroup().getLevelKind(), uint32_t(me + 1)) << me;
    }
    const CMEGroup* edpm = ResourceMgr::instance()->getEDPMMEGroup();
    ASSERT_NE(edpm, nullptr);
    EXPECT_EQ(edpm->getLevelKind(), 7u);
    EXPECT_EQ(mMaster->getMasterLevel().getLevelKind(), 6u);

    CMEGroup* group = assignedGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isDiskLoadDone());
    mMaster->getDiskLoad().set(1);
    EXPECT_FALSE(group->isDiskLoadDone());
    mMaster->getDiskLoad().set(0);
    EXPECT_TRUE(group->isDiskLoadDone());
    EXPECT_FALSE(group->isRegisterUnavailable(CEMemReg(4, 0)));
    removeApplicationHooks();
}

// The register files follow the panels: a recall of an empty register at
// the master and at an M/E's group names the register's E-MEM file to the
// file operations, which queue it once they track changes, and a register
// a panel's learn changed answers the NV-changed query once.
TEST_F(LevelEventsOnTheTree, RegisterFilesFollowThePanels)
{
    CMEGroup* group = assignedGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getMaster(), mMaster);
    CFileOpsManager* files = mRoot->getFileOpsManager();
    ASSERT_NE(files, nullptr);
    testsupport::StdoutCapture out;
    files->notifyStartupPhase(4);
    ASSERT_TRUE(files->isTrackingChanges());
    const struct {
        CDeviceID did;
        std::vector<uint8_t> data;
        uint32_t reg;
    } recalls[] = {
        {CFrFeatureMasterEMem::masterDID(0), {0, 0, 0, 1, 9, 0}, 9},
        {group->getDID(), {0, 0, 0, 1, 0, 7, 0, 0}, 7},
    };
    for (const auto& c : recalls) {
        SCOPED_TRACE(c.reg);
        const size_t before = files->getQueuedChanges();
        viaHub(panelBytes(65, c.did, c.data), kPanel);
        EXPECT_EQ(files->getQueuedChanges(), before + 1);
    }

    const auto unsaved = [&](uint32_t reg) {
        CFrameMsg query;
        query.mOpType = kIOCOpTypeNVDirtyQuery;
        query.mTargetFID = mMaster->getFrameID();
        query.mTargetDID = CFrFeatureMasterEMem::masterDID(0);
        query.mRouteLocal = 1;
        query.mArg[1] = reg;
        EXPECT_EQ(mRoot->deliver(query), uint32_t(kIOCSuccess));
        return query.mArg[0] != 0;
    };
    EXPECT_FALSE(unsaved(6));
    viaHub(panelBytes(64, group->getDID(), {6, 0x80, 0}), kPanel);
    EXPECT_EQ(group->getPrimaryLevel()->getCurrentRegister().mRegister, 6u);
    EXPECT_TRUE(unsaved(6));
    EXPECT_FALSE(unsaved(6));
    EXPECT_FALSE(unsaved(8));
    removeApplicationHooks();
}

// An operator's learn at the master reaches the register's NV file with no
// save asked for: the NVDirty task finds the changed register and the
// FileOps task writes it, the next learn to the other copy; a clear of the
// register deletes both copies, and a learn just before the orderly end is
// saved by the end.
TEST_F(LevelEventsOnTheTree, LearnedRegistersReachTheirNVFiles)
{
    CFileOpsManager* files = mRoot->getFileOpsManager();
    ASSERT_NE(files, nullptr);
    testsupport::StdoutCapture out;
    // The start-up load of an empty drive ends at once: saves enabled, the
    // switcher fully operational, both tasks running.
    files->queueRegisterLoads();
    ASSERT_TRUE(files->startFileOpsLoop());
    ASSERT_TRUE(waitFor([&] { return files->getNVDirtyTask() != nullptr && files->getNVDirtyTask()->isRunning(); }));
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    const std::string first = "NV/suite1/emems/EMEM006.nva";
    const std::string second = "NV/suite1/emems/EMEM006.nvb";
    // The NVDirty task is woken rather than waited for.
    const auto saved = [&](const std::string& name) {
        return waitFor([&] {
            files->getNVDirtyTask()->wake();
            return mDrive.exists(name);
        });
    };
    viaHub(panelBytes(64, masterDID, {6, 0x80}), kPanel);
    ASSERT_EQ(mMaster->getMasterRegister().mRegister, 6u);
    ASSERT_TRUE(saved(first)) << out.text();
    EXPECT_NE(mDrive.read(first).find("<Emem"), std::string::npos);
    EXPECT_FALSE(mDrive.exists(second));
    viaHub(panelBytes(64, masterDID, {6, 0x80}), kPanel);
    ASSERT_TRUE(saved(second)) << out.text();

    viaHub(panelBytes(94, masterDID, {6, 6}), kPanel);
    ASSERT_EQ(mMaster->getCmdStatus().get(0), 0);
    EXPECT_TRUE(waitFor([&] {
        files->getNVDirtyTask()->wake();
        return !mDrive.exists(first) && !mDrive.exists(second);
    }));

    viaHub(panelBytes(64, masterDID, {8, 0x80}), kPanel);
    EXPECT_TRUE(files->stopTasks());
    EXPECT_TRUE(mDrive.exists("NV/suite1/emems/EMEM008.nva"));
    EXPECT_FALSE(mDrive.exists(first));
}

// The external DPM's register message (operation 35) to its M/E through
// the root clears the register in both of the group's levels, the disabled
// secondary one too, and marks it changed as an external DPM register.
TEST_F(LevelEventsOnTheTree, TheExternalDPMsRegisterMessageClearsBothLevels)
{
    CMEGroup* assigned = assignedGroup(CMEGroup::kEDPMIndex);
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    ASSERT_EQ(group.getMaster(), mMaster);
    CEMemLevel* primary = group.getPrimaryLevel();
    CEMemLevel* secondary = group.getSecondaryLevel();
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    group.getEnables().set(secondary->getLevelID(), false);
    for (CEMemLevel* level : {primary, secondary}) level->setRegisterEmpty(12, false);
    takeUnsavedMarks(*mMaster);

    CFrameMsg msg;
    msg.mOpType = 35;
    msg.mArg[0] = 12;
    msg.mTargetFID = CFrameID(mRoot->getME(CMEGroup::kEDPMIndex)->getFrameID(), 0);
    testsupport::StdoutCapture out;
    EXPECT_EQ(mRoot->getME(CMEGroup::kEDPMIndex)->deliver(msg), uint32_t(kIOCSuccess));
    for (CEMemLevel* level : {primary, secondary}) EXPECT_TRUE(level->isRegisterEmpty(CEMemReg(12, 0)));
    bool marked = false;
    for (const auto& change : unsavedMarks(*mMaster)) marked = marked || (change.mRegister == 12 && change.mEdpm);
    EXPECT_TRUE(marked);
    removeApplicationHooks();
}

// A learn from a panel stores the external DPM group's delegation into the
// register: the disabled secondary level's flag is false there, the
// primary's true.
TEST_F(LevelEventsOnTheTree, TheExternalDPMsLearnStoresItsDelegation)
{
    CMEGroup* assigned = assignedGroup(CMEGroup::kEDPMIndex);
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    ASSERT_EQ(group.getMaster(), mMaster);
    ASSERT_TRUE(group.getAutoRecall().get());
    CEMemLevel* secondary = group.getSecondaryLevel();
    ASSERT_NE(secondary, nullptr);
    group.getEnables().set(secondary->getLevelID(), false);
    const CEMemReg r12(12, 0);
    ASSERT_TRUE(group.getSecondaryEnable().registerValue(r12));
    viaHub(panelBytes(64, group.getDID(), {12, 0x80, 0}), kPanel);
    EXPECT_EQ(group.getCmdStatus().get(kPanel), 0);
    EXPECT_EQ(group.getCurrentRegister().mRegister, 12u);
    EXPECT_TRUE(group.getPrimaryEnable().registerValue(r12));
    EXPECT_FALSE(group.getSecondaryEnable().registerValue(r12));
    removeApplicationHooks();
}

// A panel's status written while it has no copy of its own goes to the
// common value, never into what later copies start from: a panel that
// connects afterwards reads 0.
TEST_F(LevelEventsOnTheTree, AStatusWithoutACopyLeavesNewCopiesAtZero)
{
    CMEGroup* group = assignedGroup();
    ASSERT_NE(group, nullptr);
    // The panel has no connection: an empty register is refused (8).
    {
        testsupport::StdoutCapture out;
        viaHub(panelBytes(65, group->getDID(), {0, 0, 0, 1, 0, 7, 0, 0}), kPanel);
    }
    EXPECT_EQ(group->getCmdStatus().get(kPanel), 8);
    CConnectionListenerRegistry& panels = mRoot->getConnectionListenerRegistry();
    panels.notifyConnectionOpened(kOtherPanel);
    EXPECT_EQ(panelRead(kPIDEMemCmdStatus, group->getDID(), kOtherPanel), 0);
    panels.notifyConnectionClosed(kOtherPanel);
    removeApplicationHooks();
}

// The master's own lock flag is its current register's, set only when that
// register lies in the requested range and holds data: a range lock around
// an empty current register, or one elsewhere, refuses no learn.
TEST_F(LevelEventsOnTheTree, TheMastersLockFlagFollowsItsCurrentRegisterOnly)
{
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        mMaster->getMasterLevelStatus().set(id, false);
    CEMemCmdStatus& status = mMaster->getCmdStatus();
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    testsupport::StdoutCapture out;
    mMaster->getMasterRegisterParam().set(7);
    viaHub(panelBytes(89, masterDID, {5, 9, 1}), kPanel);
    EXPECT_EQ(status.get(kPanel), 0);
    viaHub(panelBytes(89, masterDID, {5, 5, 1}), kPanel);
    EXPECT_EQ(status.get(kPanel), 0);
    EXPECT_FALSE(mMaster->isRegLocked(7));
    EXPECT_FALSE(mMaster->isRegLocked(5));
    viaHub(panelBytes(64, masterDID, {5, 0x80, 0}), kPanel);
    EXPECT_EQ(status.get(kPanel), CEMemLevelCmdIface::kEMemCmdOK);
    viaHub(panelBytes(64, masterDID, {7, 0x80, 0}), kPanel);
    EXPECT_EQ(status.get(kPanel), CEMemLevelCmdIface::kEMemCmdOK);

    // Current and holding data: locked, and its next learn refused.
    viaHub(panelBytes(89, masterDID, {7, 7, 1}), kPanel);
    EXPECT_TRUE(mMaster->isRegLocked(7));
    viaHub(panelBytes(64, masterDID, {7, 0x80, 0}), kPanel);
    EXPECT_EQ(status.get(kPanel), CEMemLevelCmdIface::kEMemCmdRegLocked);
}

// A second panel's event to a group waits while the first panel's recall
// waits for its fields, and runs once the recall has ended.
TEST_F(LevelEventsOnTheTree, ASecondPanelsEventWaitsForTheFirstsRecall)
{
    CMEGroup* assigned = assignedGroup();
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    CEMemLevel* primary = group.getPrimaryLevel();
    ASSERT_NE(primary, nullptr);
    CEMemCmdStatus& status = group.getCmdStatus();
    status.addControlPoint(kOtherPanel);
    status.addControlPoint(kPanel);
    primary->setRegisterEmpty(6, false);
    primary->getMappedSublevels().getEmptyRegisters().set(6, false);
    mMaster->refreshRegisterStatus();

    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondDone{false};
    std::thread first([&] {
        viaHub(panelBytes(65, group.getDID(), {0, 0, 0, 1, 0, 6, 0, 0}), kOtherPanel);
        firstDone = true;
    });
    ASSERT_TRUE(waitFor([&] { return status.get(kOtherPanel) == CEMemCmdStatus::kInProgress; }));
    std::atomic<int> secondThread{0};
    std::thread second([&] {
        secondThread = testsupport::currentThreadId();
        viaHub(panelBytes(64, group.getDID(), {9, 0x80, 0}), kPanel);
        secondDone = true;
    });
    ASSERT_TRUE(waitFor([&] { return secondThread.load() != 0; }));
    EXPECT_TRUE(testsupport::waitUntilBlocked(secondThread.load()));
    EXPECT_FALSE(secondDone.load());
    EXPECT_FALSE(firstDone.load());
    const bool ended = waitFor([&] {
        mTask.runField();
        return firstDone.load() && secondDone.load();
    });
    first.join();
    second.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(status.get(kOtherPanel), 0);
    EXPECT_EQ(status.get(kPanel), 0);
    EXPECT_EQ(primary->getCurrentRegister().mRegister, 9u);
    removeApplicationHooks();
}

// A level's merged timeline as panels and the field task meet it: the
// keyframes of its sublevel's register join on recall, a panel reads the
// count and list 4 at the level, and a run ends on the last keyframe.
TEST_F(LevelEventsOnTheTree, ALevelsRecallMergesItsSublevelsKeyframes)
{
    CMEGroup* group = assignedGroup();
    ASSERT_NE(group, nullptr);
    CEMemLevel* primary = group->getPrimaryLevel();
    ASSERT_NE(primary, nullptr);
    CEMemSublevel* keyframed = keyframedSublevel(*primary);
    ASSERT_NE(keyframed, nullptr);
    CEMemSublevel& sublevel = *keyframed;
    const CDeviceID did = primary->getDID();
    CEMemCmdStatus& status = primary->getCmdStatus();

    ASSERT_TRUE(overFields(panelBytes(65, did, {0, 0, 0, 1, 0, 12, 0, 0}), kPanel, status));
    EXPECT_EQ(status.get(kPanel), 0);
    EXPECT_EQ(panelRead(kPIDKeyframeCount, did, kPanel), 2);
    CListObj* projected = mHub->getAppObjectByKeys(kLIDProjectedKFData, 1, did.getIDValue(), kPanel);
    ASSERT_NE(projected, nullptr);
    EXPECT_EQ(projected->count(), 2);
    CParam* duration = mHub->getAppParamObject(kPIDCurrentEffectDuration, did.getIDValue(), kPanel);
    ASSERT_NE(duration, nullptr);
    CPISetData read(kPIDCurrentEffectDuration, did.getIDValue(), kSetCmdAbs, true);
    duration->getValue(&read);
    EXPECT_FLOAT_EQ(read.getFloat(), 1.5f);

    // The run starts in the field task, which reads the merged keyframes
    // at the cursor every field (the harness's field count stands still,
    // so the cursor does too); the stop ends it.
    ASSERT_TRUE(waitFor([&] {
        mTask.runField();
        return primary->getSeqMachine().getState() == eSeqState::kIdle;
    }));
    viaHub(panelBytes(2, did, {}), kPanel);
    EXPECT_EQ(status.get(kPanel), 0);
    EXPECT_TRUE(waitFor([&] {
        mTask.runField();
        return primary->getSeqMachine().getState() == eSeqState::kManEffRun;
    }));
    for (int i = 0; i < 3; ++i) mTask.runField();
    EXPECT_TRUE(primary->isEffectRunning());
    EXPECT_EQ(primary->getTimeline().getKeyframeAtCursor(), 1u);
    EXPECT_FLOAT_EQ(primary->getTimeline().getNextKeyframeTime(), 1.5f);
    viaHub(panelBytes(3, did, {}), kPanel);
    EXPECT_FALSE(primary->isEffectRunning());

    // The clipboard register takes part in no timeline, nor does a
    // disabled sublevel.
    const CEMemReg current = primary->getCurrentRegister();
    primary->setCurrentRegister(CEMemReg(1002, 0));
    primary->rebuildTimeline();
    EXPECT_EQ(panelRead(kPIDKeyframeCount, did, kPanel), 0);
    primary->setCurrentRegister(current);
    sublevel.setEnable(false);
    primary->rebuildTimeline();
    EXPECT_EQ(panelRead(kPIDKeyframeCount, did, kPanel), 0);
    sublevel.setEnable(true);
    primary->rebuildTimeline();
    EXPECT_EQ(panelRead(kPIDKeyframeCount, did, kPanel), 2);
    removeApplicationHooks();
}

// A panel's keyframe-time and level-start events at an M/E group move the
// keyframes of its level's sublevel: the start by a second, then the last
// keyframe to 3 s.
TEST_F(LevelEventsOnTheTree, PanelKeyframeTimeAndStartMoveASublevelsKeyframes)
{
    CMEGroup* group = assignedGroup();
    ASSERT_NE(group, nullptr);
    CEMemLevel* primary = group->getPrimaryLevel();
    ASSERT_NE(primary, nullptr);
    CEMemSublevel* keyframed = keyframedSublevel(*primary);
    ASSERT_NE(keyframed, nullptr);
    CEMemSublevel& sublevel = *keyframed;
    primary->setTimelineDelegateGroup(true);
    group->getCurRegParam().set(12);
    mMaster->refreshRegisterStatus();
    ASSERT_EQ(group->getMasterTimeline()->getKeyframeCount(), 2u);
    const auto times = [&] {
        std::vector<float> out;
        CKeyframe k;
        for (uint32_t n = 1; sublevel.getTimeline().findKeyframe(CEMemReg(12, 0), n, k); ++n)
            out.push_back(k.mUnscaledTime);
        return out;
    };
    CEMemCmdStatus& status = group->getCmdStatus();
    status.addControlPoint(kOtherPanel);
    struct Case {
        std::vector<uint8_t> data;
        uint16_t id;
        std::vector<float> times;
    } cases[] = {
        {{1, 0x3f, 0x80, 0, 0}, 113, {1.0f, 2.5f}},  // the start by +1 s
        {{5}, 107, {1.0f, 2.5f}},                    // onto the last keyframe
        {{0, 0x40, 0x40, 0, 0}, 112, {1.0f, 3.0f}},  // it to 3 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        {
            testsupport::StdoutCapture quiet;
            viaHub(panelBytes(c.id, group->getDID(), c.data), kOtherPanel);
        }
        EXPECT_EQ(status.get(kOtherPanel), 0);
        EXPECT_EQ(times(), c.times);
    }
    EXPECT_FLOAT_EQ(group->getMasterTimeline()->getEditCursor(), 3.0f);
    removeApplicationHooks();
}

}  // namespace

// A panel maps a sublevel to a level through the level's registry: the
// entry takes the value and the master hears of it through the resource
// manager; the master's register clear reaches the
// level's mapping of the register.
TEST_F(LevelEventsOnTheTree, APanelMapsASublevelAndAClearResetsItsRegister)
{
    deliverThroughTheTree();
    CEMemLevel* me1 = mMaster->levelAt(0);
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        mMaster->getMasterLevelStatus().set(id, id == 0 || id == 25);  // ME1's two levels, linked
    CEMemLevelMappedSublevels& mapped = me1->getMappedSublevels();
    const CDeviceID gpi5(kDIDDefEMemLevels, 0, 1, 4, 0);
    const uint32_t refreshes = mMaster->getLevelRefreshCount();
    testsupport::StdoutCapture out;

    // A panel reads the entry through the hub as it sets it; an identifier
    // without an entry reads nothing.
    const auto read = [&](const CDeviceID& did, bool& value) {
        CPISetData get(kPIDEMemLevel, did.getIDValue(), kSetCmdAbs, true);
        get.mControlPoint = kPanel;
        const int16_t answer = mHub->processGetMessage(&get);
        value = get.getBool();
        return answer;
    };
    bool value = true;
    EXPECT_EQ(read(gpi5, value), 0);
    EXPECT_FALSE(value);
    EXPECT_EQ(read(CDeviceID(kDIDDefEMemLevels, 0, 11, 0, 0), value), -1);
    CPISetData set(kPIDEMemLevel, gpi5.getIDValue(), kSetCmdAbs, true);
    set.setBool(true);
    set.mControlPoint = kPanel;
    mHub->processSetMessage(&set);
    EXPECT_TRUE(mapped.isMapped(1, 4));
    EXPECT_EQ(read(gpi5, value), 0);
    EXPECT_TRUE(value);
    // The master's mapping change ran once.
    EXPECT_EQ(mMaster->getLevelRefreshCount(), refreshes + 1);
    mHub->processSetMessage(&set);
    EXPECT_EQ(mMaster->getLevelRefreshCount(), refreshes + 1);

    // Register 12 maps GPI 5; the master's clear of 12 leaves it mapping
    // nothing.
    mapped.findEntry(1, 4)->setRegisterValue(CEMemReg(12, 0), true);
    mapped.getEmptyRegisters().set(12, false);
    viaHub(panelBytes(94, CFrFeatureMasterEMem::masterDID(0), {12, 12}), kPanel);
    EXPECT_EQ(mMaster->getCmdStatus().get(kPanel), 0);
    EXPECT_FALSE(mapped.findEntry(1, 4)->registerValue(CEMemReg(12, 0)));
    EXPECT_TRUE(mapped.getEmptyRegisters().test(12));

    // The test page's clear-register item: the total covers its steps.
    const std::string page = masterTestPage({"9", "x"});
    auto milliseconds = [&](const std::string& label) {
        const size_t at = page.find(label);
        return at == std::string::npos ? -1.0 : std::atof(page.c_str() + at + label.size());
    };
    const double total = milliseconds(" Clear Reg Total : ");
    double steps = 0;
    for (const char* label : {"    Clear Enables    : ", "    Clear Levels     : ", "    Clear Level Post : ",
                              "    CleanUp          : "}) {
        const double ms = milliseconds(label);
        EXPECT_GE(ms, 0.0) << label << page;
        steps += ms;
    }
    EXPECT_GT(total, 0.0) << page;
    EXPECT_GE(total + 0.004, steps) << page;
    removeApplicationHooks();
}

// The master's recall through the hub is timed step by step; a panel's
// mapping change after it is one sublevel definition applied; the test
// page's recall item prints the thirteen lines in one piece.
TEST_F(LevelEventsOnTheTree, TheRecallTimingItemPrintsTheMastersLastRecall)
{
    deliverThroughTheTree();
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        mMaster->getMasterLevelStatus().set(id, id == 0 || id == 25);  // ME1's two levels, linked
    // ME1 Pri holds register 9 through its mapped sublevels.
    CEMemLevel* me1 = mMaster->levelAt(0);
    me1->setRegisterEmpty(9, false);
    me1->getMappedSublevels().getEmptyRegisters().set(9, false);
    mMaster->refreshRegisterStatus();
    CEMemCmdStatus& status = mMaster->getCmdStatus();
    {
        testsupport::StdoutCapture quiet;
        EXPECT_TRUE(overFields(panelBytes(65, CFrFeatureMasterEMem::masterDID(0), {0, 0, 0, 1, 9, 0}), kPanel, status));
        CPISetData set(kPIDEMemLevel, CDeviceID(kDIDDefEMemLevels, 0, 1, 4, 0).getIDValue(), kSetCmdAbs, true);
        set.setBool(true);
        set.mControlPoint = kPanel;
        mHub->processSetMessage(&set);
    }
    EXPECT_EQ(mMaster->getMasterRegister().mRegister, 9u);
    ASSERT_TRUE(mMaster->levelAt(0)->getMappedSublevels().isMapped(1, 4));

    const std::string page = masterTestPage({"2", "x"});
    // Every stopwatch line holds a measurement; the statistics: one
    // definitions' recall for each of the two enabled levels, one apply.
    const char* const measured[] = {"Recall Total Time: ",       "   Recall Prep:         ",
                                    "   Recall Init:         ",  "   Recall Enables:      ",
                                    "   Sublevel Defs Recall:",  nullptr,
                                    "   Apply Sublevel Defs :",  nullptr,
                                    "   recallReg           :",  "   Iter Levels Recall:  ",
                                    "   Iter Sublevel Recall:",  "   Master Status Update:",
                                    "   Recall Post:         "};
    size_t at = page.find(measured[0]);
    ASSERT_NE(at, std::string::npos) << page;
    for (size_t i = 0; i < 13; ++i) {
        const size_t end = page.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = page.substr(at, end - at);
        if (i == 5) {
            EXPECT_EQ(line.rfind("       Defs Recalls        :Avg ", 0), 0u) << line;
            EXPECT_EQ(line.substr(line.size() - 3), ", 2") << line;
        } else if (i == 7) {
            EXPECT_EQ(line.rfind("       Defs Applys         :Avg ", 0), 0u) << line;
            EXPECT_EQ(line.substr(line.size() - 3), ", 1") << line;
        } else {
            EXPECT_EQ(line.rfind(measured[i], 0), 0u) << line;
            EXPECT_NE(line.find("uS, "), std::string::npos) << line;
            EXPECT_EQ(line.substr(line.size() - 9), " units SW") << line;
        }
        at = end + 1;
    }
    EXPECT_EQ(page.find("not available"), std::string::npos) << page;
    removeApplicationHooks();
}

// A panel's lever arm scrubs an M/E group's effect: the set from control
// point 7 reaches that control point's lever of M/E 1's group, the next
// field moves the group's master timeline cursor in proportion, and the
// group's levels follow it.
TEST_F(LevelEventsOnTheTree, LeverArmScrubsAnMEGroupsEffect)
{
    CMEGroup* group = assignedGroup(0);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getMaster(), mMaster);
    CEMemLevel* primary = group->getPrimaryLevel();
    CEMemLevel* secondary = group->getSecondaryLevel();
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    for (CEMemLevel* level : {primary, secondary}) projectKeyframes(level->getTimeline(), {{0.0f, false}, {4.0f, false}});
    group->getCurRegParam().set(0);
    group->rebuildMasterTimeline();
    ASSERT_FLOAT_EQ(group->getMasterEndTime(), 4.0f);

    ResourceMgr* resources = ResourceMgr::instance();
    ASSERT_NE(resources, nullptr);
    resources->getConnectionListenerRegistry()->notifyConnectionOpened(7);
    // The panel's lever stands at 0: the first field only takes it in.
    mTask.runField();
    EXPECT_FLOAT_EQ(group->getMasterTimeline()->getTimeCursor(), 0.0f);

    CPISetData set(kPIDLeverArm, group->getDID().getIDValue(), kSetCmdAbs, true);
    set.mControlPoint = 7;
    set.setFloat(0.5f);
    testsupport::StdoutCapture out;
    EXPECT_EQ(mHub->processSetMessage(&set), kIOCSuccess);
    EXPECT_FLOAT_EQ(group->getLeverArm().elementForCPID(7)->get(), 0.5f);
    mTask.runField();
    EXPECT_FLOAT_EQ(group->getMasterTimeline()->getTimeCursor(), 2.0f);
    for (CEMemLevel* level : {primary, secondary}) EXPECT_FLOAT_EQ(level->getTimeline().getTimeCursor(), 2.0f);
    resources->getConnectionListenerRegistry()->notifyConnectionClosed(7);
    removeApplicationHooks();
}

// A panel's keyframe events through the hub: at an M/E group, the cursor
// moves to a keyframe and the group's levels follow; a bad subcommand is
// the panel's status. At the master, its answer is the panel's status.
TEST_F(LevelEventsOnTheTree, PanelKeyframeEventsMoveTheCursorsOfAGroup)
{
    CMEGroup* group = assignedGroup(0);
    ASSERT_NE(group, nullptr);
    CEMemLevel* primary = group->getPrimaryLevel();
    ASSERT_NE(primary, nullptr);
    for (CEMemLevel* level : {primary, group->getSecondaryLevel()})
        projectKeyframes(level->getTimeline(), {{0.0f, false}, {4.0f, false}, {6.0f, false}});
    group->getCurRegParam().set(0);
    group->rebuildMasterTimeline();
    CEMemCmdStatus& status = group->getCmdStatus();
    status.addControlPoint(kOtherPanel);
    const auto send = [&](const std::vector<uint8_t>& bytes, uint16_t cp) {
        testsupport::StdoutCapture quiet;
        viaHub(bytes, cp);
    };
    struct Case {
        std::vector<uint8_t> data;
        uint16_t status;
        float cursor;
    } cases[] = {{{0, 0, 2}, 0, 4.0f}, {{8}, 0, 4.0f}, {{5}, 0, 6.0f}, {{1, 0xff, 0xff}, 0, 4.0f},
                 {{9}, 13, 4.0f},      {{0, 0, 7}, 9, 4.0f}, {{0, 0}, 0, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.data[0]));
        // Each event's status refresh rebuilds the levels' timelines from
        // their (empty) sublevels: the effect again.
        for (CEMemLevel* level : {primary, group->getSecondaryLevel()})
            projectKeyframes(level->getTimeline(), {{0.0f, false}, {4.0f, false}, {6.0f, false}});
        group->rebuildMasterTimeline();
        send(panelBytes(107, group->getDID(), c.data), kOtherPanel);
        EXPECT_EQ(status.get(kOtherPanel), c.status);
        EXPECT_FLOAT_EQ(group->getMasterTimeline()->getTimeCursor(), c.cursor);
        EXPECT_FLOAT_EQ(primary->getTimeline().getTimeCursor(), c.cursor);
    }
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    mMaster->getMasterRegisterParam().set(0);
    send(panelBytes(113, masterDID, {7, 0, 0, 0, 0}), kPanel);
    EXPECT_EQ(mMaster->getCmdStatus().get(kPanel), 13);
    removeApplicationHooks();
}

// The tree after its second start phase, as the frame runs it: every
// feature's sublevel assigned to its suite's master and placed in the level
// its suite's level groups name.
class StartedTree : public LevelEventsOnTheTree {
protected:
    StartedTree() { mStarted = true; }
    // M/E 1's group with its master and primary level; null otherwise.
    CMEGroup* me1Group()
    {
        CMEGroup* group = assignedGroup();
        return group != nullptr && group->getMaster() == mMaster && group->getPrimaryLevel() != nullptr ? group
                                                                                                         : nullptr;
    }
    // A panel's learn of the register at the group; its command status.
    uint16_t learnAt(CMEGroup& group, uint8_t reg)
    {
        viaHub(panelBytes(64, group.getDID(), {reg, 0x80, 0}), kPanel);
        return group.getCmdStatus().get(kPanel);
    }
    // A panel's set of the M/E's mode through the hub, taken and with no
    // failed post to the master.
    void modeByPanel(CFrFeatureME& me, int16_t mode)
    {
        CParam* param = mHub->getAppParamObject(kPIDMEMode, me.getDID().getIDValue(), kPanel);
        ASSERT_NE(param, nullptr);
        CPISetData set(kPIDMEMode, me.getDID().getIDValue(), kSetCmdAbs, true);
        set.mControlPoint = kPanel;
        set.setInt16(mode);
        testsupport::StdoutCapture out;
        param->setAbs(&set);
        EXPECT_EQ(me.getModeParam().get(), mode);
        EXPECT_EQ(out.text().find("postEMemAction"), std::string::npos) << out.text();
    }
};

// A fresh start on an empty drive C: no profile load and no panel has told
// the master of its level groups, and M/E 1's keyers are in M/E 1's level.
TEST_F(StartedTree, AFreshStartPlacesTheKeyersInTheirMEsLevel)
{
    CEMemLevel* me1 = mMaster->levelAt(0);
    for (int k = 0; k < 4; ++k) {
        CEMemSublevel& keyer = mRoot->getME(0)->getKeyer(k)->getSublevel();
        EXPECT_EQ(keyer.getLevel(), me1) << k;
        EXPECT_TRUE(mMaster->isSublevelAssigned(keyer.getDID().getIDValue())) << k;
    }
}

// The M/E's own sublevel, which holds its mode, is in the level that the
// suite's level groups name for it ("PART") after a fresh start too, so
// that a panel's recall there of a register learned in split mode puts the
// M/E back in split.
TEST_F(StartedTree, AFreshStartPlacesTheMEsOwnSublevelAndARecallBringsBackItsMode)
{
    constexpr uint32_t kPartLevel = 14;
    CEMemLevel& part = *mMaster->levelAt(kPartLevel);
    CFrFeatureME& me = *mRoot->getME(0);
    CEMemSublevel& own = me.getMESublevel();
    EXPECT_EQ(own.getLevel(), &part);
    EXPECT_TRUE(mMaster->isSublevelAssigned(own.getDID().getIDValue()));
    ASSERT_TRUE(own.isEnabled());
    part.getCmdStatus().addControlPoint(kPanel);
    modeByPanel(me, CMEModeParam::kSplit);
    viaHub(panelBytes(64, part.getDID(), {6, 0x80, 0}), kPanel);
    ASSERT_EQ(part.getCmdStatus().get(kPanel), 0);
    EXPECT_FALSE(own.isRegisterEmpty(CEMemReg(6, 0)));
    modeByPanel(me, 0);
    testsupport::StdoutCapture out;
    EXPECT_TRUE(overFields(panelBytes(65, part.getDID(), {0, 0, 0, 1, 0, 6, 0, 0}), kPanel, part.getCmdStatus()));
    EXPECT_EQ(part.getCmdStatus().get(kPanel), 0);
    EXPECT_EQ(part.getCurrentRegister().mRegister, 6u);
    // The level's sublevels take the register in a field after the recall.
    EXPECT_TRUE(waitFor([&] {
        mTask.runField();
        return me.getModeParam().get() == CMEModeParam::kSplit;
    })) << me.getModeParam().get();
    EXPECT_TRUE(me.getMEGroup().isSecondaryLevelOn());
}

// A register learned at the master alone, with no level learning it on its
// own, is recalled there: the learn reached the levels' sublevels, and the
// levels' empty sets follow them.
TEST_F(StartedTree, ARegisterLearnedAtTheMasterIsRecalledThere)
{
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        mMaster->getMasterLevelStatus().set(id, id == 0 || id == 25);
    CEMemLevel* me1 = mMaster->levelAt(0);
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    CEMemCmdStatus& status = mMaster->getCmdStatus();
    CEMemSublevel& keyer = mRoot->getME(0)->getKeyer(0)->getSublevel();
    ASSERT_TRUE(keyer.isEnabled());
    const CEMemReg r9(9, 0);
    testsupport::StdoutCapture out;
    viaHub(panelBytes(64, masterDID, {9, 0x80, 0}), kPanel);
    ASSERT_EQ(status.get(kPanel), 0);
    EXPECT_FALSE(keyer.isRegisterEmpty(r9));
    EXPECT_FALSE(me1->isRegisterEmpty(r9));
    EXPECT_FALSE(mMaster->getMasterLevel().isRegisterEmpty(r9));
    EXPECT_TRUE(overFields(panelBytes(65, masterDID, {0, 0, 0, 1, 0, 9, 0}), kPanel, status));
    EXPECT_EQ(status.get(kPanel), 0);
    EXPECT_EQ(out.text().find("E-Mem Reg:9 is not available!"), std::string::npos);
    EXPECT_EQ(me1->getCurrentRegister().mRegister, 9u);
}

namespace {

// A panel switches M/E 1 to split and back: the master hears of the second
// level each time and answers it. In split the M/E's two levels are
// switched in and out on their own; back in the one-level mode the
// secondary follows the primary again.
TEST_F(StartedTree, AnMEsSplitModeUnpairsItsLevelsAtTheMaster)
{
    CFrFeatureME& me = *mRoot->getME(0);
    CMasterLevelEnables& levels = mMaster->getMasterLevelStatus();
    levels.set(0, true);
    levels.set(25, true);
    ASSERT_TRUE(levels.isEnabled(25));
    modeByPanel(me, CMEModeParam::kSplit);
    EXPECT_TRUE(me.getMEGroup().isSecondaryLevelOn());
    levels.set(0, false);
    EXPECT_TRUE(levels.isEnabled(25));
    modeByPanel(me, 0);
    EXPECT_FALSE(me.getMEGroup().isSecondaryLevelOn());
    levels.set(0, true);
    EXPECT_TRUE(levels.isEnabled(25));
    levels.set(0, false);
    EXPECT_FALSE(levels.isEnabled(25));
}

// A panel learns register 5 at M/E 1's group with one keyer switched out
// of the effect, switches it back in, and recalls the register: the
// keyer's enable comes back as it was learned.
TEST_F(StartedTree, AnMEGroupsRecallBringsBackItsLevelsEnables)
{
    CMEGroup* assigned = me1Group();
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    CEMemLevel* primary = group.getPrimaryLevel();
    CEMemSublevel& kept = mRoot->getME(0)->getKeyer(0)->getSublevel();
    CEMemSublevel& dropped = mRoot->getME(0)->getKeyer(1)->getSublevel();
    ASSERT_EQ(dropped.getLevel(), primary);
    CEMemCmdStatus& status = group.getCmdStatus();
    testsupport::StdoutCapture out;
    dropped.setEnable(false);
    ASSERT_TRUE(kept.isEnabled());
    ASSERT_EQ(learnAt(group, 5), 0);
    EXPECT_FALSE(primary->isRegisterEmpty(CEMemReg(5, 0)));
    dropped.setEnable(true);
    kept.setEnable(false);
    EXPECT_TRUE(overFields(panelBytes(65, group.getDID(), {0, 0, 0, 1, 0, 5, 0, 0}), kPanel, status));
    EXPECT_EQ(status.get(kPanel), 0);
    EXPECT_FALSE(dropped.isEnabled());
    EXPECT_TRUE(kept.isEnabled());
    EXPECT_EQ(primary->getCurrentRegister().mRegister, 5u);
}

// The external DPM's group learns register 12 with its secondary level
// delegated away; a recall after the panel delegated both brings the
// register's delegation back.
TEST_F(LevelEventsOnTheTree, TheExternalDPMsRecallBringsBackItsDelegation)
{
    CMEGroup* assigned = assignedGroup(CMEGroup::kEDPMIndex);
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    ASSERT_EQ(group.getMaster(), mMaster);
    CEMemLevel* primary = group.getPrimaryLevel();
    CEMemLevel* secondary = group.getSecondaryLevel();
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    CEMemCmdStatus& status = group.getCmdStatus();
    testsupport::StdoutCapture out;
    group.getEnables().set(secondary->getLevelID(), false);
    viaHub(panelBytes(64, group.getDID(), {12, 0x80, 0}), kPanel);
    ASSERT_EQ(status.get(kPanel), 0);
    // The levels have no sublevels here: their mapped ones hold it.
    for (CEMemLevel* level : {primary, secondary}) {
        level->setRegisterEmpty(12, false);
        level->getMappedSublevels().getEmptyRegisters().set(12, false);
    }
    mMaster->refreshRegisterStatus();
    group.getEnables().set(secondary->getLevelID(), true);
    group.getCurRegName().setRegisterValue(CEMemReg(12, 0), std::string("D012"));
    group.getCurRegName().set(std::string("renamed"));
    EXPECT_TRUE(overFields(panelBytes(65, group.getDID(), {0, 0, 0, 1, 0, 12, 0, 0}), kPanel, status));
    // The group's own register parameters are recalled too.
    EXPECT_EQ(group.getCurRegName().get(), "D012");
    EXPECT_EQ(status.get(kPanel), 0);
    EXPECT_TRUE(group.getEnables().isEnabled(primary->getLevelID()));
    EXPECT_FALSE(group.getEnables().isEnabled(secondary->getLevelID()));
    EXPECT_FALSE(group.getSecondaryEnable().get());
    removeApplicationHooks();
}

// A panel's set through the hub, as the panel scheduler hands it on.
int16_t setByPanel(CSuiteComm& hub, uint16_t pid, const CDeviceID& did, int16_t value, uint16_t cp)
{
    CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
    set.mControlPoint = cp;
    set.setInt16(value);
    return int16_t(hub.handleCplMessage(&set, false));
}

// A panel switches M/E 1 to split and back through the hub. The M/E's
// refresh holds the master's command mutex around its relinks (6 and 7),
// and 14 and 15 reach the master: it refreshes its levels and the mutex is
// free again for another thread afterwards.
TEST_F(StartedTree, AnMEsRefreshReachesItsMasterAndGivesItsMutexBack)
{
    CFrFeatureME& me = *mRoot->getME(0);
    testsupport::StdoutCapture out;
    const uint32_t refreshes = mMaster->getLevelRefreshCount();
    for (int16_t mode : {CMEModeParam::kSplit, int16_t(0)}) {
        EXPECT_EQ(setByPanel(*mHub, kPIDMEMode, me.getDID(), mode, kPanel), int16_t(kIOCSuccess));
        EXPECT_EQ(me.getModeParam().get(), mode);
    }
    EXPECT_EQ(out.text().find("postEMemAction"), std::string::npos) << out.text();
    EXPECT_GT(mMaster->getLevelRefreshCount(), refreshes);
    bool free = false;
    std::thread other([&] {
        CSyncGuard command(mMaster->getCmdMutex(), 0);
        free = command.locked();
    });
    other.join();
    EXPECT_TRUE(free);

    // On the field task neither the refresh nor the second-level notice
    // waits for the mutex, whose holder may be waiting for that field.
    CMasterLevelEnables& levels = mMaster->getMasterLevelStatus();
    levels.set(0, true);
    ASSERT_TRUE(levels.isEnabled(25));
    std::atomic<bool> holding{false}, release{false}, done{false};
    std::thread holder([&] {
        CSyncGuard command(mMaster->getCmdMutex(), INFINITE);
        holding = true;
        while (!release) std::this_thread::yield();
    });
    ASSERT_TRUE(waitFor([&] { return holding.load(); }));
    std::thread field([&] {
        CFrFeatureMasterEMem::markFieldTaskThread(true);
        me.setModeChecked(CMEModeParam::kSplit);
        done = true;
    });
    const bool ended = waitFor([&] { return done.load(); });
    release = true;
    holder.join();
    if (!ended) {
        std::fprintf(stderr, "AnMEsRefreshReachesItsMasterAndGivesItsMutexBack: the field task waited\n");
        std::_Exit(1);
    }
    field.join();
    EXPECT_TRUE(me.getMEGroup().isSecondaryLevelOn());
    levels.set(0, false);
    EXPECT_TRUE(levels.isEnabled(25)) << "parted at the master";
}

// Three threads at once: a panel's mode sets through the hub (the master's
// command mutex, then the M/E's), another sender's recalls at M/E 1's group
// (the command mutex, waiting for fields) and the field task (the M/E's
// mutex each field). None waits for ever.
TEST_F(StartedTree, ModeSetsBesideRecallsAndFieldsNeverDeadlock)
{
    CMEGroup* assigned = me1Group();
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    CFrFeatureME& me = *mRoot->getME(0);
    testsupport::StdoutCapture out;
    ASSERT_EQ(learnAt(group, 5), 0);
    const std::vector<uint8_t> recall = panelBytes(65, group.getDID(), {0, 0, 0, 1, 0, 5, 0, 0});
    constexpr int kRounds = 12;
    std::atomic<int> running{2};
    std::atomic<bool> recalling{true};
    // Sets for as long as the recalls run, and an even number of them.
    std::thread panel([&] {
        for (int i = 0; recalling || i % 2 != 0; ++i)
            setByPanel(*mHub, kPIDMEMode, me.getDID(), i % 2 == 0 ? CMEModeParam::kSplit : int16_t(0), kPanel);
        --running;
    });
    std::thread sender([&] {
        for (int i = 0; i < kRounds; ++i) {
            CpiEventData event;
            event.streamIn(recall.data(), uint32_t(recall.size()));
            event.mControlPoint = kOtherPanel;
            // Addressed as the hub addresses a panel's event, without the
            // hub's suite mutex.
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeGetEventObject;
            msg.mDataType = kMsgDataEventData;
            msg.mEventData = &event;
            msg.mTargetDID = event.mDeviceID;
            msg.mLogicalSenderDID = CDeviceID(kDIDNoneValue);
            msg.mCPID = int16_t(kOtherPanel);
            if (ResourceMgr::instance()->deliver(msg) == kIOCSuccess && msg.mResultEvent != nullptr)
                msg.mResultEvent->enjoyEvent(&event);
        }
        recalling = false;
        --running;
    });
    std::thread fields([&] {
        while (running.load() != 0) mTask.runField();
    });
    if (!testsupport::waitUntil([&] { return running.load() == 0; })) {
        // Deadlocked: the threads cannot be joined.
        std::fprintf(stderr, "ModeSetsBesideRecallsAndFieldsNeverDeadlock: deadlock\n");
        std::_Exit(1);
    }
    panel.join();
    sender.join();
    fields.join();
    EXPECT_EQ(me.getModeParam().get(), 0);
    EXPECT_EQ(out.text().find("postEMemAction"), std::string::npos) << out.text();
}

// The modify-learn keyframe event (109, subcommand 3) of a panel at M/E
// 1's group, with the effects dissolve on at 2.5 s: the level in the
// group's timeline stores both in the edited register.
TEST_F(StartedTree, AModifyLearnsRateReachesTheGroupsLevel)
{
    CMEGroup* assigned = me1Group();
    ASSERT_NE(assigned, nullptr);
    CMEGroup& group = *assigned;
    CEMemLevel* primary = group.getPrimaryLevel();
    CEMemCmdStatus& status = group.getCmdStatus();
    testsupport::StdoutCapture out;
    ASSERT_EQ(learnAt(group, 5), 0);
    const CEMemReg r5(5, 0);
    ASSERT_FALSE(primary->getEfxDissolveOn().getRegisterValue(r5));
    // The panel has the level take part in the group's timeline.
    primary->getTimelineDelegateGroup().set(true);
    std::vector<uint8_t> data = {3, 0x83};
    const float rate = 2.5f;
    uint32_t bits = 0;
    std::memcpy(&bits, &rate, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(uint8_t(bits >> shift));
    viaHub(panelBytes(109, group.getDID(), data), kPanel);
    EXPECT_EQ(status.get(kPanel), 0) << out.text();
    EXPECT_TRUE(primary->getEfxDissolveOn().getRegisterValue(r5));
    EXPECT_FLOAT_EQ(primary->getDissolveRate().getRegisterValue(r5), rate);
    EXPECT_FLOAT_EQ(primary->getDissolveRate().get(), rate);
    EXPECT_FALSE(primary->isBusy());
}


// The master runs a sequence of two registers that a panel learned and
// linked there: register 1 hands on to register 2 after its delay, the
// master's current register follows, and register 2's effect, running of
// itself, stops at the keyframe that holds a pause, in the level of the
// master's group whose sublevel holds it. The group's other level, its
// link removed there, stays at register 1, so the levels' summary keeps
// the master at 1: the master follows the level that stepped only by the
// recall walk of a sequence that is on.
TEST_F(StartedTree, TheMasterRunsASequenceOfTwoRegistersAndAPauseStopsItsGroup)
{
    ASSERT_TRUE(CFieldInterrupt::create());
    // Goes with the test, also when it gives up early.
    const std::unique_ptr<CFieldInterrupt> fields(CFieldInterrupt::getInstance());
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        mMaster->getMasterLevelStatus().set(id, id == 0 || id == 25);
    CEMemLevel* me1 = mMaster->levelAt(0);
    CEMemSublevel& partition = mRoot->getME(0)->getPartition(0)->getSublevel();
    ASSERT_EQ(partition.getLevel(), me1);
    ASSERT_TRUE(partition.isEnabled());
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    CEMemCmdStatus& status = mMaster->getCmdStatus();
    testsupport::StdoutCapture out;
    for (uint8_t reg : {1, 2}) {
        viaHub(panelBytes(64, masterDID, {reg, 0x80, 0}), kPanel);
        ASSERT_EQ(status.get(kPanel), 0) << int(reg);
    }
    // Register 2's effect: the learn's keyframe at 0, one with a pause at
    // 0.5 s and the end at 1.5 s.
    ASSERT_EQ(partition.getTimeline().keyframeCount(CEMemReg(2, 0)), 1u);
    for (float t : {0.5f, 1.5f}) {
        CStoreCmd store;
        store.mRegister = CEMemReg(2, 0);
        store.mTime = t;
        store.mMode = t == 0.5f ? 2 : 0;
        store.apply(partition);
        ASSERT_EQ(store.getResult(), 0) << t;
    }
    ASSERT_EQ(partition.getTimeline().keyframeCount(CEMemReg(2, 0)), 3u);
    // 1 -> 2 after 0.2 s.
    std::vector<uint8_t> link = {1, 2, 0x01};
    const float delay = 0.2f;
    uint32_t bits = 0;
    std::memcpy(&bits, &delay, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8) link.push_back(uint8_t(bits >> shift));
    viaHub(panelBytes(85, masterDID, link), kPanel);
    ASSERT_EQ(status.get(kPanel), 0);
    ASSERT_EQ(me1->getSeqNextRegister().getRegisterValue(CEMemReg(1, 0)), 2u);
    CEMemLevel* other = mMaster->levelAt(25);
    viaHub(panelBytes(86, other->getDID(), {1}), kPanel);
    ASSERT_EQ(other->getCmdStatus().get(kPanel), 0);
    ASSERT_EQ(other->getSeqNextRegister().getRegisterValue(CEMemReg(1, 0)), kRegNone);
    mMaster->getAutoRunParam().set(true);

    // Source word, register 1, sequence on.
    const std::vector<uint8_t> recall = panelBytes(65, masterDID, {0, 0, 0, 1, 1, 0x01});
    std::atomic<bool> answered{false};
    std::atomic<int> panelThread{0};
    std::thread panel([&] {
        panelThread = testsupport::currentThreadId();
        viaHub(recall, kPanel);
        answered = true;
    });
    CEMemSeqStateMachine& seq = me1->getSeqMachine();
    bool startedAtOne = false;
    bool paused = false;
    bool masterFollowed = false;
    float furthest = 0.0f;
    float masterFurthest = 0.0f;
    for (int n = 0; n < 600 && !(answered && paused && seq.getState() == eSeqState::kIdle); ++n) {
        // Until the recall has its answer (it holds the command mutex that
        // the recall task needs), each field waits for it to wait for the
        // field again. The recall task's recall comes inside the settle
        // time at the field rate; the test's fields do not wait by
        // themselves.
        ASSERT_TRUE(waitFor([&] {
            return answered.load() || (panelThread.load() != 0 && testsupport::waitUntilBlocked(panelThread, 0));
        }));
        if (seq.getState() == eSeqState::kRecallReg) {
            ASSERT_TRUE(waitFor([&] { return seq.isRecallDone(); }));
        }
        fields->serviceRoutine();
        mTask.runField();
        const uint32_t reg = me1->getCurrentRegister().mRegister;
        if (reg == 1 && mMaster->getMasterRegister().mRegister == 1) startedAtOne = true;
        if (startedAtOne && reg == 2 && mMaster->getMasterRegister().mRegister == 2) masterFollowed = true;
        if (reg == 2 && seq.isRunning()) {
            furthest = std::max(furthest, me1->getTimeline().getTimeCursor());
            masterFurthest = std::max(masterFurthest, mMaster->getMasterTimeline().getTimeCursor());
        }
        if (seq.getState() == eSeqState::kPause) paused = true;
    }
    panel.join();
    EXPECT_EQ(status.get(kPanel), 0);
    EXPECT_TRUE(masterFollowed);
    EXPECT_EQ(me1->getCurrentRegister().mRegister, 2u);
    EXPECT_EQ(other->getCurrentRegister().mRegister, 1u);
    EXPECT_EQ(mMaster->getMasterRegister().mRegister, 2u);
    EXPECT_TRUE(mMaster->isSequenceMode());
    // The run stopped at the pause, well before the effect's end, and no
    // level of the master's group runs on.
    EXPECT_TRUE(paused);
    EXPECT_LE(furthest, 0.5f);
    EXPECT_GT(furthest, 0.4f);
    // The master's timeline followed the run of its group.
    EXPECT_GT(masterFurthest, 0.4f);
    EXPECT_EQ(seq.getState(), eSeqState::kIdle);
    for (uint32_t id : {0u, 25u}) EXPECT_FALSE(mMaster->levelAt(id)->getEffectRunState().get()) << id;
    // A stop at the master ends its sequence.
    viaHub(panelBytes(3, masterDID, {}), kPanel);
    EXPECT_FALSE(mMaster->isSequenceMode());
}

}  // namespace
