// One of the three still-store channel pairs.
#pragma once

#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ObjMap.h"

class CFrFeatureAuxVVKBus;

class CFrFeatureImageStoreChannelPair : public CFrFeatureBase {
public:
    CFrFeatureImageStoreChannelPair(const CDeviceID& did, const CFrameID& fid, int pairIndex, int firstChannel,
                                    int secondChannel);
    ~CFrFeatureImageStoreChannelPair() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The per-field routine.
    void fieldRoutine() {}
    int getPairIndex() const { return mPairIndex; }
    int getFirstChannel() const { return mFirstChannel; }
    int getSecondChannel() const { return mSecondChannel; }
    // The pair's still-store aux bus (tier 1 below the pair); null when it
    // could not be made.
    CFrFeatureAuxVVKBus* getStillStoreBus() const { return mStillStoreBus.get(); }

private:
    int mPairIndex;
    int mFirstChannel;
    int mSecondChannel;
    ObjMap mRegistry;
    std::unique_ptr<CFrFeatureAuxVVKBus> mStillStoreBus;
    CIOCMailBox* mChildren[2] = {};
};
