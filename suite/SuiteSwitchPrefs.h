// Two small per-suite preference objects of plain switches: the mask dim
// switches of one M/E partition, and whether one GPI output may be driven
// for the suite (asked by the GPI output feature through the profile).
#pragma once

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class ObjMap;

class CMaskDimPrefs : public CFrFeatureXmlBase {
public:
    CMaskDimPrefs(const CDeviceID& did, ObjMap& map);
    ~CMaskDimPrefs() override;
    CMaskDimPrefs(const CMaskDimPrefs&) = delete;
    CMaskDimPrefs& operator=(const CMaskDimPrefs&) = delete;

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    CParamBool& getAllKeysOn() { return mAllKeysOn; }
    CParamBool& getInhibit() { return mInhibit; }

private:
    ObjMap& mMap;
    CParamBool mAllKeysOn;
    CParamBool mInhibit;
};

// A bool whose factory default is true.
class CParamEnable : public CParamBool2 {
public:
    CParamEnable(uint16_t pid, const char* name = "") : CParamBool2(pid, false, true, name) { mValueType = kParamTypeBool; }
};

class CGpiOutputs : public CFrFeatureXmlBase {
public:
    CGpiOutputs(const CDeviceID& did, ObjMap& map);
    ~CGpiOutputs() override;
    CGpiOutputs(const CGpiOutputs&) = delete;
    CGpiOutputs& operator=(const CGpiOutputs&) = delete;

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    CParamEnable& getEnable() { return mEnable; }

private:
    ObjMap& mMap;
    // Its factory default is true, so an enabled output is not written.
    CParamEnable mEnable;
};
