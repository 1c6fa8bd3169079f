#include "suite/SuiteResourceAllocator.h"

CConverterRecord* CSuiteResourceAllocator::assignConverter(uint16_t source, CConverterRecord* held, SideParam& side) {
    // No converter is free here: the held one goes back, the source goes
    // to the side as it is.
    releaseConverter(held);
    side.setCurrentConstrained(source);
    return nullptr;
}

void CSuiteResourceAllocator::releaseConverter(CConverterRecord* record) {
    if (record && record->mUses > 0) --record->mUses;
}

CAuxTransitionResource* CSuiteResourceAllocator::getTransitionResource(uint16_t) { return nullptr; }
