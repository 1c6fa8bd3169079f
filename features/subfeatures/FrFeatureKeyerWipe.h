// A keyer's keyer wipe: the keyer's simple wipe as an E-MEM sublevel of its
// own. It holds no values: the register operations and the register XML
// go to the simple wipe, and its keyframe sublevel belongs to the keyer's
// level. The keyer wipes of keyers 1 to 4 of an M/E share one sublevel
// type; those of keyers 5 and 6 and of the fifth M/E take no part.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "emem/RegIfaces.h"
#include "emem/EMemSublevel.h"

class CEMemLevelLookup;
class CFrFeatureME;

class FrFeatureKeyerWipe : public CFrFeatureBase, public CSublevelFeatureIface {
public:
    // did: kDIDKeyerWipes with the keyer's M/E and keyer fields, instance 0;
    // fid: the keyer's with tier 12; lookup: the keyer sublevel's level.
    FrFeatureKeyerWipe(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CFrFeatureME* me,
                       CRegFeatureIface* simpleWipe, CEMemLevelLookup* lookup);
    ~FrFeatureKeyerWipe() override = default;
    FrFeatureKeyerWipe(const FrFeatureKeyerWipe&) = delete;
    FrFeatureKeyerWipe& operator=(const FrFeatureKeyerWipe&) = delete;

    // Tier 1: the sublevel.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1 registers, 20 goes to the sublevel, others 7 with their line.
    uint32_t processMsg(CFrameMsg& msg) override;

    void suiteAssign(uint32_t suite) { mSublevel.suiteAssign(suite); }
    void suiteRelease(uint32_t suite) { mSublevel.suiteRelease(suite); }

    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // Modes 0, 1, 2 and 5 only.
    void workingBuffer(int mode) override;
    // The simple wipe's "obj" element.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;

    CEMemSublevel* getSublevel() override { return &mSublevel; }
    CEMemSublevelKfsByProvider& getKfsSublevel() { return mSublevel; }
    // Switches the sublevel's enable off whenever it answers false.
    bool isVisible() override;
    // 134 + 16 n for logical M/E n 0-4, 214 on the external DPM, else 255;
    // 255 for keyers outside 0-3.
    uint16_t getSublevelType() override;
    uint16_t getSublevelInstance() override { return uint16_t(mKeyerIndex); }
    void getLabel(std::string& label) override;
    int getKind() override { return getSublevelType() == kEDpmType ? 2 : 0; }

    CFrFeatureME* getME() const { return mME; }
    CRegFeatureIface* getSimpleWipe() const { return mSimpleWipe; }
    CEMemLevelLookup* getLookup() const { return mSublevel.getProvider(); }
    uint32_t getKeyerIndex() const { return mKeyerIndex; }

    static constexpr uint16_t kEDpmType = 214;

private:
    static constexpr uint16_t kNumTiers = 2;

    CRegFeatureIface* mSimpleWipe;
    CFrFeatureME* mME;
    CEMemSublevelKfsByProvider mSublevel;
    uint32_t mKeyerIndex;
    CIOCMailBox* mChildren[kNumTiers] = {};
};
