#include "nv/PLFifo.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

uint32_t loadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void storeWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Copies n bytes into the ring at pos, wrapping at cap; answers the new position.
uint32_t ringPut(uint8_t* ring, uint32_t cap, uint32_t pos, const uint8_t* src, uint32_t n) {
    uint32_t first = cap - pos < n ? cap - pos : n;
    std::memcpy(ring + pos, src, first);
    std::memcpy(ring, src + first, n - first);
    pos += n;
    return pos >= cap ? pos - cap : pos;
}

uint32_t ringGet(const uint8_t* ring, uint32_t cap, uint32_t pos, uint8_t* dst, uint32_t n) {
    uint32_t first = cap - pos < n ? cap - pos : n;
    std::memcpy(dst, ring + pos, first);
    std::memcpy(dst + first, ring, n - first);
    pos += n;
    return pos >= cap ? pos - cap : pos;
}

uint32_t freeSpace(uint32_t w, uint32_t r, uint32_t cap) { return w < r ? r - w : cap - w + r; }

DWORD waitTime(int32_t ms) { return ms < 0 ? INFINITE : static_cast<DWORD>(ms); }

}  // namespace

// ---- CFIFO ----

int32_t CFIFO::open(void* writeBuf, uint32_t writeSize, void* readBuf, uint32_t readSize,
                    CFifoNotify* notify) {
    if (writeSize < 9 || readSize < 9 || !writeBuf || !readBuf || !notify) return -3;
    auto* wb = static_cast<uint8_t*>(writeBuf);
    auto* rb = static_cast<uint8_t*>(readBuf);
    mWrite = CFifoWriteRing{0, wb + writeSize - 4, writeSize - 4, wb, notify};
    storeWord(mWrite.mpReadPos, 0);
    mRead = CFifoReadRing{0, rb + readSize - 4, 0, readSize - 4, rb, this};
    storeWord(mRead.mpReadPos, 0);
    mOpen = true;
    return 0;
}

int32_t CFIFO::close() {
    mOpen = false;
    return 0;
}

uint32_t CFIFO::write(const void* data, uint32_t n) {
    if (!data || !mWrite.mpBuf) return 0;
    uint32_t r = loadWord(mWrite.mpReadPos);
    uint32_t space = freeSpace(mWrite.mWritePos, r, mWrite.mCapacity);
    if (space <= 5 || n == 0 || n > space - 5) return 0;
    uint8_t len[4];
    storeWord(len, n);
    uint32_t w = ringPut(mWrite.mpBuf, mWrite.mCapacity, mWrite.mWritePos, len, 4);
    mWrite.mWritePos = ringPut(mWrite.mpBuf, mWrite.mCapacity, w, static_cast<const uint8_t*>(data), n);
    mWrite.mpNotify->notifyWritten(n + 4);
    return n;
}

void CFIFO::notifyWritten(uint32_t k) {
    if (k != 0 && mRead.mCapacity != 0) {
        mRead.mWritePos = (mRead.mWritePos + k) % mRead.mCapacity;
        ++mRead.mCount;
    }
    if (mRead.mpOwner) mRead.mpOwner->signalData();
}

uint32_t CFIFO::read(void* buffer, uint32_t max) {
    if (mRead.mCount == 0 || !mRead.mpBuf) return 0;
    const uint32_t cap = mRead.mCapacity;
    uint32_t r = loadWord(mRead.mpReadPos);
    uint8_t len[4];
    uint32_t data = ringGet(mRead.mpBuf, cap, r % cap, len, 4);
    uint32_t l = loadWord(len);
    // A length the writer never stores, or one the ring cannot hold, means
    // the ring is corrupt: start again empty.
    if (l == 0 || (l & 0x80000000u) || l > cap - 5) {
        mRead.mCount = 0;
        mRead.mWritePos = 0;
        storeWord(mRead.mpReadPos, 0);
        // When both rings share the one buffer the writer starts again too,
        // or its next messages would stand where the reader does not look.
        if (mWrite.mpBuf == mRead.mpBuf) mWrite.mWritePos = 0;
        std::printf("CFIFO reset the receive queue, msgSize = %d maxBytes = %d\n", static_cast<int>(l),
                    static_cast<int>(max));
        std::fflush(stdout);
        return 0;
    }
    if (l > max || !buffer) {
        storeWord(mRead.mpReadPos, (data + l) % cap);
        --mRead.mCount;
        std::printf("CFIFO dropped msg, msgSize = %d maxBytes = %d\n", static_cast<int>(l), static_cast<int>(max));
        std::fflush(stdout);
        return 0;
    }
    uint32_t next = ringGet(mRead.mpBuf, cap, data, static_cast<uint8_t*>(buffer), l);
    storeWord(mRead.mpReadPos, next);
    --mRead.mCount;
    return l;
}

// ---- CPLFifo ----

CPLFifo::CPLFifo() { create(nullptr); }

CPLFifo::CPLFifo(const char* name) { create(name ? name : ""); }

void CPLFifo::create(const char* name) {
    const bool named = name != nullptr;
    std::string base = named ? name : "";
    std::string semName = base.empty() ? "" : base + "Sem";
    std::string mutexName = base.empty() ? "" : base + "Mutex";
    mDataSem = CreateSemaphoreA(nullptr, 0, 65535, semName.empty() ? nullptr : semName.c_str());
    if (!mDataSem)
        std::printf(named ? "CPLFifo: cannot create the data-ready semaphore\n" : "bad semaphore creation\n");
    mMutex = CreateMutexA(nullptr, FALSE, mutexName.empty() ? nullptr : mutexName.c_str());
    if (!mMutex) std::printf("CPLFifo: cannot create the write semaphore\n");
}

CPLFifo::~CPLFifo() {
    close();
    if (mDataSem) CloseHandle(mDataSem);
    if (mMutex) CloseHandle(mMutex);
    delete[] mpBuffer;
    mpBuffer = nullptr;
}

void CPLFifo::signalData() {
    if (mDataSem) ReleaseSemaphore(mDataSem, 1, nullptr);
}

int32_t CPLFifo::open(int32_t size) {
    if (mOpened) close();
    if (size < 10) return -3;
    if (!mDataSem || !mMutex) return -2;
    auto* buf = new (std::nothrow) uint8_t[static_cast<uint32_t>(size)];
    if (!buf) return -2;
    if (WaitForSingleObject(mMutex, INFINITE) != WAIT_OBJECT_0) {
        delete[] buf;
        return -2;
    }
    mpBuffer = buf;
    mOpened = true;
    int32_t rc = CFIFO::open(buf, static_cast<uint32_t>(size), buf, static_cast<uint32_t>(size), this);
    ReleaseMutex(mMutex);
    return rc;
}

int32_t CPLFifo::close() {
    if (!mOpened) return 0;
    // Senders and receivers hold the mutex while they touch the buffer.
    bool locked = mMutex && WaitForSingleObject(mMutex, INFINITE) == WAIT_OBJECT_0;
    int32_t rc = CFIFO::close();
    mRead = CFifoReadRing{};
    mWrite = CFifoWriteRing{};
    delete[] mpBuffer;
    mpBuffer = nullptr;
    mOpened = false;
    if (locked) ReleaseMutex(mMutex);
    return rc;
}

int32_t CPLFifo::send(const void* data, uint32_t length) {
    if (!mMutex || WaitForSingleObject(mMutex, INFINITE) != WAIT_OBJECT_0) return 0;
    uint32_t stored = mOpen ? write(data, length) : 0;
    ReleaseMutex(mMutex);
    return static_cast<int32_t>(stored);
}

int32_t CPLFifo::receive(void* buffer, uint32_t max) {
    if (!mDataSem || WaitForSingleObject(mDataSem, mReceiveTimeoutMs.load(std::memory_order_relaxed)) != WAIT_OBJECT_0) return 0;
    if (!mMutex || WaitForSingleObject(mMutex, INFINITE) != WAIT_OBJECT_0) return 0;
    uint32_t l = mOpen ? read(buffer, max) : 0;
    ReleaseMutex(mMutex);
    return static_cast<int32_t>(l);
}

uint32_t CPLFifo::waiting() {
    if (!mMutex || WaitForSingleObject(mMutex, INFINITE) != WAIT_OBJECT_0) return 0;
    const uint32_t n = mOpen ? mRead.mCount : 0;
    ReleaseMutex(mMutex);
    return n;
}

void CPLFifo::drain() {
    if (!mMutex || WaitForSingleObject(mMutex, INFINITE) != WAIT_OBJECT_0) return;
    if (mOpen) {
        // The wake-ups of the dropped messages go with them; a receiver that
        // has taken one already finds nothing and answers 0.
        for (uint32_t n = mRead.mCount; n > 0 && mDataSem; --n) WaitForSingleObject(mDataSem, 0);
        mRead.mCount = 0;
        mRead.mWritePos = 0;
        mWrite.mWritePos = 0;
        storeWord(mRead.mpReadPos, 0);
    }
    ReleaseMutex(mMutex);
}

// ---- CISRFifo ----

namespace {

// Named kernel objects of one name are one object: each FIFO numbers its
// own, or a reader would take another FIFO's wake-up and block for ever.
std::string isrFifoObjectName(const char* base, uint32_t instance) {
    return std::string(base) + std::to_string(instance);
}

std::atomic<uint32_t> gIsrFifoInstances{0};

}  // namespace

CISRFifo::CISRFifo(uint32_t size)
    : mInstance(++gIsrFifoInstances),
      mMutex(CreateMutexA(nullptr, FALSE, isrFifoObjectName("CISRFifoMutex", mInstance).c_str())),
      mEvent(CreateEventA(nullptr, FALSE, FALSE, isrFifoObjectName("CISRFifoEvent", mInstance).c_str())),
      mpBuffer(new (std::nothrow) uint8_t[size ? size : 1]),
      mSize(mpBuffer ? size : 0) {}

CISRFifo::~CISRFifo() {
    if (mMutex) CloseHandle(mMutex);
    if (mEvent) CloseHandle(mEvent);
    delete[] mpBuffer;
}

int32_t CISRFifo::put(const void* data, uint32_t n) {
    if (!mEnabled.load(std::memory_order_acquire)) return -3;
    if (!data) return -2;
    uint32_t w = mWriteOffset.load(std::memory_order_relaxed);
    // Acquire: the consumer's copy out of the bytes we may overwrite is done.
    uint32_t r = mReadOffset.load(std::memory_order_acquire);
    uint64_t space = mSize ? freeSpace(w, r, mSize) : 0;
    if (uint64_t(n) + 5 > space) return -1;
    uint8_t len[4];
    storeWord(len, n);
    w = ringPut(mpBuffer, mSize, w, len, 4);
    w = ringPut(mpBuffer, mSize, w, static_cast<const uint8_t*>(data), n);
    // Release: the bytes are in place before the consumer sees the offset.
    mWriteOffset.store(w, std::memory_order_release);
    if (mEvent) SetEvent(mEvent);
    return 1;
}

int32_t CISRFifo::get(void* buffer, uint32_t max) {
    if (!mEnabled.load(std::memory_order_acquire)) return -3;
    if (!buffer) return -2;
    const int32_t timeout = mTimeoutMs.load();
    if (!hasData()) {
        if (timeout == 0) return 0;
        // A wake-up left over from a message read without waiting ends a
        // wait early; without a limit the reader waits again.
        do {
            if (!mEvent || WaitForSingleObject(mEvent, waitTime(timeout)) != WAIT_OBJECT_0) break;
        } while (timeout < 0 && !hasData());
        if (!hasData()) return 0;
    }
    if (!mMutex || WaitForSingleObject(mMutex, waitTime(timeout)) != WAIT_OBJECT_0) return -4;
    uint32_t r = mReadOffset.load(std::memory_order_relaxed);
    if (mWriteOffset.load(std::memory_order_acquire) == r) {
        ReleaseMutex(mMutex);
        return 0;
    }
    uint8_t len[4];
    uint32_t data = ringGet(mpBuffer, mSize, r, len, 4);
    uint32_t l = loadWord(len);
    if (l > max) {
        ReleaseMutex(mMutex);
        return -5;
    }
    uint32_t next = ringGet(mpBuffer, mSize, data, static_cast<uint8_t*>(buffer), l);
    mReadOffset.store(next, std::memory_order_release);
    // One signal may stand for several messages: pass it on to the next
    // reader while more wait.
    if (hasData() && mEvent) SetEvent(mEvent);
    ReleaseMutex(mMutex);
    return static_cast<int32_t>(l);
}
