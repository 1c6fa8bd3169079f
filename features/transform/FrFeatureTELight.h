// One light source of a keyer's transform engine: its kind, position and
// rotation, specular intensity and gloss, the flare's intensity, softness
// and glare, whether spot and halo are separate, and two colours. A leaf
// of its owner's E-MEM: the owner's register operations, register XML and
// copy/swap text call the light's as one of their members. Panels set the
// parameters through the owner's registry, where the light enters them
// under its own identifier.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "api/cpi/FrFeature.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "emem/EMemXml.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "nv/NVTextFile.h"

class ResourceMgr;

// An interpolated float of the light's path group with its value type and
// no detent step.
class CTELightFloat : public CRegIntrpParamFloat {
public:
    CTELightFloat(CKfPathGroup& group, uint16_t pid, uint32_t valueType, float def, float minimum, float maximum);
};

// The separate spot and halo switch, of value type Bool.
class CTELightBool : public CRegParamTemplate<bool> {
public:
    explicit CTELightBool(uint16_t pid) : CRegParamTemplate<bool>(pid, false, false) { mValueType = kParamTypeBool; }
};

class CFrFeatureTELight : public CFrFeatureBase, public CRegMemberList, public CTextStateIface {
public:
    static constexpr int kNumParams = 13;
    static constexpr int kNumRegMembers = 16;

    CFrFeatureTELight(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry);
    // Takes the 13 parameters out of the registry it was given.
    ~CFrFeatureTELight() override;

    // Tier 0 the light itself, 1 and 2 its matte colours.
    uint32_t deliver(CFrameMsg& msg) override;
    // Registration only; any other operation type is reported and answered
    // with kIOCOpTypeNotSupported.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The register operations go to the 16 members in their order
    // (regMembers); syncing passes every mode to every member. Interpolating
    // takes the light type first; while it is 0 (no light) nothing else moves.
    void recallFromRequest(const CEMemRecallRequest& request) override;

    // Flare, spot and halo, the path group, type, position, rotation,
    // specular, then the two matte colours' elements.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // Line 1: flare intensity, softness, glare, spot and halo ("true" or
    // "false"); the path group's section; line 2: type, position, rotation,
    // specular intensity and gloss; the matte colours' sections. Reading
    // stops at the first value that does not read and answers false.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }
    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CRegParamShortLinked& getLightType() { return mType; }
    // Position X, Y, Z, rotation X, Y, Z, specular intensity, gloss, flare
    // intensity, softness, glare.
    CTELightFloat& getFloat(int index) { return *mFloats[index]; }
    // The eleven values in getFloat's order, read from the members
    // themselves: the field reads them every field, and the pointer table
    // would be two more lines to fetch.
    void getFloatValues(float* const (&values)[11]) const
    {
        const CTELightFloat* const members[11] = {&mPosition[0], &mPosition[1], &mPosition[2], &mRotation[0],
                                                  &mRotation[1], &mRotation[2], &mSpecIntensity, &mSpecGloss,
                                                  &mFlareIntensity, &mFlareSoftness, &mFlareGlare};
        for (int i = 0; i < 11; ++i) *values[i] = members[i]->get();
    }
    CFrFeatureMatteColor& getMatte(int index) { return index == 0 ? mMatte1 : mMatte2; }
    CTELightBool& getSeparateSpotHalo() { return mSeparateSpotHalo; }

private:
    ObjMap& mRegistry;
    CKfPathGroup mPathGroup;
    CRegParamShortLinked mType;
    std::array<CTELightFloat, 3> mPosition;
    std::array<CTELightFloat, 3> mRotation;
    CTELightFloat mSpecIntensity;
    CTELightFloat mSpecGloss;
    CFrFeatureMatteColor mMatte1;
    CFrFeatureMatteColor mMatte2;
    CTELightFloat mFlareIntensity;
    CTELightFloat mFlareSoftness;
    CTELightFloat mFlareGlare;
    CTELightBool mSeparateSpotHalo;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
    std::array<CTELightFloat*, 11> mFloats;
    // The routing table: entry 0 unused.
    std::array<CIOCMailBox*, 3> mChildren;
    TextSection mTextSection{"TE_Light", "", 0};
};
