// One colour suppression of a chroma keyer (primary or secondary): the hue
// to suppress, the selectivity, the luma and chroma amounts and an
// auxiliary hue. A leaf of its chroma keyer's E-MEM: the chroma keyer's
// register operations, register XML, state record and copy/swap text call
// the channel's as members. Panels set the parameters through the M/E's
// registry, where the channel enters them under its own identifier.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "features/subfeatures/SubFeature.h"

class CEMemPageStore;
struct PriSecState;

class CFrFeatureCKPriSec : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 6;

    // did: kDIDMEKeyerPriSec with the channel (0 primary, 1 secondary) in
    // bits 8-11; the secondary's chroma ends at 0.5, the primary's at 2.0.
    CFrFeatureCKPriSec(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    // Takes its parameters out of the registry.
    ~CFrFeatureCKPriSec() override;

    // The register form: the registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Register operations: the path group, then hue, chroma, luma,
    // selectivity and auxiliary hue.
    // "RegIntrp" of the five values in that order, then the path group's
    // element.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The five values tab-separated, a line feed, then the path group's
    // section.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The source-memory record: current values out; in through each
    // parameter's limit rule, counted.
    void captureState(PriSecState& state) const;
    void applyState(const PriSecState& state);
    // The owner's E-MEM store takes the five values (once).
    void attachRegisterParams(CEMemPageStore& pages);

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CRegIntrpParamDegree& getHue() { return mHue; }
    CRegIntrpParamPercent& getChroma() { return mChroma; }
    CRegIntrpParamPercent& getLuma() { return mLuma; }
    CRegIntrpParamPercent& getSelectivity() { return mSelectivity; }
    CRegIntrpParamDegree& getAuxHue() { return mAuxHue; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }

private:
    ObjMap& mRegistry;
    CKfPathGroup mPathGroup;
    CRegIntrpParamDegree mHue;
    CRegIntrpParamPercent mChroma;
    CRegIntrpParamPercent mLuma;
    CRegIntrpParamPercent mSelectivity;
    // On the program's default path: no member of the channel's group.
    CRegIntrpParamDegree mAuxHue;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
