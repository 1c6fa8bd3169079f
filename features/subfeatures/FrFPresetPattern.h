// A keyer's preset-pattern key source: the pattern, its size, softness and
// direction (on keyframe path group 1) and a border around it (width,
// opacity, offset, softness symmetry on path group 2). Entered under the
// keyer's identifier and reached only through the keyer: it has no frame
// place of its own. Register-capable ("PresetPattern"); copy/swap writes the
// pattern-size values or the whole pattern with both path groups.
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
class ResourceMgr;
struct PstPttnState;

class CFrFPresetPattern : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 12;

    // did: the keyer's; the ten parameters go into the keyer's registry.
    CFrFPresetPattern(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CFrFPresetPattern() override;

    // Never the target of a message: the base's answers (5 and 6).
    uint32_t deliver(CFrameMsg& msg) override { return CFrFeatureBase::deliver(msg); }
    uint32_t processMsg(CFrameMsg& msg) override { return CFrFeatureBase::processMsg(msg); }

    // The path groups, then the values in register order.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // A mode word that also names a mask: source, clip and gain; otherwise
    // the whole pattern and both path groups. A mode word without the
    // pattern's bits (0x0001, 0x0080), which the keyer never sends, writes
    // and reads nothing.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The keyer's source memories.
    void captureState(PstPttnState& state) const;
    void applyState(const PstPttnState& state);
    // The members a keyer's copy/swap mode word selects, from the register.
    void recallSelection(const CEMemReg& reg, uint16_t modeWord);
    void attachRegisters(CEMemPageStore& pages);

    static const CSubFeatureTable<CFrFPresetPattern, kNumRegMembers> kMembers;

    CRegRangeParamTemplate<int16_t>& getSource() { return mSource; }
    CKfPathGroup& getPathGroup(int index) { return index == 0 ? mPathGroup1 : mPathGroup2; }
    CRegIntrpParamPercent& getClipSize() { return mClipSize; }
    CRegParamBool& getSoftnessOn() { return mSoftnessOn; }
    CRegIntrpParamPercent& getGainSoftness() { return mGainSoftness; }
    CRegRangeParamTemplate<int16_t>& getDirection() { return mDirection; }
    CRegIntrpParamSPercent& getBorderSoftnessSymmetry() { return mBorderSoftnessSymmetry; }
    CRegIntrpParamSPercent& getBorderOpacity() { return mBorderOpacity; }
    CRegIntrpParamSPercent& getBorderWidth() { return mBorderWidth; }
    CRegParamBool& getBorderOn() { return mBorderOn; }
    CRegIntrpParamSPercent& getBorderOffset() { return mBorderOffset; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }

private:
    ObjMap& mRegistry;
    CRegRangeParamTemplate<int16_t> mSource;
    CKfPathGroup mPathGroup1;
    CRegIntrpParamPercent mClipSize;
    CRegParamBool mSoftnessOn;
    CRegIntrpParamPercent mGainSoftness;
    CRegRangeParamTemplate<int16_t> mDirection;
    CKfPathGroup mPathGroup2;
    CRegIntrpParamSPercent mBorderSoftnessSymmetry;
    CRegIntrpParamSPercent mBorderOpacity;
    CRegIntrpParamSPercent mBorderWidth;
    CRegParamBool mBorderOn;
    CRegIntrpParamSPercent mBorderOffset;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
