// How a panel profile of the running application answers the tree's
// messages: each operation with each kind of data, the changed flag on two
// threads, and the active machine-control bus as the buses and machine
// control keep it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ListChange.h"
#include "api/cpi/PIDs.h"
#include "config/XptBus.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItemsSources.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "suite/PanelProfile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// A panel's recolouring of one logical source, addressed to no device: the
// profile stamps its own identifier in.
struct Recolour : CListChange {
    Recolour(uint32_t key, const char* color)
        : CListChange(kLIDSourceAliasSourceColor, 1, CDeviceID(), kListCmdModify, int32_t(key)) {
        item.setColor(color);
    }
    CListItem* getItem() override { return &item; }
    CListItemSourceAliasSourceColor item;
};

class PanelProfileMessages : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        StdoutCapture out;
        mRoot.reset();
    }
    CPanelProfile& profile() { return *mRoot->getPanelProfile(0); }
    CFrameMsg to(uint32_t op) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mTargetDID = profile().getDID();
        msg.mTargetFID = profile().getFrameID();
        return msg;
    }
    bool changedQuery() {
        CFrameMsg msg = to(kIOCOpTypeNVDirtyQuery);
        EXPECT_EQ(profile().deliver(msg), kIOCSuccess);
        EXPECT_EQ(msg.mArgType, uint32_t(kMsgArgTypeBool));
        return msg.mArg[0] != 0;
    }
    uint32_t action(int16_t code, uint32_t value, uint32_t* answer = nullptr, uint32_t* type = nullptr) {
        CFrameMsg msg = to(kIOCOpTypeOpActionCustom);
        msg.mCustomAction = code;
        msg.mArg[0] = value;
        const uint32_t result = profile().deliver(msg);
        if (answer) *answer = msg.mArg[0];
        if (type) *type = msg.mArgType;
        return result;
    }
    uint32_t controlUnitOf(uint32_t bus) {
        uint32_t unit = 0;
        ResourceMgr::instance()->mapToLogicalDID(bus, unit);
        return unit;
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

enum Data { kNone, kSet, kList, kEvent };
constexpr uint16_t kNotInProfile = kPIDMEKeyChain;
constexpr int kAny = -1;

// Each operation type with each kind of data: the result, whether the
// profile counts as changed afterwards, the answer's data type and the
// handler status (kAny: not asked).
TEST_F(PanelProfileMessages, EachOperationWithEachKindOfData) {
    const struct {
        const char* what;
        uint32_t op;
        Data data;
        uint16_t pid;
        uint32_t result;
        bool changed;
        int argType;
        int status;
    } cases[] = {
        {"none", 0, kNone, 0, kIOCOpTypeNotSupported, false, kAny, kAny},
        {"register", 1, kNone, 0, kIOCSuccess, false, kAny, kAny},
        {"corrector mode", 2, kNone, kPIDRGBColorCorrectorMode, kIOCSuccess, false, 0, 0},
        {"coupling", 2, kNone, kPIDRGBColorComponentsCoupledWithBlue, kIOCSuccess, false, 1, 0},
        {"value not served", 2, kNone, kPIDPanelOnAirColor, kIOCSuccess, false, kAny, 1},
        {"set", 3, kSet, kPIDShowKeyTimeout, kIOCSuccess, true, kAny, kAny},
        {"set of the register", 3, kSet, kPIDCurrentPanelRegister, kIOCSuccess, false, kAny, kAny},
        {"refused set", 3, kSet, kNotInProfile, kIOCParamPIDNotInFeature, true, kAny, kAny},
        {"set without set data", 3, kEvent, 0, kIOCFail, false, kAny, kAny},
        {"list set", 4, kList, 0, kIOCSuccess, true, kAny, kAny},
        {"list set without list", 4, kNone, 0, kIOCFail, false, kAny, kAny},
        {"list set with set data", 4, kSet, kPIDShowKeyTimeout, kIOCFail, false, kAny, kAny},
        {"scheme object", 5, kNone, kPIDPanelColorScheme, kIOCSuccess, false, kAny, kAny},
        {"unknown object", 5, kNone, kNotInProfile, kIOCFail, false, kAny, kAny},
        {"event object", 7, kEvent, 0, kIOCEventSuccess, false, kAny, kAny},
        {"event object without event", 7, kNone, 0, kIOCFail, false, kAny, kAny},
        {"event", 8, kEvent, 0, kIOCEventSuccess, false, kAny, kAny},
        {"event with set data", 8, kSet, kPIDShowKeyTimeout, kIOCFail, false, kAny, kAny},
        {"changed query", 10, kNone, 0, kIOCSuccess, false, int(kMsgArgTypeBool), kAny},
        {"eleven", 11, kNone, 0, kIOCOpTypeNotSupported, false, kAny, kAny},
        {"sixteen", 16, kNone, 0, kIOCOpTypeNotSupported, false, kAny, kAny},
        {"IOC ready", kIOCOpTypeIOCReadySet, kNone, 0, kIOCOpTypeNotSupported, false, kAny, kAny},
    };
    CPanelProfile& p = profile();
    const uint32_t blueKey = p.getSourceColor(5)->getKey();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        changedQuery();
        CPISetData set(c.pid, p.getDID().getIDValue(), kSetCmdAbs, true);
        if (c.pid == kPIDShowKeyTimeout) set.setFloat(5.0f);
        else set.setInt16(5);
        Recolour recolour(blueKey, "BLUE");
        CpiEventData event(1, p.getDID());
        CFrameMsg msg = to(c.op);
        msg.mPID = c.pid;
        msg.mArgType = 77;
        msg.mHandlerStatus = 9;
        msg.mDataType = c.data == kSet ? kMsgDataSetData : c.data == kList ? kMsgDataListData
                      : c.data == kEvent                 ? kMsgDataEventData
                                                         : kMsgDataNone;
        msg.mSetData = c.data == kSet ? &set : nullptr;
        msg.mListData = c.data == kList ? &recolour : nullptr;
        msg.mEventData = c.data == kEvent ? &event : nullptr;
        StdoutCapture out;
        EXPECT_EQ(p.deliver(msg), c.result);
        EXPECT_EQ(p.isChanged(), c.changed);
        if (c.argType != kAny) {
            EXPECT_EQ(msg.mArgType, uint32_t(c.argType));
        }
        if (c.status != kAny) {
            EXPECT_EQ(msg.mHandlerStatus, c.status);
        }
        // The start-up's IOC-ready notice finds nothing to start, quietly.
        const bool refused = c.result == kIOCOpTypeNotSupported && c.op != kIOCOpTypeIOCReadySet;
        EXPECT_EQ(out.text().find("ERROR: CPanelProfile::processMsg() called with un-supported optype.\n") !=
                      std::string::npos,
                  refused)
            << out.text();
    }
    // What the answers carried.
    EXPECT_EQ(p.getShowKeyTimeout().get(), 5.0f);
    EXPECT_EQ(p.getCurrentPanelRegister().get(), 5);
    EXPECT_EQ(p.getSourceColor(5)->getColor(), "BLUE");
    CFrameMsg reg = to(kIOCOpTypeRegister);
    reg.mTargetDID = CDeviceID();
    p.deliver(reg);
    EXPECT_EQ(reg.mTargetDID, p.getDID());
    // The list ID is a 16-bit value however the word above it is filled.
    for (uint32_t id : {uint32_t(kLIDSourceAliasSourceColor), 0x10000u | kLIDSourceAliasSourceColor}) {
        CFrameMsg find = to(kIOCOpTypeGetListObject);
        find.mArg[0] = id;
        find.mArg[1] = 1;
        EXPECT_EQ(p.deliver(find), kIOCSuccess) << id;
        EXPECT_EQ(find.mResultList, &p.getSourceColorList());
    }
    CFrameMsg other = to(kIOCOpTypeGetListObject);
    other.mArg[0] = kLIDSourceAliasSourceColor;
    other.mArg[1] = 2;
    EXPECT_EQ(p.deliver(other), kIOCFail);
    // Below the profile there is no tier: a register probe is told so
    // without a word, anything else with the two lines.
    for (uint32_t op : {uint32_t(kIOCOpTypeRegister), uint32_t(kIOCOpTypeGetParamValue)}) {
        CFrameMsg below = to(op);
        below.mTargetFID = CFrameID(p.getFrameID(), 3);
        StdoutCapture out;
        EXPECT_EQ(p.deliver(below), kIOCTargetTIDOutOfBounds);
        EXPECT_EQ(out.text().find("ERROR: Message target TID out of bounds") != std::string::npos,
                  op != kIOCOpTypeRegister);
    }
}

// The colour corrector's four values, as the values stand.
TEST_F(PanelProfileMessages, TheColourCorrectorReadsTheValuesItCouples) {
    CPanelProfile& p = profile();
    const struct {
        uint16_t pid;
        int16_t value;
    } sets[] = {{kPIDRGBColorComponentsCoupledWithRed, 3},
                {kPIDRGBColorComponentsCoupledWithGreen, 6},
                {kPIDRGBColorComponentsCoupledWithBlue, 1},
                {kPIDRGBColorCorrectorMode, -2}};
    for (const auto& s : sets) {
        CPISetData set(s.pid, p.getDID().getIDValue(), kSetCmdAbs, true);
        set.setInt16(s.value);
        CFrameMsg msg = to(kIOCOpTypeSetParam);
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        ASSERT_EQ(p.deliver(msg), kIOCSuccess);
        CFrameMsg ask = to(kIOCOpTypeGetParamValue);
        ask.mPID = s.pid;
        ASSERT_EQ(p.deliver(ask), kIOCSuccess);
        EXPECT_EQ(int16_t(ask.mArg[0]), s.value) << s.pid;
    }
}

// The query reads and clears in one step: a set that lands while the file
// task reads the flag is reported by the next query.
std::atomic<CPanelProfile*> gRacing{nullptr};

void setDuringQuery() {
    CPanelProfile* p = gRacing.exchange(nullptr);
    if (!p) return;
    std::thread panel([p] {
        CPISetData set(kPIDShowKeyTimeout, p->getDID().getIDValue(), kSetCmdAbs, true);
        set.setFloat(7.0f);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = p->getDID();
        msg.mTargetFID = p->getFrameID();
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        p->deliver(msg);
    });
    panel.join();
}

TEST_F(PanelProfileMessages, NoChangeIsLostBetweenThePanelAndTheFileTask) {
    CPanelProfile& p = profile();
    changedQuery();
    CPanelProfile::sChangedQueryHook = setDuringQuery;
    gRacing = &p;
    EXPECT_FALSE(changedQuery());
    CPanelProfile::sChangedQueryHook = nullptr;
    EXPECT_EQ(p.getShowKeyTimeout().get(), 7.0f);
    EXPECT_TRUE(changedQuery());
    EXPECT_FALSE(changedQuery());

    // Bus threads and a panel thread change, the file task asks: every
    // last change is reported.
    std::atomic<bool> stop{false};
    std::thread file([&] {
        while (!stop.load()) changedQuery();
    });
    std::thread bus([&] {
        for (int i = 0; i < 2000; ++i) action(0, CPanelProfile::kDefaultMachineControlBus);
    });
    for (int i = 0; i < 2000; ++i) p.prefsChanged();
    bus.join();
    stop.store(true);
    file.join();
    p.prefsChanged();
    EXPECT_TRUE(changedQuery());
}

// Custom actions 0 to 2: the stored value is the bus's control unit, so two
// buses of one unit are the same active bus; the value a profile starts
// with is stored as it is.
TEST_F(PanelProfileMessages, TheActiveMachineControlBusGoesByControlUnit) {
    uint32_t answer = 0, type = 0;
    ASSERT_EQ(action(1, 0, &answer, &type), kIOCSuccess);
    EXPECT_EQ(answer, 0x04000013u);
    EXPECT_EQ(type, 3u);
    EXPECT_FALSE(changedQuery());

    // Two identifiers of one background bus (bit 20 is no part of its
    // control unit) and another M/E's.
    const uint32_t busA = 0x04000021u, busB = 0x04100021u, other = 0x04000022u;
    ASSERT_EQ(controlUnitOf(busA), controlUnitOf(busB));
    ASSERT_NE(controlUnitOf(busA), controlUnitOf(other));
    ASSERT_EQ(action(0, busA), kIOCSuccess);
    ASSERT_EQ(action(1, 0, &answer), kIOCSuccess);
    EXPECT_EQ(answer, controlUnitOf(busA));
    const struct {
        uint32_t bus;
        bool active;
    } asks[] = {{busA, true}, {busB, true}, {other, false}};
    for (const auto& a : asks) {
        ASSERT_EQ(action(2, a.bus, &answer, &type), kIOCSuccess);
        EXPECT_EQ(answer != 0, a.active) << std::hex << a.bus;
        EXPECT_EQ(type, uint32_t(kMsgArgTypeBool));
    }
    EXPECT_TRUE(changedQuery());
    EXPECT_FALSE(changedQuery());
    EXPECT_EQ(action(3, busA), kIOCFail);
    EXPECT_FALSE(changedQuery());

    // The facade the buses call reaches profile 0.
    ResourceMgr* router = ResourceMgr::instance();
    router->setActiveMachineControlBus(other, CDeviceID(other));
    EXPECT_EQ(router->getActiveMachineControlBus(CDeviceID(other)), controlUnitOf(other));
    EXPECT_TRUE(router->isActiveMachineControlBus(&other, CDeviceID(other)));
    EXPECT_FALSE(router->isActiveMachineControlBus(&busB, CDeviceID(busB)));
}

// End to end: the background bus of M/E 1 takes a source and asks the
// first panel profile through the facade whether it is the active bus;
// machine control follows it once it is, and not another M/E's bus.
TEST_F(PanelProfileMessages, MachineControlFollowsTheActiveBusOnly) {
    CFrFeatureBkgdBus& me1 = mRoot->getME(0)->getBkgd(0)->getBus();
    CFrFeatureBkgdBus& me2 = mRoot->getME(1)->getBkgd(0)->getBus();
    const auto take = [](CFrFeatureBkgdBus& bus, uint16_t source) {
        gMachineControlSource = 0;
        StdoutCapture out;
        bus.selectFrontSource(source, false, true);
        return gMachineControlSource.load();
    };
    EXPECT_EQ(take(me1, 12), 0) << "the fresh profile's bus is another";
    const uint32_t bus = me1.getDID().getIDValue();
    ResourceMgr::instance()->setActiveMachineControlBus(bus, me1.getDID());
    EXPECT_EQ(profile().getActiveMachineControlBus(), controlUnitOf(bus));
    EXPECT_EQ(take(me1, 14), 14);
    EXPECT_EQ(take(me2, 15), 0);
    EXPECT_TRUE(changedQuery());
}

}  // namespace
