// The suite state: disk statuses and their aborts, custom actions, set
// dispatch, lookups, routing to the preview bus and the per-panel texts.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamCPIDString.h"
#include "features/me/FrFeaturePreviewBus.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"

namespace {

using State = CFrFeatureSuiteState;

// Raw stopwatch ticks, not seconds, read by the fake clock below. It keeps its value from one test
// to the next, so each test that installs the clock first sets it back to 1.
int64_t gNow = 0;
int64_t fakeCounter() { return gNow; }

// A panel's set (operation type 3) through the root, on its frame path (the
// access check is not what these tests are about).
uint32_t panelSet(CSysResourceMgr& root, int suite, uint16_t pid, int16_t value, uint32_t command = kSetCmdAbs,
                  uint32_t did = 0x01000002) {
    // The set carries its own device identifier, apart from the message's target. Callers leave
    // the default 0x01000002 for suite index 1 too, and still the state of the suite given here
    // changes, because the message is addressed from that state's own identifiers below.
    CPISetData set(pid, did, command, true);
    set.setInt16(value);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetFID = root.getSuiteState(suite)->getFrameID();
    msg.mTargetDID = root.getSuiteState(suite)->getDID();
    // The message holds only a pointer to this local set, so the set has to live until deliver()
    // has returned.
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    msg.mRouteLocal = 1;
    return root.deliver(msg);
}

// A custom action through the root, on its frame path.
uint32_t customAction(CSysResourceMgr& root, int suite, int16_t code, int16_t value = 0,
                      const std::string& text = "", int64_t seconds = 0, int16_t cpid = -1) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mTargetFID = root.getSuiteState(suite)->getFrameID();
    msg.mCustomAction = code;
    msg.mArg[0] = uint32_t(value);
    // A 64-bit duration travels as two 32-bit words, low word first. For 2^32 + 5 seconds mArg[1]
    // is 5 and mArg[2] is 1. Going through uint64_t first keeps the shift free of sign extension.
    msg.mArg[1] = uint32_t(uint64_t(seconds));
    msg.mArg[2] = uint32_t(uint64_t(seconds) >> 32);
    msg.mText = text;
    // With the default of -1 the action is for every panel (code 1 below reaches panels 10 and 11
    // at once); a real control point limits it to one (code 4 for panel 10).
    msg.mCPID = cpid;
    msg.mRouteLocal = 1;
    return root.deliver(msg);
}

// Each test gets a root of its own, so the start values checked in the first test hold at the
// beginning of the others. SetUp stops once the root is constructed; a test that needs the tree
// registered or a panel connected does that itself.
class SuiteStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Holds back what building the root prints, so that it does not mix with the texts the
        // tests compare later.
        testsupport::StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
        quiet.text();
    }
    // Takes the root down while the fixture's other members still exist. The declaration order of
    // the members keeps the same rule: the drive is declared first and so is destroyed last.
    void TearDown() override { root.reset(); }
    State& state(int suite = 0) { return *root->getSuiteState(suite); }
    CFileOpsManager& fileOps() { return *root->getFileOpsManager(); }

    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
};

TEST_F(SuiteStateTest, IdentityAndStartValues) {
    for (int s = 0; s < 2; ++s) {
        State& st = state(s);
        EXPECT_STREQ(st.getName(), "CFrFeatureSuiteState");
        EXPECT_EQ(st.getSuite(), uint32_t(s));
        // The name ends in hexadecimal digits that set the suites 0x100 apart: 1000002 for index
        // 0, 1000102 for index 1.
        EXPECT_STREQ(st.getMutex().getName(), s == 0 ? "SuiteStateMutex1000002" : "SuiteStateMutex1000102");
        ASSERT_NE(st.getPreviewBus(), nullptr);
        // The state and its preview bus share one device identifier. Only the frame identifier
        // tells them apart, the bus being child 1 of the state, and the routing test further down
        // depends on this.
        EXPECT_EQ(st.getPreviewBus()->getDID(), st.getDID());
        EXPECT_EQ(st.getPreviewBus()->getFrameID(), CFrameID(st.getFrameID(), 1));
        EXPECT_EQ(st.getPreviewBus()->getSuite(), uint32_t(s));
        // Every disk status starts at 4. The later tests use that number as the sign of a status
        // nobody has touched.
        for (const State::DiskStatusRow& row : State::kDiskStatusRows) EXPECT_EQ(st.getDiskStatus(row.pid), 4);
        EXPECT_EQ(st.getSuiteAssignStatus(), 0);
        EXPECT_FALSE(st.getHoldInputs());
    }
}

// Drives each set through the root and compares the stored value with the file operations
// manager's abort record. Whether to abort is decided on the value as sent, before wrapping: 11 is
// stored as 11 - 6 = 5 and -1 as -1 + 6 = 5, yet neither aborts as a sent 5 does.
TEST_F(SuiteStateTest, PanelSetsOfDiskStatusesAndTheirAborts) {
    struct Case {
        uint16_t pid;
        int16_t value;
        int16_t stored;
        int32_t abortedKind;  // -1: none
    } const cases[] = {
        {kPIDEMemDiskStatus, 5, 5, 2},
        {kPIDEMemDiskStatus, 3, 3, -1},
        {kPIDUserTransitionsDiskStatus, 5, 5, 7},
        {kPIDUserRemoteAuxDiskStatus, 5, 5, -1},
        {kPIDEdpmDiskStatus, 5, 5, 17},
        {kPIDSystemConfigDiskStatus, 5, 5, 0},
        // Out of range wraps in 0 to 5; only an explicit 5 aborts.
        {kPIDEMemDiskStatus, 6, 0, -1},
        {kPIDEMemDiskStatus, 11, 5, -1},
        {kPIDEMemDiskStatus, -1, 5, -1},
    };
    for (int suite = 0; suite < 2; ++suite) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "suite " << suite << " PID " << c.pid << " value " << c.value);
            // Both suites share one file operations manager and its count grows from case to case,
            // so the number is read anew before each set and only the difference is judged.
            const uint32_t aborts = fileOps().getAbortCount();
            testsupport::StdoutCapture out;
            EXPECT_EQ(panelSet(*root, suite, c.pid, c.value), uint32_t(kIOCSuccess));
            const std::string text = out.text();
            EXPECT_EQ(state(suite).getDiskStatus(c.pid), c.stored);
            if (c.abortedKind < 0) {
                EXPECT_EQ(fileOps().getAbortCount(), aborts);
                EXPECT_EQ(text, "");
            } else {
                EXPECT_EQ(fileOps().getAbortCount(), aborts + 1);
                // The record packs the suite index into the top byte and the kind into the low
                // bits: suite index 1 with kind 17 gives 0x01000011. Kind 0 of suite index 0 packs
                // to plain 0, which is why the count is checked as well.
                EXPECT_EQ(fileOps().getLastAbort(), (uint32_t(suite) << 24) | uint32_t(c.abortedKind));
            }
        }
    }
}

TEST_F(SuiteStateTest, CustomActionsAndStatusWrapping) {
    // Action 0 sets the twelve marked statuses and leaves the others.
    EXPECT_EQ(customAction(*root, 1, 0, 0), uint32_t(kIOCSuccess));
    for (const State::DiskStatusRow& row : State::kDiskStatusRows) {
        // These two statuses are the ones action 0 passes over, so they must still show the start
        // value of 4.
        const bool untouched = row.pid == kPIDUserTransitionsDiskStatus || row.pid == kPIDUserRemoteAuxDiskStatus;
        EXPECT_EQ(state(1).getDiskStatus(row.pid), untouched ? 4 : 0) << row.pid;
        // The action was addressed to suite index 1 by its frame identifier; the other suite's
        // statuses must not move with it.
        EXPECT_EQ(state(0).getDiskStatus(row.pid), 4);
    }
    // Each status has its action; internal senders never abort.
    const uint32_t aborts = fileOps().getAbortCount();
    // Each row names the action code that sets its status. A 5 is stored as it is and the 6 after
    // it wraps to 0, so the second check cannot pass on a value left by the first.
    for (const State::DiskStatusRow& row : State::kDiskStatusRows) {
        EXPECT_EQ(customAction(*root, 0, row.action, 5), uint32_t(kIOCSuccess));
        EXPECT_EQ(state(0).getDiskStatus(row.pid), 5) << row.pid;
        EXPECT_EQ(customAction(*root, 0, row.action, 6), uint32_t(kIOCSuccess));
        EXPECT_EQ(state(0).getDiskStatus(row.pid), 0) << row.pid;
    }
    EXPECT_EQ(fileOps().getAbortCount(), aborts);

    testsupport::StdoutCapture out;
    // Code 13 is accepted without printing anything, unlike the codes in the table below.
    EXPECT_EQ(customAction(*root, 0, 13, 3), uint32_t(kIOCSuccess));
    EXPECT_EQ(out.text(), "");
    struct Refused {
        int16_t code;
        const char* text;
    } const refused[] = {
        {15, "ERROR: CFrFeatureSuiteState::processMsg() called with un-supported kIOCOpTypeOpActionCustom =15\n"},
        {21, "ERROR: CFrFeatureSuiteState::processMsg() called with un-supported kIOCOpTypeOpActionCustom =21\n"},
        {-1, "ERROR: CFrFeatureSuiteState::processMsg() called with un-supported kIOCOpTypeOpActionCustom =-1\n"},
    };
    // A refused code comes back as its own result and is printed as a signed number, so -1 appears
    // as -1 and not as 65535.
    for (const Refused& r : refused) {
        testsupport::StdoutCapture capture;
        EXPECT_EQ(customAction(*root, 0, r.code, 3), uint32_t(kIOCProcessMsgOpNotSupported));
        EXPECT_EQ(capture.text(), r.text);
    }

    // The assignment status keeps every request code, 15 included.
    const struct {
        uint16_t value;
        uint16_t stored;
    } statuses[] = {{14, 14}, {15, 15}, {16, 0}, {3, 3}};
    // This status wraps at 16 where the disk statuses wrap at 6: 15 stays 15 and 16 becomes 0. The
    // panel's 17 further down ends as 17 - 16 = 1 by the same rule.
    for (const auto& s : statuses) {
        state(0).setSuiteAssignStatus(s.value);
        EXPECT_EQ(state(0).getSuiteAssignStatus(), s.stored);
    }
    EXPECT_EQ(panelSet(*root, 0, kPIDSuiteAssignStatus, 17), uint32_t(kIOCSuccess));
    EXPECT_EQ(state(0).getSuiteAssignStatus(), 1);
    EXPECT_EQ(panelSet(*root, 0, kPIDHoldInputs, 1), uint32_t(kIOCSuccess));
    EXPECT_TRUE(state(0).getHoldInputs());
}

// Hands the messages straight to the suite state instead of the root, so the result and the
// printed text are the state's own answer. The preview-bus sets at the end go through the root
// again.
TEST_F(SuiteStateTest, SetDispatchAndItsRefusals) {
    struct Case {
        uint16_t pid;
        uint32_t command;
        // A 2 in this column is a marker that the check below turns into kIOCFail; 0 and 1 are
        // compared as they stand.
        uint32_t result;
        const char* text;
    } const cases[] = {
        {kPIDEMemDiskStatus, kSetCmdRel, 1,
         "ERROR:Unsupported CFrFeatureSuiteState.setRel call with device=1000002, PID=4542\n"},
        {kPIDEMemDiskStatus, kSetCmdDetent, 1,
         "Error: Call to CFrFeatureSuiteState::setDetente() not suppported\n"},
        {kPIDEMemDiskStatus, kSetCmdFactoryDefault, 1,
         "Error: Call to CFrFeatureSuiteState::setToFactoryDefault() not suppported\n"},
        {kPIDEMemDiskStatus, kSetCmdFactoryDefaultAlt, 1,
         "Error: Call to CFrFeatureSuiteState::setToFactoryDefault() not suppported\n"},
        {kPIDEMemDiskStatus, kSetCmdToggle, 1, "Error: Call to CFrFeatureSuiteState::setToggle() not suppported\n"},
        {kPIDEMemDiskStatus, 3, 0,
         "ERROR: CFrFeatureSuiteState::setParamValue() called with unknown set command 3\n"},
        // Not the suite state's: refused silently (the root then offers it
        // to its other state objects, which do not know it either).
        {kPIDFrameName, kSetCmdAbs, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        testsupport::StdoutCapture out;
        CPISetData set(c.pid, 0x01000002, c.command, true);
        set.setInt16(1);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetFID = state().getFrameID();
        msg.mSetData = &set;
        msg.mDataType = kMsgDataSetData;
        EXPECT_EQ(state().deliver(msg), c.result == 2 ? uint32_t(kIOCFail) : c.result);
        if (c.text) EXPECT_EQ(out.text(), c.text);
        else EXPECT_EQ(out.text(), "");
        // No refused set may leave a trace, whatever it returned. The unknown command 3 answers 0
        // and still must not change the status.
        EXPECT_EQ(state().getDiskStatus(kPIDEMemDiskStatus), 4);
    }
    // A set message without its set data cannot be applied.
    CFrameMsg bare;
    bare.mOpType = kIOCOpTypeSetParam;
    bare.mTargetFID = state().getFrameID();
    EXPECT_EQ(state().deliver(bare), uint32_t(kIOCFail));

    // Preview-bus PIDs are the preview bus's.
    EXPECT_EQ(panelSet(*root, 0, kPIDIsBusHeld, 1), uint32_t(kIOCSuccess));
    EXPECT_EQ(panelSet(*root, 0, kPIDPreview, 12), uint32_t(kIOCSuccess));
    EXPECT_EQ(panelSet(*root, 0, kPIDPvwPri, 3, kSetCmdRel), uint32_t(kIOCSuccess));
    CFrFeaturePreviewBus& bus = *state().getPreviewBus();
    // The casts are unchecked, so each PID has to be paired with the parameter class the bus
    // really holds for it: a bool for the held flag, 16-bit numbers for the other two.
    EXPECT_TRUE(static_cast<CParamBool*>(bus.getParamByPID(kPIDIsBusHeld, 0, -1))->get());
    EXPECT_EQ(static_cast<CParamUInt16*>(bus.getParamByPID(kPIDPreview, 0, -1))->get(), 12);
    // The set was relative: 3 is added to the 240 the priority held before, while the absolute 12
    // above simply replaces the old value.
    EXPECT_EQ(static_cast<CParamUInt16*>(bus.getParamByPID(kPIDPvwPri, 0, -1))->get(), 243);
}

// Compares pointers rather than values: a lookup through the suite state must return the very
// parameter object the preview bus owns, not a copy of it.
TEST_F(SuiteStateTest, ParameterLookups) {
    CFrFeaturePreviewBus& bus = *state().getPreviewBus();
    struct Case {
        uint16_t pid;
        CParam* expected;
    } const cases[] = {
        {kPIDIsXptOverride, bus.getParamByPID(kPIDIsXptOverride, 0, -1)},
        {kPIDIsPvwPriActive, bus.getParamByPID(kPIDIsPvwPriActive, 0, -1)},
        {kPIDUserRemoteAuxDiskStatus, nullptr},
        {kPIDFrameName, nullptr},
    };
    for (const Case& c : cases) {
        // The expected pointers come from the bus itself. If one of them were null, its case would
        // quietly turn into an expected failure, so only the two PIDs meant to be unknown may have
        // none.
        ASSERT_TRUE(c.pid == kPIDUserRemoteAuxDiskStatus || c.pid == kPIDFrameName || c.expected);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetParamObject;
        msg.mTargetFID = state().getFrameID();
        msg.mPID = c.pid;
        EXPECT_EQ(state().deliver(msg), c.expected ? uint32_t(kIOCSuccess) : uint32_t(kIOCFail)) << c.pid;
        EXPECT_EQ(msg.mResultParam, c.expected) << c.pid;
    }
    CParam* transitions = state().getParamObject(kPIDUserTransitionsDiskStatus, 0, -1);
    ASSERT_NE(transitions, nullptr);
    EXPECT_EQ(transitions->getPID(), kPIDUserTransitionsDiskStatus);
    // Control point 12 is not connected yet at this point. These parameters are found all the
    // same, while the message texts below depend on the connection.
    EXPECT_EQ(state().getParamObject(kPIDSuiteAssignStatus, 0, 12)->getPID(), kPIDSuiteAssignStatus);
    EXPECT_EQ(state().getParamObject(kPIDHoldInputs, 0, 12)->getPID(), kPIDHoldInputs);

    // A connected panel reads its own copy, any other the fallback copy.
    root->getConnectionListenerRegistry().notifyConnectionOpened(12);
    // The copy exists only since the connection was announced one line earlier. Control point 5
    // was never opened and therefore gets the fallback element.
    CParam* own = state().getParamObject(kPIDStatusMessage, 0, 12);
    EXPECT_EQ(own, state().getStatusMessageParam().getParam(12));
    EXPECT_EQ(state().getParamObject(kPIDStatusMessage, 0, 5),
              &state().getStatusMessageParam().getFallbackElement());
    EXPECT_EQ(state().getParamObject(kPIDDiskStatusMessage, 0, 12),
              state().getDiskStatusMessageParam().getParam(12));
    // Both suites follow the connections.
    EXPECT_TRUE(state(1).getStatusMessageParam().hasCopy(12));
    root->getConnectionListenerRegistry().notifyConnectionClosed(12);
    EXPECT_FALSE(state(1).getStatusMessageParam().hasCopy(12));
}

// The registration has to come first: it enters the preview bus in the state's sub-map, and the
// third case of the table is passed on through that entry.
TEST_F(SuiteStateTest, RoutingToThePreviewBusAndBelow) {
    const CFrameID busFID(state().getFrameID(), 1);
    const CFrameID beyond(state().getFrameID(), 2);
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = busFID;
    reg.mRouteLocal = 1;
    EXPECT_EQ(root->deliver(reg), uint32_t(kIOCRegisterSubMapOnly));
    // The message went out with only a frame identifier; the registration fills in the device
    // identifier, which is the one the bus shares with the state.
    EXPECT_EQ(reg.mTargetDID, state().getDID());
    EXPECT_EQ(state().getSubMapSize(), 1u);

    struct Case {
        uint32_t opType;
        CFrameID target;
        uint32_t did;
        uint32_t result;
        const char* text;  // its start; null: nothing printed
    } const cases[] = {
        {kIOCOpTypeRegister, beyond, 0xFFFFFFFF, kIOCTargetTIDOutOfBounds, nullptr},
        {kIOCOpTypeGetListObject, beyond, 0xFFFFFFFF, kIOCTargetTIDOutOfBounds,
         "ERROR: Message target TID out of boundsCFrFeatureSuiteState::deliver()\nDID = "},
        // Addressed to the suite state's own identifier: passed on to the
        // preview bus by the sub-map.
        {kIOCOpTypeSetList, state().getFrameID(), 0x01000002, kIOCOpTypeNotSupported,
         "ERROR: CFrFeaturePreviewBus::processMsg() called with un-supported optype.\n"},
        {kIOCOpTypeGetListObject, state().getFrameID(), 0x01000102, kIOCOpTypeNotSupported, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opType);
        testsupport::StdoutCapture out;
        CFrameMsg msg;
        msg.mOpType = c.opType;
        msg.mTargetFID = c.target;
        msg.mTargetDID = CDeviceID(c.did);
        EXPECT_EQ(state().deliver(msg), c.result);
        const std::string text = out.text();
        // rfind() with position 0 can match only at the very start, so this is a prefix check. The
        // rest of the text, such as the number after "DID = ", stays open.
        if (c.text) EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        else EXPECT_EQ(text, "");
    }
}

TEST_F(SuiteStateTest, TextsForAllAndForOnePanelRunOut) {
    gNow = 1;
    // The counter source is set for the whole process, so the previous one is kept and put back at
    // the end. gNow is set first, so that texts are stamped from tick 1.
    CStopwatch::CounterSource previous = CStopwatch::setCounterSource(&fakeCounter);
    const auto advance = [](int64_t seconds) { gNow += CStopwatch::microsecondsToTicks(seconds * 1000000); };
    CConnectionListenerRegistry& registry = root->getConnectionListenerRegistry();
    registry.notifyConnectionOpened(10);
    registry.notifyConnectionOpened(11);
    State& st = state();
    // One panel's subscription, kept from pass to pass so that a text already issued is not issued
    // again.
    struct Panel {
        CParamServiceRqst rqst;
        uint8_t buffer[64];
    } panels[2];
    // One issue pass of a panel's subscription: the text issued, or "-".
    const auto pass = [&](int16_t cpid, uint16_t pid = kPIDStatusMessage) -> std::string {
        // Only control points 10 and 11 have a place here; any other number would index outside
        // the array.
        Panel& p = panels[cpid - 10];
        p.rqst.setBuffer(p.buffer, sizeof p.buffer);
        CParamCPIDString* copy = static_cast<CParamCPIDString*>(st.getParamObject(pid, 0, cpid));
        // "-" means that the pass had nothing new to issue, whereas an empty string means that a
        // cleared text was issued. The checks below depend on telling the two apart.
        return copy->buildServiceRqst(p.rqst, false) ? copy->get() : std::string("-");
    };

    EXPECT_EQ(customAction(*root, 0, 1, 0, "Saving", 20), uint32_t(kIOCSuccess));
    EXPECT_EQ(pass(10), "Saving");
    EXPECT_EQ(pass(11), "Saving");
    // The limit itself still belongs to the display time: exactly 20 s after posting nothing
    // changes, and one tick later the text runs out and each panel is issued the empty one.
    advance(20);
    EXPECT_EQ(pass(10), "-");
    gNow += 1;
    EXPECT_EQ(pass(10), "");
    EXPECT_EQ(pass(11), "");

    // A refusal shown on one panel for 30 s.
    st.setStatusMessageForCPID(11, "ACCESS DENIED", 30);
    // Panel 10 has nothing to issue, because the refusal went into panel 11's copy alone. There it
    // lasts past 29 s and is gone at 31 s.
    EXPECT_EQ(pass(10), "-");
    EXPECT_EQ(pass(11), "ACCESS DENIED");
    advance(29);
    EXPECT_EQ(pass(11), "-");
    advance(2);
    EXPECT_EQ(pass(11), "");

    // A fresh copy given a text with duration 0 shows it for 10 s.
    registry.notifyConnectionOpened(10);
    registry.notifyConnectionClosed(10);
    registry.notifyConnectionOpened(10);
    // The new connection starts without a memory of earlier issues, so the panel's request state
    // is replaced along with its copy.
    panels[0] = Panel();
    EXPECT_EQ(customAction(*root, 0, 4, 0, "Loading", 0, 10), uint32_t(kIOCSuccess));
    EXPECT_EQ(pass(10, kPIDDiskStatusMessage), "Loading");
    advance(10);
    EXPECT_EQ(pass(10, kPIDDiskStatusMessage), "-");
    gNow += 1;
    EXPECT_EQ(pass(10, kPIDDiskStatusMessage), "");

    // A text for a control point without a copy lands in the fallback
    // copy, which an unknown control point also reads.
    st.setDiskStatusMessageForCPID(5, "Nobody's", 0);
    EXPECT_EQ(static_cast<CParamCPIDString*>(st.getParamObject(kPIDDiskStatusMessage, 0, 5))->get(), "Nobody's");
    EXPECT_EQ(static_cast<CParamCPIDString*>(st.getParamObject(kPIDDiskStatusMessage, 0, 77))->get(), "Nobody's");
    // Panel 10 has a copy of its own, so the text in the fallback copy must not show there.
    EXPECT_EQ(static_cast<CParamCPIDString*>(st.getParamObject(kPIDDiskStatusMessage, 0, 10))->get(), "");

    // The facade's all-panels post, with its mode prefix.
    ResourceMgr::instance()->setStatusMessage(0, "Ready", 5, 1);
    EXPECT_EQ(pass(11), "! Ready");
    EXPECT_EQ(st.getStatusMessage(), "! Ready");
    CStopwatch::setCounterSource(previous);
}

// A panel connection that obtains its control point gets its own copy of
// both texts in both suites; its closing drops them.
TEST_F(SuiteStateTest, PanelConnectionsBringAndTakeTheirCopies) {
    uint32_t suite = 0;
    const uint16_t cpid = root->getCPID(0x7F000001, suite, "panel");
    // 0xFFFF is the answer when no control point could be given, and everything below needs a real
    // one.
    ASSERT_NE(cpid, 0xFFFF);
    for (int s = 0; s < 2; ++s) {
        EXPECT_TRUE(state(s).getStatusMessageParam().hasCopy(int16_t(cpid)));
        EXPECT_TRUE(state(s).getDiskStatusMessageParam().hasCopy(int16_t(cpid)));
    }
    state().setStatusMessageForCPID(int16_t(cpid), "ACCESS DENIED", 30);
    EXPECT_EQ(state().getStatusMessageParam().elementForCPID(int16_t(cpid))->get(), "ACCESS DENIED");
    // The text is in the panel's own copy only. Were it in the fallback too, every control point
    // without a copy would read it.
    EXPECT_EQ(state().getStatusMessageParam().getFallbackElement().get(), "");
    root->connectionClosed(cpid);
    for (int s = 0; s < 2; ++s) {
        // The panel was the only connection, so a count of 0 shows that its closing removed the
        // copies and left none behind under another number.
        EXPECT_EQ(state(s).getStatusMessageParam().getCopyCount(), 0u);
        EXPECT_EQ(state(s).getDiskStatusMessageParam().getCopyCount(), 0u);
    }
}

// Internal posts are addressed by device identifier alone (suite field 0):
// the root's access check places them at suite 1's state.
TEST_F(SuiteStateTest, FileOperationsPostsReachSuiteOne) {
    uint32_t suite = 0;
    const int16_t cpid = int16_t(root->getCPID(0x7F000001, suite, "panel"));
    // As a signed number a failed connection's 0xFFFF is -1, so this check catches it too.
    ASSERT_GE(cpid, 10);
    State::postDiskStatusMessageForCPID(cpid, "Saved", 3, 0);
    // The pointer is used again after the second post: a new text is written into the same copy as
    // long as the connection stays open.
    CParamCPIDString* copy = state().getDiskStatusMessageParam().elementForCPID(cpid);
    EXPECT_EQ(copy->get(), "Saved");
    EXPECT_EQ(copy->getDisplayMicroseconds(), 3000000);
    EXPECT_EQ(state(1).getDiskStatusMessageParam().elementForCPID(cpid)->get(), "");

    // For every panel, from the file operations manager; a duration of
    // 2^32 + 5 seconds arrives whole.
    State::postDiskStatusMessage(fileOps().getDID(), "Loading", 5, 1);
    EXPECT_EQ(copy->get(), "Loading");
    // The post takes the duration as low and high word, so 5 and 1 mean 4294967301 s. Dropping the
    // high word would leave a display time of only 5 s.
    EXPECT_EQ(copy->getDisplayMicroseconds(), ((int64_t(1) << 32) + 5) * 1000000);
    EXPECT_EQ(state(1).getDiskStatusMessageParam().elementForCPID(cpid)->get(), "");
}

// Suite 2's abort notice names the hub with suite field 0 and suite 2's
// state as its sender: the access check takes it to suite 2's hub.
TEST_F(SuiteStateTest, SuiteTwosAbortReachesSuiteTwosHub) {
    {
        testsupport::StdoutCapture quiet;
        // The abort notice has to find the hub through the registered tree. The earlier abort test
        // only reads the file operations manager's record and does without this step.
        root->registerTree();
    }
    testsupport::StdoutCapture out;
    EXPECT_EQ(panelSet(*root, 1, kPIDEMemDiskStatus, 5), uint32_t(kIOCSuccess));
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(root->getSuiteComm(1)->isAbortRequested());
    EXPECT_FALSE(root->getSuiteComm(0)->isAbortRequested());
    // Suite index 1 in the top byte and kind 2 for the E-MEM status. The number happens to equal
    // the device identifier 0x01000002 used elsewhere, but it is not one.
    EXPECT_EQ(fileOps().getLastAbort(), (1u << 24) | 2u);
}

// A display time too long for microseconds in 64 bits saturates: the text
// stays up rather than its time wrapping into the past.
TEST_F(SuiteStateTest, DisplayTimeSaturates) {
    gNow = 1;
    CStopwatch::CounterSource previous = CStopwatch::setCounterSource(&fakeCounter);
    root->getConnectionListenerRegistry().notifyConnectionOpened(10);
    // About 9.2e15 seconds. Times 1000000 that is roughly a thousand times more than int64_t can
    // hold, so an unguarded multiplication would overflow.
    const int64_t kHuge = std::numeric_limits<int64_t>::max() / 1000;  // seconds
    state().setStatusMessageForCPID(10, "Forever", kHuge);
    auto* copy = static_cast<CParamCPIDString*>(state().getParamObject(kPIDStatusMessage, 0, 10));
    EXPECT_EQ(copy->getDisplayMicroseconds(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(copy->get(), "Forever");
    // The int64_t factor comes first so that the whole product is computed in 64 bits; a year is
    // about 3.15e13 microseconds, far too many for a 32-bit int.
    gNow += CStopwatch::microsecondsToTicks(int64_t(1000000) * 3600 * 24 * 365);
    CParamServiceRqst rqst;
    uint8_t buffer[64];
    rqst.setBuffer(buffer, sizeof buffer);
    // The result is ignored on purpose: a first pass may well issue the text. What counts is that
    // the pass, which clears a text whose time has run out, leaves this one standing.
    copy->buildServiceRqst(rqst, false);
    EXPECT_EQ(copy->get(), "Forever") << "a year later";
    CStopwatch::setCounterSource(previous);
}

}  // namespace
