// Recalls of a partition's transition through the M/E's program-output
// mode: the flags the next field step reads, the main ramp's own recall
// and the background buses' sources, in the normal mode (partition 0) and
// for either half of the split mode. The recalls come in through the
// transition's E-MEM face; each background sits in a level of its own that
// the test controls, and the ramp's register side is a small fake.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>

#include "tests/emem/ProjectionSupport.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "nv/PISetData.h"
#include "suite/EMemSublevelToLevelMap.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/me/ModeRecallSupport.h"
#include "tests/support/TestSupport.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

// Registers 4 and 5 hold different values throughout these tests, so a result shows which one was
// read: 30/31 and 40/41 come from the target, 50/51 and 60/61 from the recalled one.
const CEMemReg kRecalled{4, 0};
const CEMemReg kTarget{5, 0};

// The ramp's register side: its stored values, and what the transition's
// flags held when its own recall ran.
class RampRegs : public CRegNoValues<CMainRampRegs> {
public:
    // The base gets an empty device ID and a name; the tests read nothing from this object but its
    // stored values, its call count and the flag it saw.
    RampRegs() : CRegNoValues(CDeviceID(), "MainRamp") {}
    void recallFromRequest(const CEMemRecallRequest&) override
    {
        ++recalls;
        // Sampled during the call, because order is what matters here. runTable clears the flag
        // before each recall, so a transition that set it after calling the ramp would leave false
        // here in the rows that expect true.
        swapToRestSeen = transition != nullptr && transition->getRecallFlags().mSwapToRest.load();
    }
    float getStoredRampValue(const CEMemReg& reg) const override
    {
        // The check comes before the index: a register such as 4000 names no entry of the array
        // and has to read as 0.0 instead of reaching past its end.
        return reg.holdsValues() ? stored[reg.mRegister] : 0.0f;
    }
    std::array<float, kRegCount> stored{};
    // Not owned. The fixture points it at the transition of the same partition; while it is null,
    // a recall reports the flag as false.
    const CFrFeatureTransition* transition = nullptr;
    int recalls = 0;
    bool swapToRestSeen = false;
};

// A bus's front and back source, compared together. The stream operator below makes a failed
// expectation print as 30/31, which can be looked up directly in loadSources.
struct Pair {
    uint16_t front, back;
    bool operator==(const Pair& o) const { return front == o.front && back == o.back; }
};
std::ostream& operator<<(std::ostream& out, const Pair& p) { return out << p.front << '/' << p.back; }

// M/E 1 of the program's tree (the buses ask its re-entry rules).
class RecallFixture : public bustest::BusFixture {
public:
    // Replaces the sublevel of each of the four backgrounds with one the test controls and keeps
    // the former pointer for the destructor. Both transitions get a fake ramp register side, and
    // each fake is told which transition to watch. The tree comes from the base fixture, so it
    // exists before me is initialised.
    RecallFixture() : me(mRoot->getME(0))
    {
        for (int b = 0; b < 4; ++b) {
            sublevels[b].reset(new ActiveLevelSublevel(registries[b], owners[b], kTarget));
            pairSublevels[b] = bkgd(b).mSublevel;
            bkgd(b).mSublevel = sublevels[b].get();
            bkgd(b).mSublevelEnabled = true;
        }
        for (uint32_t p = 0; p < 2; ++p) {
            ramps[p].transition = &transition(p);
            transition(p).setMainRampRegs(&ramps[p]);
        }
    }
    // Takes the fakes out of the tree again. The ramps and sublevels are members of this fixture
    // and are destroyed before the base fixture, so without this the M/E would keep pointers to
    // dead objects while the base is torn down.
    ~RecallFixture() override
    {
        for (uint32_t p = 0; p < 2; ++p) transition(p).setMainRampRegs(nullptr);
        for (int b = 0; b < 4; ++b) bkgd(b).mSublevel = pairSublevels[b];
    }

    // Sets the mode as an absolute set message, where an answer of 0 means accepted; the tests use
    // 0 for the normal mode and 3 for the split one. A failed ASSERT leaves just this helper, not
    // the calling test, and the test's sublevels are then not put back.
    void selectMode(int16_t mode)
    {
        CPISetData set(kPIDMEMode, me->getDID().getIDValue(), kSetCmdAbs, false);
        set.setInt16(mode);
        ASSERT_EQ(me->getModeParam().setAbs(&set), 0);
        // The mode change relinks the pairs' sublevels.
        for (int b = 0; b < 4; ++b) bkgd(b).mSublevel = sublevels[b].get();
    }
    // Looked up at each call, so that a helper used after selectMode works on the mode that is
    // current then.
    CMEMode& mode() { return *me->getCurrentMode(); }
    CFrFeatureBkgd& bkgd(int b) { return *me->getBkgd(b); }
    CFrFeatureTransition& transition(uint32_t p) { return *me->getTransition(p); }
    CMainRamp& ramp(uint32_t p) { return *me->getMainRamp(p); }
    CFrFeatureTransition::RecallFlags& flags(uint32_t p) { return transition(p).getRecallFlags(); }
    Pair current(int b) { return {bkgd(b).getBus().getFrontSource(), bkgd(b).getBus().getBackSource()}; }
    // Writes the sources the bus shows now. The registers stay as they are; store does the reverse
    // and changes one register's pair without touching the current one.
    void setCurrent(int b, Pair p)
    {
        bkgd(b).getBus().getFrontSourceParam().set(p.front);
        bkgd(b).getBus().getBackSourceParam().set(p.back);
    }
    void store(int b, const CEMemReg& reg, Pair p)
    {
        bkgd(b).getBus().getFrontSourceParam().setRegisterValue(reg, p.front);
        bkgd(b).getBus().getBackSourceParam().setRegisterValue(reg, p.back);
    }
    // Partition p's backgrounds: current A 10/11, B 20/21; the target
    // register holds A 30/31, B 40/41, the recalled one A 50/51, B 60/61.
    void loadSources(uint32_t p)
    {
        // Partition 0 has backgrounds 0 and 1, partition 1 has 2 and 3: p = 1 gives a = 2 and b =
        // 3. Every pair loaded below is different, so the value found on a bus afterwards tells
        // both which background and which register it came from.
        const int a = int(2 * p), b = a + 1;
        setCurrent(a, {10, 11});
        setCurrent(b, {20, 21});
        store(a, kTarget, {30, 31});
        store(b, kTarget, {40, 41});
        store(a, kRecalled, {50, 51});
        store(b, kRecalled, {60, 61});
    }
    // A recall into the transition's sublevel face, at field 77.
    void recall(uint32_t p, const CEMemRecallRequest& request)
    {
        // Clears the last toggle field before the count becomes 77. An earlier recall also ran at
        // field 77, and its trace would otherwise be taken for one made by this recall.
        mode().traceBkgdEMemToggle(0);
        gFieldCount.store(77);
        transition(p).getEMemPart().recallFromRequest(request);
    }
    // Valid only after a recall that first reset the trace and set the field count to 77, as
    // recall() does.
    bool traced() { return mode().getLastBkgdToggleField() == 77; }

    CFrFeatureME* me;
    // The registries and owners stand before the sublevels that are constructed from them. Members
    // are destroyed in reverse order, so the sublevels go first; keep this order.
    ObjMap registries[4];
    RecordingOwner owners[4];
    std::unique_ptr<ActiveLevelSublevel> sublevels[4];
    // The pointers found in the tree at construction, not owned, kept to be put back by the
    // destructor.
    CEMemSublevel* pairSublevels[4] = {};
    RampRegs ramps[2];
};

// The four shapes of a recall record, which recordOf turns into three flags: kEnded sets
// mTransition and mCut2, kRunning mTransition alone, kNotDissolve none of them, kSkip mLeave
// alone.
enum Kind { kEnded, kRunning, kNotDissolve, kSkip };
// One bit per option, so that a row can combine them: kB | kC is 6 and sets mOptionB and mOptionC.
enum Option : unsigned { kA = 1, kB = 2, kC = 4, kD = 8, kE = 16 };

// Builds a record that recalls register 4 with register 5 as its target. Callers that need other
// registers overwrite mSource and mTarget in the result.
CEMemRecallRequest recordOf(Kind kind, unsigned options, float value = 1.0f)
{
    CEMemRecallRequest r;
    r.mSource = kRecalled;
    r.mTarget = kTarget;
    r.mTransition = kind == kEnded || kind == kRunning;
    r.mCut2 = kind == kEnded;
    r.mLeave = kind == kSkip;
    r.mOptionA = (options & kA) != 0;
    r.mOptionB = (options & kB) != 0;
    r.mOptionC = (options & kC) != 0;
    r.mOptionD = (options & kD) != 0;
    r.mOptionE = (options & kE) != 0;
    r.mFraction = value;
    return r;
}

// One recall: the state set up before it, then the flags, sources and trace expected after it. The
// rows are filled by position and many neighbours are of type bool, so a field added or moved here
// shifts values without a compile error; change every row along with it.
struct Row {
    const char* name;
    Kind kind;
    unsigned options;
    // Forecast of both backgrounds: front changes at end, front differs,
    // A and B differ from the last, A's register changed.
    bool changesAtEnd, differs, fromLastA, fromLastB, registerChanged;
    // heldA and heldB go to setBusHeld. readyB becomes the second background's mSublevelEnabled;
    // the first one is enabled in every row.
    bool heldA, heldB, readyB;
    // The ramp value stored in the target register, the one stored in the recalled register, and
    // the ramp's present value.
    float storedT, storedQ, main;
    // The front swap flag before the recall. A row that starts with true and expects true shows a
    // flag that was kept, as in "running"; "ended, fronts stay" starts with true and expects it
    // cleared.
    bool preFrontSwap;
    // Expected flags: front swap, background unchanged, in transition,
    // ramp moved, swap to rest.
    bool frontSwap, unchanged, inTransition, moved, swapToRest;
    // The sources expected on the two buses after the recall, to be read against the pairs of
    // loadSources.
    Pair a, b;
    // Traced in the normal mode, and in the split mode.
    bool trace, splitTrace;
};

const Row kRows[] = {
    // An ended dissolve across the background transition exchanges the
    // stored pairs.
    {"ended exchange", kEnded, 0, true, false, false, false, false, false, false, true, 0.0f, 0.0f, 0.0f, false,
     true, false, false, false, true, {40, 41}, {30, 31}, true, true},
    {"ended exchange, A held", kEnded, 0, true, false, false, false, false, true, false, true, 0.0f, 0.0f, 0.0f,
     false, true, false, false, false, true, {10, 11}, {30, 31}, false, false},
    {"ended exchange, B not ready", kEnded, 0, true, false, false, false, false, false, false, false, 0.0f, 0.0f,
     0.0f, false, true, false, false, false, true, {10, 11}, {20, 21}, false, false},
    {"ended, target moved", kEnded, 0, true, false, false, false, false, false, false, true, 0.5f, 0.0f, 0.0f, false,
     true, false, true, true, false, {30, 31}, {40, 41}, true, false},
    {"ended, fronts stay", kEnded, 0, false, false, false, false, false, false, false, true, 0.0f, 0.0f, 0.0f, true,
     false, false, false, false, false, {30, 31}, {40, 41}, true, false},
    {"ended, ramp moved now", kEnded, 0, true, false, false, false, false, false, false, true, 0.0f, 0.0f, 0.5f,
     false, true, false, true, true, true, {40, 41}, {30, 31}, true, true},
    // A running dissolve keeps the flags; only option B touches the buses.
    {"running", kRunning, 0, true, true, true, true, true, false, false, true, 0.0f, 0.0f, 0.0f, true, true, false,
     false, false, false, {10, 11}, {20, 21}, false, false},
    {"running B swap", kRunning, kB, false, false, false, false, false, false, false, true, 0.0f, 0.0f, 0.0f, true,
     true, false, false, false, false, {30, 31}, {40, 41}, true, true},
    {"running B swap, B held", kRunning, kB, false, false, false, false, false, false, true, true, 0.0f, 0.0f, 0.0f,
     true, true, false, false, false, false, {20, 21}, {20, 21}, true, true},
    {"running B swap, A held", kRunning, kB, false, false, false, false, false, true, false, true, 0.0f, 0.0f, 0.0f,
     true, true, false, false, false, false, {20, 21}, {40, 41}, true, true},
    {"running B, no swap", kRunning, kB, false, false, false, false, false, false, false, true, 0.0f, 0.0f, 0.0f,
     false, false, false, false, false, false, {30, 31}, {40, 41}, true, true},
    {"running B swap, not ready", kRunning, kB, false, false, false, false, false, false, false, false, 0.0f, 0.0f,
     0.0f, true, true, false, false, false, false, {10, 11}, {20, 21}, false, false},
    // Not a dissolve.
    {"cut, same registers", kNotDissolve, 0, false, true, false, false, false, false, false, true, 0.0f, 0.5f, 0.0f,
     false, true, false, true, false, true, {10, 11}, {20, 21}, false, false},
    {"cut, same registers, E", kNotDissolve, kE, false, false, false, false, false, false, false, true, 0.0f, 0.0f,
     0.0f, false, false, false, false, false, false, {50, 51}, {60, 61}, true, false},
    {"cut, option A", kNotDissolve, kA, false, true, false, false, false, false, false, true, 0.5f, 0.5f, 0.0f, true,
     false, false, false, true, false, {10, 11}, {20, 21}, false, false},
    {"cut D", kNotDissolve, kD, false, false, true, true, true, false, false, true, 0.0f, 0.0f, 0.0f, false, false,
     false, false, false, false, {50, 51}, {60, 61}, false, true},
    {"cut D, A held", kNotDissolve, kD, false, false, true, true, true, true, false, true, 0.0f, 0.0f, 0.0f, false,
     false, false, false, false, false, {10, 11}, {60, 61}, false, false},
    {"cut C, B held", kNotDissolve, kC, false, false, true, true, true, false, true, true, 0.0f, 0.0f, 0.0f, false,
     false, false, false, false, false, {20, 21}, {60, 61}, true, true},
    {"cut C, A held", kNotDissolve, kC, false, false, true, true, true, true, false, true, 0.0f, 0.0f, 0.0f, false,
     false, false, false, false, false, {50, 51}, {10, 11}, true, true},
    {"cut from last A, A held", kNotDissolve, 0, false, false, true, false, true, true, false, true, 0.0f, 0.0f, 0.0f,
     false, false, false, false, false, false, {20, 21}, {20, 21}, true, true},
    {"cut from last both", kNotDissolve, 0, false, false, true, true, true, false, false, true, 0.0f, 0.0f, 0.0f,
     false, false, false, false, false, false, {50, 51}, {60, 61}, true, true},
    {"cut C, ramp in progress", kNotDissolve, kC, false, false, true, true, true, false, true, true, 0.0f, 0.0f, 0.5f,
     false, false, false, false, true, false, {50, 51}, {10, 11}, true, true},
};

// Runs every row on partition p of one fixture, which must already be in the mode that split
// names. The rows share the tree, so whatever a row can change is set again before its recall or
// put back at its end.
void runTable(RecallFixture& f, uint32_t p, bool split)
{
    const int a = int(2 * p), b = a + 1;
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.name) + (split ? " split p" + std::to_string(p) : " normal"));
        f.loadSources(p);
        CEMemRecallRequest r = recordOf(row.kind, row.options);
        f.ramps[p].stored[kTarget.mRegister] = row.storedT;
        f.ramps[p].stored[kRecalled.mRegister] = row.storedQ;
        f.ramp(p).setValue(row.main);
        f.bkgd(a).mSublevelEnabled = true;
        f.bkgd(b).mSublevelEnabled = row.readyB;
        f.bkgd(a).getBus().setBusHeld(row.heldA);
        f.bkgd(b).getBus().setBusHeld(row.heldB);
        for (int x : {a, b}) {
            // The test hands both backgrounds their pending recall and forecast directly, because
            // what is tested is how the mode uses them, not how they are worked out.
            f.bkgd(x).mPendingRecall = r;
            f.bkgd(x).mFrontChangesAtEnd = row.changesAtEnd;
            f.bkgd(x).mFrontDiffers = row.differs;
            // Only the first background can report a changed register; for the second the flag is
            // false in every row.
            f.bkgd(x).mRegisterChanged = x == a && row.registerChanged;
        }
        f.bkgd(a).mFrontDiffersFromLast = row.fromLastA;
        f.bkgd(b).mFrontDiffersFromLast = row.fromLastB;
        CFrFeatureTransition::RecallFlags& flags = f.flags(p);
        flags.mPending = false;
        // Preset from the row, unlike the flags below, which start as false, so that both keeping
        // and clearing this flag can be seen.
        flags.mFrontSwap = row.preFrontSwap;
        flags.mBkgdUnchanged = flags.mBkgdInTransition = flags.mRampMoved = flags.mSwapToRest = false;
        // Forgets the register of the row before. Successive cuts recall register 4 again, and for
        // a repeated register the ramp-moved flag is kept instead of worked out, so the result
        // would depend on the order of the rows.
        f.transition(p).setLastRegister(gEMemRegNone);
        // The counter runs on across rows and tables, so the check below is for one more than
        // this, not for a fixed number.
        const int recalls = f.ramps[p].recalls;

        f.recall(p, r);

        EXPECT_TRUE(flags.mPending.load());
        EXPECT_EQ(flags.mFrontSwap.load(), row.frontSwap);
        EXPECT_EQ(flags.mBkgdUnchanged.load(), row.unchanged);
        EXPECT_EQ(flags.mBkgdInTransition.load(), row.inTransition);
        EXPECT_EQ(flags.mRampMoved.load(), row.moved);
        EXPECT_EQ(flags.mSwapToRest.load(), row.swapToRest);
        EXPECT_EQ(f.ramps[p].recalls, recalls + 1);
        EXPECT_EQ(f.ramps[p].swapToRestSeen, row.swapToRest) << "written before the ramp's own recall";
        EXPECT_EQ(f.current(a), row.a);
        EXPECT_EQ(f.current(b), row.b);
        // The two modes differ in what they trace. "cut D", for example, expects a trace in the
        // split mode and none in the normal one, though flags and sources are the same in both.
        EXPECT_EQ(f.traced(), split ? row.splitTrace : row.trace);
        if (row.kind == kNotDissolve) {
            // A cut leaves its source register behind as the last one recalled, which decides how
            // the next recall of that register treats the ramp-moved flag.
            EXPECT_EQ(f.transition(p).getLastRegister().mRegister, kRecalled.mRegister);
            if (row.registerChanged) {
                EXPECT_EQ(f.bkgd(a).getBus().getFrontSourceParam().getSetCount(), 0u) << "no operator change";
            }
        }
        // Releases the holds and enables the second background again, so that neither the next row
        // nor a later use of the fixture starts with them.
        f.bkgd(a).getBus().setBusHeld(false);
        f.bkgd(b).getBus().setBusHeld(false);
        f.bkgd(b).mSublevelEnabled = true;
    }
}

TEST_F(RecallFixture, NormalModeTableOnThePrimary)
{
    // No mode is selected first: the table relies on the M/E starting in its normal mode.
    runTable(*this, 0, false);
    // The other half was never touched.
    EXPECT_FALSE(flags(1).mPending.load());
    EXPECT_EQ(ramps[1].recalls, 0);
}

TEST_F(RecallFixture, SplitModeTableOnEitherHalf)
{
    selectMode(3);
    for (uint32_t p : {0u, 1u}) {
        const uint32_t other = 1 - p;
        // Gives the other half known sources, so that the 10/11 and 20/21 expected at the end of
        // the pass prove that no row wrote to it.
        loadSources(other);
        // The other half mid-transition, its registers away from 0.0 and
        // its background out of its next transition: none of it counts.
        ramp(other).setValue(0.5f);
        ramps[other].stored.fill(0.5f);
        // Element bit 1 stands for the background: 2 leaves it out for the other half, and 1 in
        // the next line puts it in for the half under test.
        ramp(other).getElements().setElements(2);
        ramp(p).getElements().setElements(1);
        // On the second pass this half was the other one before and still has 0.5 in every
        // register. runTable sets registers 4 and 5 alone, so the rest is cleared here.
        ramps[p].stored.fill(0.0f);
        runTable(*this, p, true);
        EXPECT_FALSE(flags(other).mPending.load());
        // The parentheses around Pair are needed: the preprocessor would otherwise split the
        // macro's argument at the comma inside the braces.
        EXPECT_EQ(current(int(2 * other)), (Pair{10, 11}));
        EXPECT_EQ(current(int(2 * other + 1)), (Pair{20, 21}));
        // The recalls of this half left its pending flag set. The next pass checks this half as
        // the untouched one and expects false.
        flags(p).mPending = false;
    }
}

// The normal mode leaves the secondary's transition and ramp alone: U1 and
// U2 only take their pending recall.
TEST_F(RecallFixture, NormalModeOnTheSecondaryOnlyAppliesTheBackgrounds)
{
    loadSources(1);
    const CEMemRecallRequest r = recordOf(kNotDissolve, 0);
    // Both backgrounds get a plain cut of register 4, so each should end with its own recalled
    // pair, 50/51 and 60/61.
    bkgd(2).mPendingRecall = bkgd(3).mPendingRecall = r;
    recall(1, r);
    EXPECT_FALSE(flags(1).mPending.load());
    EXPECT_EQ(ramps[1].recalls, 0);
    EXPECT_EQ(current(2), (Pair{50, 51}));
    EXPECT_EQ(current(3), (Pair{60, 61}));
    EXPECT_FALSE(traced());
}

TEST_F(RecallFixture, SkippedValuesRunOnlyTheRampsRecall)
{
    for (int16_t m : {int16_t(0), int16_t(3)}) {
        selectMode(m);
        for (uint32_t p : {0u, 1u}) {
            // In the normal mode a recall of the secondary does not reach its ramp, so the count
            // expected below would not hold; the test before this one covers that case.
            if (m == 0 && p == 1) continue;
            SCOPED_TRACE(std::to_string(m) + " p" + std::to_string(p));
            loadSources(p);
            // Set to true beforehand, so that the check after the recall can tell a flag left
            // alone from one that was cleared.
            flags(p).mFrontSwap = true;
            const int recalls = ramps[p].recalls;
            // Options that would otherwise act: with kB a running dissolve loads the buses from
            // their registers. In a record marked to be skipped they must have no effect, so A
            // stays at 10/11.
            recall(p, recordOf(kSkip, kB | kD | kE));
            EXPECT_FALSE(flags(p).mPending.load());
            EXPECT_TRUE(flags(p).mFrontSwap.load());
            EXPECT_EQ(ramps[p].recalls, recalls + 1);
            EXPECT_EQ(current(int(2 * p)), (Pair{10, 11}));
            EXPECT_FALSE(traced());
        }
    }
}

// Background unchanged: the front-same checks with both ramp values at
// 0.0, or the background out of the transition elements.
TEST_F(RecallFixture, BackgroundUnchangedFlag)
{
    // The present ramp value counts for an ended dissolve but not for a cut: with 0.5 and the
    // fronts the same, the ended case expects false and the cut case true. The last case has
    // differing fronts and still expects true, because elements of 2 leave the background out.
    const struct {
        const char* name;
        Kind kind;
        bool same;
        float main;
        uint16_t elements;
        bool unchanged;
    } cases[] = {
        {"ended, same at end", kEnded, true, 0.0f, 1, true},
        {"ended, same at end, ramp moved", kEnded, true, 0.5f, 1, false},
        {"ended, not the same", kEnded, false, 0.0f, 1, false},
        {"cut, same", kNotDissolve, true, 0.0f, 1, true},
        {"cut, same, ramp moved", kNotDissolve, true, 0.5f, 1, true},
        {"cut, background out of the elements", kNotDissolve, false, 0.0f, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadSources(0);
        // Both fronts alike now and in the current register.
        setCurrent(1, {10, 21});
        store(1, kTarget, {30, 41});
        ramp(0).setValue(c.main);
        ramp(0).getElements().setElements(c.elements);
        const CEMemRecallRequest r = recordOf(c.kind, 0);
        for (int x : {0, 1}) {
            bkgd(x).mSublevelEnabled = true;
            bkgd(x).mPendingRecall = r;
            // An ended dissolve and a cut look at different forecasts. Setting both from the one
            // column lets the same table serve either kind.
            bkgd(x).mFrontSameAtEnd = bkgd(x).mFrontSame = c.same;
        }
        recall(0, r);
        EXPECT_EQ(flags(0).mBkgdUnchanged.load(), c.unchanged);
    }
}

// Records naming no register (outside 0-1003, not 1023) read the defaults:
// the ramp's value 0.0 and the buses' default sources.
TEST_F(RecallFixture, RecordsNamingNoRegisterReadDefaults)
{
    for (Kind kind : {kEnded, kRunning, kNotDissolve}) {
        SCOPED_TRACE(int(kind));
        // Loaded again for each kind. The recall before left default sources on the buses, and
        // those would satisfy the check even if this recall did nothing.
        loadSources(0);
        // Option B makes the running dissolve load the buses too; without it that kind would leave
        // the sources at 10/11 and 20/21.
        CEMemRecallRequest r = recordOf(kind, kB | kC);
        r.mSource.mRegister = 4000;
        r.mTarget.mRegister = 1500;
        // No real register holds 0.0 now. A swap to rest can therefore come only from the default:
        // with 0.5 read for the target, the flag would be false, as in the row "ended, target
        // moved".
        ramps[0].stored.fill(0.5f);
        for (int x : {0, 1}) {
            bkgd(x).mPendingRecall = r;
            bkgd(x).mFrontChangesAtEnd = bkgd(x).mRegisterChanged = bkgd(x).mFrontDiffersFromLast = true;
        }
        recall(0, r);
        EXPECT_TRUE(flags(0).mPending.load());
        if (kind == kEnded) {
            EXPECT_TRUE(flags(0).mSwapToRest.load()) << "the ramp's default 0.0";
        }
        const uint16_t def = bkgd(0).getBus().getFrontSourceParam().getFactoryDefault();
        EXPECT_EQ(current(0).front, def);
    }
}

// The same register again keeps the ramp-moved flag; once it has been the
// destination of a copy it is worked out anew.
TEST_F(RecallFixture, TheLastRecalledRegister)
{
    CFrFeatureTransition& t = transition(0);
    ramp(0).setValue(0.0f);
    t.getEMemPart().recallRegister(kRecalled);
    EXPECT_EQ(t.getLastRegister().mRegister, kRecalled.mRegister);
    // Set by hand against what would be worked out: with the ramp at 0.0 and nothing stored, the
    // result is false. A true after the next recall can thus only be the old value.
    flags(0).mRampMoved = true;
    recall(0, recordOf(kNotDissolve, 0));
    EXPECT_TRUE(flags(0).mRampMoved.load()) << "same register: kept";
    // Register 4 is the destination here. Its contents may have changed, so it no longer counts as
    // the register last recalled, and the recall after this one works the flag out again.
    t.getEMemPart().copyRegister(CEMemReg{7, 0}, kRecalled);
    EXPECT_TRUE(t.getLastRegister().isNone());
    recall(0, recordOf(kNotDissolve, 0));
    EXPECT_FALSE(flags(0).mRampMoved.load()) << "computed again";
    EXPECT_EQ(t.getLastRegister().mRegister, kRecalled.mRegister);
    // The same register on another page differs.
    flags(0).mRampMoved = true;
    CEMemRecallRequest paged = recordOf(kNotDissolve, 0);
    // Register number 4 as before, but page 1 in place of 0: the comparison has to take in both
    // parts.
    paged.mSource = CEMemReg{4, 1};
    recall(0, paged);
    EXPECT_FALSE(flags(0).mRampMoved.load());
}

// Every sublevel maps to level 4 of suite 0's master, whose effect ends at
// 1 s; the transitions' sublevels are linked to it.
class EffectLevel {
public:
    // The order matters: the level joins the master and gets its keyframes at 0 and 1 s, then the
    // root is told to answer every lookup with it, and only then are the transitions' sublevels
    // relinked, since relinking is what picks the level up.
    EffectLevel(bustest::MachineControlSpyRoot& root, CFrFeatureME& me) : mRoot(root), mME(me)
    {
        mMaster.addLevel(&mLevel);
        projectKeyframes(mLevel.getTimeline(), {{0.0f, false}, {1.0f, false}});
        mRoot.mEveryLevelID = 4;
        mRoot.mEveryLevel = &mLevel;
        for (uint32_t p = 0; p < 2; ++p) mME.getTransition(p)->getSublevel().relinkLevel();
    }
    // Undoes the constructor. The root's answer is cleared before the relink so that the sublevels
    // let go of the level; relinking first would find it again and leave them tied to an object
    // about to be destroyed.
    ~EffectLevel()
    {
        mRoot.mEveryLevel = nullptr;
        for (uint32_t p = 0; p < 2; ++p) mME.getTransition(p)->getSublevel().relinkLevel();
        mMaster.removeLevel(&mLevel);
    }
    // Places the effect's cursor: 1.0 is its last keyframe and so its end, 0.5 lies in the middle.
    void at(float seconds) { mLevel.getTimeline().setTimeCursor(seconds); }

private:
    bustest::MachineControlSpyRoot& mRoot;
    CFrFeatureME& mME;
    CFrFeatureMasterEMem mMaster{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    // Declared after the master and therefore destroyed before it; the destructor's body has
    // already taken it out of the master by then.
    CEMemLevel mLevel{4};
};

// At the end of an effect that swapped the backgrounds, A shows what B
// showed before B takes its register; otherwise each takes its own.
TEST_F(RecallFixture, RegisterRecallAtTheEndOfASwappingEffect)
{
    EffectLevel effect(*mRoot, *me);
    // Without a linked level there is no effect whose end could be reached, and the swapping cases
    // below would test nothing.
    ASSERT_TRUE(transition(0).getSublevel().hasLevel());
    // A takes B's former 20/21 when three things hold together: the cursor at the end, the front
    // swap flag, and the background among the ramp's elements. The last three cases each drop one
    // of them and expect A's own 30/31. A held bus keeps its 10/11 even when all three hold.
    const struct {
        const char* name;
        float cursor;
        bool frontSwap, bkgdBit, heldA;
        Pair a;
    } cases[] = {
        {"at the end", 1.0f, true, true, false, {20, 21}},
        {"at the end, A held", 1.0f, true, true, true, {10, 11}},
        {"mid effect", 0.5f, true, true, false, {30, 31}},
        {"no front swap", 1.0f, false, true, false, {30, 31}},
        {"background not in the transition", 1.0f, true, false, false, {30, 31}},
    };
    for (int16_t m : {int16_t(0), int16_t(3)}) {
        selectMode(m);
        for (uint32_t p : {0u, 1u}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(m) + " p" + std::to_string(p));
                const int a = int(2 * p), b = a + 1;
                loadSources(p);
                effect.at(c.cursor);
                flags(p).mFrontSwap = c.frontSwap;
                ramp(p).getElements().setElements(c.bkgdBit ? 1 : 2);
                bkgd(a).getBus().setBusHeld(c.heldA);
                // The register each background would load is set by hand, as the pending recall is
                // in the other tests.
                bkgd(a).mPendingRegister = bkgd(b).mPendingRegister = kTarget;
                bkgd(a).mSublevelEnabled = bkgd(b).mSublevelEnabled = true;
                // Same reset and field count as in recall(), repeated here because this test
                // recalls a register and not a record.
                mode().traceBkgdEMemToggle(0);
                gFieldCount.store(77);
                transition(p).getEMemPart().recallRegister(kTarget);
                EXPECT_EQ(transition(p).getLastRegister().mRegister, kTarget.mRegister);
                // Holds in every case: B loads its own register, also when A has taken over what B
                // showed.
                EXPECT_EQ(current(b), (Pair{40, 41}));
                if (m == 0 && p == 1) {
                    // The normal mode: U1 and U2 take their registers.
                    EXPECT_EQ(current(a), c.heldA ? (Pair{10, 11}) : (Pair{30, 31}));
                    EXPECT_FALSE(traced());
                } else {
                    EXPECT_EQ(current(a), c.a);
                    EXPECT_EQ(traced(), m == 0) << "the split mode records no trace";
                }
                // Has to happen before the next case loads its sources, so that a hold on A does
                // not carry over.
                bkgd(a).getBus().setBusHeld(false);
            }
        }
    }
}

// The page over a scripted console: texts, the labels that follow the
// monitors, the last transitions on the asking console, and 0, 10 and text
// showing the page again.
TEST_F(RecallFixture, TestPageTranscript)
{
    // Builds the page expected for a given state. Keys 2 to 6 are fixed as off because the script
    // never toggles them.
    const auto page = [](bool monitor, bool key1, bool autoMonitor) {
        std::string text = std::string("phyME1 MEMode Feature Tests-Monitoring is ") + (monitor ? "On " : "Off") + "\n";
        for (int k = 1; k <= 6; ++k) {
            text += " [ " + std::to_string(k) + "] Key" + std::to_string(k) + " Ramp -Mon  " +
                    (k == 1 && key1 ? "On " : "Off");
            if (k == 3 || k == 6) text += "\n";
        }
        // Item 9 names what choosing it will do, not the present state, so it reads Off while that
        // monitor is on; the other labels show the state itself.
        return text + " [ 7] Toggle Monitoring  [ 8] Display Last Trans\n [ 9] Set PriRamp-Mon " +
               (autoMonitor ? "Off" : "On") + " [ x] Exit\n";
    };
    CMEMode& m = mode();
    gFieldCount.store(12);
    m.traceBkgdEMemToggle(12);
    std::ostringstream last;
    last << "\nLast Transition FCs:\nLast Bkgnd Trans in field Cnt:12\n";
    for (int k = 0; k < 6; ++k) {
        last << " Key" << k + 1 << ":\n";
        // The ramp's own printer supplies the expected text, so this test checks that item 8
        // includes the traces of all six keys without fixing their format.
        me->getKeyer(k)->getKeyRamp().printLastTrace(last);
    }
    CKeyRamp& key1 = me->getKeyer(0)->getKeyRamp();
    std::string keyPage;
    {
        testsupport::ConsoleScript s;
        // Runs the key ramp's page alone with the two answers it will get later, to record the
        // text expected when the mode's page opens it.
        s.lines = {"1", "x"};
        CMenuTree tree;
        CConsoleIO io(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                      testsupport::ConsoleScript::read, s.context(), 0, &tree);
        key1.runFeatureTests(io);
        keyPage = s.out;
        ASSERT_TRUE(key1.isMonitor());
    }
    // Back to off, the state this page started from. Left on, the same answer 1 would turn it off
    // in the nested run and the two transcripts would differ.
    key1.setMonitor(false);

    testsupport::ConsoleScript s;
    // 7 and 9 turn the two monitors on and 8 prints the last transitions. 0, 10 and abc just show
    // the page again. The first 1 opens the key's page, which consumes the next 1 and x; then 9
    // turns its monitor off and x leaves. The final 5 must stay unread.
    s.lines = {"7", "9", "8", "0", "10", "abc", "1", "1", "x", "9", "x", "5"};
    CMenuTree tree;
    CConsoleIO io(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                  testsupport::ConsoleScript::read, s.context(), 0, &tree);
    // Catches what goes to standard output instead of the console, which is how text sent to the
    // wrong place would be noticed.
    testsupport::StdoutCapture out;
    EXPECT_TRUE(m.runFeatureTests(io));
    const std::string local = out.text();
    EXPECT_EQ(s.out, page(false, false, false) + page(true, false, false) + page(true, false, true) + last.str() +
                         page(true, false, true) + page(true, false, true) + page(true, false, true) +
                         page(true, false, true) + keyPage + page(true, true, true) + page(true, true, false));
    // The 5 is left over, which proves that x ended the page and nothing more was read.
    EXPECT_EQ(s.linesLeft(), 1u);
    EXPECT_TRUE(m.isMonitor());
    // Chosen twice in the script, so it is off again.
    EXPECT_FALSE(ramp(0).getAutoSM().isMonitor());
    EXPECT_EQ(local.find("Last Bkgnd"), std::string::npos) << "item 8 belongs to the asking console";

    // The M/E's own page opens it as item 21.
    testsupport::ConsoleScript fromME;
    // 21 opens the mode's page from the M/E's, the first x leaves that page and the second leaves
    // the M/E's own.
    fromME.lines = {"21", "x", "x"};
    CConsoleIO meIO(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                    testsupport::ConsoleScript::read, fromME.context(), 0, &tree);
    EXPECT_TRUE(me->runFeatureTests(meIO));
    EXPECT_NE(fromME.out.find(page(true, true, false)), std::string::npos);
    EXPECT_EQ(fromME.linesLeft(), 0u);

    // The trace: the field always, the line only while monitoring.
    testsupport::StdoutCapture traceOut;
    // Monitoring is still on from item 7 of the script, so field 40 prints its line. Field 41
    // comes after it is turned off: it prints nothing but is still the last field recorded.
    m.traceBkgdEMemToggle(40);
    m.setMonitor(false);
    m.traceBkgdEMemToggle(41);
    EXPECT_EQ(traceOut.text(), "   Field Cnt:40 Bkgd EMem Toggle\n");
    EXPECT_EQ(m.getLastBkgdToggleField(), 41u);
}

}  // namespace
