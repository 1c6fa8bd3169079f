// Any bytes as a panel's allocation request (event 1212) to the first
// suite's profile in a started tree: afterwards every entry's allocation is
// in the table (0 to 6), the pools match the entries and the counts match
// the pools.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/TempDrive.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItemsResources.h"
#include "nv/PIEventData.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteResourceAllocator.h"

namespace {
CSysResourceMgr* root = nullptr;
}

// The tree starts before the first input: under load its start alone could
// exceed the per-input timeout.
extern "C" void FuzzPrepare()
{
    makeTempDrive("allocation-event");
    root = new CSysResourceMgr();
    root->startSystem();
    // libFuzzer ends with exit(): the started tree's tasks must end before
    // the program's statics go (and before the drive folder goes).
    std::atexit([] {
        delete root;
        root = nullptr;
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSuiteProfile* profile = root->getSuiteProfile(0);
    CSuiteResourceAllocator& allocator = profile->getResourceAllocator();
    // Requests of up to 8 bytes each, one after another.
    for (size_t at = 0; at < size; at += 8) {
        CpiEventData event(CSuiteResourceAllocator::kEventAllocation, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0));
        event.setData(data + at, size - at < 8 ? size - at : 8);
        profile->enjoyEvent(&event);
    }
    size_t aux = 0;
    for (int n = 0; n < CSuiteResourceAllocator::kNumItems; ++n) {
        const CListItemSuiteResourceAllocation* item = allocator.item(n);
        if (item == nullptr || item->mAllocation > 6) __builtin_trap();
        if (item->mAllocation == 2 && item->mAcquired) ++aux;
    }
    if (allocator.auxTransitionCount() != aux) __builtin_trap();
    if (allocator.getAuxTransAvailable().get() > aux) __builtin_trap();
    if (allocator.getArcAvailable().get() > allocator.arcChannelCount()) __builtin_trap();
    return 0;
}
