// Which sublevels are mapped to an E-MEM level, now and per register: one
// bool register parameter per sublevel instance that a level can take, and
// one more that marks a register that maps nothing. Panels set the entries
// as kPIDEMemLevel of kDIDDefEMemLevels identifiers through the level's
// registry, which hands every set to this object; a changed entry is told
// to the suite's master E-MEM.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "emem/EMemReg.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamTemplates.h"
#include "frame/runtime/Stopwatch.h"

class CConsoleIO;
class CFrameMsg;
class CPISetData;
class ObjMap;

// One mapping entry: a writable bool with its own value per register,
// counted as a bool register parameter.
class CMappedSublevelEntry final : public CRegParamArrayStore<bool> {
public:
    CMappedSublevelEntry(uint16_t pid, bool def, const std::string& name);
    bool getFactoryDefault() const { return mFactoryDefault; }
};

class CEMemLevelMappedSublevels : public CFrFeatureBase, public CRegFeatureIface {
public:
    // The walked groups, in the order of the register operations and the
    // register header; the DPM is registered but never walked.
    enum eGroup : uint8_t {
        kDve,
        kStillStore,
        kBkgd,
        kDevice,
        kAux,
        kGpi,
        kPBus2,
        kRmem,
        kMacro,
        kCue,
        kMatchDef,
        kSetDef,
        kME,
        kDpm,
        kGroupCount
    };
    struct CGroupRow {
        const char* mSuffix;
        uint16_t mMembers;
        uint16_t mType;       // sublevel type of member 1 (M/E: step 16 per member)
        uint16_t mFirstInstance;
        bool mNumbered;       // the member number ends the name
    };
    static const CGroupRow& groupRow(eGroup group);

    static constexpr uint32_t kMappingEntries = 167;
    // The entries the register operations, saves and loads walk: every
    // mapping entry but the DPM, then the definition-empty entry.
    static constexpr uint32_t kWalked = kMappingEntries;

    CEMemLevelMappedSublevels(const CDeviceID& ownId, const CFrameID& frameId, uint32_t level, ObjMap* registry);
    ~CEMemLevelMappedSublevels() override;
    CEMemLevelMappedSublevels(const CEMemLevelMappedSublevels&) = delete;
    CEMemLevelMappedSublevels& operator=(const CEMemLevelMappedSublevels&) = delete;

    // ---- the level's operations ----
    CMappedSublevelEntry* findEntry(uint32_t sublevelType, uint32_t instance) const;
    bool isMapped(uint32_t sublevelType, uint32_t instance) const;
    // Through the entry's own set, without telling the master; true only
    // when the entry exists, took the set and its value changed.
    bool setMapped(uint32_t sublevelType, uint32_t instance, bool value);
    // The level's part of a register-clear command: first to last, across
    // 999 to 0 when first is above last.
    void clearRegisterRange(const CEMemReg& first, const CEMemReg& last);
    // "DEV Recall", "AUX Recall" and this level's recall time; 3.
    uint16_t printRecallTiming(CConsoleIO& console);
    const CBitset<kRegCount>& getEmptyRegisters() const { return mEmptyDefinitions; }
    CBitset<kRegCount>& getEmptyRegisters() { return mEmptyDefinitions; }
    uint32_t getCurrentRegister() const { return mCurrentRegister; }
    CMappedSublevelEntry& getDefinitionEmpty() { return mDefinitionEmpty; }
    // Member n (0-based) of a group.
    CMappedSublevelEntry* entryOf(eGroup group, uint32_t member) const;
    // Every entry in walk order (the DPM last), then the definition-empty
    // entry: visit(entry, type, instance); the last has type 0xFFFF.
    template <class Visit>
    void forEachEntry(Visit&& visit, bool withDpm = true) const;
    const CStopwatchStats& getRecallTiming() const { return mRecallTiming; }

    // ---- the entries' set delegate ----
    uint16_t setAbs(CPISetData* set) override;
    uint16_t setRel(CPISetData* set) override;
    uint16_t setDetent(CPISetData* set) override;
    uint16_t setToFactoryDefault(CPISetData* set) override;
    uint16_t setToggle(CPISetData* set) override;

    // ---- routing ----
    uint32_t processMsg(CFrameMsg& msg) override;
    uint32_t deliver(CFrameMsg& msg) override;

    // ---- register operations ----
    void recallFromRequest(const CEMemRecallRequest&) override {}
    // Learn, store and clear records (the level's applyRegisterOperation).
    void learnRegister(const CEMemLearnRequest& op) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int) override {}

    // ---- register XML ----
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;

private:
    using SetOp = uint16_t (CAppObj::*)(CPISetData*);
    uint16_t delegateSet(CPISetData* set, SetOp op);
    CDeviceID entryDID(uint32_t sublevelType, uint32_t instance) const;
    // 1023 stays none (no bit); any other number beyond 1003 reads as 999.
    static bool bitOf(const CEMemReg& reg, uint16_t& bit);
    template <class Visit>
    void forWalked(Visit&& visit);

    ObjMap* mObjMap;
    uint32_t mLevel;
    uint32_t mSuite;
    CBitset<kRegCount> mEmptyDefinitions;
    CMappedSublevelEntry mDefinitionEmpty;
    CMappedSublevelEntry mRmem;
    CMappedSublevelEntry mMacro;
    CMappedSublevelEntry mCue;
    // Members of each group; the three single groups point at the entries
    // held by value.
    std::unique_ptr<CMappedSublevelEntry*[]> mGroups[kGroupCount];
    uint32_t mCurrentRegister = kRegNone;
    CMappedSublevelEntry* mWalk[kWalked] = {};
    CStopwatchStats mRecallTiming;
    CStopwatchStats mAuxRecallTiming;
    CStopwatchStats mDevRecallTiming;
};

template <class Visit>
void CEMemLevelMappedSublevels::forEachEntry(Visit&& visit, bool withDpm) const
{
    for (uint8_t g = 0; g < kGroupCount; ++g) {
        const eGroup group = eGroup(g);
        if (group == kDpm && !withDpm) continue;
        const CGroupRow& row = groupRow(group);
        for (uint32_t m = 0; m < row.mMembers; ++m) {
            const uint32_t type = group == kME ? row.mType + 16 * m : row.mType;
            const uint32_t instance = group == kME ? 0 : row.mFirstInstance + m;
            visit(*entryOf(group, m), type, instance);
        }
    }
    visit(const_cast<CMappedSublevelEntry&>(mDefinitionEmpty), 0xFFFFu, 0u);
}
