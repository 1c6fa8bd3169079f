// The suite's resource allocator, as far as the crosspoint buses use it:
// the aspect converters that carry a source whose aspect differs from the
// system's, and the transition resources with which an aux bus that feeds
// an output changes source as a transition. The suite profile owns one.
//
// No converter or transition resource is configured yet: the allocator
// hands none out, so a source that needs a conversion goes to the bus
// unconverted and every change is a cut. Tests put their own in.
#pragma once

#include <atomic>
#include <cstdint>

#include "emem/RegParamTemplates.h"

class CXptBus;

// One converter: the source it converts, the source under which its output
// appears, and how many buses use it.
struct CConverterRecord {
    uint16_t mSource = 0;
    uint16_t mOutputSource = 0;
    int mUses = 0;
};

class CAuxTransitionResource {
public:
    virtual ~CAuxTransitionResource() = default;
    // Runs the change of the bus's side from the old to the new source as
    // a transition of the type; the new source is on the bus when it ends.
    virtual void startTransition(uint16_t oldSource, uint16_t newSource, CXptBus* bus, uint16_t type,
                                 bool front) = 0;
};

class CSuiteResourceAllocator {
public:
    using SideParam = CRegParamBaseTemplate<uint16_t>;

    virtual ~CSuiteResourceAllocator() = default;
    // A converter for the source: a held record used by this bus alone is
    // re-pointed and kept (the side keeps showing its output); otherwise
    // the held one is released, a free one taken and the side set, through
    // its limit step, to its output, or to the source when none is free.
    virtual CConverterRecord* assignConverter(uint16_t source, CConverterRecord* held, SideParam& side);
    // One use less of the record.
    virtual void releaseConverter(CConverterRecord* record);
    // A free transition resource for the type, marked busy; none here.
    virtual CAuxTransitionResource* getTransitionResource(uint16_t type);

    // The issue cycle's recomputation of the allocation status from the
    // desired resources. No desired resources are kept yet: it only counts
    // the refreshes.
    void refreshStatus() { mStatusRefreshes.fetch_add(1, std::memory_order_relaxed); }
    uint32_t getStatusRefreshes() const { return mStatusRefreshes.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> mStatusRefreshes{0};
};
