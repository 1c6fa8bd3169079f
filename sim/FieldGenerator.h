// The video field timing of the CPU board: each field raises the vertical
// blanking interrupt and, while the reference is interlaced, toggles the
// genlock's field identity. Free running, fields come at the reference's
// rate (20 ms for 50 and 25 Hz, else 16.683335 ms) on absolute deadlines;
// stepped, each field is raised once the previous one was acknowledged.
// A free-running field that finds the one before still pending and the
// interrupt not enabled would change nothing but the field identity, so
// the clock sleeps until the interrupt is enabled or acknowledged, then
// accounts for the fields that passed and keeps its timing (a read of the
// field identity meanwhile sees the last raised field's).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace sim {

class CpuBoardControl;
class Genlock;

class FieldGenerator {
public:
    static constexpr int64_t kPeriod50Ns = 20000000;
    static constexpr int64_t kPeriod60Ns = 16683335;
    static constexpr int kStepTimeoutMs = 5000;

    FieldGenerator(CpuBoardControl& cpu, Genlock& genlock);
    ~FieldGenerator();

    void startFreeRunning();
    void stopFreeRunning();
    bool isFreeRunning() const;
    // Free running, asleep until someone takes the pending field.
    bool isIdle() const;

    // Raises n fields, each once the one before was acknowledged; answers
    // how many were acknowledged (fewer when one was not taken within the
    // time-out, say no handler is enabled).
    int step(int n, int timeoutMs = kStepTimeoutMs);
    uint32_t fieldsRaised() const { return mRaised.load(); }

    // The field period and scan of a reference format code.
    static int64_t periodNs(uint16_t referenceCode);
    static bool isInterlaced(uint16_t referenceCode);

private:
    using Clock = std::chrono::steady_clock;
    void raiseField();
    void raiseField(uint16_t referenceCode);
    void run();
    // The field before is pending and its interrupt disabled.
    bool untaken() const;
    // The interrupt was enabled or acknowledged.
    void serviced();

    CpuBoardControl& mCpu;
    Genlock& mGenlock;
    std::atomic<uint32_t> mRaised{0};
    mutable std::mutex mLock;
    std::condition_variable mWake;
    bool mQuit = false;
    bool mIdle = false;
    // When the pending field was first taken or enabled while idle.
    bool mTaken = false;
    Clock::time_point mTakenAt;
    std::thread mThread;
};

}  // namespace sim
