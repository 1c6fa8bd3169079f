// The configured settings of one of the eight SetDef scalers, each fixed to
// a video output and paired with another (0-1, 2-3, 4-5, 6-7): what the
// output carries, the enable, line rate and format, cropping, hue,
// saturation, brightness and the reference offsets. From them it derives
// the scaler mode, the centre-cut selection and the 16:9 input flag the
// hardware layer programs, and the coordinate range of its crops. The two
// scalers of a pair share their line rate and enable through the owning
// configuration. The hardware layer programs the scaler from here while the
// linked SetDef feature's override is off; the enable drives that override.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "config/MatchDefSrc.h"

class CFrFeatureSetDef;
class CSystemConfig;

class CSetDefScaler : public CFrFeatureXmlBase {
public:
    static constexpr int kNumScalers = 8;
    static constexpr uint16_t kFirstTier = 229;
    static constexpr uint32_t kStartScalerMode = 5;

    // did: kDIDSetDefConfig with the index 0 to 7 in its low bits; owner:
    // the configuration that couples the pair (none: no coupling).
    CSetDefScaler(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSystemConfig* owner);
    ~CSetDefScaler() override;
    CSetDefScaler(const CSetDefScaler&) = delete;
    CSetDefScaler& operator=(const CSetDefScaler&) = delete;

    // Scaler i's partner (1, 0, 3, 2, 5, 4, 7, 6) and output (11, 12, 23,
    // 24, 35, 36, 47, 48); -1 and 0 outside 0 to 7.
    static int partnerOf(int index);
    static uint16_t outputOf(int index);
    uint32_t getIndex() const { return mIndex; }
    uint32_t getPartnerIndex() const { return mPartnerIndex; }
    uint16_t getOutputNumber() const { return mOutputNumber; }

    // Enable (then the pair coupling), format and line rate; 0 always.
    uint16_t setAbs(CPISetData* setData) override;
    bool setEnable(bool enable);
    void setSetDefFeature(CFrFeatureSetDef* feature, CParamBaseTemplate<bool>* override);
    CFrFeatureSetDef* getSetDefFeature() const { return mSetDefFeature.load(std::memory_order_relaxed); }
    void setSourceName(const std::string& name, bool override);

    // The mode for a line rate and format; format, centre cut and 16:9
    // input flag may be written. The detected mode is always this object's.
    uint32_t computeScalerMode(int16_t lineRate, int16_t& format, uint32_t& centerCut, bool& input16x9,
                               uint32_t frameRate) const;
    uint32_t computeScalerMode(int16_t lineRate, int16_t& format, uint32_t& centerCut, bool& input16x9) const;
    // Recomputes, then asks the owner to couple the pair.
    void updateScalerMode();
    // The partner's line rate: recomputed without coupling back.
    void setPartnerLineRate(int16_t lineRate);
    void updateCropRanges();
    // The hardware layer's detected mode; a change recomputes.
    void setDetectedMode(uint32_t mode);

    // ---- read by the hardware layer ----
    uint32_t getScalerMode() const { return mScalerMode.load(std::memory_order_relaxed); }
    uint32_t getCenterCut() const { return mCenterCut.load(std::memory_order_relaxed); }
    bool isInput16x9() const { return mInput16x9.load(std::memory_order_relaxed) != 0; }
    uint32_t getDetectedMode() const { return mDetectedMode.load(std::memory_order_relaxed); }
    uint8_t getHwEnable() const { return mHwEnable; }
    float getCropRatio(int edge) const;

    CParamString& getSourceParam() { return mSource; }
    CParamBool& getOverrideParam() { return mOverride; }
    CParamBool& getEnableParam() { return mEnable; }
    CParamUInt16& getSuiteNumberParam() { return mSuiteNumber; }
    CParamState& getFormatParam() { return mFormat; }
    CParamState& getLineRateParam() { return mLineRate; }
    CParamBool& getCropEnableParam() { return mCropEnable; }
    CScalerCropParam& getCrop(int edge) { return *mCrops[edge & 3]; }
    const CScalerCropParam& getCrop(int edge) const { return *mCrops[edge & 3]; }
    CParamDegree& getHueParam() { return mHue; }
    CParamPercent& getSaturationParam() { return mSaturation; }
    CParamPercent& getBrightnessParam() { return mBrightness; }
    CParamFloat& getHorizontalOffsetParam() { return mHorizontalOffset; }
    CParamInt16& getVerticalOffsetParam() { return mVerticalOffset; }

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    template <class Visit>
    void forEachParam(Visit&& visit);
    void recompute();

    CSystemConfig* mOwner;
    uint32_t mIndex;
    uint32_t mPartnerIndex;
    uint16_t mOutputNumber;
    std::atomic<uint32_t> mScalerMode{kStartScalerMode};
    CParamString mSource;
    CParamBool mOverride;
    CParamBool mEnable;
    CParamUInt16 mSuiteNumber;
    CParamState mFormat;
    CParamState mLineRate;
    CParamBool mCropEnable;
    CScalerCropParam mCropRight;
    CScalerCropParam mCropLeft;
    CScalerCropParam mCropTop;
    CScalerCropParam mCropBottom;
    CParamDegree mHue;
    CParamPercent mSaturation;
    CParamPercent mBrightness;
    CParamFloat mHorizontalOffset;
    CParamInt16 mVerticalOffset;
    ObjMap& mObjMap;
    std::atomic<CFrFeatureSetDef*> mSetDefFeature{nullptr};
    std::atomic<CParamBaseTemplate<bool>*> mFeatureOverride{nullptr};
    const uint8_t mHwEnable = 1;
    std::atomic<uint8_t> mInput16x9{1};
    std::atomic<uint32_t> mCenterCut{0};
    std::atomic<uint32_t> mDetectedMode{0};
    CScalerCropParam* const mCrops[4];
};
