// One of the three still-store channel pairs: its input bus (tier 1) and
// its two outputs (tiers 3 and 4) with the record item they show in E2E.
#pragma once

#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ObjMap.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/FrFeatureImageStoreOutput.h"

class CFrFeatureAuxVVKBus;

class CFrFeatureImageStoreChannelPair : public CFrFeatureBase {
public:
    // links: the outputs' (null for the tree's).
    CFrFeatureImageStoreChannelPair(const CDeviceID& did, const CFrameID& fid, int pairIndex, int firstChannel,
                                    int secondChannel, CImageStoreOutputLinks* links = nullptr);
    ~CFrFeatureImageStoreChannelPair() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration; suite assignment, release and the IOC-ready notice go
    // to output 1, then output 2.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The per-field routine, until the pair has its record input and
    // video-key mode: each output steps with input field 0 and writes its
    // channel's layer record of the link (channels 2p and 2p + 1), key fill
    // off. An output that a panel holds at that moment sits the field out.
    void fieldRoutine();
    int getPairIndex() const { return mPairIndex; }
    int getFirstChannel() const { return mFirstChannel; }
    int getSecondChannel() const { return mSecondChannel; }
    // The pair's still-store aux bus (tier 1 below the pair); null when it
    // could not be made.
    CFrFeatureAuxVVKBus* getStillStoreBus() const { return mStillStoreBus.get(); }
    // What tally reads of the pair: the input bus's fill and key sources (0
    // without the bus), and the record input's and first output's state.
    // The pair has no record input yet: it records nothing and captures no
    // key.
    uint16_t getInputBusFillSource() const;
    uint16_t getInputBusKeySource() const;
    bool isRecording() const { return false; }
    bool isCapturingKey() const { return false; }
    bool isGrabbing() const { return false; }
    bool isVideoKeyMode() const { return mOutput1.isVideoKeyMode(); }
    // Output 1 or 2.
    CFrFeatureImageStoreOutput& getOutput(int output) { return output == 2 ? mOutput2 : mOutput1; }
    CListItemImage& getSharedImageItem() { return mSharedItem; }
    ObjMap& getRegistry() { return mRegistry; }

private:
    int mPairIndex;
    int mFirstChannel;
    int mSecondChannel;
    ObjMap mRegistry;
    CListItemImage mSharedItem;
    CFrFeatureImageStoreOutput mOutput1;
    CFrFeatureImageStoreOutput mOutput2;
    std::unique_ptr<CFrFeatureAuxVVKBus> mStillStoreBus;
    // 0 the pair, 1 the input bus, 2 the input (none yet), 3 and 4 the
    // outputs.
    static constexpr uint16_t kNumChildTiers = 5;
    CIOCMailBox* mChildren[kNumChildTiers] = {};
};
