// The video field interrupt: the handler of the interrupt controller's
// vertical-blanking source ("VBI"). Once per field it counts the field and
// wakes the field task, or counts an overrun while the task is still busy
// with the previous field. One object for the program, made by the field
// task.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/runtime/SyncObjects.h"
#include "hal/InterruptCtrl.h"

class CMainHal;

// The base of the field interrupt: the field event, the field and overrun
// counts and the busy flag.
class CInterruptEvent {
public:
    CInterruptEvent();
    virtual ~CInterruptEvent() = default;
    // Installs the handler; answers 0, or -1 when the source has one.
    virtual int enable() = 0;
    // Removes the handler and resets the event.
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
    static constexpr int kSource = CInterruptCtrl::kVbi;

    // Makes the instance. False when one exists (nothing changes) or it
    // cannot be made (no instance).
    static bool create();
    // The instance; null when there is none.
    static CFieldInterrupt* getInstance() { return sInstance.load(std::memory_order_acquire); }
    static CFieldInterrupt* instance() { return getInstance(); }
    // The field count of the program's interrupt, for readers on other
    // threads: it never touches the instance, which the field task deletes
    // when it stops (0 before the first interrupt).
    static uint32_t currentFieldCount() { return sCurrentFieldCount.load(std::memory_order_relaxed); }

    // Clears the program-wide pointer and removes the handler first, so
    // that no field runs on a freed object.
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
    // The controller's dispatcher calls it once per vertical blanking;
    // tests without the simulated frame call it to step single fields.
    void serviceRoutine();

    bool isEnabled() const { return mEnabled; }

    // Test hook: creation fails.
    static bool sFailCreate;

private:
    CFieldInterrupt();
    static void vbiHandler();

    static std::atomic<CFieldInterrupt*> sInstance;
    static std::atomic<uint32_t> sCurrentFieldCount;
    std::atomic<CMainHal*> mHal;
    std::atomic<bool> mEnabled{false};
};
