// A fixed set of equal elements handed out and given back through a free
// queue whose two ends have locks of their own, so that the task taking
// elements and the task giving them back never wait for each other. Each
// element carries an 8-byte-aligned header naming its pool, so whoever holds
// one gives it back without knowing the pool. The last free element always
// stays in the queue as its end: at most count - 1 are out at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "frame/runtime/SyncObjects.h"

class CPLBufferPool {
public:
    CPLBufferPool() = default;
    ~CPLBufferPool();

    // Storage for count elements of size bytes, once; false when it cannot
    // be had (or the pool already has storage of another shape). Resets.
    bool create(uint32_t elementSize, uint32_t count);
    bool hasStorage() const { return mStorage != nullptr; }
    // All elements free, in storage order. Nothing without storage.
    void reset();
    // An element's bytes, or null.
    uint8_t* take();
    // Gives an element (taken from any pool) back to its own pool.
    static void giveBack(uint8_t* element);

    uint32_t getInUse() const { return mInUse.load(); }
    uint32_t getElementSize() const { return mElementSize; }
    uint32_t getCount() const { return mCount; }

    CPLBufferPool(const CPLBufferPool&) = delete;
    CPLBufferPool& operator=(const CPLBufferPool&) = delete;

private:
    // next is written by the giving end while the taking end reads it
    // (when a single free element is both head and tail).
    struct Header {
        CPLBufferPool* pool;
        std::atomic<Header*> next;
    };
    static_assert(sizeof(Header) <= 16, "element header");
    static constexpr size_t kHeaderRoom = 16;

    Header* at(uint32_t index) const {
        return reinterpret_cast<Header*>(mStorage + static_cast<size_t>(index) * (kHeaderRoom + mElementSize));
    }
    void put(Header* h);

    uint8_t* mStorage = nullptr;
    Header* mHead = nullptr;
    Header* mTail = nullptr;
    uint32_t mElementSize = 0;
    uint32_t mCount = 0;
    std::atomic<uint32_t> mInUse{0};
    CSemaphore mTailLock{1, 1};
    CSemaphore mHeadLock{1, 1};
};
