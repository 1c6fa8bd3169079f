// An M/E bank (M/E 1 to 5 and the external DPM): the container of its six
// keyers and four backgrounds (inline), its complex wipes and their
// generators, its two partitions, its background bus pairs, its
// program-output records and mode objects, its sublevel and E-MEM level
// group, and the M/E's own mode, avatar and second-preview parameters.
// Every part enters its parameters in the M/E's registry, so panel sets and
// events for any part are addressed to the M/E.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "emem/CurvePath.h"
#include "emem/EMemSublevel.h"
#include "emem/KeyframeTimeline.h"
#include "emem/MEGroup.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/MEModeParam.h"
#include "features/me/MESetListeners.h"
#include "features/me/PathSummary.h"
#include "features/transform/ConnectCode.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/NVTextFile.h"
#include "transitions/MainRampME.h"

class CFrFeatureBkgdBusPair;
class CFrFeatureComplexWipe;
class CFrFeatureComplexWipeGen;
class CFrFeaturePartition;
class CFrFeatureTransition;
class CMainRamp;
class CMEMode;
class CPGMOutput;
class ResourceMgr;

// The source shown on the M/E's preview, with a flag and a spare byte.
class CMESourceId {
public:
    CMESourceId() = default;
    virtual ~CMESourceId() = default;
    uint16_t mSource = 229;
    uint8_t mFlag = 0;
    uint8_t mPreviewActive = 0;
};

class CFrFeatureME;

// The M/E's own sublevel (tier 15): the E-MEM part of the M/E's own
// parameters. Its recall-from-event, recall, swap-with-default and
// working-buffer operations also bring back the mode and the parts'
// partition assignments together, in an order the mode rules accept.
// Registers of 1004 and above (other than 1023, none) act as 999; 1023
// holds nothing.
class CMESublevel : public CEMemSublevelKfsByMap {
public:
    // did: kDIDME (M/E, instance 1).
    CMESublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSublevelFeatureIface* owner,
                CFrFeatureME* me)
        : CEMemSublevelKfsByMap(did, fid, registry, owner), mME(me)
    {
    }
    void applyStep(CSublevelCmd& cmd) override;
    void recallStep(CSublevelCmd& cmd) override;
    void swapWithUserDefault(CSublevelCmd& cmd) override;
    void workingBuffer(CSublevelCmd& cmd) override;

private:
    CFrFeatureME* mME;
};

// Custom action 3's query (in mReturnData, mReturnType 11): the level that
// holds the register, and partition 2's sublevel level.
struct CMERegisterLevelQuery {
    CEMemReg mRegister;
    CEMemLevel** mLevel = nullptr;
    CEMemLevel** mSecondLevel = nullptr;
};

// The M/E's register operations reach its path group and mode and the
// learn, copy and swap of its parts' partition assignments; the recall of
// the mode and assignments runs through its sublevel.
class CFrFeatureME : public CFrFeatureContainer,
                     public CSublevelFeatureIface,
                     public CTextStateIface,
                     public CMainRampMEIface {
public:
    static constexpr int kNumKeyers = 6;
    static constexpr int kNumBkgds = 4;
    static constexpr int kNumComplexWipes = 4;
    static constexpr int kNumPartitions = 2;
    static constexpr int kNumBusPairs = 2;
    static constexpr int kNumPgmOutputs = 4;
    static constexpr int kNumTiers = 18;
    static constexpr int kNumPathMembers = 24;
    // The summary path type of members whose types differ.
    static constexpr int16_t kMixedPathTypes = pathsummary::kMixedPathTypes;
    // The eDPM's M/E index.
    static constexpr uint32_t kEDPMIndex = 10;
    // Custom actions of the master E-MEM that the M/E posts.
    static constexpr int16_t kActionSingleLevel = 14;
    static constexpr int16_t kActionLevelChanged = 6, kActionStateRefreshed = 7, kActionAssignmentsChanged = 15;
    static constexpr int16_t kActionSecondLevelOff = 17, kActionSecondLevelOn = 18;

    // did: kDIDME with M/E index 0-4 or 10; fid: the resource manager's
    // with tier 1-5 (96 for the eDPM).
    CFrFeatureME(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureME() override;
    CFrFeatureME(const CFrFeatureME&) = delete;
    CFrFeatureME& operator=(const CFrFeatureME&) = delete;

    // By the tier below the M/E: 0 the M/E itself, 1-17 its parts; a
    // registration that a part answers with success is recorded in the
    // frame-identifier map and answered 10.
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // Events of the M/E, its partitions and keyers (all entered under the
    // M/E): the transition buttons to the current mode object, 135/136 to
    // the complex wipe named, others to the part the identifier names.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;
    // Type 2 (kSetKeyerFloatPID) goes to the six keyers in order; another
    // type is reported.
    void doOp(const CConnectCodeRecord& record);

    // The M/E's transform-engine step of the field (action 0 before the TE
    // manager's update, 1 after): the partitions, then the six keyers;
    // nothing on a half M/E.
    void teFieldPass(int action);
    // One step of the current program-output mode each field (the field
    // task holds the M/E's mutex).
    void fieldRoutine();
    // "MEMutex%x" with the device identifier: taken by the field task and by
    // panel sets and events (recursive, waited on without limit).
    CMutex& getMutex() { return mMutex; }

    // Keyer 0 to 5 and background 0 to 3 (A, B, U1, U2); null outside.
    CFrFeatureKeyer* getKeyer(int index) const;
    CFrFeatureBkgd* getBkgd(int index) const;
    // The low 16 bits select: 0 primary, 1 secondary; any other value is
    // reported and answers the primary.
    CFrFeaturePartition* getPartition(uint32_t index) const;
    CFrFeatureTransition* getTransition(uint32_t partition) const;
    CMainRamp* getMainRamp(uint32_t partition) const;
    // ---- what the partitions' main ramps reach ----
    // The current mode's isBkgdSwapSuppressed.
    bool isPartitionSwapSuppressed(uint32_t partition) const override;
    bool isRecallDirect(uint32_t partition) const override;
    CKeyRamp* getKeyRampOf(uint32_t key) const override;
    bool isPreviewHoldToPreviewOn(uint32_t key) const override;
    bool isNonKeyframableShowKeyOn(uint32_t key) const override;
    uint16_t getMEAvatarValue() const override { return uint16_t(mAvatar.get()); }
    // Key k's bit in the transition key mask of the partition's main ramp.
    void setTransitionKey(uint32_t key, uint32_t partition);
    void clearTransitionKey(uint32_t key, uint32_t partition);
    // The partition's kPIDSourceRulesHold.
    bool getRulesHold(uint32_t partition) const;
    CFrFeatureComplexWipe* getComplexWipe(int index) const;
    CFrFeatureComplexWipeGen* getComplexWipeGen(int index) const;
    CFrFeatureBkgdBusPair* getBusPair(int index) const;
    CPGMOutput* getPgmOutput(int index) const;
    // The program output whose partition flags the hardware takes apart
    // from output 0's (0 to 3; 0 from construction).
    uint16_t getSelectedPgmOutput() const { return mSelectedPgmOutput.load(std::memory_order_relaxed); }
    void setSelectedPgmOutput(uint16_t output)
    {
        if (output < kNumPgmOutputs) mSelectedPgmOutput.store(output, std::memory_order_relaxed);
    }
    // Each program output's mix flag (its partition's transition under way)
    // and state flag (that transition's preset black armed or in black),
    // after the mode's step has rewritten the records.
    void updatePgmOutputFlags();
    // The part at a tier (1-17); null for tier 0, 18 and beyond or an empty
    // tier.
    CIOCMailBox* getChildByTier(uint32_t tier) const;

    // Bits 0-3 of the identifier: 0-4, 10 for the eDPM.
    uint32_t getMENumber() const { return getDID().getIDValue() & 0xFu; }
    // Bits 0-3 of the control-unit identifier the system directory records
    // for the M/E (the M/E's own number while it records none).
    uint32_t getMEWorkBuffer() const;
    // 128, 144, 160, 176, 192 for work buffer 0-4, 208 for 10.
    uint16_t getSublevelBase() const;
    // 2 for the eDPM's sublevel base (208), else 0.
    int getLevelKind() const { return getSublevelBase() == 208 ? 2 : 0; }
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    // The M/E's own part, its partition boundary, is the first of its
    // sublevel identifiers; without one its sublevel would never register
    // with the master, and a recall would not reach the M/E's mode.
    uint16_t getSublevelType() override { return getSublevelBase(); }
    CMESublevel& getMESublevel() { return mSublevel; }
    // The E-MEM listings' label: "MEwb:", the M/E number + 1, " log:", the
    // work-buffer M/E + 1 and " Part Bndry"; "EDPM  Part Bndry" on the eDPM.
    void getLabel(std::string& label) override;
    // The console page of the M/E's parts (console or telnet thread); true
    // when the operator leaves it or the console has gone.
    bool runFeatureTests(CConsoleIO& console) override;

    CMEModeParam& getModeParam() { return mModeParam; }
    CParamState& getAvatarParam() { return mAvatar; }
    CParamInt16& getSecondPreview() { return mSecondPreview; }
    CMEMode* getCurrentMode() const { return mCurrentMode; }
    // The mode object of a mode value: 1 clean feed, 2 mix-minus, 3 split,
    // any other normal; on the external DPM always split.
    CMEMode* getModeObject(int value) const;

    // ---- modes ----
    // True on the external DPM and for split; otherwise only while neither
    // partition is allocated to an application.
    bool isModeAllowed(int16_t value) const;
    // The internal change (nothing when refused), and the suite allocator's
    // entry: the change only when the mode differs.
    void setModeChecked(int16_t value) { mModeParam.changeChecked(value); }
    void setModeIfChanged(int16_t value);
    // The current mode object follows the mode value.
    void selectModeObject() { mCurrentMode = getModeObject(mModeParam.get()); }
    // Entering split restores the keyers' assignments and the partitions'
    // layered flags and enables the second level; leaving it saves them;
    // every other mode runs with them at 0.
    void modeSideEffects();
    void enableSecondaryLevel();
    void disableSecondaryLevel();
    // Set once at start-up: 1 the half M/E, 2 the external DPM.
    void setAvatar(uint32_t type);
    bool isEDPM() const { return mAvatar.get() == kMETypeDPM; }
    // The partition serving keyer k (0-5), complex wipe k (0-3) and
    // background k (0-3) in the current mode. Plain reads: the register
    // calculation asks every field.
    int keyerPartitionIndex(int k) const;
    CFrFeaturePartition* keyerPartition(int k) const;
    CFrFeaturePartition* wipePartition(int k) const;
    CFrFeaturePartition* bkgdPartition(int k) const;
    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CKfPathGroup* getPathMember(int index) const;
    CSourceRulesListener& getSourceRulesListener() { return mSourceRulesListener; }
    CKeyDropListener& getKeyDropListener() { return mKeyDropListener; }
    const CMESourceId& getPreviewSource() const { return mPreviewSource; }

    // While not 0 the register calculation skips the M/E (counted down each
    // field).
    std::atomic<int32_t>& getRecallHold() { return mRecallHold; }
    uint32_t getSuite() const { return mSuite; }
    bool isUnassigned() const { return mUnassigned; }
    // The kind of the last copy source, the mode the side effects last saw
    // and the program-output step's index (their users come with the M/E's
    // register operations and modes).
    uint32_t getCopySourceType() const { return mCopySourceType; }
    int32_t getLastMode() const { return mLastMode; }
    int32_t getFieldStepIndex() const { return mFieldStepIndex; }
    // The frame identifier a registration recorded for a device identifier;
    // false when none.
    bool findFrameID(uint32_t did, CFrameID& fid) const;

    // Whether the M/E's hardware is there, as the HAL field routine last
    // found it; crosspoints of an absent M/E show no input. This is the
    // M/E's active flag: tally counts only an active M/E.
    void setPresent(bool present) { mPresent = present; }
    bool isPresent() const { return mPresent.load(); }

    // The M/E type: a full M/E, the half M/E (M/E 5) or the external DPM.
    enum eMEType : uint16_t { kMETypeFull = 0, kMETypeHalf = 1, kMETypeDPM = 2 };
    eMEType getMEType() const { return eMEType(mAvatar.get()); }

    // The E-MEM level group (the external DPM's is read by the E-MEM code)
    // and the object the external DPM is linked to (none yet).
    CMEGroup& getMEGroup() { return mMEGroup; }
    void* getLinkedObject() const { return nullptr; }

    // A member's path-type or path-hold summary changed: the M/E's own
    // summaries over its 24 path-group members are recomputed (equal
    // values give that value; a mix gives 4, or false).
    virtual void summarizePathTypes();
    virtual void summarizePathHolds();
    // For the complex-wipe generators (a layer below the M/E): the E-MEM
    // level of the partition serving wipe k, and the M/E's work buffer.
    virtual CEMemLevel* complexWipeLevel(int k) const;
    virtual uint32_t complexWipeWorkBuffer() const { return getMEWorkBuffer(); }
    // Key preview of keyer k for a surface, and its release (operation type
    // 25); neither while a keyer shows its key or holds it to preview. Only
    // the in-force flag is kept: the preview-source switch comes with the
    // M/E's key preview.
    virtual void claimKeyPreview(uint32_t keyer, int16_t surface);
    virtual void releaseKeyPreview(int16_t surface);
    // Operation type 27 from a keyer of another M/E (this M/E's own number
    // in the first value is ignored): while a keyer shows its key, the
    // preview ends and every keyer's show-key and preview-hold flags go off.
    virtual void cancelKeyPreviewFor(int16_t surface);
    // A keyer's show-key or preview-hold flag is on.
    bool anyKeyShown() const;
    bool isKeyPreviewActive() const { return mKeyPreviewActive; }
    // A set of kPIDPathType (hold false) or kPIDPathHoldOn (hold true) for
    // the identifier: the part owning that path is told. Fields naming no
    // part are reported and ignored.
    void routePathChange(const CDeviceID& did, bool hold);
    // Whether the M/E's E-MEM effect must not be changed now: its sublevel
    // is in a level that is running.
    virtual bool isEMemBusy() const { return mSublevel.isLevelBusy(); }
    // Recomputes the M/E's E-MEM attachment after a change of mode or
    // assignment; true when a keyer's sublevel moved to another level.
    virtual bool refreshMEState();

    uint32_t getPathTypeSummaryCount() const { return mPathTypeSummaries; }
    uint32_t getPathHoldSummaryCount() const { return mPathHoldSummaries; }

    // ---- E-MEM: register operations, register XML, copy/swap ----
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // The parts' headers (wipes, keyers, backgrounds), the mode as "RegHdr"
    // (not at its default), the path group's "obj"; read in that order.
    void writeRegisterXml(CNVXmlNodeRef node) override;
    void readRegisterXml(CNVXmlNodeRef node) override;
    // The section "ME_Type" named by the avatar: the mode, the path group,
    // the keyers, backgrounds and (full M/E) complex wipes, "<END>". A read
    // takes what the source type and this M/E's type share, then recalls
    // register 1003 through the sublevel.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;
    // Copy/swap put a state into reg (1003): the parts that the M/E's and
    // the source's types share recall it.
    void copySwapComplete(const CEMemReg& reg);
    // The copy/swap completion hook: what the load left in register 1003.
    void recallFromScratch() override { copySwapComplete(CEMemReg(kRegScratch, 0)); }
    // The sublevel's side: the mode and the assignments from an effect's
    // record, a recall (mRecallHold 4 while the layout changes), the swap
    // with the user default and the working-buffer operation k.
    void recallFromEventME(const CEMemRecallRequest& request);
    void recallME(const CEMemReg& reg);
    void swapUserDefaultME();
    void workingBufferME(int kind);

    // ---- per-field hooks (field task, under the M/E's mutex) ----
    // The transform-engine calculation of partitions and keyers (nothing on
    // a half M/E).
    void TEFeatureFieldCalc(int action) { teFieldPass(action); }
    // One part's derived status per field: backgrounds A to U2, keyers 1 to
    // 6, then a field without one (eleven fields in all).
    void stepPartRefresh();
    // The register calculation's turn: false (one field counted off) while
    // a recall's new layout settles.
    bool takeRegisterCalcTurn();
    uint32_t getHeldRegisterCalcs() const { return mHeldRegisterCalcs; }
    uint32_t getRegisterCalcs() const { return mRegisterCalcs; }
    // The end of a transition on partition p (0 or 1).
    void flipWipeDirections(uint32_t partition) override;
    void swapBackgroundPair(uint32_t partition) override;
    // The program-output modes' questions; pair 0 names A and B, pair 2 U1
    // and U2, any other pair answers false.
    bool pairFlag0(int pair);
    bool pairFlag1(int pair);
    bool bkgdFlag2(int bkgd);
    bool pairSameSourceReady(int pair);
    bool pairSameRegisterReady(int pair);

    // ---- key preview and source memories ----
    // The preview source of keyer k (0-5) for the panel's M/E index.
    uint16_t findPreviewSource(uint32_t keyer, int16_t surface);
    // The answer of the last claim or release (0 when a release had nothing
    // to give back).
    uint32_t getLastPreviewAnswer() const { return mLastPreviewAnswer; }
    // Operation type 22: the keyers' and backgrounds' source memories on or
    // off together; switching off captures the live settings once.
    void setSourceMemories(bool on);


protected:
    // Suite assignment and release of the parts, in the M/E's order.
    virtual void assignSuite(uint32_t suite);
    virtual void releaseSuite(uint32_t suite);
    // Posts the single-level flag (modes 0, 1, 2, 5) to the master E-MEM.
    virtual void postSingleLevel();
    // The index 0-4 under which the connection's panel sees this M/E (its
    // logical kDIDME i resolves to this M/E); 5 when none does.
    virtual int panelMEIndex(int16_t surface) const;
    // Custom action 6, 7, 14, 15, 17 or 18 to the master of the M/E's
    // suite through its posting handle; true when the master handled it. On
    // the field task 6 is not posted (false): the field task never waits for
    // the master's command mutex, whose holders wait for fields.
    virtual bool postEMemAction(int16_t action);

private:
    // The avatar's change count is raised on suite assignment so that
    // panels are sent it again.
    class CAvatarParam : public CParamState {
    public:
        using CParamState::CParamState;
        void raiseChangeCount() { mChangeCount = uint16_t(mChangeCount + 1); }
    };

    CFrFeatureKeyer makeKeyer(int k);
    CFrFeatureBkgd makeBkgd(int b);
    // Messages the M/E does not handle itself: by the frame identifier a
    // registration recorded for the target device identifier.
    uint32_t forwardByDID(CFrameMsg& msg);
    uint32_t processSet(CFrameMsg& msg);
    uint32_t processSetLocked(CFrameMsg& msg);
    uint32_t processEvent(CFrameMsg& msg);
    uint32_t processCustomAction(CFrameMsg& msg);
    uint32_t copySwap(CFrameMsg& msg, bool load);
    uint32_t processRegisterLevel(CFrameMsg& msg);
    void processSuiteAssignment(uint32_t suite);
    void processIOCReady(CFrameMsg& msg);
    uint32_t processEDPMRegister(CFrameMsg& msg);
    // Whether any background or keyer shows the source.
    bool isSourceInUse(uint16_t source) const;
    // The partition-assignment operations of keyers 1-6 (split, level,
    // layered split), backgrounds A-U2 and complex wipes 1-4, in order.
    static constexpr int kNumAssignmentOps = 3 * kNumKeyers + kNumBkgds + kNumComplexWipes;
    std::array<CRegOpsIface*, kNumAssignmentOps> assignmentOps();
    // Op type 28 to suite 1's state: the source and flag to show; what was
    // in force comes back into previous. The delivery's answer.
    uint32_t sendPreviewSource(uint16_t source, uint8_t flag, int16_t surface, CMESourceId& previous);
    // The restore part of a release: the stored source back when a preview
    // is in force.
    uint32_t restorePreview(int16_t surface);
    // The keyer, wipe or partition a path identifier names; reported when
    // its field is out of range.
    CFrFeatureKeyer* pathKeyer(uint32_t field) const;

    CIOCMailBox* mChildByTier[kNumTiers] = {};
    CKfPathGroup* mPathMembers[kNumPathMembers] = {};
    uint32_t mCopySourceType = 0;
    CKfPathGroup mPathGroup;
    CSourceRulesListener mSourceRulesListener;
    CKeyDropListener mKeyDropListener;
    // Inline: the M/E's registry (the container's) is built before them and
    // destroyed after them.
    CFrFeatureBkgd mBkgds[kNumBkgds];
    CFrFeatureKeyer mKeyers[kNumKeyers];
    CFrFeatureComplexWipe* mComplexWipe[kNumComplexWipes] = {};
    CFrFeatureComplexWipeGen* mComplexWipeGen[kNumComplexWipes] = {};
    CFrFeaturePartition* mPartition[kNumPartitions] = {};
    CMESublevel mSublevel;
    CMEGroup mMEGroup;
    CFrFeatureBkgdBusPair* mBkgdBusPair[kNumBusPairs] = {};
    CPGMOutput* mPgmKeyStack[kNumPgmOutputs] = {};
    CMEModeParam mModeParam;
    CAvatarParam mAvatar;
    CMEMode* mCurrentMode = nullptr;
    CMEMode* mModes[4] = {};
    uint32_t mSuite = 0;
    bool mUnassigned = true;
    bool mKeyPreviewActive = false;
    int32_t mLastMode = 0;
    CMESourceId mPreviewSource;
    CParamInt16 mSecondPreview;
    int32_t mFieldStepIndex = 0;
    std::atomic<int32_t> mRecallHold{0};
    uint32_t mHeldRegisterCalcs = 0;
    uint32_t mRegisterCalcs = 0;
    uint32_t mLastPreviewAnswer = 0;
    // Written by registrations at start-up; read by every later forwarding.
    mutable std::mutex mFrameIdMapLock;
    std::map<uint32_t, CFrameID> mFrameIdMap;
    TextSection mTextSection;
    std::atomic<bool> mPresent{false};
    std::atomic<uint16_t> mSelectedPgmOutput{0};
    uint32_t mPathTypeSummaries = 0;
    uint32_t mPathHoldSummaries = 0;
    // Last: named after the device identifier.
    CMutex mMutex;
};
