// The suite's E-MEM level groups ("EmemLevelGroups"): for every sublevel the
// suite's master E-MEM can place, the level that learns and recalls it and
// its association state. The sublevels ask through custom actions 0 and 7;
// panels set both parameters through the suite profile, whose registry holds
// them with the map as their delegate; the map keeps each pair consistent
// and tells the master E-MEM after every set.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/ParamTypes.h"

class CFrameMsg;
class CMsgDeliveryIface;
class CSuiteProfile;

// The level group of one sublevel: 0 to 30 a level, 31 passed on as one,
// 32 unassignable, 33 no level.
class CEMemLevelGroupParam : public CParamState {
public:
    using CParamState::CParamState;
};

// Its association state: 0 not assigned, 1 assigned, 2 definable, 3 a
// partition's fixed level.
class CSublevelAssociationParam : public CParamState {
public:
    using CParamState::CParamState;
};

class CEMemSublevelToLevelMap : public CFrFeatureXmlContainer {
public:
    static constexpr int16_t kActionLevel = 0;
    static constexpr int16_t kActionAssociation = 7;
    static constexpr int16_t kNoLevel = 32;
    static constexpr int kMESlots = 6, kPartitions = 2, kDves = 2, kBkgdGens = 2, kStillStoreOutputs = 6,
                         kMachines = 38, kAuxBuses = 46, kGpiOutputs = 32, kPBusDevices = 8, kMatchDefs = 16,
                         kSetDefs = 8;
    static constexpr int kSublevels = 179;
    // What the master E-MEM is told: level groups changed (place the
    // sublevels again) or association states changed (refresh them).
    static constexpr uint8_t kLevelsChanged = 0, kAssociationsChanged = 1;
    // The master E-MEM's custom actions for its own level data.
    static constexpr int16_t kMasterSaveLevels = 10, kMasterLoadLevels = 11;

    // The suite profile's identifier, the map's place (the profile's plus
    // tier 97), the profile's registry, the profile and its surface number.
    CEMemSublevelToLevelMap(const CDeviceID& profileDID, const CFrameID& fid, ObjMap& registry,
                            CSuiteProfile* owner, int surface);
    ~CEMemSublevelToLevelMap() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // ---- lookups (device identifiers, not their suite-profile form) ----
    CParamState* findLevelParam(const CDeviceID& did) const;
    CParamState* findAssociationParam(const CDeviceID& did) const;
    // 32 for a sublevel the map does not have.
    int16_t getLevelGroup(const CDeviceID& did) const;
    // 0 for a sublevel the map does not have.
    uint16_t getAssociationState(const CDeviceID& did) const;
    // out = in, or the device a suite-profile form wraps (true).
    static bool resolveDeviceID(const CDeviceID& in, CDeviceID& out);
    // M/E numbers 0 to 4 give slots 0 to 4, 10 (the eDPM) slot 5, any
    // other 6 (none).
    static int meSlot(uint32_t me);
    // The parameter a panel's set names (plain or suite-profile form).
    CParamState* getCPIParam(const CPISetData* set) const;

    // ---- the delegate's set commands: 0xFFFF for no such parameter ----
    uint16_t setAbs(CPISetData* set) override;
    uint16_t setRel(CPISetData* set) override;
    uint16_t setDetent(CPISetData* set) override;
    uint16_t setToFactoryDefault(CPISetData* set) override;
    uint16_t setToggle(CPISetData* set) override;

    void notifyMasterEMem(uint8_t flag);
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // Where notifications go; null: the resource manager.
    void setSender(CMsgDeliveryIface* sender) { mSender = sender; }
    int16_t getSurface() const { return mSurface; }
    // The sublevel identifiers the map holds, in creation order.
    std::vector<CDeviceID> sublevels() const;
    // For tests: the once-only "saw DID" text may be printed again.
    static void resetSawPlainDID() { sSawPlainDID.store(false); }

private:
    struct Entry {
        std::unique_ptr<CEMemLevelGroupParam> level;
        std::unique_ptr<CSublevelAssociationParam> state;
        CDeviceID did;
    };
    using SetCommand = uint16_t (CAppObj::*)(CPISetData*);

    uint16_t runSet(CPISetData* set, SetCommand command);
    void afterParamSet(uint16_t pid, const CDeviceID& did);
    const Entry* findEntry(const CDeviceID& did) const;
    void make(Entry& entry, const CDeviceID& did, const std::string& suffix, int16_t level, int16_t levelMax,
              int16_t state, int16_t stateMin, int16_t stateMax, bool stateReadOnly, bool registered);
    void registerEntry(Entry& entry);
    // Every entry that the file holds, in the file's order.
    template <class F>
    void forEachStored(F&& f);

    ObjMap& mRegistry;
    CSuiteProfile* mOwner;
    const int16_t mSurface;
    const uint32_t mSuite;
    CMsgDeliveryIface* mSender = nullptr;

    Entry mME[kMESlots];
    Entry mPartition[kMESlots][kPartitions];
    Entry mDve[kDves];
    Entry mBkgd[kBkgdGens];
    Entry mStillStore[kStillStoreOutputs];
    Entry mMachine[kMachines + 1];  // by machine number 1 to 38
    Entry mAux[kAuxBuses];
    Entry mGpi[kGpiOutputs];
    Entry mPBus[kPBusDevices];
    Entry mMatchDef[kMatchDefs];
    Entry mSetDef[kSetDefs];
    Entry mRmem, mMacro, mCue;

    // One flag for both suites' maps.
    static std::atomic<bool> sSawPlainDID;
};
