// A matte colour: hue, saturation and brightness of a flat colour and the
// source that fills it, with its own keyframe path group, entered in the
// owner's registry under the colour's own identifier. Register-capable
// ("MatteColor"): its owner passes the register operations, the register
// XML and the copy/swap text on to it.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "api/cpi/FrFeature.h"
#include "api/cpi/RegIfaces.h"
#include "api/cpi/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "emem/EMemXml.h"
#include "nv/NVTextFile.h"

class CFrFeatureMatteColor : public CFrFeatureBase, public CRegMemberList, public CTextStateIface {
public:
    static constexpr int kNumRegMembers = 5;

    CFrFeatureMatteColor(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, float hue, float saturation,
                         float brightness);
    // Takes its parameters out of the registry.
    ~CFrFeatureMatteColor() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Its register operations go to the path group, hue, saturation,
    // brightness and fill source, in turn.
    // "RegIntrp" of hue, saturation and brightness, "RegParam" of the fill
    // source, then the path group's element.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // Hue, saturation, brightness and fill source tab-separated, a line
    // feed, then the path group's section.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CRegIntrpParamDegree& getHue() { return mHue; }
    CRegIntrpParamPercent& getSaturation() { return mSaturation; }
    CRegIntrpParamPercent& getBrightness() { return mBrightness; }
    CRegRangeParamTemplate<int16_t>& getFillSource() { return mFillSource; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }

private:
    ObjMap& mRegistry;
    CKfPathGroup mPathGroup;
    CRegIntrpParamDegree mHue;
    CRegIntrpParamPercent mSaturation;
    CRegIntrpParamPercent mBrightness;
    CRegRangeParamTemplate<int16_t> mFillSource;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
    TextSection mTextSection{"MatteColor", "", 0};
};
