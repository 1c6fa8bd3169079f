// A suite's profile and its preferences.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "suite/BusLinking.h"
#include "suite/GpiInputs.h"
#include "suite/SourceAliases.h"
#include "suite/SuiteResourceAllocator.h"

class CFrFeatureMacroMgr;
class ResourceMgr;
class CFrFeatureMasterEMem;

class CSuiteProfile : public CFrFeatureBase {
public:
    CSuiteProfile(CFrFeatureMasterEMem* masterEMem, CFrFeatureMacroMgr* macroMgr, const CDeviceID& did,
                  const CFrameID& fid, int suiteMask);
    ~CSuiteProfile() override;

    // ---- start phase and M/E binding ----
    // Marks the profile started.
    void markStarted() { mStarted = true; }
    // Sends the values of the P-Bus II device profiles to the P-Bus II
    // feature; answers how many profiles were sent. The profile manager and
    // its device profiles are not built yet: none is sent, and 0 says so.
    int startPBus2Profiles() { return 0; }
    bool isStarted() const { return mStarted; }
    // Binds (or unbinds) the per-M/E preference objects to an M/E (0 to 4,
    // 10) with the suite mask; none exist yet, so only the binding is kept.
    void bindME(int16_t me, int suiteMask, bool bound);
    bool isMEBound(int16_t me) const;

    // kPIDSuiteDesiredChromaCount, kPIDSuiteDesiredTECount.
    CParamUInt16& getDesiredChromaCount() { return mDesiredChromaCount; }
    CParamUInt16& getDesiredTECount() { return mDesiredTECount; }

    // The suite's GPI input command queue.
    CGpiInputs& getGpiInputs() { return mGpiInputs; }
    // The P-Bus II device index mappings of its P-Bus II profile: no
    // profile maps an index yet, so each comes back unchanged.
    int mapPBus2DeviceA(int index) const { return index; }
    int mapPBus2DeviceB(int index) const { return index; }
    // A value of its preference set, and the values that both profiles are
    // given (their meaning is the preference set's).
    uint32_t getPreferenceValue() const { return mPreferenceValue; }
    void notify(uint32_t value) { mNotifiedValue = value; }
    void setValues(uint32_t first, uint32_t second) {
        mValues[0] = first;
        mValues[1] = second;
    }
    uint32_t getNotifiedValue() const { return mNotifiedValue; }
    uint32_t getValue(int index) const { return index == 0 || index == 1 ? mValues[index] : 0; }

    // The suite's source-rules word for an M/E (custom action 8): keyer k
    // in bits 2k and 2k + 1; kNoSourceRules when not answered.
    static constexpr int16_t kActionSourceRules = 8, kActionKeyDropPrefs = 3;
    static constexpr uint16_t kNoSourceRules = 0x0AAA;
    static uint16_t querySourceRules(ResourceMgr* resourceMgr, const CDeviceID& me, uint32_t index, uint16_t source);
    // The suite's key-drop preferences for an M/E (custom action 3): bit k
    // keyer k; 0 when not answered.
    static uint8_t queryKeyDropPrefs(ResourceMgr* resourceMgr, const CDeviceID& me, uint32_t meNumber);

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The desired-device list: every control unit the suite may want, with
    // whether it wants it (desired until told otherwise).
    struct DesiredResource {
        CDeviceID did;
        bool desired;
    };
    void addDesiredResourceItem(const CDeviceID& did) { mDesired.push_back({did, true}); }
    // False when the device is not in the list.
    bool setResourceDesired(const CDeviceID& did, bool desired);
    const std::vector<DesiredResource>& getDesiredResources() const { return mDesired; }

    // The suite's logical source list.
    CSourceAliases& getSourceAliases() { return mSourceAliases; }
    // The suite's bus links (custom action 2 answers one by bus number).
    CBusLinkingConfig& getBusLinkingConfig() { return mBusLinking; }

    // kPIDEnforceReentryRules (true): background buses ask the re-entry
    // check; kPIDDoesBusHoldInhibitBusLinking (false): a held slave bus
    // refuses linked sets.
    CParamBool& getEnforceReentryRules() { return mEnforceReentryRules; }
    CParamBool& getDoesBusHoldInhibitBusLinking() { return mDoesBusHoldInhibitBusLinking; }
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

private:
    CSourceAliases mSourceAliases;
    std::vector<DesiredResource> mDesired;
    CBusLinkingConfig mBusLinking;
    CParamBool mEnforceReentryRules;
    CParamBool mDoesBusHoldInhibitBusLinking;
    CSuiteResourceAllocator mOwnAllocator;
    std::atomic<CSuiteResourceAllocator*> mAllocator{nullptr};
    bool mStarted = false;
    // Bit n: M/E n bound (bit 5 the external DPM).
    uint32_t mBoundMEs = 0;
    CParamUInt16 mDesiredChromaCount;
    CParamUInt16 mDesiredTECount;
    CGpiInputs mGpiInputs;
    uint32_t mPreferenceValue = 0;
    uint32_t mNotifiedValue = 0;
    uint32_t mValues[2] = {0, 0};
};
