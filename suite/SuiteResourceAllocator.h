// The suite's resource allocator: lends M/E partitions (and marks external
// DPM channels) to services other than program video. A partition becomes
// an aux transition, with which an aux bus that feeds an output changes its
// source as a timed transition, or a set of ARC channels (keyers and
// backgrounds that convert a source of another aspect), in one variant for
// the whole suite. The allocation list (28/1) shows the 14 lendable
// entries; panels ask with event 1212; the counts and the service state are
// plain parameters the issue manager sends on.
//
// The M/Es, their partitions and buses sit above this library: the M/E
// library installs the host through which the allocator reaches them.
//
// Locks: the allocation list's mutex (infinite) serialises allocations; the
// pool mutex guards the two pools only and is never held across a call of
// the host, so bus-set threads and the M/E field step may use the pools
// while an allocation runs. A bus holds an ARC channel by its handle, which
// every pool operation checks against the pool: a channel destroyed by a
// release or a rebuild counts as none.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "api/cpi/AppObj.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamTemplates.h"

class CAuxTransition;
class CFrFeatureME;
class CListItemSuiteResourceAllocation;
class CSuiteResourceAllocator;
class CXptBus;
class CpiEventData;
class ObjMap;

// What the allocator does to the M/Es and buses. Partitions are numbered
// 0 and 1, keyers 0 to 5.
class CAllocatorMEHost {
public:
    virtual ~CAllocatorMEHost() = default;
    virtual bool isAvatar(CFrFeatureME& me) = 0;  // kPIDMEavatar is 1
    // kPIDMEMode 3 through the M/E's own mode rules.
    virtual void setSplitMode(CFrFeatureME& me) = 0;
    virtual int16_t getPartitionAllocation(CFrFeatureME& me, uint32_t p) = 0;
    virtual void setPartitionAllocation(CFrFeatureME& me, uint32_t p, int16_t allocation) = 0;
    virtual void setKeyerAllocation(CFrFeatureME& me, uint32_t keyer, int16_t allocation) = 0;
    virtual void assignKeyer(CFrFeatureME& me, uint32_t keyer, uint32_t p) = 0;
    virtual void setArcConfiguration(CFrFeatureME& me, uint32_t p, int16_t configuration) = 0;
    // The target partition takes the reference's background and transition
    // settings.
    virtual void copyPartition(CFrFeatureME& from, uint32_t fromP, CFrFeatureME& to, uint32_t toP) = 0;
    // ---- the partition's side of an aux transition ----
    virtual void cancelRamp(CFrFeatureME& me, uint32_t p) = 0;
    virtual void setRampRate(CFrFeatureME& me, uint32_t p, float rate) = 0;
    // The front sources of the partition's background pair.
    virtual void setPairFronts(CFrFeatureME& me, uint32_t p, uint16_t a, uint16_t b) = 0;
    virtual void setTransitionType(CFrFeatureME& me, uint32_t p, int16_t type) = 0;
    // The auto-transition event of the ramp's current state, then the
    // lever-arm status.
    virtual void startRamp(CFrFeatureME& me, uint32_t p) = 0;
    // The partition's running aux transition slot (null clears it).
    virtual void setRunningAuxTransition(CFrFeatureME& me, uint32_t p, CAuxTransition* transition) = 0;
    // Under the M/E's lock: when the slot holds the transition, it ends now
    // (transitionDone), so that nothing reaches it once it is destroyed.
    virtual void finishAuxTransition(CFrFeatureME& me, uint32_t p, CAuxTransition& transition) = 0;
    // ---- the aux bus ----
    virtual void setBusSource(CXptBus& bus, bool front, uint16_t source) = 0;
    virtual void setAuxTransitionFlag(CXptBus& bus, bool on) = 0;
};

// One ARC channel: keyer a with a keyer or a background as second resource,
// selected under its channel source.
class CArcChannel {
public:
    CArcChannel(CSuiteResourceAllocator& allocator, uint16_t keyerA, uint16_t second, uint16_t channelSource,
                uint16_t group, uint16_t index);
    // Asks the allocator to release the channel.
    void release();

    CSuiteResourceAllocator& mAllocator;
    uint16_t mChannelSource;
    uint16_t mSecondSource = 0;
    uint16_t mInputSource = 0;
    uint16_t mKeyerA;      // 1 to 6
    uint16_t mKeyerB = 0;  // 1 to 6, or 0 when the second resource is a background
    uint16_t mBackground = 0;  // 1 to 4, or 0
    int mUses = 0;
    uint16_t mGroup, mIndex;
    // The side that holds the channel: a handle is the holder's only while
    // the channel is in the pool and names it.
    const void* mHolder = nullptr;
};

// One partition allocated as an aux transition.
class CAuxTransition {
public:
    CAuxTransition(CFrFeatureME* me, uint32_t partition, uint16_t channelSource, CSuiteResourceAllocator* allocator);
    virtual ~CAuxTransition() = default;
    CAuxTransition(const CAuxTransition&) = delete;
    CAuxTransition& operator=(const CAuxTransition&) = delete;

    // Runs one transition of the aux bus from one source to another: the
    // partition's pair shows both, the aux bus the partition's output until
    // transitionDone puts the target on it.
    virtual void autoTransPressed(uint16_t from, uint16_t to, CXptBus* auxBus, uint16_t mode, bool front);
    // The M/E's report that the partition's transition has ended.
    void transitionDone();
    bool isAvailable() const { return !mBusy.load(); }
    void setBusy(bool busy);
    // Busy without counting: the allocator takes a record under its pool
    // mutex and counts afterwards.
    void setBusyQuiet() { mBusy.store(true); }
    void setRate(float rate);

    bool isRunning() const { return mAuxBus.load() != nullptr; }
    bool getAvatar() const { return mAvatar.load(); }
    void setAvatar(bool on) { mAvatar.store(on); }
    uint16_t getChannelSource() const { return mChannelSource; }
    uint32_t getTargetSource() const { return mTargetSource.load(); }
    CXptBus* getAuxBus() const { return mAuxBus.load(); }
    CFrFeatureME* getME() const { return mME; }
    uint32_t getPartition() const { return mPartition; }

private:
    CFrFeatureME* mME;
    uint32_t mPartition;
    uint16_t mChannelSource;
    CSuiteResourceAllocator* mAllocator;
    std::atomic<CXptBus*> mAuxBus{nullptr};
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mAvatar{false};
    std::atomic<uint32_t> mTargetSource{0};
    // The side the transition switches: the target goes there at the end.
    std::atomic<bool> mFront{true};
};

class CSuiteResourceAllocator : public CAppObj, public CXmlStateIface {
public:
    using SideParam = CRegParamBaseTemplate<uint16_t>;
    enum eAllocation : int16_t { kNormal = 0, kDpmTransition = 1, kAuxTransition = 2, kArcVideoOnly = 3,
                                 kArcVideoResize = 4, kArcDefocusOnly = 5, kArcDefocusResize = 6,
                                 kAllocationLimit = 7 };
    static constexpr int kNumItems = 14;
    static constexpr uint16_t kExtDpmGroup = 10;
    static constexpr uint16_t kListNumber = 1;
    static constexpr uint32_t kEventAllocation = 1212;

    // did: where the parameters and the list are registered (the suite
    // profile passes kDIDSuiteSurfaceCtlPoint 0).
    CSuiteResourceAllocator(const CDeviceID& did, ObjMap& objMap);
    ~CSuiteResourceAllocator() override;
    CSuiteResourceAllocator(const CSuiteResourceAllocator&) = delete;
    CSuiteResourceAllocator& operator=(const CSuiteResourceAllocator&) = delete;

    // The M/E library's host, installed once at start-up.
    static void installMEHost(CAllocatorMEHost* host);
    static CAllocatorMEHost* getMEHost();

    // M/E m (0 to 4; 5 and above the external DPM) attached or detached for
    // the control point's mapping; attaching resolves it first.
    void updateResourceAllocation(int16_t me, int16_t controlPoint, uint8_t attach);
    // The same with the M/E given (none: detached).
    void attachME(int16_t me, CFrFeatureME* feature);
    // Event 1212: group, index, allocation (signed bytes).
    void handleAllocationEvent(CpiEventData* eventData);
    void updateAuxTransServices();
    uint16_t setAbs(CPISetData* setData) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;
    const std::string& getTypeName() const { return mTypeName; }
    const std::string& getIDText() const { return mIDText; }

    // ---- pools ----
    // A channel for source s: one the holder (the bus) holds already is
    // kept with the new input; else the first free one. The side shows the
    // channel's source, or s when none was free. Returns the handle (null:
    // none); the caller reads the shown source from the side.
    virtual CArcChannel* acquireArcChannel(uint16_t source, CArcChannel* held, SideParam& side, const void* holder);
    // One use less of the holder's channel; a handle the pool no longer has
    // (or that is another holder's) changes nothing.
    virtual void releaseArcChannel(CArcChannel* channel, const void* holder);
    // An available aux transition, made busy at the current rate; mode 2
    // prefers one whose avatar flag is clear.
    virtual std::shared_ptr<CAuxTransition> findAuxTransition(uint16_t mode);
    void createArcChannel(uint16_t keyerA, uint16_t second, uint32_t k, uint16_t group, uint16_t index);
    // The channel source for M/E group g, partition i, channel k; 0 outside.
    static uint16_t channelSourceOf(uint32_t g, uint32_t i, uint32_t k);
    // Configuration c of an ARC entry.
    static int16_t arcConfiguration(bool avatar, uint32_t index, int16_t allocation);
    // The row of configuration c: keyer a, then the second resources of
    // channels 0 to 2.
    static const uint16_t* arcRow(int16_t c);
    bool configurationUsesKeyer(int16_t c, uint32_t keyer) const;  // keyer 1 to 6

    // ---- state, for the issue manager and the tests ----
    CKeyedListObj& getList() { return mList; }
    CParamState& getArcConfiguration() { return mArcConfiguration; }
    CParamFloat& getAutoTransitionRate() { return mAutoTransitionRate; }
    CParamUInt16& getBusSourceFront() { return mBusSourceFront; }
    CParamState& getAuxTransServices() { return mAuxTransServices; }
    CParamUInt16& getAuxTransAvailable() { return mAuxTransAvailable; }
    CParamUInt16& getArcAvailable() { return mArcAvailable; }
    // Item n (0 to 13) in list order; null outside.
    CListItemSuiteResourceAllocation* item(int n);
    size_t arcChannelCount();
    size_t auxTransitionCount();
    // A copy of channel n of the pool (false when there is none).
    bool arcChannelAt(size_t n, CArcChannel& out);
    void countAvailableAuxTransitions();

private:
    class FixedList : public CKeyedListObj {
    public:
        using CKeyedListObj::CKeyedListObj;
        // Panels read the list; the allocator alone changes it.
        bool panelWritable() const override { return false; }
    };
    struct Entry {
        CFrFeatureME* me = nullptr;
    };
    CListItemSuiteResourceAllocation* findItem(int16_t group, int16_t index, int* position);
    void updateItem(int position, CFrFeatureME* me);
    void release(int position);
    void apply(int position, int16_t allocation);
    void allocateAuxTransition(int position);
    void releaseAuxTransition(int position);
    void applyArc(int position);
    void allocateArc(int position);
    void releaseArc(int position);
    void countFreeArcChannels();
    void recountFreeArcsLocked();
    // The pool's handle check: the channel when the pool still has it.
    CArcChannel* findArcLocked(CArcChannel* handle);
    void setRate(float rate);

    CDeviceID mDID;
    ObjMap& mObjMap;
    std::string mTypeName{"ResourceAllocation"};
    std::string mIDText{"1"};
    CParamState mArcConfiguration;
    CParamFloat mAutoTransitionRate;
    CParamUInt16 mBusSourceFront;
    CParamState mAuxTransServices;
    CParamUInt16 mAuxTransAvailable;
    CParamUInt16 mArcAvailable;
    FixedList mList;
    Entry mEntries[kNumItems];
    // keyer k (1 to 6) of configuration c (0 to 9).
    bool mKeyerUse[10][7] = {};

    std::mutex mPoolMutex;
    std::vector<std::unique_ptr<CArcChannel>> mArcPool;
    // Channels of the pool with use count 0, kept with every change.
    uint16_t mFreeArcs = 0;
    std::vector<std::shared_ptr<CAuxTransition>> mAuxPool;
};
