// The keyer bus group of a keyer in the resource manager's tree: panel
// sets with the re-entry rule, pairs, override and hold; linking under its
// mutex; converters; the pair list and text fields; the register
// operations' gates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureKeyerBusGrp.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/runtime/SyncObjects.h"
#include "hal/MainHal.h"
#include "suite/BusLinking.h"
#include "tests/support/SourceAliasEdit.h"
#include "suite/SourceAliases.h"
#include "tests/features/me/BusTestSupport.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

// Logical 201 is M/E 1's first output (physical 97): on a keyer of M/E 1 it
// closes a loop, so the re-entry rule refuses it.
constexpr uint16_t kOwnOutput = 201;

// Counts the calls made to countingRules. It is a global because the link rule is a plain function
// and has nowhere else to keep state; linkToSlave puts it back to 0.
int gLinkedSets = 0;
// Hands the set back unchanged, so a slave receives the same source number as its master while the
// test learns how often a set was passed over the link.
CPISetData countingRules(const CBusLinking&, const CPISetData& set, int) {
    ++gLinkedSets;
    return set;
}

// Drives the first keyer of the first M/E, with the second keyer at hand as a link slave. All
// three pointers are borrowed from the tree under mRoot, and the fixture frees none of them.
class KeyerBusTest : public BusFixture {
protected:
    KeyerBusTest() {
        CFrFeatureME* me = mRoot->getME(0);
        mKeyer = me->getKeyer(0);
        mSlaveKeyer = me->getKeyer(1);
        mMERegistry = &me->getObjMap();
    }
    // The link rule is static, so it would carry over into the next test. The allocator is a local
    // of the test that installs it, so the profile must not go on holding its address.
    void TearDown() override {
        CBusLinking::setLinkRules(nullptr);
        profile()->setResourceAllocator(nullptr);
    }
    CFrFeatureKeyerBusGrp& bus() { return mKeyer->getBusGrp(); }
    // Sends an absolute source set through the keyer, not straight to the bus group. The answer is
    // therefore the keyer's own, and a 0 does not prove that the source was taken; the tests read
    // the sources back for that.
    uint16_t set(uint16_t pid, uint16_t value) {
        CPISetData data = sourceSet(pid, mKeyer->getDID(), value);
        return mKeyer->setAbs(&data);
    }
    uint16_t setBool(uint16_t pid, bool value) {
        CPISetData data = boolSet(pid, mKeyer->getDID(), value);
        return mKeyer->setAbs(&data);
    }
    // The message carries an unsigned 16-bit value, so a negative step travels as its two's
    // complement: -1 goes out as 65535 and is read as a signed step at the other end.
    void rel(uint16_t pid, int16_t delta) {
        CPISetData data(pid, mKeyer->getDID().getIDValue(), kSetCmdRel, true);
        data.setUInt16(uint16_t(delta));
        mKeyer->setRel(&data);
    }
    // The order is fill front, fill back, cut front, cut back. saved(), params() and the expected
    // arrays all use the same order, so a change here must be made there too.
    std::array<uint16_t, 4> sources() {
        return {bus().getFillFront(), bus().getFillBack(), bus().getCutFront(), bus().getCutBack()};
    }
    // The last source the panel asked for on each of the four buses, in the order of sources(). A
    // 0 means that nothing is saved for that bus.
    std::array<uint16_t, 4> saved() {
        return {bus().getSavedSource(0), bus().getSavedSource(1), bus().getSavedSource(2), bus().getSavedSource(3)};
    }
    // Keyer 1 of M/E 1 (bus 47) follows keyer 0 (bus 46), linked as the
    // resource manager links them: its slave is the keyer.
    void linkToSlave() {
        startSystem();
        // The slave has to be in the configuration before initBusLinking, which turns the bus
        // number into the slave pointer checked below.
        profile()->getBusLinkingConfig().getBusLink(46)->getSlaveBusParam().set(47);
        StdoutCapture out;
        // A failed ASSERT leaves this helper but not the test that called it, so the test would
        // run on without its link.
        ASSERT_TRUE(mRoot->initBusLinking());
        ASSERT_EQ(bus().getLinkPolicy().getSlave(), static_cast<CXptBus*>(mSlaveKeyer));
        // The counter is cleared and the rule installed after the link is built, so that the count
        // covers just the sets a test sends itself.
        gLinkedSets = 0;
        CBusLinking::setLinkRules(&countingRules);
    }

    CFrFeatureKeyer* mKeyer = nullptr;
    CFrFeatureKeyer* mSlaveKeyer = nullptr;
    ObjMap* mMERegistry = nullptr;
};

// ---- panel sets ----

TEST_F(KeyerBusTest, BusSetTable) {
    // State put in place before the set of a row: 12 paired with cut 34 on both sides, 12 paired
    // with the refused output 201, crosspoint override on, or bus held.
    enum Setup { kNone, kPair12To34, kPair12ToOwn, kOverride, kHold };
    const struct {
        uint16_t pid;
        uint16_t value;
        // With source memories on, a fill of 12 brings its learned cut 34. With them off the cut
        // simply takes the fill's number, 12, even though the pair exists.
        bool srcMem;
        Setup setup;
        // The bus group's answer: 0 for a set that went through, 7 for a refused source. Out of
        // range differs by bus: 251 answers 7 on the front fill and changes nothing, but answers 1
        // on the front cut, which then shows 250. A value of 0 answers 1.
        uint16_t answer;
        std::array<uint16_t, 4> sources;  // fill front, fill back, cut front, cut back
        // A refused set still writes the saved slots, with the source that stays on the bus:
        // asking for 201 over black saves 240. A fill set writes the slot of its cut as well, a
        // cut set just its own. A value of 0 leaves the slots at 0.
        std::array<uint16_t, 4> saved;
    } rows[] = {
        {kPIDBusSourceFillFront, 0, false, kNone, 1, {240, 240, 240, 240}, {0, 0, 0, 0}},
        {kPIDBusSourceFillFront, 12, false, kNone, 0, {12, 240, 12, 240}, {12, 0, 12, 0}},
        {kPIDBusSourceFillFront, 12, true, kNone, 0, {12, 240, 12, 240}, {12, 0, 12, 0}},
        {kPIDBusSourceFillFront, 12, true, kPair12To34, 0, {12, 240, 34, 240}, {12, 0, 34, 0}},
        {kPIDBusSourceFillFront, 12, false, kPair12To34, 0, {12, 240, 12, 240}, {12, 0, 12, 0}},
        {kPIDBusSourceFillFront, 12, true, kPair12ToOwn, 7, {240, 240, 240, 240}, {240, 0, 240, 0}},
        {kPIDBusSourceFillFront, 251, false, kNone, 7, {240, 240, 240, 240}, {240, 0, 240, 0}},
        {kPIDBusSourceFillFront, kOwnOutput, false, kNone, 7, {240, 240, 240, 240}, {240, 0, 240, 0}},
        // Override and hold leave panel sets alone.
        {kPIDBusSourceFillFront, 12, false, kOverride, 0, {12, 240, 12, 240}, {12, 0, 12, 0}},
        {kPIDBusSourceFillFront, 12, false, kHold, 0, {12, 240, 12, 240}, {12, 0, 12, 0}},
        {kPIDBusSourceFillBack, 12, true, kPair12To34, 0, {240, 12, 240, 34}, {0, 12, 0, 34}},
        {kPIDBusSourceFillBack, kOwnOutput, true, kNone, 7, {240, 240, 240, 240}, {0, 240, 0, 240}},
        {kPIDBusSourceFillBack, 0, true, kNone, 1, {240, 240, 240, 240}, {0, 0, 0, 0}},
        {kPIDBusSourceCutFront, 12, false, kNone, 0, {240, 240, 12, 240}, {0, 0, 12, 0}},
        {kPIDBusSourceCutFront, 251, false, kNone, 1, {240, 240, 250, 240}, {0, 0, 250, 0}},
        {kPIDBusSourceCutFront, kOwnOutput, true, kNone, 7, {240, 240, 240, 240}, {0, 0, 240, 0}},
        {kPIDBusSourceCutBack, 12, true, kHold, 0, {240, 240, 240, 12}, {0, 0, 0, 12}},
        {kPIDBusSourceCutBack, 0, true, kNone, 1, {240, 240, 240, 240}, {0, 0, 0, 0}},
        {kPIDBackSourceSelected, 1, false, kNone, 0, {240, 240, 240, 240}, {0, 0, 0, 0}},
        {kPIDBusOnAir, 1, false, kNone, 0, {240, 240, 240, 240}, {0, 0, 0, 0}},
    };
    // The rows share one bus group, so each pass first undoes whatever the row before it left
    // behind.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "PID " << row.pid << " value " << row.value << " srcMem " << row.srcMem
                                        << " setup " << row.setup);
        // Black, no pairs, no saved sources, neither override nor hold.
        for (CBusSourceParam* p : {&bus().getFillFrontParam(), &bus().getFillBackParam(), &bus().getCutFrontParam(),
                                   &bus().getCutBackParam()})
            p->set(240);
        // An empty node holds no list, and loading without a list sets every pair back to
        // identity.
        bus().loadPairList(CNVXmlNodeRef());
        // Sent as a set instead of written to the parameter, because switching override off this
        // way also clears the saved sources, which the rows expect to start at 0.
        setBool(kPIDIsXptOverride, false);
        bus().getBusHeldParam().set(false);
        bus().getBackSelectedParam().set(false);
        // Source memories stay on while the pairs are prepared, since cuts are not learned from
        // sets when they are off. The row's own value is applied further down, after the pairs are
        // in.
        mKeyer->setSrcMemOn(true);
        if (row.setup == kPair12To34 || row.setup == kPair12ToOwn) {
            const uint16_t cut = row.setup == kPair12To34 ? 34 : kOwnOutput;
            // Learned from the panel: a cut set while the fill is 12.
            bus().getFillFrontParam().set(12);
            bus().getFillBackParam().set(12);
            bus().getCutFrontParam().set(cut);
            bus().getCutBackParam().set(cut);
            // Stores each cut as the partner of the fill now showing, giving 12 with 34, or 12
            // with 201, on both front and back. Writing the parameters directly gets 201 in, which
            // a panel set would refuse. The buses then go back to black so the row's result stands
            // out.
            bus().latchCutPairs();
            for (CBusSourceParam* p : {&bus().getFillFrontParam(), &bus().getFillBackParam(),
                                       &bus().getCutFrontParam(), &bus().getCutBackParam()})
                p->set(240);
        }
        if (row.setup == kOverride) bus().getXptOverrideParam().set(true);
        if (row.setup == kHold) bus().getBusHeldParam().set(true);
        mKeyer->setSrcMemOn(row.srcMem);
        CPISetData flag = boolSet(row.pid, mKeyer->getDID(), true);
        // On-air is not the keyer's: the registry gives it to the parameter.
        // The bus group answers; the keyer's own set answers 0 in every case.
        CPISetData source = sourceSet(row.pid, mKeyer->getDID(), row.value);
        const uint16_t answer = row.pid == kPIDBusOnAir            ? bus().setAbs(&flag)
                                : row.pid == kPIDBackSourceSelected ? mKeyer->setAbs(&flag)
                                                                    : bus().setAbs(&source);
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(sources(), row.sources);
        EXPECT_EQ(saved(), row.saved);
        // This holds for the rows that send true to these two flags as well: those sets answer 0
        // but leave the flag as it was.
        EXPECT_FALSE(bus().isBackSourceSelected());
        EXPECT_FALSE(bus().getOnAirParam().get());
    }
}

TEST_F(KeyerBusTest, PanelSetsReachTheBusGroupThroughTheMEsRegistry) {
    CPISetData data = sourceSet(kPIDBusSourceFillFront, mKeyer->getDID(), 12);
    EXPECT_EQ(mMERegistry->processSetMessage(&data), 0);
    EXPECT_EQ(bus().getFillFront(), 12);
    // A relative set takes the same route through the registry. From 12 a step of -2 gives 10, and
    // the cut follows to 10 because no other cut was learned for that fill.
    CPISetData step(kPIDBusSourceFillFront, mKeyer->getDID().getIDValue(), kSetCmdRel, true);
    step.setUInt16(uint16_t(-2));
    mMERegistry->processSetMessage(&step);
    EXPECT_EQ(bus().getFillFront(), 10);
    EXPECT_EQ(bus().getCutFront(), 10);
}

TEST_F(KeyerBusTest, CutSetsLearnThePairOfTheCurrentFillWhileSourceMemoriesAreOn) {
    set(kPIDBusSourceFillFront, 12);
    set(kPIDBusSourceCutFront, 34);
    // The cut was set while the fill showed 12, so 34 is stored under 12. Fill 20 has no partner
    // of its own and brings cut 20.
    EXPECT_EQ(bus().getFrontCutPair(12), 34);
    set(kPIDBusSourceFillFront, 20);
    EXPECT_EQ(bus().getCutFront(), 20);
    set(kPIDBusSourceFillFront, 12);
    EXPECT_EQ(bus().getCutFront(), 34) << "the fill brings its cut back";
    mKeyer->setSrcMemOn(false);
    set(kPIDBusSourceCutBack, 50);
    // The back fill is still black, so 240 is the entry that the cut set of 50 would have changed.
    EXPECT_EQ(bus().getBackCutPair(240), 240) << "off: nothing learned";
}

TEST_F(KeyerBusTest, OverrideOnRestoresThePanelsSourcesAndOffForgetsThem) {
    set(kPIDBusSourceFillFront, 12);
    set(kPIDBusSourceCutBack, 33);
    // An E-MEM recall moves them without the panel.
    bus().getFillFrontParam().set(70);
    // Written straight to the parameters, so the buses show 70 and 71 while the saved slots still
    // hold the panel's 12 and 33.
    bus().getCutBackParam().set(71);
    setBool(kPIDIsXptOverride, true);
    EXPECT_EQ(bus().getFillFront(), 12);
    EXPECT_EQ(bus().getCutBack(), 33);
    // The saved slot of the back fill is 0, which override takes as nothing to restore.
    EXPECT_EQ(bus().getFillBack(), 240) << "never set: left as it is";
    setBool(kPIDIsXptOverride, false);
    // All four slots return to 0, so switching override on again would have no old panel choice to
    // bring back.
    EXPECT_EQ(saved(), (std::array<uint16_t, 4>{0, 0, 0, 0}));
    setBool(kPIDIsBusHeld, true);
    EXPECT_TRUE(bus().isBusHeld());
}

TEST_F(KeyerBusTest, SetRelStepsPastRefusedSources) {
    // Logical 101 and 102 stand for M/E 1's outputs: refused on M/E 1.
    CSourceAliases& aliases = profile()->getSourceAliases();
    // Both logical sources now lead to outputs of this M/E. Stepping up from 100 passes over 101
    // and 102 and lands on 103; stepping down from 103 passes over them again and lands on 100.
    testsupport::setSourceAlias(aliases, 101, 97);
    testsupport::setSourceAlias(aliases, 102, 98);
    bus().getFillFrontParam().set(100);
    rel(kPIDBusSourceFillFront, 1);
    EXPECT_EQ(bus().getFillFront(), 103);
    rel(kPIDBusSourceFillFront, -1);
    EXPECT_EQ(bus().getFillFront(), 100);
    // 250 is the top of the source range. A step beyond it neither wraps round nor goes on to 251,
    // for cuts and fills alike.
    bus().getCutFrontParam().set(250);
    rel(kPIDBusSourceCutFront, 1);
    EXPECT_EQ(bus().getCutFront(), 250);
    bus().getFillBackParam().set(250);
    rel(kPIDBusSourceFillBack, 1);
    EXPECT_EQ(bus().getFillBack(), 250);
    // Every source below refused: the current one stays.
    for (uint16_t s = 1; s < 100; ++s) testsupport::setSourceAlias(aliases, s, 99);
    // With 1 to 99 all leading to a refused output, the search downwards finds no candidate and
    // has to end without a change.
    rel(kPIDBusSourceFillFront, -5);
    EXPECT_EQ(bus().getFillFront(), 100);
    // Without the rule nothing is skipped.
    bus().assignSuite(0);
    // The switch belongs to the suite profile, which the bus group reaches through the suite
    // assigned just above. With the rule off, a step from 100 lands on 101 although that is still
    // an output of this M/E.
    profile()->getEnforceReentryRules().set(false);
    rel(kPIDBusSourceFillFront, 1);
    EXPECT_EQ(bus().getFillFront(), 101);
}

// ---- linking ----

TEST_F(KeyerBusTest, AFillSetIsLinkedAndTheSlaveRefusesUnderOverride) {
    linkToSlave();
    CFrFeatureKeyerBusGrp& slave = mSlaveKeyer->getBusGrp();
    EXPECT_EQ(set(kPIDBusSourceFillFront, 12), 0);
    EXPECT_EQ(slave.getFillFront(), 12);
    // The fill set also moved the front cut to 12, yet the link rule ran once: it is the fill that
    // travels over the link.
    EXPECT_EQ(gLinkedSets, 1);
    set(kPIDBusSourceCutFront, 30);
    EXPECT_EQ(gLinkedSets, 1) << "cut sets are not linked";
    // The refusal is the slave's own. The master still goes to 14 while the slave stays at 12.
    slave.getXptOverrideParam().set(true);
    set(kPIDBusSourceFillFront, 14);
    EXPECT_EQ(slave.getFillFront(), 12);
    // Calls the slave's entry for linked sets directly, so that its yes or no can be seen; a set
    // through the master does not show it.
    CPISetData direct = sourceSet(kPIDBusSourceFillFront, slave.getDID(), 20);
    EXPECT_FALSE(slave.applyLinkedSourceSet(direct, 0));
    slave.getXptOverrideParam().set(false);
    // A hold refuses only when the suite says a hold inhibits linking.
    slave.getBusHeldParam().set(true);
    EXPECT_TRUE(slave.applyLinkedSourceSet(direct, 0));
    profile()->getDoesBusHoldInhibitBusLinking().set(true);
    direct.setUInt16(22);
    EXPECT_FALSE(slave.applyLinkedSourceSet(direct, 0));
    // 20 came from the set accepted under hold, before the profile option was on; the later 22 was
    // refused.
    EXPECT_EQ(slave.getFillFront(), 20);
}

TEST_F(KeyerBusTest, ALinkingMutexHeldElsewhereTimesOutAndTheSetGoesOn) {
    linkToSlave();
    // Another thread owns the linking mutex while the lambda runs. The result tells whether that
    // thread still owned it at the end.
    const bool stillOwned = whileLinkingMutexHeldElsewhere([&] {
        StdoutCapture out;
        EXPECT_EQ(set(kPIDBusSourceFillFront, 12), 0);
        // Compared as a whole, so the message must appear exactly once and with nothing around it.
        EXPECT_EQ(out.text(), "Bus Linking semaphore timeout: mutex should not be locked!!\n");
        EXPECT_EQ(bus().getFillFront(), 12);
        // The link is followed even without the mutex: a timeout is reported, but it does not stop
        // the slave's set.
        EXPECT_EQ(mSlaveKeyer->getBusGrp().getFillFront(), 12);
    });
    EXPECT_TRUE(stillOwned) << "the set gave back nothing it had not taken";
}

// The field may turn between the master's question and its aux slave's,
// which asks again: the slave takes the master's field, never a later one.
TEST_F(KeyerBusTest, AnAuxSlaveSwitchesInTheMastersFieldWhileTheFieldsTurn) {
    startSystem();
    CBusLinkingForABus* link = profile()->getBusLinkingConfig().getBusLink(46);
    link->getSlaveBusParam().set(0);
    // Two different targets, 5 to 12 and 6 to 13, so that a slave left one set behind shows the
    // wrong number.
    link->getSlaveSourceParam(5)->set(12);
    link->getSlaveSourceParam(6)->set(13);
    {
        StdoutCapture out;
        ASSERT_TRUE(mRoot->initBusLinking());
    }
    CFrFeatureAuxVVKBus* aux = mRoot->getAuxBusSuiteGroup(0)->getAuxBus(0);
    ASSERT_EQ(bus().getLinkPolicy().getSlave(), static_cast<CXptBus*>(aux));
    // 1080i, switching on field 1 only, the fields turning as fast as a
    // thread turns them.
    mHardware.genlock.setReference(true, true, 4);
    mRoot->getSystemConfig()->getSystemOptions().setFieldDominance(1);
    std::atomic<bool> stop{false};
    // Turns the fields without pause until told to stop. The flag is atomic because the test
    // thread writes it while this one reads it.
    std::thread fields([&] {
        while (!stop.load()) CMainHal::nextField();
    });
    int applied = 0, lagging = 0;
    CPISetData dropped;
    // 300 sets, and on until 20 met a field that let them through: on a
    // busy machine most wait for the next field.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; (i < 300 || applied < 20) && std::chrono::steady_clock::now() < deadline; ++i) {
        const uint16_t source = i % 2 ? 6 : 5;
        set(kPIDBusSourceFillFront, source);
        // A set that met the wrong field waits in this queue. Taking everything out after each set
        // discards it, so it cannot run during a later turn and blur the comparison.
        while (mRoot->getDelayedCplQueue()->pop(dropped)) {
        }
        if (bus().getFillFront() != source) continue;  // the master waited for a field
        ++applied;
        // The master shows the new source, so the aux bus must already show its mapped partner: 12
        // for 5, 13 for 6.
        if (aux->getFillBus().getFrontSource() != (source == 5 ? 12 : 13)) ++lagging;
    }
    stop = true;
    // The thread has to be joined before it goes out of scope, or the program terminates. For the
    // same reason the loop above holds no ASSERT, which would return early.
    fields.join();
    // Without this check a run in which no set got through would pass with zero lagging sets.
    EXPECT_GT(applied, 0);
    EXPECT_EQ(lagging, 0);
}

// A real link: keyer 1 of M/E 1 (bus 46) drives background 1's bus (bus
// 52) with source 5 mapped to 9. Against a thread that holds the linking
// mutex the wait runs out and says so; the background takes 9 while the
// keyer still shows its old source, then the keyer takes 5; the holder
// still owns the mutex afterwards.
TEST_F(KeyerBusTest, ALinkedSetChangesTheSlaveFirstAgainstAHeldMutex) {
    startSystem();
    CBusLinkingForABus* link = profile()->getBusLinkingConfig().getBusLink(46);
    link->getSlaveBusParam().set(52);
    link->getSlaveSourceParam(5)->set(9);
    {
        StdoutCapture out;
        ASSERT_TRUE(mRoot->initBusLinking());
    }
    CFrFeatureBkgdBus& slave = mRoot->getME(0)->getBkgd(0)->getBus();
    ASSERT_EQ(bus().getLinkPolicy().getSlave(), static_cast<CXptBus*>(&slave));
    // Notes, at the moment the slave is set, which source it gets and what the master's fill shows
    // just then. Looking at both after the set could not tell which changed first.
    struct MasterAtSlaveSet : CBusSetListener {
        CFrFeatureKeyerBusGrp* master = nullptr;
        std::vector<std::pair<uint16_t, uint16_t>> seen;  // slave's source, master's fill then
        void notify(const CPISetData& set) override { seen.push_back({set.getUInt16(), master->getFillFront()}); }
    } listener;
    listener.master = &bus();
    slave.setListener(&listener);
    const uint16_t before = bus().getFillFront();
    const bool stillOwned = whileLinkingMutexHeldElsewhere([&] {
        StdoutCapture out;
        set(kPIDBusSourceFillFront, 5);
        EXPECT_EQ(out.text(), "Bus Linking semaphore timeout: mutex should not be locked!!\n");
    });
    // Taken off before the later sets, so that the list holds just the one linked set, and before
    // the local listener goes away.
    slave.setListener(nullptr);
    EXPECT_TRUE(stillOwned);
    EXPECT_EQ(bus().getFillFront(), 5);
    EXPECT_EQ(slave.getFrontSource(), 9);
    // Exactly one notification, so the slave was not set a second time after the master.
    ASSERT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(listener.seen[0], std::make_pair(uint16_t(9), before)) << "the slave before the master";

    // A source mapped to 0 is not followed, nor any over a disabled link.
    link->getSlaveSourceParam(6)->set(0);
    set(kPIDBusSourceFillFront, 6);
    EXPECT_EQ(slave.getFrontSource(), 9);
    // The master still takes 7; the disabled link just stops it from being passed on, and the
    // slave keeps 9.
    link->getEnabledParam().set(false);
    set(kPIDBusSourceFillFront, 7);
    EXPECT_EQ(bus().getFillFront(), 7);
    EXPECT_EQ(slave.getFrontSource(), 9);
}

// ---- converters ----

TEST_F(KeyerBusTest, AGrantedConverterKeepsTheSetAndTheChannel) {
    FakeAllocator allocator{1};
    profile()->setResourceAllocator(&allocator);
    // This aspect setting is what makes source 30 need a converter on this bus. Source 12 is left
    // alone and needs none.
    mRoot->getSystemConfig()->getSource(30)->getVideoAspectParam().set(2);
    bus().assignSuite(0);
    EXPECT_EQ(bus().getSuiteProfile(), profile());
    EXPECT_EQ(set(kPIDBusSourceFillFront, 30), 0);
    ASSERT_NE(bus().getConverterChannel(), nullptr);
    EXPECT_EQ(bus().getFillFront(), 221) << "the fill shows the converter's output";
    // The cut keeps the number that was asked for, 30, while the fill is redirected to the
    // converter's output 221.
    EXPECT_EQ(bus().getCutFront(), 30);
    EXPECT_EQ(allocator.used(), 1);
    EXPECT_EQ(set(kPIDBusSourceFillFront, 12), 0);
    // Moving to a source that needs no converter gives the channel back at once, so the
    // allocator's count returns to 0.
    EXPECT_EQ(bus().getConverterChannel(), nullptr);
    EXPECT_EQ(allocator.used(), 0);

    set(kPIDBusSourceFillBack, 30);
    EXPECT_EQ(allocator.used(), 1);
    // The back fill holds a converter here, which shows that releasing the suite frees the back
    // side too. It also sets the four buses to black and drops the profile.
    bus().releaseSuite();
    EXPECT_EQ(allocator.used(), 0) << "released with the suite";
    EXPECT_EQ(sources(), (std::array<uint16_t, 4>{240, 240, 240, 240}));
    EXPECT_EQ(bus().getSuiteProfile(), nullptr);
}

// ---- other operations ----

TEST_F(KeyerBusTest, ReleaseSuiteAndCopyBackToFront) {
    bus().getFillBackParam().set(40);
    bus().getCutBackParam().set(41);
    bus().copyBackToFront();
    // Fill and cut are copied each from its own back bus; the back buses keep their values.
    EXPECT_EQ(sources(), (std::array<uint16_t, 4>{40, 40, 41, 41}));
    bus().assignSuite(0);
    bus().releaseSuite();
    EXPECT_EQ(sources(), (std::array<uint16_t, 4>{240, 240, 240, 240}));
}

TEST_F(KeyerBusTest, TheChromaCursorShowsTheCutOnTheFillSide) {
    CSystemConfig* config = mRoot->getSystemConfig();
    // Gives source 12 a key input of 55 and a key type other than 0. Both matter later: the type
    // decides whether the cut may be shown, the input is what is then shown.
    config->getSource(12)->setKeyInputAndType(55, 1);
    bus().getFillFrontParam().set(5);
    bus().getCutFrontParam().set(12);
    const uint16_t fillVideo = config->getSource(5)->getVideoInput(config);
    EXPECT_EQ(bus().getVideoSource(), 5);
    EXPECT_EQ(bus().getVideoInput(config), fillVideo);
    // The cursor flag is registered under the chroma keyer's own identifier, not the keyer's. The
    // cast gives null if the parameter is missing or of another type.
    auto* cursor = dynamic_cast<CParamBool*>(mMERegistry->getAppParamObject(
        kPIDCKAutoSetupCursorOn, mKeyer->getChromaKeyer().getDID().getIDValue(), 0));
    ASSERT_NE(cursor, nullptr);
    cursor->set(true);
    auto* mode = dynamic_cast<CParamBaseTemplate<int16_t>*>(
        mMERegistry->getAppParamObject(kPIDKeyerMode, mKeyer->getDID().getIDValue(), 0));
    EXPECT_EQ(bus().getVideoSource(), 5) << "mode 0";
    // The cursor flag alone was not enough in mode 0. With mode 3 as well, the video source
    // becomes the cut, 12, and the video input its key input, 55.
    mode->set(3);
    EXPECT_EQ(bus().getVideoSource(), 12);
    EXPECT_EQ(bus().getVideoInput(config), 55);
    // With the key type back at 0 the cut no longer qualifies, and the bus falls back to its fill
    // although cursor and mode are unchanged.
    config->getSource(12)->setKeyInputAndType(55, 0);
    EXPECT_EQ(bus().getVideoSource(), 5) << "a cut without a key type";
}

// ---- the pair list and the text fields ----

class KeyerBusXmlTest : public KeyerBusTest {
protected:
    void SetUp() override {
        CNVXmlDoc::instance().newDocument("Keyer");
        mNode = CNVXmlDoc::instance().getRoot();
    }
    // The document is a singleton shared by all tests, so it is closed here before the base
    // fixture clears the link rule and the allocator.
    void TearDown() override {
        CNVXmlDoc::instance().close();
        KeyerBusTest::TearDown();
    }
    // Looked up anew on each call, because the test removes the list and has it written again; a
    // kept handle would point at the removed node.
    pugi::xml_node list() { return mNode.node().child("List"); }
    CNVXmlNodeRef mNode;
};

TEST_F(KeyerBusXmlTest, PairListRoundTrip) {
    bus().savePairList(mNode);
    ASSERT_TRUE(list());
    EXPECT_STREQ(list().attribute("Name").value(), "BusFrontAndBackCutID");
    EXPECT_STREQ(list().attribute("ID").value(), "8000000") << "the keyer's identifier in hex";
    EXPECT_FALSE(list().first_child()) << "identity: no items";

    set(kPIDBusSourceFillFront, 12);
    set(kPIDBusSourceCutFront, 34);
    // The old list goes first, because child() finds the first element of that name and would
    // otherwise return the empty one.
    mNode.node().remove_child(list());
    bus().savePairList(mNode);
    EXPECT_STREQ(list().child("Front").attribute("ID").value(), "12");
    // An item stands for one pair that differs from identity: its ID is the fill, its text the
    // cut.
    EXPECT_STREQ(list().child("Front").text().get(), "34");
    EXPECT_FALSE(list().child("Back"));

    // Loading resets the rest; a bad item is reported and ignored.
    pugi::xml_node back = list().append_child("Back");
    // 300 is beyond the source range and the second item's text is not a number. Both must leave
    // their fills, 7 and 8, at identity and not stop the rest from loading.
    back.append_attribute("ID").set_value("7");
    back.append_child(pugi::node_pcdata).set_value("300");
    pugi::xml_node word = list().append_child("Back");
    word.append_attribute("ID").set_value("8");
    word.append_child(pugi::node_pcdata).set_value("x");
    set(kPIDBusSourceCutBack, 99);
    {
        StdoutCapture out;
        bus().loadPairList(mNode);
        EXPECT_NE(out.text().find("Back: Index: 7"), std::string::npos);
    }
    EXPECT_EQ(bus().getFrontCutPair(12), 34);
    // The cut set of 99 had just stored a partner for back fill 240; the file has no item for it,
    // so loading removes it.
    EXPECT_EQ(bus().getBackCutPair(240), 240) << "reset to identity";
    EXPECT_EQ(bus().getBackCutPair(7), 7);
    EXPECT_EQ(bus().getBackCutPair(8), 8);
    set(kPIDBusSourceFillFront, 20);
    set(kPIDBusSourceFillFront, 12);
    // The fill has to leave 12 and come back, as it is a fill set that looks up the loaded pair.
    EXPECT_EQ(bus().getCutFront(), 34);

    mNode.node().remove_child(list());
    bus().loadPairList(mNode);
    EXPECT_EQ(bus().getFrontCutPair(12), 12) << "no list: identity";
}

TEST_F(KeyerBusTest, TextFields) {
    // A global switch, put back to 0 at the end of the test so that other tests do not inherit it.
    gRegStreamContext.mLive = 1;
    set(kPIDBusSourceFillFront, 12);
    set(kPIDBusSourceCutFront, 34);
    set(kPIDBusSourceFillBack, 5);
    // The code chooses which group of fields is written and the index which source the pair fields
    // are about. Both are left in the bus group before the call.
    const auto write = [&](uint32_t code, uint16_t index) {
        bus().mValueB = code;
        bus().mValueC = index;
        std::ostringstream out;
        bus().writeText(out);
        return out.str();
    };
    EXPECT_EQ(write(18, 0), "12\t34\n");
    EXPECT_EQ(write(1, 0), "12\t5\t34\t5\n");
    // One line for the front and one for the back: a flag telling whether the fill has a cut of
    // its own, then the cut. Fill 12 has 34 on the front; the back has none and shows 12 itself.
    EXPECT_EQ(write(20, 12), "1\t34\n0\t12\n");
    const auto read = [&](uint32_t code, uint16_t index, const std::string& text) {
        bus().mValueB = code;
        bus().mValueC = index;
        std::istringstream in(text);
        return bus().readText(in);
    };
    EXPECT_TRUE(read(19, 0, "7\t8\n"));
    // The two values go to the front fill and the front cut; the back pair keeps 5 and 5.
    EXPECT_EQ(sources(), (std::array<uint16_t, 4>{7, 5, 8, 5}));
    EXPECT_TRUE(read(0, 0, "1 2 3 4"));
    EXPECT_EQ(sources(), (std::array<uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(read(0, 0, "9\t9\n")) << "missing fields";
    EXPECT_TRUE(read(21, 40, "1\t41\n0\t42\n"));
    EXPECT_EQ(bus().getFrontCutPair(40), 41);
    EXPECT_EQ(bus().getBackCutPair(40), 40) << "false: the value is dropped";
    StdoutCapture out;
    // Both values lie just outside the range of 1 to 250. The read still succeeds, since the
    // fields are all there, and the pairs stay as they were.
    EXPECT_TRUE(read(21, 40, "1\t0\n1\t251\n"));
    EXPECT_EQ(bus().getFrontCutPair(40), 41) << "out of range: ignored";
    EXPECT_EQ(bus().getBackCutPair(40), 40);
    // Here the second field is missing, so the read reports failure.
    EXPECT_FALSE(read(21, 40, "1\n"));
    gRegStreamContext.mLive = 0;
}

// ---- register operations ----

class KeyerBusRegTest : public KeyerBusTest {
protected:
    // Register 5 and 1003 hold 12/13 (fills) and 14/15 (cuts).
    void SetUp() override {
        for (uint16_t reg : {uint16_t(5), kRegScratch}) {
            // Starts again at 12 for each register, so both hold the same four numbers and a
            // recall from either can be checked against one array.
            uint16_t value = 12;
            for (CBusSourceParam* p : params()) p->setRegisterValue(CEMemReg(reg, 0), value++);
        }
    }
    // The position decides which value each bus gets in the loops that count upwards, so the order
    // must stay that of sources().
    std::array<CBusSourceParam*, 4> params() {
        return {&bus().getFillFrontParam(), &bus().getFillBackParam(), &bus().getCutFrontParam(),
                &bus().getCutBackParam()};
    }
};

TEST_F(KeyerBusRegTest, RecallGates) {
    const std::array<uint16_t, 4> recalled{12, 13, 14, 15}, black{240, 240, 240, 240};
    enum Gate { kOpen, kHeld, kOverride };
    const struct {
        Gate gate;
        uint16_t reg;
        // Chooses the operation under test: 3 recalls a register directly, 1 recalls through a
        // request, 6 swaps with the user default. The swap takes no register, so there the
        // register number just labels the trace.
        int slot;
        // Hold and override both stop a recall of register 5. Register 1003 gets through either of
        // them when recalled directly, but under override not when it comes through a request.
        bool applies;
    } rows[] = {
        {kOpen, 5, 3, true},       {kHeld, 5, 3, false},     {kOverride, 5, 3, false},  {kHeld, 1003, 3, true},
        {kOverride, 1003, 3, true}, {kOpen, 5, 1, true},      {kHeld, 5, 1, false},      {kOverride, 1003, 1, false},
        {kOpen, 1000, 6, true},    {kHeld, 1000, 6, false},  {kOverride, 1000, 6, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "gate " << row.gate << " register " << row.reg << " slot " << row.slot);
        for (CBusSourceParam* p : params()) {
            p->set(240);
            // Gives 12 to 15 by distance from the first PID, which relies on the four PIDs
            // following each other in the order of params(). Refilled for each row, so that an
            // earlier swap cannot affect a later one.
            p->setRegisterValue(gEMemRegUserDefault, uint16_t(p->getPID() - kPIDBusSourceFillFront + 12));
        }
        bus().getBusHeldParam().set(row.gate == kHeld);
        bus().getXptOverrideParam().set(row.gate == kOverride);
        if (row.slot == 3) bus().recallRegister(CEMemReg(row.reg, 0));
        if (row.slot == 1) {
            CEMemRecallRequest request;
            request.mSource = CEMemReg(row.reg, 0);
            bus().recallFromRequest(request);
        }
        if (row.slot == 6) bus().swapCurrentWithUserDefault();
        EXPECT_EQ(sources(), row.applies ? recalled : black);
    }
}

TEST_F(KeyerBusRegTest, RecallsLinkOncePerRegisterAndTheRuleKeepsRefusedSources) {
    linkToSlave();
    CEMemRecallRequest request;
    request.mSource = CEMemReg(5, 0);
    bus().recallFromRequest(request);
    EXPECT_EQ(gLinkedSets, 2) << "both fills";
    EXPECT_EQ(mSlaveKeyer->getBusGrp().getFillBack(), 13);
    bus().recallFromRequest(request);
    // A request for the register already recalled passes nothing over the link a second time.
    EXPECT_EQ(gLinkedSets, 2) << "the same register again";
    request.mSource = CEMemReg(kRegScratch, 0);
    // A request with this flag is skipped even though it names a different register, so the count
    // stays at 2.
    request.mLeave = true;
    bus().recallFromRequest(request);
    EXPECT_EQ(gLinkedSets, 2) << "skipped";

    // A refused fill keeps its old value; the others apply.
    bus().getFillFrontParam().setRegisterValue(CEMemReg(6, 0), kOwnOutput);
    bus().getCutBackParam().setRegisterValue(CEMemReg(6, 0), 60);
    gLinkedSets = 0;
    bus().recallRegister(CEMemReg(6, 0));
    EXPECT_EQ(bus().getFillFront(), 12);
    EXPECT_EQ(bus().getCutBack(), 60);
    // Register 6 holds the refused 201 for the front fill. That fill is neither applied nor
    // linked, which leaves the back fill as the one linked set.
    EXPECT_EQ(gLinkedSets, 1) << "only the allowed fill back";

    bus().getFillFrontParam().setRegisterValue(CEMemReg(7, 0), 70);
    bus().getFillBackParam().setRegisterValue(CEMemReg(7, 0), 71);
    // Register 7 has new values for both fills, so the back fill staying off 71 shows that it was
    // not touched.
    bus().recallFront(CEMemReg(7, 0));
    EXPECT_EQ(bus().getFillFront(), 70);
    EXPECT_NE(bus().getFillBack(), 71) << "the front pair alone";
}

TEST_F(KeyerBusRegTest, WorkingBufferModes) {
    const struct {
        int mode;
        bool override;
        std::array<uint16_t, 4> sources;
        // The cut stored for fill 20 after the operation: 30 as latched, or 20 once the pairs are
        // back at identity, which is what mode 5 does while leaving the buses alone.
        uint16_t frontPair;
    } rows[] = {
        {0, false, {20, 21, 20, 21}, 30}, {7, false, {20, 21, 20, 21}, 30}, {3, false, {20, 21, 30, 31}, 30},
        {3, true, {20, 21, 20, 21}, 30},  {5, false, {20, 21, 30, 31}, 20}, {9, false, {20, 21, 30, 31}, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        uint16_t value = 20;
        for (CBusSourceParam* p : params()) {
            p->set(value);
            // Produces 20, 21, 30, 31: after 21 it jumps to 30, so that fills and cuts are easy to
            // tell apart. Latching then pairs 20 with 30 and 21 with 31.
            value = uint16_t(value == 21 ? 30 : value + 1);
        }
        bus().latchCutPairs();
        bus().getXptOverrideParam().set(row.override);
        bus().workingBuffer(row.mode);
        // In modes 0 and 7 the cuts take over the fills' numbers, giving 20, 21, 20, 21. Mode 3
        // does this just under override, and in each case the stored pair stays.
        EXPECT_EQ(sources(), row.sources);
        EXPECT_EQ(bus().getFrontCutPair(20), row.frontPair);
    }
}

TEST_F(KeyerBusRegTest, RegisterXmlWritesTheFourSources) {
    CNVXmlDoc::instance().newDocument("Reg");
    CNVXmlNodeRef node = CNVXmlDoc::instance().getRoot();
    // Picks register 5 as the one to write and read. It is a global, so the test resets it at the
    // end.
    gRegisterTarget.set(5, 0, 0);
    bus().writeRegisterXml(node);
    int count = 0;
    for (pugi::xml_node e : node.node().children("RegParam")) {
        (void)e;
        ++count;
    }
    EXPECT_EQ(count, 4);
    // Overwrites the register first, so the 15 found afterwards can only have come from the XML.
    // The back cut is the last of the four, filled with 12, 13, 14, 15 in SetUp.
    for (CBusSourceParam* p : params()) p->setRegisterValue(CEMemReg(5, 0), 240);
    bus().readRegisterXml(node);
    EXPECT_EQ(bus().getCutBackParam().registerValue(CEMemReg(5, 0)), 15);
    CNVXmlDoc::instance().close();
    gRegisterTarget = CRegisterTarget();
}

}  // namespace
