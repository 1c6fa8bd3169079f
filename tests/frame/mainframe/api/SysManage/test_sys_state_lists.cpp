// The system state's lists: suite assignments, panel connections and the
// frame's own interfaces, unit reports, frame health and board slots.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "nv/ListItems.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

const CDeviceID kStateDID(kDIDSystem, 1, 0, 0);

// Fixture for the lists, using the feature class itself because no test here depends on an input
// expander. As the hardware is declared first, it outlives the state.
struct SysStateListsTest : ::testing::Test {
    sim::FrameHardware hw;
    std::unique_ptr<CFrFeatureSysState> state;

    void SetUp() override {
        hw.install();
        // Keeps the version lines printed by the constructor out of the test output.
        testsupport::StdoutCapture out;
        state.reset(new CFrFeatureSysState(kStateDID, CFrameID(CFrameID(), uint16_t(52)), nullptr));
    }
    // List 1 holds every acquired unit and list 2 just those that may be assigned. The tests below
    // compare the two after each change.
    CKeyedListObj& all() { return *state->getSuiteAssignmentsList(1); }
    CKeyedListObj& assignable() { return *state->getSuiteAssignmentsList(2); }
    // How many items of the list carry the device identifier.
    static int countDID(CKeyedListObj& list, uint32_t did) {
        int n = 0;
        for (CListItem* i = list.first(); i; i = list.next(i))
            if (static_cast<CListItemSuitePhysicalAssignment*>(i)->getValue(0) == did) ++n;
        return n;
    }
    // Finds a connection item by its control point, kept in mValueG, and gives null if there is
    // none. The pointer is good only as long as the item stays in the list.
    CListItemPanelConnection* unit(uint16_t cpid) {
        CKeyedListObj& list = state->getPanelConnectionsList();
        for (CListItem* i = list.first(); i; i = list.next(i)) {
            auto* c = static_cast<CListItemPanelConnection*>(i);
            if (c->mValueG == cpid) return c;
        }
        return nullptr;
    }
    // Sends a report as a unit would. The device identifier is the same for every unit, so the
    // control point is what leads to the item.
    uint32_t unitSet(uint16_t cpid, uint16_t pid, CPISetData& data) {
        data.mPID = pid;
        data.mSetCommand = kSetCmdAbs;
        data.mDeviceID = CDeviceID(0x22000010u);
        data.mControlPoint = cpid;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &data;
        return state->processMsg(msg);
    }
};

TEST_F(SysStateListsTest, AcquisitionsAndAssignability) {
    const uint32_t stillStore = uint32_t(kDIDStillStoreOutput) << 24;
    // Every unit enters the full list, but only assignability 1 admits it to the assignable one. A
    // still store output must also have an odd number in bits 4 to 7: 0x20 gives 2 and stays out,
    // 0x30 gives 3 and gets in.
    struct Case {
        uint32_t did;
        uint32_t assignability;
        bool assignableAfter;
    } const cases[] = {
        {0x02000001u, 1, true},
        {0x02000002u, 0, false},
        {0x02000003u, 2, false},
        {stillStore | 0x20, 1, false},  // bits 4 to 7 even
        {stillStore | 0x30, 1, true},
    };
    for (const Case& c : cases) {
        state->addAcquisitionInfoItem(c.did, c.did, 0x11, c.did + 1, c.assignability);
        EXPECT_EQ(countDID(all(), c.did), 1) << std::hex << c.did;
        EXPECT_EQ(countDID(assignable(), c.did), c.assignableAfter ? 1 : 0) << std::hex << c.did;
    }
    auto* item = static_cast<CListItemSuitePhysicalAssignment*>(all().first());
    EXPECT_EQ(item->getValue(1), 0x11u);
    // Value 2 is the fourth argument, passed above as the identifier plus one: 0x02000001 + 1.
    EXPECT_EQ(item->getValue(2), 0x02000002u);

    // Updates: the assignable list follows assignability 1 and 2.
    state->updateAcquisitionInfoItem(0x02000001u, 0x02000001u, 0x22, 7, 1);
    EXPECT_EQ(countDID(assignable(), 0x02000001u), 1);
    EXPECT_EQ(static_cast<CListItemSuitePhysicalAssignment*>(assignable().first())->getValue(1), 0x22u);
    EXPECT_EQ(countDID(all(), 0x02000001u), 1);
    // The three updates cover each value: 1 adds the unit that was not assignable before, 2 takes
    // a unit out, and 0 leaves membership as it is, so 0x02000002 remains.
    state->updateAcquisitionInfoItem(0x02000002u, 0x02000002u, 0, 0, 1);
    EXPECT_EQ(countDID(assignable(), 0x02000002u), 1);
    state->updateAcquisitionInfoItem(0x02000001u, 0x02000001u, 0, 0, 2);
    EXPECT_EQ(countDID(assignable(), 0x02000001u), 0);
    state->updateAcquisitionInfoItem(0x02000002u, 0x02000002u, 0, 0, 0);
    EXPECT_EQ(countDID(assignable(), 0x02000002u), 1);

    // An update for a unit the list lacks inserts it.
    testsupport::StdoutCapture out;
    state->updateAcquisitionInfoItem(0x2a0000beu, 0x2a0000beu, 0, 0, 0);
    EXPECT_EQ(out.text(),
              "ERROR CFrFeatureSysState::updateAcquisitionInfoItem() item=2a0000benot in SuiteAssignmentsList.  "
              "Attempting insert.\nSUCCESS\n");
    EXPECT_EQ(countDID(all(), 0x2a0000beu), 1);

    const uint32_t before = all().getChangeCount();
    // Counts one change although no item differs, which tells readers of the list to fetch it
    // again.
    state->acquisitionInfoChanged();
    EXPECT_EQ(all().getChangeCount(), before + 1);
}

TEST_F(SysStateListsTest, PanelConnectionsFollowTheUnits) {
    const uint32_t address = 0x0A01A8C0u;  // 192.168.1.10 as it arrives (network order)
    state->addPanelConnection(12, address, "Panel A");
    // Address and name together identify a unit. Both match here, so the item of 12 gives way to
    // that of 13; on the next line the name differs, and a second item is made. With the frame's
    // two interfaces that makes four.
    state->addPanelConnection(13, address, "Panel A");  // the same unit reconnects
    state->addPanelConnection(14, address, "Panel B");
    CKeyedListObj& list = state->getPanelConnectionsList();
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(unit(12), nullptr);
    ASSERT_NE(unit(13), nullptr);
    EXPECT_EQ(unit(13)->mValueA, 0xC0A8010Au);
    // A unit starts with kind 7 and keeps it until it reports its client type, which sets the kind
    // to 3 further down.
    EXPECT_EQ(unit(13)->mKind, 7);

    const uint32_t count = list.getChangeCount();
    // No unit has either number. The unchanged count shows that nothing was removed, the frame's
    // own interfaces included.
    state->removePanelConnection(99);
    state->removePanelConnection(0xFFFF);
    EXPECT_EQ(list.getChangeCount(), count);
    state->removePanelConnection(14);
    EXPECT_EQ(unit(14), nullptr);
    EXPECT_EQ(list.count(), 3);

    // What a unit reports lands in its item; these PIDs are no parameters
    // here (8), except the version texts with a CPU-type identifier.
    struct Report {
        uint16_t pid;
        uint32_t number;
        const char* text;
    } const reports[] = {
        {kPIDVersionNumber, 0, "V2.1"},
        {kPIDDateStamp, 0, "Jan  1 2010"},
        {kPIDTimeStamp, 0, "10:00:00"},
        {kPIDCpuID, 0x12345678u, nullptr},
        {kPIDCpuVersion, 0x0203u, nullptr},
        {kPIDPowerSupplyStatus, 0x7u, nullptr},
        {kPIDFanStatusOk, 1, nullptr},
        {kPIDPanelControlBoardsOk, 1, nullptr},
        {kPIDEffectivePanelClientType, 3, nullptr},
        {kPIDNetworkConfigClientSubnetMask, 0xFFFFFF00u, nullptr},
        {kPIDNetworkConfigGatewayIPAddr, 0xC0A80101u, nullptr},
    };
    for (const Report& r : reports) {
        CPISetData data;
        if (r.text) data.setString(r.text);
        else data.setUInt32(r.number);
        // The answer says only that the PID is no parameter here. The report is stored in the item
        // all the same, so this code must not be taken as a sign that it was dropped.
        EXPECT_EQ(unitSet(13, r.pid, data), kIOCParamPIDNotInFeature) << r.pid;
    }
    CListItemPanelConnection* c = unit(13);
    EXPECT_EQ(c->getText(0), "V2.1");
    EXPECT_EQ(c->getText(1), "Jan  1 2010");
    EXPECT_EQ(c->getText(2), "10:00:00");
    // Only the lower 16 bits of the reported 0x12345678 are kept.
    EXPECT_EQ(c->mValueE, 0x5678u);
    EXPECT_EQ(c->mValueF, 0x0203u);
    // The power report 0x7 supplies its two low bits only, because bit 2 belongs to the fans and
    // bit 3 to the control boards. All together make 0xF; the fan report below then brings it to
    // 0xB.
    EXPECT_EQ(c->mValueD, 0x3 | 0x4 | 0x8);
    EXPECT_EQ(c->mKind, 3);
    EXPECT_EQ(c->mValueB, 0xFFFFFF00u);
    EXPECT_EQ(c->mValueC, 0xC0A80101u);
    EXPECT_EQ(c->getText(3), "Panel A");

    // A fan report of false clears bit 2 and answers 8; an unchanged one
    // stores nothing.
    CPISetData fans;
    fans.setBool(false);
    EXPECT_EQ(unitSet(13, kPIDFanStatusOk, fans), kIOCParamPIDNotInFeature);
    EXPECT_EQ(unit(13)->mValueD, 0x3 | 0x8);
    const uint32_t after = list.getChangeCount();
    EXPECT_EQ(unitSet(13, kPIDFanStatusOk, fans), kIOCParamPIDNotInFeature);
    EXPECT_EQ(list.getChangeCount(), after);
    // Reports of a control point without an item change nothing.
    CPISetData version;
    version.setString("V0");
    // Control point 40 never connected, and its report must not create an item.
    unitSet(40, kPIDVersionNumber, version);
    EXPECT_EQ(list.getChangeCount(), after);
    // The frame's interfaces keep their place ahead of the units.
    EXPECT_EQ(static_cast<CListItemPanelConnection*>(list.itemAt(0))->getText(3), "Frame Facility Interface");
    EXPECT_EQ(static_cast<CListItemPanelConnection*>(list.itemAt(1))->getText(3), "SS LAN Interface");
}

}  // namespace
