// The wipe settings of a background generator: the rotation of its wipe
// pattern and the texture laid over the background. The parameters live in
// the owner's registry under the owner's identifier, so panels set them on
// the background generator; the owner passes register operations, register
// XML ("BkgdGenWipe", the path group first) and copy/swap on to it. The HAL
// reads the values each field without a lock.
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

// A page-stored bool whose factory default may be true; counted as the
// Bool leaf.
class CBkgdWipeBoolParam : public CRegParamLinkedTemplate<bool> {
public:
    CBkgdWipeBoolParam(uint16_t pid, bool def);
};

class CFrFeatureBkgdWipeGen : public CFrSubFeature {
public:
    static constexpr int kNumParams = 10;
    static constexpr int kNumRegMembers = 1 + kNumParams;

    // ownerDID: kDIDBkgdGen (generator index in bits 0-3); the path group
    // is kDIDBkgdGenPath of that index (0 for an owner of another kind).
    CFrFeatureBkgdWipeGen(const CDeviceID& ownerDID, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CFrFeatureBkgdWipeGen() override;

    // The path group's element, then the ten parameters.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The path group's section, then rotation on and angle on one line.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The owner's E-MEM store takes the values and the path settings (once).
    void attachRegisters(CEMemPageStore& pages);

    // Register order: path group, then the parameters in the order of the
    // members below (the mix ratio before the source).
    static const CSubFeatureTable<CFrFeatureBkgdWipeGen, kNumRegMembers> kMembers;

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CBkgdWipeBoolParam& getRotationOn() { return mRotationOn; }
    CRegIntrpParamRevolution& getRotationAngle() { return mRotationAngle; }
    CBkgdWipeBoolParam& getTextureOn() { return mTextureOn; }
    CRegParamShort& getHStretch() { return mHStretch; }
    CRegParamShort& getVMode() { return mVMode; }
    CRegParamShort& getFilterMode() { return mFilterMode; }
    CRegParamShort& getLengthA() { return mLengthA; }
    CRegParamShort& getLengthB() { return mLengthB; }
    CRegIntrpParamPercent& getMixRatio() { return mMixRatio; }
    CRegParamShort& getSource() { return mSource; }

    // ---- read by the HAL's field routine ----
    bool isRotationOn() const { return mRotationOn.get(); }
    // Revolutions × 360.
    float getRotationDegrees() const { return mRotationAngle.get() * 360.0f; }
    bool isTextureOn() const { return mTextureOn.get(); }

private:
    template <class Visit>
    void forEachParam(Visit&& visit);

    ObjMap& mRegistry;
    CBkgdWipeBoolParam mRotationOn;
    CKfPathGroup mPathGroup;
    CRegIntrpParamRevolution mRotationAngle;
    CBkgdWipeBoolParam mTextureOn;
    CRegParamShort mHStretch;
    CRegParamShort mVMode;
    CRegParamShort mFilterMode;
    CRegParamShort mLengthA;
    CRegParamShort mLengthB;
    CRegIntrpParamPercent mMixRatio;
    CRegParamShort mSource;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
