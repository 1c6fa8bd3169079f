// A matte generator: two matte colours and the wash-on switch that makes the
// matte a wash between them (the wash's shape comes from a wash generator).
// Colour 1 takes part in a recall from an event only while the switch is on.
// Routed ("MatteGen", tier 1 colour 0, tier 2 colour 1), and the hub of a
// matte's copy/swap: besides its own state it carries its paired wash
// generator, the M/E's first two complex wipes and the keyer's simple-wipe
// rotation, and recalls them from the scratch register afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

#include "emem/RegParamLeaves.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/subfeatures/SubFeature.h"
#include "features/subfeatures/SubFeatureMembers.h"
#include "transitions/CustomActionSender.h"

class CEMemPageStore;
class CFrFeatureComplexWipe;
class CFrFeatureSimpleWipe;
class CFrFWashGen;
struct MatteState;

class CFrFMatteGen : public CFrSubFeature {
public:
    static constexpr int kNumRegMembers = 3;
    static constexpr int kNumChildTiers = 3;
    // The mode word the keyer is sent: its simple wipe's rotation.
    static constexpr uint32_t kKeyerMode = 12;

    // router null: the resource manager facade at the time of sending (the
    // colours take the same).
    CFrFMatteGen(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CMsgDeliveryIface* router = nullptr);
    ~CFrFMatteGen() override;

    // The partners' identifiers from the generator's fields f0, f1, f2:
    // the wash generator (f0, f1, index 0 when f2 is 0, else 1), the M/E's
    // wipe generators (f0, index), the keyer (f0, f1).
    static CDeviceID washPartnerOf(const CDeviceID& did);
    static CDeviceID wipeGenOf(const CDeviceID& did, uint32_t index);
    static CDeviceID keyerOf(const CDeviceID& did);

    // Tier 0 here, 1 colour 0, 2 colour 1.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1 registration, 9 the custom actions, any other type 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // The pending recall with register 1003.
    void recallFromScratch() override;

    // Colour 1 only when the wash-on just recalled is on.
    void recallFromRequest(const CEMemRecallRequest& request) override;

    // "RegParam" of the wash-on, then both colours' elements.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // Mode bit 0: the wash-on line; any of bits 0, 2, 3: both colours'
    // sections. The reader marks what it read as pending.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The keyer's source memories.
    void captureState(MatteState& state) const;
    void applyState(const MatteState& state);
    void storeDefaults(MatteState& state) const;
    // The owner's E-MEM store takes the wash-on and both colours (once).
    void attachRegisters(CEMemPageStore& pages);

    // Register, XML and text order wash-on, colour 0, colour 1.
    static const CSubFeatureTable<CFrFMatteGen, kNumRegMembers> kMembers;

    // One row per custom action the generator answers (others: 0).
    struct CAction {
        int16_t mCode;
        uint32_t (CFrFMatteGen::*mRun)(CFrameMsg& msg);
    };

    CFrFeatureMatteColor& getColour(int index) { return index == 0 ? mColour0 : mColour1; }
    CRegParamBool& getWashOn() { return mWashOn; }
    CFrFWashGen* getWashPartner() const { return mWashPartner; }
    CFrFeatureComplexWipe* getWipePartner(int index) const { return mWipePartner[index != 0 ? 1 : 0]; }
    CFrFeatureSimpleWipe* getKeyerPartner() const { return mKeyerPartner; }
    bool isWashOnPending() const { return mWashOnPending; }
    bool areColoursPending() const { return mColoursPending; }
    // The owner recalled everything itself: nothing is left for a later
    // copy of this generator alone to recall.
    void clearPending()
    {
        mWashOnPending = false;
        mColoursPending = false;
    }

protected:
    CopySwapItem copySwapItem(const CFrameMsg& msg) override;
    void afterCopySwap(const CFrameMsg& msg, bool load) override;

private:
    static const CAction kActions[];

    uint32_t ownState(CFrameMsg& msg);
    uint32_t washOnLine(CFrameMsg& msg);
    uint32_t washOnRead(CFrameMsg& msg);
    uint32_t washSave(CFrameMsg& msg);
    uint32_t washLoad(CFrameMsg& msg);
    uint32_t wipesSave(CFrameMsg& msg);
    uint32_t wipesLoad(CFrameMsg& msg);
    uint32_t recallWashOn(CFrameMsg& msg);
    uint32_t recallWash(CFrameMsg& msg);
    uint32_t recallPartners(CFrameMsg& msg);

    // Copy/swap of a partner with the message's stream and surface; a
    // load answers the feature that answered.
    CFrFeatureBase* sendCopySwap(const CFrameMsg& msg, const CDeviceID& target, uint32_t mode, bool load) const;
    void sendWash(const CFrameMsg& msg, bool load);
    void sendWipes(const CFrameMsg& msg, bool load);
    void recallPendingWashOn(const CEMemReg& reg);
    void recallWashPartner(const CEMemReg& reg);
    void recallOtherPartners(const CEMemReg& reg);

    ObjMap& mRegistry;
    CCustomActionSender mSender;
    CFrFeatureMatteColor mColour1;
    CFrFeatureMatteColor mColour0;
    CRegParamBool mWashOn;
    CIOCMailBox* mChildren[kNumChildTiers];
    CFrFWashGen* mWashPartner = nullptr;
    CFrFeatureComplexWipe* mWipePartner[2] = {nullptr, nullptr};
    CFrFeatureSimpleWipe* mKeyerPartner = nullptr;
    bool mWashOnPending = false;
    bool mColoursPending = false;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};
