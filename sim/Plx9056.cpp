/*
 * Models the bridge's registers as a byte array and runs descriptor chains on a worker thread. A
 * register write that starts the channel marks it busy and wakes the worker, which copies the
 * blocks from host memory to the bus, sets done and reports the interrupt change. mLock guards the
 * registers, flags, counters and log, but is released around a chain and around the interrupt
 * callback, because both lead to code that takes it again. The thread is created with the first
 * chain and joined by the destructor.
 */
#include "sim/Plx9056.h"

#include <chrono>
#include <cstring>

#include "platform/hwio.h"

// Words read from host RAM are assembled low byte first.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the host is little-endian");

namespace sim {

namespace {
constexpr uint8_t kCsrEnable = 1u << 0;
constexpr uint8_t kCsrStart = 1u << 1;
constexpr uint8_t kCsrAbort = 1u << 2;
constexpr uint8_t kCsrClearInterrupt = 1u << 3;
constexpr uint8_t kCsrDone = 1u << 4;
constexpr uint32_t kModeDoneInterrupt = 1u << 10;
constexpr uint32_t kIntcsrDma0Active = 1u << 21;
constexpr uint32_t kIntcsrDma1Active = 1u << 22;
constexpr uint32_t kIntcsrPciInterrupt = 1u << 8;
constexpr uint32_t kIntcsrDma0Enable = 1u << 18;
constexpr uint32_t kIntcsrDma1Enable = 1u << 19;
constexpr uint32_t kNextEndOfChain = 1u << 1;
constexpr int kMaxDescriptors = 4096;  // a looped chain ends here
}  // namespace

Plx9056::Plx9056(SimBus& bus) : PciFunction(kVendor, kDevice, kClass), mBus(bus) {
    // The bases start at 0, which decode treats as unassigned, so the registers answer in memory
    // only after configuration has written a base and enabled memory decoding.
    defineBar(0, kRegisterBytes, false, 0, this);
    defineBar(1, 0x100, true, 0);
    defineBar(2, 0x100000, false, 0);
    defineBar(3, 0x1000000, false, 0);
    configWrite(0x3C, 8, kIrq);
    // Idle channels report done, so a program that polls before its first transfer does not wait.
    mRegs[kDmaCsr0] = kCsrDone;
    mRegs[kDmaCsr0 + 1] = kCsrDone;
}

Plx9056::~Plx9056() {
    {
        std::lock_guard<std::mutex> g(mLock);
        // Set under the lock, so that the worker cannot miss it between testing its condition and
        // going to sleep. A chain already running is finished before the join returns.
        mQuit = true;
    }
    mChanged.notify_all();
    if (mWorker.joinable()) mWorker.join();
}

uint32_t Plx9056::reg(uint32_t offset) const {
    std::lock_guard<std::mutex> g(mLock);
    uint32_t v = 0;
    // The mask rounds down to a dword and wraps the offset into the register block: 0x26A becomes
    // 0x068.
    std::memcpy(&v, mRegs + (offset & (kRegisterBytes - 4)), 4);
    return v;
}

uint32_t Plx9056::read(uint32_t offset, int width) {
    std::lock_guard<std::mutex> g(mLock);
    uint32_t v = 0;
    int bytes = width / 8;
    if (offset + bytes > kRegisterBytes) return 0xFFFFFFFFu;
    std::memcpy(&v, mRegs + offset, bytes);
    return v;
}

void Plx9056::write(uint32_t offset, int width, uint32_t value) {
    std::unique_lock<std::mutex> lock(mLock);
    int bytes = width / 8;
    if (offset + bytes > kRegisterBytes) return;
    bool csr0 = offset <= kDmaCsr0 && kDmaCsr0 < offset + bytes;
    // Any overlap counts, so a 16-bit write at 0x6A, the upper half of the register, is noticed as
    // well.
    const bool intcsr = offset < kIntcsr + 4 && kIntcsr < offset + bytes;
    // Kept because the copy below overwrites the done bit, which a program must not be able to
    // change.
    uint8_t oldCsr = mRegs[kDmaCsr0];
    std::memcpy(mRegs + offset, &value, bytes);
    if (!csr0) {
        if (intcsr) {
            lock.unlock();
            interruptChanged();
        }
        return;
    }
    uint8_t csr = mRegs[kDmaCsr0];
    // Done is status; start and clear-interrupt act and do not stay.
    mRegs[kDmaCsr0] = static_cast<uint8_t>((csr & 0x0D & ~kCsrClearInterrupt) | (oldCsr & kCsrDone));
    if (csr & kCsrClearInterrupt) {
        uint32_t intcsr;
        std::memcpy(&intcsr, mRegs + kIntcsr, 4);
        intcsr &= ~kIntcsrDma0Active;
        std::memcpy(mRegs + kIntcsr, &intcsr, 4);
    }
    // A start is ignored while a chain is pending or running, or when abort is written with it.
    if ((csr & (kCsrEnable | kCsrStart | kCsrAbort)) == (kCsrEnable | kCsrStart) && !mBusy) startChain(lock);
    lock.unlock();
    if ((csr & kCsrClearInterrupt) || intcsr) interruptChanged();
}

bool Plx9056::interruptAsks() const {
    std::lock_guard<std::mutex> g(mLock);
    uint32_t v;
    std::memcpy(&v, mRegs + kIntcsr, 4);
    if (!(v & kIntcsrPciInterrupt)) return false;
    // For example, 0x00240100 has bits 8, 18 and 21 set and asks for channel 0; without bit 8
    // neither channel can.
    return ((v & kIntcsrDma0Enable) && (v & kIntcsrDma0Active)) || ((v & kIntcsrDma1Enable) && (v & kIntcsrDma1Active));
}

void Plx9056::interruptChanged() {
    if (mInterruptChanged) mInterruptChanged();
}

// Runs with mLock held by the caller. Done is cleared before the starting write returns, so a poll
// right after it cannot see the previous chain's completion.
void Plx9056::startChain(std::unique_lock<std::mutex>&) {
    mBusy = true;
    mPending = true;
    mRegs[kDmaCsr0] = static_cast<uint8_t>(mRegs[kDmaCsr0] & ~kCsrDone);
    if (!mWorker.joinable()) mWorker = std::thread([this] { workerLoop(); });
    mChanged.notify_all();
}

void Plx9056::workerLoop() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        // A stalled start stays pending here, and setStalled wakes the worker to test again.
        mChanged.wait(lock, [&] { return mQuit || (mPending && !mStalled); });
        if (mQuit) return;
        if (mDelayMs > 0) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(mDelayMs);
            // Only quitting cuts the delay short; other notifications go back to waiting. The lock
            // is free meanwhile, so registers stay accessible.
            mChanged.wait_until(lock, until, [&] { return mQuit; });
            if (mQuit) return;
        }
        mPending = false;
        mLog.clear();  // keeps its capacity: a chain per field allocates nothing
        uint32_t first;
        std::memcpy(&first, mRegs + kDmaDpr0, 4);
        lock.unlock();
        // The low four bits of the pointer are not part of the address, as descriptors lie on
        // 16-byte boundaries.
        runChain(first & ~0xFu);
        lock.lock();
        // Reached after a faulted chain too: it also ends as done, raises the interrupt if enabled
        // and counts as run.
        mBusy = false;
        mRegs[kDmaCsr0] = static_cast<uint8_t>(mRegs[kDmaCsr0] | kCsrDone);
        uint32_t mode, intcsr;
        std::memcpy(&mode, mRegs + kDmaMode0, 4);
        std::memcpy(&intcsr, mRegs + kIntcsr, 4);
        if (mode & kModeDoneInterrupt) intcsr |= kIntcsrDma0Active;
        std::memcpy(mRegs + kIntcsr, &intcsr, 4);
        lock.unlock();
        interruptChanged();
        lock.lock();
        // Counted once the interrupt line shows the completion: a waiter for
        // the chain may look at the line next.
        ++mChains;
        mChanged.notify_all();
    }
}

// Called without mLock, which it takes only for the log and the fault count. The four descriptor
// words are source address, local address, byte count and next pointer.
void Plx9056::runChain(uint32_t address) {
    for (int n = 0; n < kMaxDescriptors; ++n) {
        const void* d = hw::hostPointer(address, 16);
        if (!d) {
            std::lock_guard<std::mutex> g(mLock);
            ++mFaults;
            return;
        }
        uint32_t w[4];
        std::memcpy(w, d, sizeof w);
        const void* src = hw::hostPointer(w[0], w[2]);
        {
            std::lock_guard<std::mutex> g(mLock);
            // Logged before the source is checked, so a chain stopped by a bad block has that
            // block's descriptor as its last entry.
            mLog.push_back({address, w[0], w[1], w[2], w[3]});
            if (!src) ++mFaults;
        }
        if (!src) return;
        const auto* bytes = static_cast<const uint8_t*>(src);
        // The engine reads the host's RAM a word at a time while the program
        // goes on editing its images (the relay and GPI words among them),
        // as the bus does: each word is read whole.
        for (uint32_t i = 0; i + 1 < w[2]; i += 2) {
            const uint8_t* at = bytes + i;
            const uint32_t word =
                reinterpret_cast<uintptr_t>(at) % 2 == 0
                    ? __atomic_load_n(reinterpret_cast<const uint16_t*>(at), __ATOMIC_RELAXED)
                    : static_cast<uint32_t>(__atomic_load_n(at, __ATOMIC_RELAXED) |
                                            (__atomic_load_n(at + 1, __ATOMIC_RELAXED) << 8));
            mBus.write(w[1] + i, 16, word);
        }
        // Tested after the copy, so the descriptor that carries the end mark still has its block
        // transferred.
        if (w[3] & kNextEndOfChain) return;
        address = w[3] & ~0xFu;
    }
}

void Plx9056::setStalled(bool stalled) {
    {
        std::lock_guard<std::mutex> g(mLock);
        mStalled = stalled;
    }
    mChanged.notify_all();
}

void Plx9056::setDelayMs(int ms) {
    std::lock_guard<std::mutex> g(mLock);
    mDelayMs = ms;
}

int Plx9056::chainsRun() const {
    std::lock_guard<std::mutex> g(mLock);
    return mChains;
}

std::vector<Plx9056::Run> Plx9056::chainLog() const {
    std::lock_guard<std::mutex> g(mLock);
    return mLog;
}

int Plx9056::faults() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFaults;
}

void Plx9056::clearChainLog() {
    std::lock_guard<std::mutex> g(mLock);
    mLog.clear();
}

bool Plx9056::waitForChains(int n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mLock);
    // Both conditions are needed: mBusy drops before the interrupt callback and the count rises
    // after it, while a newer chain may already have made the channel busy again. On timeout the
    // result is false unless both hold by then.
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mChains >= n && !mBusy; });
}

}  // namespace sim
