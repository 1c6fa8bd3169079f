// A keyer's borderline: size, opacity and angle (interpolated on its
// keyframe path group) and the key border type. Entered under the keyer's
// identifier and reached only through the keyer. Register-capable ("BLine");
// copy/swap writes the four values and the path group.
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
struct BdrLineState;

class CFrFeatureBorderline : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 5;

    // did: the keyer's; the four parameters go into the keyer's registry.
    CFrFeatureBorderline(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CFrFeatureBorderline() override;

    // Never the target of a message: the base's answers (5 and 6).
    uint32_t deliver(CFrameMsg& msg) override { return CFrFeatureBase::deliver(msg); }
    uint32_t processMsg(CFrameMsg& msg) override { return CFrFeatureBase::processMsg(msg); }

    // Size, opacity, angle, border type, then the path group; every value
    // through its range on reading (outside it: the factory default).
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The four values on one line, then the path group.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The keyer's source memories: size, opacity and angle (the border type
    // comes from the keyer's key-mode state).
    void captureState(BdrLineState& state) const;
    void applyState(const BdrLineState& state);
    void attachRegisters(CEMemPageStore& pages);

    static const CSubFeatureTable<CFrFeatureBorderline, kNumRegMembers> kMembers;

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CRegIntrpParamPercent& getOpacity() { return mOpacity; }
    CRegIntrpParamPercent& getSize() { return mSize; }
    CRegRangeParamTemplate<int16_t>& getKeyBorderType() { return mKeyBorderType; }
    int16_t keyBorderTypeValue() const { return mKeyBorderType.get(); }
    CRegIntrpParamDegree& getAngle() { return mAngle; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }

private:
    ObjMap& mRegistry;
    CKfPathGroup mPathGroup;
    CRegIntrpParamPercent mOpacity;
    CRegIntrpParamPercent mSize;
    CRegRangeParamTemplate<int16_t> mKeyBorderType;
    CRegIntrpParamDegree mAngle;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
