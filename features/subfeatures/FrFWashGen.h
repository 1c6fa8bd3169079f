// A wash generator: the shape of a wash between a matte's two colours,
// given by its wash source, clip size and gain softness; clip and gain are
// interpolated on the generator's own keyframe path group. Register-capable
// ("WashGen"); copy/swap writes the path group, clip and gain (mode word
// 13: the clip only).
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "features/subfeatures/SubFeature.h"
#include "features/subfeatures/SubFeatureMembers.h"

class CEMemPageStore;
struct WashState;

class CFrFWashGen : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 4;
    static constexpr uint16_t kModeClipOnly = 13;

    // kPIDMatteGenWashSource with the default and maximum (a keyer's and a
    // background generator's: 3, 8; a transition wipe's: 1, 6), entered
    // under the identifier with clip size and gain softness.
    CFrFWashGen(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, uint16_t sourceDefault,
                uint16_t sourceMax);
    ~CFrFWashGen() override;

    // Path group, clip size and gain softness from the register (the wash
    // source stays).
    void recallWash(const CEMemReg& reg);
    void recallFromScratch() override;

    // The path group's element, "RegIntrp" of clip and gain, "RegParam" of
    // the wash source.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The keyer's source memories.
    void captureState(WashState& state) const;
    void applyState(const WashState& state);
    // The owner's E-MEM store takes the three values and the path group's
    // settings (once).
    void attachRegisters(CEMemPageStore& pages);

    // Register order path group, clip, gain, source; XML the same; text and
    // scratch recall path group, clip, gain.
    static const CSubFeatureTable<CFrFWashGen, kNumRegMembers> kMembers;

    CRegRangeParamTemplate<int16_t>& getWashSource() { return mWashSource; }
    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CRegIntrpParamSPercent& getClipSize() { return mClipSize; }
    CRegIntrpParamSPercent& getGainSoftness() { return mGainSoftness; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }

private:
    ObjMap& mRegistry;
    CRegRangeParamTemplate<int16_t> mWashSource;
    CKfPathGroup mPathGroup;
    CRegIntrpParamSPercent mClipSize;
    CRegIntrpParamSPercent mGainSoftness;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
