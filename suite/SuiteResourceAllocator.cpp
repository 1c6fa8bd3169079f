/*
 * Shares out mix-effect resources between partitions: each list entry stands for a group and
 * index, and its allocation decides whether it feeds the pool of aux transitions, the pool of ARC
 * channels or neither. Attachments, allocation events and stored XML end in release() followed by
 * apply(), which talk to the installed host and fill or empty the pools. Buses then take records
 * through findAuxTransition() and acquireArcChannel(), and the free counts are published as
 * parameters. List state is changed under the list guard and the pools under mPoolMutex; where
 * both are needed, the list guard is taken first.
 */
#include "suite/SuiteResourceAllocator.h"

#include <algorithm>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/PISetData.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItemStream.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"

namespace {

// Shared by every allocator and record in the process, and null until a host is installed. Methods
// load it once into a local, so one call works with a single pointer even if installMEHost() runs
// meanwhile.
std::atomic<CAllocatorMEHost*> sHost{nullptr};

constexpr const char* kListName = "ReaourceAllocationList";  // the stored name, spelled so

// (group, index, channel source) of the 14 entries, in list order.
constexpr uint16_t kItems[CSuiteResourceAllocator::kNumItems][3] = {
    {0, 0, 202}, {0, 1, 204}, {1, 0, 208}, {1, 1, 210}, {2, 0, 214}, {2, 1, 216}, {3, 0, 226},
    {3, 1, 228}, {4, 0, 220}, {4, 1, 222}, {10, 0, 231}, {10, 1, 233}, {10, 2, 235}, {10, 3, 237}};

// Keyer a, then the second resources of channels 0 to 2 (1-6 keyers, 7-10
// backgrounds 1-4, 0 no channel).
constexpr uint16_t kArcRows[10][4] = {{1, 7, 8, 2}, {5, 9, 10, 6}, {3, 7, 8, 5}, {4, 9, 10, 6}, {3, 7, 8, 5},
                                      {4, 9, 10, 6}, {6, 1, 0, 0},  {5, 2, 3, 4},  {0, 0, 0, 0}, {1, 2, 3, 4}};

// Indexed by group, index and channel number. The middle value of each triple equals the source in
// the matching kItems row: group 3, index 0 holds 225, 226, 229 here and 226 there.
constexpr uint16_t kChannelSources[5][2][3] = {
    {{201, 202, 205}, {203, 204, 206}}, {{207, 208, 211}, {209, 210, 212}}, {{213, 214, 217}, {215, 216, 218}},
    {{225, 226, 229}, {227, 228, 230}}, {{219, 220, 223}, {221, 222, 224}}};

// Applies to entry allocations, not to the 0 to 9 row numbers that arcConfiguration() returns. The
// upper bound agrees with the limit of 6 on mArcConfiguration, which stores the same value.
bool isArc(int32_t allocation) { return allocation >= 3 && allocation <= 6; }

}  // namespace

// ---- records ----

CArcChannel::CArcChannel(CSuiteResourceAllocator& allocator, uint16_t keyerA, uint16_t second,
                         uint16_t channelSource, uint16_t group, uint16_t index)
    : mAllocator(allocator), mChannelSource(channelSource), mKeyerA(keyerA), mGroup(group), mIndex(index) {
    // The table packs two kinds of resource into one number: 2 becomes keyer B 2, while 9 becomes
    // background 3. A channel gets one or the other, and the remaining field keeps its initial
    // value.
    if (second >= 1 && second <= 6) mKeyerB = second;
    else if (second >= 7 && second <= 10) mBackground = uint16_t(second - 6);
}

// Passes the channel's own mHolder, so the holder check in releaseArcChannel() succeeds; an idle
// channel is turned away there by its use count of zero.
void CArcChannel::release() { mAllocator.releaseArcChannel(this, mHolder); }

CAuxTransition::CAuxTransition(CFrFeatureME* me, uint32_t partition, uint16_t channelSource,
                               CSuiteResourceAllocator* allocator)
    : mME(me), mPartition(partition), mChannelSource(channelSource), mAllocator(allocator) {
    CAllocatorMEHost* host = CSuiteResourceAllocator::getMEHost();
    // A new record starts on a partition with no ramp in progress, so an earlier ramp cannot run
    // into the first transition made through this record.
    if (mME && host) host->cancelRamp(*mME, mPartition);
}

// Prepares the partition, records what transitionDone() will need, and starts the ramp as the last
// step. Without an ME or a host nothing is changed, and the record keeps whatever busy state it
// had.
void CAuxTransition::autoTransPressed(uint16_t from, uint16_t to, CXptBus* auxBus, uint16_t mode, bool front) {
    CAllocatorMEHost* host = CSuiteResourceAllocator::getMEHost();
    if (!mME || !host) return;
    host->setPairFronts(*mME, mPartition, from, to);
    // The aux bus is switched to the partition's output, so the bus shows the transition while it
    // runs; transitionDone() later moves it to the target source.
    if (auxBus) host->setBusSource(*auxBus, front, mChannelSource);
    // Mode 1 selects type 0. Mode 2 selects type 1, except on an avatar partition, which gets type
    // 0 as well. Other modes leave the partition's transition type as it was.
    if (mode == 1) host->setTransitionType(*mME, mPartition, 0);
    else if (mode == 2) host->setTransitionType(*mME, mPartition, mAvatar.load() ? 0 : 1);
    // Target, side and bus are stored before the host learns of this record, because an end of
    // transition reported from then on reads them.
    mTargetSource.store(to);
    mFront.store(front);
    mAuxBus.store(auxBus);
    host->setRunningAuxTransition(*mME, mPartition, this);
    if (auxBus) host->setAuxTransitionFlag(*auxBus, true);
    host->startRamp(*mME, mPartition);
}

void CAuxTransition::transitionDone() {
    CAllocatorMEHost* host = CSuiteResourceAllocator::getMEHost();
    // The exchange hands the bus to one caller: a second call finds null and leaves the bus source
    // and flag alone, though it still clears the running slot and the busy state.
    CXptBus* bus = mAuxBus.exchange(nullptr);
    // The side the transition ran on takes the target: a back-side
    // transition would otherwise leave the partition's output there.
    if (host && bus) host->setBusSource(*bus, mFront.load(), uint16_t(mTargetSource.load()));
    if (host && mME) host->setRunningAuxTransition(*mME, mPartition, nullptr);
    if (host && bus) host->setAuxTransitionFlag(*bus, false);
    setBusy(false);
}

// Recounts the available records after each change. The recount locks mPoolMutex, which is not
// recursive, so this must not be called with that mutex held.
void CAuxTransition::setBusy(bool busy) {
    mBusy.store(busy);
    if (mAllocator) mAllocator->countAvailableAuxTransitions();
}

void CAuxTransition::setRate(float rate) {
    CAllocatorMEHost* host = CSuiteResourceAllocator::getMEHost();
    if (mME && host) host->setRampRate(*mME, mPartition, rate);
}

// ---- construction ----

CSuiteResourceAllocator::CSuiteResourceAllocator(const CDeviceID& did, ObjMap& objMap)
    : mDID(did),
      mObjMap(objMap),
      mArcConfiguration(kPIDArcConfiguration, true, 0, 0, 6),
      mAutoTransitionRate(kPIDAutoTransitionRate, false, 1.0f, 0.0f, 999.0f),
      mBusSourceFront(kPIDBusSourceFront, false, 240, 0, 250),
      mAuxTransServices(kPIDAuxTransServices, true, 0, 0, 2),
      mAuxTransAvailable(kPIDAuxTransAvailable, true, 0, 0, 10),
      mArcAvailable(kPIDArcAvailable, true, 0, 0, 100),
      mList(kLIDSuiteResourceAllocation, kListNumber, did) {
    mName = "CSuiteResourceAllocator";
    // Derives the keyer lookup from the table so the two cannot disagree. Numbers 7 to 10 are
    // backgrounds and are skipped: row 0, {1, 7, 8, 2}, marks keyers 1 and 2.
    for (int16_t c = 0; c < 10; ++c)
        for (uint16_t n : kArcRows[c])
            if (n >= 1 && n <= 6) mKeyerUse[c][n] = true;
    if (!CListItemFactory::getInstance().hasPrototype(kLIDSuiteResourceAllocation)) registerListItemPrototypes();
    {
        CListGuard lock(mList);
        for (const auto& row : kItems) {
            CListItemSuiteResourceAllocation entry;
            entry.mValueA = row[0];
            entry.mValueB = row[1];
            entry.mValueG = row[2];
            mList.insert(0, &entry);
        }
    }
    // Registration comes after the list is filled, so whoever finds these objects through the map
    // meets the complete set of entries.
    mObjMap.registerFeatureObj(did, &mAutoTransitionRate, this);
    mObjMap.registerFeatureObj(did, &mBusSourceFront, this);
    mObjMap.registerFeatureObj(did, &mAuxTransServices, this);
    mObjMap.registerObj(did, &mAuxTransAvailable, this);
    mObjMap.registerObj(did, &mArcAvailable, this);
    mObjMap.registerObj(did, &mArcConfiguration, this);
    mObjMap.registerList(&mList, this);
}

CSuiteResourceAllocator::~CSuiteResourceAllocator() {
    // The parameters and the list leave the object map before the pools are emptied, so lookups
    // through the map stop reaching members that are about to go.
    for (uint16_t pid : {kPIDAutoTransitionRate, kPIDBusSourceFront, kPIDAuxTransServices, kPIDAuxTransAvailable,
                         kPIDArcAvailable, kPIDArcConfiguration})
        mObjMap.unregisterObj(pid, mDID);
    mObjMap.unregisterList(&mList);
    std::lock_guard<std::mutex> pools(mPoolMutex);
    mArcPool.clear();
    mAuxPool.clear();
}

void CSuiteResourceAllocator::installMEHost(CAllocatorMEHost* host) { sHost.store(host); }

CAllocatorMEHost* CSuiteResourceAllocator::getMEHost() { return sHost.load(); }

uint16_t CSuiteResourceAllocator::channelSourceOf(uint32_t g, uint32_t i, uint32_t k) {
    // Returns 0 for indexes outside the table, which includes group 10: its entries have no
    // channel sources here.
    return g < 5 && i < 2 && k < 3 ? kChannelSources[g][i][k] : 0;
}

// Yields the row of kArcRows. Avatar partitions use rows 0 and 1 by index alone; others start at
// 2, add the index, then 2 for defocus and 4 for resize. Index 1 with defocus and resize gives 2 +
// 1 + 2 + 4 = 9; index 0 with resize alone gives 6.
int16_t CSuiteResourceAllocator::arcConfiguration(bool avatar, uint32_t index, int16_t allocation) {
    if (avatar) return int16_t(index);
    const int defocus = allocation == kArcDefocusOnly || allocation == kArcDefocusResize ? 1 : 0;
    const int resize = allocation == kArcVideoResize || allocation == kArcDefocusResize ? 1 : 0;
    return int16_t(2 + int(index) + 2 * defocus + 4 * resize);
}

const uint16_t* CSuiteResourceAllocator::arcRow(int16_t c) { return c >= 0 && c < 10 ? kArcRows[c] : nullptr; }

bool CSuiteResourceAllocator::configurationUsesKeyer(int16_t c, uint32_t keyer) const {
    return c >= 0 && c < 10 && keyer >= 1 && keyer <= 6 && mKeyerUse[c][keyer];
}

// Gives null for a position out of range or an entry of another type, so callers test the result
// before using it.
CListItemSuiteResourceAllocation* CSuiteResourceAllocator::item(int n) {
    return n >= 0 && n < kNumItems ? dynamic_cast<CListItemSuiteResourceAllocation*>(mList.itemAt(uint16_t(n)))
                                   : nullptr;
}

CListItemSuiteResourceAllocation* CSuiteResourceAllocator::findItem(int16_t group, int16_t index, int* position) {
    for (int n = 0; n < kNumItems; ++n) {
        CListItemSuiteResourceAllocation* it = item(n);
        if (it && int16_t(it->mValueA) == group && int16_t(it->mValueB) == index) {
            if (position) *position = n;
            return it;
        }
    }
    return nullptr;
}

// ---- attachment and events ----

void CSuiteResourceAllocator::updateResourceAllocation(int16_t me, int16_t controlPoint, uint8_t attach) {
    CFrFeatureME* feature = nullptr;
    if (attach) {
        ResourceMgr* rm = ResourceMgr::instance();
        CDeviceID resolved;
        if (rm && rm->resolveLogicalDID(CDeviceID(kDIDME, uint32_t(me), 0, 0, 0), controlPoint, resolved) &&
            resolved.isValid())
            feature = rm->getME(int16_t(resolved.getIDValue() & 0xFu));
    }
    attachME(me, feature);
}

void CSuiteResourceAllocator::attachME(int16_t me, CFrFeatureME* feature) {
    if (me < 0) return;
    CListGuard lock(mList);
    // Numbers from 5 up all address the four entries of the extra group; 0 to 4 address the two
    // partitions of their own group. Negative numbers are ignored.
    if (me >= 5) {
        for (int16_t index = 0; index < 4; ++index) {
            int position = -1;
            if (findItem(int16_t(kExtDpmGroup), index, &position)) updateItem(position, feature);
        }
    } else {
        for (int16_t index = 0; index < 2; ++index) {
            int position = -1;
            if (findItem(me, index, &position)) updateItem(position, feature);
        }
    }
}

void CSuiteResourceAllocator::updateItem(int position, CFrFeatureME* me) {
    CListItemSuiteResourceAllocation* it = item(position);
    if (!it) return;
    // Must run while mEntries still holds the old ME: the release has to find that ME's pool
    // record and reset its partition in the host. An aux or ARC allocation is therefore back at 0
    // before the new ME is attached.
    release(position);
    CAllocatorMEHost* host = getMEHost();
    if (!me || !host) {
        mEntries[position].me = nullptr;
        it->setOwner(0, 0);
    } else {
        mEntries[position].me = me;
        it->setOwner(1, host->isAvatar(*me) ? 1 : 0);
        // Runs after setOwner(), since apply() drops the allocation of an entry that is not
        // acquired.
        apply(position, int16_t(it->mAllocation));
    }
    mList.touch();
}

void CSuiteResourceAllocator::handleAllocationEvent(CpiEventData* eventData) {
    if (!eventData || eventData->mEventID != kEventAllocation || eventData->getDataSize() < 3) return;
    const uint8_t* data = eventData->getData();
    // The bytes are signed: 0xFF reads as -1, which matches no entry as a group and fails the
    // range check as an allocation.
    const int16_t group = int8_t(data[0]), index = int8_t(data[1]), allocation = int8_t(data[2]);
    CListGuard lock(mList);
    int position = -1;
    // An allocation outside the table would be stored and saved: refused
    // before the item is touched.
    if (findItem(group, index, &position) && allocation >= kNormal && allocation < kAllocationLimit) {
        // The order matters: release() reads the old mAllocation to know which pool to clean, and
        // apply() overwrites it.
        release(position);
        apply(position, allocation);
    }
    mList.touch();
}

// ---- apply and release (under the list mutex) ----

void CSuiteResourceAllocator::apply(int position, int16_t allocation) {
    CListItemSuiteResourceAllocation* it = item(position);
    if (!it) return;
    CFrFeatureME* me = mEntries[position].me;
    CAllocatorMEHost* host = getMEHost();
    if (!it->mAcquired || !me || !host) {
        it->mAllocation = 0;
        it->touch(false);
        return;
    }
    // The table holds groups 0 to 4 and 10, so the entries of group 10 leave here with mAllocation
    // unchanged. The partition code below relies on an index of 0 or 1.
    if (it->mValueA > 5) return;
    it->mAllocation = uint16_t(allocation);
    it->touch(false);
    if (allocation == kAuxTransition) {
        host->setSplitMode(*me);
        allocateAuxTransition(position);
    } else if (isArc(allocation)) {
        host->setSplitMode(*me);
        applyArc(position);
    } else {
        updateAuxTransServices();
    }
}

// Undoes an aux transition or an ARC allocation. Other allocations hold nothing in the pools, so
// their stored value stays for the caller to replace.
void CSuiteResourceAllocator::release(int position) {
    CListItemSuiteResourceAllocation* it = item(position);
    if (!it) return;
    if (!it->mAcquired || !mEntries[position].me) {
        it->mAllocation = 0;
        it->touch(false);
        return;
    }
    if (it->mAllocation == kAuxTransition) releaseAuxTransition(position);
    else if (isArc(it->mAllocation)) releaseArc(position);
}

void CSuiteResourceAllocator::allocateAuxTransition(int position) {
    CListItemSuiteResourceAllocation* it = item(position);
    CFrFeatureME* me = mEntries[position].me;
    CAllocatorMEHost* host = getMEHost();
    if (!it || !me || !host) return;
    // The two partitions of an ME have indexes 0 and 1, so 1 - i names the other one.
    const uint32_t i = it->mValueB, o = 1 - i;
    int otherPosition = -1;
    CListItemSuiteResourceAllocation* other = findItem(int16_t(it->mValueA), int16_t(o), &otherPosition);
    // An aux transition needs no keyers, so all six go to the other partition, but just when that
    // one is normal. If it has an allocation of its own, its keyer assignment is left as it
    // stands.
    if (host->getPartitionAllocation(*me, o) == kNormal) {
        for (uint32_t k = 0; k < 6; ++k) {
            host->assignKeyer(*me, k, o);
            if (other) other->setFlag(k, true);
            it->setFlag(k, false);
        }
        if (other) other->touch(false);
    }
    // Shared ownership lets a bus that took the record keep it alive after the pool has dropped
    // it. The record is set up before it enters the pool, where findAuxTransition() can hand it
    // out at once.
    auto record = std::make_shared<CAuxTransition>(me, i, uint16_t(it->mValueG), this);
    record->setRate(mAutoTransitionRate.get());
    record->setAvatar(it->mFlagE);
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        mAuxPool.push_back(record);
    }
    host->setPartitionAllocation(*me, i, kAuxTransition);
    updateAuxTransServices();
}

void CSuiteResourceAllocator::releaseAuxTransition(int position) {
    CListItemSuiteResourceAllocation* it = item(position);
    CFrFeatureME* me = mEntries[position].me;
    CAllocatorMEHost* host = getMEHost();
    if (!it) return;
    const uint32_t i = it->mValueB;
    std::shared_ptr<CAuxTransition> record;
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        // Taking the record out of the pool first means no other bus can pick it while it is being
        // ended.
        for (auto at = mAuxPool.begin(); at != mAuxPool.end(); ++at) {
            if ((*at)->getME() == me && (*at)->getPartition() == i) {
                record = *at;
                mAuxPool.erase(at);
                break;
            }
        }
    }
    // A transition still running would leave its aux bus on the partition's
    // output and the partition's slot on a destroyed record: it ends first.
    if (record && me && host) host->finishAuxTransition(*me, i, *record);
    record.reset();
    updateAuxTransServices();
    it->mAllocation = 0;
    it->touch(false);
    if (me && host) host->setPartitionAllocation(*me, i, kNormal);
}

// One ARC allocation holds for the whole suite. If it is unchanged, or no channels exist yet, just
// this entry is allocated. Otherwise the pool is emptied and each ARC entry is switched to the new
// value and rebuilt: with entries at 3 and a new request for 5, they all become 5.
void CSuiteResourceAllocator::applyArc(int position) {
    CListItemSuiteResourceAllocation* it = item(position);
    if (!it) return;
    const int16_t old = mArcConfiguration.get();
    mArcConfiguration.set(int16_t(it->mAllocation));
    bool empty = false;
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        empty = mArcPool.empty();
    }
    if (old == mArcConfiguration.get() || empty) {
        allocateArc(position);
        return;
    }
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        // Channels in use go as well. Their holders keep old handles, which findArcLocked() no
        // longer finds, so a later acquire takes a new channel.
        mArcPool.clear();
        mFreeArcs = 0;
    }
    mArcAvailable.set(0);
    for (int n = 0; n < kNumItems; ++n) {
        CListItemSuiteResourceAllocation* entry = item(n);
        if (!entry || !isArc(entry->mAllocation)) continue;
        entry->mAllocation = uint16_t(mArcConfiguration.get());
        entry->touch(false);
        allocateArc(n);
    }
}

// Assigns keyers, tells the host about the partition and creates up to three channels from the row
// chosen by arcConfiguration(). Channels of an earlier allocation must be gone, or the pool would
// hold them twice.
void CSuiteResourceAllocator::allocateArc(int position) {
    CListItemSuiteResourceAllocation* it = item(position);
    CFrFeatureME* me = mEntries[position].me;
    CAllocatorMEHost* host = getMEHost();
    if (!it || !me || !host) return;
    const int16_t allocation = int16_t(it->mAllocation);
    if (it->mValueA < 5) {
        const uint32_t g = it->mValueA, i = it->mValueB, o = 1 - i;
        const int16_t c = arcConfiguration(it->mFlagE, i, allocation);
        CListItemSuiteResourceAllocation* other = findItem(int16_t(g), int16_t(o), nullptr);
        if (host->getPartitionAllocation(*me, o) == kNormal) {
            // The tables number keyers from 1 and the host from 0, hence k - 1. With row 0, keyers
            // 1 and 2 go to this partition and 3 to 6 to the other; the flags on both entries
            // mirror that split.
            for (uint32_t k = 1; k <= 6; ++k) {
                const bool used = configurationUsesKeyer(c, k);
                host->assignKeyer(*me, k - 1, used ? i : o);
                it->setFlag(k - 1, used);
                if (other) other->setFlag(k - 1, !used);
            }
            if (other) other->touch(false);
        }
        host->setPartitionAllocation(*me, i, allocation);
        host->setArcConfiguration(*me, i, c);
        // Column 0 is keyer A for each channel of the row. Zeros create nothing: row 6, {6, 1, 0,
        // 0}, gives one channel with keyers 6 and 1, and row 8 gives none.
        if (const uint16_t* row = arcRow(c))
            for (uint32_t k = 0; k < 3; ++k) createArcChannel(row[0], row[k + 1], k, uint16_t(g), uint16_t(i));
    } else {
        host->setKeyerAllocation(*me, it->mValueB, allocation);
    }
    countFreeArcChannels();
}

void CSuiteResourceAllocator::releaseArc(int position) {
    CListItemSuiteResourceAllocation* it = item(position);
    CFrFeatureME* me = mEntries[position].me;
    CAllocatorMEHost* host = getMEHost();
    if (!it) return;
    if (me && host) {
        if (it->mValueA < 5) host->setPartitionAllocation(*me, it->mValueB, kNormal);
        else host->setKeyerAllocation(*me, it->mValueB, kNormal);
    }
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        // Removes the channels of this entry whether free or in use, so the free count cannot be
        // adjusted by a fixed amount and is recounted under the same lock.
        mArcPool.erase(std::remove_if(mArcPool.begin(), mArcPool.end(),
                                      [&](const std::unique_ptr<CArcChannel>& c) {
                                          return c->mGroup == it->mValueA && c->mIndex == it->mValueB;
                                      }),
                       mArcPool.end());
        recountFreeArcsLocked();
    }
    it->mAllocation = 0;
    it->touch(false);
    countFreeArcChannels();
}

// Publishes 1 if any aux transition entry is an avatar, else 2 if there is any other, else 0. The
// first non-avatar entry is the reference that copyPartition() receives with each later one. One
// avatar and two others publish 1, and the second of the others is still matched to the first.
void CSuiteResourceAllocator::updateAuxTransServices() {
    CAllocatorMEHost* host = getMEHost();
    bool avatar = false, other = false;
    CFrFeatureME* referenceME = nullptr;
    uint32_t referenceP = 0;
    {
        // Callers such as updateItem() already run under this guard, so the list's lock has to be
        // re-entrant.
        CListGuard lock(mList);
        for (int n = 0; n < kNumItems; ++n) {
            CListItemSuiteResourceAllocation* it = item(n);
            CFrFeatureME* me = mEntries[n].me;
            if (!it || !it->mAcquired || !me || it->mAllocation != kAuxTransition) continue;
            if (it->mFlagE) {
                avatar = true;
                continue;
            }
            other = true;
            if (!referenceME) {
                referenceME = me;
                referenceP = it->mValueB;
            } else if (host) {
                host->copyPartition(*referenceME, referenceP, *me, it->mValueB);
            }
        }
    }
    mAuxTransServices.set(int16_t(avatar ? 1 : other ? 2 : 0));
    countAvailableAuxTransitions();
}

// ---- delegate sets and the stored form ----

uint16_t CSuiteResourceAllocator::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    if (setData->getPID() == kPIDBusSourceFront) {
        mBusSourceFront.setAbs(setData);
        const uint16_t second = mBusSourceFront.get();
        std::lock_guard<std::mutex> pools(mPoolMutex);
        // Channels copy the front source when created or taken, so a change has to be pushed to
        // those already in the pool, including the ones in use.
        for (auto& channel : mArcPool) channel->mSecondSource = second;
    } else if (setData->getPID() == kPIDAutoTransitionRate) {
        mAutoTransitionRate.setAbs(setData);
        setRate(mAutoTransitionRate.get());
    }
    return 0;
}

void CSuiteResourceAllocator::setRate(float rate) {
    std::vector<std::shared_ptr<CAuxTransition>> records;
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        // Works on a copy so that the host calls run without the pool mutex; the shared pointers
        // keep each record alive even if it leaves the pool meanwhile.
        records = mAuxPool;
    }
    for (auto& record : records) record->setRate(rate);
}

void CSuiteResourceAllocator::writeXml(CNVXmlNodeRef element) {
    writeFloatParamXML(element, mAutoTransitionRate);
    writeUInt16ParamXML(element, mBusSourceFront);
    CListGuard lock(mList);
    ListXML list;
    list.name = kListName;
    list.count = uint16_t(mList.count());
    list.countText = std::to_string(list.count);
    xmlWriteList(element, list);
    if (list.node.isNull()) return;
    for (int n = 0; n < kNumItems; ++n) {
        CListItemSuiteResourceAllocation* it = item(n);
        if (!it) continue;
        // Nodes are numbered from 1, so position 0 is stored as "1". readXml() uses the same
        // numbering to find them again.
        ListNodeXML node{"Item", std::to_string(n + 1), uint32_t(n + 1), {}};
        xmlWriteListNode(list.node, node);
        it->writeXml(node.node);
    }
}

void CSuiteResourceAllocator::readXml(CNVXmlNodeRef element) {
    readFloatParamXML(element, mAutoTransitionRate);
    readUInt16ParamXML(element, mBusSourceFront);
    CListGuard lock(mList);
    ListXML list;
    list.name = kListName;
    if (!element.isNull()) xmlReadList(element, list);
    if (list.node.isNull()) return;
    // Entries are matched by number. One with no node, or with no readable allocation, keeps its
    // current state, so a shorter stored list changes just the entries it names.
    for (int n = 0; n < kNumItems; ++n) {
        ListNodeXML node{"Item", std::to_string(n + 1), uint32_t(n + 1), {}};
        if (!item(n) || xmlReadListNode(list.node, node).isNull()) continue;
        int32_t allocation = -1;
        // A value outside the table is refused: the item keeps its state.
        if (!listitem::readNumberAs(node.node, "allocation", allocation) || allocation < kNormal ||
            allocation >= kAllocationLimit)
            continue;
        release(n);
        // apply() returns before storing anything for an attached entry of group 10, so this
        // assignment is what keeps the loaded value there. For an unattached entry apply() sets it
        // back to 0.
        item(n)->mAllocation = uint16_t(allocation);
        apply(n, int16_t(allocation));
    }
    mList.touch();
}

// ---- pools ----

void CSuiteResourceAllocator::createArcChannel(uint16_t keyerA, uint16_t second, uint32_t k, uint16_t group,
                                               uint16_t index) {
    if (keyerA == 0 || second == 0) return;
    auto channel = std::make_unique<CArcChannel>(*this, keyerA, second, channelSourceOf(group, index, k), group,
                                                 index);
    channel->mSecondSource = mBusSourceFront.get();
    std::lock_guard<std::mutex> pools(mPoolMutex);
    // The pool owns each channel through a pointer, so its address stays the same when the vector
    // grows. Holders depend on this, as the address is their handle.
    mArcPool.push_back(std::move(channel));
    ++mFreeArcs;
}

// Compares addresses and does not read through the handle, so one whose channel has been destroyed
// can be passed in. The caller must hold mPoolMutex.
CArcChannel* CSuiteResourceAllocator::findArcLocked(CArcChannel* handle) {
    if (!handle) return nullptr;
    for (auto& channel : mArcPool)
        if (channel.get() == handle) return handle;
    return nullptr;
}

// Finds a channel to carry the source for one holder. A holder with a channel used once keeps it
// and just changes its input; otherwise the first free channel is taken and the side shows that
// channel's source. With none free the result is null and the side shows the requested source
// directly.
CArcChannel* CSuiteResourceAllocator::acquireArcChannel(uint16_t source, CArcChannel* held, SideParam& side,
                                                        const void* holder) {
    CArcChannel* taken = nullptr;
    uint16_t shown = source;
    uint16_t free = 0;
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        CArcChannel* own = findArcLocked(held);
        if (own && own->mHolder != holder) own = nullptr;
        if (own && own->mUses == 1) {
            own->mInputSource = source;
            return own;
        }
        // A channel with more than one use cannot be redirected, so the holder gives up one use
        // and looks for a free channel below.
        if (own && own->mUses > 0 && --own->mUses == 0) {
            own->mHolder = nullptr;
            ++mFreeArcs;
        }
        for (auto& channel : mArcPool) {
            if (channel->mUses != 0) continue;
            taken = channel.get();
            taken->mInputSource = source;
            taken->mSecondSource = mBusSourceFront.get();
            taken->mHolder = holder;
            ++taken->mUses;
            --mFreeArcs;
            shown = taken->mChannelSource;
            break;
        }
        free = mFreeArcs;
    }
    // The parameter and the side are set after the pool mutex is dropped, so anything they trigger
    // may call back into the allocator.
    mArcAvailable.set(free);
    side.setCurrentConstrained(shown);
    return taken;
}

void CSuiteResourceAllocator::releaseArcChannel(CArcChannel* channel, const void* holder) {
    uint16_t free = 0;
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        CArcChannel* own = findArcLocked(channel);
        // A repeated release ends here: the first one cleared mHolder, so a non-null holder no
        // longer matches and the free count is not raised twice.
        if (!own || own->mHolder != holder || own->mUses <= 0) return;
        if (--own->mUses == 0) {
            own->mHolder = nullptr;
            ++mFreeArcs;
        }
        free = mFreeArcs;
    }
    mArcAvailable.set(free);
}

// Reserves an available record, or returns null if there is none. Mode 2 prefers a non-avatar
// partition, since autoTransPressed() gives avatar ones type 0 instead of 1, but falls back to the
// first available record.
std::shared_ptr<CAuxTransition> CSuiteResourceAllocator::findAuxTransition(uint16_t mode) {
    std::shared_ptr<CAuxTransition> taken;
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        std::shared_ptr<CAuxTransition> first;
        for (auto& record : mAuxPool) {
            if (!record->isAvailable()) continue;
            if (!first) first = record;
            if (mode != 2 || !record->getAvatar()) {
                taken = record;
                break;
            }
        }
        if (!taken) taken = first;
        // Taken under the pool mutex: no two buses get the same record.
        if (taken) taken->setBusyQuiet();
    }
    if (!taken) return nullptr;
    taken->setRate(mAutoTransitionRate.get());
    countAvailableAuxTransitions();
    return taken;
}

// The caller must hold mPoolMutex. The pool itself is the reference, so mFreeArcs is right again
// whatever mix of free and used channels was removed.
void CSuiteResourceAllocator::recountFreeArcsLocked() {
    mFreeArcs = 0;
    for (auto& channel : mArcPool) mFreeArcs = uint16_t(mFreeArcs + (channel->mUses == 0 ? 1 : 0));
}

void CSuiteResourceAllocator::countFreeArcChannels() {
    uint16_t free = 0;
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        free = mFreeArcs;
    }
    mArcAvailable.set(free);
}

void CSuiteResourceAllocator::countAvailableAuxTransitions() {
    uint16_t free = 0;
    {
        std::lock_guard<std::mutex> pools(mPoolMutex);
        for (auto& record : mAuxPool) free = uint16_t(free + (record->isAvailable() ? 1 : 0));
    }
    mAuxTransAvailable.set(free);
}

size_t CSuiteResourceAllocator::arcChannelCount() {
    std::lock_guard<std::mutex> pools(mPoolMutex);
    return mArcPool.size();
}

size_t CSuiteResourceAllocator::auxTransitionCount() {
    std::lock_guard<std::mutex> pools(mPoolMutex);
    return mAuxPool.size();
}

// Copies a snapshot under the lock, so the caller never holds a pointer into the pool. mHolder is
// not copied, and out is left untouched when n is past the end.
bool CSuiteResourceAllocator::arcChannelAt(size_t n, CArcChannel& out) {
    std::lock_guard<std::mutex> pools(mPoolMutex);
    if (n >= mArcPool.size()) return false;
    const CArcChannel& c = *mArcPool[n];
    out.mChannelSource = c.mChannelSource;
    out.mSecondSource = c.mSecondSource;
    out.mInputSource = c.mInputSource;
    out.mKeyerA = c.mKeyerA;
    out.mKeyerB = c.mKeyerB;
    out.mBackground = c.mBackground;
    out.mUses = c.mUses;
    out.mGroup = c.mGroup;
    out.mIndex = c.mIndex;
    return true;
}
