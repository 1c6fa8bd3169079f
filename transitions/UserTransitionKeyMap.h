// A user transition key map: one stored user transition of a partition (its
// kind and the points at which its phases change). Six per main ramp;
// transition types 5 to 10 select them. Panels set its nine parameters
// through the map (it keeps each pair of points in order) and the map then
// tells its ramp, which copies the values when the map is selected. Saved
// with the user transitions and carried by copy/swap as text.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "nv/NVTextFile.h"

class CMainRamp;
class ObjMap;

class CUserTransitionKeyMap : public CFrFeatureXmlBase, public CTextStateIface {
public:
    static constexpr int kNumParams = 9;
    // kMEUserFadeThruMatte and the last user type.
    static constexpr uint16_t kFirstUserType = 100;
    static constexpr uint16_t kLastUserType = 103;

    // did: kDIDMEPartitionUserTrans (M/E, partition, map index). The nine
    // parameters go into the registry with the map as their delegate.
    CUserTransitionKeyMap(CMainRamp* ramp, uint32_t index, const CDeviceID& did, ObjMap& registry);
    ~CUserTransitionKeyMap() override;
    CUserTransitionKeyMap(const CUserTransitionKeyMap&) = delete;
    CUserTransitionKeyMap& operator=(const CUserTransitionKeyMap&) = delete;

    // Both answer 0; every set notifies the ramp.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    // 1 register, 10 the changed flag; others 0 (kIOCFail) silently.
    uint32_t processMsg(CFrameMsg& msg) override;
    // A leaf: a tier below the map answers 4.
    uint32_t deliver(CFrameMsg& msg) override;

    // The nine parameters as "param" elements (defaults not written).
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;
    // Nine values, TAB-separated, one line feed.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    uint32_t getIndex() const { return mIndex; }
    bool isChanged() const { return mChanged != 0; }

    CParamUInt16& getUserTransitionType() { return mType; }
    CParamFloat& getPoint1() { return mPoint1; }
    CParamFloat& getPoint2() { return mPoint2; }
    CParamBool& getFullBkgd() { return mFullBkgd; }
    CParamFloat& getFamPoint1() { return mFamPoint1; }
    CParamFloat& getFamPoint2() { return mFamPoint2; }
    CParamFloat& getNamPoint1() { return mNamPoint1; }
    CParamFloat& getNamPoint2() { return mNamPoint2; }
    CParamPercent& getNamSoftness() { return mNamSoftness; }
    const CParamUInt16& getUserTransitionType() const { return mType; }

private:
    // The parameter of a PID, null for any other.
    CParam* paramOf(uint16_t pid);
    // After a set of one point of a pair: a point that passed its partner
    // drags the partner to its own value.
    void keepPairInOrder(uint16_t pid);
    void notifyRamp();

    CParamUInt16 mType;
    CParamFloat mPoint1;
    CParamFloat mPoint2;
    CParamBool mFullBkgd;
    CParamFloat mFamPoint1;
    CParamFloat mFamPoint2;
    CParamFloat mNamPoint1;
    CParamFloat mNamPoint2;
    CParamPercent mNamSoftness;
    uint8_t mChanged = 0;
    CMainRamp* mRamp;
    uint32_t mIndex;
    ObjMap& mRegistry;
};
