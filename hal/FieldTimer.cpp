#include "hal/FieldTimer.h"

#include <atomic>

#include "frame/runtime/SyncObjects.h"
#include "hal/FieldInterrupt.h"

// The program's pending list; every operation but the flags runs under
// "FieldTimerSemaphore".
struct CFieldTimerList {
    CSemaphore mLock{1, 1, "FieldTimerSemaphore"};
    CFieldTimer* mHead = nullptr;
    uint32_t mCount = 0;
    std::atomic<CInterruptEvent*> mSource{nullptr};
    std::atomic<bool> mActive{false};
    // The timer whose callback runs now (outside the lock), the thread that
    // runs it, and whether the timer was cancelled or deleted meanwhile:
    // then the expiry leaves it alone after the callback.
    CFieldTimer* mRunning = nullptr;
    DWORD mRunningThread = 0;
    bool mRunningCancelled = false;
    // Set (manual reset) whenever no callback runs; a deleting thread waits
    // on it.
    CEvent mIdle;

    CFieldTimerList() { mIdle.create(true, true); }

    static CFieldTimerList& instance() {
        static CFieldTimerList* list = new CFieldTimerList();  // lives for the program
        return *list;
    }

    void unlink(CFieldTimer* timer) {
        if (!timer->mPending) return;
        for (CFieldTimer** p = &mHead; *p; p = &(*p)->mNext) {
            if (*p == timer) {
                *p = timer->mNext;
                --mCount;
                break;
            }
        }
        timer->mNext = nullptr;
        timer->mPending = false;
    }

    // Before the first entry due at the same field or later.
    void insert(CFieldTimer* timer) {
        CFieldTimer** p = &mHead;
        while (*p && isLater(timer->mExpiry, (*p)->mExpiry)) p = &(*p)->mNext;
        timer->mNext = *p;
        *p = timer;
        timer->mPending = true;
        ++mCount;
    }

    void clear() {
        while (mHead) unlink(mHead);
    }

    uint32_t now() const {
        CInterruptEvent* source = mSource.load(std::memory_order_acquire);
        return source ? source->getFieldCount() : 0;
    }

    using Callback = CFieldTimer::Callback;

    // A cancel or delete of the timer whose callback runs: the expiry must
    // not re-arm it or touch it afterwards.
    void noteCancelled(CFieldTimer* timer) {
        if (mRunning == timer) mRunningCancelled = true;
    }

    void expire(uint32_t fieldCount) {
        CFieldTimerList& list = *this;
        if (!list.mActive.load(std::memory_order_relaxed)) return;
        if (!list.mLock.wait(INFINITE)) return;
        while (list.mHead && CFieldTimerList::isDue(list.mHead->mExpiry, fieldCount)) {
            CFieldTimer* timer = list.mHead;
            list.unlink(timer);
            timer->mExpired = true;
            if (timer->mCallback) {
                // The callback may arm, cancel or delete timers, its own
                // included; a delete from elsewhere waits until it returns.
                Callback callback = timer->mCallback;
                const uint32_t first = timer->mFirst;
                const uint32_t second = timer->mSecond;
                list.mRunning = timer;
                list.mRunningThread = GetCurrentThreadId();
                list.mRunningCancelled = false;
                list.mIdle.reset();
                list.mLock.unlock();
                callback(first, second);
                list.mLock.wait(INFINITE);
                const bool cancelled = list.mRunningCancelled;
                list.mRunning = nullptr;
                list.mRunningCancelled = false;
                list.mIdle.set();
                if (cancelled) continue;
            }
            if (timer->mEvent) timer->mEvent->set();
            if (timer->mPeriodic && !timer->mPending) {
                timer->mExpiry = fieldCount + timer->mLength;
                list.insert(timer);
            }
        }
        list.mLock.unlock();
    }

    // Wrap-safe comparisons of field counts.
    static bool isLater(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }
    static bool isDue(uint32_t expiry, uint32_t count) { return !isLater(expiry, count); }
};

CFieldTimer::~CFieldTimer() {
    CFieldTimerList& list = CFieldTimerList::instance();
    if (!list.mLock.wait(INFINITE)) return;
    list.unlink(this);
    list.noteCancelled(this);
    // A callback of this timer running on another thread may still use its
    // owner: wait until it has returned. From inside the callback itself
    // the expiry simply leaves the timer alone afterwards.
    while (list.mRunning == this && list.mRunningThread != GetCurrentThreadId()) {
        list.mLock.unlock();
        list.mIdle.wait(INFINITE);
        list.mLock.wait(INFINITE);
    }
    list.mLock.unlock();
}

void CFieldTimer::arm(uint32_t length, bool periodic, Callback callback, uint32_t first, uint32_t second) {
    CFieldTimerList& list = CFieldTimerList::instance();
    CSyncGuard g(list.mLock, INFINITE);
    list.unlink(this);
    // Re-armed while its callback runs: the expiry keeps the new arming.
    if (list.mRunning == this) list.mRunningCancelled = false;
    mLength = periodic && length == 0 ? 1 : length;
    mPeriodic = periodic;
    mCallback = callback;
    mFirst = first;
    mSecond = second;
    mExpiry = list.now() + mLength;
    list.insert(this);
}

void CFieldTimer::cancel() {
    CFieldTimerList& list = CFieldTimerList::instance();
    CSyncGuard g(list.mLock, INFINITE);
    list.unlink(this);
    list.noteCancelled(this);
}

void bindFieldTimers(CInterruptEvent* source) {
    CFieldTimerList& list = CFieldTimerList::instance();
    CSyncGuard g(list.mLock, INFINITE);
    if (list.mSource.load()) list.clear();
    list.mActive.store(false);
    list.mSource.store(source, std::memory_order_release);
}

void setFieldTimersActive(bool active) { CFieldTimerList::instance().mActive.store(active); }

bool areFieldTimersActive() { return CFieldTimerList::instance().mActive.load(); }

uint32_t pendingFieldTimers() {
    CFieldTimerList& list = CFieldTimerList::instance();
    CSyncGuard g(list.mLock, INFINITE);
    return list.mCount;
}

void expireFieldTimers(uint32_t fieldCount) { CFieldTimerList::instance().expire(fieldCount); }
