// A suite's profile: the suite-wide preferences, the preference objects the
// suite owns, its list of desired processing resources, and the lookups the
// resource manager, the M/Es, E-MEM and the HAL make of them. Panels of
// either suite address its own parameters as kDIDSuiteSurfaceCtlPoint 0 and
// its members' through kDIDSuiteProfileForDevice; the root resolves both to
// the sender's suite.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"
#include "suite/BusLinking.h"
#include "suite/EMemSublevelToLevelMap.h"
#include "suite/ExtDeviceSrcMaps.h"
#include "suite/GpiInputs.h"
#include "suite/KeyDropPrefs.h"
#include "suite/PBus2DeviceProfiles.h"
#include "suite/RouterSuitePreference.h"
#include "suite/SourceAliases.h"
#include "suite/SourceRules.h"
#include "suite/SuiteResourceAllocator.h"

class CFrFeatureMacroMgr;
class CFrFeatureMasterEMem;
class CMsgDeliveryIface;
class CGpiOutputs;
class CMaskDimPrefs;
class CSuitePreviewPrefs;

class CSuiteProfile : public CFrFeatureXmlContainer {
public:
    static constexpr uint16_t kNumChildren = 99;
    static constexpr uint16_t kTierLevelGroups = 97;
    static constexpr uint16_t kTierSourceRules = 98;
    static constexpr int kNumMEs = 5;
    static constexpr int kNumOutputs = 4;
    static constexpr int kNumPreviewPrefs = 11;
    static constexpr int kNumMaskDimPrefs = 10;
    static constexpr int kNumGpiOutputs = 32;
    // The load exclusion bit that keeps the preview preferences.
    static constexpr uint16_t kLoadSkipPreviewPrefs = 0x0040;
    // The load exclusion bit that keeps the GPI inputs.
    static constexpr uint16_t kLoadSkipGpiInputs = 0x0080;
    // Custom actions answered for other subsystems.
    static constexpr int16_t kActionLevelGroup = 0, kActionProfile = 1, kActionBusLink = 2, kActionKeyDrop = 3,
                             kActionExtDPMMap = 4, kActionEmemMode = 5, kActionReentryRules = 6,
                             kActionAssociationState = 7, kActionSourceRules = 8;
    // Operation types of the source-memory notice and the aspect change.
    static constexpr uint32_t kOpSourceMemoryNotice = 22;
    // Bit of a partial load's exclusion mask that keeps the source aliases.
    static constexpr uint16_t kLoadSkipSourceAliases = 0x0004;
    static constexpr uint16_t kLoadSkipsAllocator = 0x0001;
    // The load exclusion bit that leaves the bus linking as it is.
    static constexpr uint16_t kLoadSkipsBusLinking = 0x0100;

    CSuiteProfile(CFrFeatureMasterEMem* masterEMem, CFrFeatureMacroMgr* macroMgr, const CDeviceID& did,
                  const CFrameID& fid, int surface);
    ~CSuiteProfile() override;

    // ---- start phase and resource allocation ----
    // Readies the P-Bus II device profiles and gives each its mapping again;
    // answers how many devices were started.
    int startPBus2Profiles();
    bool isStarted() const { return mStarted.load(std::memory_order_acquire); }
    // Handed on to the resource allocator (its M/E attached or detached for
    // the control point's mapping); the attach flag is also recorded per M/E
    // (0 to 4, 10).
    void updateResourceAllocation(int16_t me, int16_t controlPoint, uint8_t attach);
    bool isMEBound(int16_t me) const;
    // The P-Bus II profile manager's lookups: -1 outside 0 to 7.
    int findPBus2ProfileIndex(int number) const;
    int getPBus2MappedConfigDevice(int index) const;
    bool hasPBus2Profiles() const { return mPBus2 != nullptr; }
    Pbus2ProfileMgr* getPBus2Profiles() const { return mPBus2.get(); }
    // Where the P-Bus II profiles ask and tell; null: the resource manager
    // and the profile's sender.
    void setPBus2Host(IPBus2ProfileHost* host) { mPBus2Host.mOther = host; }
    // The preview preferences of an M/E partition for an output source
    // number (205 + 6k, 206 + 6k), or null. Every field, lock-free.
    CSuitePreviewPrefs* getPreviewPrefsForOutput(uint32_t output) const;
    // Element 0 to 10 (2 x M/E index + partition; 10 the system preview),
    // mask dim element 0 to 9, GPI output 0 to 31; null out of range or for
    // an element that could not be built.
    CSuitePreviewPrefs* getPreviewPrefs(int element) const {
        return element >= 0 && element < kNumPreviewPrefs ? mPreviewPrefs[element] : nullptr;
    }
    CMaskDimPrefs* getMaskDimPrefs(int element) const {
        return element >= 0 && element < kNumMaskDimPrefs ? mMaskDimPrefs[element] : nullptr;
    }
    CGpiOutputs* getGpiOutput(int output) const {
        return output >= 0 && output < kNumGpiOutputs ? mGpiOutputs[output] : nullptr;
    }

    // ---- desired resources ----
    // False (and its text) when the list refused the item.
    bool addDesiredResourceItem(uint32_t resource, uint32_t desired);
    void desireAllResources();
    bool getFirstDesiredResourceItem(uint32_t& key, uint32_t& resource, uint32_t& desired);
    bool getNextDesiredResourceItem(uint32_t& key, uint32_t& resource, uint32_t& desired);
    // The flag of one resource; false when it is not in the list.
    bool setResourceDesired(const CDeviceID& did, bool desired);
    CKeyedListObj& getDesiredResourceList() { return mDesiredList; }

    // ---- members kept for their own work ----
    // kPIDSuiteDesiredChromaCount, kPIDSuiteDesiredTECount.
    CParamUInt16& getDesiredChromaCount() { return mDesiredChromaCount; }
    CParamUInt16& getDesiredTECount() { return mDesiredTECount; }
    CGpiInputs& getGpiInputs() { return mGpiInputs; }
    CSourceAliases& getSourceAliases() { return mSourceAliases; }
    CKeyDropPrefs& getKeyDropPrefs() { return mKeyDropPrefs; }
    CSourceRules& getSourceRules() { return mSourceRules; }
    CBusLinkingConfig& getBusLinkingConfig() { return mBusLinking; }
    CEMemSublevelToLevelMap& getLevelGroups() { return mLevelGroups; }
    // The type of DVE 0 or 1 becomes its external DPM map's mapping mode;
    // applying writes the map of that mode. Other numbers are ignored.
    void setExtDPMSrcMappingMode(uint32_t dve, int16_t type) {
        if (dve <= 1 && mExtDPMMaps[dve]) mExtDPMMaps[dve]->setMappingMode(uint32_t(int32_t(type)));
    }
    void applyExtDPMSrcMapping(uint32_t dve) {
        if (dve > 1) return;
        mDveTypeApplies[dve].fetch_add(1, std::memory_order_relaxed);
        if (mExtDPMMaps[dve]) mExtDPMMaps[dve]->setDefaultMap();
    }
    int16_t getExtDPMSrcMappingMode(uint32_t dve) const {
        return dve <= 1 && mExtDPMMaps[dve] ? int16_t(mExtDPMMaps[dve]->getMappingMode()) : int16_t(-1);
    }
    uint32_t getExtDPMSrcMappingApplies(uint32_t dve) const {
        return dve <= 1 ? mDveTypeApplies[dve].load(std::memory_order_relaxed) : 0u;
    }
    // DPM 0 or 1, else null.
    CExtDPMSrcMappingPrefs* getExtDPMSrcMap(uint32_t dpm) const { return dpm <= 1 ? mExtDPMMaps[dpm].get() : nullptr; }
    CEditorSrcMappingPrefs* getEditorSrcMap() const { return mEditorMap.get(); }
    // Router source 1 to 96, else null.
    CRouterSuitePreference* getRouterProtect(uint32_t source) const {
        return source >= 1 && source <= CRouterSuitePreference::kSources ? mpRouterProtect[source - 1].get() : nullptr;
    }

    // kPIDEnforceReentryRules (true): background buses ask the re-entry
    // check; kPIDDoesBusHoldInhibitBusLinking (false): a held slave bus
    // refuses linked sets.
    CParamBool& getEnforceReentryRules() { return mEnforceReentryRules; }
    CParamBool& getDoesBusHoldInhibitBusLinking() { return mBusLinking.getDoesBusHoldInhibitBusLinking(); }
    CParamBool& getSourceMemoryEnabled() { return mSourceMemoryEnabled; }
    CParamBool& getSwitchedPreviewFollowOn() { return mSwitchedPreviewFollowOn; }
    CParamState& getEmemMode() { return mEmemMode; }
    // M/E 1 to 5, output 1 to 4; null for an empty slot or out of range.
    CParamState* getMonitoredOutput(int me) const;
    CParamUInt16* getKeyChain(int me) const;
    CParamUInt16* getKeyMask(int me, int output) const;
    // The suite's resource allocator; another one (not owned, null puts the
    // profile's own back) for tests. The issue manager's task reads it on
    // its thread while a test sets it.
    CSuiteResourceAllocator& getResourceAllocator() {
        CSuiteResourceAllocator* other = mAllocator.load(std::memory_order_acquire);
        return other ? *other : mOwnAllocator;
    }
    void setResourceAllocator(CSuiteResourceAllocator* allocator) {
        mAllocator.store(allocator, std::memory_order_release);
    }

    // ---- messages ----
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // Only an absolute set of kPIDSourceMemoryEnabled does anything: it sets
    // the switch and tells the M/Es, the aux buses and the still-store
    // inputs.
    uint16_t setAbs(CPISetData* set) override;
    uint16_t setRel(CPISetData*) override { return 0; }
    uint16_t setDetent(CPISetData*) override { return 0; }
    uint16_t setToFactoryDefault(CPISetData*) override { return 0; }
    uint16_t setToggle(CPISetData*) override { return 0; }
    using CFrFeatureContainer::enjoyEvent;
    void enjoyEvent(CpiEventData* eventData) override;
    // The XML state interface: save and merovanDoLoad, on the file task's
    // thread without the suite mutex.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;
    void save(CNVXmlNodeRef element);
    void merovanDoLoad(CNVXmlNodeRef element);
    void propagateSourceMemoryEnabled();

    bool isChanged() const { return mChanged.load(); }
    uint16_t getLoadExclusionMask() const { return mLoadExclusionMask; }
    // The frame identifier a child recorded for a device identifier; false
    // when none did.
    bool findSubMapEntry(uint32_t did, CFrameID& fid) const;
    const char* getMutexName() const { return mMutexName.c_str(); }
    // Held around parameter sets, the members' too.
    CMutex& getMutex() { return mMutex; }
    void markChanged() { mChanged.store(true); }
    int16_t getSurface() const { return mSurface; }

    // Where the profile sends its messages; null: the resource manager.
    void setSender(CMsgDeliveryIface* sender) {
        mSender = sender;
        mBusLinking.setSender(sender);
    }
    // The router preferences' part of a load from the profile's element:
    // each reads its level and tells its router source.
    void readRouterProtects(CNVXmlNodeRef element);
    // For tests: the member slots to leave empty, bit n of member n of the
    // creation order (9 monitored outputs, 10 preview preferences, 11 key
    // chains, 12 key masks, 13 mask dim preferences, 15 GPI outputs).
    static uint32_t sFailMembers;
    // For tests: runs inside the change query, once the flag is read.
    static void (*sChangedQueryHook)();

private:
    uint32_t customAction(CFrameMsg& msg);
    // Custom action 150 after a load: every bus fetches its link again.
    void announceBusLinks();
    uint32_t forwardBySubMap(CFrameMsg& msg);
    uint32_t send(CFrameMsg& msg);
    CIOCMailBox* child(uint16_t tier) const { return tier < kNumChildren ? mChildren[tier] : nullptr; }

    CFrFeatureMasterEMem* mMasterEMem;
    const int16_t mSurface;
    std::atomic<bool> mStarted{false};
    // Bit n: M/E n attached (bit 5 the external DPM).
    std::atomic<uint32_t> mBoundMEs{0};

    CParamState mVideoColorimetry;
    CParamState mVideoImageResolution;
    CParamBool mSwitchedPreviewFollowOn;
    CParamBool mTransitionPreviewAutoCancelOn;
    CParamFloat mTransitionFadeToBlackRate;
    CEMemSublevelToLevelMap mLevelGroups;
    CParamState mEmemMode;
    CParamBool mSourceMemoryEnabled;
    CParamBool mEnforceReentryRules;
    CParamUInt16 mDesiredChromaCount;
    CParamUInt16 mDesiredTECount;
    CKeyDropPrefs mKeyDropPrefs;
    CSourceRules mSourceRules;
    CSuiteResourceAllocator mOwnAllocator{CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), mObjMap};
    std::atomic<CSuiteResourceAllocator*> mAllocator{nullptr};

    CParamState* mpMePvw2MonitoredOutput[kNumMEs] = {};
    CParamUInt16* mpKeyChain[kNumMEs] = {};
    CParamUInt16* mpKeyMask[kNumMEs * kNumOutputs] = {};
    // Written once at construction; the field task reads the slots.
    CSuitePreviewPrefs* mPreviewPrefs[kNumPreviewPrefs] = {};
    CMaskDimPrefs* mMaskDimPrefs[kNumMaskDimPrefs] = {};
    CGpiOutputs* mGpiOutputs[kNumGpiOutputs] = {};
    CGpiInputs mGpiInputs;
    CSourceAliases mSourceAliases;
    CBusLinkingConfig mBusLinking;

    CKeyedListObj mDesiredList;
    // The item the first/next lookups returned last (its key).
    uint32_t mDesiredCursor = 0;

    CIOCMailBox* mChildren[kNumChildren] = {};
    // Device identifier value -> frame identifier of the child that
    // answered its registration. Grows while other threads look up.
    std::map<uint32_t, CFrameID> mSubMap;
    mutable std::mutex mSubMapLock;

    std::string mMutexName;
    CMutex mMutex;
    // Set on the panel threads, read and cleared by the file task.
    std::atomic<bool> mChanged{false};
    uint16_t mLoadExclusionMask = 0;
    CMsgDeliveryIface* mSender = nullptr;

    // How often each DVE's type was applied (the facade's tests read it).
    std::atomic<uint32_t> mDveTypeApplies[2] = {{0}, {0}};
    // Built last, in the profile's registry; gone before it.
    std::unique_ptr<CExtDPMSrcMappingPrefs> mExtDPMMaps[2];
    std::unique_ptr<CEditorSrcMappingPrefs> mEditorMap;
    // The resource manager and the profile's own sender, unless a test
    // puts another host in.
    class PBus2Host : public IPBus2ProfileHost {
    public:
        explicit PBus2Host(CSuiteProfile& profile) : mProfile(profile) {}
        bool isMultiSuitesOn() override;
        void mapPBus2Device(int k, int m) override;
        uint32_t deliver(CFrameMsg& msg) override;
        IPBus2ProfileHost* mOther = nullptr;

    private:
        CSuiteProfile& mProfile;
    };
    PBus2Host mPBus2Host{*this};
    std::unique_ptr<Pbus2ProfileMgr> mPBus2;
    // Children at tiers 1 to 96.
    std::unique_ptr<CRouterSuitePreference> mpRouterProtect[CRouterSuitePreference::kSources];
};
