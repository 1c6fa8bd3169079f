/*
 * Ties a hold to its bus and partition until finish() detaches both and sends the bus back to its
 * source.
 */
#include "features/me/AutoTransSourceHold.h"

#include "features/me/FrFeatureBus.h"
#include "features/me/FrFeaturePartition.h"

std::shared_ptr<CAutoTransSourceHold> CAutoTransSourceHold::begin(CFrFeaturePartition& partition,
                                                                  CFrFeatureBus& bus, uint16_t source)
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<CAutoTransSourceHold> hold(new CAutoTransSourceHold(partition, bus, source));
    partition.setPendingSourceHold(hold);
    return hold;
}

void CAutoTransSourceHold::finish()
{
    CFrFeaturePartition* partition;
    CFrFeatureBus* bus;
    {
        // Both pointers are taken and cleared under the lock, so a second call finds null; the
        // calls below run after it is released.
        std::lock_guard<std::mutex> lock(mMutex);
        partition = mPartition;
        bus = mBus;
        mPartition = nullptr;
        mBus = nullptr;
    }
    // Raw: the remembered source unchanged, as a counted change. Off the
    // link: the end of a hold moves its own bus only.
    if (bus) bus->selectFrontSource(mSource, true, true);
    if (partition) partition->releasePendingSourceHold(this);
}

CFrFeatureBus* CAutoTransSourceHold::getBus() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBus;
}

CFrFeaturePartition* CAutoTransSourceHold::getPartition() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPartition;
}
