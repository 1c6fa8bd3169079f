// The video field interrupt: once per field it counts the field and wakes
// the field task, or counts an overrun while the task is still busy with
// the previous field. One object for the program, made by the field task.
// Until the interrupt controller's vertical-blanking source drives it, a
// timer thread on absolute deadlines of the field period stands in for the
// interrupt; tests step single fields with serviceRoutine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "frame/runtime/SyncObjects.h"

class CMainHal;

// The base of the field interrupt: the field event, the field and overrun
// counts and the busy flag.
class CInterruptEvent {
public:
    CInterruptEvent();
    virtual ~CInterruptEvent() = default;
    // Starts the interrupt; answers 0, or -1 when it runs already.
    virtual int enable() = 0;
    // Stops the interrupt and resets the event.
    virtual void disable() = 0;

    uint32_t getFieldCount() const { return mFieldCount.load(std::memory_order_relaxed); }

    // Raised by every field that finds the busy flag set; the field task
    // reads and clears it.
    std::atomic<uint32_t> mOverrunCount{0};
    // Written only by the field task: true while it works on a field.
    std::atomic<bool> mBusy{false};

    CInterruptEvent(const CInterruptEvent&) = delete;
    CInterruptEvent& operator=(const CInterruptEvent&) = delete;

protected:
    CEvent mEvent;  // manual reset, reset by the waiter
    std::atomic<uint32_t> mFieldCount{0};
};

class CFieldInterrupt : public CInterruptEvent {
public:
    // Field periods of the stand-in source.
    static constexpr int64_t kFieldPeriod50Ns = 20000000;
    static constexpr int64_t kFieldPeriod60Ns = 16683335;

    // Makes the instance for the HAL's field-interrupt source (0). False
    // when one exists (nothing changes) or it cannot be made (no instance).
    static bool create(int source = 0);
    // The instance; null when there is none.
    static CFieldInterrupt* getInstance() { return sInstance.load(std::memory_order_acquire); }
    static CFieldInterrupt* instance() { return getInstance(); }
    // The field count of the program's interrupt, for readers on other
    // threads: it never touches the instance, which the field task deletes
    // when it stops (0 before the first interrupt).
    static uint32_t currentFieldCount() { return sCurrentFieldCount.load(std::memory_order_relaxed); }

    // Clears the program-wide pointer and stops the source first, so that no
    // field runs on a freed object.
    ~CFieldInterrupt() override;

    int enable() override;
    void disable() override;

    // Waits without limit for the field event or a wake-up, then resets the
    // event.
    void waitForField();
    // Ends a waitForField without a field (the task is asked to stop).
    void wakeWaiter() { mEvent.set(); }

    // One field: raises the field count, runs the HAL's parity hook and
    // wakes the task, or raises the overrun count while the task is busy.
    // The field source calls it once per field; tests call it to step
    // single fields.
    void serviceRoutine();

    // The high-resolution counter at the last field.
    int64_t getTimeStamp() const { return mTimeStamp.load(std::memory_order_relaxed); }
    bool isEnabled() const { return mEnabled; }

    // The field period for the HAL's rate: 50 fields a second for 50 and
    // 25, else 60.
    static int64_t fieldPeriodNs(uint32_t fieldRate) {
        return fieldRate == 50 || fieldRate == 25 ? kFieldPeriod50Ns : kFieldPeriod60Ns;
    }

    // Test hooks: creation fails; enable starts no timer source, so that
    // fields come only from serviceRoutine.
    static bool sFailCreate;
    static bool sTimerSource;

private:
    class CFieldSource;
    CFieldInterrupt();

    static std::atomic<CFieldInterrupt*> sInstance;
    static std::atomic<uint32_t> sCurrentFieldCount;
    CMainHal* mHal;
    std::unique_ptr<CFieldSource> mSource;
    std::atomic<bool> mEnabled{false};
    std::atomic<int64_t> mTimeStamp{0};
};
