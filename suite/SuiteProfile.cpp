/*
 * Holds one suite's profile: its own parameters and lists, and member objects that share one
 * object map, through which panel messages find their targets. deliver sends a message to a child
 * slot or to processMsg, which answers it or forwards it by the table of identifiers the children
 * registered. Edits and user-file loads mark the profile changed; a dirty query takes the mark and
 * an NV save clears it. save and merovanDoLoad pass through the same members. A separately
 * allocated member that could not be built leaves a null slot, which later code has to test for.
 */
#include "suite/SuiteProfile.h"

#include <iostream>
#include <new>
#include <string>

#include "api/cpi/ControlUnit.h"
#include "api/cpi/ListObj.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItems.h"
#include "nv/ListItemsBasic.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "suite/PreferenceFrame.h"
#include "suite/SuitePreviewPrefs.h"
#include "suite/SuiteSwitchPrefs.h"

// One bit per member number: a set bit makes makeMember return null, so the path for a failed
// allocation can be run on purpose.
uint32_t CSuiteProfile::sFailMembers = 0;
// Called in the dirty query just after the change flag has been taken, the moment at which a new
// edit must not get lost.
void (*CSuiteProfile::sChangedQueryHook)() = nullptr;

namespace {

// These numbers are bit positions in sFailMembers, so they have to stay below 32 and differ from
// one another.
constexpr int kMemberMonitoredOutputs = 9;
constexpr int kMemberPreviewPrefs = 10;
constexpr int kMemberKeyChains = 11;
constexpr int kMemberKeyMasks = 12;
// The load exclusion bit of the E-MEM level names and level groups.
constexpr uint16_t kLoadSkipsEMem = 0x0002;
constexpr int kMemberMaskDimPrefs = 13;
constexpr int kMemberGpiOutputs = 15;

// Element k of the per-partition arrays: M/E k / 2, partition k mod 2.
CDeviceID partitionOf(int k) { return CDeviceID(kDIDMEPartition, uint32_t(k / 2), uint32_t(k % 2), 0); }

template <class T, class... Args>
T* makeMember(int member, Args&&... args) {
    if (CSuiteProfile::sFailMembers & (1u << member)) return nullptr;
    // A lack of memory for the object itself gives null; an exception thrown by T's constructor
    // still reaches the caller.
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

CDeviceID forDevice(const CDeviceID& device) { return CDeviceID(kDIDSuiteProfileForDevice, device); }

// Bit of an M/E 0 to 4 or 10 in the attach mask; 0 for another value.
uint32_t meBit(int16_t me) {
    // The five M/Es take bits 0 to 4 and M/E 10 takes bit 5, so the mask needs six bits. The 0 for
    // other values makes attaching or detaching them leave the mask as it is.
    if (me >= 0 && me <= 4) return 1u << me;
    return me == 10 ? 1u << 5 : 0;
}

bool readPair(CListItem* item, uint32_t& key, uint32_t& resource, uint32_t& desired) {
    // A null item gives false too, so callers can pass the result of first() or next() straight
    // in. The three outputs are untouched in that case.
    auto* pair = dynamic_cast<CListItemUInt32Pair*>(item);
    if (!pair) return false;
    key = pair->getKey();
    resource = pair->getValue(0);
    desired = pair->getValue(1);
    return true;
}

CDeviceID controlUnitOf(const CDeviceID& did) {
    // The unit starts as the identifier itself, which remains the answer if encodeCUDID leaves it
    // alone.
    uint32_t unit = did.getIDValue(), mask = 0;
    encodeCUDID(did.getIDValue(), unit, mask);
    return CDeviceID(unit);
}

CNVXmlNodeRef writeSection(CNVXmlNodeRef parent, const char* tag) {
    SectionXML section{tag, "1", "obj", CNVXmlNodeRef()};
    xmlWriteSection(parent, section);
    return section.node;
}

CNVXmlNodeRef readSection(CNVXmlNodeRef parent, const char* tag) {
    SectionXML section{tag, "1", "obj", CNVXmlNodeRef()};
    xmlReadSection(parent, section);
    return section.node;
}

// The still-store input buses 1 to 3 of the source-memory notice.
uint32_t stillStoreInputBus(uint32_t input) { return (uint32_t(kDIDStillStoreInputBus) << 24) | (3u << 12) | (46u << 4) | input; }

}  // namespace

// ---- construction ----

CSuiteProfile::CSuiteProfile(CFrFeatureMasterEMem* masterEMem, CFrFeatureMacroMgr* macroMgr, const CDeviceID& did,
                             const CFrameID& fid, int surface)
    : CFrFeatureXmlContainer(did, fid, "SuiteProfileSettings", "1"),
      mMasterEMem(masterEMem),
      mSurface(int16_t(surface)),
      mVideoColorimetry(kPIDVideoColorimetry, false, 0, -32768, 32767),
      mVideoImageResolution(kPIDVideoImageResolution, false, 2, 0, 3),
      mSwitchedPreviewFollowOn(kPIDSwitchedPreviewFollowOn, false, true),
      mTransitionPreviewAutoCancelOn(kPIDTransitionPreviewAutoCancelOn, false, true),
      mTransitionFadeToBlackRate(kPIDTransitionFadeToBlackRate, false, 0.5f, 0.0f, 86400.0f),
      mLevelGroups(did, CFrameID(fid, kTierLevelGroups), mObjMap, this, surface),
      mEmemMode(kPIDEmemMode, false, 0, 0, 1),
      mSourceMemoryEnabled(kPIDSourceMemoryEnabled, false, true),
      mEnforceReentryRules(kPIDEnforceReentryRules, false, true),
      mDesiredChromaCount(kPIDSuiteDesiredChromaCount, false, 0, 0, 0xFFFF),
      mDesiredTECount(kPIDSuiteDesiredTECount, false, 0, 0, 0xFFFF),
      mKeyDropPrefs(did, mObjMap),
      mSourceRules(CDeviceID(kDIDSourceRules, 0, 0), CFrameID(fid, kTierSourceRules), mObjMap),
      mGpiInputs(masterEMem, macroMgr, did, ResourceMgr::instance(), mObjMap, int16_t(surface)),
      mSourceAliases(forDevice(CDeviceID(kDIDSource, 0)), surface == 4 ? 1 : 0, fid, mObjMap),
      mBusLinking(did, mObjMap, int16_t(surface)),
      mDesiredList(kLIDUInt32Pair, 1, controlUnitOf(did)),
      mMutexName(frfeature::mutexName("SuiteProfile", did)),
      mMutex(false, mMutexName.c_str()) {
    mName = "CSuiteProfile";
    // A bool's factory default is false unless given: these are on by
    // default, so that a fresh profile writes none of them and a file
    // without one turns it back on.
    for (CParamBool* on : {&mSwitchedPreviewFollowOn, &mTransitionPreviewAutoCancelOn, &mSourceMemoryEnabled,
                           &mEnforceReentryRules})
        on->CParamValue<bool>::setDefault(true);
    if (!CListItemFactory::getInstance().hasPrototype(kLIDUInt32Pair)) registerListItemPrototypes();
    for (int m = 0; m < kNumMEs; ++m) {
        // Slots and identifiers count M/Es from 0 but stored names count from 1: slot 0 gets the
        // number "1".
        const std::string number = std::to_string(m + 1);
        const CDeviceID me = forDevice(CDeviceID(kDIDME, uint32_t(m), 0, 0, 0));
        CParamState* monitored = makeMember<CParamState>(kMemberMonitoredOutputs, kPIDMePvw2MonitoredOutput, false,
                                                         int16_t(2), int16_t(0), int16_t(3),
                                                         preferences::elementName(kPIDMePvw2MonitoredOutput, number).c_str());
        mpMePvw2MonitoredOutput[m] = monitored;
        // A failed member costs just itself: its slot stays null, nothing is registered for it and
        // the loop goes on with the next M/E.
        if (!monitored) {
            std::cout << "ERROR: failed to init mpMePvw2MonitoredOutput in SuiteProfile." << std::endl;
            continue;
        }
        mObjMap.registerObj(me, monitored, this);
    }
    for (int k = 0; k < kNumPreviewPrefs; ++k) {
        // The first kNumMaskDimPrefs elements belong to M/E partitions; beyond them comes the
        // system preview, whose failure is not reported below.
        const CDeviceID device = k < kNumMaskDimPrefs ? partitionOf(k) : CDeviceID(kDIDSystem, 2, 0, 0);
        CSuitePreviewPrefs* prefs = makeMember<CSuitePreviewPrefs>(kMemberPreviewPrefs, forDevice(device), mObjMap);
        mPreviewPrefs[k] = prefs;
        // The position becomes the element's ID in the file and tells these objects apart there,
        // so reordering the array would give stored settings to another partition.
        if (prefs) prefs->setIDText(std::to_string(k));
        else if (k < kNumMaskDimPrefs) std::cout << "ERROR: failed to init CSuitePreviewPrefs in SuiteProfile." << std::endl;
    }
    for (int m = 0; m < kNumMEs; ++m) {
        CParamUInt16* chain =
            makeMember<CParamUInt16>(kMemberKeyChains, kPIDMEKeyChain, false, uint16_t(0), uint16_t(0), uint16_t(15),
                                     preferences::elementName(kPIDMEKeyChain, std::to_string(m + 1)).c_str());
        mpKeyChain[m] = chain;
        if (!chain) {
            std::cout << "ERROR: failed to init mpKeyChain in SuiteProfile." << std::endl;
            continue;
        }
        mObjMap.registerObj(forDevice(CDeviceID(kDIDME, uint32_t(m), 0, 0, 0)), chain, this);
    }
    for (int m = 0; m < kNumMEs; ++m)
        for (int o = 0; o < kNumOutputs; ++o) {
            // With m = 1 and o = 2 the name ends in "ME_2_Output_3", and the slot is the one
            // getKeyMask(2, 3) returns.
            const std::string rest = "ME_" + std::to_string(m + 1) + "_Output_" + std::to_string(o + 1);
            // A mask starts at 15, all four bits set, whereas a key chain starts at 0; both run
            // from 0 to 15.
            CParamUInt16* mask =
                makeMember<CParamUInt16>(kMemberKeyMasks, kPIDMEProgramOutputKeyMask, false, uint16_t(15),
                                         uint16_t(0), uint16_t(15),
                                         preferences::elementName(kPIDMEProgramOutputKeyMask, rest).c_str());
            mpKeyMask[m * kNumOutputs + o] = mask;
            if (!mask) {
                std::cout << "ERROR: failed to init mpKeyMask in SuiteProfile." << std::endl;
                continue;
            }
            // Registered under the output's plain identifier, while the chains and monitored
            // outputs above are wrapped by forDevice. A lookup has to use the matching form.
            mObjMap.registerObj(CDeviceID(kDIDMEPGMOutput, uint32_t(m), uint32_t(o)), mask, this);
        }
    for (int k = 0; k < kNumMaskDimPrefs; ++k) {
        CMaskDimPrefs* prefs = makeMember<CMaskDimPrefs>(kMemberMaskDimPrefs, forDevice(partitionOf(k)), mObjMap);
        mMaskDimPrefs[k] = prefs;
        if (prefs) prefs->setIDText(std::to_string(k));
        else std::cout << "ERROR: failed to init CMaskDimPrefs in SuiteProfile." << std::endl;
    }
    for (int n = 0; n < kNumGpiOutputs; ++n) {
        CGpiOutputs* output =
            makeMember<CGpiOutputs>(kMemberGpiOutputs, forDevice(CDeviceID(kDIDGPIOut, uint32_t(n), 0)), mObjMap);
        mGpiOutputs[n] = output;
        if (output) output->setIDText(std::to_string(n));
        else std::cout << "ERROR: failed to init mpGPIOutputs in SuiteProfile" << std::endl;
    }

    // Own parameters under the suite-relative identifier, whatever the suite.
    const CDeviceID relative(kDIDSuiteSurfaceCtlPoint, 0, 0, 0);
    // The profile itself is the event object for this identifier, so events for it arrive in
    // enjoyEvent.
    mObjMap.registerEvent(relative.getIDValue(), this);
    mObjMap.registerObj(relative, &mVideoImageResolution, this);
    mObjMap.registerObj(relative, &mVideoColorimetry, this);
    mObjMap.registerObj(relative, &mSwitchedPreviewFollowOn, this);
    mObjMap.registerObj(relative, &mTransitionPreviewAutoCancelOn, this);
    mObjMap.registerObj(relative, &mTransitionFadeToBlackRate, this);
    mObjMap.registerObj(relative, &mEmemMode, this);
    // Entered as a feature object, unlike its neighbours: a change of this switch has to pass
    // through the profile's setAbs, which tells the M/Es and buses about it.
    mObjMap.registerFeatureObj(relative, &mSourceMemoryEnabled, this);
    mObjMap.registerObj(relative, &mEnforceReentryRules, this);

    // The desired resources and both counts are found under the control unit's identifier, not the
    // suite-relative one used above.
    const CDeviceID unit = controlUnitOf(did);
    mObjMap.registerList(&mDesiredList, this);
    mObjMap.registerObj(unit, &mDesiredChromaCount, this);
    mObjMap.registerObj(unit, &mDesiredTECount, this);

    // The router suite preferences (1 to 96) take their slots when they are
    // built.
    mChildren[kTierLevelGroups] = &mLevelGroups;
    // deliver uses a tier number directly as the index of mChildren, so the two named tiers must
    // stay clear of 1 to 96, the slots of the router preferences.
    mChildren[kTierSourceRules] = &mSourceRules;
    for (uint32_t n = 0; n < 2; ++n) mExtDPMMaps[n].reset(new (std::nothrow) CExtDPMSrcMappingPrefs(n, mObjMap));
    mEditorMap.reset(new (std::nothrow) CEditorSrcMappingPrefs(mObjMap));
    mPBus2.reset(new (std::nothrow) Pbus2ProfileMgr(mObjMap, mSurface, mPBus2Host));
    // The low four bits of the profile's identifier are the suite number that goes into each
    // router preference's identifier.
    const uint32_t suite = getDID().getIDValue() & 0xFu;
    for (uint16_t r = 1; r <= CRouterSuitePreference::kSources; ++r) {
        // Source r sits at r - 1 in this array but at slot r among the children, because tier 0
        // means the profile itself. Source 1 is therefore mpRouterProtect[0] and mChildren[1].
        auto& pref = mpRouterProtect[r - 1];
        pref.reset(new (std::nothrow) CRouterSuitePreference(CRouterSuitePreference::makeID(suite, r),
                                                             CFrameID(fid, r), mObjMap, mSurface,
                                                             [this](CFrameMsg& m) { return send(m); }));
        if (!pref) {
            std::cout << "ERROR: failed to init mpRouterProtect in SuiteProfile" << std::endl;
            continue;
        }
        mChildren[r] = pref.get();
    }
    // Whatever the construction marked is dropped here, so that a profile just built does not ask
    // to be saved.
    mChanged = false;
}

CSuiteProfile::~CSuiteProfile() {
    // The list leaves the map before it is emptied, so a lookup cannot come upon it half cleared.
    mObjMap.unregisterList(&mDesiredList);
    {
        CListGuard lock(mDesiredList);
        mDesiredList.clear();
    }
    // Deleting a null slot does nothing, so failed members need no test. The map is still alive
    // during this body, which the preview preferences need because their destructor unregisters
    // from it.
    for (CParamState*& p : mpMePvw2MonitoredOutput) delete p;
    for (CParamUInt16*& p : mpKeyChain) delete p;
    for (CParamUInt16*& p : mpKeyMask) delete p;
    for (CSuitePreviewPrefs*& p : mPreviewPrefs) delete p;
    for (CMaskDimPrefs*& p : mMaskDimPrefs) delete p;
    for (CGpiOutputs*& p : mGpiOutputs) delete p;
}

// ---- start phase and lookups ----

int CSuiteProfile::startPBus2Profiles() {
    // Release order lets a thread that reads the flag with acquire order see what was written
    // before it. The flag is set even without a P-Bus II manager, when the result is 0.
    mStarted.store(true, std::memory_order_release);
    if (!mPBus2) return 0;
    mPBus2->start();
    int started = 0;
    // The result counts the devices that exist after start(), not the calls made.
    for (int k = 0; k < Pbus2ProfileMgr::kDevices; ++k) started += mPBus2->getDevice(k) ? 1 : 0;
    return started;
}

bool CSuiteProfile::PBus2Host::isMultiSuitesOn() {
    // When mOther is set it takes over this query and the two calls below. Without it the resource
    // manager decides, and with neither the answer is false.
    if (mOther) return mOther->isMultiSuitesOn();
    ResourceMgr* rm = ResourceMgr::instance();
    return rm && rm->isMultiSuitesOn();
}

void CSuiteProfile::PBus2Host::mapPBus2Device(int k, int m) {
    if (mOther) return mOther->mapPBus2Device(k, m);
    if (ResourceMgr* rm = ResourceMgr::instance()) rm->mapPBus2Device(k, m, mProfile.getSurface());
}

uint32_t CSuiteProfile::PBus2Host::deliver(CFrameMsg& msg) {
    // Without another host the message leaves through send, so it takes the same route as the
    // profile's own notices.
    return mOther ? mOther->deliver(msg) : mProfile.send(msg);
}

void CSuiteProfile::updateResourceAllocation(int16_t me, int16_t controlPoint, uint8_t attach) {
    // The atomic or and and change one M/E's bit without losing a change another thread makes to a
    // different bit: M/E 10 sets or clears 0x20. The mask changes before the allocator is called,
    // so isMEBound already gives the new state while it runs.
    if (attach) mBoundMEs.fetch_or(meBit(me));
    else mBoundMEs.fetch_and(~meBit(me));
    getResourceAllocator().updateResourceAllocation(me, controlPoint, attach);
}

bool CSuiteProfile::isMEBound(int16_t me) const { return (mBoundMEs.load() & meBit(me)) != 0; }

// Without the P-Bus II profile manager no device profile maps a device.
int CSuiteProfile::findPBus2ProfileIndex(int number) const { return mPBus2 ? mPBus2->findDeviceMappedTo(number) : -1; }

int CSuiteProfile::getPBus2MappedConfigDevice(int index) const { return mPBus2 ? mPBus2->getMapping(index) : -1; }

CSuitePreviewPrefs* CSuiteProfile::getPreviewPrefsForOutput(uint32_t output) const {
    // From 205 on, outputs come in groups of six, and the first two of a group have preview
    // preferences. Output 205 gives element 0, 206 gives 1, 211 gives 2, and 230 has offset 25,
    // group 4, field 1, hence element 9. Outputs 207 to 210 have field 2 to 5 and give null.
    if (output < 205 || output > 230) return nullptr;
    const uint32_t offset = output - 205;
    const uint32_t k = offset / 6, field = offset % 6;
    if (field > 1) return nullptr;
    return mPreviewPrefs[2 * k + field];
}

CParamState* CSuiteProfile::getMonitoredOutput(int me) const {
    // M/Es count from 1 in this getter and the two below. Null stands for a number out of range as
    // well as for a member that could not be built.
    return me >= 1 && me <= kNumMEs ? mpMePvw2MonitoredOutput[me - 1] : nullptr;
}

CParamUInt16* CSuiteProfile::getKeyChain(int me) const { return me >= 1 && me <= kNumMEs ? mpKeyChain[me - 1] : nullptr; }

CParamUInt16* CSuiteProfile::getKeyMask(int me, int output) const {
    if (me < 1 || me > kNumMEs || output < 1 || output > kNumOutputs) return nullptr;
    return mpKeyMask[(me - 1) * kNumOutputs + output - 1];
}

// ---- desired resources ----

bool CSuiteProfile::addDesiredResourceItem(uint32_t resource, uint32_t desired) {
    // The suite mutex is taken before the list's. Code that needs both has to keep this order, or
    // two threads could each wait for the other.
    CSyncGuard guard(mMutex, INFINITE);
    CListGuard lock(mDesiredList);
    CListItemUInt32Pair item;
    item.setValue(0, resource);
    item.setValue(1, desired);
    if (!mDesiredList.insert(0, &item)) {
        std::cout << "ERROR CSuiteProfile::addDesiredResourceItem() null ptr" << std::endl;
        return false;
    }
    return true;
}

void CSuiteProfile::desireAllResources() {
    {
        CListGuard lock(mDesiredList);
        for (CListItem* item = mDesiredList.first(); item; item = mDesiredList.next(item)) {
            uint32_t key = 0, resource = 0, desired = 0;
            // An item of another class is passed over and the walk continues.
            if (!readPair(item, key, resource, desired)) continue;
            CListItemUInt32Pair written;
            written.setValue(0, resource);
            written.setValue(1, 1);
            // The walk goes on from the same item afterwards, so it relies on modify changing the
            // item in place and not replacing it.
            mDesiredList.modify(key, &written);
        }
    }
    markChanged();
}

bool CSuiteProfile::getFirstDesiredResourceItem(uint32_t& key, uint32_t& resource, uint32_t& desired) {
    CListGuard lock(mDesiredList);
    if (!readPair(mDesiredList.first(), key, resource, desired)) return false;
    // The position is kept as a key and not as a pointer, so it does no harm if the entry
    // disappears between two calls. The profile has one cursor, so two walks at the same time
    // would move each other's position.
    mDesiredCursor = key;
    return true;
}

bool CSuiteProfile::getNextDesiredResourceItem(uint32_t& key, uint32_t& resource, uint32_t& desired) {
    CListGuard lock(mDesiredList);
    CListItem* cursor = mDesiredList.findItem(mDesiredCursor);
    // False at the end of the list or when the entry the walk stood on is gone. The cursor then
    // stays where it was, and calling getFirstDesiredResourceItem starts a new walk.
    if (!cursor || !readPair(mDesiredList.next(cursor), key, resource, desired)) return false;
    mDesiredCursor = key;
    return true;
}

bool CSuiteProfile::setResourceDesired(const CDeviceID& did, bool desired) {
    CListGuard lock(mDesiredList);
    for (CListItem* item = mDesiredList.first(); item; item = mDesiredList.next(item)) {
        uint32_t key = 0, resource = 0, flag = 0;
        // The first entry for the resource is changed and the search ends there; a second entry
        // for the same resource would keep its value.
        if (!readPair(item, key, resource, flag) || resource != did.getIDValue()) continue;
        CListItemUInt32Pair written;
        written.setValue(0, resource);
        written.setValue(1, desired ? 1 : 0);
        return mDesiredList.modify(key, &written);
    }
    return false;
}

// ---- messages ----

uint32_t CSuiteProfile::deliver(CFrameMsg& msg) {
    const uint16_t depth = getTierDepth();
    // The depth is tested before it indexes mTier, which has kFrameIDTiers elements; a message at
    // an impossible depth is handled by the profile itself.
    if (depth >= kFrameIDTiers) {
        framemsg::reportTierDepthOutOfBounds();
        return processMsg(msg);
    }
    // The target's number at the profile's own depth picks the receiver: 0 is the profile, 5 the
    // router preference of source 5.
    const uint16_t tier = msg.mTargetFID.mTier[depth];
    if (tier == 0) return processMsg(msg);
    if (tier >= kNumChildren) {
        if (msg.mOpType != kIOCOpTypeRegister) framemsg::reportTargetTIDOutOfBounds(msg, getName());
        return kIOCTargetTIDOutOfBounds;
    }
    CIOCMailBox* target = child(tier);
    if (!target) {
        // The registration walk probes every slot, the empty ones too.
        if (msg.mOpType != kIOCOpTypeRegister) framemsg::reportTargetPointerNull(msg, getName());
        return kIOCTargetPointerNULL;
    }
    const uint32_t result = target->deliver(msg);
    // A child's successful registration is noted here so that forwardBySubMap can find it later by
    // identifier. The caller then gets a different code than for a registration of the profile
    // itself.
    if (msg.mOpType != kIOCOpTypeRegister || result != kIOCSuccess) return result;
    {
        std::lock_guard<std::mutex> lock(mSubMapLock);
        // emplace leaves an existing entry alone, so an identifier registered twice keeps its
        // first frame identifier.
        mSubMap.emplace(msg.mTargetDID.getIDValue(), msg.mTargetFID);
    }
    return kIOCRegisterSubMapOnly;
}

bool CSuiteProfile::findSubMapEntry(uint32_t did, CFrameID& fid) const {
    // The frame identifier is copied out under the lock. The caller can then deliver without
    // holding it, which matters because a registration takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(mSubMapLock);
    const auto found = mSubMap.find(did);
    if (found == mSubMap.end()) return false;
    fid = found->second;
    return true;
}

uint32_t CSuiteProfile::forwardBySubMap(CFrameMsg& msg) {
    // Both suites' control-point identifiers are one control unit to the
    // directory, which places either at a profile: whatever suite it names,
    // it names the profile that has it.
    uint32_t did = msg.mTargetDID.getIDValue();
    if ((did & 0xFFFFFFF0u) == getDID().getIDValue()) did = getDID().getIDValue();
    CFrameID fid;
    if (!findSubMapEntry(did, fid)) {
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported '" << msg.mOpType
                  << "' optype." << std::endl;
        return kIOCOpTypeNotSupported;
    }
    uint16_t depth = getTierDepth();
    if (depth >= kFrameIDTiers) {
        std::cout << "ERROR: tier depth is out of bounds, returning root tier" << std::endl;
        depth = 0;
    }
    const uint16_t tier = fid.mTier[depth];
    if (tier >= kNumChildren) return kIOCTargetTIDOutOfBounds;
    // The stored frame identifier replaces the message's before delivery, since the child reads
    // its own tier from it.
    msg.mTargetFID = fid;
    CIOCMailBox* target = child(tier);
    return target ? target->deliver(msg) : kIOCTargetPointerNULL;
}

uint32_t CSuiteProfile::processMsg(CFrameMsg& msg) {
    // This compares the kind alone, so saves and loads for another number of the same kind are
    // handled here too; the dirty query below compares the whole identifier.
    const bool mine = msg.mTargetDID.getKind() == getDID().getKind();
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeGetParamValue: {
        CParam* param = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        // The return value is success even when the parameter is missing, so the asker has to look
        // at the status: 0 found, 1 not found.
        msg.mHandlerStatus = param ? 0 : 1;
        // Values are filled in for these two switches and for the router level below. For another
        // parameter the answer says just whether it exists.
        if (param && (msg.mPID == kPIDGpiOutEnable || msg.mPID == kPIDPBus2DeviceEnable)) {
            if (auto* enable = dynamic_cast<CParamBaseTemplate<bool>*>(param)) {
                msg.mArg[0] = enable->get() ? 1 : 0;
                msg.mArgType = kMsgArgTypeBool;
            }
        } else if (auto* level = msg.mPID == kPIDRouterTypeRouterLevel ? dynamic_cast<CParamInt16*>(param) : nullptr) {
            // The level is widened with its sign: -1 becomes 0xFFFFFFFF, which reads as -1 again
            // when taken as a signed 32-bit number.
            msg.mArg[0] = uint32_t(int32_t(level->get()));
            msg.mArgType = 0;
        }
        return kIOCSuccess;
    }
    case kIOCOpTypeSetParam: {
        uint32_t result = kIOCFail;
        {
            CSyncGuard guard(mMutex, INFINITE);
            result = setParamValue(msg);
        }
        // The suite mutex has been released by now. The mark is set even if the set was refused,
        // which costs at most a needless save.
        markChanged();
        return result;
    }
    case kIOCOpTypeSetList: {
        const uint32_t result = setListValue(msg);
        markChanged();
        return result;
    }
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        // List ID and list number in the first two values, as the hub asks.
        msg.mResultList = mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
        return msg.mResultEvent ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeOpActionCustom:
        return customAction(msg);
    case kIOCOpTypeNVDirtyQuery:
        if (msg.mTargetDID.getIDValue() != getDID().getIDValue()) {
            // Another identifier belongs to a child with its own changed state, such as the source
            // rules. The child writes its answer into the message, and the query reports success
            // whatever the forwarding returned.
            forwardBySubMap(msg);
            return kIOCSuccess;
        }
        {
            // The flag is read and cleared in one step: an edit before it is in this answer, and
            // one after it, even during the hook, is left for the next query.
            const bool changed = mChanged.exchange(false);
            if (sChangedQueryHook) sChangedQueryHook();
            msg.mArg[0] = changed ? 1 : 0;
            msg.mArgType = kMsgArgTypeBool;
        }
        return kIOCSuccess;
    case kIOCOpTypeNVSave:
    case kIOCOpTypeUserFileSave:
        if (!mine) return forwardBySubMap(msg);
        if (!msg.mXmlElement) return kIOCFail;
        xmlBeginObject(*msg.mXmlElement, *this);
        msg.mHandlerStatus = 0;
        // A user-file save leaves the mark standing, because the NV file still lacks the changes.
        if (msg.mOpType == kIOCOpTypeNVSave) mChanged.store(false);
        return kIOCSuccess;
    case kIOCOpTypeNVLoad:
    case kIOCOpTypeUserFileLoad:
        if (!mine) return forwardBySubMap(msg);
        if (!msg.mXmlElement) return kIOCFail;
        // An NV load skips nothing, while a user-file load brings its exclusion mask in the first
        // value. merovanDoLoad is handed just the element, so the mask has to be stored before
        // xmlFindObject starts the load.
        mLoadExclusionMask = msg.mOpType == kIOCOpTypeNVLoad ? 0 : uint16_t(msg.mArg[0]);
        xmlFindObject(*msg.mXmlElement, *this);
        msg.mHandlerStatus = 0;
        if (msg.mOpType == kIOCOpTypeUserFileLoad) markChanged();
        return kIOCSuccess;
    case kIOCOpTypeAspectRatioChange: {
        // Value 1 is the 4:3 flag. Under the suite mutex, so that a panel's
        // set of a screen-unit value is not lost in the conversion.
        const int16_t format = msg.mArg[0] == 0 ? 1 : 0;
        CSyncGuard guard(mMutex, INFINITE);
        // One hold of the mutex covers all partitions and the system preview, so a set through
        // processMsg falls either before or after the whole conversion.
        for (CSuitePreviewPrefs* prefs : mPreviewPrefs)
            if (prefs) prefs->changeAspectRatio(format, int16_t(msg.mArg[1]));
        return kIOCSuccess;
    }
    default:
        return forwardBySubMap(msg);
    }
}

uint32_t CSuiteProfile::customAction(CFrameMsg& msg) {
    switch (msg.mCustomAction) {
    case kActionLevelGroup:
    case kActionAssociationState:
        return mLevelGroups.processMsg(msg);
    case kActionProfile:
        // The pointer is converted to the base class that kMsgReturnFeature announces. The
        // receiver gets an untyped address, and that of the base part may differ from that of the
        // profile.
        msg.mReturnData = static_cast<CFrFeatureBase*>(this);
        msg.mReturnType = kMsgReturnFeature;
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    case kActionBusLink:
    {
        const CBusLinkInterface* link = mBusLinking.getBusLink(int32_t(msg.mArg[0]));
        msg.mReturnData = const_cast<CBusLinkInterface*>(link);
        msg.mReturnType = CBusLinking::kTypeObjectPointer;
    }
        return kIOCSuccess;
    case kActionKeyDrop:
        // Request and answer share the first value: the index is read from it before the result
        // overwrites it. The source rules below work the same way, with the list in the first
        // value and the source in the second.
        msg.mArg[0] = mKeyDropPrefs.getValue(msg.mArg[0]);
        msg.mArgType = kMsgArgTypeRequest;
        return kIOCSuccess;
    case kActionExtDPMMap:
        msg.mReturnData = static_cast<CFrFeatureBase*>(getExtDPMSrcMap(uint32_t(msg.mArg[0])));
        msg.mReturnType = kMsgReturnFeature;
        return kIOCSuccess;
    case kActionEmemMode:
        msg.mArg[0] = mEmemMode.get() == 1 ? 1 : 0;
        msg.mArgType = kMsgArgTypeBool;
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    case kActionReentryRules:
        msg.mArg[0] = mEnforceReentryRules.get() ? 1 : 0;
        msg.mArgType = kMsgArgTypeBool;
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    case kActionSourceRules:
        msg.mArg[0] = mSourceRules.getSourceRules(msg.mArg[0], msg.mArg[1]);
        msg.mArgType = kMsgArgTypeRequest;
        return kIOCSuccess;
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() custom action called with un-supported optype '"
                  << msg.mCustomAction << "'." << std::endl;
        return kIOCFail;
    }
}

uint16_t CSuiteProfile::setAbs(CPISetData* set) {
    if (!set || set->getPID() != kPIDSourceMemoryEnabled) return 0;
    // The parameter is set first because the notice reads its value from there. A null pointer or
    // another parameter ends above without a notice, and the return value is 0 either way.
    mSourceMemoryEnabled.setAbs(set);
    propagateSourceMemoryEnabled();
    return 0;
}

void CSuiteProfile::enjoyEvent(CpiEventData* eventData) {
    // Only the resource allocator's event is the profile's.
    if (eventData && eventData->mEventID == CSuiteResourceAllocator::kEventAllocation)
        getResourceAllocator().handleAllocationEvent(eventData);
}

uint32_t CSuiteProfile::send(CFrameMsg& msg) {
    // A sender set on the profile has priority over the resource manager. With neither, the
    // message goes nowhere and the caller learns it from the result.
    if (mSender) return mSender->deliver(msg);
    ResourceMgr* router = ResourceMgr::instance();
    return router ? router->deliver(msg) : kIOCTargetNotResolved;
}

void CSuiteProfile::propagateSourceMemoryEnabled() {
    CFrameMsg msg;
    msg.mOpType = kOpSourceMemoryNotice;
    msg.mArg[0] = mSourceMemoryEnabled.get() ? 1 : 0;
    msg.mArgType = kMsgArgTypeBool;
    msg.mSenderDID = getDID();
    msg.mLogicalSenderDID = CDeviceID();
    msg.mResolveTarget = 1;
    const auto to = [&](const CDeviceID& target) {
        msg.mTargetDID = target;
        // One message serves all targets, so the frame identifier is cleared before each send;
        // otherwise a message could carry the one resolved for the target before it.
        msg.mTargetFID = CFrameID();
        return send(msg);
    };
    // Failures at these five M/Es, and at the still-store inputs below, pass without a report; M/E
    // 10 and the aux bus group are reported.
    for (uint32_t me = 0; me < 5; ++me) to(CDeviceID(kDIDME, me, 0, 0, 0));
    if (to(CDeviceID(kDIDME, 10, 0, 0, 0)) != kIOCSuccess) std::cout << "Error: SourceMemEnabled failed on eDPM" << std::endl;
    // The identifier holds a kind in its top byte and zeros below, so one message goes to the
    // group and not one to each bus.
    if (to(CDeviceID(uint32_t(kDIDAuxBusSuiteGroup) << 24)) != kIOCSuccess)
        std::cout << "Error: SuiteProfile::processMsg : SourceMemEnabled failed on Aux Bus send " << std::endl;
    // The input number fills the low four bits: the lower half of the identifier is 0x32E1 for
    // input 1 and 0x32E3 for input 3.
    for (uint32_t input = 1; input <= 3; ++input) to(CDeviceID(stillStoreInputBus(input)));
}

// ---- stored form ----

void CSuiteProfile::writeXml(CNVXmlNodeRef element) { save(element); }

void CSuiteProfile::readXml(CNVXmlNodeRef element) { merovanDoLoad(element); }

// The own parameters that differ from their defaults, the key drop values,
// then each member in the file's order; the GPI inputs and the master's
// level names go straight into the profile's element. An empty member slot
// is passed over; the two sections are written even when empty.
void CSuiteProfile::save(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mVideoColorimetry);
    writeInt16ParamXML(element, mVideoImageResolution);
    for (CParamState* p : mpMePvw2MonitoredOutput)
        if (p) writeInt16ParamXML(element, *p);
    writeBoolParamXML(element, mSwitchedPreviewFollowOn);
    writeBoolParamXML(element, mTransitionPreviewAutoCancelOn);
    writeFloatParamXML(element, mTransitionFadeToBlackRate);
    writeBoolParamXML(element, mSourceMemoryEnabled);
    writeBoolParamXML(element, mEnforceReentryRules);
    // Without an element of their own the five values would not survive a
    // restart.
    xmlBeginObject(element, mKeyDropPrefs);
    for (CSuitePreviewPrefs* p : mPreviewPrefs)
        if (p) xmlBeginObject(element, *p);
    for (CMaskDimPrefs* p : mMaskDimPrefs)
        if (p) xmlBeginObject(element, *p);
    mGpiInputs.writeXml(element);
    for (CGpiOutputs* p : mGpiOutputs)
        if (p) xmlBeginObject(element, *p);
    if (mPBus2) xmlBeginObject(element, *mPBus2);
    xmlBeginObject(element, mSourceAliases);
    xmlBeginObject(element, mOwnAllocator);
    xmlBeginObject(element, mBusLinking);
    if (mMasterEMem) mMasterEMem->saveLevelNames(element);
    xmlBeginObject(element, mLevelGroups);
    writeInt16ParamXML(element, mEmemMode);
    CNVXmlNodeRef chains = writeSection(element, "KeyChains");
    // Each section gets its own test, so a failure to create one does not keep the rest of the
    // profile from being written.
    if (!chains.isNull())
        for (CParamUInt16* p : mpKeyChain)
            if (p) writeUInt16ParamXML(chains, *p);
    CNVXmlNodeRef masks = writeSection(element, "KeyMasks");
    if (!masks.isNull())
        for (CParamUInt16* p : mpKeyMask)
            if (p) writeUInt16ParamXML(masks, *p);
    for (uint16_t n = 0; n < CRouterSuitePreference::kSources; ++n) {
        if (!mpRouterProtect[n]) continue;
        // IDs in the file count from 0, so source 1 is stored as "0". readRouterProtects uses the
        // ID directly as an array index and depends on this.
        mpRouterProtect[n]->setIDText(std::to_string(n));
        xmlBeginObject(element, *mpRouterProtect[n]);
    }
    for (const auto& map : mExtDPMMaps)
        if (map) xmlBeginObject(element, *map);
    if (mEditorMap) xmlBeginObject(element, *mEditorMap);
}

// Every member the load covers takes the file's value or its default: the
// file leaves out what holds only defaults (and the NV layer drops the empty
// sections), so a member missing from it was at its default when saved,
// whichever load mode the job set. Members the exclusion mask skips keep
// their values.
void CSuiteProfile::merovanDoLoad(CNVXmlNodeRef element) {
    std::cout << "Suite profile load started" << std::endl;
    struct LoadModeScope {
        // The load mode is global, so the members' own readers see the 1 as well. The destructor
        // puts the old mode back on every way out, an exception included.
        int saved = gNVLoadMode;
        LoadModeScope() { gNVLoadMode = 1; }
        ~LoadModeScope() { gNVLoadMode = saved; }
    } defaultsForMissing;
    readInt16ParamXML(element, mVideoColorimetry);
    readInt16ParamXML(element, mVideoImageResolution);
    for (CParamState* p : mpMePvw2MonitoredOutput)
        if (p) readInt16ParamXML(element, *p);
    readBoolParamXML(element, mSwitchedPreviewFollowOn);
    readBoolParamXML(element, mTransitionPreviewAutoCancelOn);
    readFloatParamXML(element, mTransitionFadeToBlackRate);
    readBoolParamXML(element, mSourceMemoryEnabled);
    readBoolParamXML(element, mEnforceReentryRules);
    mKeyDropPrefs.readXml(readSection(element, mKeyDropPrefs.getTypeName().c_str()));
    if (!(mLoadExclusionMask & kLoadSkipPreviewPrefs))
        for (CSuitePreviewPrefs* p : mPreviewPrefs)
            if (p) xmlFindObject(element, *p);
    for (CMaskDimPrefs* p : mMaskDimPrefs)
        if (p) xmlFindObject(element, *p);
    if (!(mLoadExclusionMask & kLoadSkipGpiInputs)) mGpiInputs.readXml(element);
    for (CGpiOutputs* p : mGpiOutputs)
        if (p) xmlFindObject(element, *p);
    if (mPBus2) xmlFindObject(element, *mPBus2);
    if (!(mLoadExclusionMask & kLoadSkipSourceAliases)) xmlFindObject(element, mSourceAliases);
    if (!(mLoadExclusionMask & kLoadSkipsAllocator)) xmlFindObject(element, mOwnAllocator);
    if (!(mLoadExclusionMask & kLoadSkipsBusLinking)) {
        xmlFindObject(element, mBusLinking);
        // A file edited by hand may hold a chain or a loop.
        mBusLinking.checkLoadedLinks();
    }
    // Sent after the check, so that the links announced are the checked ones, and sent even when
    // the mask left the old links in place.
    announceBusLinks();
    // One bit covers the level names, the level groups and the E-MEM mode, so the three are loaded
    // together or left together. A mask of 0x0002 skips them and nothing else in this function.
    if (!(mLoadExclusionMask & kLoadSkipsEMem)) {
        if (mMasterEMem) mMasterEMem->loadLevelNames(element);
        xmlFindObject(element, mLevelGroups);
        readInt16ParamXML(element, mEmemMode);
    }
    CNVXmlNodeRef chains = readSection(element, "KeyChains");
    for (CParamUInt16* p : mpKeyChain)
        if (p) readUInt16ParamXML(chains, *p);
    CNVXmlNodeRef masks = readSection(element, "KeyMasks");
    for (CParamUInt16* p : mpKeyMask)
        if (p) readUInt16ParamXML(masks, *p);
    // The switch was read straight into its parameter, past setAbs, so the M/Es and buses have to
    // be told here. The notice goes out even when the value is the same as before.
    propagateSourceMemoryEnabled();
    readRouterProtects(element);
    for (const auto& map : mExtDPMMaps)
        if (map) xmlFindObject(element, *map);
    if (mEditorMap) xmlFindObject(element, *mEditorMap);
    std::cout << "Suite profile load ended" << std::endl;
}

// The 96 elements in one pass of the profile's children (a lookup each
// would pass every sibling before them again), each level read while its
// element is at hand; as xmlFindObject, the first element of an ID counts
// and a missing one gives the default in a user file's load. The router
// sources hear of the levels in their order.
void CSuiteProfile::readRouterProtects(CNVXmlNodeRef element) {
    constexpr uint16_t kSources = CRouterSuitePreference::kSources;
    // Two flags per source, because an element can be there without a usable level: found means
    // the ID was seen, stored that a level was read from it.
    bool found[kSources] = {};
    bool stored[kSources] = {};
    int16_t level[kSources] = {};
    uint16_t left = kSources;
    const char* const name = "RtrSuitePrefs";
    // Once every ID has its element, later ones cannot count.
    for (pugi::xml_node e = element.node().child(name); e && left > 0; e = e.next_sibling(name)) {
        // ID "0" gives index 0, the first source. A text that is no valid index gives a negative
        // number, and the element is passed over.
        const int n = nvxml::indexText(e.attribute("ID").value(), kSources);
        if (n < 0 || found[n]) continue;
        found[n] = true;
        // Counts IDs seen for the first time, so duplicates and unusable IDs do not end the loop
        // too early.
        --left;
        if (const CRouterSuitePreference* pref = mpRouterProtect[n].get())
            stored[n] = pref->storedLevel(CNVXmlNodeRef(e), level[n]);
    }
    for (uint16_t n = 0; n < kSources; ++n) {
        CRouterSuitePreference* pref = mpRouterProtect[n].get();
        // An element without a level gives null, which asks for the default. A source with no
        // element gets the default in load mode 1, the mode merovanDoLoad sets, and would keep its
        // level in another mode.
        if (pref && (found[n] || gNVLoadMode == 1)) pref->loadLevel(stored[n] ? &level[n] : nullptr);
    }
}

void CSuiteProfile::announceBusLinks() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = CBusLinkingConfig::kActionForceSuiteAssign;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mSenderDID = getDID();
    // The surface number goes along as the control point, so the receiver can tell which suite's
    // links have changed.
    msg.mCPID = mSurface;
    // A failed delivery is reported and nothing more; the load that called this goes on with its
    // remaining members.
    if (send(msg) != kIOCSuccess)
        std::cout << "ERROR: CSuiteProfile::merovanDoLoad() attempt to deliver kBusLinkForceSuiteAssign failed"
                  << std::endl;
}
