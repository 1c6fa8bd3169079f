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
    // What tally reads of the pair: the input bus's fill and key sources (0
    // without the bus), and the record input's and first output's state.
    // The pair has no record input or outputs yet: it records nothing,
    // captures no key and plays in no video-key mode.
    uint16_t getInputBusFillSource() const;
    uint16_t getInputBusKeySource() const;
    bool isRecording() const { return false; }
    bool isCapturingKey() const { return false; }
    bool isGrabbing() const { return false; }
    bool isVideoKeyMode() const { return false; }

private:
    int mPairIndex;
    int mFirstChannel;
    int mSecondChannel;
    ObjMap mRegistry;
    std::unique_ptr<CFrFeatureAuxVVKBus> mStillStoreBus;
    CIOCMailBox* mChildren[2] = {};
};
