#include "frame/mainframe/api/SysManage/FieldRateTask.h"

#include <cstdio>

#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/BusLocks.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/CrashDumpTask.h"
#include "hal/FieldInterrupt.h"
#include "hal/FieldTimer.h"
#include "hal/HalStatusWatcher.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"

namespace {

// All six M/Es are locked for a field, M/E 1 to 5 then the external DPM
// (index 10), so that no panel set or event of theirs runs inside it.
constexpr int kLockedMEs = 6;
constexpr int16_t kLockedMEIndex[kLockedMEs] = {0, 1, 2, 3, 4, 10};
constexpr uint32_t kActivityOffStep = 30;

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

}  // namespace

CFieldRateTask::CFieldRateTask()
    : CTask(kTaskNames[kTaskFieldRate], kTaskPriorities[6], 0, kThreadStackSize, 1000, 5000, 5000),
      mFieldTimerMutex(false, "FieldTimerMutex") {}

void CFieldRateTask::init(CMainHal* hal, HalCalc* meModel, CSysResourceMgr* resourceMgr) {
    mHal = hal;
    mMEModel = meModel;
    mResourceMgr = resourceMgr;
    mRemoteAuxCtrl = resourceMgr ? resourceMgr->getRemoteAuxCtrl() : nullptr;
}

void CFieldRateTask::wake() {
    mStopAsked.store(true);
    CTask::wake();
    CSyncGuard g(mFieldTimerMutex, INFINITE);
    if (mFieldInterrupt) mFieldInterrupt->wakeWaiter();
}

void CFieldRateTask::startRun() {
    CFieldInterrupt* fields = nullptr;
    if (!CFieldInterrupt::create())
        say("ERROR: could not create field interrupt object.\n");
    else
        fields = CFieldInterrupt::getInstance();

    if (!CCrashDumpTask::create()) {
        say("ERROR: could not create CrashDump monitor\n");
    } else {
        mOwnsCrashDump = true;
        CCrashDumpTask* monitor = CCrashDumpTask::getInstance();
        if (monitor && monitor->startAndWait())
            say("Crash Dump monitor started.\n");
        else
            say("ERROR: Crash Dump monitor task startup failed.\n");
    }

    if (!fields) say("ERROR: no field interrupt could be started!\n");
    {
        CSyncGuard g(mFieldTimerMutex, INFINITE);
        mFieldInterrupt = fields;
    }
    bindFieldTimers(fields);
    confirmStart();
    if (fields) {
        fields->mOverrunCount.store(0);
        fields->enable();
    }
    setFieldTimersActive(true);
}

void CFieldRateTask::stopRun() {
    // Timers must not read the interrupt once it is gone.
    bindFieldTimers(nullptr);
    CFieldInterrupt* fields;
    {
        CSyncGuard g(mFieldTimerMutex, INFINITE);
        fields = mFieldInterrupt;
        mFieldInterrupt = nullptr;
    }
    delete fields;
    if (mOwnsCrashDump) {
        CCrashDumpTask::destroy();
        mOwnsCrashDump = false;
    }
    mWakeEvent.reset();
    mStopAsked.store(false);
    confirmStop();
}

void CFieldRateTask::run() {
    // The E-MEM commands that wait for a field must not wait here.
    CFrFeatureMasterEMem::markFieldTaskThread(true);
    startRun();
    CFieldInterrupt* fields = mFieldInterrupt;
    while (!stopRequested()) {
        if (!fields) {
            // Nothing to wait on: only a stop ends the wait.
            mWakeEvent.wait(INFINITE);
            continue;
        }
        fields->mBusy.store(false, std::memory_order_release);
        fields->waitForField();
        if (stopRequested()) break;
        if (!mFullyOperational.load(std::memory_order_relaxed) && !checkStartupGate()) continue;
        runField();
    }
    stopRun();
}

bool CFieldRateTask::checkStartupGate() {
    ++mStartupFieldCount;
    if (mStartupFieldCount == 1) say("\n      FRAME IS SWITCHABLE  \n\n");
    if (!mEarlyPhaseOver) {
        if (mResourceMgr && mResourceMgr->notifyStartupPhase(3) == 2) {
            mEarlyPhaseOver = true;
            mFullyOperational.store(true);
            say("\n   NV LOAD DONE EARLY, FULLY OPERATIONAL   \n\n");
        }
        if (mStartupFieldCount >= kEarlyPhaseFields) {
            mEarlyPhaseOver = true;
            if (mResourceMgr) mResourceMgr->notifyStartupPhase(4);
            return true;
        }
        const uint32_t phase = mStartupFieldCount % 20;
        return phase == 0 || phase == 1;
    }
    if (!mFullyOperational.load() && mStartupFieldCount >= kFullyOperationalField) {
        mFullyOperational.store(true);
        if (mResourceMgr) mResourceMgr->notifyStartupPhase(5);
        say("\n     FULLY OPERATIONAL   \n\n");
    }
    return true;
}

void CFieldRateTask::setLeds(uint16_t value, uint16_t mask) {
    if (mHal) mHal->setStatusLeds(value, mask);
}

namespace {

// A field's work is the field task's whoever runs it (the task, or a test
// stepping fields): none of it waits for the E-MEM command mutex.
class CFieldTaskScope {
public:
    CFieldTaskScope() : mWas(CFrFeatureMasterEMem::isFieldTaskThread()) { CFrFeatureMasterEMem::markFieldTaskThread(true); }
    ~CFieldTaskScope() { CFrFeatureMasterEMem::markFieldTaskThread(mWas); }
    CFieldTaskScope(const CFieldTaskScope&) = delete;
    CFieldTaskScope& operator=(const CFieldTaskScope&) = delete;

private:
    bool mWas;
};

}  // namespace

void CFieldRateTask::runField() {
    const CFieldTaskScope fieldTask;
    CFieldInterrupt* fields = mFieldInterrupt;
    if (fields) fields->mBusy.store(true, std::memory_order_release);
    gFieldCount.fetch_add(1, std::memory_order_relaxed);
    CMainHal::nextField();
    // A task stepped by hand reads the program's interrupt.
    const uint32_t interruptField = fields ? fields->getFieldCount() : CFieldInterrupt::currentFieldCount();
    const bool missedAField = mLastWorkedField != 0 && interruptField > mLastWorkedField + 1;
    mLastWorkedField = interruptField;
    {
        CSyncGuard g(mFieldTimerMutex, INFINITE);
        mTiming.start();
    }
    CSysResourceMgr* root = mResourceMgr;

    // The activity LED: on for the first half of a 60-field cycle when a
    // panel was active during the last one.
    if (mActivityStep == 0) {
        setLeds(root && root->hasPanelActivity() ? kActivityLed : 0, kActivityLed);
        trace(kStepActivityLed);
    } else if (mActivityStep == kActivityOffStep) {
        setLeds(0, kActivityLed);
        trace(kStepActivityLed);
    }
    mActivityStep = mActivityStep + 1 < kActivityCycle ? mActivityStep + 1 : 0;

    if (mHal) mHal->enableInterruptSource(kFieldInterruptSource);
    trace(kStepEnableSource);
    setLeds(kBusyLed, kBusyLed);
    trace(kStepBusyLedOn);
    if (mHal) {
        mHal->latchStatus();
        mHal->driveGpiOutputs();
        trace(kStepHalLatch);
    }
    if (root) {
        root->wakePBusDevices();
        trace(kStepPBusDevices);
        root->runMacroTiming();
        trace(kStepMacroTiming);
    }
    // One parity answer for both remote aux steps of the field.
    const bool frameStart = CMainHal::isField1();
    const CRemoteAuxCtrl::FieldSteps remoteAux = mRemoteAuxCtrl && mRemoteAuxCtrl->isEnabled()
                                                     ? mRemoteAuxCtrl->fieldSteps(frameStart)
                                                     : CRemoteAuxCtrl::FieldSteps{};
    if (remoteAux.wake) {
        mRemoteAuxCtrl->pulseEvent();
        trace(kStepRemoteAuxEvent);
    }

    gAuxVVKBusMutex.wait(INFINITE);
    trace(kStepLockAuxVVKBus);
    CMutex* meLocks[kLockedMEs] = {};
    if (root) {
        for (int me = 0; me < kLockedMEs; ++me) {
            CFrFeatureME* feature = root->getME(kLockedMEIndex[me]);
            if (feature && feature->getMutex().wait(INFINITE)) meLocks[me] = &feature->getMutex();
        }
        trace(kStepLockMEs);
    }
    // The two bounded locks are released only when they were taken.
    bool busLinking = false;
    if (root) {
        root->lockBusLinking(true);
        busLinking = root->isBusLinkingLocked();
        if (busLinking) trace(kStepLockBusLinking);
    }
    const bool keyDrop = root && root->lockKeyDrop();
    if (keyDrop) trace(kStepLockKeyDrop);

    if (root && root->runMasterEMem()) trace(kStepMasterEMem);
    // Every field: machine control's event task takes its queues, with the
    // reference reading of this field for timed starts.
    if (root) {
        root->writeReferenceTimeCode(fields ? fields->getFieldCount() : gFieldCount.load(std::memory_order_relaxed),
                                     fieldsPerSecond());
        root->signalMachineControl();
    }
    trace(kStepMachineControl);
    if (root) {
        root->runMEModes();
        trace(kStepMEModes);
        root->runImageStore();
        trace(kStepImageStore);
        root->runCacheManagers();
        trace(kStepCacheManagers);
        if (mMEModel && root->getResourceAssignMutex().wait(0)) {
            mMEModel->doField();
            trace(kStepHalFieldRoutine);
            root->getResourceAssignMutex().unlock();
        }
    }

    if (keyDrop) {
        root->unlockKeyDrop();
        trace(kStepUnlockKeyDrop);
    }
    if (busLinking) {
        root->lockBusLinking(false);
        trace(kStepUnlockBusLinking);
    }
    if (root) {
        for (int me = kLockedMEs - 1; me >= 0; --me)
            if (meLocks[me]) meLocks[me]->unlock();
        trace(kStepUnlockMEs);
    }
    gAuxVVKBusMutex.unlock();
    trace(kStepUnlockAuxVVKBus);

    if (root) {
        // What waits for a switching field waits for the live parity, and a
        // task late by a field works every other field, all of one parity:
        // once it missed a field, one of the two since its last switched, so
        // the sets go now, a field late, rather than wait for ever.
        if (missedAField) ResourceMgr::pinSwitchingField(true);
        root->runDelayedCplQueue();
        if (missedAField) ResourceMgr::unpinSwitchingField();
        trace(kStepDelayedCplQueue);
    }
    if (mHal) {
        mHal->updateStatusAndTransfer();
        trace(kStepHalTransfer);
    }
    expireFieldTimers(fields ? fields->getFieldCount() : 0);
    trace(kStepFieldTimers);
    if (CHalStatusWatcher* watcher = root ? root->getHalStatusWatcher() : nullptr) {
        // Both suites' GPI inputs act on the lines that became set.
        if (const uint32_t rising = watcher->checkForNewBits()) {
            if (ResourceMgr* resources = ResourceMgr::instance()) resources->queueGPIInputCommand(rising);
        }
        trace(kStepStatusWatcher);
    }
    if (root) {
        root->runCopySwap();
        trace(kStepCopySwap);
        root->runTally();
        trace(kStepTally);
    }
    if (remoteAux.parse && mRemoteAuxCtrl->isEnabled()) {
        mRemoteAuxCtrl->processResponses();
        trace(kStepRemoteAux);
    }
    CFrFeatureLogicalRouter::wakePolling();
    trace(kStepRouterPolling);

    {
        CSyncGuard g(mFieldTimerMutex, INFINITE);
        mTiming.stop(fields ? fields->getFieldCount() : gFieldCount.load(std::memory_order_relaxed));
    }
    setLeds(0, kBusyLed);
    trace(kStepBusyLedOff);
}

void CFieldRateTask::getTimingReport(std::string& text, bool resetTiming, bool reportOverruns) {
    char statistics[160];
    bool haveInterrupt = false;
    uint32_t overruns = 0;
    {
        CSyncGuard g(mFieldTimerMutex, INFINITE);
        mTiming.format(statistics, sizeof statistics);
        text += "\nFldTsk Time: ";
        text += statistics;
        text += "\n";
        if (resetTiming) mTiming.reset();
        if (mFieldInterrupt) {
            haveInterrupt = true;
            if (reportOverruns) overruns = mFieldInterrupt->mOverrunCount.exchange(0);
        }
    }
    if (haveInterrupt) {
        char line[64];
        std::snprintf(line, sizeof line, "  Number of field overruns = %u\n", static_cast<unsigned>(overruns));
        text += line;
    } else {
        text += "  Number of field overruns not available\n";
    }
}
