// A background of an M/E bank (A, B, U1, U2). It owns the background bus and
// the processing that follows it (effects send, video processing, colour
// correction) and remembers the processing settings per source, so that a
// source brings its own settings back when it is selected again. Panel sets
// of the bus's sources come to the background first: it applies the field
// timing and the re-entry rules, stores through the bus, keeps machine
// control informed and switches the source memories.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamTemplates.h"
#include "config/ReferenceOffsets.h"
#include "emem/CurvePath.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/KeyerRegParams.h"
#include "features/me/KeyerState.h"
#include "config/ChangeNotifier.h"
#include "features/subfeatures/KeyerSubFeatures.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "features/subfeatures/RgbColorCorrectState.h"
#include "hal/MeRegisterBlock.h"
#include "suite/BusLinking.h"

class CBusSetListener;
class CEMemSublevel;
class CFrFeatureME;
class CSuiteProfile;
class ObjMap;

// kPIDMESplitAssign / kPIDMESplitLayeredAssign of a background: the
// partition (0 or 1) it feeds in the split modes; steps wrap.
class CBkgdSplitAssignParam : public CRegParamTemplate<int16_t> {
public:
    CBkgdSplitAssignParam(uint16_t pid, int16_t def);
};

// The M/E's own register content in a background: the two split-assign
// parameters, kPIDMESplitAssign first. Its register XML is the content of
// the background's register header section.
class CBkgdSplitAssignOps : public CRegMemberList {
public:
    CBkgdSplitAssignOps(const CDeviceID& did, CBkgdSplitAssignParam& assign, CBkgdSplitAssignParam& layered);
    // A "RegHdr" each, when not the factory default.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    // A missing element (or section) resets the value to the default.
    void readRegisterXml(CNVXmlNodeRef element) override;

private:
    CBkgdSplitAssignParam& mAssign;
    CBkgdSplitAssignParam& mLayered;
    CRegOpsIface* mMembers[2];
};

class CFrFeatureBkgd : public CFrFeatureBase, public CChangeListener, public CRegFeatureIface, public CTextStateIface {
public:
    using CFrFeatureBase::mDID;

    static constexpr int kNumSourceMemories = 251;
    static constexpr int kNumParams = 7;
    static constexpr int kNumChildTiers = 2;
    // The live source before any selection.
    static constexpr uint16_t kNoLiveSource = 136;
    // What a refused source is stored as when a suite lets go of the bus.
    static constexpr uint16_t kReleasedSource = 240;

    // me: the owning M/E; listener: its source-rules listener; registry:
    // its object registry, which takes the background's parameters.
    CFrFeatureBkgd(CFrFeatureME* me, const CDeviceID& did, const CFrameID& fid, CBusSetListener* listener,
                   ObjMap* registry);
    ~CFrFeatureBkgd() override;
    CFrFeatureBkgd(const CFrFeatureBkgd&) = delete;
    CFrFeatureBkgd& operator=(const CFrFeatureBkgd&) = delete;

    uint32_t deliver(CFrameMsg& msg) override;
    // Register, custom action, memory-changed query, memory save and load;
    // anything else "un-supported optype." and 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Panel sets of the bus's front and back source.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData*) override { return 0; }
    uint16_t setToFactoryDefault(CPISetData*) override { return 0; }
    uint16_t setToggle(CPISetData*) override { return 0; }
    // Events 16, 63 and 1230 for this identifier; the status flags are
    // recomputed after every event for it.
    void enjoyEvent(CpiEventData* eventData) override;

    // The two status flags from the processing and the register block.
    void changed() override;

    void suiteAssign(uint32_t suite);
    // Sources that would close a loop once the suite's rules are gone are
    // stored as 240, then the profile is dropped.
    void suiteRelease(uint32_t suite);
    void assignBusSuite(uint32_t suite);
    bool isCurrentRegisterEmpty() const;
    // The front source the current register of the sublevel's level holds
    // (physical).
    uint32_t storedFrontOfCurrentRegister();
    // After a recall of the whole state: a selected source outside 1 to 250
    // is reported ("Bus has bad Near source"); false then.
    bool checkNearSource();
    // The source-memory switch of the video processing and colour
    // correction (the M/E switches it with the keyers').
    bool isSrcMemOn() const { return mSrcMemOn.load(std::memory_order_relaxed); }
    void setSrcMemOn(bool on) { mSrcMemOn.store(on, std::memory_order_relaxed); }
    // true: the path hold of the video processing, false: its path type.
    void syncPathGroup(const bool* hold);

    // The source a relative set of step from current lands on: the first
    // one in the step's direction that the re-entry rules allow (nothing
    // counted), current when none is left in 1 to 250.
    uint16_t stepSource(uint16_t current, int16_t step, uint32_t me);
    void switchVideoSourceMemory(uint16_t source, uint16_t oldIndex);
    void switchColorSourceMemory(uint16_t source, uint16_t oldIndex);
    // The live video processing and colour correction into the memories of
    // source 1 to 250 (nothing made live); false for another source.
    bool captureIntoMemories(uint16_t source);
    // A stored setting into source 1 to 250, made live; false otherwise.
    bool loadVideoSourceMemory(uint16_t source, const VidProcState& state);
    bool loadColorSourceMemory(uint16_t source, const RgbColorCorrectState& state);

    // ---- E-MEM (the bus pair's sublevel passes every operation on) ----
    // Path group and source hold, then the forecast of what the recall will
    // do to the front source; the bus is not recalled (applyPendingRecall).
    // A source hold keeps the effects send out.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    // A learn that is no file load becomes the last recall register.
    void learnRegister(const CEMemLearnRequest& request) override;
    // Captures the live processing first and keeps the register pending;
    // the bus is not recalled (applyPendingRegister).
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // The pending recall into the bus, while the sublevel is enabled in an
    // active level and there is no source hold.
    void applyPendingRecall();
    // The sublevel's enabled-and-active answer (false without a sublevel);
    // false clears the forecast.
    bool checkRecallEnabled();
    // The pending register into the bus: 1003 always, other registers
    // only when not empty, not held and the sublevel enabled; the source
    // memories then index the near source.
    void applyPendingRegister();
    // ---- source-memory files and copy/swap ----
    // The section "Background" under the node: the video and colour records
    // of sources 1 to 250, captured first; clears both captured flags.
    void saveSourceMemories(CNVXmlNodeRef node);
    // Records whose elements are missing keep their values; the live
    // source's records are applied.
    void loadSourceMemories(CNVXmlNodeRef node);
    // Copy/swap text: mValueA the kind (4 one source, 5 and 6 one source's
    // pair for every source, 7 and 8 all sources), mValueB the operation
    // (22 and 23 the whole state, without memories), mValueC the source
    // (1 to 250), mValueD the mode (3 on a read: reset instead).
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // The M/E's own content: the split-assign parameters.
    CRegOpsIface& splitAssignOps() { return mSplitAssignOps; }
    // "RegParam" of the source hold, then the "obj" elements of bus,
    // effects send, video processing, colour corrector and path group.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The section "Background" of the M/E's node with the split-assign
    // headers; only in the register pass of gRegisterTarget (mode 1).
    void saveRegisterHeader(CNVXmlNodeRef node);
    void loadRegisterHeader(CNVXmlNodeRef node);

    // The recall forecast the program-output modes read.
    bool mFrontChangesAtEnd = false;
    bool mFrontDiffers = false;
    bool mFrontDiffersFromLast = false;
    bool mFrontSameAtEnd = false;
    bool mFrontSame = false;
    CEMemReg mLastRecallRegister;
    CEMemReg mPendingRegister;
    bool mRegisterChanged = false;
    CEMemRecallRequest mPendingRecall;

    // ---- what the M/E, bus linking and the crosspoint table read ----
    CFrFeatureBkgdBus& getBus() { return mBus; }
    CBusLinking& getBusLink() { return mBus.getLinkPolicy(); }
    // The bus number that the last resolution of this background's slave
    // gave in physical terms (1000 none).
    void setBusNumber(uint32_t number) { mBusNumber = number; }
    uint32_t getBusNumber() const { return mBusNumber.load(); }
    CKfPathGroup& getPathGroup() { return mPathGroup; }
    // A path type (hold 0) or path hold of the video processing changed.
    void pathChange(const uint8_t& hold);
    uint32_t getPathChangeCount() const { return mPathChanges; }

    // The identifier's value in hexadecimal, as the register node shows it.
    const std::string& getIdText() const { return mIdText; }
    CFrFeatureME* getOwnerME() const { return mOwnerME; }
    CSuiteProfile* getSuiteProfile() const { return mSuiteProfile.load(); }
    bool isUtility() const { return mBkgdIndex >= 2; }
    uint32_t getBkgdIndex() const { return mBkgdIndex; }
    CFrFEffectsSend& getEffectsSend() { return mEffectsSend; }
    CFrFeatureVideoProc& getVideoProc() { return mVideoProc; }
    CFrFeatureRGBColorCorrector& getColorCorrector() { return mColorCorrector; }
    CKeyerRegBool& getSourceHold() { return mSourceHold; }
    CParamBool& getUncalibratedParam() { return mUncalibrated; }
    CParamBool& getAsynchronizedParam() { return mAsynchronized; }
    CBkgdSplitAssignParam& getSplitAssign() { return mSplitAssign; }
    CBkgdSplitAssignParam& getSplitLayeredAssign() { return mSplitLayeredAssign; }
    CParamRefHOffset& getRefHorizontalOffset() { return mRefHorizontalOffset; }
    CParamRefVOffset& getRefVerticalOffset() { return mRefVerticalOffset; }
    const VidProcState& getVideoState(int source) const { return mVideoStates[source]; }
    const RgbColorCorrectState& getColorState(int source) const { return mColorStates[source]; }

    CEMemSublevel* mSublevel = nullptr;
    // Set by the bus pair each time the sublevel reads its enable state.
    bool mSublevelEnabled = false;
    std::atomic<bool> mSrcMemOn{true};

private:
    // Whether the re-entry rules apply: no profile, or one that enforces them.
    bool enforcesReentry() const;
    // The selected side's logical source; a bad one is reported and read as 1.
    uint16_t nearSourceForMemories();
    uint16_t applySourceSet(CPISetData* setData, bool front);
    std::array<CParam*, kNumParams> params();
    // The front source register reg holds, as a physical source.
    uint32_t storedFront(const CEMemReg& reg);
    void clearForecast();
    void captureLiveState();
    // Path group, source hold, bus, effects send, video processing and
    // colour corrector, in that order.
    template <class Op>
    void forEachMember(Op op);

    CFrFeatureME* mOwnerME;
    ObjMap* mOwnerObjMap;
    std::atomic<CSuiteProfile*> mSuiteProfile{nullptr};
    uint32_t mBkgdIndex;
    CIOCMailBox* mChildren[kNumChildTiers] = {};
    CKfPathGroup* mVideoPathGroup = nullptr;
    CKfPathGroup mPathGroup;
    CFrFeatureBkgdBus mBus;
    CFrFEffectsSend mEffectsSend;
    CKeyerRegBool mSourceHold;
    CFrFeatureVideoProc mVideoProc;
    VidProcState mVideoStates[kNumSourceMemories];
    CParamBool mUncalibrated;
    std::unique_ptr<CMeRegisterBlock> mRegisterBlock;
    CParamBool mAsynchronized;
    // The vertical first: the horizontal one writes the phases through it.
    CParamRefVOffset mRefVerticalOffset;
    CParamRefHOffset mRefHorizontalOffset;
    CFrFeatureRGBColorCorrector mColorCorrector;
    RgbColorCorrectState mColorStates[kNumSourceMemories];
    CBkgdSplitAssignParam mSplitAssign;
    CBkgdSplitAssignParam mSplitLayeredAssign;
    CBkgdSplitAssignOps mSplitAssignOps;
    std::atomic<uint32_t> mBusNumber{1000};
    uint32_t mPathChanges = 0;
    std::string mIdText;
    TextSection mTextSection;
};
