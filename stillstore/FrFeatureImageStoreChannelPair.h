// One of the three still-store channel pairs.
#pragma once

#include "api/cpi/FrFeature.h"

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

private:
    int mPairIndex;
    int mFirstChannel;
    int mSecondChannel;
};
