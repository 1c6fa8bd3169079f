// Two panel settings of one bus: its latch mode and what a double press on
// a crossbar source button does. The frame only stores, issues, saves and
// loads them. A load leaves out either setting when the owner's section
// mask asks for it.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamStateCounted.h"

class ObjMap;

class CBusLatchPrefs : public CFrFeatureXmlBase {
public:
    // Bits of the owner's section mask that keep a setting out of a load.
    static constexpr uint16_t kSkipLatchMode = 0x20;
    static constexpr uint16_t kSkipDoublePress = 0x10;

    // Registers the latch mode (0 to 1) and the double-press action (0 to
    // 6), both wrapping, under the object's identifier. The mask is read at
    // each load.
    CBusLatchPrefs(const CDeviceID& did, ObjMap& registry, const uint16_t& sectionMask);
    ~CBusLatchPrefs() override;
    CBusLatchPrefs(const CBusLatchPrefs&) = delete;
    CBusLatchPrefs& operator=(const CBusLatchPrefs&) = delete;

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    CParamState& getLatchMode() { return mLatchMode; }
    CParamState& getDoublePressAction() { return mDoublePressAction; }

private:
    CParamStateWrapped mLatchMode;
    CParamStateWrapped mDoublePressAction;
    const uint16_t& mSectionMask;
};
