// One mask of a keyer: its source with the source-on switch, clip, gain
// softness, opacity and invert. Clip, gain and opacity are interpolated on
// the mask's own keyframe path group. A panel's absolute set of the source
// or the switch keeps the two consistent: a source sets the switch, the
// switch off remembers the source and clears it, the switch on brings the
// remembered source back. Register-capable ("MaskGen"); copy/swap writes
// the six values and the path group.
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
struct MaskState;

class CFrFeatureMaskGen : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 7;
    // The remembered source before the switch was ever set off.
    static constexpr int32_t kRememberedSourceAtStart = 4;

    // Its parameters go into the keyer's registry under the mask's own
    // identifier.
    CFrFeatureMaskGen(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    ~CFrFeatureMaskGen() override;

    // Source and switch (registered as this feature's): the rule above; any
    // other PID changes nothing. Always 0.
    uint16_t setAbs(CPISetData* setData) override;
    // The register form: registration only (copy/swap reaches a mask through
    // its keyer).
    uint32_t processMsg(CFrameMsg& msg) override { return processSubFeatureMsg(*this, msg, CSubFeatureMsgForm{}); }

    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // One line of six values, then the path group. The keyer's parts copy
    // (action 16 or 17) takes the section only for a mode word naming a
    // mask; for another one it writes and reads nothing.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The keyer's source memories; apply sets the switch directly (the
    // source and the remembered source stay).
    void captureState(MaskState& state) const;
    void applyState(const MaskState& state);
    // The members a keyer's copy/swap mode word selects, from the register.
    void recallSelection(const CEMemReg& reg, uint16_t modeWord);
    void attachRegisters(CEMemPageStore& pages);

    // Register order path group, clip, gain, invert, opacity, source,
    // switch; XML the values then the path group; text the same.
    static const CSubFeatureTable<CFrFeatureMaskGen, kNumRegMembers> kMembers;

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CRegIntrpParamPercent& getClipSize() { return mClipSize; }
    CRegIntrpParamPercent& getGainSoftness() { return mGainSoftness; }
    CRegParamBool& getInvertOn() { return mInvertOn; }
    CRegIntrpParamPercent& getOpacity() { return mOpacity; }
    CRegRangeParamTemplate<int16_t>& getSource() { return mSource; }
    int16_t sourceValue() const { return mSource.get(); }
    CRegParamBool& getSourceOn() { return mSourceOn; }
    int32_t getRememberedSource() const { return mRememberedSource; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }

private:
    bool textSelected() const;

    ObjMap& mRegistry;
    CKfPathGroup mPathGroup;
    CRegIntrpParamPercent mClipSize;
    CRegIntrpParamPercent mGainSoftness;
    CRegParamBool mInvertOn;
    CRegIntrpParamPercent mOpacity;
    CRegRangeParamTemplate<int16_t> mSource;
    int32_t mRememberedSource = kRememberedSourceAtStart;
    CRegParamBool mSourceOn;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
