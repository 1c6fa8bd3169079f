// The main ramp's auto-transition machine: nine states that decide, field
// by field, how the background transition's position moves (an auto
// transition over its rate, a cut, pause and resume, the lever arm, an
// E-MEM recall driving the position, the end of the transition). The
// shared object owns the state objects, the position, the in-process flag,
// the effective rate, the path group and the lever arm; the holder keeps
// the current state and the trace. No lock of its own: the callers hold
// the M/E's mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "transitions/TransLeverArm.h"
#include "transitions/TransitionElements.h"

class CMainAutoShared;
class ObjMap;
class ResourceMgr;

// One state. Every event answers the state to become current; the base
// ignores the events (answers itself), takes a rate and answers false to
// both queries. interpolate is the same for every state.
class CMainRampStateBase {
public:
    CMainRampStateBase(CMainAutoShared& shared, int32_t number) : mShared(shared), mNumber(number) {}
    virtual ~CMainRampStateBase() = default;
    CMainRampStateBase(const CMainRampStateBase&) = delete;
    CMainRampStateBase& operator=(const CMainRampStateBase&) = delete;

    virtual CMainRampStateBase* autoTrans(CRateRegParam&) { return this; }
    virtual CMainRampStateBase* cut() { return this; }
    virtual CMainRampStateBase* stop() { return this; }
    virtual CMainRampStateBase* finish() { return this; }
    virtual CMainRampStateBase* done() { return this; }
    virtual CMainRampStateBase* cancel() { return this; }
    virtual CMainRampStateBase* tick() { return this; }
    CMainRampStateBase* interpolate(uint8_t direct);
    virtual void setRate(CRateRegParam& rate);
    virtual bool isEOT() const { return false; }
    virtual bool isInSync() const { return false; }
    virtual void resetRamp();
    int32_t getNumber() const { return mNumber; }

protected:
    CMainAutoShared& mShared;
    const int32_t mNumber;
};

class CMainAutoShared : public CFrFeatureBase {
public:
    enum : int32_t {
        kInSync,
        kOutOfSync,
        kInProcess,
        kDelayInProcess,
        kPaused,
        kEOT,
        kDelayEOT,
        kInSyncEOT,
        kInterpolate,
        kNumStates
    };

    // Registers 4459, 4454 and 4458 in the registry under did; the lever
    // arm follows the resource manager's connections.
    CMainAutoShared(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CMainAutoShared() override;
    CMainAutoShared(const CMainAutoShared&) = delete;
    CMainAutoShared& operator=(const CMainAutoShared&) = delete;

    // "MainRampInSyncState" and the others; "??" outside 0-8.
    static const char* stateName(int32_t number);
    CMainRampStateBase* getState(int32_t number) const;

    // Switching may happen in this field for the ramp (every field when
    // there is no resource manager to ask).
    bool isSwitchingField() const;
    // Puts another answer in place of the resource manager's (null: back
    // to it); the tests' and benches' interlaced fields.
    using SwitchingQuery = bool (*)(void* context, uint32_t did);
    void setSwitchingQuery(SwitchingQuery query, void* context)
    {
        mSwitchingQuery = query;
        mSwitchingContext = context;
    }

    float getRampLevel() const { return mPosition.get(); }
    float getPosition() const { return mPosition.get(); }
    // Limit step, counted.
    void setPosition(float value) { mPosition.set(value); }
    float getLever() const { return mLeverArm.getLeverPosition(); }
    bool isLeverStarted() const { return mLeverArm.isLeverStarted(); }
    bool isLeverInside() const
    {
        const float lever = getLever();
        return lever > 0.0f && lever < 1.0f;
    }
    static bool isAtEnd(float value) { return value <= 0.0f || value >= 1.0f; }

    // Starting an auto transition (from the latched rate) or a cut: the
    // elapsed count continues from the position; the state to go to.
    CMainRampStateBase* startAuto(const CRateRegParam& rate);
    CMainRampStateBase* startCut(bool inProcess);
    // TIP false; the state 1 while the lever is inside, else 0.
    CMainRampStateBase* restByLever();

    CParamBool& getTransInProcess() { return mTransInProcess; }
    const CParamBool& getTransInProcess() const { return mTransInProcess; }
    CRateRegParam& getEffectiveRate() { return mEffectiveRate; }
    CRegIntrpParamPercent& getPositionParam() { return mPosition; }
    const CRegIntrpParamPercent& getPositionParam() const { return mPosition; }
    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CTransLeverArm& getLeverArm() { return mLeverArm; }
    const CTransLeverArm& getLeverArm() const { return mLeverArm; }

    uint32_t mElapsed = 0;
    uint16_t mTotal = 0;
    bool mInterpolatePending = false;
    uint8_t mInterpolateDirect = 0;

private:
    ResourceMgr* mResourceMgr;
    SwitchingQuery mSwitchingQuery = nullptr;
    void* mSwitchingContext = nullptr;
    ObjMap& mRegistry;
    CParamBool mTransInProcess;
    CRateRegParam mEffectiveRate;
    CKfPathGroup mPathGroup;
    CRegIntrpParamPercent mPosition;
    CTransLeverArm mLeverArm;
    std::unique_ptr<CMainRampStateBase> mStates[kNumStates];
};

// The holder in each main ramp: the current state, the recorded state and
// the monitor. Register-capable for the path group and the position (in
// that order); a recall cancels the running transition first.
class MainAutoSM : public CRegFeatureIface, public CTextStateIface {
public:
    enum State : int32_t {
        kInSync = CMainAutoShared::kInSync,
        kOutOfSync = CMainAutoShared::kOutOfSync,
        kInProcess = CMainAutoShared::kInProcess,
        kDelayInProcess = CMainAutoShared::kDelayInProcess,
        kPaused = CMainAutoShared::kPaused,
        kEOT = CMainAutoShared::kEOT,
        kDelayEOT = CMainAutoShared::kDelayEOT,
        kInSyncEOT = CMainAutoShared::kInSyncEOT,
        kInterpolate = CMainAutoShared::kInterpolate,
        kNumStates = CMainAutoShared::kNumStates
    };

    // meNumber: bits 0-3 of the M/E's identifier (the trace's M/E name).
    MainAutoSM(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, uint32_t meNumber);
    MainAutoSM(const MainAutoSM&) = delete;
    MainAutoSM& operator=(const MainAutoSM&) = delete;

    static const char* stateName(State state) { return CMainAutoShared::stateName(state); }

    // ---- events: the new state, the trace, then the lever arm's status ----
    void autoTransPressed(CRateRegParam& rate) { apply(current()->autoTrans(rate), "autoTransPressed"); }
    void cutPressed() { apply(current()->cut(), "cutPressed"); }
    void done() { apply(current()->done(), "done"); }
    void cancel() { apply(current()->cancel(), "cancel"); }
    void interpolate(uint8_t direct) { apply(current()->interpolate(direct), "interpolate"); }
    // The field's work: levers, the state's tick (not traced), the levers
    // at the top back to 0, the status.
    void tick();
    void setRate(CRateRegParam& rate) { current()->setRate(rate); }
    bool isEOT() const { return current()->isEOT(); }
    bool isInSync() const { return current()->isInSync(); }
    void resetRamp() { current()->resetRamp(); }

    // With the monitor on and a number other than the recorded one:
    // "FieldCnt: <field> <M/E> <label> : <recorded> -> <new>". The number is
    // recorded always.
    void changeState(const char* label, const CMainRampStateBase* next);
    // Makes state n current as an event would (trace and status); other
    // numbers change nothing. The tests' and the recalls' way in.
    void changeState(State next, const char* label);

    State getState() const { return State(current()->getNumber()); }
    bool isEndOfTransition() const { return isEOT(); }
    int32_t getRecordedState() const { return mRecordedState; }
    void setMonitor(bool on) { mMonitor = on; }
    bool isMonitor() const { return mMonitor; }
    CMainAutoShared& getShared() { return *mShared; }
    const CMainAutoShared& getShared() const { return *mShared; }

    // ---- register operations ("MainAutoSM") ----
    // The path group and the position take their values from the store.
    void attach(CEMemPageStore& pages);
    // The ramp moves the position itself.
    void recallFromRequest(const CEMemRecallRequest&) override {}
    void learnRegister(const CEMemLearnRequest& request) override;
    // Cancel, then the path group and the position; the levers standing at
    // the recalled position track it.
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // The path group's working buffer; the position 0.0 whatever the mode
    // (no register changes); cancel.
    void workingBuffer(int mode) override;
    // The position as "RegIntrp", then the path group's "obj".
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The position, a line feed, then the path group's section.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

private:
    CMainRampStateBase* current() const { return mCurrent.load(std::memory_order_relaxed); }
    void apply(CMainRampStateBase* next, const char* label);

    uint32_t mMENumber;
    int32_t mRecordedState = kInSync;
    bool mMonitor = false;
    std::unique_ptr<CMainAutoShared> mShared;
    TextSection mTextSection{"MainAutoSM", "", 0};
    // Read by the tallies on the panel thread.
    std::atomic<CMainRampStateBase*> mCurrent;
};
