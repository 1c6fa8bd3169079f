// One format-conversion channel (of eight): its enable, the requested format
// and line rate, an optional crop, hue, saturation, brightness and the
// reference offsets, bound to the system configuration's scaler of the same
// channel, which computes the conversion mode. A container with its own
// registry and an E-MEM keyframe sublevel ("SetDef", tier 1); panel sets of
// Enable, Format and the line rate reach the feature, the others apply
// themselves. The HAL reads the accessors each field without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "emem/DRegParam.h"
#include "api/cpi/FrFeature.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "emem/EMemSublevel.h"

class CSetDefScaler;

// A crop edge: dual-range, interpolated on the default curve, not counted.
class CSetDefCropParam : public CDRegIntrpParamTemplate<float> {
public:
    CSetDefCropParam(uint16_t pid, float def43, float max43, float def169, float max169);
};

// A page-stored float of a value type, counted.
class CSetDefFloatParam : public CRegRangeParamTemplate<float> {
public:
    CSetDefFloatParam(uint16_t pid, uint32_t valueType, float def, float minimum, float maximum);
};

class CFrFeatureSetDef : public CFrFeatureContainer, public CSublevelFeatureIface {
public:
    static constexpr int kNumParams = 14;
    static constexpr int kNumCrops = 4;
    static constexpr uint16_t kSublevelType = 10;
    static constexpr uint32_t kStartMode = 5;

    // did: kDIDSetDef with the channel in bits 0-3; scaler: the configured
    // scaler of the channel (none: mode and crops stay as they are).
    CFrFeatureSetDef(const CDeviceID& did, const CFrameID& fid, CSetDefScaler* scaler);
    ~CFrFeatureSetDef() override;
    CFrFeatureSetDef(const CFrFeatureSetDef&) = delete;
    CFrFeatureSetDef& operator=(const CFrFeatureSetDef&) = delete;

    // Tier 1 is the sublevel.
    uint32_t deliver(CFrameMsg& msg) override;
    // The container form: 1, 3, 4, 5, 6 and 20; any other type answers 0.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Enable (then the partner sync), Format and line rate (then the
    // conversion mode); 0 in every case.
    uint16_t setAbs(CPISetData* setData) override;

    // The partner's line rate: the conversion mode and crop ranges follow,
    // without the pairing step.
    void setLineRate(int16_t lineRate);
    // Mode, Format, centerCut and input16x9 from the scaler, the crop
    // ranges, then the partner sync.
    void updateConversionMode();
    // The crop ranges of the mode; a changed range resets the edges to its
    // defaults.
    void applyCropRanges();

    uint32_t getChannel() const { return getDID().getIDValue() & 0xFu; }
    CSetDefScaler* getScaler() const { return mScaler; }

    // ---- read by the HAL's field routine ----
    bool isReady() const { return mReady.load(std::memory_order_relaxed); }
    bool isOverride() const { return mOverride.get(); }
    bool isEnabled() const { return mEnable.get(); }
    uint32_t getConversionMode() const { return mMode.load(std::memory_order_relaxed); }
    uint32_t getCenterCut() const { return mCenterCut.load(std::memory_order_relaxed); }
    bool isInput16x9() const { return mInput16x9.load(std::memory_order_relaxed); }
    int16_t getFormatCode() const { return mFormat.get(); }
    // Each edge over the limit of its range on its own side (left and
    // bottom the minimum, right and top the maximum); 1 while crop is off.
    float getCropFraction(int edge) const;
    float getHueValue() const { return mHue.get(); }
    float getSaturationValue() const { return mSaturation.get(); }
    float getBrightnessValue() const { return mBrightness.get(); }
    float getHorizontalOffset() const { return mHorzOffset.get(); }
    int16_t getVerticalOffset() const { return mVertOffset.get(); }

    CRegParamBool& getOverride() { return mOverride; }
    CRegParamBool& getEnable() { return mEnable; }
    CRegParamShort& getFormat() { return mFormat; }
    CRegParamShort& getLineRate() { return mLineRate; }
    CRegParamBool& getCropEnable() { return mCropEnable; }
    // 0 left, 1 right, 2 top, 3 bottom.
    CSetDefCropParam& getCrop(int edge) { return *mCrops[edge & 3]; }
    CRegIntrpParamDegree& getHue() { return mHue; }
    CSetDefFloatParam& getSaturation() { return mSaturation; }

    // ---- E-MEM ----
    // Enable, Format, line rate, (the conversion mode), crop enable, the
    // four crops (a recall from an event only while crop enable is on), hue,
    // saturation, brightness, both offsets; learn and copy recompute nothing.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // "RegParam" Enable, Format, line rate, the "centerCut" and "input16x9"
    // text elements, CropEnable, "DRegIntrp" crops, "RegIntrp" hue, the rest
    // "RegParam"; a load recomputes the mode before the crops are read.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kSublevelType; }
    uint16_t getSublevelInstance() override { return uint16_t(getChannel()); }
    // "SetDef " and the channel + 1.
    void getLabel(std::string& label) override;
    CEMemSublevelKfsByMap& getSetDefSublevel() { return mSublevel; }

private:
    struct CRegistration {
        CParam* mParam;
        bool mViaSetDef;
    };
    template <class Visit>
    void forEachRegistration(Visit&& visit);
    template <class Op>
    void forEachRegMember(bool recompute, bool cropsOnlyWhenEnabled, Op&& op);
    void computeMode();
    void syncPartner();

    CSetDefScaler* mScaler;
    std::atomic<uint32_t> mMode{kStartMode};
    CRegParamBool mOverride;
    CRegParamBool mEnable;
    CRegParamShort mFormat;
    CRegParamShort mLineRate;
    CRegParamBool mCropEnable;
    CSetDefCropParam mCropLeft;
    CSetDefCropParam mCropRight;
    CSetDefCropParam mCropTop;
    CSetDefCropParam mCropBottom;
    CRegIntrpParamDegree mHue;
    CSetDefFloatParam mSaturation;
    CSetDefFloatParam mBrightness;
    CSetDefFloatParam mHorzOffset;
    CRegParamShort mVertOffset;
    CEMemSublevelKfsByMap mSublevel;
    std::atomic<bool> mReady{true};
    std::atomic<bool> mInput16x9{true};
    std::atomic<uint32_t> mCenterCut{0};
    CSetDefCropParam* const mCrops[kNumCrops];
    CIOCMailBox* mChildren[2];
};
