// Inter-thread message queues: rings of u32-length-prefixed messages that
// are copied in and out by value.
//
// CFIFO    the ring base, no locking of its own; base of CPLFifo only.
// CPLFifo  the frame's inter-thread queue: any thread sends, any receives.
// CISRFifo filled by exactly one producer at interrupt level that never
//          blocks and takes no lock; consumers serialise on a mutex.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"

// The writer's notification to the reader that k bytes were written.
class CFifoNotify {
public:
    virtual ~CFifoNotify() = default;
    virtual void notifyWritten(uint32_t k) = 0;
};

class CFIFO;

struct CFifoReadRing {
    uint32_t mWritePos = 0;       // the writer's position as the reader knows it
    uint8_t* mpReadPos = nullptr; // shared read-position word (host order)
    uint32_t mCount = 0;          // messages waiting
    uint32_t mCapacity = 0;
    uint8_t* mpBuf = nullptr;
    CFIFO* mpOwner = nullptr;
};

struct CFifoWriteRing {
    uint32_t mWritePos = 0;
    uint8_t* mpReadPos = nullptr;
    uint32_t mCapacity = 0;
    uint8_t* mpBuf = nullptr;
    CFifoNotify* mpNotify = nullptr;
};

class CFIFO : public CFifoNotify {
public:
    CFIFO() = default;
    virtual void signalData() {}
    ~CFIFO() override = default;
    // Lays the write ring on the first buffer and the read ring on the
    // second; the last 4 bytes of each hold its read position. -3 when a
    // size is under 9 or a pointer is null, else 0.
    virtual int32_t open(void* writeBuf, uint32_t writeSize, void* readBuf, uint32_t readSize,
                         CFifoNotify* notify);
    virtual int32_t close();

    // Bytes stored, 0 when the message does not fit (one byte stays free).
    uint32_t write(const void* data, uint32_t n);
    // The message's length, 0 when none waits or it was dropped as longer
    // than max (printed) or the ring was reset on a corrupt length.
    uint32_t read(void* buffer, uint32_t max);
    void notifyWritten(uint32_t k) override;

    bool isOpen() const { return mOpen; }

    CFIFO(const CFIFO&) = delete;
    CFIFO& operator=(const CFIFO&) = delete;

protected:
    bool mOpen = false;
    CFifoReadRing mRead;
    CFifoWriteRing mWrite;
};

class CPLFifo : public CFIFO {
public:
    CPLFifo();
    // The semaphore is named name + "Sem", the mutex name + "Mutex".
    explicit CPLFifo(const char* name);
    ~CPLFifo() override;

    void signalData() override;
    // Closes first if open; -3 for a size under 10, -2 when a kernel object
    // is missing or the buffer cannot be had, else 0.
    int32_t open(int32_t size);
    int32_t close() override;
    // Bytes stored, 0 when not stored (full, closed or 0 bytes).
    int32_t send(const void* data, uint32_t length);
    // Waits up to the receive time-out for a message: its length or 0.
    int32_t receive(void* buffer, uint32_t max);
    // The receive time-out (0 at creation: no wait; INFINITE: no limit).
    void setReceiveTimeout(uint32_t ms) { mReceiveTimeoutMs.store(ms, std::memory_order_relaxed); }
    // Messages stored and not yet received.
    uint32_t waiting();
    // Drops every waiting message under the mutex, with their wake-ups: the
    // ring stays, so a receiver in progress never meets a closed queue.
    void drain();

private:
    using CFIFO::open;
    void create(const char* name);

    bool mOpened = false;
    // Set by one thread while another waits in receive.
    std::atomic<uint32_t> mReceiveTimeoutMs{0};
    HANDLE mDataSem = nullptr;
    HANDLE mMutex = nullptr;
    uint8_t* mpBuffer = nullptr;
};

class CISRFifo {
public:
    explicit CISRFifo(uint32_t size);
    ~CISRFifo();

    // Producer side: -3 disabled, -2 null data, -1 no room, 1 stored.
    int32_t put(const void* data, uint32_t n);
    // -3 disabled, -2 null buffer, 0 nothing, -4 mutex not obtained,
    // -5 buffer too small (the message stays at the head), else the length.
    int32_t get(void* buffer, uint32_t max);

    void enable(bool on) { mEnabled.store(on, std::memory_order_release); }
    // Answers the previous time-out; -1 waits without limit.
    int32_t setTimeout(int32_t ms) { return mTimeoutMs.exchange(ms); }
    bool hasData() const {
        return mWriteOffset.load(std::memory_order_acquire) != mReadOffset.load(std::memory_order_acquire);
    }
    // The number behind this FIFO's "CISRFifoMutex" and "CISRFifoEvent".
    uint32_t getInstance() const { return mInstance; }

    CISRFifo(const CISRFifo&) = delete;
    CISRFifo& operator=(const CISRFifo&) = delete;

private:
    std::atomic<bool> mEnabled{false};
    std::atomic<int32_t> mTimeoutMs{-1};
    uint32_t mInstance;
    HANDLE mMutex = nullptr;
    HANDLE mEvent = nullptr;
    uint8_t* mpBuffer = nullptr;
    uint32_t mSize = 0;
    std::atomic<uint32_t> mWriteOffset{0};  // written only by the producer
    std::atomic<uint32_t> mReadOffset{0};   // written only under the mutex
};
