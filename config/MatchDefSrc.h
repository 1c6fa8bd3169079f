// The configured settings of one of the sixteen match-definition scalers,
// each fixed to a physical input: the name of the source feeding it, its
// enable, the line rate and picture format of its input, automatic
// line-rate detection, cropping, hue, saturation and brightness. From them
// it derives what the hardware layer programs (the scaler mode and the
// centre-cut selection) and which of two coordinate ranges its crops use.
// The hardware layer programs the scaler from here while the linked M/E
// match definition's override is off; this object drives that override
// from its enable.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/DualParam.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CFrFeatureMatchDef;
class CSystemOptions;
class ObjMap;

// A crop edge in screen units: range 1 spans the 4:3 screen, range 2 the
// 16:9 one; both from -limit to +limit.
class CScalerCropParam : public CParamDualRangeTemplate<float> {
public:
    CScalerCropParam(uint16_t pid, float default1, float limit1, float default2, float limit2);
    // The crop as a fraction of its edge's limit in the range in force (left
    // and bottom against the minimum); 1 when no crop is on.
    float ratio(int edge, bool cropOn) const;
};

// The edges of a scaler's crop, in the registration order of its crops.
enum eScalerCropEdge : int { kScalerCropLeft = 0, kScalerCropRight, kScalerCropTop, kScalerCropBottom };

class CMatchDefSrc : public CFrFeatureXmlBase {
public:
    static constexpr int kNumScalers = 16;
    static constexpr uint16_t kFirstTier = 213;
    static constexpr uint32_t kStartScalerMode = 5;

    // did: kDIDMatchDefSource with the index 0 to 15 in its low bits; the
    // parameters go to the registry under it.
    CMatchDefSrc(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    ~CMatchDefSrc() override;
    CMatchDefSrc(const CMatchDefSrc&) = delete;
    CMatchDefSrc& operator=(const CMatchDefSrc&) = delete;

    // The input 21 to 24, 45 to 48, 69 to 72 or 93 to 96 of scaler i.
    static uint16_t inputOf(int index);
    uint16_t getIndex() const { return mIndex; }
    uint16_t getInputNumber() const { return mInputNumber; }

    // The system options that tell whether the system is 16:9; none: 4:3.
    void bindOptions(const CSystemOptions* options) { mOptions.store(options, std::memory_order_relaxed); }

    // Enable, input format, line rate (ignored while auto-detection is on)
    // and auto-detection; 0 in every case.
    uint16_t setAbs(CPISetData* setData) override;
    // Sets the enable; a linked feature's override becomes its inverse.
    bool setEnable(bool enable);
    // The link to the M/E match definition and its override parameter.
    void setMatchDefFeature(CFrFeatureMatchDef* feature, CParamBaseTemplate<bool>* override);
    CFrFeatureMatchDef* getMatchDefFeature() const { return mMatchDefFeature.load(std::memory_order_relaxed); }
    // The name of what feeds the input (under the string lock) and the
    // override flag.
    void setSourceName(const std::string& name, bool override);

    // The mode for a line rate and input format; the format may be
    // replaced, the centre cut is set. Auto-detection and the detected mode
    // are always this object's; frameRate is the video standard's.
    uint32_t computeScalerMode(int16_t lineRate, int16_t& inputFormat, uint32_t& centerCut, uint32_t frameRate) const;
    // At the frame rate the hardware layer keeps (60 before it has one).
    uint32_t computeScalerMode(int16_t lineRate, int16_t& inputFormat, uint32_t& centerCut) const;
    void updateScalerMode();
    void updateCropRanges();
    // The hardware layer's report of the mode it detects on the input.
    void setDetectedMode(uint32_t mode);

    // ---- read by the hardware layer ----
    uint32_t getScalerMode() const { return mScalerMode.load(std::memory_order_relaxed); }
    uint32_t getCenterCut() const { return mCenterCut.load(std::memory_order_relaxed); }
    uint32_t getDetectedMode() const { return mDetectedMode.load(std::memory_order_relaxed); }
    // The edge over its selected range's limit on its side (left and bottom
    // the minimum, right and top the maximum): 1.0 is no crop, as is every
    // edge while cropping is off.
    float getCropRatio(int edge) const;

    CParamString& getSourceParam() { return mSource; }
    CParamBool& getOverrideParam() { return mOverride; }
    CParamBool& getEnableParam() { return mEnable; }
    CParamBool& getAutoEnableParam() { return mAutoEnable; }
    CParamUInt16& getSuiteNumberParam() { return mSuiteNumber; }
    CParamState& getInputFormatParam() { return mInputFormat; }
    CParamState& getLineRateParam() { return mLineRate; }
    CParamUInt16& getAspectRatioParam() { return mAspectRatio; }
    CParamBool& getCropEnableParam() { return mCropEnable; }
    CScalerCropParam& getCrop(int edge) { return *mCrops[edge & 3]; }
    const CScalerCropParam& getCrop(int edge) const { return *mCrops[edge & 3]; }
    CParamDegree& getHueParam() { return mHue; }
    CParamPercent& getSaturationParam() { return mSaturation; }
    CParamPercent& getBrightnessParam() { return mBrightness; }

    uint32_t deliver(CFrameMsg& msg) override;
    // Register; op 5 answers the registry's parameter; 7 for all but 1.
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    template <class Visit>
    void forEachParam(Visit&& visit);

    uint16_t mIndex;
    uint16_t mInputNumber;
    std::atomic<uint32_t> mScalerMode{kStartScalerMode};
    CParamString mSource;
    CParamBool mOverride;
    CParamBool mEnable;
    CParamBool mAutoEnable;
    CParamUInt16 mSuiteNumber;
    CParamState mInputFormat;
    CParamState mLineRate;
    CParamUInt16 mAspectRatio;
    CParamBool mCropEnable;
    CScalerCropParam mCropRight;
    CScalerCropParam mCropLeft;
    CScalerCropParam mCropTop;
    CScalerCropParam mCropBottom;
    CParamDegree mHue;
    CParamPercent mSaturation;
    CParamPercent mBrightness;
    std::atomic<CFrFeatureMatchDef*> mMatchDefFeature{nullptr};
    std::atomic<CParamBaseTemplate<bool>*> mFeatureOverride{nullptr};
    ObjMap& mObjMap;
    std::atomic<uint32_t> mCenterCut{0};
    std::atomic<uint32_t> mDetectedMode{0};
    std::atomic<const CSystemOptions*> mOptions{nullptr};
    CScalerCropParam* const mCrops[4];
};

namespace scalerxml {

// The enable from its "param" element: "true" or "false"; false for a null
// node, a missing element or any other text.
bool readEnable(CNVXmlNodeRef element, const CParam& enable);

}  // namespace scalerxml
