// The field task: its start-up gate, one field's order and locks over the
// whole tree, the timing report with its overruns, and its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "features/me/BusLocks.h"
#include "features/me/FrFeatureBkgd.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/CrashDumpTask.h"
#include "hal/FieldInterrupt.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "nv/TEImageCalc.h"
#include "stillstore/FileOpsManager.h"
#include "sim/FrameHardware.h"
#include "suite/BusLinking.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"

namespace {

using Step = CFieldRateTask::eFieldStep;

// Whether another thread finds the object taken (a mutex is recursive for
// its owner, so the test thread cannot ask itself).
bool heldElsewhere(CSyncObject& object) {
    bool got = false;
    std::thread probe([&] {
        got = object.wait(0);
        if (got) object.unlock();
    });
    probe.join();
    return !got;
}

// Holds a sync object on a thread of its own until released.
class Holder {
public:
    explicit Holder(CSyncObject& object) : mObject(object) {
        mThread = std::thread([this] {
            mObject.wait(INFINITE);
            mHeld = true;
            while (!mRelease) Sleep(1);
            mObject.unlock();
        });
        while (!mHeld) Sleep(1);
    }
    ~Holder() {
        mRelease = true;
        mThread.join();
    }

private:
    CSyncObject& mObject;
    std::thread mThread;
    std::atomic<bool> mHeld{false};
    std::atomic<bool> mRelease{false};
};

// Waits (bounded) for a condition that another thread brings about.
template <class Condition>
bool eventually(Condition condition) {
    return testsupport::waitUntil(condition);
}

class FieldRateTaskTest : public ::testing::Test {
public:
    void SetUp() override {
        CMainHal::createInstance(3);
        mHal = CMainHal::getInstance();
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
        mTask.init(mHal, &mHalCalc, mRoot.get());
        mTask.setFieldTrace(&FieldRateTaskTest::record, this);
    }
    void TearDown() override {
        if (mTask.isRunning()) {
            mTask.stopAndWait();
            eventually([&] { return !mTask.isRunning(); });
        }
        // What a test made goes also when it gave up early.
        delete CFieldInterrupt::getInstance();
        mRoot.reset();
        CMainHal::resetInstance();
        CFieldInterrupt::sFailCreate = false;
    }

    static void record(Step step, void* context) {
        auto* self = static_cast<FieldRateTaskTest*>(context);
        if (self->mProbe) self->mProbe(*self, step);
        self->mSteps.push_back(step);
        self->mFieldsDone += step == CFieldRateTask::kStepBusyLedOff;
    }
    // One field's steps, machine control's left out (its own test counts
    // it in every field).
    std::vector<Step> oneField() {
        mSteps.clear();
        mTask.runField();
        std::vector<Step> steps;
        for (Step s : mSteps)
            if (s != CFieldRateTask::kStepMachineControl) steps.push_back(s);
        return steps;
    }
    bool ran(const std::vector<Step>& steps, Step step) {
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    }

public:
    testsupport::TempDrive mDrive;
    CMainHal* mHal = nullptr;
    HalCalc mHalCalc;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFieldRateTask mTask;
    std::vector<Step> mSteps;
    std::atomic<int> mFieldsDone{0};
    void (*mProbe)(FieldRateTaskTest&, Step) = nullptr;
    std::vector<std::string> mProblems;
};

TEST_F(FieldRateTaskTest, GateWithoutEarlyLoad) {
    CFileOpsManager* fileOps = mRoot->getFileOpsManager();
    ASSERT_NE(fileOps, nullptr);
    ASSERT_FALSE(fileOps->getNonVolatileSavesEnabled().get());
    std::vector<uint32_t> workedBefore2100;
    testsupport::StdoutCapture out;
    for (uint32_t n = 1; n <= CFieldRateTask::kFullyOperationalField; ++n) {
        ASSERT_FALSE(mTask.isFullyOperational()) << n;
        const bool works = mTask.checkStartupGate();
        if (n < 2100) {
            if (works) workedBefore2100.push_back(n);
        } else {
            ASSERT_TRUE(works) << n;
        }
        EXPECT_EQ(mTask.isEarlyPhaseOver(), n >= 2100) << n;
        // Phase 4 at field 2100 turns change tracking on.
        EXPECT_EQ(fileOps->isTrackingChanges(), n >= 2100) << n;
    }
    EXPECT_TRUE(mTask.isFullyOperational());
    std::vector<uint32_t> expected = {1};
    for (uint32_t n = 20; n < 2100; n += 20) {
        expected.push_back(n);
        expected.push_back(n + 1);
    }
    EXPECT_EQ(workedBefore2100, expected);
    // Phase 5 makes the manager fully operational on its FileOps task,
    // which starts the NVDirty task.
    EXPECT_TRUE(testsupport::waitUntil([&] { return fileOps->getSwitcherFullyOperational() == 1; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return fileOps->getNVDirtyTask()->isRunning(); }));
    // The FileOps task says its line when phase 5 reaches it, which may be
    // before the field's own text: the field's texts are read without it.
    const std::string operational = "SWITCHER FULLY OPERATIONAL\n";
    ASSERT_TRUE(out.waitFor(operational)) << out.text();
    std::string text = out.text();
    text.erase(text.find(operational), operational.size());
    EXPECT_EQ(text.find("\n      FRAME IS SWITCHABLE  \n\n\n     FULLY OPERATIONAL   \n\n"), 0u) << text;
}

TEST_F(FieldRateTaskTest, GateWithEarlyLoad) {
    CFileOpsManager* fileOps = mRoot->getFileOpsManager();
    testsupport::StdoutCapture out;
    for (uint32_t n = 1; n < 55; ++n) mTask.checkStartupGate();
    EXPECT_FALSE(mTask.isFullyOperational());
    // The end of the load, as the FileOps task announces it.
    fileOps->queueRegisterLoads();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fileOps->getNonVolatileSavesEnabled().get(); }));
    mTask.checkStartupGate();
    EXPECT_TRUE(mTask.isFullyOperational());
    EXPECT_TRUE(mTask.isEarlyPhaseOver());
    EXPECT_EQ(mTask.getStartupFieldCount(), 55u);
    // Neither phase 4 nor phase 5 was sent: the manager's own selection
    // made the switcher fully operational.
    EXPECT_TRUE(testsupport::waitUntil([&] { return fileOps->getSwitcherFullyOperational() == 1; }));
    const std::string text = out.text();
    EXPECT_NE(text.find("\n      FRAME IS SWITCHABLE  \n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   NV LOAD DONE EARLY, FULLY OPERATIONAL   \n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n     FULLY OPERATIONAL"), std::string::npos) << text;
}

// Checks the locks at the steps that run under them.
void probeLocks(FieldRateTaskTest& t, Step step) {
    CSysResourceMgr* root = t.mRoot.get();
    auto expect = [&](bool ok, const char* what) {
        if (!ok) t.mProblems.push_back(std::to_string(step) + ": " + what);
    };
    if (step == CFieldRateTask::kStepMEModes) {
        expect(heldElsewhere(gAuxVVKBusMutex), "AuxVVKBusMutex free");
        for (int16_t me : {0, 1, 2, 3, 4, 10})
            expect(heldElsewhere(root->getME(me)->getMutex()), "an M/E mutex free");
        expect(heldElsewhere(CBusLinking::getMutex()), "BusLinkingMutex free");
        expect(heldElsewhere(gKeyDropMutex), "KeyDropMutex free");
        expect((t.mHal->getStatusLeds() & CFieldRateTask::kBusyLed) != 0, "busy LED off");
    }
    if (step == CFieldRateTask::kStepHalFieldRoutine)
        expect(heldElsewhere(root->getResourceAssignMutex()), "ResourceAssign Mutex free");
    if (step == CFieldRateTask::kStepDelayedCplQueue) {
        expect(!heldElsewhere(gAuxVVKBusMutex), "AuxVVKBusMutex held");
        for (int16_t me : {0, 1, 2, 3, 4, 10}) expect(!heldElsewhere(root->getME(me)->getMutex()), "an M/E held");
        expect(!heldElsewhere(CBusLinking::getMutex()), "BusLinkingMutex held");
        expect(!heldElsewhere(gKeyDropMutex), "KeyDropMutex held");
        expect(!heldElsewhere(root->getResourceAssignMutex()), "ResourceAssign Mutex held");
    }
}

TEST_F(FieldRateTaskTest, OneFieldInOrderUnderItsLocks) {
    mProbe = probeLocks;
    const std::vector<Step> steps = oneField();
    using T = CFieldRateTask;
    const std::vector<Step> expected = {
        T::kStepActivityLed,     T::kStepEnableSource,      T::kStepBusyLedOn,        T::kStepHalLatch,
        T::kStepPBusDevices,     T::kStepMacroTiming,       T::kStepLockAuxVVKBus,    T::kStepLockMEs,
        T::kStepLockBusLinking,  T::kStepLockKeyDrop,       T::kStepMasterEMem,       T::kStepMEModes,
        T::kStepImageStore,      T::kStepCacheManagers,     T::kStepHalFieldRoutine,  T::kStepUnlockKeyDrop,
        T::kStepUnlockBusLinking, T::kStepUnlockMEs,        T::kStepUnlockAuxVVKBus,  T::kStepDelayedCplQueue,
        T::kStepHalTransfer,     T::kStepFieldTimers,       T::kStepStatusWatcher,    T::kStepCopySwap,
        T::kStepTally,           T::kStepRouterPolling,     T::kStepBusyLedOff,
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(mProblems.empty()) << mProblems.front();
    EXPECT_EQ(mHalCalc.fieldRoutines(), 1u);
    EXPECT_EQ(mHal->getStatusLeds() & CFieldRateTask::kBusyLed, 0);
    EXPECT_EQ(mHal->getLatchCount(), 1u);
    EXPECT_EQ(mHal->getTransferCount(), 1u);
    // The activity LED is looked at on fields 0 and 30 of each cycle only.
    int activity = 0;
    for (uint32_t k = 1; k < 2 * CFieldRateTask::kActivityCycle; ++k) activity += ran(oneField(), T::kStepActivityLed);
    EXPECT_EQ(activity, 3);
}

// Machine control's step runs in every field, whatever the field parity.
TEST_F(FieldRateTaskTest, MachineControlRunsEveryField) {
    mSteps.clear();
    const uint32_t signals = mRoot->getMachineCtrlEventTask()->getSignalCount();
    for (int i = 0; i < 10; ++i) mTask.runField();
    EXPECT_EQ(std::count(mSteps.begin(), mSteps.end(), CFieldRateTask::kStepMachineControl), 10);
    EXPECT_EQ(mFieldsDone.load(), 10);
    // Each of them signals machine control's event task once.
    EXPECT_EQ(mRoot->getMachineCtrlEventTask()->getSignalCount() - signals, 10u);
}

// The reference reading follows the fields, one frame every two.
TEST_F(FieldRateTaskTest, EveryFieldWritesTheReferenceReading) {
    uint16_t before[4] = {}, after[4] = {};
    for (int i = 0; i < 2; ++i) mTask.runField();
    ASSERT_TRUE(mRoot->readTimeCode(1, before));
    for (int i = 0; i < 2; ++i) mTask.runField();
    ASSERT_TRUE(mRoot->readTimeCode(2, after));
    const auto frames = [](const uint16_t (&w)[4]) {
        return ((w[0] * 60u + w[1]) * 60u + w[2]) * ((w[3] & 0x80) ? 25u : 30u) + (w[3] & 0x3Fu);
    };
    EXPECT_EQ(frames(after), frames(before) + 1);
}

TEST_F(FieldRateTaskTest, ResourceChangeSkipsEMemAndHalOnly) {
    std::vector<Step> steps;
    {
        Holder change(mRoot->getResourceAssignMutex());
        for (int i = 0; i < 3; ++i) {
            steps = oneField();
            EXPECT_FALSE(ran(steps, CFieldRateTask::kStepMasterEMem));
            EXPECT_FALSE(ran(steps, CFieldRateTask::kStepHalFieldRoutine));
            EXPECT_TRUE(ran(steps, CFieldRateTask::kStepMEModes));
            EXPECT_TRUE(ran(steps, CFieldRateTask::kStepImageStore));
            EXPECT_TRUE(ran(steps, CFieldRateTask::kStepCacheManagers));
            EXPECT_TRUE(ran(steps, CFieldRateTask::kStepTally));
        }
    }
    EXPECT_EQ(mHalCalc.fieldRoutines(), 0u);
    steps = oneField();
    EXPECT_TRUE(ran(steps, CFieldRateTask::kStepMasterEMem));
    EXPECT_TRUE(ran(steps, CFieldRateTask::kStepHalFieldRoutine));
}

// While a resource change holds "ResourceAssign Mutex" neither master does
// its field work; then both do, once per field.
TEST_F(FieldRateTaskTest, ResourceChangeHoldsBackBothMastersFieldWork) {
    CFrFeatureMasterEMem* masters[2] = {mRoot->getMasterEMem(0), mRoot->getMasterEMem(1)};
    ASSERT_NE(masters[0], nullptr);
    ASSERT_NE(masters[1], nullptr);
    {
        Holder change(mRoot->getResourceAssignMutex());
        mTask.runField();
        mTask.runField();
    }
    EXPECT_EQ(masters[0]->getDoEMemCount(), 0u);
    EXPECT_EQ(masters[1]->getDoEMemCount(), 0u);
    mTask.runField();
    EXPECT_EQ(masters[0]->getDoEMemCount(), 1u);
    EXPECT_EQ(masters[1]->getDoEMemCount(), 1u);
}

// A bounded lock that times out is not released; the key-drop switch off
// takes nothing.
TEST_F(FieldRateTaskTest, BoundedLocksReleaseOnlyWhatWasTaken) {
    std::vector<Step> steps;
    {
        Holder linking(CBusLinking::getMutex());
        Holder keyDrop(gKeyDropMutex);
        testsupport::StdoutCapture out;
        steps = oneField();
        EXPECT_EQ(out.text(), "Bus Linking semaphore timeout: mutex should not be locked!!\n");
        EXPECT_TRUE(heldElsewhere(CBusLinking::getMutex()));
    }
    for (Step s : {CFieldRateTask::kStepLockBusLinking, CFieldRateTask::kStepUnlockBusLinking,
                   CFieldRateTask::kStepLockKeyDrop, CFieldRateTask::kStepUnlockKeyDrop})
        EXPECT_FALSE(ran(steps, s)) << s;
    EXPECT_TRUE(ran(steps, CFieldRateTask::kStepMEModes));

    mRoot->setKeyDropEnabled(false);
    steps = oneField();
    EXPECT_TRUE(ran(steps, CFieldRateTask::kStepLockBusLinking));
    EXPECT_FALSE(ran(steps, CFieldRateTask::kStepLockKeyDrop));
}

// The thread: fields stepped through the interrupt's service routine. What
// the task prints is captured per phase and looked at afterwards.
TEST_F(FieldRateTaskTest, OverrunsReportAndStop) {
    std::string text;
    bool started = false;
    {
        testsupport::StdoutCapture out;
        // The NV load of an empty drive is over before the first field.
        CFileOpsManager* fileOps = mRoot->getFileOpsManager();
        fileOps->queueRegisterLoads();
        ASSERT_TRUE(testsupport::waitUntil([&] { return fileOps->getNonVolatileSavesEnabled().get(); }));
        started = mTask.startAndWait();
        text += out.text();
    }
    ASSERT_TRUE(started);
    CFieldInterrupt* fields = CFieldInterrupt::getInstance();
    ASSERT_NE(fields, nullptr);
    // The task enables the interrupt just after it confirms its start.
    ASSERT_TRUE(eventually([&] { return fields->isEnabled(); }));
    bool firstField = false;
    {
        testsupport::StdoutCapture out;
        fields->serviceRoutine();
        firstField = eventually([&] { return mFieldsDone.load() == 1; });
        text += out.text();
    }
    ASSERT_TRUE(firstField);
    EXPECT_TRUE(mTask.isFullyOperational());  // the NV load was over early
    {
        // The task stays busy in its next field while the lock is held:
        // the fields meanwhile are overruns.
        Holder auxBus(gAuxVVKBusMutex);
        const uint32_t worked = gFieldCount.load();
        fields->serviceRoutine();
        ASSERT_TRUE(eventually([&] { return gFieldCount.load() == worked + 1; }));
        fields->serviceRoutine();
        fields->serviceRoutine();
    }
    ASSERT_TRUE(eventually([&] { return mFieldsDone.load() == 2; }));
    std::string report;
    mTask.getTimingReport(report, true, true);
    EXPECT_EQ(report.rfind("\nFldTsk Time: Avg ", 0), 0u) << report;
    EXPECT_NE(report.find(", 2\n  Number of field overruns = 2\n"), std::string::npos) << report;
    report.clear();
    mTask.getTimingReport(report, true, true);
    EXPECT_EQ(report, "\nFldTsk Time: Avg uS, Min uS @ 0, Max uS @ 0, 0\n  Number of field overruns = 0\n");

    // No further field: the stop still ends the task.
    bool stopped = false;
    {
        testsupport::StdoutCapture out;
        stopped = mTask.stopAndWait() && eventually([&] { return !mTask.isRunning(); });
        text += out.text();
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(CFieldInterrupt::getInstance(), nullptr);
    EXPECT_EQ(CCrashDumpTask::getInstance(), nullptr);
    report.clear();
    mTask.getTimingReport(report, false, true);
    EXPECT_NE(report.find("  Number of field overruns not available\n"), std::string::npos);
    EXPECT_NE(text.find("Crash Dump monitor started.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
}

TEST_F(FieldRateTaskTest, WithoutFieldInterruptItWaitsForTheStop) {
    CFieldInterrupt::sFailCreate = true;
    testsupport::StdoutCapture out;
    ASSERT_TRUE(mTask.startAndWait());
    EXPECT_TRUE(mTask.stopAndWait());
    ASSERT_TRUE(eventually([&] { return !mTask.isRunning(); }));
    const std::string text = out.text();
    EXPECT_NE(text.find("ERROR: could not create field interrupt object.\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR: no field interrupt could be started!\n"), std::string::npos);
    EXPECT_EQ(mFieldsDone.load(), 0);
}



// The field routine drives the TE manager: the first field assigns the
// default engines and the keyers send their connect codes (once), the
// second calculates: every engine is attached and its channel written once.
TEST_F(FieldRateTaskTest, FieldsDriveTheTEManager) {
    CTEHardwareIface* hardware = CTEHardwareIface::getTEHardware();
    ASSERT_NE(hardware, nullptr);
    HalCalc calc(mRoot.get(), mHal);
    CFieldRateTask task;
    task.init(mHal, &calc, mRoot.get());
    task.runField();
    task.runField();
    EXPECT_EQ(calc.fieldRoutines(), 2u);
    CResourceAllocator* table = mRoot->getTEAllocator();
    ASSERT_NE(table, nullptr);
    for (uint32_t e = 0; e < 20; ++e) {
        EXPECT_NE(table->getEngine(e).state, kTEStateUnavailable) << e;
        if (e >= 16) {
            EXPECT_EQ(table->getEngine(e).state, kTEStateReserved) << e;
        }
        EXPECT_EQ(hardware->writeCount(e), 1u) << e;
        EXPECT_TRUE(mRoot->getTEManager()->getEngine(e).isAttached()) << e;
    }
}

// Each field steps every M/E's part refresh once and gives the register
// calculation its turn, except while a recall's hold counts down; the
// eDPM's calculation knows no hold.
TEST_F(FieldRateTaskTest, FieldsStepTheMEsAndHonourTheRecallHold) {
    HalCalc calc(mRoot.get(), mHal);
    CFieldRateTask task;
    task.init(mHal, &calc, mRoot.get());
    CFrFeatureME* held = mRoot->getME(2);
    CFrFeatureME* free = mRoot->getME(0);
    CFrFeatureME* eDPM = mRoot->getME(10);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(eDPM, nullptr);
    eDPM->getRecallHold().store(4);
    ASSERT_NE(free, nullptr);
    held->getRecallHold().store(4);
    const uint32_t heldBefore = held->getRegisterCalcs(), freeBefore = free->getRegisterCalcs();
    const int32_t stepBefore = held->getFieldStepIndex();
    for (int field = 0; field < 6; ++field) task.runField();
    EXPECT_EQ(held->getHeldRegisterCalcs(), 4u);
    EXPECT_EQ(held->getRegisterCalcs() - heldBefore, 2u);
    EXPECT_EQ(free->getRegisterCalcs() - freeBefore, 6u);
    EXPECT_EQ(eDPM->getHeldRegisterCalcs(), 0u);
    EXPECT_EQ(held->getFieldStepIndex(), (stepBefore + 6) % 11);
}

// Panel sets and events of the M/Es, some under "AuxVVKBusMutex" as an
// aux-bus handler would take it first, against thousands of fields that
// take the aux-bus mutex and then all six M/E mutexes: the order is the
// same everywhere, so nothing deadlocks.
TEST_F(FieldRateTaskTest, MESetsAndEventsAgainstTheFields) {
    std::atomic<bool> stop{false};
    std::atomic<int> handled{0};
    std::thread panel([&] {
        int n = 0;
        while (!stop) {
            CFrFeatureME* me = mRoot->getME(n % 2 ? 10 : int16_t(n % 5));
            CPISetData set(kPIDMEMode, me->getDID().getIDValue(), kSetCmdAbs, false);
            set.setUInt16(uint16_t(n % 3));
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeSetParam;
            msg.mTargetFID = me->getFrameID();
            msg.mTargetDID = me->getDID();
            msg.mDataType = kMsgDataSetData;
            msg.mSetData = &set;
            if (n % 3 == 0) {
                CSyncGuard aux(gAuxVVKBusMutex, INFINITE);
                me->deliver(msg);
            } else {
                me->deliver(msg);
            }
            CpiEventData event(67, me->getDID());
            CFrameMsg ev;
            ev.mOpType = kIOCOpTypeEvent;
            ev.mTargetFID = me->getFrameID();
            ev.mTargetDID = me->getDID();
            ev.mDataType = kMsgDataEventData;
            ev.mEventData = &event;
            me->deliver(ev);
            ++handled;
            ++n;
        }
    });
    for (int f = 0; f < 2000; ++f) mTask.runField();
    stop = true;
    panel.join();
    EXPECT_GT(handled.load(), 0);
    EXPECT_EQ(mFieldsDone.load(), 2000);
}

// A sublevel that joins the level it is given.
struct FieldSublevel : CEMemSublevel {
    explicit FieldSublevel(ObjMap& registry) : CEMemSublevel(CDeviceID(0x84000010u), CFrameID(), registry, nullptr) {}
    void refreshAssignState() override {}
    int getAssignState() override { return 2; }
    bool isDefinable() override { return true; }
    CEMemLevelLookup& getLookup() override { return lookup; }
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 2; }
    } lookup;
};

// The tree's master E-MEMs hold their 31 levels, and a field steps them:
// a level at the end of its effect leaves it.
TEST_F(FieldRateTaskTest, FieldsStepTheMastersOwnLevels) {
    for (int suite = 0; suite < 2; ++suite) {
        CFrFeatureMasterEMem* master = mRoot->getMasterEMem(suite);
        ASSERT_NE(master, nullptr);
        for (uint32_t id = 0; id < 31; ++id) ASSERT_NE(master->levelAt(id), nullptr) << id;
        master->levelAt(7)->getSeqMachine().enter(eSeqState::kEndOfEffect);
    }
    mTask.runField();
    for (int suite = 0; suite < 2; ++suite)
        EXPECT_EQ(mRoot->getMasterEMem(suite)->levelAt(7)->getSeqMachine().getState(), eSeqState::kIdle);
}

// A field steps the master E-MEM's levels: a level at the end of its effect
// posts its recall, its sublevel applies it, the level leaves the state and
// the start IDs of the field are dropped.
TEST_F(FieldRateTaskTest, FieldsStepTheEMemLevels) {
    CFrFeatureMasterEMem* master = mRoot->getMasterEMem(0);
    ASSERT_NE(master, nullptr);
    auto level = std::make_unique<CEMemLevel>(master, 6, CDeviceID(kDIDEMemLevels, 1, 6, 0), CFrameID(), nullptr,
                                              nullptr);
    master->addLevel(level.get());
    ObjMap registry;
    FieldSublevel sublevel(registry);
    level->getSublevelEnables().add(CSublevelEnables::key(sublevel.getSublevelType(), 0)).set(true);
    ASSERT_TRUE(sublevel.attachToLevel(level.get()));
    ASSERT_TRUE(sublevel.isEnabled());
    // The field work reaches the sublevels assigned to the suite.
    ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&sublevel));
    master->assignSublevel(sublevel.getDID().getIDValue());
    level->getSeqMachine().enter(eSeqState::kEndOfEffect);
    ASSERT_TRUE(master->addStartID(77));

    mTask.runField();
    EXPECT_EQ(sublevel.getLevelOpsApplied(2), 1u);
    EXPECT_EQ(level->getSeqMachine().getState(), eSeqState::kIdle);
    EXPECT_EQ(level->getPendingOp(), nullptr);
    EXPECT_FALSE(master->isStartIDListed(77));

    // An idle level posts nothing: the sublevel applies nothing more.
    mTask.runField();
    EXPECT_EQ(sublevel.getLevelOpsApplied(2), 1u);
    master->removeLevel(level.get());
}

// Ends a panel thread whose command waits on fields, on every way out of
// its test (a failed assertion's return too): fields go on until the
// command has its answer, then the thread is joined. The thread uses the
// test's stack, so it is never left running: a command still unanswered
// after a few seconds of fields fails the test and stops the program.
class PanelOnFields {
public:
    PanelOnFields(std::thread& panel, const std::atomic<bool>& answered, std::function<void()> field)
        : mPanel(panel), mAnswered(answered), mField(std::move(field)) {}
    ~PanelOnFields() { finish(); }
    PanelOnFields(const PanelOnFields&) = delete;
    PanelOnFields& operator=(const PanelOnFields&) = delete;

    void finish() {
        if (!mPanel.joinable()) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!mAnswered.load() && std::chrono::steady_clock::now() < deadline) {
            mField();
            testsupport::waitUntil([&] { return mAnswered.load(); }, 5);
        }
        if (!mAnswered.load()) {
            // On stderr too: the test may be capturing stdout.
            const char* const why =
                "the panel's command had no answer after 5 s of fields; its thread still uses the test's "
                "stack, so the program stops here";
            ADD_FAILURE() << why;
            std::fprintf(stderr, "%s\n", why);
            std::fflush(nullptr);
            std::abort();
        }
        mPanel.join();
    }

private:
    std::thread& mPanel;
    const std::atomic<bool>& mAnswered;
    const std::function<void()> mField;
};

// A panel's recall of register 5 with its sequence on, to the tree's
// master level "ME1 Pri": field by field the level dissolves into 5, waits
// its sequence delay, has the recall task recall register 6 and starts it;
// the level's state parameters follow.
TEST_F(FieldRateTaskTest, FieldsRunASequenceWithTheRecallTask) {
    ASSERT_TRUE(CFieldInterrupt::create());
    CFieldInterrupt* fields = CFieldInterrupt::getInstance();
    CFrFeatureMasterEMem* master = mRoot->getMasterEMem(0);
    ASSERT_NE(master, nullptr);
    CEMemLevel* me1 = master->levelAt(0);
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        master->getMasterLevelStatus().set(id, id == 0 || id == 25);  // ME1's two levels, linked
    me1->getDiskLoad().set(0);
    master->setOperationalQuery([] { return true; });
    const auto field = [&] {
        fields->serviceRoutine();
        mTask.runField();
    };
    field();
    ASSERT_TRUE(master->isNoDiskLoad());
    me1->getCmdStatus().addControlPoint(1);
    const auto panelEvent = [&](uint16_t id, std::vector<uint8_t> bytes) {
        auto event = std::make_unique<CpiEventData>(id, me1->getDID());
        event->setData(bytes.data(), uint32_t(bytes.size()));
        event->mControlPoint = 1;
        return event;
    };
    {
        testsupport::StdoutCapture quiet;
        // Learned last, 5 is the current register.
        for (uint8_t reg : {6, 5}) me1->enjoyEvent(panelEvent(64, {reg, 0}).get());
    }
    ASSERT_EQ(me1->getCmdStatus().get(1), 0);
    // The level's own empty set is refreshed from its sublevels elsewhere.
    for (uint16_t reg : {5, 6}) me1->setRegisterEmpty(reg, false);
    const CEMemReg five(5, 0);
    me1->addSequenceLink(five, CEMemReg(6, 0), 0.2f);
    me1->getEfxDissolveOn().setRegisterValue(five, true);
    me1->getDissolveRate().setRegisterValue(five, 0.1f);

    // Source identifier, register 5, sequence on.
    auto recall = panelEvent(65, {0, 0, 0, 1, 5, 0x01});
    std::vector<eSeqState> seen;
    int fieldsIn[size_t(eSeqState::kStateCount)] = {};
    // The panel's recall prints the first change of state: watch before it.
    me1->getSeqMachine().setMonitor(true);
    auto trace = std::make_unique<testsupport::StdoutCapture>();
    const uint32_t walks = master->getRecallWalkCount();
    std::atomic<bool> answered{false};
    std::atomic<int> panelThread{0};
    std::thread panel([&] {
        panelThread = testsupport::currentThreadId();
        me1->enjoyEvent(recall.get());
        answered = true;
    });
    PanelOnFields panelEnds(panel, answered, field);
    for (int n = 0; n < 400; ++n) {
        CEMemSeqStateMachine& seq = me1->getSeqMachine();
        // Until the command has its answer, each field waits for it to
        // wait for the field again.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return answered.load() || (panelThread.load() != 0 && testsupport::waitUntilBlocked(panelThread, 0));
        }));
        if (seq.getState() == eSeqState::kRecallReg) {
            // The task's recall comes well inside the settle time at the
            // field rate; the test's fields do not wait by themselves.
            ASSERT_TRUE(testsupport::waitUntil([&] { return seq.isRecallDone(); }));
        }
        field();
        const eSeqState state = seq.getState();
        if (seen.empty() || seen.back() != state) seen.push_back(state);
        ++fieldsIn[size_t(state)];
        EXPECT_EQ(me1->getEffDisState().get(), state == eSeqState::kEffDis);
        EXPECT_EQ(me1->getEffectRunState().get(), seq.isRunning());
        if (state == eSeqState::kSeqDelay || state == eSeqState::kRecallReg) {
            EXPECT_TRUE(me1->getSequenceStateParam().get());
        }
        if (answered && state == eSeqState::kIdle && me1->getCurrentRegister().mRegister == 6) break;
    }
    panelEnds.finish();
    const std::string text = trace->text();
    trace.reset();
    // One line per change of state, 6 fields of dissolve, 0.2 s of delay
    // less the 6 of the settle time, then those 6.
    const char* const lines[] = {
        " ME1 Pri Recall : Seq Idle -> Seq Delay Run EMem\n",  " ME1 Pri Tick : Seq Delay Run EMem -> Seq Start\n",
        " ME1 Pri Tick : Seq Start -> Seq Eff Dis\n",          " ME1 Pri Tick : Seq Eff Dis -> Seq Delay\n",
        " ME1 Pri Tick : Seq Delay -> Seq Recall Reg\n",       " ME1 Pri Tick : Seq Recall Reg -> Seq Idle\n",
    };
    for (const char* line : lines) EXPECT_EQ(testsupport::occurrences(text, line), 1u) << line << text;
    EXPECT_EQ(testsupport::occurrences(text, "FldCnt:"), 6u) << text;
    EXPECT_EQ(fieldsIn[size_t(eSeqState::kEffDis)], 6);
    EXPECT_EQ(fieldsIn[size_t(eSeqState::kSeqDelay)], 6);
    EXPECT_EQ(fieldsIn[size_t(eSeqState::kRecallReg)], 6);
    EXPECT_EQ(me1->getCmdStatus().get(1), 0);
    EXPECT_EQ(me1->getCurrentRegister().mRegister, 6u);
    EXPECT_FALSE(me1->getSequenceStateParam().get());
    EXPECT_EQ(master->getRecallWalkCount(), walks + 1);
    // From the dissolve on, in this order.
    const auto from = std::find(seen.begin(), seen.end(), eSeqState::kEffDis);
    EXPECT_EQ(std::vector<eSeqState>(from, seen.end()),
              (std::vector<eSeqState>{eSeqState::kEffDis, eSeqState::kSeqDelay, eSeqState::kRecallReg,
                                      eSeqState::kIdle}));
    master->setOperationalQuery(nullptr);
}

// A panel's source set put off to a field that may switch, with the task
// stepped by hand on the started tree (an interlaced reference) and every
// replay made to find a field that does not switch: a task that works every
// field keeps the set back, one that missed a field (the interrupt counted
// two since its last) sends it, as one of those two switched.
TEST(LateFieldTask, ASetWaitingForASwitchingFieldGoesOnceTheTaskMissedAField) {
    sim::FrameHardware hardware;
    hardware.install();
    // The field interrupt and the HAL go before the hardware, also when the
    // test gave up early.
    struct Ends {
        ~Ends() {
            delete CFieldInterrupt::getInstance();
            CMainHal::resetInstance();
        }
    } ends;
    hardware.genlock.setReference(true, true, 4);  // 1080i: the parity decides
    CMainHal::resetInstance();
    ASSERT_TRUE(CMainHal::createInstance(3));
    testsupport::TempDrive drive;
    HalCalc calc;
    testsupport::FrameProgramHooks hooks;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
        root->startSystem();
    }
    ASSERT_TRUE(CFieldInterrupt::create());
    CFieldInterrupt* fields = CFieldInterrupt::getInstance();
    CFieldRateTask task;
    task.init(CMainHal::getInstance(), &calc, root.get());
    CSystemOptions& options = root->getSystemConfig()->getSystemOptions();
    // The dominance for which the field now does not switch, set again
    // just before each field's replay.
    std::function<void()> holdOff = [&] { options.setFieldDominance(root->getFieldParity() ? 2 : 1); };
    task.setFieldTrace(
        [](Step step, void* context) {
            if (step == CFieldRateTask::kStepUnlockAuxVVKBus) (*static_cast<std::function<void()>*>(context))();
        },
        &holdOff);
    const auto field = [&](int interrupts) {
        for (int i = 0; i < interrupts; ++i) fields->serviceRoutine();
        testsupport::StdoutCapture out;
        task.runField();
    };
    field(1);

    CFrFeatureBus& bus = root->getME(0)->getBkgd(0)->getBus();
    bus.getFrontSourceParam().set(5);
    CPISetData set(kPIDBusSourceFront, root->getME(0)->getBkgd(0)->getDID().getIDValue(), kSetCmdAbs, true);
    set.mControlPoint = uint16_t(localpanel::connectAsEIC(*root));
    set.setUInt16(12);
    holdOff();
    {
        testsupport::StdoutCapture out;
        root->getSuiteComm(0)->processSetMessage(&set);
    }
    ASSERT_EQ(root->getDelayedCplQueue()->size(), 1u);
    for (int i = 0; i < 3; ++i) field(1);
    EXPECT_EQ(root->getDelayedCplQueue()->size(), 1u);
    EXPECT_EQ(bus.getFrontSource(), 5);
    field(2);
    EXPECT_EQ(root->getDelayedCplQueue()->size(), 0u);
    EXPECT_EQ(bus.getFrontSource(), 12);
    task.setFieldTrace(nullptr, nullptr);
    delete fields;
}

}  // namespace
