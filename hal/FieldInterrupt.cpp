#include "hal/FieldInterrupt.h"

#include <new>

#include "frame/runtime/ReportLogTask.h"
#include "hal/MainHal.h"

std::atomic<CFieldInterrupt*> CFieldInterrupt::sInstance{nullptr};
std::atomic<uint32_t> CFieldInterrupt::sCurrentFieldCount{0};
bool CFieldInterrupt::sFailCreate = false;

CInterruptEvent::CInterruptEvent() { mEvent.create(true); }

CFieldInterrupt::CFieldInterrupt() : mHal(CMainHal::getInstance()) {}

bool CFieldInterrupt::create() {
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
    mHal = CMainHal::getInstance();
    const int result = CInterruptCtrl::SetIntHandler(kSource, &CFieldInterrupt::vbiHandler);
    if (result == 0) mEnabled = true;
    return result;
}

void CFieldInterrupt::disable() {
    if (mEnabled.exchange(false)) CInterruptCtrl::removeIntHandler(kSource);
    mEvent.reset();
}

// Runs on the interrupt service thread, which the destructor's removal of
// the handler waits for.
void CFieldInterrupt::vbiHandler() {
    if (CFieldInterrupt* fields = sInstance.load(std::memory_order_acquire)) fields->serviceRoutine();
}

void CFieldInterrupt::waitForField() {
    mEvent.wait(INFINITE);
    mEvent.reset();
}

void CFieldInterrupt::serviceRoutine() {
    CInterruptCtrl::maskSource(kSource);
    const uint32_t count = mFieldCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (getInstance() == this) sCurrentFieldCount.store(count, std::memory_order_relaxed);
    if (CMainHal* hal = mHal.load(std::memory_order_relaxed)) {
        if (count & 1u)
            hal->enableInterruptSource(6);
        else
            hal->disableInterruptSource(6);
    }
    if (!mBusy.load(std::memory_order_acquire))
        mEvent.set();
    else
        mOverrunCount.fetch_add(1, std::memory_order_relaxed);
    CInterruptCtrl::endOfInterrupt(kSource);
}
