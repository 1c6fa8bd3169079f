// A crosspoint bus: which source one bus of the switcher shows. It has a
// front and a back source (logical source numbers of its suite) and a flag
// that selects the back one. Backgrounds own one each (CFrFeatureBkgdBus),
// aux buses three (fill, cut, second video).
//
// On the way from a panel set to the stored source the bus waits for a
// field in which switching is allowed, refuses a re-entry loop between
// M/Es (background buses), routes a source whose aspect differs from the
// system's through a converter of the suite, lets an aux bus that feeds an
// output change as a transition, hands linked changes to its slave bus and
// tells machine control when the bus that controls machines changes source.
// The hardware side reads the near source through the crosspoint interface.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/PIDs.h"
#include "emem/RegIfaces.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamTemplates.h"
#include "config/XptBus.h"
#include "nv/NVTextFile.h"
#include "nv/PISetData.h"
#include "suite/BusLinking.h"

class CBusSetListener;
class CEMemSublevel;
class CMutex;
class CSuiteProfile;
class ObjMap;
class CArcChannel;
class CpiEventData;

// Bus events.
enum eBusEventID : uint16_t {
    kEIDClearWorkingBuffer = 16,
    kEIDBusMachineSelect = 63,
    kEIDBusSourceSelect = 126,
};

// The page-stored source parameter of a bus side (UInt16, 1 to 250),
// counted in the E-MEM memory statistics.
class CBusSourceParam : public CRegParamTemplate<uint16_t> {
public:
    CBusSourceParam(uint16_t pid, uint16_t def);
};

// The owner of sub-buses (an aux bus): it may refuse their source-select
// events (under override, or while its DVE channel belongs to the other
// suite), and it keeps the transition mark they set.
class CSubBusOwner {
public:
    virtual ~CSubBusOwner() = default;
    virtual bool allowsSourceSelect() = 0;
    virtual void setTransInProcess(bool on) = 0;
};

class CFrFeatureBus : public CFrFeatureBase, public CXptBus, public CRegFeatureIface, public CTextStateIface {
public:
    using CFrFeatureBase::mDID;

    // The clear mode the bus takes from event 16 (source memories).
    static constexpr uint8_t kClearWBSrcMem = 4;
    // The answer to a refused source change.
    static constexpr uint16_t kRefused = 7;
    // Bus number and side of a bus that is no aux sub-bus.
    static constexpr uint32_t kNoAuxBus = 49;
    static constexpr uint32_t kNoAuxSide = 3;
    // M/E index of a bus that is no background bus.
    static constexpr uint32_t kNoME = 5;
    // How long a store waits for its mutex (ms); it goes on without it.
    static constexpr DWORD kStoreWaitMs = 50;

    // registry: the owner's; the bus registers its parameters and itself
    // (for events) in it. owner: the feature whose setAbs takes the panel
    // sets of the bus's parameters.
    CFrFeatureBus(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CFrFeatureBase* owner, int suite);
    ~CFrFeatureBus() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Register, set parameter (through the registry), parameter lookup,
    // suite field; anything else "un-supported optype." and 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // A panel set: applied when the current field allows switching, else
    // queued for a later field and answered 0.
    uint16_t setAbs(CPISetData* setData) override;
    // Nothing, answering 0.
    uint16_t setRel(CPISetData*) override { return 0; }
    uint16_t setDetent(CPISetData*) override { return 0; }
    uint16_t setToFactoryDefault(CPISetData*) override { return 0; }
    uint16_t setToggle(CPISetData*) override { return 0; }
    // Events 16, 63 and 126 addressed to the bus.
    void enjoyEvent(CpiEventData* eventData) override;

    // A store without the panel rules: no field timing, re-entry check or
    // bookkeeping; the selected-side test uses pid.
    virtual uint16_t applyUncheckedSet(CPISetData setData, uint16_t pid);
    virtual void notifyListener(const CPISetData&) {}
    virtual void activeSideHook(const CPISetData&) {}
    // The set at once, by its PID (override, hold, front, back); 7 for a
    // refused source change.
    virtual uint16_t applySet(CPISetData* setData);
    // The final store of a side's source: 0 and above 250 change nothing
    // and answer 0.
    virtual uint16_t setSourceParam(CPISetData* setData);

    // ---- the crosspoint ----
    uint16_t getVideoInput(CSystemConfig* config) override;
    uint16_t getKeyInput(CSystemConfig* config) override;
    uint16_t getVideoSource() override { return getNearSource(); }
    uint16_t getKeySource() override { return getNearSource(); }
    // From the master bus of a link: refused while overridden, while held
    // (when the suite says a hold inhibits linking) and while this bus is
    // already in the thread's link chain.
    bool applyLinkedSourceSet(CPISetData setData, int mode) override;

    // ---- E-MEM: the front and then the back source ----
    // Nothing while overridden or held. On a background bus a recalled side
    // that the re-entry rules refuse is put back (the other side is still
    // recalled), and machine control follows the front.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    // Code 1 hands over the sublevel that serves the bus; no checks.
    void learnRegister(const CEMemLearnRequest& request) override;
    // As recallFromRequest; an allowed side of a background bus is also
    // handed to the slave of its link (mode 1).
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    // Blocked only by the override (a held bus exchanges); re-entry checks
    // on a background bus, no link and no machine control.
    void swapCurrentWithUserDefault() override;
    // The sources are not cleared.
    void workingBuffer(int) override {}
    // "RegParam" of the front and then the back source for gRegisterTarget.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // "front\tback\n" through gRegStreamContext.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;
    CEMemSublevel* getSublevel() const { return mpSublevel.load(); }
    // Asked before a source-select event is applied and told of the
    // transition mark; none by default.
    void setSubBusOwner(CSubBusOwner* owner) { mpSubBusOwner = owner; }

    // ---- operations other features call ----
    bool isXptOverride() const { return mIsXptOverride.get(); }
    // The bus's hold, or the suite's hold of its inputs.
    bool isHeld() const;
    bool isOnAir() const { return mBusOnAir.get(); }
    void setOnAir(bool on) { mBusOnAir.set(on); }
    void setBackSourceSelected(bool on) { mBackSourceSelected.set(on); }
    void setXptOverride(bool on) { mIsXptOverride.set(on); }
    void setBusHeld(bool on) { mIsBusHeld.set(on); }
    CParamBool& getBackSelectedParam() { return mBackSourceSelected; }
    CParamBool& getXptOverrideParam() { return mIsXptOverride; }
    CParamBool& getBusHeldParam() { return mIsBusHeld; }
    CBusSourceParam& getFrontSourceParam() { return mSourceFront; }
    CBusSourceParam& getBackSourceParam() { return mSourceBack; }
    CParamBool& getUncalibratedParam() { return mIsBusUncalibrated; }
    CParamBool& getAsynchronizedParam() { return mIsBusAsynchronized; }
    uint16_t getFrontSource() const { return mSourceFront.get(); }
    uint16_t getBackSource() const { return mSourceBack.get(); }
    bool isBackSourceSelected() const { return mBackSourceSelected.get(); }
    // The physical source of the selected side. A value outside 1 to 250 is
    // reported (once per value while it stays) and read as 1.
    uint16_t getNearSource();
    // Internal selection: the re-entry check (background buses), the link
    // (mode 1, unless noLink), then the store (raw: unchanged and counted;
    // else within 1 to 250, not counted); no mutex, no bookkeeping. An
    // exchange with the other bus of the pair takes sources the pair already
    // shows: it skips the re-entry check, so that both sides change or none.
    void selectFrontSource(uint16_t source, bool raw, bool noLink, bool exchange = false);
    void selectBackSource(uint16_t source, bool raw, bool noLink, bool exchange = false);
    // The source last stored by applySet back into its side (none: 0).
    void restoreLastFrontSource();
    void restoreLastBackSource();
    uint16_t getLastFrontSource() const { return mLastFrontSource.load(std::memory_order_relaxed); }
    uint16_t getLastBackSource() const { return mLastBackSource.load(std::memory_order_relaxed); }
    void setLastFrontSource(uint16_t source) { mLastFrontSource.store(source, std::memory_order_relaxed); }
    void setLastBackSource(uint16_t source) { mLastBackSource.store(source, std::memory_order_relaxed); }
    // After a front change from oldFront: a physical change makes a bus that
    // machine control serves the active one and selects the machine.
    void machineControlFollowUp(uint16_t oldFront);
    // The suite whose profile (converters, transitions, re-entry rule) the
    // bus uses; unbinding hands a held converter back to that profile.
    void bindSuiteProfile(int suite);
    void unbindSuiteProfile();
    CSuiteProfile* getSuiteProfile() const { return mpSuiteProfile.load(); }
    CArcChannel* getHeldConverter() const { return mpHeldConverter.load(); }
    void rebindAliasSuite(int suite) { setSourceAliasSuite(suite); }
    // kPIDTransInProcess of the owner (an aux bus), when it has one.
    void setOwnerTransInProcess(bool on);
    void dumpBus();

    bool isBkgdBus() const { return mIsBkgdBus; }
    uint32_t getMEIndex() const { return mMEIndex; }
    uint32_t getAuxBusNumber() const { return mAuxBusNumber; }
    uint32_t getAuxBusSide() const { return mAuxBusSide; }
    bool feedsMappedOutput() const { return mFeedsMappedOutput.load(std::memory_order_relaxed); }
    uint16_t getTransitionType() const { return mTransitionType.load(std::memory_order_relaxed); }
    CBusLinking& getLinkPolicy() { return mLinkPolicy; }
    ObjMap& getObjMap() { return mObjMap; }

protected:
    // The mutex of an unlinked store.
    virtual CMutex& storeMutex();

private:
    CBusSourceParam& sideParam(uint16_t pid) { return pid == kPIDBusSourceFront ? mSourceFront : mSourceBack; }
    // Whether the change of a side from old to new (logical) may be made.
    bool reentryAllowed(uint16_t oldSource, uint16_t newSource);
    // The linked set and the slave for a set of this bus; false when
    // nothing is to be handed on.
    bool linkedSetFor(const CPISetData& setData, CPISetData& linked, CXptBus*& slave) const;
    void handToSlave(CXptBus* slave, const CPISetData& linked, int mode);
    uint16_t guardedStore(CPISetData& setData, bool selectedSide);
    bool needsConversion(uint16_t source) const;
    bool selectSideStore(uint16_t pid, uint16_t source, bool raw, bool noLink, bool exchange);
    // After an E-MEM change of a background bus: a refused side goes back
    // to its old value (answer false).
    bool keepOrRestore(CBusSourceParam& side, uint16_t old);
    void linkRecalledSide(uint16_t pid, uint16_t source);
    void registerParams(CFrFeatureBase* owner);

    ObjMap& mObjMap;
    CBusLinking mLinkPolicy;
    bool mIsBkgdBus;
    CBusSourceParam mSourceFront;
    CBusSourceParam mSourceBack;
    std::atomic<uint16_t> mLastFrontSource{0};
    std::atomic<uint16_t> mLastBackSource{0};
    uint32_t mMEIndex;
    CParamBool mIsXptOverride;
    CParamBool mIsBusHeld;
    CParamBool mBusOnAir;
    CParamBool mBackSourceSelected;
    CParamBool mIsBusUncalibrated;
    CParamBool mIsBusAsynchronized;
    std::atomic<CSuiteProfile*> mpSuiteProfile{nullptr};
    // Written by the sets of the scheduler and of the field task (delayed
    // sets); a handle the allocator's pool no longer has counts as none.
    std::atomic<CArcChannel*> mpHeldConverter{nullptr};
    std::atomic<bool> mFeedsMappedOutput{false};
    std::atomic<uint16_t> mTransitionType{0};
    uint32_t mAuxBusNumber;
    uint32_t mAuxBusSide;
    CFrFeatureBase* mpOwner;
    std::atomic<CEMemSublevel*> mpSublevel{nullptr};
    CSubBusOwner* mpSubBusOwner = nullptr;
    // The last bad near source reported, plus one (0: none).
    std::atomic<uint32_t> mReportedBadNear{0};
};

// A background's bus: its stores take "mSourceRulesMutex", and the sets
// of its selected side go to the M/E's source-rules listener, then to its
// key-drop listener.
class CFrFeatureBkgdBus final : public CFrFeatureBus {
public:
    CFrFeatureBkgdBus(const CDeviceID& did, const CFrameID& fid, CBusSetListener* listener, ObjMap& registry,
                      CFrFeatureBase* owner, int suite);

    void notifyListener(const CPISetData& setData) override;
    void activeSideHook(const CPISetData& setData) override { notifyListener(setData); }
    void setListener(CBusSetListener* listener) { mpListener.store(listener); }
    void setKeyDropListener(CBusSetListener* listener) { mpKeyDropListener.store(listener); }

protected:
    CMutex& storeMutex() override;

private:
    std::atomic<CBusSetListener*> mpListener;
    std::atomic<CBusSetListener*> mpKeyDropListener{nullptr};
};
