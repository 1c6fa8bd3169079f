#include "frame/runtime/SyncObjects.h"

#include <atomic>
#include <cstring>

std::string perInstanceName(const char* base) {
    static std::atomic<uint32_t> instances{0};
    return std::string(base ? base : "") + std::to_string(++instances);
}

CSyncObject::CSyncObject(const char* name) {
    if (name) {
        size_t n = std::strlen(name) + 1;
        mName = new char[n];
        std::memcpy(mName, name, n);
    }
}

CSyncObject::~CSyncObject() {
    if (mHandle) CloseHandle(mHandle);
    delete[] mName;
}

bool CSyncObject::wait(DWORD timeoutMs) {
    if (!mHandle) return false;
    DWORD r = WaitForSingleObject(mHandle, timeoutMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

bool CSyncObject::release(LONG, LONG*) { return true; }

bool CEvent::create(bool manualReset, bool initiallySignalled) {
    if (mHandle) CloseHandle(mHandle);
    mHandle = CreateEventA(nullptr, manualReset, initiallySignalled, mName);
    return mHandle != nullptr;
}

CSemaphore::CSemaphore(LONG initialCount, LONG maximumCount, const char* name) : CSyncObject(name) {
    mHandle = CreateSemaphoreA(nullptr, initialCount, maximumCount, mName);
}

bool CSemaphore::release(LONG count, LONG* previousCount) {
    return mHandle && ReleaseSemaphore(mHandle, count, previousCount);
}

bool CSemaphore::unlock() { return mHandle && ReleaseSemaphore(mHandle, 1, nullptr); }

CMutex::CMutex(bool initiallyOwned, const char* name) : CSyncObject(name) {
    mHandle = CreateMutexA(nullptr, initiallyOwned, mName);
}

bool CMutex::unlock() { return mHandle && ReleaseMutex(mHandle); }

CMutex gBsh2yuvMutex(false, "bsh2yuvMutex");
