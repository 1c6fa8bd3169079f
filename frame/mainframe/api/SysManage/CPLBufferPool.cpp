/*
 * Cuts one block of storage into equal elements and links them through their headers into a queue.
 * take() unlinks at the head and put() appends at the tail, each under its own lock, with an
 * atomic count of the elements out.
 */
#include "frame/mainframe/api/SysManage/CPLBufferPool.h"

#include <new>

CPLBufferPool::~CPLBufferPool() { delete[] mStorage; }

bool CPLBufferPool::create(uint32_t elementSize, uint32_t count) {
    if (mStorage && (elementSize != mElementSize || count != mCount)) return false;
    if (!mStorage) {
        // Elements are a multiple of 8 bytes so that every header is aligned.
        const uint32_t size = (elementSize + 7u) & ~7u;
        mStorage = new (std::nothrow) uint8_t[static_cast<size_t>(count) * (kHeaderRoom + size)];
        if (!mStorage) return false;
        mElementSize = size;
        mCount = count;
    }
    reset();
    return true;
}

void CPLBufferPool::reset() {
    // Needs both locks, because it rewrites both ends and every link.
    CSyncGuard tail(mTailLock, INFINITE);
    CSyncGuard head(mHeadLock, INFINITE);
    if (!mStorage || mCount == 0) return;
    mInUse = 0;
    for (uint32_t i = 0; i < mCount; ++i) {
        Header* h = new (at(i)) Header;
        h->pool = this;
        h->next.store(i + 1 < mCount ? at(i + 1) : nullptr);
    }
    mHead = at(0);
    mTail = at(mCount - 1);
}

uint8_t* CPLBufferPool::take() {
    CSyncGuard guard(mHeadLock, INFINITE);
    Header* h = mHead;
    Header* next = h ? h->next.load() : nullptr;
    // A head without a successor is the last free element and stays, so that put() has a tail to
    // link to. With 600 elements, the 600th take() in a row returns null.
    if (!next) return nullptr;
    mHead = next;
    ++mInUse;
    return reinterpret_cast<uint8_t*>(h) + kHeaderRoom;
}

void CPLBufferPool::put(Header* h) {
    CSyncGuard guard(mTailLock, INFINITE);
    h->next = nullptr;
    mTail->next = h;
    mTail = h;
    --mInUse;
}

void CPLBufferPool::giveBack(uint8_t* element) {
    if (!element) return;
    Header* h = reinterpret_cast<Header*>(element - kHeaderRoom);
    h->pool->put(h);
}
