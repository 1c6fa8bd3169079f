// The preview preferences of one M/E partition of a suite (or of the system
// preview): the preview mode, isolated hold to preview and the safe-area and
// user-line overlay. The screen-unit settings keep a 4:3 and a 16:9 range
// and follow the system's aspect ratio; the field task reads their values
// without a lock.
#pragma once

#include <cstdint>

#include "api/cpi/DualParam.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class ObjMap;

// A screen-unit value with a 4:3 range of +-limit43 and a 16:9 range of
// +-limit169; 4:3 in force at construction.
class CScreenUnitDualParam : public CParamDualRangeTemplate<float> {
public:
    CScreenUnitDualParam(uint16_t pid, float default43, float limit43, float default169, float limit169);
};

class CSuitePreviewPrefs : public CFrFeatureXmlBase {
public:
    static constexpr int kNumDuals = 6;

    // Registers every parameter in the map under the identifier.
    CSuitePreviewPrefs(const CDeviceID& did, ObjMap& map);
    ~CSuitePreviewPrefs() override;
    CSuitePreviewPrefs(const CSuitePreviewPrefs&) = delete;
    CSuitePreviewPrefs& operator=(const CSuitePreviewPrefs&) = delete;

    // The 16:9 range is put in force for format 1, the 4:3 one otherwise;
    // change type 1 then scales every screen-unit value to the new range,
    // 2 resets them to its defaults, 0 does nothing more. Another type is
    // reported and converts nothing.
    void changeAspectRatio(int16_t format, int16_t changeType);

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    CParamState& getPreviewMode() { return mPreviewMode; }
    CParamBool& getIsolatedHoldToPvwOn() { return mIsolatedHoldToPvwOn; }
    CParamBool& getSafeTitleOn() { return mSafeTitleOn; }
    CParamBool& getSafeActionOn() { return mSafeActionOn; }
    CParamBool& getSafeCenterOn() { return mSafeCenterOn; }
    CParamBool& getSafeScreenUnitGridOn() { return mSafeScreenUnitGridOn; }
    CParamBool& getSafe43TitleOn() { return mSafe43TitleOn; }
    CParamBool& getSafe43ActionOn() { return mSafe43ActionOn; }
    CParamBool& getSafeUserLinesOn() { return mSafeUserLinesOn; }
    CScreenUnitDualParam& getUserLineHorizontal() { return mUserLineHorizontal; }
    CScreenUnitDualParam& getUserLineVertical() { return mUserLineVertical; }
    CScreenUnitDualParam& getAreaLeft() { return mAreaLeft; }
    CScreenUnitDualParam& getAreaRight() { return mAreaRight; }
    CScreenUnitDualParam& getAreaTop() { return mAreaTop; }
    CScreenUnitDualParam& getAreaBottom() { return mAreaBottom; }
    // In conversion order: user line horizontal and vertical, area left,
    // right, top, bottom.
    CScreenUnitDualParam& getDual(int i) { return *mDuals[i]; }

private:
    ObjMap& mMap;
    CParamState mPreviewMode;
    CParamBool mIsolatedHoldToPvwOn;
    CParamBool mSafeTitleOn;
    CParamBool mSafeActionOn;
    CParamBool mSafeCenterOn;
    CParamBool mSafeScreenUnitGridOn;
    CParamBool mSafe43TitleOn;
    CParamBool mSafe43ActionOn;
    CParamBool mSafeUserLinesOn;
    CScreenUnitDualParam mUserLineHorizontal;
    CScreenUnitDualParam mUserLineVertical;
    CScreenUnitDualParam mAreaLeft;
    CScreenUnitDualParam mAreaRight;
    CScreenUnitDualParam mAreaTop;
    CScreenUnitDualParam mAreaBottom;
    CScreenUnitDualParam* const mDuals[kNumDuals];
};
