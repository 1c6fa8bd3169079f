// One of the six tally calculations: from chosen nodes of its suite (M/E
// outputs, look-ahead nodes, bus nodes or aux slots) it marks every node
// the tally graph reaches, by one of four strategies that its type selects.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "devices/tally/TallyGraph.h"

class CFrameTallyMgr;
class ObjMap;

class CFrameTallyCalc : public CFrFeatureXmlBase {
public:
    static constexpr int kNumTribs = 4;
    static constexpr int kNumLevels = 3;
    enum Strategy { kOnAir, kBusIso, kLookAhead, kOnAirPublish };
    // The levels each strategy reads (index into the three levels).
    static constexpr int kLookAheadLevel = 0, kOnAirLevel = 1, kBusIsoLevel = 2;

    // did: kDIDTallyCalc with unit k; the parameters are registered in the
    // manager's registry.
    CFrameTallyCalc(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, int k, CFrameTallyMgr* mgr);
    ~CFrameTallyCalc() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration only.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Only the type: the strategy follows the value set.
    uint16_t setAbs(CPISetData* setData) override;
    void writeXml(CNVXmlNodeRef element) override;
    // A loaded type selects the strategy too; the suites' on-air
    // calculations keep publishing while the type selects on-air.
    void readXml(CNVXmlNodeRef element) override;

    void fieldUpdate();
    const tally::Result& getResult() const { return mResult; }
    void setName(const std::string& text);
    bool isOn() const { return mOn.get(); }
    Strategy getStrategy() const { return mStrategy; }
    int getNumber() const { return mNumber; }

    // The on-air set-up of the suite's on-air calculation.
    void setUpOnAir(int16_t suite);

    CParamString& nameParam() { return mNameParam; }
    CParamBool& onParam() { return mOn; }
    CParamState& typeParam() { return mType; }
    CParamInt16& suiteParam() { return mSuite; }
    // Index 0 to 2 (levels 1 to 3), 0 to 3 (tributaries 1 to 4).
    CParamInt16& levelParam(int i) { return *mLevels[i]; }
    CParamInt16& meTrib(int i) { return *mMETrib[i]; }
    CParamInt16& auxTrib(int i) { return *mAuxTrib[i]; }
    CParamInt16& lapTrib(int i) { return *mLapTrib[i]; }
    CParamInt16& busIsoMETrib(int i) { return *mBusIsoMETrib[i]; }
    CParamInt16& busIsoAuxTrib(int i) { return *mBusIsoAuxTrib[i]; }

private:
    static Strategy strategyOf(int16_t type);
    void onAir(tally::Result& result);
    void busIso(tally::Result& result);
    void lookAhead(tally::Result& result);

    Strategy mStrategy = kOnAir;
    CFrameTallyMgr* mMgr;
    int mNumber;
    bool mPublishesOnAir = false;
    CParamString mNameParam;
    CParamBool mOn;
    CParamState mType;
    CParamInt16 mSuite;
    std::unique_ptr<CParamInt16> mLevels[kNumLevels];
    std::unique_ptr<CParamInt16> mMETrib[kNumTribs];
    std::unique_ptr<CParamInt16> mAuxTrib[kNumTribs];
    std::unique_ptr<CParamInt16> mLapTrib[kNumTribs];
    std::unique_ptr<CParamInt16> mBusIsoMETrib[kNumTribs];
    std::unique_ptr<CParamInt16> mBusIsoAuxTrib[kNumTribs];
    tally::Result mResult;
    tally::Result mPart;
};
