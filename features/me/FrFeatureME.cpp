/*
 * Builds one M/E from its keyers, backgrounds, wipes, partitions, sublevel and modes, and routes
 * to them what is addressed to the M/E. A message enters at deliver, which passes it down by frame
 * tier or hands it to processMsg; operations unknown there go out again through the identifier map
 * that deliver fills during registration. Sets and most events run under mMutex, and the master
 * E-MEM's command mutex, where needed too, is taken before it. The mode parameter picks the
 * running mode object and the partition a keyer, wipe or background belongs to. Suite assignment
 * and release fan out to the parts.
 */
#include "features/me/FrFeatureME.h"
#include "features/me/MEAllocatorHost.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "api/cpi/ListChange.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureBkgdBusPair.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/MEMode.h"
#include "features/me/PathSummary.h"
#include "features/me/PGMOutput.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterEMemPost.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// Tier 0 addresses the M/E itself and 1 to 6 its keyers, so the numbering goes on with 7 to 10 for
// the backgrounds, 11 to 14 for the wipes, 15 for the sublevel and 16 upwards for the partitions.
// The ranges index mChildByTier and must not overlap.
constexpr uint16_t kFirstBkgdTier = 7;
constexpr uint16_t kFirstWipeTier = 11;
constexpr uint16_t kSublevelTier = 15;
constexpr uint16_t kFirstPartitionTier = 16;
constexpr int16_t kGroupArg0 = 0, kGroupArg1 = -32768, kGroupArg2 = 32767;
// Operation types the M/E reads in its own way: 18 releases it from its
// suite, 35 is the eDPM's register command.
constexpr uint32_t kOpTypeReleaseSuite = 18, kOpTypeEDPMRegister = 35;
// Operation types of the source-memory switch and of a key preview's claim.
constexpr uint32_t kOpTypeSourceMemories = 22, kOpTypeClaimKeyPreview = 26;
// Custom action codes of the M/E.
constexpr int16_t kActionCopySwapSave = 1, kActionCopySwapLoad = 2, kActionRegisterLevel = 3,
                  kActionOutputInUse = 5;
// The sources of the outputs of M/E 1 to 5.
constexpr uint16_t kMEOutputSources[5] = {97, 103, 109, 115, 121};
// Keyer paths 3 to 9 belong to the keyer's transform-engine channel.
constexpr uint32_t kFirstKeyerTEPath = 3, kLastKeyerTEPath = 9;

std::string mutexName(const CDeviceID& did)
{
    return frfeature::mutexName("ME", did);
}

// Lower case, without prefix or leading zeros: 0x1A gives "1a" and 0 gives "0". A 32-bit value
// needs at most eight digits, so 16 characters also hold the terminator.
std::string hexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Field n (nibble n) of an identifier.
uint32_t field(const CDeviceID& did, unsigned n) { return (did.getIDValue() >> (4 * n)) & 0xFu; }

// The target line of the M/E's routing errors: the PID signed, the tiers
// unsigned, both decimal.
void reportMETarget(const CFrameMsg& msg)
{
    std::cout << "DID = " << msg.mTargetDID << ", PID = " << std::dec << int16_t(msg.mPID) << ", FID=";
    for (uint16_t tier : msg.mTargetFID.mTier) std::cout << tier << ':';
    std::cout << std::endl;
}

// Takes the pointer by reference so that the member itself becomes null: whatever asks for the
// part later in the teardown gets null and not a freed object. A part whose nothrow allocation
// failed is already null, and deleting null does nothing.
template <class T>
void deleteAll(T*& p)
{
    delete p;
    p = nullptr;
}

}  // namespace

// Keyer k: identifier from the M/E's, frame tier k + 1.
CFrFeatureKeyer CFrFeatureME::makeKeyer(int k)
{
    // Runs inside the constructor's initialiser list, so it may rely only on the base classes and
    // on members declared before mKeyers. The keyer also gets the M/E number, the low nibble of
    // the identifier, and its own index k. With k = 5 the frame tier is 6, the last one before the
    // backgrounds.
    const CDeviceID did = getDID();
    return CFrFeatureKeyer(CDeviceID::makeKeyerID(did, uint32_t(k)), CFrameID(getFrameID(), uint16_t(k + 1)), this,
                           did.getIDValue() & 0xFu, uint32_t(k), mObjMap);
}

// Background b (A, B, U1, U2): frame tier 7 + b.
CFrFeatureBkgd CFrFeatureME::makeBkgd(int b)
{
    // Like makeKeyer, this runs while the members are still being built. The tier for b = 3 is 7 +
    // 3 = 10, just below the first wipe's 11.
    return CFrFeatureBkgd(this, CDeviceID::makeBkgdID(getDID(), uint32_t(b)),
                          CFrameID(getFrameID(), uint16_t(kFirstBkgdTier + b)), &mSourceRulesListener, &mObjMap);
}

// Keyers, backgrounds and the sublevel are members and exist before the body runs; the other parts
// are allocated in it with nothrow, so any of them may stay null, and the code that walks them
// later checks for that. The order in the body matters: generators take their wipe, bus pairs
// their backgrounds and modes the key stacks, and the tier and path tables at the end take the
// addresses of all of them.
CFrFeatureME::CFrFeatureME(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid),
      CSublevelFeatureIface(did, "MixEffects"),
      mPathGroup(did, ResourceMgr::instance(), mObjMap, kGroupArg0, kGroupArg1, kGroupArg2),
      mSourceRulesListener(this, ResourceMgr::instance()),
      mKeyDropListener(this, ResourceMgr::instance()),
      mBkgds{makeBkgd(0), makeBkgd(1), makeBkgd(2), makeBkgd(3)},
      mKeyers{makeKeyer(0), makeKeyer(1), makeKeyer(2), makeKeyer(3), makeKeyer(4), makeKeyer(5)},
      mSublevel(CDeviceID(kDIDME, did.getIDValue() & 0xFu, 1, 0, 0), CFrameID(fid, kSublevelTier), mObjMap, this,
                this),
      mMEGroup(nullptr, did, fid, mObjMap, CMEGroup::kNoSuite),
      mModeParam(this, ResourceMgr::instance(), did.getIDValue()),
      mAvatar(kPIDMEavatar, true, 0, 0, 2),
      mSecondPreview(kPIDME2ndPreview, false, 2, 1, 3),
      mMutex(false, mutexName(did).c_str())
{
    mName = "CFrFeatureME";
    installMEAllocatorHost();
    mSecondText = hexText(did.getIDValue());
    mTextSection.tag = getRegName();
    mSection = &mTextSection;
    // The path settings keep their register values in the sublevel's store.
    mPathGroup.attach(mSublevel.getPages());
    // A new source on a background on air drops the keys the suite's
    // key-drop preferences name.
    for (CFrFeatureBkgd& bkgd : mBkgds) bkgd.getBus().setKeyDropListener(&mKeyDropListener);

    ResourceMgr* const resourceMgr = ResourceMgr::instance();
    // Every part made below extends this frame identifier by one tier, which is what lets deliver
    // find the part from the tier at the M/E's depth.
    const CFrameID& own = getFrameID();
    // Wipes 1, 2 and their generators, then 3, 4 and theirs.
    for (int pair = 0; pair < 2; ++pair) {
        for (int w = 2 * pair; w < 2 * pair + 2; ++w) {
            mComplexWipe[w] = new (std::nothrow)
                CFrFeatureComplexWipe(CDeviceID::makeWipeGenID(did, uint32_t(w)),
                                      CFrameID(own, uint16_t(kFirstWipeTier + w)), resourceMgr, mObjMap, this,
                                      uint32_t(w));
        }
        // The generators come in a second loop because each is handed its wipe. A generator has
        // the same frame tier as its wipe, and it is the wipe that mChildByTier holds for that
        // tier.
        for (int w = 2 * pair; w < 2 * pair + 2; ++w) {
            mComplexWipeGen[w] = new (std::nothrow)
                CFrFeatureComplexWipeGen(CDeviceID::makeComplexWipeGenID(did, uint32_t(w)),
                                         CFrameID(own, uint16_t(kFirstWipeTier + w)), resourceMgr, mObjMap,
                                         mComplexWipe[w]);
        }
    }
    for (int p = 0; p < kNumPartitions; ++p) {
        mPartition[p] = new (std::nothrow)
            CFrFeaturePartition(this, CDeviceID::makePartitionID(did, uint32_t(p)),
                                CFrameID(own, uint16_t(kFirstPartitionTier + p)), resourceMgr, mObjMap, uint32_t(p));
    }
    // Pair AB holds A then B, U1U2 U1 then U2.
    for (int pair = 0; pair < kNumBusPairs; ++pair) {
        // The tier is that of the pair's first background: 7 for pair 0 and 9 for pair 1. The tier
        // table leads to the background there, so the pairs are reached by direct calls and not by
        // tier. They keep pointers into mBkgds, which therefore has to outlive them.
        mBkgdBusPair[pair] = new (std::nothrow) CFrFeatureBkgdBusPair(
            CDeviceID::makeBkgdBusPairID(did, uint32_t(pair)), CFrameID(own, uint16_t(kFirstBkgdTier + 2 * pair)),
            &mBkgds[2 * pair], &mBkgds[2 * pair + 1], this, mObjMap);
    }
    // Made before the modes, which are all given this same array and so share the stacks. The loop
    // variable is a reference to the pointer, as a copy would leave the array itself unset.
    for (CPGMOutput*& stack : mPgmKeyStack) stack = new (std::nothrow) CPGMOutput(resourceMgr);
    // The position in mModes is the mode value that getModeObject looks up, so the order of these
    // four lines is part of the mode numbering: index 3 has to be the split mode.
    mModes[0] = new (std::nothrow) CMEModeNormal(did, resourceMgr, mObjMap, mPgmKeyStack, this);
    mModes[1] = new (std::nothrow) CMEModeCleanFeed(did, resourceMgr, mObjMap, mPgmKeyStack, this);
    mModes[2] = new (std::nothrow) CMEModeMixMinus(did, resourceMgr, mObjMap, mPgmKeyStack, this);
    mModes[3] = new (std::nothrow) CMEModeSplit(did, resourceMgr, mObjMap, mPgmKeyStack, this);
    mCurrentMode = mModes[0];
    // The main ramps read the keys' ramps and hold settings, and ask the
    // current mode whether a background swap is suppressed.
    for (CFrFeaturePartition* partition : mPartition)
        if (partition) partition->getMainRamp().setME(this);
    // Keyers 5 and 6 of every M/E are simple keyers.
    mKeyers[4].setKeyerAvatar(CFrFeatureKeyer::kSimpleKeyer);
    mKeyers[5].setKeyerAvatar(CFrFeatureKeyer::kSimpleKeyer);

    // Registered only after the parts are built, since from here on the registry can hand out the
    // M/E as the handler for its own identifier and for those of its partitions and keyers;
    // enjoyEvent then finds the part by identifier. The destructor has to take back each of these
    // entries.
    mObjMap.registerObj(did, &mModeParam, this);
    mObjMap.registerObj(did, &mAvatar, this);
    mObjMap.registerEvent(did.getIDValue(), this);
    for (int p = 0; p < kNumPartitions; ++p)
        mObjMap.registerEvent(CDeviceID::makePartitionID(did, uint32_t(p)).getIDValue(), this);
    for (CFrFeatureKeyer& keyer : mKeyers) mObjMap.registerEvent(keyer.getDID().getIDValue(), this);

    // Entry 0 stays out of the table, as deliver treats tier 0 as the M/E itself. A wipe or
    // partition that could not be allocated leaves a null entry, which deliver reports as a null
    // target.
    for (int k = 0; k < kNumKeyers; ++k) mChildByTier[1 + k] = &mKeyers[k];
    for (int b = 0; b < kNumBkgds; ++b) mChildByTier[kFirstBkgdTier + b] = &mBkgds[b];
    for (int w = 0; w < kNumComplexWipes; ++w) mChildByTier[kFirstWipeTier + w] = mComplexWipe[w];
    mChildByTier[kSublevelTier] = &mSublevel;
    for (int p = 0; p < kNumPartitions; ++p) mChildByTier[kFirstPartitionTier + p] = mPartition[p];

    // Keyers' main groups, keyers' second groups, backgrounds A, B, U1,
    // partition 1's first transition wipe and transform engine, wipes 1-4,
    // background U2, partition 2's first transition wipe and transform
    // engine.
    int n = 0;
    // The position in this list identifies a member, as getPathMember takes an index. The entries
    // add up to 6 + 6 + 3 + 2 + 4 + 1 + 2 = 24, and the array must have room for them.
    for (CFrFeatureKeyer& keyer : mKeyers) mPathMembers[n++] = &keyer.getPathGroup(0);
    for (CFrFeatureKeyer& keyer : mKeyers) mPathMembers[n++] = &keyer.getPathGroup(1);
    for (int b = 0; b < 3; ++b) mPathMembers[n++] = &mBkgds[b].getPathGroup();
    // A missing partition still takes up its two places, as null, so that the entries after it
    // keep their index.
    auto partitionGroups = [&](CFrFeaturePartition* partition) {
        mPathMembers[n++] = partition ? &partition->getTransition().getTransWipe(0)->getPathGroup() : nullptr;
        mPathMembers[n++] = partition ? &partition->getTETransform().getPathGroup(1) : nullptr;
    };
    partitionGroups(mPartition[0]);
    for (CFrFeatureComplexWipe* wipe : mComplexWipe) mPathMembers[n++] = wipe ? &wipe->getPathGroup() : nullptr;
    mPathMembers[n++] = &mBkgds[3].getPathGroup();
    partitionGroups(mPartition[1]);
}

// Handlers leave the registry first, so that no lookup can return a part that is being deleted.
// Then the parts go in roughly the reverse of their building order: modes before the stacks they
// were given, generators before the wipes they point to. The keyers and backgrounds are members
// and are destroyed after this body, so the bus pairs that point to them are gone by then.
CFrFeatureME::~CFrFeatureME()
{
    const CDeviceID did = getDID();
    for (CFrFeatureKeyer& keyer : mKeyers) mObjMap.unregisterEvent(keyer.getDID().getIDValue());
    for (int p = 0; p < kNumPartitions; ++p)
        mObjMap.unregisterEvent(CDeviceID::makePartitionID(did, uint32_t(p)).getIDValue());
    mObjMap.unregisterEvent(did.getIDValue());
    mObjMap.unregisterObj(kPIDMEavatar, did);
    mObjMap.unregisterObj(kPIDMEMode, did);
    for (CMEMode*& mode : mModes) deleteAll(mode);
    mCurrentMode = nullptr;
    for (CPGMOutput*& stack : mPgmKeyStack) deleteAll(stack);
    for (CFrFeatureBkgdBusPair*& pair : mBkgdBusPair) deleteAll(pair);
    for (CFrFeaturePartition*& partition : mPartition) deleteAll(partition);
    for (CFrFeatureComplexWipeGen*& gen : mComplexWipeGen) deleteAll(gen);
    for (CFrFeatureComplexWipe*& wipe : mComplexWipe) deleteAll(wipe);
}

// ---- accessors ----

CFrFeatureKeyer* CFrFeatureME::getKeyer(int index) const
{
    // The index is signed, so both ends are checked; anything outside gives null. The cast lets a
    // const M/E hand out a keyer that can be changed, and getBkgd does the same.
    return index >= 0 && index < kNumKeyers ? const_cast<CFrFeatureKeyer*>(&mKeyers[index]) : nullptr;
}

CFrFeatureBkgd* CFrFeatureME::getBkgd(int index) const
{
    return index >= 0 && index < kNumBkgds ? const_cast<CFrFeatureBkgd*>(&mBkgds[index]) : nullptr;
}

// Looks at the low 16 bits only, so 0x10001 means partition 1. An illegal number is reported and
// answered with the first partition, not with null; setTransitionKey, for instance, then works on
// the first partition's ramp. Null is still possible when the allocation failed, which is why
// callers test the result.
CFrFeaturePartition* CFrFeatureME::getPartition(uint32_t index) const
{
    const uint32_t p = index & 0xFFFFu;
    if (p < uint32_t(kNumPartitions)) return mPartition[p];
    std::cout << "ERROR: CFrFeatureME::getPartition called with illegal partition " << p << std::endl;
    return mPartition[0];
}

CFrFeatureTransition* CFrFeatureME::getTransition(uint32_t partition) const
{
    CFrFeaturePartition* p = getPartition(partition);
    return p ? &p->getTransition() : nullptr;
}

CMainRamp* CFrFeatureME::getMainRamp(uint32_t partition) const
{
    CFrFeaturePartition* p = getPartition(partition);
    return p ? &p->getMainRamp() : nullptr;
}

bool CFrFeatureME::isPartitionSwapSuppressed(uint32_t partition) const
{
    const CMEMode* mode = getCurrentMode();
    return mode != nullptr && mode->isBkgdSwapSuppressed(partition);
}

// True as soon as the current mode says of one keyer that it follows recalls in this partition.
// Without a mode object the answer is false.
bool CFrFeatureME::isRecallDirect(uint32_t partition) const
{
    const CMEMode* mode = getCurrentMode();
    if (mode == nullptr) return false;
    for (uint32_t k = 0; k < uint32_t(kNumKeyers); ++k) {
        if (mode->isKeyFollowingRecall(k, partition)) return true;
    }
    return false;
}

// The index is unsigned, so one comparison covers both ends: a negative number converted to it
// becomes very large and gives null.
CKeyRamp* CFrFeatureME::getKeyRampOf(uint32_t key) const
{
    return key < uint32_t(kNumKeyers) ? &const_cast<CFrFeatureKeyer&>(mKeyers[key]).getKeyRamp() : nullptr;
}

bool CFrFeatureME::isPreviewHoldToPreviewOn(uint32_t key) const
{
    return key < uint32_t(kNumKeyers) && mKeyers[key].getPreviewHoldParam().get();
}

bool CFrFeatureME::isNonKeyframableShowKeyOn(uint32_t key) const
{
    return key < uint32_t(kNumKeyers) && mKeyers[key].getShowKeyOnParam().get();
}

void CFrFeatureME::setTransitionKey(uint32_t key, uint32_t partition)
{
    if (CMainRamp* ramp = getMainRamp(partition)) ramp->setKeyBit(key);
}

void CFrFeatureME::clearTransitionKey(uint32_t key, uint32_t partition)
{
    if (CMainRamp* ramp = getMainRamp(partition)) ramp->clearKeyBit(key);
}

bool CFrFeatureME::getRulesHold(uint32_t partition) const
{
    CMainRamp* ramp = getMainRamp(partition);
    return ramp && ramp->getRulesHold();
}

CFrFeatureComplexWipe* CFrFeatureME::getComplexWipe(int index) const
{
    return index >= 0 && index < kNumComplexWipes ? mComplexWipe[index] : nullptr;
}

CFrFeatureComplexWipeGen* CFrFeatureME::getComplexWipeGen(int index) const
{
    return index >= 0 && index < kNumComplexWipes ? mComplexWipeGen[index] : nullptr;
}

CFrFeatureBkgdBusPair* CFrFeatureME::getBusPair(int index) const
{
    return index >= 0 && index < kNumBusPairs ? mBkgdBusPair[index] : nullptr;
}

// The flags are refreshed after the mode's step, so they show the ramps as this field's step has
// left them and not as they were one field earlier.
void CFrFeatureME::fieldRoutine()
{
    if (mCurrentMode) mCurrentMode->fieldStep();
    updatePgmOutputFlags();
}

void CFrFeatureME::updatePgmOutputFlags()
{
    for (CPGMOutput* output : mPgmKeyStack) {
        if (!output) continue;
        // Each output follows the ramp of the partition it names itself, whatever its place in the
        // array. Both flags go to false when that partition has no ramp.
        CMainRamp* ramp = getMainRamp(output->getPartitionIndex());
        output->setMixFlag(ramp && ramp->isInProgress());
        output->setStateFlag(ramp && ramp->getRampFlag());
    }
}

CPGMOutput* CFrFeatureME::getPgmOutput(int index) const
{
    return index >= 0 && index < kNumPgmOutputs ? mPgmKeyStack[index] : nullptr;
}

CIOCMailBox* CFrFeatureME::getChildByTier(uint32_t tier) const
{
    return tier < uint32_t(kNumTiers) ? mChildByTier[tier] : nullptr;
}

// The eDPM runs on the split object whatever the value says. Values 1 to 3 select their own object
// and everything else the normal one, so mode 4 runs on mModes[0] although its parts are assigned
// to partitions one by one.
CMEMode* CFrFeatureME::getModeObject(int value) const
{
    if (isEDPM()) return mModes[3];
    return value >= 1 && value <= 3 ? mModes[value] : mModes[0];
}

CKfPathGroup* CFrFeatureME::getPathMember(int index) const
{
    return index >= 0 && index < kNumPathMembers ? mPathMembers[index] : nullptr;
}

// The number by which the suite knows this M/E: the low nibble of the logical identifier the
// resource manager maps to. Without a manager or a mapping it falls back on the M/E's own number.
uint32_t CFrFeatureME::getMEWorkBuffer() const
{
    uint32_t logical = 0;
    ResourceMgr* rm = ResourceMgr::instance();
    if (rm && rm->mapToLogicalDID(getDID().getIDValue(), logical)) return logical & 0xFu;
    return getMENumber();
}

// Sublevel numbers come in blocks of 16 per work buffer, starting at 128: work buffer 0 gives 128,
// 2 gives 160 and 4 gives 192. The eDPM has its own block at 208, and any other number falls back
// to 128.
uint16_t CFrFeatureME::getSublevelBase() const
{
    const uint32_t wb = getMEWorkBuffer();
    if (wb == kEDPMIndex) return 208;
    return uint16_t(128 + 16 * (wb < 5 ? wb : 0));
}

// Copies the entry out under the lock, so the caller can go on to deliver without holding it. fid
// is left untouched when the identifier is not known.
bool CFrFeatureME::findFrameID(uint32_t did, CFrameID& fid) const
{
    std::lock_guard<std::mutex> lock(mFrameIdMapLock);
    auto it = mFrameIdMap.find(did);
    if (it == mFrameIdMap.end()) return false;
    fid = it->second;
    return true;
}

// ---- routing ----

uint32_t CFrFeatureME::deliver(CFrameMsg& msg)
{
    // The M/E's own depth is the index of the next tier in the target, the one that names a part.
    // At the last depth no tier is left to name one, so the message is reported and handled here.
    const uint16_t depth = getTierDepth();
    if (depth >= kFrameIDTiers) {
        framemsg::reportTierDepthOutOfBounds();
        return processMsg(msg);
    }
    const uint16_t tier = msg.mTargetFID.mTier[depth];
    // A zero tier means that the address ends at this M/E.
    if (tier == 0) return processMsg(msg);
    if (tier >= kNumTiers) {
        if (msg.mOpType == kIOCOpTypeRegister) return kIOCTargetTIDOutOfBounds;
        std::cout << "ERROR: Message target TID out of bounds" << getName() << "::deliver()" << std::endl;
        reportMETarget(msg);
        return kIOCTargetTIDOutOfBounds;
    }
    CIOCMailBox* child = mChildByTier[tier];
    if (child == nullptr) {
        std::cout << "ERROR: Message target pointer NULL " << getName() << "::deliver()" << std::endl;
        reportMETarget(msg);
        return kIOCTargetPointerNULL;
    }
    const uint32_t result = child->deliver(msg);
    // This is where the map for forwardByDID comes from: once a part has accepted a registration,
    // its identifier is kept with the full frame identifier. The lock is taken only after the part
    // has returned, so a nested delivery cannot run into it. emplace leaves an existing entry
    // alone, so the first registration of an identifier stands.
    if (msg.mOpType == kIOCOpTypeRegister && result == kIOCSuccess) {
        std::lock_guard<std::mutex> lock(mFrameIdMapLock);
        mFrameIdMap.emplace(msg.mTargetDID.getIDValue(), msg.mTargetFID);
        return kIOCRegisterSubMapOnly;
    }
    return result;
}

uint32_t CFrFeatureME::forwardByDID(CFrameMsg& msg)
{
    // For messages that reached the M/E but name one of its parts by identifier. An identifier
    // that was not registered through deliver is answered as not supported.
    CFrameID fid;
    if (!findFrameID(msg.mTargetDID.getIDValue(), fid)) return kIOCOpTypeNotSupported;
    return deliverAtRecordedFrameID<CIOCMailBox>(msg, fid, getTierDepth(), mChildByTier, kNumTiers);
}

void CFrFeatureME::teFieldPass(int action)
{
    // Neither the partitions nor the keyers of a half M/E take part in the transform-engine pass.
    if (getMEType() == kMETypeHalf) return;
    for (CFrFeaturePartition* partition : mPartition)
        if (partition) partition->TEFeatureFieldCalc(action);
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.TEFeatureFieldCalc(action);
}

// The gate of the shared key preview: while one keyer shows its key or holds its preview, claims
// and releases leave the preview as it is, and only cancelKeyPreviewFor acts.
bool CFrFeatureME::anyKeyShown() const
{
    for (const CFrFeatureKeyer& keyer : mKeyers)
        if (keyer.isShowKeyOn() || keyer.isPreviewHoldOn()) return true;
    return false;
}

// The outcome is kept in mLastPreviewAnswer, because processMsg answers success to the sender in
// either case.
void CFrFeatureME::claimKeyPreview(uint32_t keyer, int16_t surface)
{
    // A shown key keeps the preview: the claim succeeds without a change.
    if (anyKeyShown()) {
        mLastPreviewAnswer = kIOCSuccess;
        return;
    }
    mLastPreviewAnswer = sendPreviewSource(findPreviewSource(keyer, surface), 0, surface, mPreviewSource);
    mPreviewSource.mPreviewActive = 1;
    mKeyPreviewActive = true;
}

void CFrFeatureME::releaseKeyPreview(int16_t surface)
{
    if (anyKeyShown()) {
        mLastPreviewAnswer = kIOCSuccess;
        return;
    }
    mLastPreviewAnswer = restorePreview(surface);
}

// Acts in the case where releaseKeyPreview does not, namely while a key is shown: the preview is
// restored and then every keyer is told to drop its preview flags. The answer of restorePreview is
// not kept here.
void CFrFeatureME::cancelKeyPreviewFor(int16_t surface)
{
    if (!anyKeyShown()) return;
    restorePreview(surface);
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.clearKeyPreviewFlags();
}

uint32_t CFrFeatureME::processMsg(CFrameMsg& msg)
{
    // The operations the M/E answers itself are listed; all others go to the part whose identifier
    // they carry, through the default case.
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return processSet(msg);
    case kIOCOpTypeSetList:
        // The list data takes over the identifier the message was sent to, so that setListValue
        // works on the target and not on whatever the sender left in the data.
        if (msg.mDataType == kMsgDataListData && msg.mListData != nullptr) msg.mListData->mDeviceID = msg.mTargetDID;
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mObjMap.findList(int16_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
    case kIOCOpTypeEvent:
        return processEvent(msg);
    case kIOCOpTypeOpActionCustom:
        return processCustomAction(msg);
    case kIOCOpTypeSuiteAssignment:
        processSuiteAssignment(uint16_t(msg.mArg[0]));
        return kIOCSuccess;
    case kOpTypeReleaseSuite:
        // mUnassigned makes a repeated release harmless: the parts are released once, and only an
        // assignment sets the flag back.
        if (!mUnassigned) releaseSuite(mSuite);
        mUnassigned = true;
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        processIOCReady(msg);
        return kIOCSuccess;
    case kIOCOpTypeAspectRatioChange:
        for (CFrFeatureComplexWipe* wipe : mComplexWipe)
            if (wipe) wipe->deliver(msg);
        for (CFrFeaturePartition* partition : mPartition)
            if (partition) partition->deliver(msg);
        for (CFrFeatureKeyer& keyer : mKeyers) keyer.deliver(msg);
        return kIOCSuccess;
    case kIOCOpTypeKeyerFloat: {
        // First value the PID, second the float's bits.
        CConnectCodeRecord record;
        record.mOpType = CConnectCodeRecord::kSetKeyerFloatPID;
        record.mPID = uint16_t(msg.mArg[0]);
        // Copied as bytes, because converting the word would give another number: the bits
        // 0x3F800000 are the float 1.0, while the integer is 1065353216.
        std::memcpy(&record.mValue, &msg.mArg[1], sizeof record.mValue);
        doOp(record);
        return kIOCSuccess;
    }
    case kOpTypeEDPMRegister:
        return processEDPMRegister(msg);
    case kOpTypeSourceMemories:
        setSourceMemories(msg.mArg[0] != 0);
        return kIOCSuccess;
    case kOpTypeClaimKeyPreview:
        claimKeyPreview(msg.mArg[0], msg.mCPID);
        return kIOCSuccess;
    case CFrFeatureChromaKeyer::kOpTypeReleaseKeyPreview:
        releaseKeyPreview(msg.mCPID);
        return kIOCSuccess;
    case CFrFeatureChromaKeyer::kOpTypeCancelKeyPreviewFor:
        // mArg[0] names the M/E that keeps its preview. It is compared with the low nibble of the
        // own identifier, so the same message can go to several M/Es and the named one ignores it.
        if (msg.mArg[0] != (getDID().getIDValue() & 0xFu)) cancelKeyPreviewFor(msg.mCPID);
        return kIOCSuccess;
    default:
        return forwardByDID(msg);
    }
}

// A set holds the M/E's mutex from the registry lookup to its follow-up, so
// that it never interleaves with the field task's use of the M/E.
uint32_t CFrFeatureME::processSet(CFrameMsg& msg)
{
    // The master's command mutex before the M/E's own: a set may refresh the
    // M/E's levels or change its group's enables under it, and a command
    // that holds it waits for fields, which take the M/E's mutex first.
    const bool command = postEMemAction(kActionLevelChanged);
    const uint32_t result = processSetLocked(msg);
    // Posted only when the first post reported the mutex as taken. It did not for an M/E without a
    // suite, on the field task's thread or after a failed post, and giving back a mutex that was
    // not taken would break the pairing.
    if (command) postEMemAction(kActionStateRefreshed);
    return result;
}

uint32_t CFrFeatureME::processSetLocked(CFrameMsg& msg)
{
    CSyncGuard guard(mMutex, INFINITE);
    CPISetData* setData = msg.mSetData;
    if (msg.mDataType != kMsgDataSetData || setData == nullptr) {
        std::cout << "ERROR: Unexpected null data ptr in " << getName() << "::processMsg" << std::endl;
        return kIOCFail;
    }
    // The value is stored before the follow-up, since the path summaries and the group read the
    // parameter and not the message. The follow-up is chosen by the PID alone, and the sender gets
    // the result of the store.
    const uint32_t result = setParamValue(msg);
    switch (setData->mPID) {
    case kPIDPathType:
        routePathChange(setData->getDeviceID(), false);
        break;
    case kPIDPathHoldOn:
        routePathChange(setData->getDeviceID(), true);
        break;
    case kPIDAutoRun:
    case kPIDEmemEnableGroup:
        mMEGroup.onParameterChange(setData->mPID, setData->getDeviceID());
        break;
    default:
        break;
    }
    return result;
}

// Events run under the M/E's mutex as sets do: the hub delivers panel
// events as operation type 7, other senders as 8. The E-MEM group's level
// events run under the master E-MEM's command mutex instead: a recall or a
// run waits for fields, and the field task takes the M/E's mutex first.
uint32_t CFrFeatureME::processEvent(CFrameMsg& msg)
{
    if (msg.mEventData == nullptr) return kIOCFail;
    // enjoyEvent picks the part by the identifier in the event data, so the message's target has
    // to be written there first.
    msg.mEventData->mDeviceID = msg.mTargetDID;
    if (msg.mTargetDID.getIDValue() == getDID().getIDValue() && CMEGroup::isLevelEvent(msg.mEventData->mEventID)) {
        mMEGroup.enjoyEvent(msg.mEventData);
        return kIOCEventSuccess;
    }
    CSyncGuard guard(mMutex, INFINITE);
    enjoyEvent(msg.mEventData);
    return kIOCEventSuccess;
}

// Transition events go to the current mode whichever identifier they carry, and wipe events only
// to the wipe that carries it. Everything else is looked up among partitions, keyers and
// backgrounds in turn, with the M/E's own identifier left for its E-MEM group. An event that
// matches nothing is dropped without a report.
void CFrFeatureME::enjoyEvent(CpiEventData* eventData)
{
    if (eventData == nullptr) return;
    const uint32_t did = eventData->mDeviceID.getIDValue();
    switch (eventData->mEventID) {
    case 67:
        if (mCurrentMode) mCurrentMode->autoTransEvent(eventData);
        return;
    case 68:
        if (mCurrentMode) mCurrentMode->cutEvent(eventData);
        return;
    case 84:
        if (mCurrentMode) mCurrentMode->presetBlackEvent(eventData);
        return;
    case 70:
        if (mCurrentMode) mCurrentMode->cancelEvent(eventData);
        return;
    case 135:
    case 136:
        for (CFrFeatureComplexWipe* wipe : mComplexWipe) {
            if (wipe && wipe->getDID().getIDValue() == did) {
                wipe->enjoyEvent(eventData);
                return;
            }
        }
        return;
    default:
        break;
    }
    for (CFrFeaturePartition* partition : mPartition) {
        if (partition && partition->getDID().getIDValue() == did) {
            partition->enjoyEvent(eventData);
            return;
        }
    }
    for (CFrFeatureKeyer& keyer : mKeyers) {
        if (keyer.getDID().getIDValue() == did) {
            keyer.enjoyEvent(eventData);
            return;
        }
    }
    for (CFrFeatureBkgd& bkgd : mBkgds) {
        if (bkgd.getDID().getIDValue() == did) {
            bkgd.enjoyEvent(eventData);
            return;
        }
    }
    if (did == getDID().getIDValue()) mMEGroup.enjoyEvent(eventData);
}

// The one supported record goes to all keyers, not to a selected one.
void CFrFeatureME::doOp(const CConnectCodeRecord& record)
{
    if (record.mOpType != CConnectCodeRecord::kSetKeyerFloatPID) {
        std::cout << "CFrFeatureME::doOp called with unknown operation type" << std::endl;
        return;
    }
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.doOp(record);
}

// ---- custom actions ----

uint32_t CFrFeatureME::processCustomAction(CFrameMsg& msg)
{
    switch (msg.mCustomAction) {
    case kActionCopySwapSave:
        return copySwap(msg, false);
    case kActionCopySwapLoad:
        return copySwap(msg, true);
    case kActionRegisterLevel:
        return processRegisterLevel(msg);
    case kActionOutputInUse: {
        // Numbers below 5 mean an M/E and are turned into its output source, so 2 asks about
        // source 109; from 5 upwards the number is the source itself, so 97 asks about source 97.
        // The answer overwrites the question in mArg[0], hence the local copy.
        const uint32_t n = msg.mArg[0];
        const uint16_t source = n < 5 ? kMEOutputSources[n] : uint16_t(n);
        msg.mArg[0] = isSourceInUse(source) ? 1 : 0;
        msg.mArgType = kMsgArgTypeBool;
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    }
    case 16:
    case 17:
        forwardByDID(msg);
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    case 6: case 7: case 8: case 9: case 10: case 11: case 13: case 14: case 15:
        // These actions are meant for parts. A message that names the M/E itself has no part to go
        // to and fails here.
        if (msg.mTargetDID.getKind() == kDIDME) return kIOCFail;
        return forwardByDID(msg);
    default:
        return kIOCFail;
    }
}

// Three ways by the kind of the target: the M/E itself is saved to or loaded from the text stream,
// a transition wipe's colour is handed to that wipe directly, and any other part is found through
// the identifier map.
uint32_t CFrFeatureME::copySwap(CFrameMsg& msg, bool load)
{
    const uint32_t kind = msg.mTargetDID.getKind();
    if (kind == kDIDME) {
        // The text stream comes marked; an unmarked request is not ours to
        // read or write through.
        if (msg.mCustomDataType != kMsgCustomTextStream || msg.mCustomData == nullptr) return kIOCFail;
        // The pointer arrives untyped, so the sender must have converted it to std::iostream*
        // first. The address of a derived stream object can differ from that of its iostream part,
        // and the cast back cannot correct it.
        std::iostream& stream = *static_cast<std::iostream*>(msg.mCustomData);
        CopySwapItem item;
        item.iface = this;
        item.valueA = uint16_t(msg.mArg[3]);
        item.valueB = load ? 2 : 1;
        if (load) {
            copySwapLoad(stream, item);
        } else {
            copySwapSave(stream, item);
        }
        // Converted to the feature base before it is stored, because the M/E has several bases and
        // the receiver of the untyped pointer must find the address of that base.
        msg.mReturnData = static_cast<CFrFeatureBase*>(this);
        msg.mReturnType = kMsgReturnFeature;
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    }
    if (kind == kDIDMEPartitionTransWipeGenColor) {
        // M/E, partition, wipe, generator, colour: the colour objects of
        // the transition wipes come with the transition feature.
        const uint32_t partition = field(msg.mTargetDID, 1);
        // For an identifier whose low digits are 0x012, nibble 0 is M/E 2, nibble 1 partition 1
        // and nibble 2 wipe 0. A nibble can hold up to 15, so both are checked before they are
        // used.
        const uint32_t wipe = field(msg.mTargetDID, 2);
        if (partition >= uint32_t(kNumPartitions) || wipe >= uint32_t(CFrFeatureTransition::kNumWipes)) {
            std::cout << "ERROR: CFrFeatureME::processMsg illegal transition wipe colour "
                      << CDeviceID::toString(msg.mTargetDID) << std::endl;
            return kIOCFail;
        }
        CFrFeatureTransition* transition = getTransition(partition);
        return transition ? transition->getTransWipe(int(wipe))->deliver(msg) : kIOCFail;
    }
    return forwardByDID(msg);
}

// Answers which E-MEM level serves a register. The result object comes as an untyped pointer, so
// its marker is checked before the cast. Either output pointer in it may be null when the sender
// does not want that level.
uint32_t CFrFeatureME::processRegisterLevel(CFrameMsg& msg)
{
    if (msg.mReturnType != kMsgReturnFeature || msg.mReturnData == nullptr) {
        std::cout << "ERROR: CFrFeatureME::processMsg register level query without its result object" << std::endl;
        msg.mHandlerStatus = 1;
        return kIOCFail;
    }
    CMERegisterLevelQuery& query = *static_cast<CMERegisterLevelQuery*>(msg.mReturnData);
    CEMemLevel* second = mPartition[1] ? mPartition[1]->getLevelLookup().findLevel() : nullptr;
    if (query.mSecondLevel) *query.mSecondLevel = second;
    CKeyframe keyframe;
    // The answer for a register without a keyframe 1: partition 2's level as it is. When the
    // keyframe exists, the mode stored with it decides: a register holding mode 0 gets partition
    // 1's level, one holding mode 3 the master level of partition 2's, or null when partition 2
    // has none.
    CEMemLevel* level = second;
    if (mSublevel.getTimeline().findKeyframe(query.mRegister, 1, keyframe)) {
        // The mode the register holds: the single-level modes are served by
        // partition 1; the others by the master level partition 2's maps to.
        const int16_t mode =
            mModeParam.registerValue(mSublevel.getTimeline().getKeyframeRegister(uint16_t(query.mRegister.mRegister), keyframe));
        const bool single = mode == 0 || mode == 1 || mode == 2 || mode == 5;
        if (single) {
            level = mPartition[0] ? mPartition[0]->getLevelLookup().findLevel() : nullptr;
        } else {
            level = second != nullptr ? second->getMasterLevel() : nullptr;
        }
    }
    if (query.mLevel) *query.mLevel = level;
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

// Compares the video source of each background's bus and of each keyer; the first match is enough.
// The keyers are not asked for their key source.
bool CFrFeatureME::isSourceInUse(uint16_t source) const
{
    for (const CFrFeatureBkgd& bkgd : mBkgds)
        if (const_cast<CFrFeatureBkgd&>(bkgd).getBus().getVideoSource() == source) return true;
    for (const CFrFeatureKeyer& keyer : mKeyers)
        if (const_cast<CFrFeatureKeyer&>(keyer).getVideoSource() == source) return true;
    return false;
}

// ---- suites ----

void CFrFeatureME::processSuiteAssignment(uint32_t suite)
{
    // A repeated assignment to the same suite skips the release and the rebuild, but the work
    // buffer is still reported below. A change of suite releases the old one first, unless that
    // has already happened.
    if (suite != mSuite || mUnassigned) {
        if (!mUnassigned) releaseSuite(mSuite);
        assignSuite(suite);
        mUnassigned = false;
    }
    if (ResourceMgr* rm = ResourceMgr::instance()) {
        rm->updateWorkBufferSource(suite, int(getMENumber()));
        rm->notifyFileOpsME(int(getMENumber()));
    }
}

// The whole path to a suite, for the parts and for the master E-MEM. It releases nothing, so the
// caller has to have left the old suite.
void CFrFeatureME::assignSuite(uint32_t suite)
{
    mSuite = suite;
    mAvatar.raiseChangeCount();
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.assignSuite(suite);
    for (CFrFeatureBkgd& bkgd : mBkgds) {
        bkgd.suiteAssign(suite);
        bkgd.assignBusSuite(suite);
    }
    mSublevel.suiteAssign(suite);
    // Has to come before the post below: postEMemAction finds the master through the group's suite
    // and gives up when there is none.
    mMEGroup.assignToSuite(suite);
    for (CFrFeaturePartition* partition : mPartition)
        if (partition) partition->assignSuite(suite);
    for (CFrFeatureBkgdBusPair* pair : mBkgdBusPair)
        if (pair) pair->assignSuite(suite);
    for (CFrFeatureComplexWipeGen* gen : mComplexWipeGen)
        if (gen) gen->assignSuite(suite);
    if (ResourceMgr* rm = ResourceMgr::instance()) rm->setupAllBusLinks();
    postSingleLevel();
    // Modes 3 and 4 spread the parts over two partitions and need the second E-MEM level; the
    // other modes run on the first alone. The level is set again here because the group has just
    // joined a new suite.
    const int16_t mode = mModeParam.get();
    if (mode == 3 || mode == 4) {
        mMEGroup.enableSecondaryLevel();
    } else {
        mMEGroup.disableSecondaryLevel();
    }
}

// The counterpart of assignSuite over the same parts. It does not touch mSuite or mUnassigned, so
// the callers have to record that the M/E is free or assign it anew.
void CFrFeatureME::releaseSuite(uint32_t suite)
{
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.releaseSuite(suite);
    for (CFrFeatureBkgd& bkgd : mBkgds) bkgd.suiteRelease(suite);
    mSublevel.suiteRelease(suite);
    mMEGroup.unassignFromSuite();
    for (CFrFeaturePartition* partition : mPartition)
        if (partition) partition->releaseSuite(suite);
    for (CFrFeatureBkgdBusPair* pair : mBkgdBusPair)
        if (pair) pair->releaseSuite(suite);
    for (CFrFeatureComplexWipeGen* gen : mComplexWipeGen)
        if (gen) gen->releaseSuite(suite);
    if (ResourceMgr* rm = ResourceMgr::instance()) {
        rm->removeWorkBufferME(int(getMENumber()));
        rm->setupAllBusLinks();
    }
    postEMemAction(kActionSingleLevel);
    const int16_t mode = mModeParam.get();
    if (mode == 3 || mode == 4) mMEGroup.disableSecondaryLevel();
}

// The master's action 14 carries the M/E's identifier and the words 2 and
// 6, as every poster of it sends them; the master reads nothing more.
void CFrFeatureME::postSingleLevel() { postEMemAction(kActionSingleLevel); }

void CFrFeatureME::processIOCReady(CFrameMsg& msg)
{
    // As the resource manager sends it: mArg[1] the assigned flag, mArg[2]
    // the suite index.
    ResourceMgr* rm = ResourceMgr::instance();
    const bool assigned = msg.mArg[1] != 0;
    if (assigned) {
        // The old entry is removed while it still belongs to the former suite; the new one is
        // written once mSuite holds the suite from the message.
        if (rm) rm->removeWorkBufferME(int(getMENumber()));
        mSuite = uint16_t(msg.mArg[2]);
        mUnassigned = false;
        if (rm) rm->updateWorkBufferSource(mSuite, int(getMENumber()));
        mMEGroup.assignToSuite(mSuite);
        for (CFrFeatureBkgd& bkgd : mBkgds) bkgd.getEffectsSend().setSuite(mSuite);
    } else {
        mUnassigned = true;
        if (rm) rm->removeWorkBufferME(int(getMENumber()));
    }
    // Hands the same message on to one part. A missing part or a failure is reported and the
    // remaining parts still get it, so one bad part does not hold up the others.
    auto resend = [&msg](CIOCMailBox* part, const std::string& name) {
        if (part == nullptr || part->deliver(msg) != kIOCSuccess)
            std::cout << "Resend of msg from FrFeatureME:: to " << name << " failed" << std::endl;
    };
    resend(&mSublevel, "EMemLevel");
    resend(mBkgdBusPair[0], "BkgdAB-EMemLevel");
    resend(mBkgdBusPair[1], "BkgdU1U2-EMemLevel");
    for (int w = 0; w < kNumComplexWipes; ++w)
        resend(mComplexWipeGen[w], "CWipe" + std::to_string(w + 1) + "-EMemLevel");
    for (int k = 0; k < kNumKeyers; ++k) resend(&mKeyers[k], "Keyer" + std::to_string(k + 1) + "-EMemLevel");
    for (CFrFeaturePartition* partition : mPartition)
        if (partition) partition->deliver(msg);
    // Comes last, so that the master is told after the parts have dealt with the message.
    postSingleLevel();
}

uint32_t CFrFeatureME::processEDPMRegister(CFrameMsg& msg)
{
    if (getMENumber() != kEDPMIndex) return kIOCDeliverOpNotSupported;
    // The register normalised: numbers of 1004 and above other than 1023
    // become 999.
    const CEMemReg reg(msg.mArg[0], 0);
    // Cleared in both external DPM levels, enabled or not, as a panel's
    // clear would be: under the suite's command mutex.
    CFrFeatureMasterEMem* master = mMEGroup.getMaster();
    // Without a master there are no levels to clear, and the command still counts as done.
    if (master == nullptr) return kIOCSuccess;
    CSyncGuard command(master->getCmdMutex(), INFINITE);
    mMEGroup.clearRegisters(reg, reg, true);
    return kIOCSuccess;
}

// ---- paths ----

CFrFeatureKeyer* CFrFeatureME::pathKeyer(uint32_t index) const
{
    // The index comes from a nibble and can be as high as 15, so it is checked. Callers skip the
    // change when they get null.
    if (index < uint32_t(kNumKeyers)) return getKeyer(int(index));
    std::cout << "ERROR: CFrFeatureME path change for illegal keyer " << index << std::endl;
    return nullptr;
}

// Runs after a path type or path hold was set, and tells the part that owns the path to work out
// its summary again. The kind of the identifier gives the sort of part and nibble 1 its index.
// Kinds that are not listed have nothing to update here.
void CFrFeatureME::routePathChange(const CDeviceID& did, bool hold)
{
    const uint8_t flag = hold ? 1 : 0;
    switch (did.getKind()) {
    case kDIDMEKeyerMask:
    case kDIDMEKeyerMatteColor:
    case kDIDMEKeyerPriSec:
    case kDIDMEKeyerWashGenPath:
        if (CFrFeatureKeyer* keyer = pathKeyer(field(did, 1))) keyer->pathChange(flag);
        return;
    case kDIDMEKeyerPath:
        if (CFrFeatureKeyer* keyer = pathKeyer(field(did, 1))) {
            const uint32_t path = field(did, 2);
            // Path 4, for example, goes to the keyer's transform-engine channel, while path 2 is
            // one of the keyer's own.
            if (path >= kFirstKeyerTEPath && path <= kLastKeyerTEPath) {
                keyer->getTEChannel().summarizePaths(hold);
            } else {
                keyer->pathChange(flag);
            }
        }
        return;
    case kDIDMEKeyerTEPath:
        if (CFrFeatureKeyer* keyer = pathKeyer(field(did, 1))) keyer->getTEChannel().summarizePaths(hold);
        return;
    case kDIDMEWipeGenPath: {
        const uint32_t w = field(did, 1);
        if (w < uint32_t(kNumComplexWipes) && mComplexWipe[w]) {
            mComplexWipe[w]->pathChange(flag);
        } else {
            std::cout << "ERROR: CFrFeatureME path change for illegal wipe " << w << std::endl;
        }
        return;
    }
    case kDIDMEPartitionPath:
    case kDIDMEPartitionTransWipePath:
    case kDIDMEPartitionTransWipeGenWashPath:
    case kDIDMEPartitionTransWipeGenColor: {
        const uint32_t p = field(did, 1);
        // For a partition's own path, nibble 2 is the path number and not a wipe. It is replaced
        // by 0 so that the range check below does not turn such a path away.
        const uint32_t w = did.getKind() == kDIDMEPartitionPath ? 0 : field(did, 2);
        if (p >= uint32_t(kNumPartitions) || !mPartition[p] || w >= uint32_t(CFrFeatureTransition::kNumWipes)) {
            std::cout << "ERROR: CFrFeatureME path change for illegal partition " << p << " wipe " << w
                      << std::endl;
            return;
        }
        // A partition's own path concerns both of its transition wipes.
        const bool both = did.getKind() == kDIDMEPartitionPath;
        for (int i = 0; i < CFrFeatureTransition::kNumWipes; ++i)
            if (both || i == int(w)) mPartition[p]->getTransition().getTransWipe(i)->pathChange(flag);
        return;
    }
    case kDIDMEPartitionTEPath: {
        const uint32_t p = field(did, 1);
        if (p < uint32_t(kNumPartitions) && mPartition[p]) {
            mPartition[p]->getTETransform().summarizePaths(hold);
        } else {
            std::cout << "Illegal partition ID '" << p << "' for kDIDMEPartitionTEPath!" << std::endl;
        }
        return;
    }
    case kDIDMEVideoProcPath: {
        // Paths 1-6 are keyers 1-6, 7-10 backgrounds A to U2, as the
        // parts' identifiers make them.
        const uint32_t index = field(did, 1) - 1;
        // Path 6 gives index 5, the last keyer, and path 8 gives index 7, background 1, which is
        // B. Path 0 wraps to the largest unsigned value and fails both tests, so it changes
        // nothing.
        if (index < uint32_t(kNumKeyers)) {
            mKeyers[index].pathChange(flag);
        } else if (index < uint32_t(kNumKeyers + kNumBkgds)) {
            mBkgds[index - kNumKeyers].pathChange(flag);
        }
        return;
    }
    default:
        return;
    }
}

void CFrFeatureME::summarizePathTypes()
{
    ++mPathTypeSummaries;
    // The summary goes over all path members, among them the null entries of parts that could not
    // be allocated. It is stored only when the M/E's own group has a path type parameter.
    if (CRegRangeParamTemplate<int16_t>* own = mPathGroup.getPathType()) own->set(pathsummary::pathType(mPathMembers));
}

void CFrFeatureME::summarizePathHolds()
{
    ++mPathHoldSummaries;
    if (CRegParamLinkedTemplate<bool>* own = mPathGroup.getPathHold()) own->set(pathsummary::pathHold(mPathMembers));
}

// ---- modes ----

bool CFrFeatureME::isModeAllowed(int16_t value) const
{
    // Any mode other than split is refused while a partition has an application allocation other
    // than 0. Split itself and the eDPM pass without that check.
    if (isEDPM() || value == CMEModeParam::kSplit) return true;
    for (CFrFeaturePartition* partition : mPartition)
        if (partition && partition->getAppAllocation().get() != 0) return false;
    return true;
}

void CFrFeatureME::setModeIfChanged(int16_t value)
{
    // Keeps a set to the present value from going through the checks and effects of a mode change.
    if (value != mModeParam.get()) setModeChecked(value);
}

// Brings partitions, keyers and the second level in line with the mode just set. mLastMode
// remembers the mode last handled, so a second call for the same mode does nothing. Going from
// split to normal saves the layered states and assignments and clears them; going back to split
// restores them.
void CFrFeatureME::modeSideEffects()
{
    const int16_t mode = mModeParam.get();
    if (isEDPM() || mode == mLastMode) return;
    if (mode == CMEModeParam::kSplit) {
        for (CFrFeaturePartition* partition : mPartition)
            if (partition) partition->restoreLayered();
        for (CFrFeatureKeyer& keyer : mKeyers) keyer.restoreAssignments();
        enableSecondaryLevel();
        mLastMode = CMEModeParam::kSplit;
        return;
    }
    // Saved before the loops below set everything to 0, since afterwards the split assignments
    // would be lost. Between two modes that are both not split there is nothing to save, so the
    // last saved state survives.
    if (mLastMode == CMEModeParam::kSplit) {
        for (CFrFeaturePartition* partition : mPartition)
            if (partition) partition->rememberLayered();
        for (CFrFeatureKeyer& keyer : mKeyers) keyer.saveAssignments();
        disableSecondaryLevel();
    }
    for (CFrFeaturePartition* partition : mPartition)
        if (partition) partition->setLayered(false);
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.setLevelAndSplitAssign(0);
    mLastMode = mode;
}

void CFrFeatureME::enableSecondaryLevel()
{
    // The group changes before the master is told, so the master finds the level already enabled
    // when it handles the action. The disabling below keeps the same order.
    mMEGroup.enableSecondaryLevel();
    postEMemAction(kActionSecondLevelOn);
}

void CFrFeatureME::disableSecondaryLevel()
{
    mMEGroup.disableSecondaryLevel();
    postEMemAction(kActionSecondLevelOff);
}

bool CFrFeatureME::refreshMEState()
{
    // The relinks change the levels' sublevels, which the master's commands
    // walk: under its command mutex, given back only when it was taken.
    const bool held = postEMemAction(kActionLevelChanged);
    for (CFrFeatureBkgdBusPair* pair : mBkgdBusPair)
        if (pair) pair->relinkSublevel();
    bool keyerMoved = false;
    // The call stands to the left of the || on purpose: with keyerMoved first, evaluation would
    // stop at the first keyer that moved and the ones after it would not be relinked.
    for (CFrFeatureKeyer& keyer : mKeyers) keyerMoved = keyer.relinkSublevels() || keyerMoved;
    for (CFrFeatureComplexWipeGen* gen : mComplexWipeGen)
        if (gen) gen->getSublevel().relinkLevel();
    postSingleLevel();
    postEMemAction(kActionAssignmentsChanged);
    if (held) postEMemAction(kActionStateRefreshed);
    return keyerMoved;
}

// True only when the post went through and the master's handler reported status 0. For
// kActionLevelChanged that means the command mutex is held, and the caller owes a
// kActionStateRefreshed.
bool CFrFeatureME::postEMemAction(int16_t action)
{
    // An M/E of no suite has no master to tell.
    const int suite = mMEGroup.getSuite();
    if (suite != 0 && suite != 1) return false;
    // The field task must not wait for the command mutex: a command that holds it waits for
    // fields, which would then not come. The false answer also keeps the caller from giving the
    // mutex back.
    if (action == kActionLevelChanged && CFrFeatureMasterEMem::isFieldTaskThread()) return false;
    CMasterEMemPost post{uint32_t(suite)};
    // 17 and 18 carry the M/E's work buffer, the others its identifier.
    using ByIdentifier = uint32_t (CMasterEMemPost::*)(const CDeviceID&);
    static const struct {
        int16_t action;
        ByIdentifier post;
    } kByIdentifier[] = {
        {kActionLevelChanged, &CMasterEMemPost::postMELevelAction6},
        {kActionStateRefreshed, &CMasterEMemPost::postMELevelAction7},
        {kActionSingleLevel, &CMasterEMemPost::postMELevelAction14},
        {kActionAssignmentsChanged, &CMasterEMemPost::postMELevelAction15},
    };
    // Stands for an action that is in neither group below, which is then reported as failed.
    uint32_t result = kIOCOpTypeNotSupported;
    if (action == kActionSecondLevelOff || action == kActionSecondLevelOn) {
        const uint16_t workBuffer = uint16_t(getMEWorkBuffer());
        result = action == kActionSecondLevelOn ? post.postMEAction18(workBuffer) : post.postMEAction17(workBuffer);
    }
    for (const auto& entry : kByIdentifier)
        if (entry.action == action) result = (post.*entry.post)(getDID());
    if (result != kIOCSuccess) {
        std::cout << "ERROR: CFrFeatureME::postEMemAction(" << action << ") failed, " << getIOCResultName(result)
                  << std::endl;
        return false;
    }
    return post.getHandlerStatus() == 0;
}

// Fits the M/E's parts to its type; for types other than half and DPM only the parameter is
// stored. Both loops stop at the fourth keyer, so keyers 5 and 6 stay the simple keyers the
// constructor made them.
void CFrFeatureME::setAvatar(uint32_t type)
{
    mAvatar.set(int16_t(type));
    if (type == kMETypeHalf) {
        for (int k = 0; k < 4; ++k) mKeyers[k].setKeyerAvatar(1);
    } else if (type == kMETypeDPM) {
        // The mode is fixed before the mode object is selected, so that mCurrentMode is already
        // the split object when it gets its avatar in the next line.
        mModeParam.fixToSplit();
        selectModeObject();
        if (mCurrentMode) mCurrentMode->setAvatar(1);
        for (CFrFeaturePartition* partition : mPartition)
            if (partition) partition->setAvatar(1);
        for (int k = 0; k < 4; ++k) mKeyers[k].setKeyerAvatar(2);
        for (CPGMOutput* stack : mPgmKeyStack) {
            if (!stack) continue;
            stack->setAvatar(1);
            stack->resetKeyTables();
        }
        mSecondPreview.set(1);
        mSecondPreview.setDefault(1);
        // Comes after the value and the default, which have to be in place before the parameter is
        // closed. With both at 1, a return to defaults does not change it either.
        mSecondPreview.setReadOnly();
    }
}

namespace {

// A split assignment names partition 0 or 1; 2 (an external DPM channel's)
// and anything else name the primary.
int partitionIndex(int16_t assignment) { return assignment == 1 ? 1 : 0; }

}  // namespace

// Gives the assignment as stored, so it can be 2 as well; anyone who indexes mPartition with it
// has to go through partitionIndex first, as keyerPartition does. Modes other than 3 and 4 put all
// keyers on partition 0.
int CFrFeatureME::keyerPartitionIndex(int k) const
{
    if (k < 0 || k >= kNumKeyers) return 0;
    const int16_t mode = mModeParam.get();
    if (mode == 3) return mKeyers[k].getSplitAssign();
    if (mode == 4) return mKeyers[k].getLayeredSplitAssign();
    return 0;
}

// Mode 3 goes by the level assignment, unlike keyerPartitionIndex, and mode 4 by the layered split
// assignment. An assignment of 2 in mode 4 leads to the first partition. The result may be null
// when that partition could not be allocated.
CFrFeaturePartition* CFrFeatureME::keyerPartition(int k) const
{
    if (k < 0 || k >= kNumKeyers) return mPartition[0];
    const int16_t mode = mModeParam.get();
    if (mode == 3) return mPartition[partitionIndex(mKeyers[k].getLevelAssign())];
    if (mode == 4) return mPartition[partitionIndex(int16_t(keyerPartitionIndex(k)))];
    return mPartition[0];
}

CEMemLevel* CFrFeatureME::complexWipeLevel(int k) const
{
    CFrFeaturePartition* partition = wipePartition(k);
    return partition ? partition->getLevelLookup().findLevel() : nullptr;
}

// In mode 3 the division is fixed: wipes 0 and 1 belong to the first partition, 2 and 3 to the
// second. In mode 4 each wipe has its own assignment, and a wipe that could not be allocated
// counts as the first partition's.
CFrFeaturePartition* CFrFeatureME::wipePartition(int k) const
{
    if (k < 0 || k >= kNumComplexWipes) return mPartition[0];
    const int16_t mode = mModeParam.get();
    if (mode == 3) return mPartition[k < 2 ? 0 : 1];
    if (mode == 4 && mComplexWipe[k])
        return mPartition[partitionIndex(mComplexWipe[k]->getLayeredSplitAssign().get())];
    return mPartition[0];
}

// Both split modes read an assignment of the background itself, a separate one for each mode, so
// changing the mode does not mix them up. In the other modes, and for an index out of range, the
// first partition answers.
CFrFeaturePartition* CFrFeatureME::bkgdPartition(int k) const
{
    if (k < 0 || k >= kNumBkgds) return mPartition[0];
    CFrFeatureBkgd& bkgd = const_cast<CFrFeatureBkgd&>(mBkgds[k]);
    const int16_t mode = mModeParam.get();
    if (mode == 3) return mPartition[partitionIndex(bkgd.getSplitAssign().get())];
    if (mode == 4) return mPartition[partitionIndex(bkgd.getSplitLayeredAssign().get())];
    return mPartition[0];
}
