// A matte colour: hue, saturation and brightness of a flat colour and the
// source that fills it, with its own keyframe path group, entered in the
// owner's registry under the colour's own identifier. Register-capable
// ("MatteColor"): its owner passes the register operations, the register
// XML and the copy/swap text on to it. Copy/swap actions and the recall
// after a load tell the colour's generator (the feature whose identifier is
// the colour's without its last field) through custom actions.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "features/subfeatures/SubFeature.h"
#include "features/subfeatures/SubFeatureMembers.h"
#include "transitions/CustomActionSender.h"

struct MatteColorState;

class CFrFeatureMatteColor : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 5;
    // Notifications to the generator: before and after a save (6, 8) and a
    // load (7, 9) with mode bit 0, after either with bit 1 (10, 11); after
    // the recall from the scratch register 13, 14, 15.
    enum eNotify : int16_t {
        kNotifySaveBegin = 6, kNotifyLoadBegin = 7, kNotifySaveWash = 8, kNotifyLoadWash = 9,
        kNotifySaveWipes = 10, kNotifyLoadWipes = 11, kNotifyRecallWashOn = 13, kNotifyRecallWash = 14,
        kNotifyRecallPartners = 15,
    };

    // The defaults computed from the identifier (the colours of matte
    // generators); each of hue, saturation and brightness counted set once.
    CFrFeatureMatteColor(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                         CMsgDeliveryIface* router = nullptr);
    // The defaults given; nothing counted.
    CFrFeatureMatteColor(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, float hue, float saturation,
                         float brightness, CMsgDeliveryIface* router = nullptr);
    // Takes its parameters out of the registry.
    ~CFrFeatureMatteColor() override;

    // The generator the colour notifies; kDIDZero for kinds without one.
    static CDeviceID generatorOf(const CDeviceID& colour);

    // Path group, hue, saturation and brightness from the register (the
    // fill source stays).
    void recallColour(const CEMemReg& reg);
    // recallColour(1003), then notifications 13, 14 and 15.
    void recallFromScratch() override;

    // "RegIntrp" of hue, saturation and brightness, "RegParam" of the fill
    // source, then the path group's element.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // Hue, saturation and brightness tab-separated, a line feed, then the
    // path group's section; a mode word of 4 or more writes all of it twice
    // and the reader passes over the second copy.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The keyer's source memories.
    void captureState(MatteColorState& state) const;
    void applyState(const MatteColorState& state);
    void storeDefaults(MatteColorState& state) const;
    // The owner's E-MEM store takes the four values and the path group's
    // settings (once).
    void attachRegisters(CEMemPageStore& pages);

    // Register order path group, hue, saturation, brightness, fill source;
    // XML the four values, then the path group; text hue, saturation,
    // brightness, the path group; scratch recall the register order without
    // the fill source.
    static const CSubFeatureTable<CFrFeatureMatteColor, kNumRegMembers> kMembers;

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CRegIntrpParamDegree& getHue() { return mHue; }
    CRegIntrpParamPercent& getSaturation() { return mSaturation; }
    CRegIntrpParamPercent& getBrightness() { return mBrightness; }
    CRegRangeParamTemplate<int16_t>& getFillSource() { return mFillSource; }
    const std::array<CRegOpsIface*, kNumRegMembers>& regMembers() const { return mRegMembers; }
    const CCustomActionSender& getSender() const { return mSender; }

protected:
    void beforeCopySwap(const CFrameMsg& msg, bool load) override;
    void afterCopySwap(const CFrameMsg& msg, bool load) override;

private:
    void notify(int16_t code, const CFrameMsg* cause) const;
    void applyComputedDefaults();
    void registerParams();

    ObjMap& mRegistry;
    CCustomActionSender mSender;
    CKfPathGroup mPathGroup;
    CRegIntrpParamDegree mHue;
    CRegIntrpParamPercent mSaturation;
    CRegIntrpParamPercent mBrightness;
    CRegRangeParamTemplate<int16_t> mFillSource;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
