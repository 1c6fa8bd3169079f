// The GPI inputs of both suites: what a firing sends for each action, the
// E-MEM recall under the command mutex with its deadline, the per-suite
// command queue and thread, and a line that becomes set in one field of
// the application object reaching a bus through the hub.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/FieldInterrupt.h"
#include "hal/Hal.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "suite/GpiInputs.h"
#include "transitions/FrFeatureMacroMgr.h"
#include "suite/SuiteProfile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// What a firing sent: one line per message, with the thread it ran on.
struct Sent {
    uint32_t op, pid, target, value;
    int16_t cpid;
    uint16_t recordCP;
    std::thread::id thread;
    std::string threadName;
};

// Records every message and answers the back-source question as told;
// forward: hand the message on to the resource manager too.
struct Recorder : CMsgDeliveryIface {
    uint32_t deliver(CFrameMsg& msg) override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        Sent s{msg.mOpType, msg.mPID, msg.mTargetDID.getIDValue(), 0, msg.mCPID, 0, std::this_thread::get_id(), name};
        if (msg.mSetData) {
            s.value = msg.mSetData->getUInt16();
            s.recordCP = msg.mSetData->mControlPoint;
        } else if (msg.mEventData) {
            s.value = msg.mEventData->mDeviceID.getIDValue();
            s.recordCP = msg.mEventData->mControlPoint;
        }
        {
            std::lock_guard<std::mutex> lock(mLock);
            mSent.push_back(s);
        }
        if (msg.mOpType == kIOCOpTypeGetParamValue) {
            msg.mArg[0] = mBackSelected ? 1 : 0;
            return mAnswer;
        }
        if (mForward && ResourceMgr::instance()) {
            const uint32_t result = ResourceMgr::instance()->deliver(msg);
            std::lock_guard<std::mutex> lock(mLock);
            mResults.push_back(result);
        }
        return kIOCSuccess;
    }
    std::vector<Sent> sent() {
        std::lock_guard<std::mutex> lock(mLock);
        return mSent;
    }
    size_t count() { return sent().size(); }
    std::vector<uint32_t> results() {
        std::lock_guard<std::mutex> lock(mLock);
        return mResults;
    }
    std::mutex mLock;
    std::vector<Sent> mSent;
    std::vector<uint32_t> mResults;
    bool mBackSelected = false;
    uint32_t mAnswer = kIOCSuccess;
    bool mForward = false;
};

// ---- one suite's set on its own ----

// A level that records its recalls and reports done only when told.
struct Level : CEMemLevel {
    explicit Level(uint32_t id) : CEMemLevel(id) {}
    void memberRecall(const CEMemReg& reg, bool, bool, bool autoRun, uint32_t, uint32_t, bool) override {
        recalls.fetch_add(1);
        last = reg.mRegister;
        lastAutoRun = autoRun;
    }
    bool isCommandDone() override { return done.load(); }
    std::atomic<int> recalls{0};
    std::atomic<uint32_t> last{0};
    std::atomic<bool> lastAutoRun{false};
    std::atomic<bool> done{true};
};

// Suite 1's set with a master of its own (fields by hand), a macro
// manager without its play task, and a recording sender.
class GpiInputSet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CFieldInterrupt::create());
        CFieldInterrupt::getInstance()->serviceRoutine();
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        for (uint32_t id : {0u, 13u, 14u, 29u, 30u}) {
            levels.push_back(std::make_unique<Level>(id));
            master->addLevel(levels.back().get());
        }
        macros = std::make_unique<CFrFeatureMacroMgr>(CDeviceID(kDIDMacroMgr, 0, 0, 0), CFrameID(), nullptr, nullptr,
                                                      false);
        StdoutCapture quiet;
        set = std::make_unique<CGpiInputs>(master.get(), macros.get(), CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                           nullptr, map, 2);
        set->setSender(&sent);
    }
    void TearDown() override {
        set.reset();
        for (auto& l : levels) master->removeLevel(l.get());
        master.reset();
        macros.reset();
        delete CFieldInterrupt::getInstance();
    }
    CGPIInput& input(int n) { return *set->getInput(n); }
    Level& level(uint32_t id) {
        for (auto& l : levels)
            if (l->getLevelID() == id) return *l;
        return *levels.front();
    }
    void field() {
        CFieldInterrupt::getInstance()->serviceRoutine();
        master->DoEMem();
    }
    // Runs the input's action on a thread of its own, fields here meanwhile
    // until it returns or the time is up; whether it returned.
    bool fireOverFields(CGPIInput& in, DWORD ms, const std::function<void()>& during = nullptr) {
        std::atomic<bool> returned{false};
        std::thread t([&] {
            in.doAction();
            returned = true;
        });
        const bool ok = testsupport::waitUntil(
            [&] {
                if (during) during();
                field();
                return returned.load();
            },
            ms);
        for (auto& l : levels) l->done = true;
        while (!returned) field();
        t.join();
        return ok;
    }
    // Whether another thread finds the mutex taken.
    static bool heldElsewhere(CMutex& mutex) {
        bool got = false;
        std::thread probe([&] {
            got = mutex.wait(0);
            if (got) mutex.unlock();
        });
        probe.join();
        return !got;
    }
    std::vector<MacroPlayRequest> macroRequests() {
        std::vector<MacroPlayRequest> out;
        MacroPlayRequest r{};
        while (macros->getRequestFifo().waiting() > 0 &&
               macros->getRequestFifo().receive(&r, sizeof r) == sizeof r)
            out.push_back(r);
        return out;
    }
    static std::string line(const Sent& s) {
        char text[64];
        std::snprintf(text, sizeof text, "%u %u %08x %u", s.op, s.pid, s.target, s.value);
        return text;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const Sent& s : sent.sent()) out.push_back(line(s));
        return out;
    }

    ObjMap map;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::vector<std::unique_ptr<Level>> levels;
    std::unique_ptr<CFrFeatureMacroMgr> macros;
    std::unique_ptr<CGpiInputs> set;
    Recorder sent;
};

// What each action sends, by resource kind, aux field and the bus's answer
// about its back source; every message and set record carries surface 2.
TEST_F(GpiInputSet, EachActionSendsWhatItsSettingsName) {
    constexpr uint32_t kBkgd = 0x04000100, kKeyer = 0x08000003, kAux = 0x19000105, kME = 0x02000000;
    const auto aux = [](uint32_t side) { return kAux | side << 12; };
    const std::string ask = "2 4172 19000105 0";
    const struct Case {
        int16_t action;
        bool enabled;
        uint32_t resource;
        int16_t trans;
        bool backSelected;
        uint32_t answer;
        std::vector<std::string> expect;
    } cases[] = {
        {1, true, kBkgd, 0, false, kIOCSuccess, {"3 4170 04000100 7", "3 4171 04000100 7"}},
        {1, true, kKeyer, 0, false, kIOCSuccess, {"3 4154 08000003 7", "3 4155 08000003 7"}},
        {1, true, aux(3), 0, false, kIOCSuccess, {ask, "3 4170 19000105 7", "3 4171 19000105 7"}},
        {1, true, aux(1), 0, true, kIOCSuccess, {ask, "3 4171 19000105 7"}},
        {1, true, aux(1), 0, false, kIOCSuccess, {ask, "3 4170 19000105 7"}},
        {1, true, aux(2), 0, true, kIOCSuccess, {ask, "3 4170 19000105 7"}},
        {1, true, aux(2), 0, false, kIOCSuccess, {ask, "3 4171 19000105 7"}},
        // An aux bus that does not answer counts as its back source not
        // selected.
        {1, true, aux(1), 0, true, kIOCOpTypeNotSupported, {ask, "3 4170 19000105 7"}},
        {1, true, aux(0), 0, false, kIOCSuccess, {ask}},
        {1, true, aux(4), 0, false, kIOCSuccess, {ask}},
        {1, true, kME, 0, false, kIOCSuccess, {}},
        {1, false, kBkgd, 0, false, kIOCSuccess, {}},
        {3, true, kME, 0, false, kIOCSuccess, {"8 68 02000000 33554432"}},
        {3, true, kME, 1, false, kIOCSuccess, {"8 67 02000000 33554432"}},
        {3, true, kME, 2, false, kIOCSuccess, {}},
        {3, true, kME, -1, false, kIOCSuccess, {}},
        {0, true, kBkgd, 0, false, kIOCSuccess, {}},
        {4, true, kBkgd, 0, false, kIOCSuccess, {}},
        {5, true, kBkgd, 0, false, kIOCSuccess, {}},
        {7, true, kBkgd, 0, false, kIOCSuccess, {}},
        {9, true, kBkgd, 0, false, kIOCSuccess, {}},
        {-1, true, kBkgd, 0, false, kIOCSuccess, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + " " + std::to_string(c.resource) + " " + std::to_string(c.trans));
        CGPIInput& in = input(7);
        in.getAction().set(c.action);
        in.getEnable().set(c.enabled);
        in.getSelectSourceResource().set(c.resource);
        in.getSelectSourceInput().set(0x10007);  // sent as 16 bits
        in.getTriggerTransResource().set(c.resource);
        in.getTriggerTransAction().set(c.trans);
        sent.mSent.clear();
        sent.mBackSelected = c.backSelected;
        sent.mAnswer = c.answer;
        in.doAction();
        EXPECT_EQ(lines(), c.expect);
        for (const Sent& s : sent.sent()) {
            EXPECT_EQ(s.cpid, 2);
            if (s.op != kIOCOpTypeGetParamValue) { EXPECT_EQ(s.recordCP, 2u); }
        }
    }
    // Action 6 asks the macro manager for the macro in the suite's name.
    input(7).getAction().set(CGPIInput::kGpiInActionRecallMacro);
    input(7).getMacroRegister().set(998);
    macroRequests();
    input(7).doAction();
    const std::vector<MacroPlayRequest> requests = macroRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mNumber, 998);
    EXPECT_EQ(requests[0].mSender, 2u);
    input(7).getEnable().set(false);
    input(7).doAction();
    EXPECT_TRUE(macroRequests().empty());
}

// Bit 14 recalls on the master's own level and leaves the input's enables
// as they were; 0x8001 enables levels 0 and 14 alone and recalls on them.
// The command mutex is held while the recall waits.
TEST_F(GpiInputSet, ARecallEnablesTheLevelsOfItsMaskUnderTheCommandMutex) {
    CGPIInput& in = input(4);
    in.getAction().set(CGPIInput::kGpiInActionRecallEmem);
    in.getRecallEmemRegister().set(12);
    in.getAutoRun().set(true);
    in.getEnabledLevels().set(0x8001);
    level(0).done = false;
    bool heldDuring = false;
    EXPECT_TRUE(fireOverFields(in, 10000, [&] {
        if (level(0).recalls.load() == 1 && !heldDuring) {
            heldDuring = heldElsewhere(master->getCmdMutex());
            level(0).done = true;
        }
    }));
    EXPECT_TRUE(heldDuring);
    EXPECT_FALSE(heldElsewhere(master->getCmdMutex()));
    for (uint32_t id = 0; id <= 30; ++id) EXPECT_EQ(in.isLevelEnabled(id), id == 0 || id == 14) << id;
    EXPECT_EQ(level(0).recalls.load(), 1);
    EXPECT_EQ(level(14).recalls.load(), 1);
    EXPECT_EQ(level(13).recalls.load() + level(29).recalls.load() + level(30).recalls.load(), 0);
    EXPECT_EQ(level(14).last.load(), 12u);
    EXPECT_TRUE(level(14).lastAutoRun.load());
    EXPECT_EQ(in.getCurrentRegister().mRegister, 12u);

    // Every mask bit but 14 and 31, and level 30 stays off.
    in.getEnabledLevels().set(0xFFFFBFFFu);
    EXPECT_TRUE(fireOverFields(in, 10000));
    for (uint32_t id = 0; id <= 30; ++id) EXPECT_EQ(in.isLevelEnabled(id), id != 30) << id;

    in.getEnabledLevels().set(0x8001);
    EXPECT_TRUE(fireOverFields(in, 10000));
    in.getEnabledLevels().set(0x4000);
    in.getRecallEmemRegister().set(21);
    EXPECT_TRUE(fireOverFields(in, 10000));
    EXPECT_EQ(master->getMasterLevel().getCurrentRegister().mRegister, 21u);
    EXPECT_EQ(in.getCurrentRegister().mRegister, 12u) << "the input's own level is not recalled";
    for (uint32_t id = 0; id <= 30; ++id) EXPECT_EQ(in.isLevelEnabled(id), id == 0 || id == 14) << id;
}

// A level that never reports done: the recall gives up at its deadline,
// says so, and the suite's E-MEM command mutex is free again.
TEST_F(GpiInputSet, ARecallThatNeverEndsFreesTheCommandMutexAtItsDeadline) {
    CGPIInput& in = input(1);
    in.getAction().set(CGPIInput::kGpiInActionRecallEmem);
    in.getEnabledLevels().set(0x1);
    in.setRecallDeadline(300);
    level(0).done = false;
    std::atomic<bool> returned{false};
    bool freeWhileUndone = false;
    std::string text;
    {
        StdoutCapture out;
        std::thread t([&] {
            in.doAction();
            returned = true;
        });
        testsupport::waitUntil(
            [&] {
                field();
                return returned.load();
            });
        freeWhileUndone = !heldElsewhere(master->getCmdMutex());
        level(0).done = true;
        while (!returned) field();
        t.join();
        text = out.text();
    }
    EXPECT_TRUE(freeWhileUndone) << "the command mutex stays taken while the level is not done";
    EXPECT_EQ(testsupport::occurrences(text, "CGPIInput::recallEmemRegister() recall not done after"), 1);
}

// Action 8 runs the master's own level under the command mutex.
TEST_F(GpiInputSet, RunEffectTakesTheCommandMutex) {
    CGPIInput& in = input(9);
    in.getAction().set(CGPIInput::kGpiInActionRunEmem);
    std::atomic<bool> returned{false};
    std::atomic<int> thread{0};
    std::thread t;
    {
        CSyncGuard hold(master->getCmdMutex(), INFINITE);
        t = std::thread([&] {
            thread = testsupport::currentThreadId();
            in.doAction();
            returned = true;
        });
        // It waits for the mutex the test holds.
        EXPECT_TRUE(testsupport::waitUntil([&] { return thread.load() != 0; }));
        EXPECT_TRUE(testsupport::waitUntilBlocked(thread.load()));
        EXPECT_FALSE(returned.load());
    }
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            field();
            return returned.load();
        }));
    t.join();
}

// Masks run in order on the set's thread, inputs ascending; with 20
// waiting the 21st is dropped with its text; a producer racing the
// thread loses no wake-up.
TEST_F(GpiInputSet, MasksRunInOrderAndTheTwentyFirstIsDropped) {
    for (int n = 0; n < 32; ++n) {
        input(n).getAction().set(CGPIInput::kGpiInActionTriggerTrans);
        input(n).getTriggerTransResource().set(0x02000000u + uint32_t(n));
    }
    const auto targets = [&] {
        std::vector<uint32_t> out;
        for (const Sent& s : sent.sent()) out.push_back(s.target & 0xFF);
        return out;
    };
    set->queueGPIInCmds(0x9);
    EXPECT_TRUE(testsupport::waitUntil([&] { return sent.count() == 2; }));
    EXPECT_EQ(targets(), (std::vector<uint32_t>{0, 3}));
    EXPECT_NE(sent.sent()[0].thread, std::this_thread::get_id());

    sent.mSent.clear();
    set->holdCommands(true);
    for (int k = 0; k < CGpiInputs::kMaxCommands; ++k) set->queueGPIInCmds(1u << (19 - k));
    {
        StdoutCapture out;
        set->queueGPIInCmds(1u << 31);
        EXPECT_EQ(out.text(), "CGpiInputs::queueGPIInCmds() queue is full)!\n");
    }
    set->holdCommands(false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return set->getQueuedCount() == 0 && sent.count() == 20; }));
    std::vector<uint32_t> order;
    for (int k = 0; k < CGpiInputs::kMaxCommands; ++k) order.push_back(uint32_t(19 - k));
    EXPECT_EQ(targets(), order);

    // A field thread queues as the command thread drains.
    sent.mSent.clear();
    constexpr int kMasks = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kMasks; ++i) {
            while (set->getQueuedCount() >= CGpiInputs::kMaxCommands) std::this_thread::yield();
            set->queueGPIInCmds(1u << (i % 32));
        }
    });
    producer.join();
    EXPECT_TRUE(testsupport::waitUntil([&] { return sent.count() == size_t(kMasks); })) << sent.count();
}

// A full queue of suite 1 leaves suite 2's set taking and running masks.
TEST_F(GpiInputSet, TheOtherSuitesQueueIsIndependent) {
    ObjMap otherMap;
    Recorder otherSent;
    StdoutCapture quiet;
    CGpiInputs other(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 1, 0, 0), nullptr, otherMap, 4);
    other.setSender(&otherSent);
    other.getInput(0)->getAction().set(CGPIInput::kGpiInActionTriggerTrans);
    set->holdCommands(true);
    for (int k = 0; k <= CGpiInputs::kMaxCommands; ++k) set->queueGPIInCmds(1);
    other.queueGPIInCmds(1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return otherSent.count() == 1; }));
    EXPECT_EQ(otherSent.sent()[0].cpid, 4);
    EXPECT_EQ(set->getQueuedCount(), CGpiInputs::kMaxCommands);
    set->holdCommands(false);
}

// Beside a set of the same suite (another tree's: trees are built one after
// another, and a tree kept for a stuck thread lives on), a stop right after
// the start or with the thread idle ends the thread by itself, and the
// fixture's set still wakes for its firings.
TEST_F(GpiInputSet, AStopEndsTheThreadBesideASetOfTheSameSuite) {
    ObjMap otherMap;
    Recorder otherSent;
    input(0).getAction().set(CGPIInput::kGpiInActionTriggerTrans);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        auto other = std::make_unique<CGpiInputs>(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                                  nullptr, otherMap, 2);
        other->setSender(&otherSent);
        if (round % 2 == 1) {
            // Idle: a firing drained, the thread back at its wait.
            other->queueGPIInCmds(1);
            ASSERT_TRUE(testsupport::waitUntil([&] { return other->getQueuedCount() == 0; }));
        }
        ASSERT_TRUE(other->stopCommands());
        EXPECT_FALSE(other->commandTaskRunning());
        other.reset();
        set->queueGPIInCmds(1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return sent.count() == size_t(round + 1); }));
    }
    EXPECT_TRUE(set->commandTaskRunning());
    EXPECT_TRUE(set->stopCommands());
    EXPECT_FALSE(set->commandTaskRunning());
}

// Without its mutex the set drops every mask with a line rather than
// queue it unguarded; an input that could not be made leaves its slot
// empty, and a firing of it passes over.
TEST_F(GpiInputSet, AMissingMutexOrInputIsPassedOver) {
    set.reset();
    std::string text;
    {
        StdoutCapture out;
        CGpiInputs::sFailMutex = true;
        CGpiInputs::sFailInputs = 1u << 2;
        set = std::make_unique<CGpiInputs>(master.get(), macros.get(), CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                           nullptr, map, 2);
        CGpiInputs::sFailMutex = false;
        CGpiInputs::sFailInputs = 0;
        set->setSender(&sent);
        input(0).getAction().set(CGPIInput::kGpiInActionTriggerTrans);
        set->queueGPIInCmds(0x5);
        set->queueGPIInCmds(0x1);
        text = out.text();
    }
    EXPECT_EQ(text,
              "CGpiInputs::CGpiInputs(): cannot create cmd mutex!\n"
              "ERROR: failed to init mpGPIInputs in SuiteProfile!\n"
              "CGpiInputs::queueGPIInCmds() no cmd mutex: dropped\n"
              "CGpiInputs::queueGPIInCmds() no cmd mutex: dropped\n");
    EXPECT_EQ(set->getInput(2), nullptr);
    EXPECT_EQ(set->getQueuedCount(), 0);
    EXPECT_EQ(sent.count(), 0u);

    set.reset();
    {
        StdoutCapture out;
        CGpiInputs::sFailInputs = 1u << 2;
        set = std::make_unique<CGpiInputs>(master.get(), macros.get(), CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                           nullptr, map, 2);
        CGpiInputs::sFailInputs = 0;
    }
    set->setSender(&sent);
    input(0).getAction().set(CGPIInput::kGpiInActionTriggerTrans);
    set->queueGPIInCmds(0x5);
    EXPECT_TRUE(testsupport::waitUntil([&] { return sent.count() == 1 && set->getQueuedCount() == 0; }));
}

// ---- the application object ----

// The GPI contacts the test opens and closes (a set bit: open).
std::atomic<uint32_t> gContacts{0};

struct Services : IHalServiceFactory {
    struct Out : IHalGpiOutServices {
        void setOutput(int) override {}
        void clearOutput(int) override {}
        void clearAllOutputs() override {}
    };
    struct In : IHalGpiInServices {
        uint32_t readInputs() override { return gContacts.load(); }
    };
    struct Leds : IHalLedServices {
        uint16_t getLedCount() const override { return 0; }
        void setLed(uint8_t) override {}
        void clearLed(uint8_t) override {}
        void setStatusIndicator(bool) override {}
    };
    struct Switches : IHalSwitchServices {
        uint16_t readSwitches() override { return 0; }
    };
    std::unique_ptr<IHalGpiOutServices> createGpiOutServices() override { return std::make_unique<Out>(); }
    std::unique_ptr<IHalGpiInServices> createGpiInServices() override { return std::make_unique<In>(); }
    std::unique_ptr<IHalLedServices> createLedServices() override { return std::make_unique<Leds>(); }
    std::unique_ptr<IHalSwitchServices> createSwitchServices() override { return std::make_unique<Switches>(); }
};

class GpiInputsInApp : public ::testing::Test {
protected:
    void SetUp() override {
        gContacts = 0;
        CMainHal::resetInstance();
        CMainHal::setServiceFactory(&mServices);
        ASSERT_TRUE(CMainHal::createInstance(3));
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mTask.init(CMainHal::getInstance(), &mHalCalc, mRoot.get());
    }
    void TearDown() override {
        StdoutCapture teardown;
        for (int s = 0; s < 2; ++s) inputs(s).setSender(nullptr);
        mRoot.reset();
        CMainHal::resetInstance();
        CMainHal::setServiceFactory(nullptr);
    }
    CGpiInputs& inputs(int suite) { return mRoot->getSuiteProfile(suite)->getGpiInputs(); }
    void field() { mTask.runField(); }
    bool drained() {
        return testsupport::waitUntil(
            [&] { return inputs(0).getQueuedCount() == 0 && inputs(1).getQueuedCount() == 0; });
    }

    testsupport::TempDrive mDrive;
    Services mServices;
    HalCalc mHalCalc;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFieldRateTask mTask;
};

// A line that becomes set in one field fires suite 1's input 2, whose
// action puts source 7 on a background of suite 1's M/E through the hub,
// on suite 1's command thread; suite 2's input 2, disabled, sends nothing.
// Held set, the line fires once; cleared for a field and set again, once
// more.
TEST_F(GpiInputsInApp, ALineSetInOneFieldSelectsASourceOnTheCommandThread) {
    CFrFeatureBkgd& bkgd = *mRoot->getME(0)->getBkgd(0);
    Recorder one, two;
    one.mForward = two.mForward = true;
    inputs(0).setSender(&one);
    inputs(1).setSender(&two);
    for (int s = 0; s < 2; ++s) {
        CGPIInput& input = *inputs(s).getInput(2);
        input.getAction().set(CGPIInput::kGpiInActionSelectSource);
        input.getSelectSourceResource().set(bkgd.getDID().getIDValue());
        input.getSelectSourceInput().set(7);
        input.getEnable().set(s == 0);
    }
    field();
    field();
    ASSERT_TRUE(drained());
    EXPECT_EQ(one.count(), 0u);
    StdoutCapture out;
    gContacts = 1u << 2;
    for (int f = 0; f < 5; ++f) field();
    ASSERT_TRUE(drained());
    // A firing is recorded before it is delivered: its result marks it done.
    EXPECT_TRUE(testsupport::waitUntil([&] { return one.results().size() == 2; }));
    EXPECT_EQ(bkgd.getBus().getFrontSource(), 7);
    EXPECT_EQ(bkgd.getBus().getBackSource(), 7);
    ASSERT_EQ(one.count(), 2u);
    for (const Sent& s : one.sent()) {
        EXPECT_EQ(s.threadName, "GPIInCmd");
        EXPECT_EQ(s.cpid, 2);
    }
    EXPECT_EQ(one.results(), (std::vector<uint32_t>{kIOCSuccess, kIOCSuccess})) << out.text();
    EXPECT_EQ(two.count(), 0u);
    gContacts = 0;
    field();
    gContacts = 1u << 2;
    field();
    ASSERT_TRUE(drained());
    EXPECT_TRUE(testsupport::waitUntil([&] { return one.count() == 4; }));
    EXPECT_EQ(two.count(), 0u);
}

// Sent with suite 1's surface as control point, a firing reaches a keyer
// of an M/E that suite 1 holds, and not one that suite 2 holds.
TEST_F(GpiInputsInApp, AnInputReachesOnlyItsOwnSuitesKeyers) {
    CSysDirectory& dir = *mRoot->getSysDirectory();
    {
        StdoutCapture quiet;
        dir.setMultiSuites(true);
        const int16_t panel = dir.addAccessConnection(4);
        ASSERT_EQ(dir.releaseWorkBufferDevice(mRoot->getME(1)->getDID(), 2), 1u);
        uint32_t logical = 0, physical = 0;
        ASSERT_TRUE(dir.acquireME(panel, logical, physical));
        ASSERT_EQ(physical, mRoot->getME(1)->getDID().getIDValue());
    }
    Recorder one;
    one.mForward = true;
    inputs(0).setSender(&one);
    CGPIInput& input = *inputs(0).getInput(5);
    input.getAction().set(CGPIInput::kGpiInActionSelectSource);
    input.getSelectSourceInput().set(9);
    size_t before = 0;
    const auto fire = [&](int me) {
        input.getSelectSourceResource().set(mRoot->getME(me)->getKeyer(0)->getDID().getIDValue());
        StdoutCapture out;
        inputs(0).queueGPIInCmds(1u << 5);
        EXPECT_TRUE(testsupport::waitUntil([&] { return one.results().size() == before + 2; }));
        std::vector<uint32_t> results = one.results();
        results.erase(results.begin(), results.begin() + long(before));
        before += 2;
        return results;
    };
    EXPECT_EQ(fire(0), (std::vector<uint32_t>{kIOCSuccess, kIOCSuccess}));
    // Suite 1's surface does not see the M/E any more: neither set gets
    // through (placed by the base map instead, both would).
    for (uint32_t result : fire(1)) EXPECT_NE(result, uint32_t(kIOCSuccess));
}

// The profile's file holds the 32 inputs straight under its element,
// between the mask dim and the GPI output elements, "0" to "31" in order;
// a load gives them back, and a partial load with 0x0080 leaves them.
TEST_F(GpiInputsInApp, TheProfilesFileHoldsTheInputsInOrder) {
    CSuiteProfile& profile = *mRoot->getSuiteProfile(0);
    CGPIInput& in = *inputs(0).getInput(3);
    in.getAction().set(CGPIInput::kGpiInActionRecallMacro);
    in.getTriggerName().setValueLocked("Studio door\nsecond line");
    in.getEnabledLevels().set(0x8001);
    in.getMacroRegister().set(998);
    CNVXmlDoc::instance().newDocument("Suite");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    xmlBeginObject(root, profile);
    pugi::xml_node element = root.node().child("SuiteProfileSettings");
    std::vector<std::string> names;
    int ids = 0;
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
        const std::string name = n.name();
        if (name == "GpiInput") { EXPECT_EQ(std::string(n.attribute("ID").value()), std::to_string(ids++)); }
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    EXPECT_EQ(ids, 32);
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(at("GpiInput"), at("MaskDimPrefs") + 1);
    EXPECT_EQ(at("GpiOutput"), at("GpiInput") + 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string("GpiInput")), 1);

    const auto load = [&](uint32_t exclusion) {
        in.getAction().set(0);
        in.getTriggerName().setValueLocked("");
        in.getEnabledLevels().set(0);
        in.getMacroRegister().set(0);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeUserFileLoad;
        msg.mTargetFID = profile.getFrameID();
        msg.mTargetDID = profile.getDID();
        msg.mXmlElement = &root;
        msg.mArg[0] = exclusion;
        StdoutCapture quiet;
        EXPECT_EQ(profile.deliver(msg), kIOCSuccess);
    };
    load(0);
    EXPECT_EQ(in.getAction().get(), CGPIInput::kGpiInActionRecallMacro);
    EXPECT_EQ(in.getTriggerName().get(), "Studio door");
    EXPECT_EQ(in.getEnabledLevels().get(), 0x8001u);
    EXPECT_EQ(in.getMacroRegister().get(), 998);
    load(CSuiteProfile::kLoadSkipGpiInputs);
    EXPECT_EQ(in.getAction().get(), 0);
    EXPECT_EQ(in.getMacroRegister().get(), 0);
}

// A set of an input's parameter reaches the input of the sender's suite.
TEST_F(GpiInputsInApp, ASetReachesTheInputOfTheSendersSuite) {
    for (int16_t cpid : {int16_t(2), int16_t(4)}) {
        CPISetData set(kPIDGpiInAction, CGPIInput::inputID(2), kSetCmdAbs, true);
        set.setInt16(cpid == 2 ? 3 : 6);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        msg.mPID = kPIDGpiInAction;
        msg.mTargetDID = CDeviceID(CGPIInput::inputID(2));
        msg.mCPID = cpid;
        StdoutCapture quiet;
        EXPECT_EQ(mRoot->deliver(msg), kIOCSuccess) << cpid;
    }
    EXPECT_EQ(inputs(0).getInput(2)->getAction().get(), 3);
    EXPECT_EQ(inputs(1).getInput(2)->getAction().get(), 6);
}

}  // namespace
