// The crosspoint state of a keyer's two source buses: a fill and a cut
// source, each as a front and a back selection (kPIDBackSourceSelected
// says which pair is in use), with the bus's hold, override and on-air
// flags and its bus-link policy. It has its keyer's identifier; panel sets
// of its source PIDs reach the keyer, which owns their rules.
#pragma once

#include <array>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/KeyerRegParams.h"
#include "features/me/XptBus.h"
#include "suite/BusLinking.h"

class CFrFeatureKeyer;
class ObjMap;

class CFrFeatureKeyerBusGrp : public CFrFeatureBase, public CXptBus {
public:
    static constexpr int kNumPairEntries = 251;
    // Logical black, the sources of a bus group that has none set.
    static constexpr uint16_t kBlack = 240;
    static constexpr int kNumKeyerParams = 7;

    // Binds the crosspoint to suite 0 once the suite tables exist (a bus
    // group built before them stays unbound until a suite is assigned);
    // kPIDBusOnAir goes into the registry with the bus group as handler.
    CFrFeatureKeyerBusGrp(const CDeviceID& did, const CFrameID& fid, ObjMap& registry);
    // Takes its parameters out of the registry.
    ~CFrFeatureKeyerBusGrp() override;

    // Registers the source, selection, override and hold parameters so
    // that lookups answer the keyer; a null keyer is reported and changes
    // nothing.
    void setKeyerPtr(CFrFeatureKeyer* keyer);
    CFrFeatureKeyer* getKeyer() const { return mKeyer; }

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The selected pair (the back one while kPIDBackSourceSelected is on),
    // logical source numbers.
    uint16_t getSelectedCutSource() const;
    uint16_t getSelectedFillSource() const;
    bool isBackSourceSelected() const { return mBackSourceSelected.get(); }
    uint16_t getFillFront() const { return mFillFront.get(); }
    uint16_t getFillBack() const { return mFillBack.get(); }
    uint16_t getCutFront() const { return mCutFront.get(); }
    uint16_t getCutBack() const { return mCutBack.get(); }
    // The cut source paired with a fill source 0 to 250 (identity until
    // pairs are learned).
    uint16_t getFrontCutPair(int fill) const { return mFrontCutPairs[fill]; }
    uint16_t getBackCutPair(int fill) const { return mBackCutPairs[fill]; }

    CBusSourceParam& getFillFrontParam() { return mFillFront; }
    CBusSourceParam& getFillBackParam() { return mFillBack; }
    CBusSourceParam& getCutFrontParam() { return mCutFront; }
    CBusSourceParam& getCutBackParam() { return mCutBack; }
    CKeyerRegBool& getBackSelectedParam() { return mBackSourceSelected; }
    CParamBool& getOnAirParam() { return mBusOnAir; }
    CParamBool& getBusHeldParam() { return mIsBusHeld; }
    CParamBool& getXptOverrideParam() { return mIsXptOverride; }
    CBusLinking& getLinkPolicy() { return mLinkPolicy; }

    // ---- the crosspoint: the selected pair, through the suite's mapping ----
    // The fill source's video input.
    uint16_t getVideoInput(CSystemConfig* config) override;
    // The cut source's video input while video key is on; otherwise its
    // key input when its key type suits the key mode (type 1 in mode 3,
    // type 2 in the others), else its video input.
    uint16_t getKeyInput(CSystemConfig* config) override;
    uint16_t getVideoSource() override { return physical(getSelectedFillSource()); }
    uint16_t getKeySource() override { return physical(getSelectedCutSource()); }

private:
    // The parameters registered for the keyer, in their registration order.
    std::array<CParam*, kNumKeyerParams> keyerParams();
    // The physical source of a logical one; "none" while unbound or unmapped.
    uint16_t physical(uint16_t logical) const;

    ObjMap& mRegistry;
    CParamBool mBusOnAir;
    CParamBool mIsBusHeld;
    CParamBool mIsXptOverride;
    CBusSourceParam mFillFront;
    CBusSourceParam mFillBack;
    CBusSourceParam mCutFront;
    CBusSourceParam mCutBack;
    // Fill front, fill back, cut front, cut back as last set by a panel;
    // 0 none.
    uint16_t mSavedSources[4] = {};
    CKeyerRegBool mBackSourceSelected;
    uint16_t mFrontCutPairs[kNumPairEntries];
    uint16_t mBackCutPairs[kNumPairEntries];
    CFrFeatureKeyer* mKeyer = nullptr;
    CBusLinking mLinkPolicy;
};
