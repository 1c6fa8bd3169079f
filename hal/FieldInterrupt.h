// The video field interrupt, as far as the frame runtime reads it: the
// number of fields since it started.
#pragma once

#include <atomic>
#include <cstdint>

class CFieldInterrupt {
public:
    // The singleton; null until the field interrupt has been set up.
    static CFieldInterrupt* getInstance() { return sInstance.load(std::memory_order_acquire); }

    virtual ~CFieldInterrupt() = default;
    uint32_t getFieldCount() const { return mFieldCount.load(std::memory_order_relaxed); }

protected:
    CFieldInterrupt() = default;
    static std::atomic<CFieldInterrupt*> sInstance;
    std::atomic<uint32_t> mFieldCount{0};
};
