/*
 * Keeps one watcher for the process and finds the newly set bits of the HAL status word by
 * comparing each reading with the one before.
 */
#include "hal/HalStatusWatcher.h"

#include <new>

#include "hal/MainHal.h"

bool CHalStatusWatcher::sFailCreate = false;

namespace {

CHalStatusWatcher* sWatcher = nullptr;

}  // namespace

bool CHalStatusWatcher::create() {
    if (sWatcher || sFailCreate) return false;
    sWatcher = new (std::nothrow) CHalStatusWatcher();
    return sWatcher != nullptr;
}

CHalStatusWatcher* CHalStatusWatcher::instance() { return sWatcher; }

void CHalStatusWatcher::destroy() {
    delete sWatcher;
    sWatcher = nullptr;
}

uint32_t CHalStatusWatcher::checkForNewBits() {
    CMainHal* hal = CMainHal::getInstance();
    // Without a HAL mPrevious keeps its value, so the next real reading is compared with the last
    // real one.
    if (!hal) return 0;
    const uint32_t word = hal->getStatusWord();
    // With mPrevious 0x5 and a word of 0x6 only bit 1 is new: 0x6 & ~0x5 gives 0x2.
    const uint32_t rising = word & ~mPrevious;
    mPrevious = word;
    return rising;
}
