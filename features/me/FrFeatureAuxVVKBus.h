// One aux bus of a suite (0 to 45) or of a still-store channel pair: an
// output bus with a fill (video) and a second output, the key (video+key
// mode) or a second video. Three crosspoint buses carry the sources: the
// Fill, the Cut (the key) and the 2nd Video bus; panel sets of their
// sources come here first, so that in video+key mode the Cut follows the
// Fill through the front and back fill lists. The bus registers its
// parameters in the registry of its owner (the suite's aux bus group),
// keeps the fill lists and saves them under the owner's element.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "emem/EMemSublevel.h"
#include "config/ReferenceOffsets.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/KeyerRegParams.h"
#include "config/XptBus.h"
#include "config/ChangeNotifier.h"
#include "features/subfeatures/KeyerSubFeatures.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "hal/MeRegisterBlock.h"
#include "suite/BusLinking.h"

class CFrFeatureAuxVVKBus : public CFrFeatureBase,
                            public CXptBus,
                            public CSublevelFeatureIface,
                            public CChangeListener,
                            public CSubBusOwner {
public:
    using CFrFeatureBase::mDID;
    // Frame tiers of the sub-buses below the aux bus.
    static constexpr uint16_t kFillTier = 1, kCutTier = 2, kVideo2Tier = 3, kSublevelTier = 4;
    static constexpr int kNumChildTiers = 5;
    // The E-MEM's global sublevel kind of the aux buses ("AUX").
    static constexpr uint16_t kSublevelType = 0;
    // The second input while video+key has no key (keyless flag).
    static constexpr uint16_t kKeylessInput = 100;
    // Answer of a set whose identifier or PID the bus does not take.
    static constexpr uint16_t kNoMatch = 3;
    static constexpr int kNumFillSources = 250;
    // Bus number of an identifier that is no aux bus kind.
    static constexpr uint32_t kOtherBusNumber = 49;
    // Op type 22: the fill-list follow (change tracking) switch.
    static constexpr uint32_t kOpTypeFillListFollow = 22;

    // registry: the owner's; the bus registers into it and answers it as its
    // own. videoKeyDefault: kPIDAuxBusIsVideoKey's default.
    CFrFeatureAuxVVKBus(CDeviceID did, const CFrameID& fid, ObjMap& registry, int suite, bool videoKeyDefault);
    ~CFrFeatureAuxVVKBus() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Register, set parameter, set list, parameter and list lookup, suite
    // assignment and release, the IOC-ready notification and the fill-list
    // follow switch; anything else "un-supported optype." and 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // A panel set of the aux bus's or a sub-bus's parameter: applied when
    // the current field allows switching (then the status flags), else
    // queued for a later field and answered 0.
    uint16_t setAbs(CPISetData* setData) override;
    // The same without the field timing; 3 for an identifier or PID the bus
    // does not take, 0 when a DVE channel of the other suite is fed.
    uint16_t setAbsNow(CPISetData* setData);
    // A signed step of a sub-bus's front or back source, limited to 1 to
    // 250; 3 for no match.
    uint16_t setRel(CPISetData* setData) override;
    // A sub-bus's source-select event: refused while the aux bus is
    // overridden or feeds the other suite's DVE channel, as panel sets are.
    bool allowsSourceSelect() override;
    // kPIDTransInProcess, while a sub-bus's aux transition runs.
    void setTransInProcess(bool on) override { mTransInProcess.set(on); }
    bool isTransInProcess() const { return mTransInProcess.get(); }
    // The status flags: uncalibrated, then asynchronous.
    void changed() override;
    void updateUncalibrated();
    void updateAsynchronized();
    // The aux bus's and the three sub-buses' source aliases.
    void rebindAliasSuite(int suite);

    ObjMap& getObjMap() { return mRegistry; }
    uint32_t getBusNumber() const { return mBusNumber; }
    const CDeviceID& getRegistrationDID() const { return mRegistrationDID; }
    bool isVideoKey() const { return mIsVideoKey.get(); }
    // kPIDBusOnAir, which tally sets.
    CParamBool& getOnAirParam() { return mBusOnAir; }
    int getAssignedSuite() const { return mAssignedSuite; }
    // The bus and its sub-buses to suite 0 or 1, as an assignment does, but
    // the fill lists stay: a still-store input keeps its bus's stored
    // selection through its suite's changes.
    void setSuite(int suite);

    // Change tracking: while on, setAbs raises the changed flag.
    void setFillListFollow(bool on) { mFillListFollow = on; }
    bool getFillListFollow() const { return mFillListFollow.load(); }
    void markChanged() { mChanged.store(true, std::memory_order_relaxed); }
    // Reads and clears the changed flag in one step: a change made while the
    // file task polls is either seen now or kept for the next poll.
    bool takeChanged() { return mChanged.exchange(false); }

    // The text the bus's element is saved and found under.
    void setXmlIdText(const std::string& text) { mXmlIdText = text; }
    const std::string& getXmlIdText() const { return mXmlIdText; }
    // The bus's element ("AuxBus", its identifier text, "obj") under the
    // parent, with the fill lists inside.
    void save(CNVXmlNodeRef parent);
    // A missing element leaves identity lists.
    void load(CNVXmlNodeRef parent);
    void saveFillLists(CNVXmlNodeRef node);
    void loadFillLists(CNVXmlNodeRef node);
    // The key source paired with fill source 1 to 250 (0 outside).
    uint16_t getFrontFill(int source) const { return inFillRange(source) ? mFrontFill[source] : 0; }
    uint16_t getBackFill(int source) const { return inFillRange(source) ? mBackFill[source] : 0; }
    // Fill source 1 to 250 pairs with key source 1 to 250; false otherwise.
    bool setFrontFill(int source, uint16_t key);
    bool setBackFill(int source, uint16_t key);

    // One call of the bus's periodic work.
    void periodicService() { ++mServiceCount; }
    uint32_t getServiceCount() const { return mServiceCount.load(); }
    // The root's call on a change of the source aliases (operation type
    // 19): the bus has nothing to redo; only counted.
    virtual void sourceAliasChanged() { ++mSourceAliasChanges; }
    uint32_t getSourceAliasChanges() const { return mSourceAliasChanges.load(); }

    CBusLinking& getBusLink() { return mBusLink; }

    // The crosspoint: the Fill bus for the first output; the Cut bus's key
    // (100 while keyless) in video+key mode, else the 2nd Video bus.
    uint16_t getVideoInput(CSystemConfig* config) override;
    uint16_t getKeyInput(CSystemConfig* config) override;
    uint16_t getVideoSource() override { return mFillBus.getVideoSource(); }
    uint16_t getKeySource() override;
    // From another bus's link: nothing while overridden or while held when
    // the suite lets a hold inhibit linking; always false.
    bool applyLinkedSourceSet(CPISetData setData, int mode) override;

    // ---- E-MEM ----
    // Register operations over source hold, Fill, Cut, 2nd Video,
    // video+key, video processing and colour corrector, in that order. The
    // sources are not recalled while the aux bus is overridden or held, a
    // momentary selection is active or source hold (as recalled) is on; a
    // recall of another register than the last hands the Fill's and the
    // 2nd Video's sources to the linked bus.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    // The sub-buses only while neither overridden nor in a momentary
    // selection.
    void swapCurrentWithUserDefault() override;
    // Modes 0 to 4, without the 2nd Video bus; other modes do nothing.
    void workingBuffer(int mode) override;
    // "RegParam" source hold, the three buses' "obj", "RegParam" video+key,
    // video processing and corrector; a missing element loads the default.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;

    // ---- remote aux panels ----
    // The source on the Fill (primary) or on the second output's bus, on
    // the front (0), back (1) or both sides (2), front first.
    void applyRemAuxSource(uint16_t source, bool primary, int side);
    // Mode 0 the Fill's selected side, 1 the other, else both; then the
    // override holds the bus for the panel. Ignored while overridden.
    void remAuxHoldSource(uint16_t source, uint16_t panel, uint8_t primary, int mode);
    // Only the holding panel releases (true).
    bool remAuxReleaseHold(uint16_t panel);
    // Ignored while another panel's selection is active.
    void remAuxMomentarySource(uint16_t source, uint16_t panel, uint8_t primary);
    // Only the selecting panel ends it (true): back to the restore source.
    bool remAuxEndMomentary(uint16_t panel);
    void remAuxSetBusHeld(bool held);
    // The sending surface of the remote sets: 2 for suite 0, else 4.
    uint16_t remAuxSendingSurface() const;
    bool isRemoteHoldActive() const { return mRemoteHoldActive.load(); }
    bool isMomentaryActive() const { return mMomentaryActive.load(); }
    uint16_t getHoldPanel() const { return mHoldPanel.load(); }

    CEMemSublevel* getSublevel() override { return &mSublevel; }
    CEMemSublevelKfsByMap& getAuxSublevel() { return mSublevel; }
    uint16_t getSublevelType() override { return kSublevelType; }
    uint16_t getSublevelInstance() override { return uint16_t(mBusNumber); }
    // "AUX " and the bus number plus 1.
    void getLabel(std::string& label) override { label = getLevelLabel(); }
    std::string getLevelLabel() const { return "AUX " + std::to_string(mBusNumber + 1); }
    uint32_t getPairIndex() const { return mBusNumber; }
    CFrFeatureBus& getFillBus() { return mFillBus; }
    CFrFeatureBus& getCutBus() { return mCutBus; }
    CFrFeatureBus& getVideo2Bus() { return mVideo2Bus; }
    CParamBool& getUncalibratedParam() { return mUncalibrated; }
    CParamBool& getAsynchronizedParam() { return mAsynchronized; }
    CKeyerRegBool& getSourceHold() { return mSourceHold; }
    CKeyerRegBool& getVideoKeyParam() { return mIsVideoKey; }
    bool isXptOverride() const { return mIsXptOverride.get(); }
    // The bus's own hold or the suite's hold of its inputs.
    bool isBusHeld() const;
    void setKeyless(bool keyless);
    bool isKeyless() const { return mKeyless.load(); }
    uint16_t getRestoreSource() const { return mRestoreSource.load(); }
    bool isUnassigned() const { return mUnassigned; }
    CFrFeatureVideoProc& getVideoProc() { return *mVideoProc; }
    CFrFeatureRGBColorCorrector& getColorCorrector() { return *mColorCorrector; }

    // Every entry of the aux bus holds it (recursive: the owning thread's
    // nested entries count levels) for its whole run, waiting at most 50 ms;
    // an entry that does not get it is refused (reported at most once a
    // second), so that no change runs beside another. A call into a linked
    // slave gives it up meanwhile, so that two linked buses never wait on
    // each other. HAL reads take none.
    class CEntryLock {
    public:
        static constexpr int kWaitMs = 50;
        // False, reported with what becomes of the call, when the lock
        // stayed busy for the whole wait.
        bool enter(const char* outcome = "call refused");
        // Waits as long as it takes: for a file's save or load of the bus's
        // lists, which must neither run beside a change nor be dropped.
        void enterWaiting();
        void leave();
        // Gives up every level this thread holds; resume takes them back.
        int suspend();
        void resume(int depth);

    private:
        bool waitMutex();
        // Only this thread writes its own identifier: a relaxed read suffices.
        bool ownedHere() const { return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
        std::timed_mutex mMutex;
        std::atomic<std::thread::id> mOwner{};
        int mDepth = 0;
        std::atomic<bool> mRefusalReported{false};
        std::atomic<uint32_t> mLastRefusalReport{0};
    };
    class CEntryScope {
    public:
        explicit CEntryScope(CEntryLock& lock, const char* outcome = "call refused")
            : mLock(lock), mLocked(lock.enter(outcome)) {}
        struct Waiting {};
        CEntryScope(CEntryLock& lock, Waiting) : mLock(lock), mLocked(true) { lock.enterWaiting(); }
        ~CEntryScope() {
            if (mLocked) mLock.leave();
        }
        bool locked() const { return mLocked; }
        CEntryScope(const CEntryScope&) = delete;
        CEntryScope& operator=(const CEntryScope&) = delete;

    private:
        CEntryLock& mLock;
        bool mLocked;
    };
    // A call into another bus without this bus's lock.
    class CEntrySuspend {
    public:
        explicit CEntrySuspend(CEntryLock& lock) : mLock(lock), mDepth(lock.suspend()) {}
        ~CEntrySuspend() { mLock.resume(mDepth); }
        CEntrySuspend(const CEntrySuspend&) = delete;
        CEntrySuspend& operator=(const CEntrySuspend&) = delete;

    private:
        CEntryLock& mLock;
        int mDepth;
    };

    // The entry lock, for a caller that holds the bus across several calls.
    CEntryLock& entryLock() { return mEntryLock; }

private:

    using FillList = uint16_t[kNumFillSources + 1];
    // The saved name of each fill list.
    struct FillListEntry {
        const char* tag;
        FillList CFrFeatureAuxVVKBus::*list;
    };
    static const FillListEntry kFillLists[2];

    static bool inFillRange(int source) { return source >= 1 && source <= kNumFillSources; }
    static bool setFill(FillList& list, int source, uint16_t key);
    void resetFillLists();
    void suiteAssign(uint32_t suite);
    void suiteRelease();
    void bindSubBuses(int suite);
    // Whether the set's identifier is the sub-bus's (logical) identifier.
    bool addresses(const CPISetData& setData, CFrFeatureBus& bus) const;
    uint16_t setFill(CPISetData& setData);
    uint16_t setCut(CPISetData& setData);
    uint16_t setVideo2(CPISetData& setData);
    uint16_t setOwn(CPISetData& setData);
    // The sub-bus parameter's own set, handed to the link's slave first
    // when linking is active for it (under "BusLinkingMutex").
    uint16_t linkedSet(CParam& param, CPISetData& setData);
    void holdFrom(CFrFeatureBus& from, CFrFeatureBus& first, CFrFeatureBus& second);
    // Whether E-MEM leaves the sources alone.
    bool sourcesLocked() const;
    // A recalled source handed to the linked bus (mode 1, no linking mutex).
    void linkRecalled(CFrFeatureBus& bus, CParam& source, int selector);
    void linkRecalledSources(CFrFeatureBus& bus, int selector);
    // The seven register members in their order.
    template <class Op>
    void forEachRegMember(Op&& op);
    void setRemote(uint16_t pid, const CDeviceID& did, uint16_t value);
    void setRestoreSource(uint16_t source);
    // False while the aux bus feeds a DVE channel of the other suite.
    bool ownsDveChannel() const;
    static void reportBadPID(const char* bus, uint16_t pid);
    std::array<CParam*, 10> params();
    // Buses 0 to 45 register their parameters under the registration
    // identifier, the others under their own.
    const CDeviceID& paramDID() const { return mBusNumber <= 45 ? mRegistrationDID : mDID; }

    ObjMap& mRegistry;
    CParamBool mUncalibrated;
    CParamBool mAsynchronized;
    std::unique_ptr<CMeRegisterBlock> mRegisterBlock;
    // The vertical first: the horizontal one writes the phases through it.
    CParamRefVOffset mRefVerticalOffset;
    CParamRefHOffset mRefHorizontalOffset;
    std::atomic<bool> mKeyless{false};
    CKeyerRegBool mSourceHold;
    // Remote-aux state read by the source sets.
    std::atomic<uint16_t> mRestoreSource{239};
    std::atomic<bool> mMomentaryActive{false};
    std::atomic<bool> mRemoteHoldActive{false};
    std::atomic<uint16_t> mHoldPanel{0};
    std::atomic<uint16_t> mMomentaryPanel{0};
    std::atomic<uint16_t> mMomentarySource{239};
    std::atomic<uint8_t> mRemotePrimary{0};
    CEntryLock mEntryLock;
    uint32_t mBusNumber;
    CDeviceID mRegistrationDID;
    CFrFeatureBus mFillBus;
    CFrFeatureBus mVideo2Bus;
    CFrFeatureBus mCutBus;
    CKeyerRegBool mIsVideoKey;
    CParamBool mIsXptOverride;
    CParamBool mIsBusHeld;
    CParamBool mTransInProcess;
    CParamBool mBusOnAir;
    std::unique_ptr<CFrFeatureVideoProc> mVideoProc;
    std::unique_ptr<CFrFeatureRGBColorCorrector> mColorCorrector;
    CIOCMailBox* mChildren[kNumChildTiers] = {};
    std::atomic<bool> mFillListFollow{true};
    std::atomic<bool> mChanged{false};
    int mAssignedSuite = 0;
    bool mUnassigned = true;
    FillList mFrontFill;
    FillList mBackFill;
    // Child 4; its storage and level come with the IOC-ready message.
    CEMemSublevelKfsByMap mSublevel;
    std::string mXmlIdText;
    std::atomic<uint32_t> mServiceCount{0};
    std::atomic<uint32_t> mSourceAliasChanges{0};
    CBusLinking mBusLink;
};
