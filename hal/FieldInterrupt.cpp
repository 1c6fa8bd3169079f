#include "hal/FieldInterrupt.h"

#include <new>

#include "frame/runtime/ReportLogTask.h"
#include "frame/runtime/Thread.h"
#include "hal/MainHal.h"
#include "nv/HiResTimer.h"

std::atomic<CFieldInterrupt*> CFieldInterrupt::sInstance{nullptr};
std::atomic<uint32_t> CFieldInterrupt::sCurrentFieldCount{0};
bool CFieldInterrupt::sFailCreate = false;
bool CFieldInterrupt::sTimerSource = true;

CInterruptEvent::CInterruptEvent() { mEvent.create(true); }

// The stand-in for the vertical-blanking interrupt: a thread that runs the
// service routine at absolute deadlines one field period apart, so that
// late wake-ups do not add up. The period follows the HAL's field rate.
class CFieldInterrupt::CFieldSource : public CThread {
public:
    explicit CFieldSource(CFieldInterrupt& owner) : CThread("VBI", kTaskPriorities[0], 0, kThreadStackSize), mOwner(owner) {
        mStop.create(true);
    }
    // The owner stops the thread first (disable).
    ~CFieldSource() override = default;

    // Asks the thread to end and waits up to kStopTimeoutMs for it to leave
    // run; false, reported, when it still runs.
    bool stop() {
        mStop.set();
        return joinOrReport(kStopTimeoutMs);
    }

    void run() override {
        const int64_t frequency = counterFrequency();
        int64_t deadline = CHiResTimer::now() + period(frequency);
        for (;;) {
            const int64_t now = CHiResTimer::now();
            if (now < deadline) {
                const int64_t ticksPerMs = frequency / 1000 > 0 ? frequency / 1000 : 1;
                const DWORD ms = static_cast<DWORD>((deadline - now + ticksPerMs - 1) / ticksPerMs);
                if (mStop.wait(ms)) return;
                continue;
            }
            if (mStop.wait(0)) return;
            mOwner.serviceRoutine();
            const int64_t step = period(frequency);
            deadline += step;
            // After a long stall (a stopped process) start afresh rather
            // than deliver a burst of stale fields.
            if (CHiResTimer::now() - deadline > kMaxLateFields * step) deadline = CHiResTimer::now() + step;
        }
    }

    static constexpr DWORD kStopTimeoutMs = 5000;

private:
    static constexpr int64_t kMaxLateFields = 50;

    static int64_t counterFrequency() {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }
    int64_t period(int64_t frequency) const {
        const uint32_t rate = mOwner.mHal ? mOwner.mHal->mCurrentFrameRate.load() : 60;
        return static_cast<int64_t>(static_cast<__int128>(fieldPeriodNs(rate)) * frequency / 1000000000);
    }

    CFieldInterrupt& mOwner;
    CEvent mStop;
};

CFieldInterrupt::CFieldInterrupt() : mHal(CMainHal::getInstance()) {}

bool CFieldInterrupt::create(int) {
    if (getInstance()) return false;
    CFieldInterrupt* made = sFailCreate ? nullptr : new (std::nothrow) CFieldInterrupt();
    if (!made) return false;
    sInstance.store(made, std::memory_order_release);
    // The log stamps its records with the field count from now on.
    CReportLogTask::setFieldCountSource(&CFieldInterrupt::currentFieldCount);
    return true;
}

CFieldInterrupt::~CFieldInterrupt() {
    CFieldInterrupt* self = this;
    sInstance.compare_exchange_strong(self, nullptr);
    disable();
}

int CFieldInterrupt::enable() {
    if (mEnabled) return -1;
    mHal = CMainHal::getInstance();
    mEnabled = true;
    if (!sTimerSource) return 0;
    mSource.reset(new (std::nothrow) CFieldSource(*this));
    if (mSource) mSource->start();
    return 0;
}

void CFieldInterrupt::disable() {
    if (mSource && !mSource->stop()) {
        // A stuck thread still uses its object: keep it.
        keepForStuckThread(std::shared_ptr<CFieldSource>(mSource.release()));
        mEnabled = false;
        return;
    }
    mSource.reset();
    mEnabled = false;
    mEvent.reset();
}

void CFieldInterrupt::waitForField() {
    mEvent.wait(INFINITE);
    mEvent.reset();
}

void CFieldInterrupt::serviceRoutine() {
    const uint32_t count = mFieldCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (getInstance() == this) sCurrentFieldCount.store(count, std::memory_order_relaxed);
    mTimeStamp.store(CHiResTimer::now(), std::memory_order_relaxed);
    if (mHal) {
        if (count & 1u)
            mHal->enableInterruptSource(6);
        else
            mHal->disableInterruptSource(6);
    }
    if (!mBusy.load(std::memory_order_acquire))
        mEvent.set();
    else
        mOverrunCount.fetch_add(1, std::memory_order_relaxed);
}
