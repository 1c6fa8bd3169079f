#include "hal/HalStatusWatcher.h"

#include <new>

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
