// The live match definition of one index (0 to 15): how the input scaler
// serving a source treats it (input format and line rate, output aspect
// ratio, four crop edges, hue, saturation, brightness). Panels set it, E-MEM
// registers recall it, and the hardware layer reads it every field while
// its override is on (else the configured definition of the same index).
// It derives the scaler mode and centre-cut code from its settings and the
// video standard, and moves its crop edges between the 4:3 and the 16:9
// coordinate set to follow them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "emem/DRegParam.h"
#include "api/cpi/FrFeatureXmlContainer.h"
#include "emem/RegIfaces.h"
#include "emem/RegIntrpParam.h"
#include "emem/RegParamLeaves.h"
#include "emem/EMemSublevel.h"
#include "features/me/KeyerRegParams.h"

class CMatchDefSrc;

// The hue: degrees on the default curve, wrapping over 0 to 360.
class CMatchDefHueParam : public CRegIntrpParamTemplate<float> {
public:
    CMatchDefHueParam();
};

// A crop edge in screen units, with its 4:3 and its 16:9 range.
class CMatchDefCropParam : public CDRegIntrpParamTemplate<float> {
public:
    CMatchDefCropParam(uint16_t pid, float def43, float max43, float def169, float max169);
};

class CMatchDefAspectParam : public CRegParamTemplate<uint16_t> {
public:
    CMatchDefAspectParam();
};

class CMatchDefPercentParam : public CRegRangeParamTemplate<float> {
public:
    CMatchDefPercentParam(uint16_t pid, float def);
};

class CFrFeatureMatchDef : public CFrFeatureXmlContainer, public CSublevelFeatureIface {
public:
    static constexpr int kNumParams = 14;
    static constexpr int kNumCrops = 4;
    // The global sublevel "MatchDef".
    static constexpr uint16_t kSublevelType = 9;
    static constexpr uint32_t kStartScalerMode = 5;

    // did: kDIDMatchDef with the index in bits 0-3; source: the configured
    // definition of the same index (none: the scaler mode stays as it is).
    CFrFeatureMatchDef(const CDeviceID& did, const CFrameID& fid, CMatchDefSrc* source);
    ~CFrFeatureMatchDef() override;
    CFrFeatureMatchDef(const CFrFeatureMatchDef&) = delete;
    CFrFeatureMatchDef& operator=(const CFrFeatureMatchDef&) = delete;

    // Tier 1 is the sublevel; deeper tiers answer 4.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1, 3, 4, 5, 6 and 20 (to the sublevel); any other type answers 0.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Panel sets of the five parameters entered through the match
    // definition; always 0. A line rate set while auto enable is on is
    // ignored.
    uint16_t setAbs(CPISetData* setData) override;

    // The hardware layer's detected input mode (field task): line rate 2
    // for modes 1-4, 0 for 5, 1 for 6, 3 otherwise; the line rate and the
    // scaler mode are recomputed only when something differs.
    void setInputMode(uint16_t mode);
    // The scaler mode and centre-cut code from the configured definition,
    // then the crop set that follows them.
    void recomputeScalerMode();

    uint32_t getMatchDefIndex() const { return getDID().getIDValue() & 0xFu; }
    CMatchDefSrc* getSource() const { return mSource; }
    // Plain reads for the hardware layer's field routine.
    uint32_t getScalerMode() const { return mScalerMode.load(std::memory_order_relaxed); }
    uint32_t getCenterCut() const { return mCenterCut.load(std::memory_order_relaxed); }

    CKeyerRegBool& getOverride() { return mOverride; }
    CKeyerRegBool& getEnable() { return mEnable; }
    CKeyerRegBool& getAutoEnable() { return mAutoEnable; }
    CRegRangeParamTemplate<int16_t>& getInputFormat() { return mInputFormat; }
    CRegRangeParamTemplate<int16_t>& getLineRate() { return mLineRate; }
    CMatchDefAspectParam& getAspectRatio() { return mAspectRatio; }
    CKeyerRegBool& getCropEnable() { return mCropEnable; }
    // 0 left, 1 right, 2 top, 3 bottom.
    CMatchDefCropParam& getCrop(int edge) { return *mCrops[edge & 3]; }
    CMatchDefHueParam& getHue() { return mHue; }
    CMatchDefPercentParam& getSaturation() { return mSaturation; }
    CMatchDefPercentParam& getBrightness() { return mBrightness; }

    // ---- E-MEM ----
    // Each operation in the order enable, input format, line rate, auto
    // enable, the scaler mode (not on learn), aspect ratio, crop enable,
    // crops, hue, saturation, brightness; the override takes no part. A
    // recall from an event recalls the crops only while crop enable is on.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // "RegParam" elements, the "centerCut" element, "DRegIntrp" crops and
    // the "RegIntrp" hue; a load recomputes the scaler mode before the
    // crops are read.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kSublevelType; }
    uint16_t getSublevelInstance() override { return uint16_t(getMatchDefIndex()); }
    // "MatchDef " and the index + 1.
    void getLabel(std::string& label) override;
    CEMemSublevelKfsByMap& getMatchDefSublevel() { return mSublevel; }

private:
    struct CRegistration {
        CParam* mParam;
        bool mViaMatchDef;
    };
    template <class Visit>
    void forEachRegistration(Visit&& visit);
    // The register members in their order; the scaler mode recomputed after
    // the first four when asked; the crops left out while crop enable is off
    // when asked.
    template <class Op>
    void forEachRegMember(bool recompute, bool cropsOnlyWhenEnabled, Op&& op);
    void recomputeLocked();
    void applyCropAspect();
    // The field task's detected input and a panel's set both recompute the
    // mode and the crops' ranges: one at a time.
    std::mutex mScalerLock;

    CMatchDefSrc* mSource;
    std::atomic<uint32_t> mScalerMode{kStartScalerMode};
    CKeyerRegBool mOverride;
    CKeyerRegBool mEnable;
    CKeyerRegBool mAutoEnable;
    CRegRangeParamTemplate<int16_t> mInputFormat;
    CRegRangeParamTemplate<int16_t> mLineRate;
    CMatchDefAspectParam mAspectRatio;
    CKeyerRegBool mCropEnable;
    CMatchDefCropParam mCropLeft;
    CMatchDefCropParam mCropRight;
    CMatchDefCropParam mCropTop;
    CMatchDefCropParam mCropBottom;
    CMatchDefHueParam mHue;
    CMatchDefPercentParam mSaturation;
    CMatchDefPercentParam mBrightness;
    CEMemSublevelKfsByMap mSublevel;
    std::atomic<uint32_t> mCenterCut{0};
    CMatchDefCropParam* const mCrops[kNumCrops];
    CIOCMailBox* mChildren[2];
};
