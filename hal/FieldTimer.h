// Timers counted in video fields: their owners arm them with a length in
// fields and a callback and/or an event; the field task expires them once
// per field with the field interrupt's count. The pending timers form one
// list for the program, sorted by expiry and guarded by
// "FieldTimerSemaphore"; the list is linked through the timers themselves,
// so arming and expiring allocate nothing.
#pragma once

#include <cstdint>

class CEvent;
class CInterruptEvent;

class CFieldTimer {
public:
    typedef void (*Callback)(uint32_t first, uint32_t second);

    CFieldTimer() = default;
    // Cancels a pending timer. While its callback runs on another thread,
    // waits until the callback has returned; from inside its own callback it
    // returns at once and the expiry does not touch the timer again.
    virtual ~CFieldTimer();

    // (Re)arms the timer: length fields from the field source's count (from
    // 0 without one). A periodic timer fires every length fields; a length
    // of 0 is taken as 1 for it, so that it cannot fire again within one
    // expiry pass. A timer armed later fires before earlier ones of the same
    // expiry.
    virtual void arm(uint32_t length, bool periodic, Callback callback, uint32_t first, uint32_t second);
    // Removes the timer from the list; nothing when it is not armed. A
    // periodic timer cancelled while its callback runs is not re-armed.
    virtual void cancel();

    bool isExpired() const { return mExpired; }
    void clearExpired() { mExpired = false; }
    bool isPending() const { return mPending; }
    uint32_t getExpiry() const { return mExpiry; }
    // Set when the timer fires; not owned.
    void setEvent(CEvent* event) { mEvent = event; }

    CFieldTimer(const CFieldTimer&) = delete;
    CFieldTimer& operator=(const CFieldTimer&) = delete;

private:
    friend struct CFieldTimerList;

    uint32_t mLength = 0;
    uint32_t mExpiry = 0;
    Callback mCallback = nullptr;
    uint32_t mFirst = 0;
    uint32_t mSecond = 0;
    bool mExpired = false;
    bool mPeriodic = false;
    CEvent* mEvent = nullptr;
    // The list link.
    CFieldTimer* mNext = nullptr;
    bool mPending = false;
};

// The field task's binding before its loop: empties the list when a source
// was bound before, marks the service inactive and stores the source.
void bindFieldTimers(CInterruptEvent* source);
// Once the field interrupt runs: timers fire from now on.
void setFieldTimersActive(bool active);
bool areFieldTimersActive();
// Fires, in list order, every timer due at the field count (nothing while
// the service is not active). Callbacks run without the list lock and may
// arm or cancel timers.
void expireFieldTimers(uint32_t fieldCount);
// The number of pending timers.
uint32_t pendingFieldTimers();
