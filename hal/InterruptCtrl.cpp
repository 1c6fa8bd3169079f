#include "hal/InterruptCtrl.h"

#include <cstdio>

CInterruptCtrl& CInterruptCtrl::instance() {
    // The field interrupt of the simulated frame: no line of its own yet.
    static CInterruptCtrl* ctrl = new CInterruptCtrl(0, 0);
    return *ctrl;
}

void CInterruptCtrl::getActivityLine(int& index, char* buffer, size_t size) const {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    std::lock_guard<std::mutex> g(mLock);
    if (index == 0) {
        std::snprintf(buffer, size, "IRQ: %d,              ist priority: %d\n", mIrq, mIstPriority);
        ++index;
    } else if (index == 1) {
        std::snprintf(buffer, size, "isrRunCount: %8ld,   istRunCount: %8ld\n", mIsrRunCount, mIstRunCount);
        ++index;
    } else if (index >= 2 && index - 2 < mNumHandlers) {
        const Handler& h = mHandlers[index - 2];
        std::snprintf(buffer, size, "   runCount: %8ld, skipCount: %8ld    %s\n", h.runCount, h.skipCount, h.name);
        ++index;
    } else {
        index = -1;
    }
}

int CInterruptCtrl::addHandler(const char* name) {
    std::lock_guard<std::mutex> g(mLock);
    if (mNumHandlers >= kMaxHandlers) return -1;
    mHandlers[mNumHandlers] = {name ? name : "", 0, 0};
    return mNumHandlers++;
}

void CInterruptCtrl::countHandler(int slot, bool skipped) {
    std::lock_guard<std::mutex> g(mLock);
    if (slot < 0 || slot >= mNumHandlers) return;
    if (skipped)
        ++mHandlers[slot].skipCount;
    else
        ++mHandlers[slot].runCount;
}
