// A partition's pending auto-transition source hold: while an auto
// transition runs with a temporary source on a bus, the hold remembers the
// source the bus is to come back to, and the partition's transition end
// finishes it before the background pair is exchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class CFrFeatureBus;
class CFrFeaturePartition;

class CAutoTransSourceHold {
public:
    // A hold for bus, which is to come back to source on its front side,
    // made partition's pending hold (in place of any earlier one).
    static std::shared_ptr<CAutoTransSourceHold> begin(CFrFeaturePartition& partition, CFrFeatureBus& bus,
                                                      uint16_t source);

    // The bus back on the remembered source, kept off the bus's link; the
    // hold then leaves its partition and forgets the bus. Only the first
    // call does anything.
    void finish();

    CFrFeatureBus* getBus() const;
    CFrFeaturePartition* getPartition() const;
    uint16_t getRememberedSource() const { return mSource; }

private:
    CAutoTransSourceHold(CFrFeaturePartition& partition, CFrFeatureBus& bus, uint16_t source)
        : mPartition(&partition), mBus(&bus), mSource(source)
    {
    }

    // The field task finishes while the thread that began it may still ask.
    mutable std::mutex mMutex;
    CFrFeaturePartition* mPartition;
    CFrFeatureBus* mBus;
    const uint16_t mSource;
};
