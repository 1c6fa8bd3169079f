// Events, counting semaphores and mutexes over the platform's kernel
// objects, with one wait call (milliseconds) for all of them.
#pragma once

#include <string>

#include "platform/win32.h"

// The base name followed by a number that no other call gave: for a kernel
// object made once per instance, since objects of one name are one object.
std::string perInstanceName(const char* base);

class CSyncObject {
public:
    explicit CSyncObject(const char* name = nullptr);
    virtual ~CSyncObject();
    // True only when the object was signalled (acquired). INFINITE waits
    // without limit, 0 only polls. A null handle answers false at once.
    virtual bool wait(DWORD timeoutMs);
    // Gives back count units; the base does nothing and answers true.
    virtual bool release(LONG count, LONG* previousCount);
    virtual bool unlock() = 0;

    HANDLE getHandle() const { return mHandle; }
    const char* getName() const { return mName; }

    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

protected:
    HANDLE mHandle = nullptr;
    char* mName = nullptr;
};

// Users create the platform event with the reset mode they need: automatic
// for task wake-ups, manual for handshakes.
class CEvent : public CSyncObject {
public:
    explicit CEvent(const char* name = nullptr) : CSyncObject(name) {}
    // Creates the platform event (under the object's name, if any); false
    // when the platform refused.
    bool create(bool manualReset, bool initiallySignalled = false);
    bool release(LONG, LONG*) override { return true; }
    // Does not signal the event: only set() (SetEvent) does.
    bool unlock() override { return true; }
    bool set() { return mHandle && SetEvent(mHandle); }
    bool reset() { return mHandle && ResetEvent(mHandle); }
    // Releases every thread waiting now (a manual-reset event) or one (an
    // automatic one) and leaves the event clear.
    bool pulse() { return mHandle && PulseEvent(mHandle); }
};

class CSemaphore : public CSyncObject {
public:
    CSemaphore(LONG initialCount, LONG maximumCount, const char* name = nullptr);
    bool release(LONG count, LONG* previousCount) override;
    bool unlock() override;
};

class CMutex : public CSyncObject {
public:
    explicit CMutex(bool initiallyOwned = false, const char* name = nullptr);
    bool release(LONG, LONG*) override { return true; }
    bool unlock() override;
};

// Holds a sync object for a scope when the wait succeeded, and unlocks it
// only then: a lock that was never taken is never released.
class CSyncGuard {
public:
    CSyncGuard(CSyncObject& object, DWORD timeoutMs) : mObject(object), mLocked(object.wait(timeoutMs)) {}
    ~CSyncGuard() {
        if (mLocked) mObject.unlock();
    }
    bool locked() const { return mLocked; }
    CSyncGuard(const CSyncGuard&) = delete;
    CSyncGuard& operator=(const CSyncGuard&) = delete;

private:
    CSyncObject& mObject;
    bool mLocked;
};

// Taken by the colour conversion of the hardware layer.
extern CMutex gBsh2yuvMutex;
