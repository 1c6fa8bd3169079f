// A background bus pair of an M/E: A and B, or U1 and U2, for the effects
// memory. The pair owns the keyframe sublevel both backgrounds share and is
// its owner: every register operation, register XML save and load, event
// and suite assignment reaches background 1 (A or U1), then background 2.
// The sublevel belongs to the E-MEM level of the partition background 1
// feeds.
#pragma once

#include <cstdint>
#include <string>

#include "emem/EMemSublevel.h"
#include "features/subfeatures/MEPartShell.h"

class CFrFeatureBkgd;
class CFrFeatureME;

class CFrFeatureBkgdBusPair : public CMEPartShell {
public:
    // did: kDIDMEBkgdBusPair (M/E in bits 0-3, pair 0 or 1 in bits 4-7);
    // the sublevel's identifier is the pair's with bits 8-11 set to 1.
    CFrFeatureBkgdBusPair(const CDeviceID& did, const CFrameID& fid, CFrFeatureBkgd* first, CFrFeatureBkgd* second,
                          CFrFeatureME* me, ObjMap& registry);
    ~CFrFeatureBkgdBusPair() override;

    CFrFeatureME* getME() const { return mOwnerME; }
    CFrFeatureBkgd* getFirst() const { return mBackground1; }
    CFrFeatureBkgd* getSecond() const { return mBackground2; }
    CEMemSublevelKfsByOwner& getSublevel() { return mSublevel; }
    CSublevelFeatureIface& getEMemPart() { return mEMemPart; }
    uint32_t getPairIndex() const { return (getDID().getIDValue() >> 4) & 0xFu; }
    // Moves the sublevel into the level its lookup names now.
    void relinkSublevel() { mSublevel.relinkLevel(); }

    // IOC ready: to the sublevel, and with its first value true the suite
    // in its second to both backgrounds' buses; anything else 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    uint32_t deliver(CFrameMsg& msg) override;
    // Background 1, then background 2.
    void enjoyEvent(CpiEventData* eventData) override;
    // Both backgrounds' buses, then the sublevel's suite assignment.
    void assignSuite(uint32_t suite) override;
    void releaseSuite(uint32_t suite) override;
    // The identity and the two backgrounds' addresses.
    bool runFeatureTests(CConsoleIO& console) override;

    // 129 + 16 w for work buffers 0-4, 209 on the external DPM.
    uint16_t getSublevelId() const;
    // "MEwb:<M/E+1> log:<wb+1> Bkgd A/B|U1/U2", or "EDPM1 Bkgd A/B|U1/U2".
    void getLevelLabel(std::string& label) const;
    // The level of the partition background 1 feeds.
    CEMemLevel* getLevel() const;

private:
    class CEMemPart : public CSublevelFeatureIface {
    public:
        CEMemPart(CFrFeatureBkgdBusPair& pair, const CDeviceID& did);
        void recallFromRequest(const CEMemRecallRequest& request) override;
        void learnRegister(const CEMemLearnRequest& request) override;
        void recallRegister(const CEMemReg& reg) override;
        void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
        void swapWithUserDefault(const CEMemReg& reg) override;
        void swapCurrentWithUserDefault() override;
        void workingBuffer(int mode) override;
        // An "obj" element for background 1, then for background 2.
        void writeRegisterXml(CNVXmlNodeRef element) override;
        void readRegisterXml(CNVXmlNodeRef element) override;
        CEMemSublevel* getSublevel() override { return &mPair.mSublevel; }
        CEMemLevel* getEMemLevel() override { return mPair.getLevel(); }
        bool isVisible() override { return mPair.getSublevelId() != 209; }
        void enableChanged(bool enabled) override;
        uint16_t getSublevelType() override { return mPair.getSublevelId(); }
        uint16_t getSublevelInstance() override { return uint16_t(mPair.getPairIndex()); }
        void getLabel(std::string& label) override { mPair.getLevelLabel(label); }
        int getKind() override { return mPair.getSublevelId() == 209 ? 2 : 0; }
        // The background bit of the pair's partition's transition elements
        // follows the sublevel's enable.
        void refresh() override;

    private:
        template <class Op>
        void both(Op op);

        CFrFeatureBkgdBusPair& mPair;
    };

    CFrFeatureBkgd* mBackground1;
    CFrFeatureBkgd* mBackground2;
    CFrFeatureME* mOwnerME;
    ObjMap* mOwnerObjMap;
    CEMemPart mEMemPart;
    CEMemSublevelKfsByOwner mSublevel;
    CIOCMailBox* mChildren[2] = {};
};
