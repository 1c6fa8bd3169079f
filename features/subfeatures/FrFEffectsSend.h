// The effects send of a keyer or a background: sends its owner's signal to
// a DPM, either a transform engine of the frame's pool through internal
// send bus 1 to 6 (internal bus b is engine b - 1) or an external DPM
// device through one of the four external send buses that every send of
// both suites shares. It enforces the rules for taking, changing, locking
// and giving up a bus and shows its refusals on its owner's suite's panels.
//
// It shares its owner's identifier and registers its parameters in the
// owner's registry: On, Lock and both buses as feature objects (every set
// command for them reaches the send's own set operations), the signal
// selection as a parameter. It is never routed to.
//
// Threads: panel sets on the suite schedulers, register operations and
// copy/swap on the E-MEM and copy/swap threads, engine reports on the field
// task under "TEManagerMutex". The owner table of the external buses has its
// own mutex, "EfxSendBusMutex"; a claim, a change and a release run under it
// as one step, and nothing is delivered and no engine call is made while it
// is held.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <istream>
#include <ostream>

#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "frame/mainframe/api/SysManage/services/EfxSendLinks.h"
#include "features/subfeatures/FrFExtDpmInfo.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "features/subfeatures/SubFeature.h"

class CEMemPageStore;
class CPISetData;
class ObjMap;

class CFrFEffectsSend : public CFrSubFeature {
public:
    static constexpr int kNumExtDpm = 4;
    static constexpr int16_t kNumExternalBuses = 4;
    static constexpr int16_t kNumInternalBuses = 6;
    // Asks the allocation for the connection's present engine or any free one.
    static constexpr uint32_t kAnyEngine = 20;

    // links null: the resource manager facade at the time of each call.
    CFrFEffectsSend(const CDeviceID& ownerDID, CEfxSendLinks* links, ObjMap& registry);
    ~CFrFEffectsSend() override;

    // Never routed to: the frame's defaults (5 and 6 with their text).
    uint32_t deliver(CFrameMsg& msg) override { return CFrFeatureBase::deliver(msg); }
    uint32_t processMsg(CFrameMsg& msg) override { return CFrFeatureBase::processMsg(msg); }

    // ---- set commands for On, Lock and the two buses ----
    // By PID: on/off, lock/unlock, the operator's choice of internal or
    // external bus with the raw value; 0 always.
    uint16_t setAbs(CPISetData* setData) override;
    // The parameter's own rule gives the candidate (the parameter keeps its
    // value), which then goes the way of setAbs; the parameter's answer.
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;

    // ---- calls of the owner and the resource manager ----
    // 1 (the keyer's external DPM channel usage): On true and read-only;
    // other modes change nothing.
    void setUsageMode(int mode);
    // A background's engine report: engine 0 to 19, 20 for none.
    void engineReport(bool active, uint32_t engine);
    // The text on every panel of the owner's suite.
    void broadcastError(const char* text);
    // The owner's suite index (0 or 1), as the owner learns it.
    void setSuite(uint32_t suite) { mSuite.store(suite, std::memory_order_relaxed); }
    uint32_t getSuite() const { return mSuite.load(std::memory_order_relaxed); }

    // ---- register operations ----
    // Recalls obey the bus rules: On and the external bus are recalled,
    // put back quietly and then applied as the operator's would be.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;

    // "RegParam" of On, the signal selection and the external bus, then the
    // four channel records.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // "<on>\t<signal>\t<external bus>\n" and the four channel sections; read
    // without the bus rules.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    void attachRegisterParams(CEMemPageStore& pages);

    // ---- what the hardware calculation and the owners read ----
    bool isOn() const { return mOn.get(); }
    bool isLocked() const { return mLock.get(); }
    int16_t getSignal() const { return mSignal.get(); }
    int16_t getInternalBus() const { return mInternalBus.get(); }
    int16_t getExternalBus() const { return mExternalBus.get(); }
    CRGBEnableParam& getOnParam() { return mOn; }
    CParamBool& getLockParam() { return mLock; }
    CRegRangeParamTemplate<int16_t>& getSignalParam() { return mSignal; }
    CParamState& getInternalBusParam() { return mInternalBus; }
    CRegRangeParamTemplate<int16_t>& getExternalBusParam() { return mExternalBus; }
    CFrFExtDpmInfo& getExtDpm(int index) { return mExtDpm[size_t(index)]; }

    // The send that holds external bus 1 to 4 in the owner table; null for
    // none or another bus.
    static CFrFEffectsSend* externalBusOwner(int16_t bus);

private:
    struct Pair {
        bool on;
        int16_t external;
        bool operator!=(const Pair& other) const { return on != other.on || external != other.external; }
    };

    CEfxSendLinks& links() const;
    // The operator's rules; a refusal is shown once the table is free.
    void applyAbs(uint16_t pid, int16_t value);
    void turnOn();
    void turnOff();
    void setInternalClaim(bool on);
    void releaseEngine();
    void changeInternalBus(int16_t bus);
    void selectInternalBus(int16_t bus);
    void releaseInternalBus();
    void changeExternalBus(int16_t bus);
    // False after a refusal (already shown).
    bool claimExternalBus(int16_t bus);
    void releaseExternalBus();
    // Under the table's mutex.
    void releaseExternalBusLocked();
    void lock();
    void unlock();
    void refuse(const char* text) { broadcastError(text); }

    template <class P>
    uint16_t throughParam(P& param, CPISetData* setData, uint16_t (CAppObj::*operation)(CPISetData*));
    // The recall guard: the register parameters in the order given (signal
    // first, or On first), then the channel records; the recalled pair is
    // then applied.
    template <class Op>
    void guardedOp(bool signalFirst, Op&& op);
    template <class Op>
    void plainOp(Op&& op);
    Pair present() const { return Pair{mOn.get(), mExternalBus.get()}; }
    // Stores the pair back without a trace of the store (set count and
    // changed flag 0).
    void restoreQuietly(const Pair& noted);
    void applyRecalledState(const Pair& recalled);
    void recallOnExternal(int16_t bus);
    void recallOffExternal(int16_t bus);
    void recallOnInternal();
    void recallOffInternal();

    CEfxSendLinks* mLinks;
    ObjMap& mRegistry;
    // Written by the owner's suite assignment, read by any refusal.
    std::atomic<uint32_t> mSuite{0};
    CRGBEnableParam mOn;
    CParamBool mLock;
    CRegRangeParamTemplate<int16_t> mSignal;
    CParamState mInternalBus;
    CRegRangeParamTemplate<int16_t> mExternalBus;
    std::array<CFrFExtDpmInfo, kNumExtDpm> mExtDpm;
};
