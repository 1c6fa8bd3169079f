#include "sim/FieldGenerator.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include "sim/CpuBoard.h"
#include "sim/Genlock.h"

namespace sim {

namespace {
// Reference codes of 50 and 25 Hz, and of interlaced formats.
constexpr uint16_t kFiftyHertzCodes = (1u << 1) | (1u << 3) | (1u << 6) | (1u << 7);
constexpr uint16_t kInterlacedCodes = (1u << 0) | (1u << 1) | (1u << 4) | (1u << 6);
constexpr int kMaxLateFields = 50;

// The free-running generators. Models often live for the program (never
// destroyed); their field threads must not run on into the destruction of
// the static objects they read (the settings) when a program returns from
// main, so the first start stops them all at exit. Never destroyed either.
std::mutex& runningLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::set<FieldGenerator*>& running() {
    static auto* generators = new std::set<FieldGenerator*>;
    return *generators;
}
void stopAllAtExit() {
    std::vector<FieldGenerator*> all;
    {
        std::lock_guard<std::mutex> g(runningLock());
        all.assign(running().begin(), running().end());
    }
    for (FieldGenerator* generator : all) generator->stopFreeRunning();
}
}  // namespace

FieldGenerator::FieldGenerator(CpuBoardControl& cpu, Genlock& genlock) : mCpu(cpu), mGenlock(genlock) {}

FieldGenerator::~FieldGenerator() { stopFreeRunning(); }

int64_t FieldGenerator::periodNs(uint16_t referenceCode) {
    return referenceCode < 16 && (kFiftyHertzCodes >> referenceCode & 1) ? kPeriod50Ns : kPeriod60Ns;
}

bool FieldGenerator::isInterlaced(uint16_t referenceCode) {
    return referenceCode < 16 && (kInterlacedCodes >> referenceCode & 1);
}

void FieldGenerator::raiseField() { raiseField(static_cast<uint16_t>(mGenlock.read(Genlock::kReferenceCode, 16))); }

void FieldGenerator::raiseField(uint16_t referenceCode) {
    mGenlock.nextField(isInterlaced(referenceCode));
    mRaised.fetch_add(1);
    mCpu.raiseInterrupt(CpuBoardControl::kVbi);
}

int FieldGenerator::step(int n, int timeoutMs) {
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        if (!mCpu.waitNotPending(CpuBoardControl::kVbi, timeoutMs)) break;
        raiseField();
        if (!mCpu.waitNotPending(CpuBoardControl::kVbi, timeoutMs)) break;
        ++taken;
    }
    return taken;
}

void FieldGenerator::startFreeRunning() {
    {
        std::lock_guard<std::mutex> g(runningLock());
        static const bool registered = std::atexit(stopAllAtExit) == 0;
        (void)registered;
        running().insert(this);
    }
    mCpu.setInterruptServiced([this] { serviced(); });
    std::lock_guard<std::mutex> g(mLock);
    if (mThread.joinable()) return;
    mQuit = false;
    mThread = std::thread([this] { run(); });
}

void FieldGenerator::stopFreeRunning() {
    {
        std::lock_guard<std::mutex> g(runningLock());
        running().erase(this);
    }
    mCpu.setInterruptServiced(nullptr);
    std::thread thread;
    {
        std::lock_guard<std::mutex> g(mLock);
        mQuit = true;
        thread = std::move(mThread);
    }
    mWake.notify_all();
    if (thread.joinable()) thread.join();
}

bool FieldGenerator::isFreeRunning() const {
    std::lock_guard<std::mutex> g(mLock);
    return mThread.joinable();
}

bool FieldGenerator::isIdle() const {
    std::lock_guard<std::mutex> g(mLock);
    return mIdle;
}

bool FieldGenerator::untaken() const {
    return (mCpu.pendingInterrupts() & CpuBoardControl::kVbi) && !(mCpu.enabledInterrupts() & CpuBoardControl::kVbi);
}

void FieldGenerator::serviced() {
    {
        std::lock_guard<std::mutex> g(mLock);
        if (!mIdle || mTaken || untaken()) return;
        mTaken = true;
        mTakenAt = Clock::now();
    }
    mWake.notify_all();
}

void FieldGenerator::run() {
    auto referenceCode = [&] { return static_cast<uint16_t>(mGenlock.read(Genlock::kReferenceCode, 16)); };
    Clock::time_point deadline = Clock::now() + std::chrono::nanoseconds(periodNs(referenceCode()));
    std::unique_lock<std::mutex> lk(mLock);
    for (;;) {
        if (mWake.wait_until(lk, deadline, [&] { return mQuit; })) return;
        if (untaken()) {
            // This field and every one until the pending one is taken find
            // it still pending: none raises anything, so none wakes us.
            mIdle = true;
            mTaken = false;
            mWake.wait(lk, [&] { return mQuit || mTaken; });
            mIdle = false;
            if (mQuit) return;
            const Clock::time_point takenAt = mTakenAt;
            lk.unlock();
            const uint16_t code = referenceCode();
            const auto step = std::chrono::nanoseconds(periodNs(code));
            const int64_t passed = (takenAt - deadline) / step + 1;
            mRaised.fetch_add(static_cast<uint32_t>(passed));
            if (passed % 2 || !isInterlaced(code)) mGenlock.nextField(isInterlaced(code));
            deadline += passed * step;
            lk.lock();
            continue;
        }
        lk.unlock();
        const uint16_t code = referenceCode();
        raiseField(code);
        const auto step = std::chrono::nanoseconds(periodNs(code));
        deadline += step;
        // After a long stall (a stopped process) start afresh rather than
        // raise a burst of stale fields.
        if (Clock::now() - deadline > kMaxLateFields * step) deadline = Clock::now() + step;
        lk.lock();
    }
}

}  // namespace sim
