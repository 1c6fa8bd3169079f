// The system state feature and its version records: construction, lookups
// and panel sets, presence and model text, pool counts, the status
// monitor's hand-over, EIC parameters and the frame reset event.
#include <gtest/gtest.h>

#include <string>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/BuildIdentity.h"
#include "frame/runtime/MsgControl.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItems.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/rtos.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

// The fixture builds the feature under this identifier, and panelSet, lookup and value address it
// by default. Its value also shows in the mutex name that ConstructionTable expects, so other
// arguments here would change that text too.
const CDeviceID kStateDID(kDIDSystem, 1, 0, 0);

CFrameID stateFID() { return CFrameID(CFrameID(), uint16_t(52)); }

// The chassis answer for input expanders is the test's.
class TestSysState : public CFrFeatureSysState {
public:
    // The null third argument leaves the feature standing alone: nothing routes connections or
    // events to it, so tests call connectionOpened and enjoyEvent themselves. The run inside a
    // real tree is SysStateInTree at the end.
    TestSysState() : CFrFeatureSysState(kStateDID, stateFID(), nullptr) {}
    // The value -1 matches no M/E number, so no slot counts as an input expander until a test
    // names one. Every make() builds a new object and brings back -1.
    int16_t expanderME = -1;

protected:
    bool isInputExpanderConfigured(int16_t me) override { return me == expanderME; }
};

// Fixture for one feature on simulated hardware. Members are destroyed in reverse order, so the
// state goes before the hardware it was built on; keep hw declared first. SetUp likewise installs
// the hardware before the first make(), since construction reads from it.
struct SysStateTest : ::testing::Test {
    sim::FrameHardware hw;
    std::unique_ptr<TestSysState> state;
    std::string startupText;

    void SetUp() override {
        hw.install();
        make();
    }
    // Replaces the feature and keeps what its constructor prints in startupText. The hardware is
    // not installed again, so a test can change the chassis memory or the stored password and call
    // make() to see how a fresh start reads it.
    void make() {
        // Destroys the old feature first; the reset with new below would otherwise construct the
        // second one while the first still lives.
        state.reset();
        testsupport::StdoutCapture out;
        state.reset(new TestSysState());
        startupText = out.text();
    }
    // A panel's set message through processMsg.
    uint32_t panelSet(uint16_t pid, uint32_t command, CPISetData& data, uint32_t did = kStateDID.getIDValue(),
                      uint16_t cpid = 12) {
        // The helper fills in only the addressing fields. The caller puts the value into data
        // beforehand and may use the same object for several sets, as each call writes these four
        // fields again.
        data.mPID = pid;
        data.mSetCommand = command;
        data.mDeviceID = CDeviceID(did);
        data.mControlPoint = cpid;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &data;
        return state->processMsg(msg);
    }
    // Returns the feature's live parameter, not a copy, so tests can compare addresses and follow
    // change counts. For parameters kept per control point, cpid picks the copy; the default 12
    // matches that of panelSet. A refused lookup gives null.
    CParam* lookup(uint16_t pid, uint32_t did = kStateDID.getIDValue(), int16_t cpid = 12) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetParamObject;
        msg.mPID = pid;
        msg.mTargetDID = CDeviceID(did);
        msg.mCPID = cpid;
        return state->processMsg(msg) == kIOCSuccess ? msg.mResultParam : nullptr;
    }
    // Reads a parameter as a panel would, through getValue. State and Int16 values are cut to 16
    // bits and sign-extended, so a stored 0xFFFC reads as -4 and not 65532; other types pass
    // through unchanged.
    int64_t value(uint16_t pid) {
        CParam* p = lookup(pid);
        // Outside the range of every 16-bit type, so an absent parameter cannot be taken for a
        // real reading of one.
        if (!p) return -999999;
        CPISetData data;
        p->getValue(&data);
        return p->getDataType() == kParamTypeState || p->getDataType() == kParamTypeInt16 ? int16_t(data.mValue)
                                                                                          : int64_t(data.mValue);
    }
    // Gives null if the item has another type. Callers use the result unchecked and rely on the
    // frame's two interfaces being items 0 and 1.
    CListItemPanelConnection* connection(size_t position) {
        return dynamic_cast<CListItemPanelConnection*>(state->getPanelConnectionsList().itemAt(uint16_t(position)));
    }
};

// ---- construction ----

TEST_F(SysStateTest, ConstructionTable) {
    // Here def is the number that value() returns. String rows carry a 0 that is never compared,
    // because value() reads only the numeric field.
    struct Row {
        uint16_t pid;
        bool readOnly;
        uint32_t type;
        int64_t def;
    } const rows[] = {
        {kPIDVideoFrameRate, true, kParamTypeState, 60},
        {kPIDSystemModel, true, kParamTypeState, 2},
        {kPIDIsPhysicalME1Present, true, kParamTypeBool, 0},
        {kPIDIsPhysicalME5Present, true, kParamTypeBool, 0},
        {kPIDTallyRelayBoard4Status, true, kParamTypeState, 0},
        {kPIDSystemActiveMEs, true, kParamTypeUInt32, 5},
        {kPIDSystemActiveEDPMs, true, kParamTypeUInt32, 1},
        {kPIDTimeCodeType, false, kParamTypeUInt16, 0},
        {kPIDVideoImageResolution, true, kParamTypeState, 2},
        {kPIDModelName, false, kParamTypeString, 0},
        {kPIDAlarmActiveLevels, false, kParamTypeUInt16, 31},
        {kPIDSystemStatePoolCKAcquiredSuite1, true, kParamTypeUInt16, 16},
        {kPIDSystemStatePoolCKAcquiredSuite2, true, kParamTypeUInt16, 0},
        {kPIDSystemStatePoolTEAcquiredSuite1, true, kParamTypeUInt16, 16},
        {kPIDiDPMPoolUsed, true, kParamTypeUInt16, 0},
        {kPIDDiagnosticVerticalOffset, true, kParamTypeInt16, 0},
        // Written only by the frame: read-only to panels.
        {kPIDEICLoginOn, true, kParamTypeBool, 0},
        {kPIDEICLoginFailed, true, kParamTypeUInt16, 0},
        {kPIDEICLoginMode, true, kParamTypeState, 6},
        {kPIDEICLoginTimeLeft, false, kParamTypeUInt16, 60},
        {kPIDEICPassword, true, kParamTypeString, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pid);
        CParam* p = lookup(r.pid);
        // An assertion and not an expectation, since the lines below dereference p.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->isReadOnly() != 0, r.readOnly);
        EXPECT_EQ(p->getDataType(), r.type);
        if (r.type != kParamTypeString) {
            EXPECT_EQ(value(r.pid), r.def);
        }
    }
    // Ranges: the copies of the login mode wrap over 0..9 in the template;
    // the pool counts clamp at 16.
    state->setUsedCK(0, 20);
    EXPECT_EQ(value(kPIDSystemStatePoolCKUsedSuite1), 16);
    state->setVideoStatus({{0, 0, 0, 61, 0, 0}});  // State parameters wrap
    // The default 60 is the top of the range and 24 the bottom, so 61, one past the top, comes
    // round to 24. A clamp like that of the pool counts would have left 60.
    EXPECT_EQ(value(kPIDVideoFrameRate), 24);
    EXPECT_EQ(state->getEICLoginModeParam().getTemplateElement().getMax(), 9);
    // Control point 50 was never opened, yet an element comes back. Its maximum of 32767 against
    // the template's 9 shows that it is not the template itself.
    EXPECT_EQ(state->getEICLoginModeParam().elementForCPID(50)->getMax(), 32767);

    EXPECT_STREQ(state->getName(), "CFrFeatureSysState");
    EXPECT_STREQ(state->getStateMutex().getName(), "SysStateMutex1000001");

    // Physical resources: six items by item index.
    CKeyedListObj& resources = state->getPhysicalResourcesList();
    ASSERT_EQ(resources.count(), 6);
    const char* names[] = {"ME 50", "ME A", "ME B", "ME C", "ME D", "eDPM"};
    for (uint16_t i = 0; i < 6; ++i) {
        auto* item = dynamic_cast<CListItemPhysicalResources*>(resources.itemAt(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->mValueA, i);
        EXPECT_EQ(item->getText(), names[i]);
    }
    // The argument is the resource number, not the item index used above: 0 is item 2, 4 is item 0
    // and 10 is item 5. A number without a resource, such as 5, gives an empty text.
    EXPECT_EQ(state->getPhysicalResourceName(0), "ME B");
    EXPECT_EQ(state->getPhysicalResourceName(4), "ME 50");
    EXPECT_EQ(state->getPhysicalResourceName(10), "eDPM");
    EXPECT_EQ(state->getPhysicalResourceName(5), "");

    // The frame's two interfaces.
    ASSERT_EQ(state->getPanelConnectionsList().count(), 2);
    EXPECT_EQ(connection(0)->getText(3), "Frame Facility Interface");
    EXPECT_EQ(connection(0)->mKind, 0);
    // In a connection item text 0 is the version, text 1 the date and text 3 the name; the unit
    // reports in the lists test add the time as text 2.
    EXPECT_EQ(connection(0)->getText(0), gSoftwareVersionText);
    EXPECT_EQ(connection(0)->getText(1), CFrFeatureSysState::kModuleDate);
    EXPECT_EQ(connection(1)->getText(3), "SS LAN Interface");
    EXPECT_EQ(connection(1)->mKind, 5);
    EXPECT_TRUE(state->getFrameBoardStatusList().isEmpty());
    EXPECT_TRUE(state->getSuiteAssignmentsList(1)->isEmpty());
}

TEST_F(SysStateTest, VersionRecordsWithAnInjectedBuildIdentity) {
    const char* saved[] = {gSoftwareVersionText, gBuildDateText, gBuildTimeText};
    // The three global texts are swapped only while make() runs and are put back before the first
    // check, so a failing check cannot leave them changed for other tests. The records still read
    // V9.8.7 afterwards, so they do not go back to the global on each read.
    gSoftwareVersionText = "V9.8.7";
    gBuildDateText = "Jan  2 2003";
    gBuildTimeText = "04:05:06";
    make();
    gSoftwareVersionText = saved[0];
    gBuildDateText = saved[1];
    gBuildTimeText = saved[2];
    // Compared as one text, so the order counts too: the frame's three lines, then the image
    // store's. The printed stamps are the injected program ones, unlike those kept in the records
    // below.
    EXPECT_EQ(startupText,
              "The time stamp for Frame Build is : 04:05:06\n"
              "The Date of compilation for Frame Build is : Jan  2 2003\n"
              "The build version for Frame is : V9.8.7\n"
              "The time stamp for Image Store Build is : 04:05:06\n"
              "The Date of compilation for ImageStore Build is : Jan  2 2003\n"
              "The build version for Image Store is : V9.8.7\n");
    for (int type : {0, 5}) {
        CVersionInformation* r = state->getVersionInformation(type);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getVersionNumber().get(), "V9.8.7");
        // The record keeps this module's stamps, not the program's.
        EXPECT_EQ(r->getDateStamp().get(), CFrFeatureSysState::kModuleDate);
        EXPECT_EQ(r->getTimeStamp().get(), CFrFeatureSysState::kModuleTime);
    }
    CVersionInformation* empty = state->getVersionInformation(3);
    ASSERT_NE(empty, nullptr);
    // The joined text is empty only if all three parts are. Type 3 thus has a record without
    // content, whereas type 7 has no record at all and gives null.
    EXPECT_EQ(empty->getVersionNumber().get() + empty->getDateStamp().get() + empty->getTimeStamp().get(), "");
    EXPECT_EQ(state->getVersionInformation(7), nullptr);
    // The exclusive or leaves just the bits in which the two identifiers differ. The type stands
    // from bit 12 upward: 6 shifted left by 12 is 0x6000, so type 0 is 0x2F000001 and type 6 is
    // 0x2F006001.
    EXPECT_EQ(state->getVersionInformation(6)->getDID().getIDValue() ^ state->getVersionInformation(0)->getDID().getIDValue(),
              0x6000u);
    EXPECT_EQ(state->getVersionInformation(0)->getDID().getIDValue(), 0x2F000001u);
    EXPECT_STREQ(state->getVersionInformation(0)->getName(), "CVersionInformation");
    // A record is not addressed itself.
    CFrameMsg msg;
    testsupport::StdoutCapture out;
    EXPECT_EQ(state->getVersionInformation(0)->deliver(msg), kIOCDeliverOpNotSupported);
}

// ---- lookups and sets ----

TEST_F(SysStateTest, LookupsAndTheReadOnlyAnswer) {
    const uint32_t cpu5 = CVersionInformation::cpuTypeDID(5).getIDValue();
    // The expected value is an address, so a row passes only if the lookup returns that very
    // parameter; null stands for not found. Version PIDs need a CPU-type identifier, and the
    // feature's own does not do. The password is found under an unrelated identifier too.
    struct Case {
        uint16_t pid;
        uint32_t did;
        CParam* expected;
    } const cases[] = {
        {kPIDVersionNumber, kStateDID.getIDValue(), nullptr},
        {kPIDVersionNumber, cpu5, &state->getVersionInformation(5)->getVersionNumber()},
        {kPIDDateStamp, CVersionInformation::cpuTypeDID(0).getIDValue(), &state->getVersionInformation(0)->getDateStamp()},
        {kPIDTimeStamp, CVersionInformation::cpuTypeDID(9).getIDValue(), nullptr},
        {kPIDVersionNumber, 0x22000005u, nullptr},  // not a CPU-type identifier
        {kPIDEICPassword, 0x12345678u, &gEICPasswordParam},
        {kPIDEICLoginMode, kStateDID.getIDValue(), state->getEICLoginModeParam().elementForCPID(77)},
        {kPIDStatusMessage, kStateDID.getIDValue(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(lookup(c.pid, c.did), c.expected);
    }

    // A panel's set of a read-only parameter is refused with the
    // parameter's own 2, and the value stays.
    CPISetData data;
    // 9 differs from the stored 0, so a set that got through in spite of the refusal would show in
    // the value.
    data.setUInt16(9);
    EXPECT_EQ(panelSet(kPIDSystemStatePoolCKUsedSuite1, kSetCmdAbs, data), 2u);
    EXPECT_EQ(value(kPIDSystemStatePoolCKUsedSuite1), 0);
    data.setUInt16(7);
    EXPECT_EQ(panelSet(kPIDAlarmActiveLevels, kSetCmdAbs, data), 1u);
    EXPECT_EQ(value(kPIDAlarmActiveLevels), 7);
    // 8 means that the PID is no parameter of this feature, in contrast to the 2 for one that
    // exists but is read-only.
    EXPECT_EQ(panelSet(kPIDStatusMessage, kSetCmdAbs, data), 8u);
    {
        testsupport::StdoutCapture out;
        // An unknown set command shows only in the printed text; the answer is the same 1 as for a
        // set that was carried out.
        EXPECT_EQ(panelSet(kPIDAlarmActiveLevels, 3, data), 1u);
        EXPECT_EQ(out.text(), "Error: invalid msgToken CmdType in CFrFeatureSysState::setParamValue\n");
    }

    // A set of the image store's version text changes its record only.
    data.setString("V2.0.0");
    // The device identifier alone decides which record is written. The frame's own record is read
    // as well, to show that the two do not share a text.
    EXPECT_EQ(panelSet(kPIDVersionNumber, kSetCmdAbs, data, cpu5), 1u);
    EXPECT_EQ(state->getVersionInformation(5)->getVersionNumber().get(), "V2.0.0");
    EXPECT_EQ(state->getVersionInformation(0)->getVersionNumber().get(), gSoftwareVersionText);

    // Lists.
    struct ListCase {
        uint32_t id;
        uint16_t number;
        CListObj* expected;
    } const lists[] = {
        {kLIDPhysicalResources, 9, &state->getPhysicalResourcesList()},
        {kLIDPanelConnections, 0, &state->getPanelConnectionsList()},
        {kLIDFrameBoardStatus, 1, &state->getFrameBoardStatusList()},
        {kLIDSuitePhysicalAssignment, 2, state->getSuiteAssignmentsList(2)},
        {kLIDSuitePhysicalAssignment, 3, nullptr},
        {kLIDNames, 1, nullptr},
    };
    for (const ListCase& l : lists) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetListObject;
        msg.mArg[0] = l.id;
        msg.mArg[1] = l.number;
        EXPECT_EQ(state->processMsg(msg), l.expected ? kIOCSuccess : kIOCFail) << l.id << "/" << l.number;
        EXPECT_EQ(msg.mResultList, l.expected);
    }

    // Routing and other operation types.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetEventObject;
    EXPECT_EQ(state->deliver(msg), kIOCSuccess);
    EXPECT_EQ(msg.mResultEvent, state.get());
    testsupport::StdoutCapture out;
    msg.mTargetFID = stateFID();
    // Sets a further tier, which puts the target below the feature. Nothing is there, so delivery
    // ends with an out-of-bounds answer and the feature does not take the message as its own.
    msg.mTargetFID.mTier[2] = 3;
    msg.mTargetFID.mDepth = 2;
    EXPECT_EQ(state->deliver(msg), kIOCTargetTIDOutOfBounds);
    msg.mOpType = kIOCOpTypeSetList;
    msg.mTargetFID = stateFID();
    EXPECT_EQ(state->deliver(msg), kIOCProcessMsgOpNotSupported);
    // Searched for and not compared whole, because the same capture also spans the out-of-bounds
    // delivery above.
    EXPECT_NE(out.text().find("ERROR: CFrFeatureSysState::processMsg() called with un-supported optype.\n"),
              std::string::npos);
}

TEST_F(SysStateTest, PoolCountsAlarmsAndTallyBoards) {
    testsupport::StdoutCapture out;
    // Suites count from 0 here but from 1 in the PID names: 0 writes the Suite1 parameters and 1
    // the Suite2 ones, so both 2 and -1 are refused with a message.
    state->setUsedCK(2, 3);
    state->setAcquiredTE(-1, 3);
    EXPECT_EQ(out.text(),
              "CFrFeatureSysState::setUsedCK called with invalid suite number 2\n"
              "CFrFeatureSysState::setAcquiredTE called with invalid suite number -1\n");
    state->setAcquiredCK(1, 4);
    state->setUsedTE(1, 2);
    state->setAvailCK(5);
    // One above the pool maximum, so it is stored as 16.
    state->setAvailTE(17);
    EXPECT_EQ(value(kPIDSystemStatePoolCKAcquiredSuite2), 4);
    EXPECT_EQ(value(kPIDSystemStatePoolTEUsedSuite2), 2);
    EXPECT_EQ(value(kPIDSystemStatePoolCKAvail), 5);
    EXPECT_EQ(value(kPIDSystemStatePoolTEAvail), 16);
    EXPECT_EQ(value(kPIDSystemStatePoolCKUsedSuite1), 0);

    const uint16_t before = lookup(kPIDStatusAlarms)->getChangeCount();
    // One word carries both values: the upper half is the alarm status, 5, and the lower half the
    // enable state, 3. Together that is 0x00050003.
    state->setAlarmStatus((5u << 16) | 3u);
    EXPECT_EQ(value(kPIDStatusAlarms), 5);
    EXPECT_EQ(value(kPIDAlarmEnableState), 3);
    EXPECT_EQ(lookup(kPIDStatusAlarms)->getChangeCount(), before + 1);

    // Board numbers start at 1, unlike suites, so 3 reaches Board3. The negative status comes back
    // as -4 only because value() sign-extends State parameters.
    state->setTallyRelayBoardStatus(3, -4);
    state->setTallyRelayBoardStatus(5, 9);
    EXPECT_EQ(value(kPIDTallyRelayBoard3Status), -4);
}

// ---- presence and model text ----

TEST_F(SysStateTest, PresenceAndModelText) {
    // Each row gives the chassis memory, the M/E number of an input expander and the reported
    // presence, then the expected result. Rows one and two differ only in memory: doubling it
    // turns 3 M/E into 3.5, which the active count gives as 4. Row three loses one M/E to the
    // expander.
    struct Case {
        uint32_t memory;
        int16_t expander;
        bool present[4];
        const char* model;
        int64_t active;
    } const cases[] = {
        {0x20000000, -1, {true, true, true, false}, "Solvane - 3 M/E", 3},
        {0x40000000, -1, {true, true, true, false}, "Solvane - 3.5 M/E", 4},
        {0x20000000, 2, {true, true, true, false}, "Solvane - 2 M/E", 2},
        {0x20000000, -1, {false, false, false, false}, "Solvane - 0 M/E", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The size has to be set before the probe result is dropped and the feature rebuilt. With
        // the old probe kept, the second row would still be judged by the first row's memory.
        hw.memory.setInstalled(c.memory);
        CChassisInfoServices::forgetProbedMemory();  // probed once per start
        make();
        // Set after make(), which replaces the object, and before the presence calls, which ask
        // about the expander. The return value is the presence in effect: in row three M/E 2 is
        // reported present and answers false.
        state->expanderME = c.expander;
        for (int16_t me = 0; me < 4; ++me) EXPECT_EQ(state->setPhysicalMEPresence(me, c.present[me]), c.present[me] && me != c.expander);
        // Number 4 is the resource "ME 50". It is absent in every row, so the half step in the
        // second model text does not come from it.
        state->setPhysicalMEPresence(4, false);
        state->updateModelName();
        EXPECT_EQ(lookup(kPIDModelName) ? static_cast<CParamString*>(lookup(kPIDModelName))->get() : "", c.model);
        EXPECT_EQ(value(kPIDSystemActiveMEs), c.active);
        EXPECT_EQ(state->countActiveMEs(), c.active);
    }
    // The configured input expander in M/E 3's slot: no M/E, "ME D" state 3.
    EXPECT_EQ(value(kPIDIsPhysicalME3Present), 0);
    make();
    state->expanderME = 2;
    // Three numberings meet here: M/E 2 in the call is M/E 3 in the PID name and item 4, "ME D",
    // in the list. State 3 marks the expander, while a present resource has state 2, as the eDPM
    // shows further down.
    EXPECT_FALSE(state->setPhysicalMEPresence(2, true));
    EXPECT_EQ(value(kPIDIsPhysicalME3Present), 0);
    auto* meD = dynamic_cast<CListItemPhysicalResources*>(state->getPhysicalResourcesList().itemAt(4));
    EXPECT_EQ(meD->getText(), "ME D");
    EXPECT_EQ(meD->mValueB, 3);
    EXPECT_EQ(state->getPhysicalResourceState(2), 3);

    testsupport::StdoutCapture out;
    // Taken before the invalid call, to show that a refused M/E number leaves the list uncounted
    // while the valid change after it is counted.
    const uint32_t listCount = state->getPhysicalResourcesList().getChangeCount();
    state->setPhysicalMEPresence(7, true);
    EXPECT_EQ(state->getPhysicalResourcesList().getChangeCount(), listCount);
    state->setPhysicalResourceDID(10, 0x0200000Au);
    EXPECT_GT(state->getPhysicalResourcesList().getChangeCount(), listCount);
    // The first external DPM report corrects the default count of 1.
    state->setPhysicalEDPMPresence(10, false);
    // The same report again. The expected output has the count line only once, so a repeated
    // absence prints nothing and does not lower the count below 0.
    state->setPhysicalEDPMPresence(10, false);
    state->setPhysicalEDPMPresence(3, true);
    EXPECT_EQ(out.text(),
              "CFrFeatureSysState::setPhysicalMEPresence called with invalid meId 7\n"
              "CFrFeatureSysState::setPhysicalEDPMPresence - EDPMs present: 0\n"
              "CFrFeatureSysState::setPhysicalEDPMPresence called with invalid meId 3\n");
    auto* edpm = dynamic_cast<CListItemPhysicalResources*>(state->getPhysicalResourcesList().itemAt(5));
    // The identifier set for resource 10 is still in item 5 after the absence reports, so presence
    // and identifier are kept separately.
    EXPECT_EQ(edpm->mValueC, 0x0200000Au);
    state->setPhysicalEDPMPresence(10, true);
    EXPECT_EQ(edpm->mValueB, 2);
    EXPECT_EQ(value(kPIDSystemActiveEDPMs), 1);
}

// ---- hand-over from the frame's status monitor ----

TEST_F(SysStateTest, StatusMonitorHandOver) {
    // Standard 3 ends up as the image resolution and scan 1 as the interlace flag. The rate 50
    // lies within 24 to 60 and is therefore stored without wrapping.
    CReferenceStatus ref;
    ref.mPresent = 1;
    ref.mLocked = 1;
    ref.mStandard = 3;
    ref.mScan = 1;
    ref.mFrameRate = 50;
    state->setReferenceStatus(ref);
    EXPECT_EQ(value(kPIDIsRefSignalPresent), 1);
    EXPECT_EQ(value(kPIDIsRefSignalLocked), 1);
    EXPECT_EQ(value(kPIDVideoImageResolution), 3);
    EXPECT_EQ(value(kPIDVideoInterlace), 1);
    EXPECT_EQ(value(kPIDVideoFrameRate), 50);
    EXPECT_EQ(state->getReferenceStatus().mFrameRate, 50u);

    // Health of the first frame interface: power bits 0..5, fans, temperature.
    struct Health {
        // The expected word is the low six bits, plus 0x40 for the fans and 0x80 for the
        // temperature. First row: 0x27 + 0x40 + 0x80 = 0xE7. Third row: 0xFF is cut to 0x3F, and
        // the fans make it 0x7F, so stray upper bits cannot pass for a good temperature.
        uint16_t bits;
        uint8_t fans;
        uint8_t temperature;
        uint16_t expected;
    } const health[] = {{0x27, 1, 1, 0xE7}, {0x07, 0, 1, 0x87}, {0xFF, 1, 0, 0x7F}, {0, 0, 0, 0}};
    for (const Health& h : health) {
        state->setPowerSupplyStatus(h.bits, h.fans, h.temperature);
        EXPECT_EQ(connection(0)->mValueD, h.expected);
        EXPECT_EQ(connection(1)->mValueD, 0);
    }
    const uint32_t count = state->getPanelConnectionsList().getChangeCount();
    // The last row left the health word at 0, so this stores the same value again, and an
    // unchanged value must not count as a change of the list.
    state->setFrameHealth(0);
    EXPECT_EQ(state->getPanelConnectionsList().getChangeCount(), count);

    // The enable state comes first and the alarm status second, the reverse of their places in the
    // word given to setAlarmStatus.
    state->setEnvironmentWords(3, 5);
    EXPECT_EQ(value(kPIDStatusAlarms), 5);
    EXPECT_EQ(value(kPIDAlarmEnableState), 3);

    // Board slots: the first pass makes one item per slot; texts count only
    // then.
    CSlotStatus slots[CChassisInfoServices::kNumSlots];
    for (uint16_t s = 0; s < CChassisInfoServices::kNumSlots; ++s) {
        // Slot 0 alone gets non-zero values, so the checks on the first item can tell which field
        // each went to: the flags word becomes mSlot and the board state mCodeA.
        slots[s].mFlags = s == 0 ? 0x0101 : 0;
        slots[s].mBoardState = s == 0 ? 3 : 0;
        slots[s].mSlotName = "slot" + std::to_string(s);
    }
    state->setSlotTable(slots, CChassisInfoServices::kNumSlots);
    CKeyedListObj& boards = state->getFrameBoardStatusList();
    ASSERT_EQ(boards.count(), CChassisInfoServices::kNumSlots);
    auto* first = dynamic_cast<CListItemFrameBoardStatus*>(boards.first());
    EXPECT_EQ(first->mSlot, 0x0101);
    EXPECT_EQ(first->mCodeA, 3);
    EXPECT_EQ(first->getText1(), "slot0");
    const uint32_t boardCount = boards.getChangeCount();
    // A new name alone is neither stored nor counted. It is not picked up later either: the next
    // pass is counted because of slot 2, and the first item still reads "slot0".
    slots[0].mSlotName = "renamed";
    state->setSlotTable(slots, CChassisInfoServices::kNumSlots);
    EXPECT_EQ(boards.getChangeCount(), boardCount);
    slots[2].mBoardIdentity = 0x00020011;
    state->setSlotTable(slots, CChassisInfoServices::kNumSlots);
    // The whole pass raises the count by exactly one, and by the changed item only; the unchanged
    // slots add nothing.
    EXPECT_EQ(boards.getChangeCount(), boardCount + 1);
    EXPECT_EQ(dynamic_cast<CListItemFrameBoardStatus*>(boards.itemAt(2))->mValueC, 0x00020011u);
    EXPECT_EQ(first->getText1(), "slot0");
    EXPECT_EQ(boards.count(), CChassisInfoServices::kNumSlots);
    // A short table is not taken.
    state->setSlotTable(slots, 2);
    EXPECT_EQ(boards.getChangeCount(), boardCount + 1);
}

// ---- EIC and reset ----

TEST_F(SysStateTest, PanelsCannotWriteTheEICParameters) {
    // The password belongs to the class and not to the object, so a new feature does not clear it;
    // the last line of this test does.
    CFrFeatureSysState::setEICPassword("s3cret-pw");
    // Creates the login copies of control point 12, the one that panelSet, lookup and value use by
    // default.
    state->connectionOpened(12);
    // With set messages and errors logged, each refused set has a chance to print its data. The
    // search for "s3cret" then covers the stored password and the one the panel tried, since both
    // begin with it.
    setSwitch(gCplSetMessages, true);
    setSwitch(gCpiErrors, true);
    testsupport::StdoutCapture out;
    struct Case {
        uint16_t pid;
        uint32_t type;
    } const cases[] = {
        {kPIDEICPassword, kParamTypeString},
        {kPIDEICLoginOn, kParamTypeBool},
        {kPIDEICLoginFailed, kParamTypeUInt16},
        {kPIDEICLoginMode, kParamTypeState},
    };
    for (const Case& c : cases) {
        // Read-only has to hold for every way of setting, including toggle and factory default,
        // which could change a parameter without using the value sent.
        for (uint32_t command : {kSetCmdAbs, kSetCmdRel, kSetCmdDetent, kSetCmdFactoryDefault, kSetCmdToggle}) {
            CPISetData data;
            if (c.type == kParamTypeString) data.setString("s3cret-pw-by-panel");
            else data.setUInt16(1);
            EXPECT_EQ(panelSet(c.pid, command, data), 2u) << c.pid;
        }
    }
    setSwitch(gCplSetMessages, false);
    EXPECT_EQ(CFrFeatureSysState::getEICPassword(), "s3cret-pw");
    EXPECT_EQ(out.text().find("s3cret"), std::string::npos);
    EXPECT_FALSE(state->isEICLoggedIn(12));
    EXPECT_EQ(value(kPIDEICLoginMode), 6);
    // Panels read the password.
    CPISetData read;
    lookup(kPIDEICPassword)->getValue(&read);
    EXPECT_EQ(read.getString(), "s3cret-pw");

    // The frame's own writes reach the control point's copy only.
    state->setEICLoginState(12, true);
    EXPECT_TRUE(state->isEICLoggedIn(12));
    EXPECT_FALSE(state->isEICLoggedIn(13));
    CFieldTimer& timer = state->getConnectionRecord(12)->getTimer();
    // The timer is armed by hand to tell two endings apart: a login ended with true leaves it
    // pending, whereas setting the login state to false also stops it.
    timer.arm(1000, false, nullptr, 0, 0);
    state->getConnectionRecord(12)->endLogin(true);
    EXPECT_TRUE(timer.isPending());
    state->setEICLoginState(12, false);
    EXPECT_FALSE(state->isEICLoggedIn(12));
    EXPECT_FALSE(timer.isPending());
    EXPECT_EQ(value(kPIDEICLoginFailed), 5);
    // Control point 13 was never opened, so there is no copy to write, and the call must not
    // create one.
    state->setEICLoginState(13, true);
    EXPECT_FALSE(state->isEICLoggedIn(13));

    // A new control point: its address and its access map as login mode
    // (the template's range wraps 12 to 2).
    state->setControlPointAccess(12, 0x0A000002u, 12);
    EXPECT_EQ(state->getConnectionRecord(12)->mAddress, 0x0A000002u);
    EXPECT_EQ(value(kPIDEICLoginMode), 2);
    state->setControlPointAccess(100, 1, 1);
    EXPECT_EQ(state->getConnectionRecord(100), nullptr);
    state->connectionClosed(12);
    // Closing 12 leaves no copies at all, which also proves that the calls for 13 and 100 made
    // none.
    EXPECT_EQ(state->getEICLoginOnParam().getCopyCount(), 0u);
    CFrFeatureSysState::setEICPassword("");
}

// In the tree the login copies follow the root's connection registry, and
// the root's login events reach them.
TEST(SysStateInTree, LoginCopiesFollowTheConnections) {
    sim::FrameHardware hw;
    hw.install();
    // The capture has to stand before the root, whose construction builds the state feature and
    // with it prints the version lines.
    testsupport::StdoutCapture out;
    CSysResourceMgr root;
    CFrFeatureSysState* state = root.getSysState();
    ASSERT_NE(state, nullptr);
    root.getConnectionListenerRegistry().notifyConnectionOpened(12);
    root.getConnectionListenerRegistry().notifyConnectionOpened(13);
    EXPECT_EQ(state->getEICLoginOnParam().getCopyCount(), 2u);
    // The event is addressed to the root, not to the state feature, so it only takes effect if the
    // root passes it on. mControlPoint says whose copy it is for; with these two zero bytes the
    // login counts as successful.
    CpiEventData login(1206, root.getDID());
    login.mControlPoint = 12;
    const uint8_t data[2] = {0, 0};
    login.setData(data, sizeof data);
    root.enjoyEvent(&login);
    EXPECT_TRUE(state->isEICLoggedIn(12));
    EXPECT_FALSE(state->isEICLoggedIn(13));
    EXPECT_FALSE(state->isEICLoggedIn(14));
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = kPIDEICLoginOn;
    msg.mTargetDID = state->getDID();
    msg.mCPID = 12;
    ASSERT_EQ(state->processMsg(msg), kIOCSuccess);
    // The message finds the copy of control point 12 itself, so a panel reads its own login state
    // and not the template's.
    EXPECT_EQ(msg.mResultParam, state->getEICLoginOnParam().getParam(12));
    root.getConnectionListenerRegistry().notifyConnectionClosed(12);
    EXPECT_EQ(state->getEICLoginOnParam().getCopyCount(), 1u);
}

TEST_F(SysStateTest, PasswordLoadsFromTheChassisIdentity) {
    // Into the cache of the chassis memory (no chip on this bus takes it).
    CNVConfigurationStorage* storage = CCorvantaNVConfigurationStorage::getInstance();
    const uint8_t field[16] = {'a', 'b', 'c', 0};
    storage->setEICPassword(field, sizeof field);
    make();
    EXPECT_EQ(CFrFeatureSysState::getEICPassword(), "abc");
    EXPECT_EQ(startupText.find("abc"), std::string::npos);
    // The first two bytes alone are 0xFF and the initializer leaves the other fourteen at 0. The
    // load still yields an empty password, not a text made of two 0xFF characters. It also
    // replaces the "abc" held by the class.
    const uint8_t erased[16] = {0xFF, 0xFF};
    storage->setEICPassword(erased, sizeof erased);
    make();
    EXPECT_EQ(CFrFeatureSysState::getEICPassword(), "");
}

TEST_F(SysStateTest, Event307ResetsTheFrame) {
    int resets = 0;
    // The hook counts resets for the checks below. It holds a reference to a local variable, so it
    // must be removed before the test returns.
    platform::setFrameResetHook([&] { ++resets; });
    // Two near misses: the right event number for another device, then the right device with
    // another number. Both must match before the frame resets.
    CpiEventData other(307, CDeviceID(kDIDSystem, 2, 0, 0));
    state->enjoyEvent(&other);
    CpiEventData otherEvent(306, kStateDID);
    state->enjoyEvent(&otherEvent);
    EXPECT_EQ(resets, 0);
    CpiEventData reset(307, kStateDID);
    state->enjoyEvent(&reset);
    EXPECT_EQ(resets, 1);
    // A null event has to be ignored without being dereferenced.
    state->enjoyEvent(nullptr);
    platform::setFrameResetHook(nullptr);
}

}  // namespace
