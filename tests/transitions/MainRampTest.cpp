/*
 * Drives one transition ramp and its state machine field by field against an M/E that records what
 * is asked of it, and checks position, state, exchanges and parameters along the way. Input
 * reaches the ramp as direct calls, as panel messages through the registry, as lever moves, and as
 * register, XML or text recalls. A field step returns true on the field that ends an ordinary
 * transition, and the machine then waits in its end state until it is told the mode is done. The
 * field rate, field count, register targets and XML document are shared by the whole process, so
 * tests set the ones they depend on before using them.
 */
#include "transitions/MainRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "hal/ReferenceStatus.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

using S = MainAutoSM;

// M/E 2, partition 0.
const CDeviceID kDID(kDIDMEPartition, 1u, 0u, 0u);

// What the ramp asks of its M/E, recorded.
struct RecordingME : CMainRampMEIface {
    // The mask keeps the index inside the two counters whatever partition is passed. The ramp
    // under test is partition 0, so the tests read element 0.
    void swapBackgroundPair(uint32_t p) override { ++swaps[p & 1]; }
    void flipWipeDirections(uint32_t p) override { ++flips[p & 1]; }
    bool isPartitionSwapSuppressed(uint32_t) const override { return suppressed; }
    CKeyRamp* getKeyRampOf(uint32_t) const override { return nullptr; }
    // The range test comes first, so a keyer number of 6 or more answers false without reading
    // past the array.
    bool isPreviewHoldToPreviewOn(uint32_t k) const override { return k < 6 && previewHold[k]; }
    bool isNonKeyframableShowKeyOn(uint32_t k) const override { return k < 6 && showKeyOn[k]; }
    uint16_t getMEAvatarValue() const override { return avatar; }
    bool isRecallDirect(uint32_t) const override { return direct; }
    uint16_t avatar = 0;
    bool direct = false;
    int swaps[2] = {};
    int flips[2] = {};
    bool suppressed = false;
    bool previewHold[6] = {};
    bool showKeyOn[6] = {};
};

// The context is the address of the fixture's switching flag and is read on each query, so a test
// changes the answer simply by assigning the flag, even after the ramp is set up.
bool answerSwitching(void* context, uint32_t) { return *static_cast<bool*>(context); }

struct MainRampFixture : ::testing::Test {
    MainRampFixture()
    {
        // The rate is a global that outlives a test. AutoTransitionDurations finishes at 50 fields
        // per second, while other tests count in sixtieths of a second, so the rate is set both
        // here and in the destructor.
        gReferenceRate.store(60);
        ramp.setME(&me);
        shared().setSwitchingQuery(&answerSwitching, &switching);
    }
    ~MainRampFixture() override { gReferenceRate.store(60); }

    CMainAutoShared& shared() { return ramp.getAutoSM().getShared(); }
    S::State state() { return ramp.getAutoSM().getState(); }
    bool tip() { return shared().getTransInProcess().get(); }
    void setRate(float seconds)
    {
        // The value is set before it is latched, so the latch picks up the new one. At 60 fields
        // per second a rate of 1.0 gives a transition of 60 fields, and 0.0 still gives one field.
        ramp.getRateParam().set(seconds);
        ramp.getRateParam().latchRate();
    }
    // Fields as the program-output mode runs them: the step, and done
    // after an end. The number of the field that ended it, or -1.
    int runToEnd(int limit = 3000)
    {
        // Counting starts at 1, so the result includes the field that ended the transition: a cut
        // gives 1. A preview transition ends with fieldStep returning false, so it runs on to the
        // limit, gives -1 and never gets doneInput from here.
        for (int n = 1; n <= limit; ++n) {
            if (ramp.fieldStep()) {
                ramp.doneInput();
                return n;
            }
        }
        return -1;
    }
    // A panel connected at cp with its lever enabled.
    void connectLever(int16_t cp)
    {
        CTransLeverArm& arm = ramp.getLeverArm();
        // The connection is opened on the lever, enable and status parameters alike. The enable
        // element fetched by control point below belongs to this connection, so the opening has to
        // come first.
        arm.getLeverParam().connectionOpened(uint16_t(cp));
        arm.getEnableParam().connectionOpened(uint16_t(cp));
        arm.getRampStatusParam().connectionOpened(uint16_t(cp));
        arm.getEnableParam().elementForCPID(cp)->set(true);
    }
    void moveLever(int16_t cp, float value)
    {
        CPISetData set(kPIDLeverArm, kDID.getIDValue(), kSetCmdAbs, true);
        set.setFloat(value);
        // The control point is not among the constructor's arguments and is filled in by hand, so
        // that the set goes to the element that connectLever opened for the same number. The tests
        // then run a lever update or a field before they look at the result.
        set.mControlPoint = uint16_t(cp);
        ramp.getLeverArm().getLeverParam().setAbs(&set);
    }
    // A panel's set as its bytes arrive, through the registry.
    // (High byte first: PID, type + 1, command, device, the value in 2
    // bytes for 16-bit types, else 4.)
    void panelSet(uint16_t pid, const CDeviceID& did, uint32_t valueType, uint32_t value)
    {
        const uint32_t d = did.getIDValue();
        // The last four bytes hold the value as a 32-bit type would send it. For a PID of 4454,
        // which is 0x1166, the message begins 0x11, 0x66.
        uint8_t bytes[] = {uint8_t(pid >> 8),    uint8_t(pid),          uint8_t(valueType + 1), kSetCmdAbs,
                           uint8_t(d >> 24),     uint8_t(d >> 16),      uint8_t(d >> 8),        uint8_t(d),
                           uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),    uint8_t(value)};
        const bool shortValue = valueType == kParamTypeUInt16 || valueType == kParamTypeInt16;
        // A 16-bit value sits directly after the eight header bytes. For 102 the array above ends
        // 00 00 00 66, whose first two bytes would read as 0, so bytes 8 and 9 are rewritten as 00
        // 66 and the message is cut to 10 bytes.
        if (shortValue) {
            bytes[8] = uint8_t(value >> 8);
            bytes[9] = uint8_t(value);
        }
        CPISetData set;
        set.streamDataIn(bytes, shortValue ? 10 : 12);
        // A set that gets clamped is still a handled one: the tests that send out-of-range values
        // through here expect 0 as well.
        EXPECT_EQ(registry.processSetMessage(&set), 0);
    }
    void panelSetFloat(uint16_t pid, const CDeviceID& did, float value)
    {
        uint32_t bits;
        // The bit pattern is copied, not the number converted: 0.25 travels as 3E 80 00 00. A
        // plain cast to an integer would send 0.
        std::memcpy(&bits, &value, 4);
        panelSet(pid, did, kParamTypeFloat, bits);
    }

    bool switching = true;
    ObjMap registry;
    RecordingME me;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the
    // registry and the M/E that the ramp is given by pointer exist before it and outlast it.
    CMainRamp ramp{kDID, 0, &registry, nullptr};
};

// ---- durations and the end of a transition ----

TEST_F(MainRampFixture, AutoTransitionDurations)
{
    struct Case {
        float seconds;
        uint32_t fieldsPerSecond;
        int fields;
    };
    // The length is seconds times rate, with a minimum of one field: 0.5 s at 50 is 25 fields,
    // while 0.01 s at 60 would be 0.6 of a field and 0.0 s none, and both take one.
    const Case cases[] = {{1.0f, 60, 60}, {0.5f, 50, 25}, {0.01f, 60, 1}, {0.0f, 60, 1}, {2.0f, 50, 100}};
    // The recorder is not cleared between cases, so its counters are compared with this running
    // total. A second exchange in one case would show up at once.
    int ends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.fieldsPerSecond));
        gReferenceRate.store(c.fieldsPerSecond);
        setRate(c.seconds);
        ramp.autoTransInput();
        ASSERT_EQ(state(), S::kInProcess);
        EXPECT_TRUE(tip());
        // After k fields the position is k over the length, for example 5 of 25 gives 0.2. The
        // one-field cases skip this loop, as their first step is already the end.
        for (int k = 1; k < c.fields; ++k) {
            ASSERT_FALSE(ramp.fieldStep()) << k;
            EXPECT_FLOAT_EQ(ramp.getValue(), float(k) / float(c.fields)) << k;
        }
        ASSERT_TRUE(ramp.fieldStep());
        ++ends;
        // The end work: reset to 0, the exchange once, the machine left at
        // its end until the mode's done.
        EXPECT_EQ(ramp.getValue(), 0.0f);
        EXPECT_FALSE(tip());
        EXPECT_EQ(state(), S::kEOT);
        EXPECT_EQ(me.swaps[0], ends);
        EXPECT_EQ(me.flips[0], ends);
        ramp.doneInput();
        EXPECT_EQ(state(), S::kInSync);
        // A further field in the in-sync state neither ends anything nor repeats the exchange,
        // which the unchanged swap count confirms.
        EXPECT_FALSE(ramp.fieldStep());
        EXPECT_EQ(me.swaps[0], ends);
    }
}

TEST_F(MainRampFixture, AStartAtHalfWayContinuesAndAutoPausesAndResumes)
{
    setRate(1.0f);
    // A position the lever does not take (out of sync with it).
    ramp.getAutoSM().changeState(S::kOutOfSync, "t");
    ramp.setValue(0.5f);
    ramp.autoTransInput();
    // The start takes its elapsed count from the position: 0.5 of 60 fields is 30, which leaves 30
    // to run.
    EXPECT_EQ(shared().mElapsed, 30u);
    EXPECT_EQ(runToEnd(), 30);

    // Auto twice during a transition pauses and resumes it where it stood.
    ramp.autoTransInput();
    for (int k = 0; k < 10; ++k) ramp.fieldStep();
    ramp.autoTransInput();
    EXPECT_EQ(state(), S::kPaused);
    // Fields that pass during the pause do not move the position or count towards the length. It
    // stays at 10/60, and after the resume 50 fields remain.
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(ramp.fieldStep());
    EXPECT_FLOAT_EQ(ramp.getValue(), 10.0f / 60.0f);
    ramp.autoTransInput();
    EXPECT_EQ(state(), S::kInProcess);
    EXPECT_EQ(runToEnd(), 50);
}

TEST_F(MainRampFixture, EndOfTransitionWorkFollowsElementsPresetBlackAndMode)
{
    // The swap needs the background element (0x001) and a mode that does not suppress it. The wipe
    // flip happens for a key-only transition too, and the priority exchange follows its own
    // element (0x020) even when the swap is suppressed. Armed preset black holds back all three.
    struct Row {
        const char* name;
        uint16_t elements;
        bool armed;
        bool suppressed;
        int swaps;
        int flips;
        bool prioritiesSwapped;
    };
    const Row rows[] = {
        {"background", 0x001, false, false, 1, 1, false},
        {"background and priority", 0x021, false, false, 1, 1, true},
        {"key only", 0x002, false, false, 0, 1, false},
        {"suppressed by the mode", 0x021, false, true, 0, 1, true},
        {"preset black armed", 0x021, true, false, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder is overwritten in place rather than replaced, so the pointer the ramp got
        // in the fixture's constructor stays valid while the counters go back to zero.
        me = RecordingME();
        me.suppressed = row.suppressed;
        ramp.getElements().setElements(row.elements);
        ramp.getPstBlk().forceState(row.armed ? CPstblkShared::kPstBlkArmed : CPstblkShared::kPstBlkOff);
        // Both words are written again for each row, because an earlier row may have left them
        // exchanged.
        ramp.getCurrentPriority().setWord(0x543210);
        ramp.getNextPriority().setWord(0x012345);
        ramp.cutInput();
        EXPECT_EQ(runToEnd(), 1);
        EXPECT_EQ(me.swaps[0], row.swaps);
        EXPECT_EQ(me.flips[0], row.flips);
        EXPECT_EQ(ramp.getCurrentPriority().getWord(), row.prioritiesSwapped ? 0x012345u : 0x543210u);
        ramp.getElements().resetElements();
    }
}

// ---- the machine's states ----

struct EventRow {
    S::State from;
    const char* event;
    bool switching;
    float lever;
    S::State to;
    bool tipAfter;
};

// Each table row becomes its own test with a newly built ramp, so a row does not inherit state
// from the one before.
class MainAutoEvents : public MainRampFixture, public ::testing::WithParamInterface<EventRow> {};

TEST_P(MainAutoEvents, NextStateAndInProcess)
{
    const EventRow& row = GetParam();
    connectLever(1);
    // The lever stands at row.lever from before (no start in this field).
    moveLever(1, row.lever);
    // The lever's move is worked off before the state under test is forced. A lever that starts
    // takes over a running or paused transition, and that would hide what the event itself does.
    for (int k = 0; k < 6; ++k) ramp.getLeverArm().updateLevers(ramp.getValue());
    ASSERT_FLOAT_EQ(shared().getLever(), row.lever);
    ramp.getAutoSM().changeState(row.from, "t");
    // The position 0.25 equals none of the lever values in the table, so the ramp never agrees
    // with its lever by accident.
    ramp.setValue(0.25f);
    // The flag starts true in each row. A false in the table therefore proves that the event
    // cleared it, while a true also covers events that leave it alone.
    shared().getTransInProcess().set(true);
    shared().mTotal = 60;
    switching = row.switching;
    const std::string event = row.event;
    MainAutoSM& sm = ramp.getAutoSM();
    // The names are matched literally. A misspelt one would send no event, and a row that expects
    // no change would still pass, so table entries have to match these strings exactly.
    if (event == "auto") sm.autoTransPressed(ramp.getRateParam());
    if (event == "cut") sm.cutPressed();
    if (event == "done") sm.done();
    if (event == "cancel") sm.cancel();
    if (event == "tick") sm.tick();
    if (event == "interpolate") sm.interpolate(1);
    EXPECT_EQ(state(), row.to);
    EXPECT_EQ(tip(), row.tipAfter);
}

// Three patterns run through the table. While switching is refused, a start or a cut goes to the
// delayed twin of its state, and a tick moves it on once switching is allowed. Done or cancel in a
// transition gives in sync when the lever stands at 0.0 or 1.0, and out of sync at 0.5. States
// with no use for an event keep both state and flag, such as a cut in kInSyncEOT.
INSTANTIATE_TEST_SUITE_P(
    Table, MainAutoEvents,
    ::testing::Values(
        EventRow{S::kInSync, "auto", true, 0.0f, S::kInProcess, true},
        EventRow{S::kInSync, "auto", false, 0.0f, S::kDelayInProcess, true},
        EventRow{S::kInSync, "cut", true, 0.0f, S::kInProcess, false},
        EventRow{S::kOutOfSync, "cut", true, 0.0f, S::kInProcess, true},
        EventRow{S::kInSync, "cancel", true, 0.0f, S::kOutOfSync, true},
        EventRow{S::kInSync, "done", true, 0.0f, S::kInSync, true},
        EventRow{S::kOutOfSync, "tick", true, 0.5f, S::kOutOfSync, true},
        EventRow{S::kInProcess, "auto", true, 0.0f, S::kPaused, true},
        EventRow{S::kInProcess, "cut", true, 0.0f, S::kEOT, true},
        EventRow{S::kInProcess, "cut", false, 0.0f, S::kDelayEOT, true},
        EventRow{S::kInProcess, "done", true, 0.0f, S::kInSync, false},
        EventRow{S::kInProcess, "cancel", true, 0.5f, S::kOutOfSync, false},
        EventRow{S::kInProcess, "cancel", true, 1.0f, S::kInSync, false},
        EventRow{S::kDelayInProcess, "tick", false, 0.0f, S::kDelayInProcess, true},
        EventRow{S::kDelayInProcess, "tick", true, 0.0f, S::kInProcess, true},
        EventRow{S::kDelayInProcess, "auto", true, 0.0f, S::kPaused, true},
        EventRow{S::kPaused, "auto", true, 0.0f, S::kInProcess, true},
        EventRow{S::kPaused, "auto", false, 0.0f, S::kDelayInProcess, true},
        EventRow{S::kPaused, "done", true, 0.5f, S::kOutOfSync, false},
        EventRow{S::kPaused, "tick", true, 0.5f, S::kPaused, true},
        EventRow{S::kEOT, "auto", true, 0.0f, S::kEOT, true},
        EventRow{S::kEOT, "done", true, 0.0f, S::kInSync, false},
        EventRow{S::kEOT, "cancel", true, 0.5f, S::kOutOfSync, false},
        EventRow{S::kDelayEOT, "tick", false, 0.0f, S::kDelayEOT, true},
        EventRow{S::kDelayEOT, "tick", true, 0.0f, S::kEOT, true},
        EventRow{S::kDelayEOT, "done", true, 0.0f, S::kInSync, false},
        EventRow{S::kInSyncEOT, "done", true, 0.0f, S::kInSync, true},
        EventRow{S::kInSyncEOT, "cut", true, 0.0f, S::kInSyncEOT, true},
        EventRow{S::kInterpolate, "done", true, 0.0f, S::kOutOfSync, true},
        EventRow{S::kInterpolate, "tick", true, 0.0f, S::kOutOfSync, true},
        EventRow{S::kPaused, "interpolate", true, 0.0f, S::kInterpolate, false}));

TEST_F(MainRampFixture, QueriesAndRatesByState)
{
    struct Row {
        S::State state;
        bool eot;
        bool inSync;
        bool takesRate;
    };
    const Row rows[] = {
        {S::kInSync, false, true, true},       {S::kOutOfSync, false, false, true},
        {S::kInProcess, false, false, false},  {S::kDelayInProcess, false, false, false},
        {S::kPaused, false, false, true},      {S::kEOT, true, false, false},
        {S::kDelayEOT, false, false, false},   {S::kInSyncEOT, true, true, false},
        {S::kInterpolate, false, false, true},
    };
    CRateRegParam rate(kPIDAutoTransitionRate, 1.0f, 0.0f, 999.0f);
    // The offered rate grows by one per row, so it always differs from the latched one and a
    // refused rate cannot pass for an accepted one.
    float value = 2.0f;
    for (const Row& row : rows) {
        SCOPED_TRACE(S::stateName(row.state));
        ramp.getAutoSM().changeState(row.state, "t");
        // With the lever at 0.0, a position of 0.25 is what makes the interpolate row report out
        // of sync. The other states answer by state here: kInSync says true at the same position.
        ramp.setValue(0.25f);
        EXPECT_EQ(ramp.getAutoSM().isEOT(), row.eot);
        EXPECT_EQ(ramp.getAutoSM().isInSync(), row.inSync);
        const float before = shared().getEffectiveRate().getLatchedRate();
        rate.set(value);
        ramp.getAutoSM().setRate(rate);
        EXPECT_EQ(shared().getEffectiveRate().getLatchedRate(), row.takesRate ? value : before);
        value += 1.0f;
    }
    // The interpolate state is in sync only on the lever's exact value.
    ramp.getAutoSM().changeState(S::kInterpolate, "t");
    ramp.setValue(0.0f);
    EXPECT_TRUE(ramp.getAutoSM().isInSync());
    ramp.setValue(1e-7f);
    EXPECT_FALSE(ramp.getAutoSM().isInSync());
    // Numbers above and below the range of states give a printable text rather than a null
    // pointer.
    EXPECT_STREQ(CMainAutoShared::stateName(9), "??");
    EXPECT_STREQ(CMainAutoShared::stateName(-1), "??");
}

TEST_F(MainRampFixture, ALeverThatStartsTakesOverARunningOrPausedTransition)
{
    connectLever(4);
    setRate(1.0f);
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        ramp.autoTransInput();
        for (int k = 0; k < 12; ++k) ramp.fieldStep();
        if (paused) ramp.autoTransInput();
        ASSERT_EQ(state(), paused ? S::kPaused : S::kInProcess);
        moveLever(4, 0.5f);
        // One field is enough for the takeover. Twelve of 60 fields had brought the ramp to 0.2,
        // and it now jumps to the lever's 0.5. The transition is dropped rather than finished, so
        // the step returns false and the in-process flag goes off.
        EXPECT_FALSE(ramp.fieldStep());
        EXPECT_EQ(state(), S::kInSync);
        EXPECT_FALSE(tip());
        EXPECT_FLOAT_EQ(ramp.getValue(), 0.5f);
        // Moving on: the position follows through state 0 to the end.
        moveLever(4, 1.0f);
        EXPECT_EQ(runToEnd(10), 1);
        EXPECT_EQ(state(), S::kInSync);
        // The lever at the top went back to 0 for the next stroke.
        moveLever(4, 0.0f);
        // The lever gets several fields to come to rest at 0, so that the paused pass starts from
        // the same position as the running one, with a lever that counts as starting again when it
        // moves.
        for (int k = 0; k < 6; ++k) ramp.fieldStep();
        ASSERT_EQ(ramp.getValue(), 0.0f);
    }
}

// ---- preview transitions and cancel ----

TEST_F(MainRampFixture, PreviewTransitions)
{
    // Setting this parameter is a request. The next field step either accepts it or sets the
    // parameter back to false, which is why each set below is followed by a step before anything
    // is checked or started.
    CParamBool& pvw = ramp.getPvwTransOnParam();
    // Refused while the ramp is under way.
    ramp.getAutoSM().changeState(S::kOutOfSync, "t");
    ramp.setValue(0.5f);
    pvw.set(true);
    ramp.fieldStep();
    EXPECT_FALSE(pvw.get());
    EXPECT_FALSE(ramp.isPreviewTransition());
    // Refused with preset black armed.
    ramp.getAutoSM().changeState(S::kInSync, "t");
    ramp.setValue(0.0f);
    ramp.getPstBlk().forceState(CPstblkShared::kPstBlkArmed);
    pvw.set(true);
    ramp.fieldStep();
    EXPECT_FALSE(pvw.get());
    ramp.getPstBlk().forceState(CPstblkShared::kPstBlkOff);
    // Armed at 0.0; the transition ends returning false, reset, no exchange.
    pvw.set(true);
    ramp.fieldStep();
    EXPECT_TRUE(ramp.isPreviewTransition());
    ramp.cutInput();
    // The -1 is the expected result: the preview end is not reported as an end, so doneInput is
    // never called, yet the machine has to be back in sync by itself.
    EXPECT_EQ(runToEnd(5), -1);
    EXPECT_EQ(ramp.getValue(), 0.0f);
    EXPECT_FALSE(pvw.get());
    EXPECT_EQ(me.swaps[0], 0);
    EXPECT_EQ(me.flips[0], 0);
    EXPECT_EQ(state(), S::kInSync);
    // Switched off during a preview transition: cancelled.
    pvw.set(true);
    ramp.fieldStep();
    ASSERT_TRUE(ramp.isPreviewTransition());
    setRate(1.0f);
    ramp.autoTransInput();
    for (int k = 0; k < 10; ++k) ramp.fieldStep();
    pvw.set(false);
    // The change is noticed in this field, not in the set. The position had reached 10/60 and goes
    // back to 0 instead of running on.
    ramp.fieldStep();
    EXPECT_FALSE(ramp.isPreviewTransition());
    EXPECT_EQ(ramp.getValue(), 0.0f);
    EXPECT_FALSE(tip());
}

TEST_F(MainRampFixture, CancelResetsTypeElementsAndPosition)
{
    ramp.setTransitionType(7);
    ramp.getElements().setElements(0x023);
    ramp.cancel();
    EXPECT_EQ(state(), S::kOutOfSync);  // from state 0
    EXPECT_EQ(ramp.getTransitionType(), 0);
    // Cancel does not empty the elements: 0x023 falls back to the background bit alone.
    EXPECT_EQ(ramp.getElements().getElements(), 1u);
    // With preset black on (and no preview) cancel toggles preset black.
    ramp.getPstBlk().forceState(CPstblkShared::kPstBlkArmed);
    EXPECT_TRUE(ramp.getRampFlag());
    // The same call does something else here: with preset black armed it switches that off, and
    // the ramp flag that reported it goes off too.
    ramp.cancel();
    EXPECT_FALSE(ramp.getPstBlk().isArmed());
    EXPECT_FALSE(ramp.getRampFlag());
}

TEST_F(MainRampFixture, KeyerQueriesKeyBitsAndLayerOrder)
{
    me.previewHold[3] = true;
    me.showKeyOn[1] = true;
    EXPECT_TRUE(ramp.isPreviewHoldActive(3));
    EXPECT_TRUE(ramp.isShowKeyOnActive(1));
    EXPECT_FALSE(ramp.isPreviewHoldActive(6));
    // A recall in progress masks the preview hold although the M/E still reports it. Show key is
    // masked in a similar way below, by a ramp that is under way at 0.5.
    ramp.setRecallFlag(true);
    EXPECT_FALSE(ramp.isPreviewHoldActive(3));
    ramp.setRecallFlag(false);
    ramp.getAutoSM().changeState(S::kOutOfSync, "t");
    ramp.setValue(0.5f);
    EXPECT_FALSE(ramp.isShowKeyOnActive(1));

    ramp.getElements().setElements(1);
    ramp.addTransitionElementKey(4);
    // Key 4 adds 0x080 beside the background bit 0x001. Removing it takes away that bit and leaves
    // the background alone.
    EXPECT_EQ(ramp.getElements().getElements(), 0x081u);
    ramp.removeTransitionElementKey(4);
    EXPECT_EQ(ramp.getElements().getElements(), 0x001u);

    CKeyRecordTable now, after;
    ramp.getCurrentPriority().setWord(0x012345);
    ramp.getNextPriority().setWord(0x543210);
    // A priority word holds one layer per nibble, lowest first, so 0x012345 gives 5 for record 0.
    // Without the priority element the order after the transition equals the present one; with
    // 0x020 set it comes from the next word, whose lowest nibble is 0.
    ramp.unpackNibbleWord(now, after);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(after.mRecords[i]->mValue, now.mRecords[i]->mValue) << i;
    EXPECT_EQ(now.mRecords[0]->mValue, 5u);
    ramp.getElements().setElements(0x021);
    ramp.unpackNibbleWord(now, after);
    EXPECT_EQ(after.mRecords[0]->mValue, 0u);
}

TEST_F(MainRampFixture, MonitorTrace)
{
    gFieldCount.store(77);
    testsupport::StdoutCapture out;
    ramp.getAutoSM().setMonitor(true);
    setRate(0.0f);
    ramp.autoTransInput();
    // The count changes between start and end, so the two trace lines show that each reads the
    // count when it is printed.
    gFieldCount.store(78);
    ASSERT_EQ(runToEnd(), 1);
    EXPECT_EQ(out.text(),
              "FieldCnt: 77 2 autoTransPressed : MainRampInSyncState -> MainRampInProcessState\n"
              "FieldCnt: 78 2 done : MainRampInProcessState -> MainRampInSyncState\n");
}

// ---- the ramp's parameters and messages ----

TEST_F(MainRampFixture, ParametersInTheRegistryAndTheirSets)
{
    const uint32_t did = kDID.getIDValue();
    for (uint16_t pid : {kPIDAutoTransitionRate, kPIDPstBlkOn, kPIDPvwTransOn, kPIDTransInProcess, kPIDMainRamp,
                         kPIDEffectiveAutoTransRate})
        EXPECT_NE(registry.find(pid, did, 0), nullptr) << pid;
    // The type is a feature object: lookups give the ramp.
    EXPECT_EQ(registry.find(kPIDTransitionType, did, 0), &ramp);
    EXPECT_EQ(ramp.getTransPt1(), 0.33f);
    EXPECT_EQ(ramp.getFadeThruMatteTransPt(), 0.5f);

    // Type 7 selects map 2: its user type and its points.
    CUserTransitionKeyMap& map = *ramp.getUserMap(2);
    // User types 5 to 10 stand for maps 0 to 5, so type 7 leads to the map with 2 in its last
    // tier.
    const CDeviceID mapID(kDIDMEPartitionUserTrans, 1u, 0u, 2u);
    panelSet(kPIDUserTransitionType, mapID, kParamTypeUInt16, 102);
    panelSetFloat(kPIDNAMTransitionSoftness, mapID, 0.25f);
    panelSetFloat(kPIDTransitionPoint1, mapID, 0.1f);
    EXPECT_EQ(ramp.getTransPt1(), 0.33f);  // not selected yet
    panelSet(kPIDTransitionType, kDID, kParamTypeInt16, 7);
    EXPECT_EQ(ramp.getTransitionType(), 7);
    // The type stays 7 while the ramp info gives the map's own user type, here 102. For a type
    // without a map, such as 4 below, both are the same number.
    EXPECT_EQ(ramp.getRampInfo(), 102);
    EXPECT_FLOAT_EQ(ramp.getTransPt1(), 0.1f);
    EXPECT_FLOAT_EQ(ramp.getNamTransSoftness(), 0.25f);
    // Now each set of the map's points reaches the ramp.
    panelSetFloat(kPIDTransitionPoint2, mapID, 0.7f);
    EXPECT_FLOAT_EQ(ramp.getTransPt2(), 0.7f);
    // The other way: the ramp's points into the selected map.
    ramp.getTransPt1Param().set(0.2f);
    ramp.storeUserTransitionPoints();
    EXPECT_FLOAT_EQ(map.getPoint1().get(), 0.2f);
    // Types outside 5-10: the type itself, nothing loaded.
    panelSet(kPIDTransitionType, kDID, kParamTypeInt16, 4);
    EXPECT_EQ(ramp.getRampInfo(), 4);
    panelSet(kPIDTransitionType, kDID, kParamTypeInt16, 11);
    EXPECT_EQ(ramp.getTransitionType(), 10);
    // The starter's set clamps and loads nothing.
    ramp.setTransitionType(40000);
    EXPECT_EQ(ramp.getTransitionType(), 10);

    testsupport::StdoutCapture out;
    CPISetData other(kPIDMainRamp, did, kSetCmdAbs, true);
    EXPECT_EQ(ramp.setAbs(&other), 0);
    EXPECT_EQ(out.text(), "CMainRamp::setAbs: Unhandled PID:4454\n");
}

TEST_F(MainRampFixture, MessagesAndTheUserMapsInXml)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeNVDirtyQuery;
    EXPECT_EQ(ramp.processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mArg[0], 0u);
    EXPECT_EQ(msg.mArgType, kMsgArgTypeBool);

    // Without a node nothing is written or read, and it says so.
    for (uint32_t op : {kIOCOpTypeNVSave, kIOCOpTypeNVLoad, kIOCOpTypeUserFileSave, kIOCOpTypeUserFileLoad}) {
        CFrameMsg m;
        m.mOpType = op;
        EXPECT_EQ(ramp.processMsg(m), uint32_t(kIOCSuccess));
        // The return value is success even with nothing to work on. The handler status is what
        // tells the sender, 1 here and 0 once a node is supplied.
        EXPECT_EQ(m.mHandlerStatus, 1u) << op;
    }

    // Save, change, load: the maps come back; the selected one reaches the ramp.
    ramp.getUserMap(0)->getNamPoint2().set(0.9f);
    ramp.getUserMap(5)->getUserTransitionType().set(101);
    CNVXmlDoc::instance().newDocument("UserTransitions");
    CNVXmlNodeRef node(CNVXmlDoc::instance().getRoot().node().append_child("Partition"));
    msg.mOpType = kIOCOpTypeNVSave;
    // The message holds just the address of the node, so the node has to stay alive until the last
    // processMsg that uses it.
    msg.mXmlElement = &node;
    EXPECT_EQ(ramp.processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mHandlerStatus, 0u);
    ramp.getUserMap(0)->getNamPoint2().set(0.5f);
    ramp.getUserMap(5)->getUserTransitionType().set(100);
    // Type 5 selects map 0. That is why the loaded 0.9 shows up in the ramp's own NAM point at the
    // end as well as in the map.
    ramp.setTransitionType(5);
    msg.mOpType = kIOCOpTypeUserFileLoad;
    // An odd status is put in beforehand, so the 0 afterwards must have been written by the load
    // and is not left over from the save.
    msg.mHandlerStatus = 7;
    EXPECT_EQ(ramp.processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mHandlerStatus, 0u);
    EXPECT_FLOAT_EQ(ramp.getUserMap(0)->getNamPoint2().get(), 0.9f);
    EXPECT_EQ(ramp.getUserMap(5)->getUserTransitionType().get(), 101);
    EXPECT_FLOAT_EQ(ramp.getNamTransPt2(), 0.9f);

    testsupport::StdoutCapture out;
    msg.mOpType = kIOCOpTypeEvent;
    EXPECT_EQ(ramp.processMsg(msg), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(out.text(), "ERROR: CMainRamp::processMsg() called with un-supported optype.\n");
}

// ---- the user maps ----

TEST_F(MainRampFixture, UserMapPairsClampsAndUnhandledSets)
{
    CUserTransitionKeyMap& map = *ramp.getUserMap(1);
    const CDeviceID mapID = map.getDID();
    struct Row {
        uint16_t pid;
        float value;
        float first;
        float second;
    };
    // Each row from the defaults: the pair after the set.
    const Row rows[] = {
        {kPIDTransitionPoint1, 0.8f, 0.8f, 0.8f},     {kPIDTransitionPoint2, 0.2f, 0.2f, 0.2f},
        {kPIDTransitionPoint1, 1.5f, 1.0f, 1.0f},     {kPIDTransitionPoint2, -1.0f, 0.0f, 0.0f},
        {kPIDFAMTransitionPoint2, 0.1f, 0.1f, 0.1f},  {kPIDNAMTransitionPoint1, 0.5f, 0.5f, 0.5f},
        {kPIDTransitionPoint1, NAN, 0.33f, 0.66f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pid);
        ObjMap local;
        // A new map for each row starts from the defaults. It has its own registry because the
        // fixture's registry already holds a map with this device ID, and it works without a ramp
        // to report to.
        CUserTransitionKeyMap fresh(nullptr, 1, mapID, local);
        CPISetData set(row.pid, mapID.getIDValue(), kSetCmdAbs, true);
        set.setFloat(row.value);
        EXPECT_EQ(fresh.setAbs(&set), 0);
        const bool fam = row.pid == kPIDFAMTransitionPoint1 || row.pid == kPIDFAMTransitionPoint2;
        const bool nam = row.pid == kPIDNAMTransitionPoint1 || row.pid == kPIDNAMTransitionPoint2;
        CParamFloat& first = fam ? fresh.getFamPoint1() : nam ? fresh.getNamPoint1() : fresh.getPoint1();
        CParamFloat& second = fam ? fresh.getFamPoint2() : nam ? fresh.getNamPoint2() : fresh.getPoint2();
        EXPECT_FLOAT_EQ(first.get(), row.first);
        EXPECT_FLOAT_EQ(second.get(), row.second);
    }

    // The user type clamps to 100-103.
    panelSet(kPIDUserTransitionType, mapID, kParamTypeUInt16, 99);
    EXPECT_EQ(map.getUserTransitionType().get(), 100);
    panelSet(kPIDUserTransitionType, mapID, kParamTypeUInt16, 104);
    EXPECT_EQ(map.getUserTransitionType().get(), 103);

    // The changed flag: true once after a set.
    CFrameMsg query;
    query.mOpType = kIOCOpTypeNVDirtyQuery;
    map.processMsg(query);
    EXPECT_EQ(query.mArg[0], 1u);
    map.processMsg(query);
    EXPECT_EQ(query.mArg[0], 0u);
    // An unknown PID changes nothing, the flag stays, the ramp is told.
    ramp.setTransitionType(6);
    // Type 6 selects map 1, but this way of selecting loads no points, so the ramp can differ from
    // its map. The 0.9 is there to be overwritten: even a set with an unknown PID makes the map
    // pass its points on.
    ramp.getTransPt1Param().set(0.9f);
    CPISetData unknown(kPIDTransitionPreviewAutoCancelOn, mapID.getIDValue(), kSetCmdAbs, true);
    map.setAbs(&unknown);
    map.processMsg(query);
    EXPECT_EQ(query.mArg[0], 0u);
    EXPECT_FLOAT_EQ(ramp.getTransPt1(), map.getPoint1().get());

    // Relative sets: +0.5 on NAM 1 at 0.5 drags NAM 2; none for the type.
    CPISetData rel(kPIDNAMTransitionPoint1, mapID.getIDValue(), kSetCmdRel, true);
    rel.setFloat(0.5f);
    map.setRel(&rel);
    EXPECT_FLOAT_EQ(map.getNamPoint1().get(), 1.0f);
    EXPECT_FLOAT_EQ(map.getNamPoint2().get(), 1.0f);
    testsupport::StdoutCapture out;
    CPISetData relType(kPIDUserTransitionType, mapID.getIDValue(), kSetCmdRel, true);
    relType.setUInt16(0);
    map.setRel(&relType);
    EXPECT_EQ(out.text(), "CUserTransitionKeyMap::setRel: Unimplemeted for this PID (5138) Val (0)\n");
    EXPECT_EQ(map.getUserTransitionType().get(), 103);
}

TEST_F(MainRampFixture, UserMapTextAndMessages)
{
    CUserTransitionKeyMap& map = *ramp.getUserMap(3);
    std::ostringstream text;
    map.writeText(text);
    // The order on the line is user type, points 1 and 2, full background, the FAM pair, the NAM
    // pair and NAM softness. readText takes the same order, so a new field has to go into both.
    EXPECT_EQ(text.str(), "100\t0.33\t0.66\t0\t0.4\t0.6\t0.5\t0.5\t0\n");

    std::istringstream in("101\t0.1\t0.2\t1\t0.3\t0.4\t0.5\t0.6\t0.7\n");
    EXPECT_TRUE(map.readText(in));
    EXPECT_EQ(map.getUserTransitionType().get(), 101);
    EXPECT_TRUE(map.getFullBkgd().get());
    EXPECT_FLOAT_EQ(map.getNamSoftness().get(), 0.7f);
    // A line that does not read whole stores nothing.
    std::istringstream bad("102\t0.9\tmaybe\n");
    EXPECT_FALSE(map.readText(bad));
    EXPECT_EQ(map.getUserTransitionType().get(), 101);

    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    // A map answers an unsupported operation with kIOCFail, while the ramp answers
    // kIOCOpTypeNotSupported. Code that handles both cannot test for one value.
    EXPECT_EQ(map.processMsg(msg), uint32_t(kIOCFail));
    msg.mOpType = kIOCOpTypeRegister;
    EXPECT_EQ(map.processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mTargetDID, map.getDID());
    // A tier below the map is out of bounds.
    CFrameMsg below;
    below.mOpType = kIOCOpTypeNVDirtyQuery;
    below.mTargetFID.mTier[map.getTierDepth()] = 1;
    EXPECT_EQ(map.deliver(below), uint32_t(kIOCTargetTIDOutOfBounds));
}

// The partition's change question is the ramp's: a panel's set of a key
// map, or an operator's file loaded, is reported once.
TEST_F(MainRampFixture, ChangedUserTransitionsAreReportedOnce)
{
    // Asking also clears the answer, so each call reports what has changed since the previous
    // call.
    const auto changed = [&] {
        CFrameMsg query;
        query.mOpType = kIOCOpTypeNVDirtyQuery;
        EXPECT_EQ(ramp.processMsg(query), uint32_t(kIOCSuccess));
        return query.mArg[0];
    };
    EXPECT_EQ(changed(), 0u);
    panelSet(kPIDUserTransitionType, ramp.getUserMap(4)->getDID(), kParamTypeUInt16, 102);
    EXPECT_EQ(changed(), 1u);
    EXPECT_EQ(changed(), 0u);

    CNVXmlDoc::instance().newDocument("UserTransitions");
    CNVXmlNodeRef node = CNVXmlDoc::instance().getRoot();
    // The order matters: the first save fills the node that the loads read. Loading an operator's
    // file counts as a change, whereas an NV load brings in what is stored already and must not
    // ask for another save.
    for (uint32_t op : {kIOCOpTypeNVSave, kIOCOpTypeNVLoad, kIOCOpTypeUserFileSave, kIOCOpTypeUserFileLoad}) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mXmlElement = &node;
        EXPECT_EQ(ramp.processMsg(msg), uint32_t(kIOCSuccess));
        EXPECT_EQ(changed(), op == kIOCOpTypeUserFileLoad ? 1u : 0u) << op;
    }
}

// ---- register operations ----

TEST_F(MainRampFixture, RegisterRecallsCancelAndTheExternalScratchKeepsThePoints)
{
    const CEMemReg scratch{kRegScratch, 0};
    const CEMemReg five{5, 0};
    CRegIntrpParamPercent& position = shared().getPositionParam();
    for (const CEMemReg& r : {scratch, five}) {
        ramp.getTransitionTypeParam().setRegisterValue(r, 5);
        ramp.getTransPt1Param().setRegisterValue(r, 0.1f);
        position.setRegisterValue(r, 0.4f);
    }
    // This reads the register's stored position without recalling it; the ramp itself has not
    // moved yet.
    EXPECT_EQ(ramp.getStoredRampValue(five), 0.4f);
    struct Row {
        CEMemReg reg;
        uint16_t avatar;
        float point;
    };
    // Both registers hold the same data, so a difference can come only from the register and the
    // avatar value. The ramp keeps its 0.33 just for the scratch register with avatar 2; changing
    // either one lets the stored 0.1 through.
    for (const Row& row : {Row{scratch, 2, 0.33f}, Row{scratch, 0, 0.1f}, Row{five, 2, 0.1f}}) {
        SCOPED_TRACE(row.reg.mRegister * 10 + row.avatar);
        ramp.getTransPt1Param().set(0.33f);
        me.avatar = row.avatar;
        setRate(1.0f);
        // Each recall has to meet a running transition. From the second row on the start continues
        // at the recalled 0.4, about field 24 of 60, so ten more fields do not reach the end.
        ramp.autoTransInput();
        for (int i = 0; i < 10; ++i) ramp.fieldStep();
        ASSERT_EQ(state(), S::kInProcess);
        ramp.recallRegister(row.reg);
        EXPECT_NE(state(), S::kInProcess);  // cancelled before the position changed
        EXPECT_EQ(ramp.getValue(), 0.4f);
        EXPECT_EQ(ramp.getTransitionType(), 5);
        EXPECT_FLOAT_EQ(ramp.getTransPt1(), row.point);
        // The selected user map holds the recalled points.
        EXPECT_FLOAT_EQ(ramp.getUserMap(0)->getPoint1().get(), row.point);
    }

    // The working buffer: position 0.0 whatever the mode, and a cancel.
    ramp.autoTransInput();
    ramp.fieldStep();
    ramp.workingBuffer(1);
    EXPECT_EQ(ramp.getValue(), 0.0f);
    EXPECT_NE(state(), S::kInProcess);
}

TEST_F(MainRampFixture, RecallStepsDriveThePositionInTheInterpolateState)
{
    CRegIntrpParamPercent& position = shared().getPositionParam();
    const CEMemReg from{5, 0};
    const CEMemReg to{6, 0};
    position.setRegisterValue(from, 0.0f);
    position.setRegisterValue(to, 0.0f);
    CEMemRecallRequest r;
    r.mSource = from;
    r.mTarget = to;
    r.mTransition = true;
    r.mWeights[0] = 1.0f;
    r.mWeights[2] = 0.0f;
    // A key follows the recall and the to-value is 0.0: the position runs
    // direct, towards 1.0.
    me.direct = true;
    for (int i = 0; i <= 4; ++i) {
        r.dissolveStep(i / 4.0f);
        ramp.recallFromRequest(r);
        EXPECT_EQ(state(), S::kInterpolate);
        EXPECT_TRUE(ramp.isRecallFlag());
        // The expected curve is 3t² - 2t³, which eases in and out: a quarter of the way gives
        // 0.15625, half gives 0.5. Both registers hold 0.0, so an ordinary recall would not move
        // at all.
        EXPECT_NEAR(ramp.getValue(), (3.0f - 2.0f * i / 4.0f) * (i / 4.0f) * (i / 4.0f), 1e-5f) << i;
        ramp.fieldStep();
    }
    EXPECT_EQ(shared().mInterpolateDirect, 1);
    // Without the direct flag: the ordinary step towards the to-value.
    me.direct = false;
    r.dissolveStep(0.0f);
    r.dissolveStep(0.5f);
    ramp.recallFromRequest(r);
    EXPECT_EQ(shared().mInterpolateDirect, 0);
    // The segment's end is not direct either.
    me.direct = true;
    r.mCut2 = true;
    ramp.recallFromRequest(r);
    EXPECT_EQ(shared().mInterpolateDirect, 0);
    EXPECT_EQ(ramp.getValue(), 0.0f);
    // Once the steps stop the machine leaves the interpolate state.
    int fields = 0;
    // The field limit keeps the test from hanging if the machine never leaves the state. Leaving
    // may take up to three fields after the last recall step.
    while (state() == S::kInterpolate && fields < 5) {
        ramp.fieldStep();
        ++fields;
    }
    EXPECT_NE(state(), S::kInterpolate);
    EXPECT_LE(fields, 3);
}

TEST_F(MainRampFixture, RegisterXmlAndCopySwapText)
{
    const CRegisterTarget savedStream = gRegStreamContext;
    gRegStreamContext = CRegisterTarget{};
    // With the live flag set, the text carries the current values rather than those of a register.
    gRegStreamContext.mLive = 1;
    ramp.setTransitionType(6);
    ramp.getRateParam().set(2.5f);
    ramp.getTransPt1Param().set(0.2f);
    ramp.setValue(0.75f);
    ramp.getUserMap(3)->getPoint2().set(0.8f);
    std::ostringstream out;
    ramp.writeText(out);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("6\t2.5\tSECTION\tMainAutoSM", 0), 0u) << text;
    // The sections are named from 1 to 6, while getUserMap counts the same six maps from 0.
    for (const char* n : {"\"1\"", "\"2\"", "\"3\"", "\"4\"", "\"5\"", "\"6\""}) {
        EXPECT_NE(text.find(std::string("SECTION\tUserTrans\t") + n), std::string::npos) << n;
    }
    // Each value is moved away from what was written, so the checks after readText cannot pass on
    // leftovers.
    ramp.setTransitionType(0);
    ramp.getRateParam().set(1.0f);
    ramp.getTransPt1Param().set(0.33f);
    ramp.setValue(0.0f);
    ramp.getUserMap(3)->getPoint2().set(0.5f);
    std::istringstream in(text);
    EXPECT_TRUE(ramp.readText(in));
    EXPECT_EQ(ramp.getTransitionType(), 6);
    EXPECT_EQ(ramp.getRateParam().get(), 2.5f);
    EXPECT_FLOAT_EQ(ramp.getTransPt1(), 0.2f);
    EXPECT_FLOAT_EQ(ramp.getValue(), 0.75f);
    EXPECT_FLOAT_EQ(ramp.getUserMap(3)->getPoint2().get(), 0.8f);
    // Out of range: the defaults.
    std::istringstream wide("99\t5000\t");
    ramp.readText(wide);
    EXPECT_EQ(ramp.getTransitionType(), 0);
    EXPECT_EQ(ramp.getRateParam().get(), 1.0f);
    ramp.setTransitionType(6);
    std::istringstream garbled("x\ty");
    EXPECT_FALSE(ramp.readText(garbled));
    EXPECT_EQ(ramp.getTransitionType(), 6);
    gRegStreamContext = savedStream;

    // Register XML of register 5: type, rate, the machine (position, path
    // group), elements, both lists, then the points.
    const CEMemReg five{5, 0};
    // The register takes the ramp's present state, type 6 at position 0.75, which are the two
    // values looked for after the XML round trip.
    ramp.learnRegister(CEMemLearnRequest::learn(five, false));
    CNVXmlDoc::instance().newDocument("Ramp");
    CNVXmlNodeRef node(CNVXmlDoc::instance().getRoot().node().append_child("MainRamp"));
    const CRegisterTarget saved = gRegisterTarget;
    // The global target names the register that the XML calls work on, so it has to be set before
    // the write and kept until the read is over.
    gRegisterTarget.set(5, 0, 0);
    ramp.writeRegisterXml(node);
    std::vector<std::string> names;
    for (pugi::xml_node c : node.node().children()) names.push_back(c.name());
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(names[0], "RegParam");
    // The rate is at its default (not written).
    EXPECT_EQ(names[1], "MainAutoSM");
    EXPECT_EQ(names[2], "TransElements");
    EXPECT_EQ(names[3], "KeyPriority");
    EXPECT_EQ(names[4], "KeyPriority");
    // The register is overwritten after the write, so the 6 and 0.75 at the end can come only from
    // the XML.
    ramp.getTransitionTypeParam().setRegisterValue(five, 0);
    shared().getPositionParam().setRegisterValue(five, 0.0f);
    ramp.readRegisterXml(node);
    gRegisterTarget = saved;
    EXPECT_EQ(ramp.getTransitionTypeParam().registerValue(five), 6);
    EXPECT_FLOAT_EQ(shared().getPositionParam().registerValue(five), 0.75f);
}

}  // namespace

