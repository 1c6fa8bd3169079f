// The effects send and its external DPM channel records: the operator's
// transitions through setAbs and the other set commands, the external-bus
// owner table across sends and threads, engine reports, the E-MEM recall
// rules, register XML, copy/swap text, and a panel set through a keyer's
// registry in a built tree.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFExtDpmInfo.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVTextFile.h"
#include "nv/PISetData.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Keyer 2 of M/E 1 and background 1 of M/E 3 (another suite's bank).
const CDeviceID kKeyerDID(kDIDMEKeyer, 1, 2, 0);
const CDeviceID kBkgdDID(kDIDMEBkgd, 3, 1, 0);
// The register that the recall tests fill by hand and then recall from.
const CEMemReg kReg5{5, 0};

// These texts are compared whole, so a change of wording, case or full stop in the send makes the
// tests fail.
constexpr const char* kTurnOffFirst = "Turn off efx send before changing channel.";
constexpr const char* kUnlockFirst = "Unlock before changing channels";
constexpr const char* kIllegal = "Illegal Dpm Channel requested.";
constexpr const char* kNotAvailable = "Dpm Channel not available.";
constexpr const char* kNoResource = "No Resource to Lock";
constexpr const char* kLockedDpm = "E-MEM can't change locked DPM channel";
constexpr const char* kLockedTE = "E-MEM can't change locked TE channel";

// Records the engine calls as "req <engine>;", "rel;", "lock <0|1>;" and
// the delivered texts with their message fields.
class RecordingLinks : public CEfxSendLinks {
public:
    void requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) override
    {
        // The thread test gives all its sends this one object, so each recorded call takes the
        // mutex before it touches the strings.
        std::lock_guard<std::mutex> lock(mMutex);
        // Engines count from 0 and internal buses from 1, so bus 3 shows as "req 2;". Engine 20
        // means any engine.
        mCalls += "req " + std::to_string(engine) + ";";
        mLastController = controller.getIDValue();
        mLastValue = value;
    }
    void queueRelease(CDeviceID controller, uint32_t value) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls += "rel;";
        mLastController = controller.getIDValue();
        mLastValue = value;
    }
    uint32_t setTELock(bool lock, CDeviceID controller) override
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mCalls += std::string("lock ") + (lock ? "1" : "0") + ";";
        mLastController = controller.getIDValue();
        // 0 grants the lock and another number refuses it; tests change mLockResult to play a
        // refusal.
        return mLockResult;
    }
    uint32_t deliver(CFrameMsg& msg) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTexts.push_back(msg.mText);
        // Keeps a copy of the whole message so that its address and argument fields can be checked
        // after the call.
        mLast = msg;
        return mDeliverResult;
    }
    // Takes no mutex, so it may be called only while no other thread uses the object. Tests call
    // it after their setup so that only the step under test is recorded.
    void clear()
    {
        mCalls.clear();
        mTexts.clear();
    }

    std::mutex mMutex;
    std::string mCalls;
    std::vector<std::string> mTexts;
    CFrameMsg mLast;
    uint32_t mLastController = 0;
    // Starts at a value the tests do not expect, so finding 0 later proves that a call has written
    // it.
    uint32_t mLastValue = 99;
    uint32_t mLockResult = 0;
    uint32_t mDeliverResult = kIOCSuccess;
};

CPISetData setData(uint16_t pid, const CDeviceID& did, uint32_t command, int16_t value)
{
    CPISetData data(pid, did.getIDValue(), command, true);
    // On and lock are bool parameters and the others 16-bit numbers; the payload has to match the
    // type, and a nonzero value means true.
    if (pid == kPIDEfxSendOn || pid == kPIDEfxSendLockOn) {
        data.setBool(value != 0);
    } else {
        data.setInt16(value);
    }
    return data;
}

uint16_t setAbs(CFrFEffectsSend& send, uint16_t pid, int16_t value)
{
    CPISetData data = setData(pid, send.getDID(), kSetCmdAbs, value);
    // Goes straight to the send, as the operator's absolute set does, and so through the rules.
    // Setting a parameter object directly skips the rules and the owner table.
    return send.setAbs(&data);
}

// What an operator can see of a send. Between bus changes at most one of the two bus numbers is
// nonzero; 0 means no bus of that kind.
struct State {
    bool on;
    bool locked;
    int16_t internal;
    int16_t external;
};

void expectState(CFrFEffectsSend& send, const State& state, const std::string& where)
{
    EXPECT_EQ(send.isOn(), state.on) << where;
    EXPECT_EQ(send.isLocked(), state.locked) << where;
    EXPECT_EQ(send.getInternalBus(), state.internal) << where;
    EXPECT_EQ(send.getExternalBus(), state.external) << where;
}

class EffectsSendTest : public ::testing::Test {
protected:
    std::unique_ptr<CFrFEffectsSend> make(const CDeviceID& did)
    {
        auto send = std::make_unique<CFrFEffectsSend>(did, &mLinks, mRegistry);
        // Each send gets a page store of its own, so sends do not share register values. The
        // fixture holds the stores by pointer, so their addresses stay the same when the vector
        // grows, and they outlive the sends, which tests hold as locals.
        send->attachRegisterParams(*mPages.emplace_back(std::make_unique<CEMemPageStore>()));
        return send;
    }

    // The present states the tables start from; each leaves the log clear.
    // Holding external bus x, on.
    static void onExternal(CFrFEffectsSend& s, int16_t x) { setAbs(s, kPIDEfxSendExternalBus, x); }
    static void offExternal(CFrFEffectsSend& s, int16_t x)
    {
        onExternal(s, x);
        // Switching off keeps the external bus and its claim, so the send is now an idle owner.
        setAbs(s, kPIDEfxSendOn, 0);
    }
    // A background's send given engine b - 1, on.
    static void onInternal(CFrFEffectsSend& s, int16_t b) { s.engineReport(true, uint32_t(b - 1)); }
    static void offInternal(CFrFEffectsSend& s, int16_t b)
    {
        onInternal(s, b);
        setAbs(s, kPIDEfxSendOn, 0);
    }
    // The send must already hold a bus: with none, the lock is refused and a text is shown.
    static void locked(CFrFEffectsSend& s) { setAbs(s, kPIDEfxSendLockOn, 1); }

    // The state, the engine calls and the one text shown (null: none).
    void expectOutcome(CFrFEffectsSend& send, const State& after, const char* calls, const char* text,
                       const std::string& name)
    {
        expectState(send, after, name);
        // The calls are compared as one string, so their order counts as well: "rel;req 20;" is a
        // release followed by a request.
        EXPECT_EQ(mLinks.mCalls, calls) << name;
        if (text) {
            ASSERT_EQ(mLinks.mTexts.size(), 1u) << name;
            EXPECT_EQ(mLinks.mTexts[0], text) << name;
        } else {
            // The text is read only when the check fails, and then there is at least one to show.
            EXPECT_TRUE(mLinks.mTexts.empty()) << name << ": " << mLinks.mTexts[0];
        }
    }

    // The sends are given a pointer to this object and must be gone before it; being locals of the
    // tests, they are.
    RecordingLinks mLinks;
    ObjMap mRegistry;
    std::vector<std::unique_ptr<CEMemPageStore>> mPages;
};

// ---- the channel records ----

TEST_F(EffectsSendTest, ExtDpmRecordsHoldTwoWrappingValues)
{
    auto send = make(kKeyerDID);
    for (int n = 0; n < CFrFEffectsSend::kNumExtDpm; ++n) {
        CFrFExtDpmInfo& info = send->getExtDpm(n);
        EXPECT_EQ(info.getDID(), CDeviceID::makeEfxSendID(kKeyerDID, uint32_t(n + 1)));
        // The record's number, counted from 1, sits in bits 8 to 11 of its identifier.
        EXPECT_EQ((info.getDID().getIDValue() >> 8) & 0xFu, uint32_t(n + 1));
        EXPECT_EQ(info.getDevice().get(), 0);
        EXPECT_EQ(info.getChannel().get(), 8);
        // Both in the owner's registry as parameters of their own.
        EXPECT_EQ(mRegistry.find(kPIDEfxSendExternalDPMChannel, info.getDID().getIDValue(), 0),
                  static_cast<CAppObj*>(&info.getChannel()));
    }
    EXPECT_EQ(CDeviceID::makeEfxSendID(kBkgdDID, 1).getIDValue() >> 24, uint32_t(kDIDMEBkgdEfxSend));
    // An M/E itself has no effects send, so its identifier gives 0 and not a made-up one.
    EXPECT_EQ(CDeviceID::makeEfxSendID(CDeviceID(kDIDME, 1, 0, 0), 1).getIDValue(), 0u);

    CFrFExtDpmInfo& info = send->getExtDpm(0);
    // Both wrap; from the minimum a value above the maximum stays at the
    // maximum (the 16-bit wrap rule).
    info.getChannel().set(9);
    EXPECT_EQ(info.getChannel().get(), 0);
    // The device goes from 0 to 1 only. The same 2 gives two results: from the minimum 0 it stops
    // at 1, and from 1 it wraps to 0.
    info.getDevice().set(2);
    EXPECT_EQ(info.getDevice().get(), 1);
    info.getDevice().set(2);
    EXPECT_EQ(info.getDevice().get(), 0);

    // An event recall leaves a changed channel; a register recall takes it.
    info.getChannel().setRegisterValue(kReg5, 3);
    info.getChannel().set(5);
    CEMemRecallRequest request;
    request.mSource = kReg5;
    info.recallFromRequest(request);
    EXPECT_EQ(info.getChannel().get(), 5);
    info.recallRegister(kReg5);
    EXPECT_EQ(info.getChannel().get(), 3);

    // Never routed to.
    testsupport::StdoutCapture out;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeRegister;
    // The two entry points refuse with different codes, so a caller can tell which one turned the
    // message down.
    EXPECT_EQ(info.deliver(msg), uint32_t(kIOCDeliverOpNotSupported));
    EXPECT_EQ(info.processMsg(msg), uint32_t(kIOCProcessMsgOpNotSupported));
    EXPECT_NE(out.text().find("CFrFExtDpmInfo::deliver() called with no defined ops"), std::string::npos);
}

TEST_F(EffectsSendTest, ExtDpmTextAndLoadCheck)
{
    teregtest::LiveStream live;
    auto send = make(kKeyerDID);
    CFrFExtDpmInfo& info = send->getExtDpm(1);
    std::ostringstream text;
    info.writeText(text);
    EXPECT_EQ(text.str(), "0\t8\n");

    testsupport::StdoutCapture out;
    // The device 1 is legal. Channel 12 is above the maximum of 8 and is replaced by the default,
    // where set() would have wrapped it; the read still succeeds and counts no set.
    std::istringstream in("1\t12\n");
    EXPECT_TRUE(info.readText(in));
    EXPECT_EQ(info.getDevice().get(), 1);
    EXPECT_EQ(info.getChannel().get(), 8) << "out of range: the factory default";
    EXPECT_EQ(info.getChannel().getSetCount(), 0u);
    EXPECT_NE(out.text().find("Outranger"), std::string::npos);
}

// ---- the operator's transitions ----

struct SetRow {
    const char* name;
    std::function<void(CFrFEffectsSend&)> setup;
    uint16_t pid;
    int16_t value;
    State after;
    const char* calls;
    const char* text;  // null: none shown
};

TEST_F(EffectsSendTest, OperatorTransitionsThroughSetAbs)
{
    // A send asked for an internal bus does not take it at once: bus 4 asks for engine 3 and the
    // state stays off until a report comes. Leaving an external bus is immediate, so "internal
    // from external" ends with no bus at all. An illegal external bus first gives up the old one
    // and is then refused, which is why 7 on internal bus 3 gives "rel;" as well as the text.
    const std::vector<SetRow> rows = {
        {"on: external bus", [](auto& s) { offExternal(s, 2); }, kPIDEfxSendOn, 1, {true, false, 0, 2}, "", nullptr},
        {"on: no bus asks any engine", [](auto&) {}, kPIDEfxSendOn, 1, {false, false, 0, 0}, "req 20;", nullptr},
        {"on: internal bus 3 asks engine 2", [](auto& s) { offInternal(s, 3); }, kPIDEfxSendOn, 1,
         {false, false, 3, 0}, "req 2;", nullptr},
        {"off: internal bus released, kept", [](auto& s) { onInternal(s, 3); }, kPIDEfxSendOn, 0,
         {false, false, 3, 0}, "rel;", nullptr},
        {"off: external bus stays", [](auto& s) { onExternal(s, 2); }, kPIDEfxSendOn, 0, {false, false, 0, 2}, "",
         nullptr},
        {"external from internal", [](auto& s) { offInternal(s, 3); }, kPIDEfxSendExternalBus, 2,
         {true, false, 0, 2}, "rel;", nullptr},
        {"external from external", [](auto& s) { offExternal(s, 1); }, kPIDEfxSendExternalBus, 2,
         {true, false, 0, 2}, "", nullptr},
        {"the held external bus again switches on", [](auto& s) { offExternal(s, 2); }, kPIDEfxSendExternalBus, 2,
         {true, false, 0, 2}, "", nullptr},
        {"internal bus again asks again", [](auto& s) { offInternal(s, 3); }, kPIDEfxSendInternalBus, 3,
         {false, false, 3, 0}, "req 2;", nullptr},
        {"internal from external", [](auto& s) { offExternal(s, 1); }, kPIDEfxSendInternalBus, 4,
         {false, false, 0, 0}, "req 3;", nullptr},
        {"internal 0 releases", [](auto& s) { offInternal(s, 3); }, kPIDEfxSendInternalBus, 0, {false, false, 0, 0},
         "rel;req 20;", nullptr},
        {"internal 9 asks any", [](auto&) {}, kPIDEfxSendInternalBus, 9, {false, false, 0, 0}, "req 20;", nullptr},
        {"internal -1 asks any", [](auto&) {}, kPIDEfxSendInternalBus, -1, {false, false, 0, 0}, "req 20;", nullptr},
        {"on: same internal bus", [](auto& s) { onInternal(s, 3); }, kPIDEfxSendInternalBus, 3, {true, false, 3, 0},
         "", nullptr},
        {"on: other internal bus", [](auto& s) { onInternal(s, 3); }, kPIDEfxSendInternalBus, 4,
         {true, false, 3, 0}, "", kTurnOffFirst},
        {"on: same external bus", [](auto& s) { onExternal(s, 1); }, kPIDEfxSendExternalBus, 1, {true, false, 0, 1},
         "", nullptr},
        {"on: other external bus", [](auto& s) { onExternal(s, 1); }, kPIDEfxSendExternalBus, 2,
         {true, false, 0, 1}, "", kTurnOffFirst},
        {"locked: other external bus", [](auto& s) { offExternal(s, 1); locked(s); }, kPIDEfxSendExternalBus, 2,
         {false, true, 0, 1}, "", kUnlockFirst},
        {"locked: same external bus", [](auto& s) { offExternal(s, 1); locked(s); }, kPIDEfxSendExternalBus, 1,
         {false, true, 0, 1}, "", nullptr},
        {"locked external: an internal bus", [](auto& s) { offExternal(s, 1); locked(s); }, kPIDEfxSendInternalBus,
         0, {false, true, 0, 1}, "", kUnlockFirst},
        {"locked internal: same internal bus", [](auto& s) { offInternal(s, 3); locked(s); },
         kPIDEfxSendInternalBus, 3, {false, true, 3, 0}, "", nullptr},
        {"locked internal: an external bus", [](auto& s) { offInternal(s, 3); locked(s); },
         kPIDEfxSendExternalBus, 3, {false, true, 3, 0}, "", kUnlockFirst},
        {"external 0 gives up, then refuses", [](auto& s) { offExternal(s, 1); }, kPIDEfxSendExternalBus, 0,
         {false, false, 0, 0}, "", kIllegal},
        {"external 7 releases the engine, then refuses", [](auto& s) { offInternal(s, 3); },
         kPIDEfxSendExternalBus, 7, {false, false, 0, 0}, "rel;", kIllegal},
        {"external -1", [](auto&) {}, kPIDEfxSendExternalBus, -1, {false, false, 0, 0}, "", kIllegal},
        {"external 9", [](auto&) {}, kPIDEfxSendExternalBus, 9, {false, false, 0, 0}, "", kIllegal},
        {"lock: internal bus", [](auto& s) { offInternal(s, 3); }, kPIDEfxSendLockOn, 1, {false, true, 3, 0},
         "lock 1;", nullptr},
        {"lock: external bus", [](auto& s) { offExternal(s, 1); }, kPIDEfxSendLockOn, 1, {false, true, 0, 1}, "",
         nullptr},
        {"lock: no bus", [](auto&) {}, kPIDEfxSendLockOn, 1, {false, false, 0, 0}, "", kNoResource},
        {"unlock: internal bus", [](auto& s) { offInternal(s, 3); locked(s); }, kPIDEfxSendLockOn, 0,
         {false, false, 3, 0}, "lock 0;", nullptr},
        {"unlock: external bus", [](auto& s) { offExternal(s, 2); locked(s); }, kPIDEfxSendLockOn, 0,
         {false, false, 0, 2}, "", nullptr},
        {"other PID: nothing", [](auto& s) { offExternal(s, 2); }, kPIDEfxSendVVorVK, 1, {false, false, 0, 2}, "",
         nullptr},
    };
    for (const SetRow& row : rows) {
        // A new send for each row; the one before is destroyed at the end of its turn and its
        // claim goes with it. The owner table is shared by all sends, so a claim left behind would
        // disturb the next row.
        auto send = make(kBkgdDID);
        row.setup(*send);
        // Drops the calls and texts that the setup itself caused.
        mLinks.clear();
        EXPECT_EQ(setAbs(*send, row.pid, row.value), 0) << row.name;
        expectOutcome(*send, row.after, row.calls, row.text, row.name);
        // The state alone would not show a bus number held without a claim, so the table is asked
        // too.
        if (row.after.external != 0) {
            EXPECT_EQ(CFrFEffectsSend::externalBusOwner(row.after.external), send.get()) << row.name;
        }
    }
}

TEST_F(EffectsSendTest, RefusedEngineLockIsSilentAndRequestsNameTheOwner)
{
    auto send = make(kBkgdDID);
    offInternal(*send, 2);
    mLinks.clear();
    // A refused engine lock leaves the send unlocked and shows nothing, unlike locking with no
    // bus, which shows a text.
    mLinks.mLockResult = 3;
    setAbs(*send, kPIDEfxSendLockOn, 1);
    EXPECT_FALSE(send->isLocked());
    EXPECT_EQ(mLinks.mCalls, "lock 1;");
    EXPECT_TRUE(mLinks.mTexts.empty());
    // Engine calls name the background or keyer that owns the send as the controller.
    EXPECT_EQ(mLinks.mLastController, kBkgdDID.getIDValue());

    setAbs(*send, kPIDEfxSendOn, 1);
    EXPECT_EQ(mLinks.mLastController, kBkgdDID.getIDValue());
    EXPECT_EQ(mLinks.mLastValue, 0u);

    // A keyer's send gets no reports: asked for a bus it keeps bus 0.
    auto keyer = make(kKeyerDID);
    // The request goes out under the keyer's name, but the bus number changes only through a
    // report.
    setAbs(*keyer, kPIDEfxSendInternalBus, 3);
    EXPECT_EQ(keyer->getInternalBus(), 0);
    EXPECT_EQ(mLinks.mLastController, kKeyerDID.getIDValue());
}

TEST_F(EffectsSendTest, OtherSetCommandsGoThroughTheParameterIntoSetAbs)
{
    auto send = make(kBkgdDID);
    offExternal(*send, 2);
    mLinks.clear();
    // Relative: the parameter's wrap gives the candidate, which is claimed.
    CPISetData up = setData(kPIDEfxSendExternalBus, kBkgdDID, kSetCmdRel, 1);
    EXPECT_EQ(send->setRel(&up), 0);
    expectState(*send, {true, false, 0, 3}, "rel +1");
    EXPECT_EQ(CFrFEffectsSend::externalBusOwner(2), nullptr);

    // Factory default of the external bus: choosing bus 0.
    setAbs(*send, kPIDEfxSendOn, 0);
    mLinks.clear();
    CPISetData reset = setData(kPIDEfxSendExternalBus, kBkgdDID, kSetCmdFactoryDefault, 0);
    send->setToFactoryDefault(&reset);
    expectState(*send, {false, false, 0, 0}, "factory default");
    ASSERT_EQ(mLinks.mTexts.size(), 1u);
    EXPECT_EQ(mLinks.mTexts[0], kIllegal);

    // Relative below 0 wraps to 6: engine 5; detent is the default 0: any.
    mLinks.clear();
    // The parameter is at 0, so -1 wraps to its maximum of 6, and bus 6 asks for engine 5. Only
    // the request is made; the parameter is not moved to the candidate.
    CPISetData down = setData(kPIDEfxSendInternalBus, kBkgdDID, kSetCmdRel, -1);
    send->setRel(&down);
    EXPECT_EQ(mLinks.mCalls, "req 5;");
    EXPECT_EQ(send->getInternalBus(), 0) << "the parameter keeps its value";
    mLinks.clear();
    // The internal bus's detent is 0, which as a bus choice means any engine.
    CPISetData detent = setData(kPIDEfxSendInternalBus, kBkgdDID, kSetCmdDetent, 0);
    send->setDetent(&detent);
    EXPECT_EQ(mLinks.mCalls, "req 20;");

    // Toggle of On changes nothing.
    mLinks.clear();
    CPISetData toggle = setData(kPIDEfxSendOn, kBkgdDID, kSetCmdToggle, 0);
    {
        // Catches whatever the toggle prints, to keep it out of the test's output.
        testsupport::StdoutCapture out;
        send->setToggle(&toggle);
    }
    EXPECT_FALSE(send->isOn());
    EXPECT_EQ(mLinks.mCalls, "");
    EXPECT_TRUE(mLinks.mTexts.empty());
}

TEST_F(EffectsSendTest, ReadOnlyOnStillSwitchesOffBySetAbs)
{
    auto send = make(kKeyerDID);
    send->setUsageMode(0);
    EXPECT_FALSE(send->isOn());
    // Usage mode 1 switches On to true and makes the parameter read-only. The other four set
    // commands then leave it alone, but an absolute set still switches it off.
    send->setUsageMode(1);
    EXPECT_TRUE(send->isOn());
    EXPECT_NE(send->getOnParam().isReadOnly(), 0u);
    using Op = uint16_t (CFrFEffectsSend::*)(CPISetData*);
    // The four functions share one signature, so they can be run in a loop through a member
    // pointer.
    for (Op op : {static_cast<Op>(&CFrFEffectsSend::setRel), static_cast<Op>(&CFrFEffectsSend::setDetent),
                  static_cast<Op>(&CFrFEffectsSend::setToFactoryDefault),
                  static_cast<Op>(&CFrFEffectsSend::setToggle)}) {
        testsupport::StdoutCapture out;
        CPISetData data = setData(kPIDEfxSendOn, kKeyerDID, kSetCmdRel, 0);
        (send.get()->*op)(&data);
        EXPECT_TRUE(send->isOn());
    }
    setAbs(*send, kPIDEfxSendOn, 0);
    EXPECT_FALSE(send->isOn());
}

// ---- the owner table ----

TEST_F(EffectsSendTest, TakingAnIdleOwnersBusAndRefusalsAcrossBanks)
{
    auto keyer = make(kKeyerDID);
    auto bkgd = make(kBkgdDID);
    offExternal(*keyer, 2);
    locked(*keyer);
    // Locking and unlocking again must leave the bus claimed but free to take: off and unlocked is
    // what makes an owner idle.
    setAbs(*keyer, kPIDEfxSendLockOn, 0);
    mLinks.clear();
    const uint32_t onSets = bkgd->getOnParam().getSetCount();
    // Taking the bus reaches into the other send: the keyer loses its bus number and the
    // background is on at once, without any text.
    setAbs(*bkgd, kPIDEfxSendExternalBus, 2);
    expectState(*keyer, {false, false, 0, 0}, "keyer, taken from");
    expectState(*bkgd, {true, false, 0, 2}, "background");
    EXPECT_EQ(bkgd->getOnParam().getSetCount(), onSets) << "on without a counted set";
    EXPECT_EQ(CFrFEffectsSend::externalBusOwner(2), bkgd.get());
    EXPECT_TRUE(mLinks.mTexts.empty());

    // The holder on, or locked: refused, and nobody changes.
    for (bool holderOn : {true, false}) {
        auto holder = make(CDeviceID(kDIDMEKeyer, 0, 5, 0));
        auto taker = make(CDeviceID(kDIDMEBkgd, 10, 3, 0));
        setAbs(*holder, kPIDEfxSendExternalBus, 4);
        if (!holderOn) {
            // Choosing the bus has switched the holder on, so it must go off before it is locked
            // for the second case.
            setAbs(*holder, kPIDEfxSendOn, 0);
            locked(*holder);
        }
        mLinks.clear();
        setAbs(*taker, kPIDEfxSendExternalBus, 4);
        expectState(*holder, {holderOn, !holderOn, 0, 4}, "holder");
        expectState(*taker, {false, false, 0, 0}, "taker");
        ASSERT_EQ(mLinks.mTexts.size(), 1u);
        EXPECT_EQ(mLinks.mTexts[0], kNotAvailable);
        // After a refusal the table still names the old holder, so the failed attempt has not
        // touched the entry.
        EXPECT_EQ(CFrFEffectsSend::externalBusOwner(4), holder.get());
        // The refusal message: the taker's suite's state (the first), from the taker.
        const CFrameMsg& msg = mLinks.mLast;
        // The refusal travels as a custom action message to the suite's state. The sender is the
        // send that was refused, not the one holding the bus.
        EXPECT_EQ(msg.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
        EXPECT_EQ(msg.mCustomAction, 1);
        EXPECT_EQ(msg.mTargetDID, CDeviceID(kDIDSystem, 2, 0, 0));
        EXPECT_EQ(msg.mSenderDID, taker->getDID());
        EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), kDIDNoneValue);
        EXPECT_EQ(msg.mTextType, kMsgTextPayload);
        EXPECT_EQ(msg.mArg[1], 20u);
        EXPECT_EQ(msg.mArg[2], 0u);
        EXPECT_EQ(msg.mArgType, 4u);
        EXPECT_EQ(msg.mResolveTarget, 1);
    }
    // The holders went: their claims with them.
    EXPECT_EQ(CFrFEffectsSend::externalBusOwner(4), nullptr);
    // A send of a suite-2 M/E shows its refusal on suite 2's state only.
    {
        auto holder = make(CDeviceID(kDIDMEKeyer, 0, 5, 0));
        auto taker = make(CDeviceID(kDIDMEBkgd, 1, 3, 0));
        // The suite decides who sees the text: with suite index 1 the target's second number is 1
        // where the loop above had 0.
        taker->setSuite(1);
        setAbs(*holder, kPIDEfxSendExternalBus, 4);
        mLinks.clear();
        setAbs(*taker, kPIDEfxSendExternalBus, 4);
        ASSERT_EQ(mLinks.mTexts.size(), 1u);
        EXPECT_EQ(mLinks.mLast.mTargetDID, CDeviceID(kDIDSystem, 2, 1, 0));
    }

    // A message that cannot be delivered is only reported on the console; the call returns as
    // usual.
    mLinks.mDeliverResult = kIOCTargetNotResolved;
    testsupport::StdoutCapture out;
    bkgd->broadcastError("x");
    EXPECT_EQ(out.text(), "CFrFEffectsSend::broadcastError failed to deliver msg to suite state.\n");
}

TEST_F(EffectsSendTest, ReleaseAfterReadingAForeignBusLeavesTheHolder)
{
    teregtest::LiveStream live;
    auto holder = make(kKeyerDID);
    auto reader = make(kBkgdDID);
    offExternal(*holder, 2);
    // Copy/swap text stores the bus without the rules or the table.
    std::istringstream in("false\t2\t2\n");
    {
        // The channel sections are missing: reported, the values read stay.
        testsupport::StdoutCapture out;
        (void)reader->readText(in);
    }
    EXPECT_EQ(reader->getExternalBus(), 2);
    EXPECT_EQ(CFrFEffectsSend::externalBusOwner(2), holder.get());
    // The reader gives it up (choosing bus 0): the holder keeps its claim.
    setAbs(*reader, kPIDEfxSendExternalBus, 0);
    EXPECT_EQ(reader->getExternalBus(), 0);
    EXPECT_EQ(CFrFEffectsSend::externalBusOwner(2), holder.get());
    EXPECT_EQ(holder->getExternalBus(), 2);
    // So the bus is still refused to a third while its holder is on.
    setAbs(*holder, kPIDEfxSendOn, 1);
    auto third = make(CDeviceID(kDIDMEKeyer, 2, 0, 0));
    mLinks.clear();
    setAbs(*third, kPIDEfxSendExternalBus, 2);
    EXPECT_EQ(third->getExternalBus(), 0);
    ASSERT_EQ(mLinks.mTexts.size(), 1u);
    EXPECT_EQ(mLinks.mTexts[0], kNotAvailable);
}

// Its own suite, so that the ThreadSanitizer run takes it.
class EffectsSendThreads : public EffectsSendTest {
};

TEST_F(EffectsSendThreads, ThreeThreadsNeverLeaveTwoOwnersOfABus)
{
    constexpr int kThreads = 3;
    // Two sends for each thread: thread 1 drives sends 0 and 3, thread 2 drives 1 and 4, thread 3
    // drives 2 and 5.
    constexpr int kSends = 2 * kThreads;
    std::vector<std::unique_ptr<CFrFEffectsSend>> sends;
    for (int i = 0; i < kSends; ++i) {
        sends.push_back(make(CDeviceID(i % 2 ? kDIDMEKeyer : kDIDMEBkgd, i, i % 4, 0)));
        // The recalled pair of each (the stores are written before the
        // threads start; they only read them).
        sends.back()->getExternalBusParam().setRegisterValue(kReg5, int16_t(i % 4 + 1));
        sends.back()->getOnParam().setRegisterValue(kReg5, i % 2 == 0);
    }
    // Holds the workers back until all of them exist, so that they run at the same time and not
    // one after the other.
    std::atomic<bool> go{false};
    auto worker = [&](int seed) {
        // The seed is the thread's number, so each thread takes the same steps in every run; only
        // the way they interleave varies.
        std::mt19937 random{uint32_t(seed)};
        while (!go.load()) std::this_thread::yield();
        for (int n = 0; n < 3000; ++n) {
            // Each send is driven by one thread, as its owner's mutex has it
            // in the frame; what the threads share is the bus table.
            CFrFEffectsSend& send = *sends[size_t(seed - 1 + kThreads * int(random() % 2))];
            switch (random() % 6) {
                case 0:
                case 1:
                    // Gives 0 to 5: 0 gives the bus up and is refused, the rest compete for a
                    // claim. It has two of the six cases, so claims come up most often.
                    setAbs(send, kPIDEfxSendExternalBus, int16_t(random() % 6));
                    break;
                case 2:
                    setAbs(send, kPIDEfxSendOn, int16_t(random() % 2));
                    break;
                case 3:
                    setAbs(send, kPIDEfxSendLockOn, int16_t(random() % 2));
                    break;
                case 4:
                    // Engines 0 to 20, active or not. A report can take a send off its external
                    // bus, so claims are also dropped from this side.
                    send.engineReport(random() % 2 == 0, uint32_t(random() % 21));
                    break;
                default:
                    // Recall and relative set reach the owner table by other ways than setAbs
                    // called directly, and must keep the same rule.
                    if (random() % 2 == 0) {
                        send.recallRegister(kReg5);
                    } else {
                        CPISetData data = setData(kPIDEfxSendExternalBus, send.getDID(), kSetCmdRel, 1);
                        send.setRel(&data);
                    }
                    break;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t + 1);
    go = true;
    // All workers have ended after this, so the sends and the table can be read below without a
    // lock.
    for (std::thread& t : threads) t.join();
    for (int16_t bus = 1; bus <= CFrFEffectsSend::kNumExternalBuses; ++bus) {
        int holders = 0;
        for (auto& send : sends) holders += send->getExternalBus() == bus ? 1 : 0;
        // The table and the sends must agree in both directions: at most one send has the bus
        // number, an entry names a send that has it, and a send that has it is entered.
        EXPECT_LE(holders, 1) << "bus " << bus;
        CFrFEffectsSend* owner = CFrFEffectsSend::externalBusOwner(bus);
        if (owner != nullptr) {
            EXPECT_EQ(owner->getExternalBus(), bus);
        }
        if (holders == 1) {
            EXPECT_NE(owner, nullptr) << "bus " << bus;
        }
    }
}

// ---- engine reports ----

TEST_F(EffectsSendTest, EngineReports)
{
    auto send = make(kBkgdDID);
    offExternal(*send, 1);
    // Engine 4 is bus 5. The report also takes the send off external bus 1 and frees the claim, as
    // a send has only one bus at a time.
    send->engineReport(true, 4);
    expectState(*send, {true, false, 5, 0}, "(active, 4)");
    EXPECT_EQ(CFrFEffectsSend::externalBusOwner(1), nullptr);

    // Engine 20 with "not active" means no engine at all, so the internal bus goes back to 0 and
    // the send goes off.
    send->engineReport(false, 20);
    expectState(*send, {false, false, 0, 0}, "(not active, 20)");

    // Any engine of the allocation: engine 8 is bus 9, counted, not wrapped
    // into bus 2 (engine 1, another controller's).
    const uint32_t sets = send->getInternalBusParam().getSetCount();
    send->engineReport(true, 8);
    // The operator's choice ends at bus 6, but a report may name a higher engine, and its number
    // is kept as it is.
    EXPECT_EQ(send->getInternalBus(), 9);
    EXPECT_EQ(send->getInternalBusParam().getSetCount(), sets + 1);
    // Off and on again asks for that engine.
    setAbs(*send, kPIDEfxSendOn, 0);
    mLinks.clear();
    setAbs(*send, kPIDEfxSendOn, 1);
    EXPECT_EQ(mLinks.mCalls, "req 8;");
    send->engineReport(true, 19);
    EXPECT_EQ(send->getInternalBus(), 20);
    // Not active while no internal bus: On stays.
    auto other = make(CDeviceID(kDIDMEBkgd, 0, 0, 0));
    onExternal(*other, 3);
    // A "not active" report concerns the internal bus only. This send is on through external bus 3
    // and must not be switched off by it.
    other->engineReport(false, 20);
    EXPECT_TRUE(other->isOn());
}

// ---- E-MEM ----

struct RecallRow {
    const char* name;
    std::function<void(CFrFEffectsSend&)> setup;
    bool on;
    int16_t external;
    State after;
    const char* calls;
    const char* text;
};

TEST_F(EffectsSendTest, EveryRowOfTheRecallTables)
{
    // The bus has to come before the lock, which needs one to hold. The comma keeps that order
    // within one statement.
    const auto lockedOnExt1 = [](CFrFEffectsSend& s) { onExternal(s, 1), locked(s); };
    const auto lockedOffExt1 = [](CFrFEffectsSend& s) { offExternal(s, 1), locked(s); };
    const auto lockedOnInt2 = [](CFrFEffectsSend& s) { onInternal(s, 2), locked(s); };
    const auto lockedOffInt2 = [](CFrFEffectsSend& s) { offInternal(s, 2), locked(s); };
    // A locked send keeps its whole state, and the text says whether an external channel or an
    // engine is locked. For an unlocked send that is on, a register that is off only switches it
    // off: "offExt: on ext 1" stays on bus 1 and does not move to 3. A send already off does take
    // over the stored bus. A register that is on without an external bus asks for an engine, so
    // the send is off until the report.
    const std::vector<RecallRow> rows = {
        // recallOnExternal (3)
        {"onExt: on ext 1 locked", lockedOnExt1, true, 3, {true, true, 0, 1}, "", kLockedDpm},
        {"onExt: on ext 1", [](auto& s) { onExternal(s, 1); }, true, 3, {true, false, 0, 3}, "", nullptr},
        {"onExt: on int 2 locked", lockedOnInt2, true, 3, {true, true, 2, 0}, "", kLockedTE},
        {"onExt: on int 2", [](auto& s) { onInternal(s, 2); }, true, 3, {true, false, 0, 3}, "rel;", nullptr},
        {"onExt: off ext 3", [](auto& s) { offExternal(s, 3); }, true, 3, {true, false, 0, 3}, "", nullptr},
        {"onExt: off ext 1 locked", lockedOffExt1, true, 3, {false, true, 0, 1}, "", kLockedDpm},
        {"onExt: off ext 1", [](auto& s) { offExternal(s, 1); }, true, 3, {true, false, 0, 3}, "", nullptr},
        {"onExt: off int 2 locked", lockedOffInt2, true, 3, {false, true, 2, 0}, "", kLockedTE},
        {"onExt: off int 2", [](auto& s) { offInternal(s, 2); }, true, 3, {true, false, 0, 3}, "rel;", nullptr},
        {"onExt: off no bus", [](auto&) {}, true, 3, {true, false, 0, 3}, "", nullptr},
        // recallOffExternal (3)
        {"offExt: on ext 1", [](auto& s) { onExternal(s, 1); }, false, 3, {false, false, 0, 1}, "", nullptr},
        {"offExt: on int 2", [](auto& s) { onInternal(s, 2); }, false, 3, {false, false, 2, 0}, "", nullptr},
        {"offExt: off ext 1 locked", lockedOffExt1, false, 3, {false, true, 0, 1}, "", kLockedDpm},
        {"offExt: off ext 1", [](auto& s) { offExternal(s, 1); }, false, 3, {false, false, 0, 3}, "", nullptr},
        {"offExt: off int 2 locked", lockedOffInt2, false, 3, {false, true, 2, 0}, "", kLockedTE},
        {"offExt: off int 2", [](auto& s) { offInternal(s, 2); }, false, 3, {false, false, 0, 3}, "rel;",
         nullptr},
        {"offExt: off no bus", [](auto&) {}, false, 3, {false, false, 0, 3}, "", nullptr},
        // recallOnInternal
        {"onInt: on ext 1 locked", lockedOnExt1, true, 0, {true, true, 0, 1}, "", kLockedDpm},
        {"onInt: on ext 1", [](auto& s) { onExternal(s, 1); }, true, 0, {false, false, 0, 0}, "req 20;", nullptr},
        {"onInt: off ext 1 locked", lockedOffExt1, true, 0, {false, true, 0, 1}, "", kLockedDpm},
        {"onInt: off ext 1", [](auto& s) { offExternal(s, 1); }, true, 0, {false, false, 0, 0}, "req 20;", nullptr},
        {"onInt: off int 2", [](auto& s) { offInternal(s, 2); }, true, 0, {false, false, 2, 0}, "req 1;", nullptr},
        {"onInt: off no bus", [](auto&) {}, true, 0, {false, false, 0, 0}, "req 20;", nullptr},
        // recallOffInternal
        {"offInt: on int 2", [](auto& s) { onInternal(s, 2); }, false, 0, {false, false, 2, 0}, "rel;", nullptr},
        {"offInt: on ext 1", [](auto& s) { onExternal(s, 1); }, false, 0, {false, false, 0, 1}, "", nullptr},
        {"offInt: off ext 1 locked", lockedOffExt1, false, 0, {false, true, 0, 1}, "", kLockedDpm},
        {"offInt: off ext 1", [](auto& s) { offExternal(s, 1); }, false, 0, {false, false, 0, 0}, "", nullptr},
    };
    for (const RecallRow& row : rows) {
        auto send = make(kBkgdDID);
        row.setup(*send);
        send->getOnParam().setRegisterValue(kReg5, row.on);
        send->getExternalBusParam().setRegisterValue(kReg5, row.external);
        // The defaults are 2 for the signal and 8 for the channel, so 0 and 1 show that both were
        // recalled.
        send->getSignalParam().setRegisterValue(kReg5, 0);
        send->getExtDpm(2).getChannel().setRegisterValue(kReg5, 1);
        // From here on only the recall's own calls and texts are recorded.
        mLinks.clear();
        send->recallRegister(kReg5);
        expectOutcome(*send, row.after, row.calls, row.text, row.name);
        // The signal selection and the channel records are recalled anyway.
        EXPECT_EQ(send->getSignal(), 0) << row.name;
        EXPECT_EQ(send->getExtDpm(2).getChannel().get(), 1) << row.name;
        if (row.text) {
            // The restore is silent: nothing to issue.
            EXPECT_EQ(send->getOnParam().getSetCount(), 0u) << row.name;
            EXPECT_FALSE(send->getOnParam().isChanged()) << row.name;
            EXPECT_EQ(send->getExternalBusParam().getSetCount(), 0u) << row.name;
            EXPECT_FALSE(send->getExternalBusParam().isChanged()) << row.name;
        }
    }
}

TEST_F(EffectsSendTest, WhichOperationsAreGuarded)
{
    // Register 1001 (working buffer), 1000 (user default) and the request's
    // source hold (on, external 3); the send is locked on external bus 1.
    const std::vector<std::pair<const char*, std::function<void(CFrFEffectsSend&)>>> guarded = {
        {"recallFromRequest",
         [](CFrFEffectsSend& s) {
             CEMemRecallRequest request;
             request.mSource = kReg5;
             s.recallFromRequest(request);
         }},
        {"recallRegister", [](CFrFEffectsSend& s) { s.recallRegister(kReg5); }},
        {"swapCurrentWithUserDefault", [](CFrFEffectsSend& s) { s.swapCurrentWithUserDefault(); }},
        {"workingBuffer 2", [](CFrFEffectsSend& s) { s.workingBuffer(2); }},
    };
    // Each operation gets its own send, locked on external bus 1, so one operation cannot prepare
    // the next.
    for (const auto& [name, op] : guarded) {
        auto send = make(kBkgdDID);
        offExternal(*send, 1);
        locked(*send);
        // The operations read from different registers, so all three are filled alike and each
        // finds the same values to recall.
        for (const CEMemReg& reg : {kReg5, gEMemRegUserDefault, gEMemRegWorkingBuffer}) {
            send->getOnParam().setRegisterValue(reg, true);
            send->getExternalBusParam().setRegisterValue(reg, 3);
            send->getSignalParam().setRegisterValue(reg, 1);
        }
        mLinks.clear();
        op(*send);
        expectState(*send, {false, true, 0, 1}, name);
        // The guard covers On and the bus only: the signal moves from its default 2 to the stored
        // 1 even though the send is locked.
        EXPECT_EQ(send->getSignal(), 1) << name;
        ASSERT_EQ(mLinks.mTexts.size(), 1u) << name;
        EXPECT_EQ(mLinks.mTexts[0], kLockedDpm) << name;
    }
    // Learn, copy and the register swap store only.
    auto send = make(kBkgdDID);
    onExternal(*send, 2);
    mLinks.clear();
    // Learns on and bus 2 into register 5, copies that to 6, then exchanges 6 with the user
    // default. The user default therefore ends with bus 2, and the send's current state is never
    // written.
    send->learnRegister(CEMemLearnRequest::learn(kReg5, false));
    send->copyRegister(kReg5, CEMemReg{6, 0});
    send->swapWithUserDefault(CEMemReg{6, 0});
    EXPECT_EQ(send->getExternalBusParam().registerValue(gEMemRegUserDefault), 2);
    EXPECT_TRUE(send->getOnParam().registerValue(gEMemRegUserDefault));
    expectState(*send, {true, false, 0, 2}, "unguarded");
    EXPECT_TRUE(mLinks.mTexts.empty());
}

TEST_F(EffectsSendTest, RegisterXmlGoldenAndLoad)
{
    auto send = make(kKeyerDID);
    send->getOnParam().set(true);
    send->getSignalParam().set(1);
    // Set on the parameter itself, not through setAbs, so bus 3 gets no entry in the owner table.
    // The check for a null owner further down depends on that.
    send->getExternalBusParam().set(3);
    send->getExtDpm(1).getDevice().set(1);
    send->getExtDpm(1).getChannel().set(4);
    send->learnRegister(CEMemLearnRequest::learn(kReg5, false));
    {
        teregtest::Document doc;
        // Names register 5 as the one to write; it must be alive during the call below.
        teregtest::TargetRegister target(5);
        send->writeRegisterXml(doc.element());
        std::string dpm;
        for (int n = 0; n < CFrFEffectsSend::kNumExtDpm; ++n) {
            const std::string id = eMemObjIdText(send->getExtDpm(n).getDID());
            // Only the record that was changed has elements inside; the ones still at their
            // defaults are written as empty nodes. The identifier is there in both cases.
            dpm += n == 1 ? "<ExtDpm ID=\"" + id +
                                "\" nType=\"obj\">\n"
                                "<RegParam name=\"EfxSendExternalDPM\" datatype=\"State\">1</RegParam>\n"
                                "<RegParam name=\"EfxSendExternalDPMChannel\" datatype=\"State\">4</RegParam>\n"
                                "</ExtDpm>\n"
                          : "<ExtDpm ID=\"" + id + "\" nType=\"obj\" />\n";
        }
        // Neither the internal bus nor the lock is part of the stored register; only on, signal
        // and external bus are.
        const std::string golden = "<TE>\n"
                                   "<RegParam name=\"EfxSendOn\" datatype=\"Bool\">true</RegParam>\n"
                                   "<RegParam name=\"EfxSendVVorVK\" datatype=\"State\">1</RegParam>\n"
                                   "<RegParam name=\"EfxSendExternalBus\" datatype=\"State\">3</RegParam>\n";
        EXPECT_EQ(doc.text(), golden + dpm + "</TE>\n");

        // Loaded into a stored register: stored, the current values and the
        // owner table untouched.
        ObjMap registry;
        CEMemPageStore pages;
        CFrFEffectsSend other(kKeyerDID, &mLinks, registry);
        other.attachRegisterParams(pages);
        // From here register 7 is the target, although the object for register 5 is still alive.
        teregtest::TargetRegister target7(7);
        other.readRegisterXml(doc.element());
        EXPECT_EQ(other.getExternalBusParam().registerValue(CEMemReg{7, 0}), 3);
        EXPECT_EQ(other.getExtDpm(1).getChannel().registerValue(CEMemReg{7, 0}), 4);
        EXPECT_EQ(other.getExternalBus(), 0);
        EXPECT_EQ(CFrFEffectsSend::externalBusOwner(3), nullptr);
        // Loading only stores. The claim is made here, when the recall puts bus 3 through the same
        // rules as the operator's choice.
        other.recallRegister(CEMemReg{7, 0});
        expectState(other, {true, false, 0, 3}, "recalled");
        EXPECT_EQ(CFrFEffectsSend::externalBusOwner(3), &other);
    }
}

TEST_F(EffectsSendTest, CopySwapTextGoldenAndReadWithoutRules)
{
    teregtest::LiveStream live;
    auto send = make(kKeyerDID);
    std::ostringstream out;
    copySwapSave(out, CopySwapItem{send.get(), 0, 1, 0, 0});
    std::string golden = "SECTION\tEffectSend\t\"" + send->getIdText() + "\"\n1\n<BEGIN>\nfalse\t2\t0\n";
    for (int n = 0; n < CFrFEffectsSend::kNumExtDpm; ++n) {
        // Each channel record is a section of its own inside the send's section, which closes only
        // after the last of them.
        golden += "SECTION\tExtDpm\t\"" + send->getExtDpm(n).getIdText() + "\"\n1\n<BEGIN>\n0\t8\n<END>\n";
    }
    golden += "<END>\n";
    EXPECT_EQ(out.str(), golden);
    // Eight hex digits and the closing zero fit easily into 16 characters.
    char idText[16];
    std::snprintf(idText, sizeof idText, "%x", unsigned(kKeyerDID.getIDValue()));
    EXPECT_EQ(send->getIdText(), idText);

    // Both buses set and a bus another send holds: stored as read, no set
    // counted, the table and the lock untouched, nothing asked or shown.
    auto holder = make(kBkgdDID);
    offExternal(*holder, 4);
    auto reader = make(CDeviceID(kDIDMEBkgd, 2, 2, 0));
    // "Not active" with engine 2 leaves the send off but gives it internal bus 3, so after the
    // load it has both bus numbers, a state the operator's rules would not allow.
    reader->engineReport(false, 2);
    mLinks.clear();
    const uint32_t sets = reader->getExternalBusParam().getSetCount();
    std::string text = golden;
    // "false", "2" and "0" with their two tabs are 9 characters. The new values are on, signal 1
    // and external bus 4, the bus that the other send holds.
    text.replace(text.find("false\t2\t0"), 9, "true\t1\t4");
    // rfind() finds the last channel record, the one checked below as number 3.
    text.replace(text.rfind("0\t8"), 3, "1\t5");
    std::istringstream in(text);
    const CopySwapItem item{reader.get(), 0, 2, 0, 0};
    // The section still carries the identifier of the keyer's send it was saved from, and is
    // loaded into another send all the same.
    copySwapLoad(in, item);
    EXPECT_FALSE(in.fail());
    EXPECT_TRUE(reader->isOn());
    EXPECT_EQ(reader->getSignal(), 1);
    EXPECT_EQ(reader->getExternalBus(), 4);
    EXPECT_EQ(reader->getInternalBus(), 3);
    EXPECT_EQ(reader->getExternalBusParam().getSetCount(), sets);
    EXPECT_EQ(reader->getExtDpm(3).getDevice().get(), 1);
    EXPECT_EQ(reader->getExtDpm(3).getChannel().get(), 5);
    // The number 4 now stands in two sends, but only the one that claimed it is in the table.
    EXPECT_EQ(CFrFEffectsSend::externalBusOwner(4), holder.get());
    EXPECT_EQ(mLinks.mCalls, "");
    EXPECT_TRUE(mLinks.mTexts.empty());
}

// ---- in the running tree ----

TEST(EffectsSendInTheTree, PanelSetRefusalReachesTheFirstSuiteAndReportsReachTheBackground)
{
    // Declared before the tree, so it is destroyed after it.
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        // Keeps what the tree prints while it is built out of the test's output.
        testsupport::StdoutCapture out;
        root.reset(new CSysResourceMgr());
    }
    CFrFeatureME* me = root->getME(1);
    ASSERT_NE(me, nullptr);
    CFrFeatureKeyer* keyer = me->getKeyer(2);
    ASSERT_NE(keyer, nullptr);

    // A lock with no bus, as a panel sends it, through the keyer's registry
    // (the M/E's): the refusal on suite 1's panels.
    CPISetData out(kPIDEfxSendLockOn, keyer->getDID().getIDValue(), kSetCmdAbs, true);
    out.setBool(true);
    // The set is turned into bytes and read back before use, so it takes the path of one arriving
    // from outside, and both lengths must match the full size.
    std::vector<uint8_t> bytes(out.getTotalSize());
    ASSERT_EQ(out.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
    CPISetData in;
    ASSERT_EQ(in.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
    {
        testsupport::StdoutCapture capture;
        // The answer is 0 even though the lock is refused: the refusal reaches the operator as a
        // status text and not through the return value.
        EXPECT_EQ(me->getObjMap().processSetMessage(&in), 0);
        EXPECT_EQ(capture.text().find("failed to deliver"), std::string::npos) << capture.text();
    }
    EXPECT_FALSE(keyer->getEffectsSend().isLocked());
    // The keyer's registry, the send and the suite's state are joined here without the recording
    // object, so the text proves that the message finds its target in the real tree.
    EXPECT_EQ(root->getSuiteState(0)->getStatusMessage(), "No Resource to Lock");

    // The allocation's report for background 2 of M/E 2 reaches its send.
    root->notifyBkgdTE(true, 1, 2, 7, 0);
    CFrFEffectsSend& send = me->getBkgd(2)->getEffectsSend();
    EXPECT_TRUE(send.isOn());
    EXPECT_EQ(send.getInternalBus(), 8);
}

}  // namespace
