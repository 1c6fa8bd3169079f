// A suite's key-drop preferences: for each of the five M/Es a six-bit mask
// of the keys a background source set drops (bit k for key k + 1). Panels
// set the five values as parameters through the suite profile's registry;
// the M/E code reads its M/E's value through the profile.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class ObjMap;

// One M/E's mask: a panel's value is taken modulo 64, so 64 is no key and
// -1 every key.
class CKeyDropValue : public CParamState {
public:
    CKeyDropValue(uint16_t pid, const char* name) : CParamState(pid, false, 0, 0, 63, name) {}
    int16_t setChecked(int16_t candidate, uint16_t& clamped, bool noWrap) override {
        return CParamState::setChecked(int16_t(candidate & 63), clamped, noWrap);
    }
};

class CKeyDropPrefs : public CFrFeatureXmlBase {
public:
    static constexpr int kNumMEs = 5;

    // Registers the five values under the profile's per-device identifier of
    // M/E 0 to 4.
    CKeyDropPrefs(const CDeviceID& did, ObjMap& profileMap);
    ~CKeyDropPrefs() override;
    CKeyDropPrefs(const CKeyDropPrefs&) = delete;
    CKeyDropPrefs& operator=(const CKeyDropPrefs&) = delete;

    // The value of M/E 0 to 4; 0 for any other index.
    uint16_t getValue(uint32_t me) const;
    CKeyDropValue* getParam(uint32_t me) const { return me < kNumMEs ? mValues[me].get() : nullptr; }

    // One element per M/E, named by the M/E's number ("KeyToDrop_1" to
    // "KeyToDrop_5"); a value of 0 writes nothing. A file holding none of
    // them but the single unnumbered "KeyToDrop" gives that value to all
    // five.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    ObjMap& mMap;
    std::unique_ptr<CKeyDropValue> mValues[kNumMEs];
};
