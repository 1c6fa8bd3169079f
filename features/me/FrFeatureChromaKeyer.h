// The chroma-key stage of a keyer: coring, shadow, fringe, key reshaping,
// secondary and flare suppression, the auto-setup tools and the primary and
// secondary suppression channels. Its parameters are entered in the M/E's
// registry under the keyer's identifier, so panels address them like keyer
// parameters; the object itself is reached by frame tier (8 below its
// keyer) and takes no message operation of its own. The keyer passes its
// register operations, register XML, state records and text on to it.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "api/cpi/DualParam.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "emem/EMemXml.h"
#include "features/me/KeyerRegParams.h"
#include "features/subfeatures/FrFeatureCKPriSec.h"
#include "nv/NVTextFile.h"

class CFrFeatureME;
class CKeyRamp;
struct KeyerState;

// A dual-range screen-unit parameter of the auto-setup cursor.
class CChromaDualParam : public CParamDualRangeTemplate<float> {
public:
    CChromaDualParam(uint16_t pid, float max43, float max169);
};

class CFrFeatureChromaKeyer : public CFrFeatureBase, public CRegMemberList, public CTextStateIface {
public:
    static constexpr int kNumParams = 23;
    static constexpr int kNumRegParams = 12;
    // The path group, the twelve E-MEM parameters, both channels.
    static constexpr int kNumRegMembers = 1 + kNumRegParams + 2;
    // Operation types of the key-preview hand-over.
    static constexpr uint32_t kOpTypeReleaseKeyPreview = 25;
    static constexpr uint32_t kOpTypeCancelKeyPreviewFor = 27;

    // The keyer's identifier and its frame identifier plus tier 8.
    CFrFeatureChromaKeyer(const CDeviceID& keyerDID, const CFrameID& fid, CFrFeatureME* me, ObjMap& registry,
                          CKeyRamp* keyRamp);
    ~CFrFeatureChromaKeyer() override;

    // Tiers 1 and 2 are the primary and secondary channels.
    uint32_t deliver(CFrameMsg& msg) override;
    // Registration is no operation of the chroma keyer (6); others 7.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Panel sets of the cursor switch and the cursor size (the three PIDs
    // entered through the chroma keyer); any other PID is reported and
    // changes nothing. Always 0.
    uint16_t setAbs(CPISetData* setData) override;
    // The cursor size by a signed step: a negative sum is 0 before the range.
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

    // The HAL's auto-setup step: a cursor that is on goes off, the key ramp
    // leaves its chroma-cursor level and the own M/E releases the preview.
    void cancelAutoSetupCursor();
    // Operation type 27 with this M/E's number to kDIDME 0 to 4: the other
    // M/Es end a key preview of theirs.
    void cancelOtherKeyPreviews(int16_t surface);

    // The twelve E-MEM values into or out of the record's chroma fields,
    // then both channels' sub-records.
    void getState(KeyerState& state) const;
    void setState(const KeyerState& state);

    // "RegParam" and "RegIntrp" of the twelve E-MEM parameters, then the
    // primary's, the secondary's and the path group's elements.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The twelve values tab-separated and a line feed, then the primary's,
    // the secondary's and the path group's sections.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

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
    CParamUInt16& getCursorWidth() { return mCursorWidth; }
    CParamUInt16& getCursorHeight() { return mCursorHeight; }
    CParamBool& getCursorOn() { return mCursorOn; }
    CKeyerRegBool& getKeyReshapingOn() { return mKeyReshapingOn; }
    CKeyerRegBool& getCoringOn() { return mCoringOn; }
    CRegIntrpParamPercent& getShadowOpacity() { return mShadowOpacity; }
    CRegIntrpParamPercent& getCoringLevel() { return mCoringLevel; }
    CKeyerRegBool& getShadowOn() { return mShadowOn; }
    CRegIntrpParamPercent& getShadowClip() { return mShadowClip; }
    CRegIntrpParamPercent& getShadowGain() { return mShadowGain; }
    CKeyerRegBool& getFringeOn() { return mFringeOn; }
    CRegIntrpParamPercent& getFringeLevel() { return mFringeLevel; }
    CKeyerRegBool& getSecSuppressOn() { return mSecSuppressOn; }
    CRegIntrpParamPercent& getFgndFlareSuppress() { return mFgndFlareSuppress; }
    CKeyerRegBool& getFgndFlareSuppressOn() { return mFgndFlareSuppressOn; }
    CParamBool& getColorPickerOn() { return mColorPickerOn; }
    CFrFeatureCKPriSec& getPriSec(int channel) { return channel == 0 ? mPrimary : mSecondary; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }
    CFrFeatureME* getOwnerME() const { return mME; }
    CKeyRamp* getKeyRamp() const { return mKeyRamp; }

private:
    struct CRegistration {
        CParam* mParam;
        bool mViaChromaKeyer;
    };
    template <class Visit>
    void forEachParam(Visit&& visit);
    // The twelve E-MEM parameters' register XML, in table order.
    template <class Visit>
    void forEachRegParam(Visit&& visit);
    void cursorHandOver(bool oldOn, bool newOn, int16_t surface);
    // A message of the hand-over through the resource manager facade to
    // kDIDME of the index; nothing without a resource manager.
    void sendToME(uint32_t opType, uint32_t meIndex, int16_t surface, uint32_t firstValue);

    CIOCMailBox* mChildren[3] = {};
    CFrFeatureCKPriSec mPrimary;
    CFrFeatureCKPriSec mSecondary;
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
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
    TextSection mTextSection{"ChromaKeyer", "", 0};
};
