// A keyer's key store settings: load and save modes of fill and cut, and
// whether pages 1 and 2 hold a valid fill and cut. Entered under the keyer's
// identifier; its frame place is the keyer's tier 10. The four modes are
// register members ("KeyStore"); the validity flags are held for the panels
// only and survive every recall. No copy/swap state.
#pragma once

#include <array>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "emem/RegParamLeaves.h"
#include "emem/EMemXml.h"
#include "features/subfeatures/SubFeatureMembers.h"

class CEMemPageStore;

class CFrFeatureKeyStore : public CFrFeatureBase, public CRegMemberList {
public:
    static constexpr int kNumRegMembers = 4;

    CFrFeatureKeyStore(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    // Takes its eight parameters out of the keyer's registry.
    ~CFrFeatureKeyStore() override;

    // A leaf: tier 0 to processMsg, anything past it answers 4.
    uint32_t deliver(CFrameMsg& msg) override;
    // Registration answers the keyer's identifier; a custom action 0 with
    // nothing done; any other type 7 with the "un-supported optype." line.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The four modes as "RegParam" elements.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    void attachRegisters(CEMemPageStore& pages);

    static const CSubFeatureTable<CFrFeatureKeyStore, kNumRegMembers> kMembers;

    CRegRangeParamTemplate<int16_t>& getLoadFill() { return mLoadFill; }
    CRegRangeParamTemplate<int16_t>& getLoadCut() { return mLoadCut; }
    CRegRangeParamTemplate<int16_t>& getSaveFill() { return mSaveFill; }
    CRegRangeParamTemplate<int16_t>& getSaveCut() { return mSaveCut; }
    // 0 page 1 fill, 1 page 1 cut, 2 page 2 fill, 3 page 2 cut.
    CRegParamBool& getValidFlag(int index) { return mValid[index]; }

private:
    ObjMap& mRegistry;
    CRegRangeParamTemplate<int16_t> mLoadFill;
    CRegRangeParamTemplate<int16_t> mLoadCut;
    CRegRangeParamTemplate<int16_t> mSaveFill;
    CRegRangeParamTemplate<int16_t> mSaveCut;
    CRegParamBool mValid[4];
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
