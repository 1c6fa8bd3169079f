// The per-control-point parameter: copies that follow the connections, the
// lookups, sets through the container and the registry's walks.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamCPIDString.h"
#include "frame/mainframe/api/SysManage/services/CPIDParam.h"
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"

namespace {

int64_t gNow = 0;
int64_t fakeCounter() { return gNow; }

class CPIDParamTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 5000;
        previous = CStopwatch::setCounterSource(&fakeCounter);
    }
    void TearDown() override { CStopwatch::setCounterSource(previous); }

    void advance(int64_t us) { gNow += CStopwatch::microsecondsToTicks(us); }
    // One issue pass of the subscription of the control point.
    bool poll(int16_t cpid, std::string& shown) {
        CParam* p = param.getParam(uint32_t(cpid));
        if (!p) return false;
        Subscription& s = subscriptions[cpid];
        s.rqst.setBuffer(s.buffer, sizeof s.buffer);
        const bool issued = p->buildServiceRqst(s.rqst, false) > 0;
        shown = static_cast<CParamCPIDString*>(p)->get();
        return issued;
    }

    struct Subscription {
        CParamServiceRqst rqst;
        uint8_t buffer[64];
    };
    CStopwatch::CounterSource previous = nullptr;
    CMutex cpidMutex{false, "CPIDMutex"};
    CConnectionListenerRegistry registry{cpidMutex};
    CPIDParam<CParamCPIDString> param{&registry, kPIDStatusMessage, true, std::string()};
    std::map<int16_t, Subscription> subscriptions;
};

TEST_F(CPIDParamTest, CopiesFollowTheConnectionsAndTheirTextsRunOut) {
    enum Op { kOpen, kClose, kTimed, kText, kAdvance };
    struct Step {
        Op op;
        int16_t cpid;
        const char* text;
        int64_t micros;
        size_t copies;
        int16_t polled;  // -1: no poll
        bool issued;
        const char* shown;
    } const steps[] = {
        {kOpen, 3, nullptr, 0, 1, 3, false, ""},
        {kOpen, 7, nullptr, 0, 2, 7, false, ""},
        {kTimed, 3, "ACCESS DENIED", 30000000, 2, 3, true, "ACCESS DENIED"},
        {kAdvance, 0, nullptr, 0, 2, 7, false, ""},
        // A second open keeps the copy and its text.
        {kOpen, 3, nullptr, 0, 2, 3, false, "ACCESS DENIED"},
        {kAdvance, 0, nullptr, 30000000, 2, 3, false, "ACCESS DENIED"},
        {kAdvance, 0, nullptr, 1, 2, 3, true, ""},
        // Without a display time of its own a copy shows a text for 10 s.
        {kText, 7, "Saved", 0, 2, 7, true, "Saved"},
        {kClose, 3, nullptr, 0, 1, -1, false, nullptr},
        {kClose, 3, nullptr, 0, 1, -1, false, nullptr},
        // A new copy starts from the template, whatever the others show.
        {kOpen, 3, nullptr, 0, 2, 3, false, ""},
        {kAdvance, 0, nullptr, 10000000, 2, 7, false, "Saved"},
        {kAdvance, 0, nullptr, 1, 2, 7, true, ""},
        {kClose, 7, nullptr, 0, 1, -1, false, nullptr},
        {kClose, 3, nullptr, 0, 0, -1, false, nullptr},
    };
    int row = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(row++);
        switch (s.op) {
        case kOpen:
            if (!param.hasCopy(s.cpid)) subscriptions.erase(s.cpid);
            registry.notifyConnectionOpened(uint16_t(s.cpid));
            break;
        case kClose:
            registry.notifyConnectionClosed(uint16_t(s.cpid));
            break;
        case kTimed:
            param.withElementForCPID(s.cpid, [&](CParamCPIDString& e) { e.setForCPID(s.text, s.micros); });
            break;
        case kText:
            param.withElementForCPID(s.cpid, [&](CParamCPIDString& e) { e.setText(s.text); });
            break;
        case kAdvance:
            advance(s.micros);
            break;
        }
        EXPECT_EQ(param.getCopyCount(), s.copies);
        if (s.polled >= 0) {
            std::string shown;
            EXPECT_EQ(poll(s.polled, shown), s.issued);
            EXPECT_EQ(shown, s.shown);
        }
    }
}

TEST_F(CPIDParamTest, LookupsAndSetsThroughTheContainer) {
    registry.notifyConnectionOpened(12);
    CParamCPIDString* own = param.elementForCPID(12);
    EXPECT_EQ(param.getParam(12), own);
    EXPECT_EQ(param.getParam(uint32_t(-1)), nullptr);
    EXPECT_EQ(param.getParam(13), nullptr);
    EXPECT_EQ(param.elementForCPID(13), &param.getFallbackElement());
    EXPECT_EQ(param.elementForCPID(-1), &param.getFallbackElement());
    EXPECT_EQ(param.getPID(), kPIDStatusMessage);
    EXPECT_EQ(param.getDataType(), own->getDataType());
    EXPECT_NE(param.isReadOnly(), 0u);

    // The sender's copy answers; a sender without one gets 3 and nothing
    // changes.
    own->setText("mine");
    CPISetData set(kPIDStatusMessage, 0, kSetCmdAbs, true);
    set.setString("theirs");
    set.mControlPoint = 13;
    EXPECT_EQ(param.setAbs(&set), 3);
    EXPECT_EQ(param.setToggle(&set), 3);
    set.mControlPoint = 12;
    EXPECT_EQ(param.setAbs(&set), 2);  // the texts are read-only
    EXPECT_EQ(own->get(), "mine");
    param.getValue(&set);
    EXPECT_EQ(set.getString(), "mine");
    set.setString("untouched");
    set.mControlPoint = 40;
    param.getValue(&set);
    EXPECT_EQ(set.getString(), "untouched");
    EXPECT_EQ(param.getFallbackElement().get(), "");

    // The container itself is never issued.
    CParamServiceRqst rqst;
    uint8_t buffer[64];
    rqst.setBuffer(buffer, sizeof buffer);
    EXPECT_EQ(param.buildServiceRqst(rqst, true), 3);
}

TEST_F(CPIDParamTest, RegistryCallsEachListenerOnceAndForgetsDestroyedOnes) {
    EXPECT_FALSE(registry.addConnectionListener(&param));
    EXPECT_EQ(registry.getCount(), 1u);
    {
        CPIDParam<CParamCPIDString> second(&registry, kPIDDiskStatusMessage, true, std::string());
        EXPECT_EQ(registry.getCount(), 2u);
        registry.notifyConnectionOpened(20);
        EXPECT_EQ(second.getCopyCount(), 1u);
    }
    EXPECT_EQ(registry.getCount(), 1u);
    registry.notifyConnectionClosed(20);
    EXPECT_EQ(param.getCopyCount(), 0u);

    // Every container takes the one mutex of that name.
    CPIDParam<CParamCPIDString> unregistered(nullptr, kPIDStatusMessage, true, std::string());
    EXPECT_EQ(registry.getCount(), 1u);
    EXPECT_STREQ(unregistered.getMutex().getName(), "CPIDParamMutex");
    ASSERT_TRUE(unregistered.getMutex().wait(0));
    std::atomic<bool> free{true};
    std::thread other([&] { free = param.getMutex().wait(0); if (free) param.getMutex().unlock(); });
    other.join();
    unregistered.getMutex().unlock();
    EXPECT_FALSE(free.load());
}

// Texts posted for every copy and for single control points while
// connections come and go, and polls of the copies, on four threads. A
// poller may hold a copy whose connection has just closed.
TEST_F(CPIDParamTest, PostingWhileConnectionsComeAndGo) {
    CStopwatch::setCounterSource(previous);
    std::atomic<bool> stop{false};
    std::thread connections([&] {
        for (int round = 0; round < 100; ++round) {
            for (uint16_t c = 10; c < 40; ++c) registry.notifyConnectionOpened(c);
            for (uint16_t c = 10; c < 40; c += 2) registry.notifyConnectionClosed(c);
            for (uint16_t c = 11; c < 40; c += 2) registry.notifyConnectionClosed(c);
        }
        stop = true;
    });
    std::thread forAll([&] {
        while (!stop) param.forEachCopy([](CParamCPIDString& e) { e.setForCPID("all", 1000); });
    });
    std::thread forOne([&] {
        for (int16_t c = 10; !stop; c = c == 39 ? 10 : int16_t(c + 1))
            param.withElementForCPID(c, [](CParamCPIDString& e) { e.setText("one"); });
    });
    std::thread poller([&] {
        CParamServiceRqst rqst;
        uint8_t buffer[64];
        while (!stop) {
            for (int16_t c = 10; c < 40; ++c) {
                rqst.setBuffer(buffer, sizeof buffer);
                // As the issue manager does: the copy that its lookup gave,
                // polled without the container's mutex.
                if (CParam* p = param.getParam(uint32_t(c))) p->buildServiceRqst(rqst, true);
            }
        }
    });
    connections.join();
    forAll.join();
    forOne.join();
    poller.join();
    EXPECT_EQ(param.getCopyCount(), 0u);
}

// Containers come and go while another thread walks the registry: each
// leaves the registry before it frees its copies, so no walk gives a
// going container a copy that nobody frees (LeakSanitizer) or touches it
// after it is gone (AddressSanitizer).
TEST_F(CPIDParamTest, AContainerLeavesTheRegistryBeforeItsCopiesGo) {
    CStopwatch::setCounterSource(previous);
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    // A walk for each container made, overlapping its coming and going: a
    // walker taking the registry's mutex back to back could keep this thread
    // from it for minutes on a loaded machine.
    std::thread walker([&] {
        for (int walked = 0; !stop;) {
            if (made.load() == walked) {
                std::this_thread::yield();
                continue;
            }
            walked = made.load();
            for (uint16_t c = 10; c < 20; ++c) registry.notifyConnectionOpened(c);
            for (uint16_t c = 10; c < 20; ++c) registry.notifyConnectionClosed(c);
        }
    });
    for (int i = 0; i < 3000; ++i) {
        made.store(i + 1);
        CPIDParam<CParamCPIDString> going(&registry, kPIDDiskStatusMessage, true, std::string());
    }
    stop = true;
    walker.join();
    EXPECT_EQ(registry.getCount(), 1u);
}

}  // namespace

namespace {

// The 16-bit status per control point: each panel reads its own value.
TEST(CPIDShortParam, EachControlPointReadsItsOwnStatus) {
    CMutex cpidMutex{false, "CPIDMutex"};
    CConnectionListenerRegistry registry{cpidMutex};
    CPIDShortParam status(&registry, kPIDEMemCmdStatus, true, 0);
    registry.notifyConnectionOpened(3);
    registry.notifyConnectionOpened(7);
    EXPECT_EQ(status.getDataType(), uint32_t(kParamTypeState));
    EXPECT_EQ(status.getParam(0xFFFF), nullptr);
    EXPECT_EQ(status.getParam(8), nullptr);
    auto* seven = dynamic_cast<CParamStateCounted*>(status.getParam(7));
    ASSERT_NE(seven, nullptr);
    seven->set(5);

    struct Case {
        uint16_t cp;
        int16_t value;
    } const cases[] = {{7, 5}, {3, 0}};
    for (const Case& c : cases) {
        CPISetData read(kPIDEMemCmdStatus, 0, kSetCmdAbs, true);
        read.mControlPoint = c.cp;
        status.getValue(&read);
        EXPECT_EQ(int16_t(read.getUInt16()), c.value) << c.cp;
    }
    // A later copy starts from the prototype, not from 7's value.
    registry.notifyConnectionOpened(9);
    EXPECT_EQ(dynamic_cast<CParamStateCounted*>(status.getParam(9))->get(), 0);
    // A panel set: read-only for a copy, 3 without one.
    CPISetData set(kPIDEMemCmdStatus, 0, kSetCmdAbs, true);
    set.setInt16(4);
    set.mControlPoint = 8;
    EXPECT_EQ(status.setAbs(&set), 3);
    set.mControlPoint = 7;
    EXPECT_EQ(status.setAbs(&set), 2);
    EXPECT_EQ(seven->get(), 5);

    // The same value again is issued again once its change is counted.
    CParamServiceRqst rqst;
    uint8_t buffer[64];
    rqst.setBuffer(buffer, sizeof buffer);
    EXPECT_GT(seven->buildServiceRqst(rqst, false), 0);
    rqst.setBuffer(buffer, sizeof buffer);
    EXPECT_EQ(seven->buildServiceRqst(rqst, false), 0);
    seven->countChange();
    rqst.setBuffer(buffer, sizeof buffer);
    EXPECT_GT(seven->buildServiceRqst(rqst, false), 0);
}

}  // namespace

// Copies take the range given after construction; the fallback keeps 0 to
// 1. A copy has changed while its value differs from the last position
// taken.
TEST(CPIDPercentParam, CopiesTakeTheRangeAndChangeAgainstTheLastPosition) {
    CMutex cpidMutex{false, "CPIDMutex"};
    CConnectionListenerRegistry registry{cpidMutex};
    CPIDPercentParam lever(&registry, kPIDLeverArm, false, 0.25f, -1.0f, 2.0f);
    registry.notifyConnectionOpened(4);
    EXPECT_EQ(lever.getDataType(), uint32_t(kParamTypePercent));
    CPIDPercentValue& copy = *lever.elementForCPID(4);
    EXPECT_TRUE(copy.mFirstUse);
    EXPECT_EQ(copy.getMax(), 2.0f);
    EXPECT_EQ(copy.getFactoryDefault(), 0.25f);
    EXPECT_EQ(lever.getFallbackElement().getMax(), 1.0f);

    struct Case {
        float value;
        float last;
        bool changed;
    } const cases[] = {{0.6f, 0.4f, true}, {0.4f, 0.4f, false}, {1.5f, 1.5f, false}, {-0.5f, 0.0f, true}};
    for (const Case& c : cases) {
        CPISetData set(kPIDLeverArm, 0, kSetCmdAbs, true);
        set.setFloat(c.value);
        set.mControlPoint = 4;
        lever.setAbs(&set);
        copy.mLastPosition = c.last;
        EXPECT_EQ(copy.get(), c.value) << c.value;
        EXPECT_EQ(copy.isChanged(), c.changed) << c.value;
    }
    // A detent set takes the factory default.
    CPISetData detent(kPIDLeverArm, 0, kSetCmdDetent, true);
    detent.mControlPoint = 4;
    lever.setDetent(&detent);
    EXPECT_EQ(copy.get(), 0.25f);
}
