// "FieldRate": the single thread that carries the switcher's state to the
// video hardware once per field. It waits for the field interrupt and runs
// every per-field routine of the system in a fixed order under a fixed set
// of locks; holds the work back during start-up until the switcher is
// operational; drives two CPU-board LED bits; and times each field.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "frame/runtime/Stopwatch.h"
#include "frame/mainframe/api/SysManage/services/FieldCount.h"

class CFieldInterrupt;
class CMainHal;
class CRemoteAuxCtrl;
class CSysResourceMgr;
class HalCalc;

class CFieldRateTask : public CTask {
public:
    // The steps of a worked field, as a trace reports them (a step that is
    // skipped in a field is not reported).
    enum eFieldStep : uint8_t {
        kStepActivityLed,
        kStepEnableSource,
        kStepBusyLedOn,
        kStepHalLatch,
        kStepPBusDevices,
        kStepMacroTiming,
        kStepRemoteAuxEvent,
        kStepLockAuxVVKBus,
        kStepLockMEs,
        kStepLockBusLinking,
        kStepLockKeyDrop,
        kStepMasterEMem,
        kStepMachineControl,
        kStepMEModes,
        kStepImageStore,
        kStepCacheManagers,
        kStepHalFieldRoutine,
        kStepUnlockKeyDrop,
        kStepUnlockBusLinking,
        kStepUnlockMEs,
        kStepUnlockAuxVVKBus,
        kStepDelayedCplQueue,
        kStepHalTransfer,
        kStepFieldTimers,
        kStepStatusWatcher,
        kStepCopySwap,
        kStepTally,
        kStepRemoteAux,
        kStepRouterPolling,
        kStepBusyLedOff,
        kNumFieldSteps
    };
    // Called at each step that runs; tests record the order and the locks.
    typedef void (*FieldTrace)(eFieldStep step, void* context);

    static constexpr uint16_t kBusyLed = 0x80;
    static constexpr uint16_t kActivityLed = 0x40;
    static constexpr uint32_t kActivityCycle = 60;
    static constexpr uint32_t kEarlyPhaseFields = 2100;
    static constexpr uint32_t kFullyOperationalField = 4020;
    static constexpr int kFieldInterruptSource = 4;

    CFieldRateTask();

    // The collaborators; the remote aux controller is the resource
    // manager's.
    void init(CMainHal* hal, HalCalc* meModel, CSysResourceMgr* resourceMgr);

    void run() override;
    // A stop request also ends the wait for a field, so that the task can
    // be joined when no field comes.
    void wake() override;

    // Appends "\nFldTsk Time: <statistics>\n" and the overrun line; reset
    // starts a new measurement period, overruns reads and clears the
    // interrupt's count.
    void getTimingReport(std::string& text, bool resetTiming, bool reportOverruns);

    // The start-up gate, run for each field while the switcher is not fully
    // operational: whether this field's work may run.
    bool checkStartupGate();

    // One worked field: everything after the gate. The thread calls it per
    // field; tests and benchmarks step it directly.
    void runField();

    bool isFullyOperational() const { return mFullyOperational.load(); }
    bool isEarlyPhaseOver() const { return mEarlyPhaseOver; }
    uint32_t getStartupFieldCount() const { return mStartupFieldCount; }
    CRemoteAuxCtrl* getRemoteAuxCtrl() const { return mRemoteAuxCtrl; }

    // Test hook: null stops tracing. Set while the task runs: the context
    // is published before the function that reads it.
    void setFieldTrace(FieldTrace trace, void* context) {
        mTrace.store(nullptr, std::memory_order_release);
        mTraceContext.store(context, std::memory_order_relaxed);
        mTrace.store(trace, std::memory_order_release);
    }

private:
    // The start of run: field interrupt, crash-dump monitor, field timers,
    // start handshake, interrupt enabled.
    void startRun();
    void stopRun();
    // Polls the stop request without waiting.
    bool stopRequested() { return mStopAsked.load(); }
    void trace(eFieldStep step) {
        if (const FieldTrace trace = mTrace.load(std::memory_order_acquire))
            trace(step, mTraceContext.load(std::memory_order_relaxed));
    }
    void setLeds(uint16_t value, uint16_t mask);

    // Guards the timing record and, against the report and wake, the field
    // interrupt pointer (written only by the task's thread).
    CMutex mFieldTimerMutex;
    CStopwatchStats mTiming;
    CFieldInterrupt* mFieldInterrupt = nullptr;
    std::atomic<bool> mStopAsked{false};
    uint32_t mStartupFieldCount = 0;
    bool mEarlyPhaseOver = false;
    std::atomic<bool> mFullyOperational{false};
    CMainHal* mHal = nullptr;
    HalCalc* mMEModel = nullptr;
    CSysResourceMgr* mResourceMgr = nullptr;
    CRemoteAuxCtrl* mRemoteAuxCtrl = nullptr;
    uint32_t mActivityStep = 0;
    // The interrupt's count at the last worked field (0: none yet).
    uint32_t mLastWorkedField = 0;
    bool mOwnsCrashDump = false;
    std::atomic<FieldTrace> mTrace{nullptr};
    std::atomic<void*> mTraceContext{nullptr};
};
