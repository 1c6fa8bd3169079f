// One of the three still-store channel pairs: a record input with its input
// bus and two playback outputs, with the record item they share. Pair p
// (store n = p + 1) plays channels 2p (output 1) and 2p + 1 (output 2) and
// records on input n. The pair routes messages to its children (tier 1 the
// input bus, 2 the input, 3 and 4 the outputs), moves them between suites,
// answers the pair's own events (video-key mode and key offset), and once a
// field couples them: which output shows the input (E2E), the input's grab
// and monitor step and its record of the image-store link, the outputs'
// steps and layer records, and channel B slaved to channel A in video-key
// mode.
//
// Threads: the field update runs on the field task; messages and events on
// the panel scheduler (and NV messages on the file tasks). The pair keeps no
// lock over its children: the input's request word and the parameters are
// the hand-over. The field takes both outputs' item locks only when free;
// while a panel holds one, the outputs sit the field out and only the input
// steps. The route map has a lock of its own, never held while a message is
// delivered.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/ObjMap.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/FrFeatureImageStoreInput.h"
#include "stillstore/FrFeatureImageStoreOutput.h"
#include "stillstore/ImageStoreMachine.h"

class CImageStoreInputRecord;
class CImageStoreLayerRecord;
class CImageStoreTovelBack;

// The key configuration of a switcher source as the pair keeps its
// channel A's key linked to channel B; the tree's by default.
class CImageStorePairLinks {
public:
    virtual ~CImageStorePairLinks() = default;
    // Source 1 to 146: its key input and whether it has a key type; false
    // without such a source.
    virtual bool sourceKey(uint16_t source, uint16_t& keyInput, bool& keyed) = 0;
    // keyed: key type 2, else 0.
    virtual void setSourceKey(uint16_t source, uint16_t keyInput, bool keyed) = 0;

    static CImageStorePairLinks& resources();
};

class CFrFeatureImageStoreChannelPair : public CFrFeatureXmlContainer {
public:
    static constexpr uint16_t kInputBusTier = 1, kInputTier = 2, kOutput1Tier = 3, kOutput2Tier = 4;
    static constexpr uint32_t kInputBusNumber = 46;
    // Events to the pair.
    static constexpr uint16_t kEventVideoKeyOn = 1277, kEventVideoKeyOff = 1278, kEventSetKeyOffset = 1280,
                              kEventAddKeyOffset = 1281, kEventFirstRecorder = 1292, kEventLastRecorder = 1295;
    // The first switcher source of the store's channels (channel k is
    // 140 + k) and the first key source of them (102 + k).
    static constexpr uint16_t kChannelSourceBase = 140, kChannelKeySourceBase = 102;

    // did: kDIDStillStore n; fid: tier 10 + p under the root. The links are
    // null for the tree's.
    CFrFeatureImageStoreChannelPair(const CDeviceID& did, const CFrameID& fid, int pairIndex, int firstChannel,
                                    int secondChannel, CImageStoreOutputLinks* links = nullptr,
                                    CImageStoreInputLinks* inputLinks = nullptr,
                                    CImageStorePairLinks* pairLinks = nullptr);
    ~CFrFeatureImageStoreChannelPair() override;
    CFrFeatureImageStoreChannelPair(const CFrFeatureImageStoreChannelPair&) = delete;
    CFrFeatureImageStoreChannelPair& operator=(const CFrFeatureImageStoreChannelPair&) = delete;

    // Tiers 1 to 4 to the children; a registration a child accepts is
    // recorded in the route map and answered 10.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1, 3 to 8, 17, 18, 20; any other type goes to the child that the
    // route map holds for the target, else "::processMsg() called with
    // un-supported '<op>' optype." and 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Events 1277, 1278, 1280, 1281; 1292 to 1295 to the cache-back
    // recorder; others are ignored.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;

    // The per-field update, on the link's records of the pair.
    void fieldUpdate();
    // The same on the given records (input record, layer records A and B).
    void fieldUpdate(CImageStoreInputRecord& input, CImageStoreLayerRecord& layerA, CImageStoreLayerRecord& layerB);

    int getPairIndex() const { return mPairIndex; }
    int getFirstChannel() const { return int(mChannelA); }
    int getSecondChannel() const { return int(mChannelB); }
    // The input bus (tier 1); null until constructed.
    CFrFeatureAuxVVKBus* getInputBus() { return isConstructed() ? &mInputBus : nullptr; }
    // The resource manager's still-store bus lookup.
    CFrFeatureAuxVVKBus* getStillStoreBus() { return getInputBus(); }
    // What tally reads: the input bus's fill and key sources (0 until
    // constructed), and the input's and output 1's state.
    uint16_t getInputBusFillSource() const;
    uint16_t getInputBusKeySource() const;
    bool isRecording() const;
    bool isCapturingKey() const;
    bool isGrabbing() const;
    bool isVideoKeyMode() const;

    // Output 1 or 2.
    CFrFeatureImageStoreOutput& getOutput(int output) { return output == 2 ? mOutput2 : mOutput1; }
    CFrFeatureImageStoreInput& getInput() { return mInput; }
    // Machine 1 (channel A, over output 1) or 2 (channel B, over output 2).
    CImageStoreMachine& getMachine(int machine) { return machine == 2 ? mMachineB : mMachineA; }
    CListItemImage& getSharedImageItem() { return mSharedItem; }
    // The cache-back recorder; null if it could not be made.
    CImageStoreTovelBack* getTovelBack() { return mTovelBack.get(); }
    ObjMap& getRegistry() { return mObjMap; }
    int32_t getAssignedSuite() const { return mAssignedSuite.load(std::memory_order_relaxed); }
    bool isUnassigned() const { return mUnassigned.load(std::memory_order_relaxed); }
    bool isConstructed() const { return mConstructed.load(std::memory_order_acquire); }
    // The frame identifier recorded for a device registered through a
    // child; false without one.
    bool findRoute(uint32_t did, CFrameID& fid) const;

private:
    uint32_t assignSuite(CFrameMsg& msg);
    uint32_t releaseSuite(CFrameMsg& msg);
    uint32_t notifyIOCReady(CFrameMsg& msg);
    uint32_t reroute(CFrameMsg& msg);
    // Sets and events for an output go through the output, under its item
    // lock; null for any other target.
    CFrFeatureImageStoreOutput* outputOf(const CDeviceID& target);
    void updateKeySourceLink(bool videoKeyMode);

    mutable std::mutex mRouteLock;
    std::map<uint32_t, CFrameID> mRouteMap;
    CListItemImage mSharedItem;
    CFrFeatureImageStoreOutput mOutput1;
    CFrFeatureImageStoreOutput mOutput2;
    CFrFeatureImageStoreInput mInput;
    CFrFeatureAuxVVKBus mInputBus;
    // After the outputs and the input they drive, so they go first.
    CImageStoreMachine mMachineA;
    CImageStoreMachine mMachineB;
    CImageStorePairLinks& mLinks;
    std::unique_ptr<CImageStoreTovelBack> mTovelBack;
    int mPairIndex;
    uint32_t mChannelA;
    uint32_t mChannelB;
    std::atomic<int32_t> mAssignedSuite{0};
    std::atomic<bool> mUnassigned{false};
    static constexpr uint16_t kNumChildTiers = 5;
    // 0 the pair itself, then by tier.
    CIOCMailBox* mChildren[kNumChildTiers] = {};
    std::atomic<bool> mConstructed{false};
};
