// The chroma-key stage of a keyer: coring, shadow, fringe, key reshaping,
// secondary and flare suppression, and the auto-setup tools. Its
// parameters are entered in the M/E's registry under the keyer's
// identifier, so panels address them like keyer parameters.
//
// This is the chroma keyer as far as the keyer builds it: its parameters,
// path group and aspect-ratio change. Its own set operations, register
// operations, state record, text and the primary/secondary channels come
// with the chroma keyer itself; the three parameters entered "via the
// chroma keyer" change nothing until then.
#pragma once

#include <cstdint>

#include "api/cpi/DualParam.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "features/me/KeyerRegParams.h"

class CFrFeatureME;
class CKeyRamp;

// A dual-range screen-unit parameter of the auto-setup cursor.
class CChromaDualParam : public CParamDualRangeTemplate<float> {
public:
    CChromaDualParam(uint16_t pid, float max43, float max169);
};

class CFrFeatureChromaKeyer : public CFrFeatureBase {
public:
    static constexpr int kNumParams = 23;

    // The keyer's identifier and its frame identifier plus tier 8.
    CFrFeatureChromaKeyer(const CDeviceID& keyerDID, const CFrameID& fid, CFrFeatureME* me, ObjMap& registry,
                          CKeyRamp* keyRamp);
    ~CFrFeatureChromaKeyer() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration is no operation of the chroma keyer (6); others 7.
    uint32_t processMsg(CFrameMsg& msg) override;

    // aspect 1 selects the 16:9 ranges, any other the 4:3 ones; change type
    // 0 keeps the values, 1 rescales them, 2 resets them to 0.
    void changeAspectRatio(int32_t aspect, int32_t changeType);

    // The E-MEM parameters' values live in the keyer's sublevel.
    void attachRegisterParams(CEMemPageStore& pages);
    CKfPathGroup& getPathGroup() { return mPathGroup; }
    // kPIDCKAutoSetupCursorOn.
    bool isAutoSetupCursorOn() const { return mCursorOn.get(); }
    CChromaDualParam& getAutoSetupX() { return mAutoSetupX; }
    CChromaDualParam& getAutoSetupY() { return mAutoSetupY; }
    CFrFeatureME* getOwnerME() const { return mME; }
    CKeyRamp* getKeyRamp() const { return mKeyRamp; }

private:
    struct CRegistration {
        CParam* mParam;
        bool mViaChromaKeyer;
    };
    template <class Visit>
    void forEachParam(Visit&& visit);

    CFrFeatureME* mME;
    ObjMap& mRegistry;
    CKfPathGroup mPathGroup;
    CKeyerRegBool mCoringOn;
    CRegIntrpParamPercent mCoringLevel;
    CKeyerRegBool mShadowOn;
    CRegIntrpParamPercent mShadowOpacity;
    CRegIntrpParamPercent mShadowClip;
    CRegIntrpParamPercent mShadowGain;
    CKeyerRegBool mFringeOn;
    CRegIntrpParamPercent mFringeLevel;
    CKeyerRegBool mKeyReshapingOn;
    CKeyerRegBool mSecSuppressOn;
    CRegIntrpParamPercent mFgndFlareSuppress;
    CKeyerRegBool mFgndFlareSuppressOn;
    CParamBool mCursorOn;
    CParamBool mSelectLAP;
    CParamBool mColorPickerOn;
    CParamUInt16 mSelectCursor;
    CParamUInt16 mCursorWidth;
    CParamUInt16 mCursorHeight;
    CChromaDualParam mAutoSetupX;
    CChromaDualParam mAutoSetupY;
    CParamBool mTextOverLAP1On;
    CParamBool mTextOverLAP2On;
    CParamUInt16 mColorPickerAlgorithm;
    CKeyRamp* mKeyRamp;
};
