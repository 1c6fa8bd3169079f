// A keyer of an M/E. The keyer holds its key parameters, its keyframe path
// groups, its E-MEM sublevel and one memory of its key settings per source
// (251, inline); it registers its parameters in the M/E's registry. It
// answers the crosspoint interface for its bus (the fill on side A, the key
// on side B) and owns its bus-link policy.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "emem/EMemSublevel.h"
#include "features/me/FrFeatureChromaKeyer.h"
#include "features/me/FrFeatureKeyerBusGrp.h"
#include "features/me/KeyerModeParam.h"
#include "features/me/KeyerRegParams.h"
#include "features/me/KeyerState.h"
#include "features/me/PartitionAssignParam.h"
#include "config/XptBus.h"
#include "features/subfeatures/KeyerSubFeatures.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "config/ReferenceOffsets.h"
#include "config/ChangeNotifier.h"
#include "frame/runtime/SyncObjects.h"
#include "hal/MeRegisterBlock.h"
#include "transitions/KeyRamp.h"
#include "suite/BusLinking.h"
#include "nv/NVTextFile.h"

class CFrFeatureME;

class CFrFeatureKeyer final : public CFrFeatureBase,
                              public CXptBus,
                              public CKeyerPartitionIface,
                              public CChangeListener,
                              public CTextStateIface {
public:
    static constexpr int kNumSourceMemories = 251;
    static constexpr int kNumParams = 31;
    static constexpr int kNumPathGroups = 3;
    static constexpr int kNumChildTiers = 13;
    // The path groups of the parts that the keyer's main group summarises.
    static constexpr int kNumSummaryGroups = 15;
    // The summary path type of groups whose types differ.
    static constexpr int16_t kMixedPathTypes = 4;

    // Built by its M/E: the M/E number and the keyer index 0 to 5; the
    // keyer's parameters go into the M/E's registry.
    CFrFeatureKeyer(const CDeviceID& did, const CFrameID& fid, CFrFeatureME* me, uint32_t meNumber,
                    uint32_t keyerIndex, ObjMap& registry);
    // Takes its parameters out of the registry.
    ~CFrFeatureKeyer() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration, the copy/swap custom actions (1, 2, 16, 17), the source
    // memories' changed query, save and load, the IOC-ready-and-suite notice
    // and the aspect-ratio change; any other type answers 7.
    uint32_t processMsg(CFrameMsg& msg) override;

    // ---- copy/swap text (mValueA copyArg, mValueB copy code, mValueC
    // source number, mValueD copy mode) ----
    // Copy codes, each read code one above its write code.
    enum eCopyCode : uint32_t {
        kCopyFull = 1,
        kCopyParts = 16,
        kCopyKeyCore = 18,
        kCopyMemories = 20,
        kCopyFullAssigned = 22,
    };
    // The key-type section ("Key_Type", named by the avatar) with the state
    // the copy code selects; a code it does not know writes the frame only.
    void writeText(std::ostream& out) override;
    // The same; a full state read makes register 1003 live at once. True
    // while the stream is good.
    bool readText(std::istream& in) override;
    // After a copy into register reg (1003): the selected parts, the key
    // core (partial recall) or the whole keyer recall it.
    void copySwapComplete(const CEMemReg& reg);
    // The copy/swap completion hook: what the load left in register 1003.
    void recallFromScratch() override { copySwapComplete(CEMemReg(kRegScratch, 0)); }
    uint16_t getPartsMask() const { return mPartsMask; }
    bool isPartsRecallPending() const { return mPartsRecallPending; }
    bool isPartialRecallPending() const { return mPartialRecallPending; }
    // Type 2 (kSetKeyerFloatPID): the production-crop PIDs go to the keyer
    // transform, another PID is reported; other types do nothing.
    void doOp(const CConnectCodeRecord& record);

    // The bus group's link policy and crosspoint answers: the keyer stands
    // for its bus in the crosspoint table and in bus linking.
    CBusLinking& getBusLink() { return mBusGrp.getLinkPolicy(); }
    CFrFeatureKeyerBusGrp& getBusGrp() { return mBusGrp; }

    // Panel sets of the PIDs registered through the keyer: each keeps what
    // depends on it in step (the clip quartet, the source memories, the
    // show-key and preview-hold flags, the partition assignments). Other
    // PIDs are reported and change nothing. Always 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    // Never supported: reported for every PID.
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    // Source memories on: a fill source brings back its cut (the M/E sets it).
    bool isSrcMemOn() const { return mSrcMemOn.load(std::memory_order_relaxed); }
    void setSrcMemOn(bool on) { mSrcMemOn.store(on, std::memory_order_relaxed); }

    uint16_t getVideoInput(CSystemConfig* config) override { return mBusGrp.getVideoInput(config); }
    uint16_t getKeyInput(CSystemConfig* config) override { return mBusGrp.getKeyInput(config); }
    uint16_t getVideoSource() override { return mBusGrp.getVideoSource(); }
    uint16_t getKeySource() override { return mBusGrp.getKeySource(); }
    // Bus linking resolves a keyer's bus number to the keyer: its bus group
    // takes the linked set.
    bool applyLinkedSourceSet(CPISetData setData, int mode) override {
        return mBusGrp.applyLinkedSourceSet(setData, mode);
    }
    bool isVideoKeyOn() const { return mVideoKey.get(); }
    bool isMatteFillOn() const { return mMatteFillOn.get(); }
    float getOpacity() const { return mOpacity.get(); }
    CRegIntrpParamPercent& getOpacityParam() { return mOpacity; }
    int16_t getKeyMode() const { return mMode.get(); }
    // The key signal's settings, as the register calculation reads them.
    bool isInvertOn() const { return mInvertOn.get(); }
    int16_t getShapingMode() const { return mShapingMode.get(); }
    int16_t getForceShaping() const { return mForceShaping.get(); }
    float getKeySize() const { return mKeySize.get(); }
    float getHorzPosition() const { return mHorzPosition.get(); }
    float getClipLo() const { return mClipLo.get(); }
    float getClipHi() const { return mClipHi.get(); }
    float getGain() const { return mGain.get(); }
    float getOffset() const { return mOffset.get(); }
    int16_t getFrgdBkgdMode() const { return mFrgdBkgdMode.get(); }
    bool isInternalTransformOn() const { return mInternalTransform.get(); }
    CParamBool& getInternalTransformParam() { return mInternalTransform; }
    CRegIntrpParamPercent& getGainParam() { return mGain; }
    CRegIntrpParamSPercent& getOffsetParam() { return mOffset; }
    CParamSPercent& getClipLoParam() { return mClipLo; }
    CParamSPercent& getClipHiParam() { return mClipHi; }
    CParamBool& getShowKeyParam() { return mShowKeyOn; }
    CRegRangeParamTemplate<int16_t>& getForceShapingParam() { return mForceShaping; }
    CKeyerRegBool& getMatteFillParam() { return mMatteFillOn; }
    CKeyerRegBool& getInvertParam() { return mInvertOn; }

    // "KeyerSrcMem_" and the low byte of the identifier in lower-case hex.
    static std::string mutexName(const CDeviceID& did);
    CMutex& getKeyerMutex() { return mKeyerMutex; }
    // The memory of source 0 to 250.
    const KeyerState& getSourceMemory(int source) const { return mKeySrcMem[source]; }
    const KeyModeState& getModeDefault(int index) const { return mModeDefaults[index]; }
    uint16_t getLastKeySource() const { return mLastKeySrc; }
    uint16_t getLastFillSource() const { return mLastFillSrc; }
    // The cut and fill sources last read from the bus group.
    uint16_t getNewKeySource() const { return mNewKeySrc; }
    uint16_t getNewFillSource() const { return mNewFillSrc; }
    bool isIDpmLocked() const { return mIDpmLocked; }
    bool isTEReportPending() const { return mTEReportPending; }
    bool isSrcMemDirty() const { return mSrcMemDirty; }
    uint32_t getSuite() const { return mSuite; }

    CEMemSublevelKfsByOwner& getSublevel() { return mSublevel; }
    CSublevelFeatureIface& getEMemPart() { return mEMemPart; }
    // Entry 0 (the keyer's identifier), 1 and 2 (keyer paths 10 and 11).
    CKfPathGroup& getPathGroup(int entry) { return mPathGroups[entry]; }
    uint32_t getMENumber() const { return mMENum; }
    uint32_t getKeyerNumber() const { return mKeyerNum; }
    CFrFeatureME* getOwnerME() const { return mOwnerME; }
    CFrFeatureTEKeyerTransform& getTEChannel() { return mTEChannel; }
    // The matte generator the register calculation uses: 0 the first, 1 the
    // second, 2 the third; any other index is reported and gives the second.
    CFrFMatteGen* hcGetMatteGen(int16_t index);
    CFrFWashGen& getWashGen(int index) { return mWashGen[index]; }
    CFrFMatteGen& getMatteGen(int index) { return mMatteGen[index]; }
    CFrFeatureSimpleWipe& getSimpleWipe() { return mSimpleWipe; }
    CFrFBoxGen& getBoxGen() { return mBoxGen; }
    CFrFeatureMaskGen& getMaskGen(int index) { return mMaskGen[index]; }
    CFrFPresetPattern& getPresetPattern() { return mPresetPattern; }
    CFrFeatureBorderline& getBorderline() { return mBorderline; }
    CFrFeatureKeyStore& getKeyStore() { return mKeyStore; }
    FrFeatureKeyerWipe& getKeyerWipe() { return mKeyerWipe; }
    CFrFeatureChromaKeyer& getChromaKeyer() { return mChromaKeyer; }
    CFrFeatureRGBColorCorrector& getColorCorrector() { return mColorCorrector; }
    CFrFeatureVideoProc& getVideoProc() { return mVideoProc; }

    // Whether a transform engine is active for this keyer, as the engine
    // allocation tells it. Losing it while the back pair is selected puts
    // the back sources on the front and selects the front.
    void setTEAssigned(bool active);
    CParamBool& getTEAssigned() { return mTEAssigned; }

    // Avatar 2 (external DPM channel) always, otherwise while
    // kPIDKeyerInternalTransform is on.
    bool usesInternalTransform() const override;
    int16_t getLevelAssign() const override { return mLevelAssign.get(); }
    // The bus status: uncalibrated while video processing or colour
    // correction deviates from the calibrated settings, asynchronized as the
    // register block says.
    void changed() override;
    CKeyRamp& getKeyRamp() { return mKeyRamp; }
    // Read by the main ramps for the preview composition.
    const CParamBool& getShowKeyOnParam() const { return mShowKeyOn; }
    const CParamBool& getPreviewHoldParam() const { return mPreviewHoldToPreviewOn; }

    // ---- avatar and partition assignment ----
    enum eKeyerAvatar : int16_t { kFullKeyer = 0, kSimpleKeyer = 1, kEDPMChannel = 2 };
    // 2 makes the keyer an external DPM channel (effects send on, internal
    // DPM lock and effects send on, key ramp held at full, split assignment
    // 2); leaving 2 undoes none of it.
    void setKeyerAvatar(int32_t avatar);
    int16_t getAvatar() const { return mAvatar.get(); }
    CParamState& getAvatarParam() { return mAvatar; }
    // kPIDAppAllocation: the suite allocator's use of the keyer (read-only).
    CParamState& getAppAllocation() { return mAppAllocation; }
    // Whether the avatar takes the key mode (simple keyers: 0 to 2).
    bool isKeyerModeChangeOK(int32_t mode) const;
    // The split assignment follows the level assignment unless it is 2.
    void syncSplitToLevel();
    // Only 2 or the level assignment; not while the M/E's E-MEM is busy.
    void setSplitAssign(int16_t value);
    // Both assignments (0 or 1; 2 and more change nothing).
    void setLevelAndSplitAssign(int32_t value);
    void saveAssignments();
    void restoreAssignments();
    int16_t getSplitAssign() const { return mSplitAssign.get(); }
    int16_t getLayeredSplitAssign() const { return mLayeredSplitAssign.get(); }
    CPartitionAssignParam& getSplitAssignParam() { return mSplitAssign; }
    CPartitionAssignParam& getLevelAssignParam() { return mLevelAssign; }
    CPartitionAssignParam& getLayeredSplitAssignParam() { return mLayeredSplitAssign; }
    int32_t getSavedLevelAssign() const { return mSavedLevelAssign; }
    int32_t getSavedSplitAssign() const { return mSavedSplitAssign; }
    CFrFEffectsSend& getEffectsSend() { return mEffectsSend; }
    bool isInternalDPMLockOn() const { return mInternalDPMLockOn.get(); }
    bool isInternalEfxSendOn() const { return mInternalEfxSendOn.get(); }

    // ---- key mode and suite ----
    CKeyerModeParam& getModeParam() { return mMode; }
    // The suite handed down to the bus group, the sublevel, the chroma-key
    // pool and (not for simple keyers) the keyer transform and keyer wipe.
    void assignSuite(uint32_t suite);
    void releaseSuite(uint32_t suite);
    // The key adjustments of a key mode into a record and back. A restore
    // does nothing while source memories are off; in mode 0 the clips come
    // from the configuration of the key source the record is restored for.
    void storeKeyModeState(KeyModeState& record);
    void restoreKeyModeState(const KeyModeState& record, uint16_t keySource);
    // The record of the current mode: in the memory of the last key source
    // (store) or of the given source (restore) while source memories are
    // on, else in the mode defaults.
    void storeCurrentKeyModeState();
    void restoreCurrentKeyModeState(uint16_t source);

    // ---- source memories (the switch and store steps run under the
    // keyer's mutex; save and load take it per memory) ----
    // The key part of a memory; nothing while source memories are off.
    void storeKeyState(KeyerState& memory);
    // keySource: the cut source whose memory this is.
    void restoreKeyState(const KeyerState& memory, uint16_t keySource);
    void storeKeyMemory() { storeKeyState(mKeySrcMem[mLastKeySrc]); }
    void restoreKeyMemory(uint16_t source);
    void switchKeySource();
    // The bus group's selected cut source, switched to when it changed.
    void refreshKeySource();
    // The fill part (video processing, colour correction), whatever the
    // source-memory switch says; the caller moves the last fill source.
    void storeFillMemory();
    void restoreFillMemory(uint16_t source);
    void switchFillSource();
    void storeColorMemory();
    void restoreColorMemory(uint16_t source);
    void switchColorSource();
    // The bus group's pair lists, then "KeyerState" elements for memories
    // 1 to 250 (memory 0 is never saved); a save makes the live memories
    // current first and clears the changed flags.
    void saveAllMemories(CNVXmlNodeRef element);
    // The pair lists, then each memory found; the live key and fill sources
    // take what was read. Leaves the memories changed.
    void loadAllMemories(CNVXmlNodeRef element);
    // A key state stored, or the video processing or colour correction
    // captured, since the last save.
    bool isSrcMemChanged() const;
    // The change question's answer: whether any memory changed since it was
    // last asked; the flags are cleared.
    bool takeSrcMemChanged();

    // ---- events, transform-engine hooks, internal DPM ----
    // Events for the keyer's own identifier: 16 clears a working buffer by
    // the mode in its first byte, 63 selects the machine of a source (u16,
    // 0 the last machine-control source), 1230 goes to the colour
    // corrector; each ends with the bus-status refresh.
    void enjoyEvent(CpiEventData* eventData) override;
    // The M/E's transform-engine step of the field: action 0 asks once for
    // the engine connection and runs the channel's field steps; action 1
    // follows the engine's back-facing flag while the internal transform is
    // in use. Nothing for a simple keyer.
    void TEFeatureFieldCalc(int action);
    // The back (true) or front pair, switching the memories of a source that
    // changes.
    void selectBackSource(bool back);
    // The working-buffer clear of the keyer by the E-MEM's clear mode.
    void clearWorkingBuffer(int mode);

    // ---- the keyer's E-MEM sublevel ----
    // The external DPM's sublevels: its four channels and its simple
    // keyers (which take no part in E-MEM).
    static constexpr uint16_t kEDPMChannelSublevel = 213, kEDPMSimpleSublevel = 212;
    // By the M/E's work buffer: 133, 149, 165, 181, 197 for 0 to 4 (every
    // keyer of the M/E); the external DPM (10) 213 for keyers 0 to 3, 212
    // for 4 and 5.
    uint16_t sublevelIdentifier() const;
    // Re-attaches the keyer's sublevel to its level, then its transform's
    // and its keyer wipe's (those with a sublevel identifier), so that a
    // keyer moved to the other partition takes them along; the own
    // sublevel's answer. The eDPM's simple keyers (212) take no part.
    bool relinkSublevels();
    // The keyer's bit of its partition's transition elements follows its
    // sublevel's enable entry on its level (kept without one).
    void notifyTransitionElement();
    // The level of the partition the M/E gives the keyer (none for the
    // external DPM's simple keyers): the keyer's sublevel, and through its
    // lookup the keyer transform's and keyer wipe's, belong to it.
    CEMemLevel* partitionLevel() const;
    // The keyer's bit in its partition transition's key-enable list: 0x2,
    // 0x4, 0x8, 0x10, 0x80, 0x100 for keyers 0 to 5 (external DPM channels
    // the first four); 0 for none.
    uint32_t keyBit() const;
    // "MEwb:<M/E + 1> log:<work buffer + 1> Keyer<k + 1>", "Channel<k + 1>
    // Keyer<k + 1>" or "Simple Keyer<k + 1>" on the external DPM.
    std::string sublevelLabel() const;

    // ---- key preview flags ----
    bool isShowKeyOn() const { return mShowKeyOn.get(); }
    bool isPreviewHoldOn() const { return mPreviewHoldToPreviewOn.get(); }
    // Both flags off (counted), for the M/E that ends its key preview.
    void clearKeyPreviewFlags();

    // The keyer's register XML under the node: its fourteen register
    // parameters, its parts' elements, the internal effects send and its
    // three path groups (the clips follow from gain and offset). A load
    // leaves an external DPM channel's effects send on and refreshes the bus
    // status. Parts without register XML of their own take no element.
    void writeRegisterXml(CNVXmlNodeRef node);
    void readRegisterXml(CNVXmlNodeRef node);
    // The M/E's header element "Keyer" of a register (target mode 1 only)
    // with the three partition assignments; a missing one loads as its
    // default.
    void writeKeyerHeader(CNVXmlNodeRef node);
    void readKeyerHeader(CNVXmlNodeRef node);
    // A path type (hold 0) or path hold (hold not 0) of a part changed: the
    // main group takes the summary over the parts' groups (one type, or 4
    // when they differ; held only when all hold), and the M/E summarises
    // again when the keyer's summary changed. Parts whose sub-features have
    // no path group yet take no part.
    void pathChange(const uint8_t& hold);
    CKfPathGroup* getSummaryGroup(int index) const { return mSummaryGroups[index]; }

private:
    // The keyer's side of its sublevel: the keyer's register operations.
    class CEMemPart : public CSublevelFeatureIface {
    public:
        CEMemPart(CFrFeatureKeyer& keyer, const CDeviceID& did);
        void recallFromRequest(const CEMemRecallRequest& request) override { mKeyer.regRecallFromRequest(request); }
        void learnRegister(const CEMemLearnRequest& request) override { mKeyer.regLearn(request); }
        void recallRegister(const CEMemReg& reg) override { mKeyer.regRecall(reg); }
        void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mKeyer.regCopy(from, to); }
        void swapWithUserDefault(const CEMemReg& reg) override { mKeyer.regSwap(reg); }
        void swapCurrentWithUserDefault() override { mKeyer.regSwapCurrent(); }
        void workingBuffer(int mode) override { mKeyer.clearWorkingBuffer(mode); }
        void writeRegisterXml(CNVXmlNodeRef node) override { mKeyer.writeRegisterXml(node); }
        void readRegisterXml(CNVXmlNodeRef node) override { mKeyer.readRegisterXml(node); }
        CEMemSublevel* getSublevel() override { return &mKeyer.mSublevel; }
        uint16_t getSublevelType() override { return mKeyer.sublevelIdentifier(); }
        uint16_t getSublevelInstance() override { return uint16_t(mKeyer.mKeyerNum); }
        bool isVisible() override { return mKeyer.sublevelIdentifier() != kEDPMSimpleSublevel; }
        int getKind() override { return mKeyer.sublevelIdentifier() == kEDPMChannelSublevel ? 2 : 0; }
        void getLabel(std::string& label) override { label = mKeyer.sublevelLabel(); }
        void refresh() override { mKeyer.notifyTransitionElement(); }
        CEMemLevel* getEMemLevel() override { return mKeyer.partitionLevel(); }

    private:
        CFrFeatureKeyer& mKeyer;
    };

    struct CRegistration {
        CParam* mParam;
        bool mViaKeyer;
    };

    enum eSetOp { kOpAbs, kOpRel, kOpFactory };
    // The parameter's own operation of that kind.
    static uint16_t ownOp(CAppObj& param, eSetOp op, CPISetData* setData);
    static const char* opRefusal(eSetOp op);
    // One operation for a PID registered through the keyer.
    void applySet(eSetOp op, CPISetData* setData);
    void refuse(eSetOp op, const CPISetData& setData) const;
    // The clip, gain and offset relation: gain = hi - lo, offset =
    // (hi + lo) / 2, lo and hi at least kClipSeparation apart.
    void setClipQuartet(eSetOp op, CPISetData* setData);
    void deriveGainAndOffset();
    void deriveClips();
    // The four bus sources: queued outside a switching field; else under
    // the keyer's mutex the bus group's operation and the memory switch.
    void busSourceRule(eSetOp op, CPISetData* setData);
    // Outside a switching field the set goes to the delayed queue (true).
    bool queuedForLaterField(const CPISetData& setData) const;
    // ---- register operations: each member in turn, then what depends on
    // them (clips, source memories, internal DPM, bus status) ----
    static constexpr int kNumRegParams = 14;
    // Path groups, the fourteen parameters, the parts that keep register
    // values in the register XML's order, the internal effects send last.
    static constexpr int kNumRegMembers = kNumPathGroups + kNumRegParams + 17 + 1;
    std::array<CRegOpsIface*, kNumRegMembers> regMembers();
    void regRecallFromRequest(const CEMemRecallRequest& request);
    void regLearn(const CEMemLearnRequest& request);
    void regRecall(const CEMemReg& reg);
    void regCopy(const CEMemReg& from, const CEMemReg& to);
    void regSwap(const CEMemReg& reg);
    void regSwapCurrent();
    // An external DPM channel keeps its send on; a simple keyer (when
    // simpleOff) has none; others take the operation.
    template <class Op>
    void efxSendRegOp(Op op, bool simpleOff);
    // The internal DPM: the lock keeps a unit of the suite's pool while the
    // send is off; the send takes one (an external DPM channel always uses
    // the DPM and never asks the pool).
    void lockPermissionRule();
    void efxSendPermissionRule();
    // ---- copy/swap text ----
    uint32_t processCustomAction(CFrameMsg& msg);
    // Sets the item's values into its interface and writes or reads its
    // state (the keyer frames its own section).
    static bool runCopySwap(std::iostream& stream, const CopySwapItem& item, bool load);
    void writeFullState(std::ostream& out);
    bool readFullState(std::istream& in, eKeyerAvatar incoming);
    // The parts of a parts copy that keep a text state, in group order.
    // The pattern group's part the mode word names (none: null).
    CTextStateIface* patternPart();
    CTextStateIface* firstGroupPart();
    CTextStateIface* secondWipePart();
    void writeParts(std::ostream& out);
    bool readParts(std::istream& in);
    void partialRecall(const CEMemReg& reg);
    // Source memories by the memory operation in mValueA for source
    // mValueC; the writer ends the section itself.
    void writeMemories(std::ostream& out);
    bool readMemories(std::istream& in);
    // One memory's key state and the bus-group pairs of source s (key), or
    // its fill part.
    void writeMemory(std::ostream& out, uint16_t s, bool key);
    bool readMemory(std::istream& in, uint16_t s, bool key);
    CopySwapItem partItem(CTextStateIface& part) const { return {&part, mValueA, mValueB, 0, 0}; }

    // Show key and preview hold: at most one M/E holds them.
    void exclusiveFlagRule(CParamBool& flag, eSetOp op, CPISetData* setData);

    // The memory of a source; numbers beyond 250 give memory 0.
    KeyerState& memory(uint16_t source);
    // The keyer's current key adjustments.
    KeyModeState currentKeyModeState() const;
    // Sets the key mode (constrained, counted) and stores the key
    // adjustments (with the current video key) into that mode's record: in
    // the memory of the shown cut source while source memories are on, else
    // in the mode defaults.
    void setKeyModeAndStore(int16_t mode, KeyModeState adjustments);
    // The keyer's key state into a memory (its mode's record as well).
    void captureKeyState(KeyerState& memory, KeyModeState adjustments);
    std::array<CRegistration, kNumParams> registrations();
    template <class Visit>
    void forEachRegXmlParam(Visit&& visit);
    // The parts' register XML nodes in file order.
    static constexpr int kNumRegXmlParts = 17;
    std::array<CRegXmlNode*, kNumRegXmlParts> regXmlParts();
    // The full state's colour sections in text order.
    std::array<CTextStateIface*, 6> colourParts();

    // The parts by the frame tier below the keyer (entry 0 the keyer
    // itself); filled at the end of construction.
    CIOCMailBox* mChildren[kNumChildTiers] = {};
    CKfPathGroup* mSummaryGroups[kNumSummaryGroups] = {};
    CEMemPart mEMemPart;
    CFrFWashGen mWashGen[2];
    CFrFMatteGen mMatteGen[3];
    CPartitionAssignParam mSplitAssign;
    CPartitionAssignParam mLevelAssign;
    CPartitionAssignParam mLayeredSplitAssign;
    CParamBool mTEAssigned;
    CParamBool mIsBusUncalibrated;
    CMeRegisterBlock mRegBlock;
    CParamBool mIsBusAsynchronized;
    // The vertical first: the horizontal one writes the phases through it.
    CParamRefVOffset mReferenceVerticalOffset;
    CParamRefHOffset mReferenceHorizontalOffset;
    CFrFeatureMaskGen mMaskGen[2];
    CFrFeatureSimpleWipe mSimpleWipe;
    CFrFeatureKeyStore mKeyStore;
    CFrFeatureBorderline mBorderline;
    CFrFeatureRGBColorCorrector mColorCorrector;
    CFrFeatureChromaKeyer mChromaKeyer;
    CFrFEffectsSend mEffectsSend;
    CFrFeatureVideoProc mVideoProc;
    CFrFPresetPattern mPresetPattern;
    CFrFBoxGen mBoxGen;
    CKeyRamp mKeyRamp;
    CKfPathGroup mPathGroups[kNumPathGroups];
    CFrFeatureKeyerBusGrp mBusGrp;
    // Built before the transform channel, which asks its lookup for levels.
    CEMemSublevelKfsByOwner mSublevel;
    CFrFeatureTEKeyerTransform mTEChannel;
    FrFeatureKeyerWipe mKeyerWipe;
    CKeyerRegBool mSourceHold;
    CKeyerRegBool mMatteFillOn;
    CRegIntrpParamPercent mOpacity;
    CKeyerRegBool mVideoKey;
    CKeyerRegBool mInvertOn;
    CKeyerModeParam mMode;
    CRegRangeParamTemplate<int16_t> mShapingMode;
    CRegRangeParamTemplate<int16_t> mForceShaping;
    CKeyerRegBool mSLinearShapingOn;
    uint16_t mLastKeySrc = 0;
    uint16_t mNewKeySrc = 0;
    uint16_t mLastFillSrc = 0;
    uint16_t mNewFillSrc = 0;
    CRegIntrpParamClock mKeySize;
    CRegIntrpParamClock mHorzPosition;
    CParamSPercent mClipLo;
    CParamSPercent mClipHi;
    CRegIntrpParamPercent mGain;
    CRegIntrpParamSPercent mOffset;
    std::atomic<bool> mSrcMemOn{true};
    CParamBool mShowKeyOn;
    CParamBool mPreviewHoldToPreviewOn;
    CRegRangeParamTemplate<int16_t> mFrgdBkgdMode;
    CParamBool mInternalDPMLockOn;
    CKeyerRegBool mInternalEfxSendOn;
    CParamBool mInternalTransform;
    bool mIDpmLocked = false;
    KeyerState mKeySrcMem[kNumSourceMemories];
    CMutex mKeyerMutex;
    // Asked by the background save's task while sets and file jobs set it.
    std::atomic<bool> mSrcMemDirty{false};
    bool mTEReportPending = true;
    KeyModeState mModeDefaults[4] = {KeyModeState(0), KeyModeState(0), KeyModeState(0), KeyModeState(0)};
    CFrFeatureME* mOwnerME;
    uint32_t mMENum;
    uint32_t mKeyerNum;
    CParamState mAvatar;
    CParamState mAppAllocation;
    ObjMap* mObjMap;
    uint32_t mSuite = 0;
    int32_t mSavedLevelAssign = 0;
    int32_t mSavedSplitAssign = 0;
    // The parts of the next parts copy; read and cleared by the completion.
    uint16_t mPartsMask = 0;
    bool mPartsRecallPending = false;
    bool mPartialRecallPending = false;
    // Whether the keyer took a suite it has not released: a release of the
    // chroma-key unit counts once.
    bool mSuiteHeld = false;
    // The text identities of the parts that carry no section of their own.
    TextSection mBusGrpSection;
    TextSection mTEChannelSection;
    TextSection mKeyRampSection;
};
