// The crosspoint state of a keyer's two source buses: a fill and a cut
// source, each as a front and a back selection (kPIDBackSourceSelected
// says which pair is in use), with the bus's hold, override and on-air
// flags and its bus-link policy. It has its keyer's identifier; panel sets
// of its source PIDs reach the keyer, which hands them to setAbs and setRel.
//
// Every source change passes the suite's re-entry rule (the M/E is the low
// nibble of the identifier). While the keyer's source memories are on, a
// fill source brings back the cut last used with it (the front and back
// pair tables), a fill set is handed to the linked bus, a source of another
// aspect class is routed through a converter of the suite, and machine
// control follows the front fill. The bus group takes part in E-MEM
// through its register operations; the keyer passes them on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/KeyerRegParams.h"
#include "config/XptBus.h"
#include "nv/NVTextFile.h"
#include "suite/BusLinking.h"

class CEMemPageStore;
class CFrFeatureKeyer;
class CSources;
class CSuiteProfile;
class ObjMap;
class CArcChannel;

class CFrFeatureKeyerBusGrp : public CFrFeatureBase,
                              public CXptBus,
                              public CRegFeatureIface,
                              public CTextStateIface {
public:
    static constexpr int kNumPairEntries = 251;
    // Logical black, the sources of a bus group that has none set.
    static constexpr uint16_t kBlack = 240;
    static constexpr int kNumKeyerParams = 7;
    static constexpr uint16_t kRefused = 7;
    // Text codes of the copy context (mValueB; mValueC is the source of
    // codes 20 and 21).
    static constexpr uint32_t kTextWriteCore = 18, kTextReadCore = 19;
    static constexpr uint32_t kTextWritePairs = 20, kTextReadPairs = 21;
    static constexpr const char* kPairListName = "BusFrontAndBackCutID";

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
    // The four source parameters keep their registers in the keyer's pages.
    void attachRegisterParams(CEMemPageStore& pages);

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Override, hold and the four sources: 0 done, 1 for value 0 (nothing
    // changes), 7 for a refused source change (neither side of the pair
    // changes); other PIDs change nothing and answer 0.
    uint16_t setAbs(CPISetData* setData) override;
    // A source stepped by the signed delta, past sources the re-entry rule
    // refuses (the current one when none within 1 to 250 is allowed), then
    // set as setAbs sets it; answers 0.
    uint16_t setRel(CPISetData* setData) override;
    // The sources stay as they are; answers 0 (the keyer's memory step
    // follows it).
    uint16_t setToFactoryDefault(CPISetData*) override { return 0; }

    // The selected pair (the back one while kPIDBackSourceSelected is on),
    // logical source numbers.
    uint16_t getSelectedCutSource() const;
    uint16_t getSelectedFillSource() const;
    bool isBackSourceSelected() const { return mBackSourceSelected.get(); }
    uint16_t getFillFront() const { return mFillFront.get(); }
    uint16_t getFillBack() const { return mFillBack.get(); }
    uint16_t getCutFront() const { return mCutFront.get(); }
    uint16_t getCutBack() const { return mCutBack.get(); }
    // The values last set through setAbs: fill front, fill back, cut front,
    // cut back (0 none).
    uint16_t getSavedSource(int index) const { return mSavedSources[index].load(std::memory_order_relaxed); }
    // The cut source paired with a fill source 0 to 250 (identity until
    // pairs are learned).
    uint16_t getFrontCutPair(int fill) const { return mFrontCutPairs[fill]; }
    uint16_t getBackCutPair(int fill) const { return mBackCutPairs[fill]; }
    // Each side's pair entry of its current fill takes its current cut.
    void latchCutPairs();

    // The fill and cut of the back pair into the front pair (counted sets).
    void copyBackToFront();
    // Binds the alias table and the profile of suite 0 or 1.
    void assignSuite(int suite);
    // Cut front, cut back, fill front, fill back to black where the
    // re-entry rule allows it; a held converter goes back to the suite.
    void releaseSuite();
    // The bus's own hold or the suite's hold of its inputs.
    bool isBusHeld() const;
    CSuiteProfile* getSuiteProfile() const { return mSuiteProfile.load(); }
    CArcChannel* getConverterChannel() const { return mConverterChannel.load(); }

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
    // The fill source's video input; while the chroma keyer's auto-setup
    // cursor shows the key (cursorShowsCut), the cut source's key input.
    uint16_t getVideoInput(CSystemConfig* config) override;
    // The cut source's video input while video key is on; otherwise its
    // key input when its key type suits the key mode (type 1 in mode 3,
    // type 2 in the others), else its video input.
    uint16_t getKeyInput(CSystemConfig* config) override;
    uint16_t getVideoSource() override;
    uint16_t getKeySource() override { return physical(getSelectedCutSource()); }
    // The system source of a logical one, through the suite's mapping.
    uint16_t toSystemSource(uint16_t logical) const { return physical(logical); }
    // Another bus's link reached this one: refused under override, while
    // held when the suite lets a hold inhibit linking, and while the bus is
    // already in the thread's link chain; otherwise set as setAbs sets it.
    bool applyLinkedSourceSet(CPISetData setData, int mode) override;

    // ---- E-MEM: the four source parameters, always fill front, fill back,
    // cut front, cut back ----
    // Gated by hold and override; links the fills once per newly recalled
    // register (mLeave is the skip flag, mSource the register).
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    // Gated except for register 1003; the re-entry rule puts refused
    // sources back, allowed fills are linked, machine control follows.
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // Cut follows fill for modes 0, 1, 2 and 7 (3 and 4 under override);
    // mode 5 pairs each current fill with itself.
    void workingBuffer(int mode) override;
    // A recall of the front pair alone, gated without exception.
    void recallFront(const CEMemReg& reg);
    // The four sources as "RegParam" elements for gRegisterTarget.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;

    // ---- the pair list "BusFrontAndBackCutID" and the text fields ----
    void savePairList(CNVXmlNodeRef node);
    // Identity first; items outside 1 to 250 or not numbers are reported
    // and ignored.
    void loadPairList(CNVXmlNodeRef node);
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

private:
    enum eSaved { kSavedFillFront = 0, kSavedFillBack = 1, kSavedCutFront = 2, kSavedCutBack = 3 };
    struct Side {
        CBusSourceParam& fill;
        CBusSourceParam& cut;
        uint16_t* pairs;
        eSaved savedFill;
        eSaved savedCut;
    };
    Side side(bool front);

    // The parameters registered for the keyer, in their registration order.
    std::array<CParam*, kNumKeyerParams> keyerParams();
    std::array<CBusSourceParam*, 4> sourceParams() { return {&mFillFront, &mFillBack, &mCutFront, &mCutBack}; }
    // The physical source of a logical one; "none" while unbound or unmapped.
    uint16_t physical(uint16_t logical) const;
    bool srcMemOn() const;
    bool reentryRuleOn() const;
    // Whether a source may change from old to new (logical) without closing
    // a re-entry loop; always while the suite does not enforce the rule.
    // An allowed change is counted in the feed counts unless it is only a
    // probe.
    bool reentryAllowed(uint16_t oldSource, uint16_t newSource, bool probe = false) const;
    // The param back to old when the rule refuses its change from old.
    void enforceReentry(CBusSourceParam& param, uint16_t old);
    uint16_t setFill(CPISetData& setData, bool front);
    uint16_t setCut(CPISetData& setData, bool front);
    // The final store of a fill: through a converter of the suite when the
    // source's aspect class differs from the system's. shown: the value
    // the fill is to hold afterwards (the converter's output when one was
    // granted).
    uint16_t applySourceWithConverter(CPISetData& setData, CBusSourceParam& fill, uint16_t& shown);
    void releaseConverter();
    // The linked set for a set of this bus to the slave (mode as
    // applyLinkedSourceSet takes it).
    void handLinkedSet(const CPISetData& setData, int mode);
    // The slave and the set it follows with; null when it does not follow.
    CXptBus* linkedSetFor(const CPISetData& setData, CPISetData& linked) const;
    void handToSlave(CXptBus* slave, const CPISetData& linked, int mode);
    void linkFill(CBusSourceParam& fill);
    void followMachineControl(uint16_t oldSource, uint16_t newSource);
    // The chroma keyer's auto-setup cursor shows the key on the fill side:
    // cursor on, fill and cut differ, mode 3 without video key and a cut
    // source with a key type.
    bool cursorShowsCut(const CSources* cut) const;
    // The recall of slot 3 and of recallFront after the gate.
    void recallChecked(const CEMemReg& reg, bool frontOnly);

    ObjMap& mRegistry;
    CParamBool mBusOnAir;
    CParamBool mIsBusHeld;
    CParamBool mIsXptOverride;
    CBusSourceParam mFillFront;
    CBusSourceParam mFillBack;
    CBusSourceParam mCutFront;
    CBusSourceParam mCutBack;
    // Set by the scheduler's and the field task's sets.
    std::atomic<uint16_t> mSavedSources[4] = {};
    CKeyerRegBool mBackSourceSelected;
    uint16_t mFrontCutPairs[kNumPairEntries];
    uint16_t mBackCutPairs[kNumPairEntries];
    CFrFeatureKeyer* mKeyer = nullptr;
    std::atomic<CArcChannel*> mConverterChannel{nullptr};
    std::atomic<CSuiteProfile*> mSuiteProfile{nullptr};
    CBusLinking mLinkPolicy;
};
