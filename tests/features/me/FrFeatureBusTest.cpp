// The crosspoint bus: its set road, linking, conversion, events and
// messages, through a resource manager with simulated hardware.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/cpi/FrameMsg.h"
#include "config/MappedOutput.h"
#include "features/me/FrFeatureBus.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PIEventData.h"
#include "suite/BusLinking.h"
#include "tests/support/SourceAliasEdit.h"
#include "tests/features/me/BusTestSupport.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

// Tests here build a bus against the shared registry and a forwarding owner. An auxiliary bus is
// recorded in the owner, so a set that the registry hands to the owner can still reach the bus. A
// background bus takes the override parameter itself and isn't recorded there.
class BusTest : public BusFixture {
protected:
    // The capture lives for the whole call, so whatever construction prints stays out of the
    // test's own captures. The listener reaches a background bus only; an auxiliary bus ignores
    // it. The caller owns the result, while mOwner.mBus is a plain pointer that is good only as
    // long as the caller keeps the bus.
    std::unique_ptr<CFrFeatureBus> makeBus(bool bkgd, SpyListener* listener = nullptr) {
        StdoutCapture out;
        if (bkgd) return std::make_unique<CFrFeatureBkgdBus>(bkgdBusDID(), CFrameID(), listener, mRegistry, &mOwner, 0);
        auto bus = std::make_unique<CFrFeatureBus>(auxBusDID(), CFrameID(), mRegistry, &mOwner, 0);
        mOwner.mBus = bus.get();
        return bus;
    }
    ForwardingOwner mOwner;
};

// Pins the state other tests start from: both sides at 240 for an auxiliary bus, which maps to
// physical 136, and 239 on the front for a still store input bus.
TEST_F(BusTest, BuiltWithItsDefaultsAndRegistered) {
    auto aux = makeBus(false);
    EXPECT_EQ(aux->getFrontSource(), 240);
    EXPECT_EQ(aux->getBackSource(), 240);
    EXPECT_EQ(aux->getAuxBusNumber(), 3u);
    EXPECT_EQ(aux->getAuxBusSide(), 1u);
    EXPECT_EQ(aux->getMEIndex(), 5u);
    EXPECT_EQ(aux->getNearSource(), 136) << "240 is no source";
    // The lookup goes by parameter, device and index. The cast turns the parameter's address into
    // that of its CAppObj base, the pointer type compared here, as the two addresses can differ.
    EXPECT_EQ(aux->getObjMap().find(kPIDIsBusAsynchronized, auxBusDID().getIDValue(), 0),
              static_cast<CAppObj*>(&aux->getAsynchronizedParam()));
    EXPECT_EQ(aux->getObjMap().find(kPIDIsXptOverride, auxBusDID().getIDValue(), 0), &mOwner);
    EXPECT_TRUE(aux->mLastRecalledRegister.isNone());

    StdoutCapture out;
    // The device ID carries its kind in the top byte and the number 1 below it. All three buses
    // live in one registry at once, which works because their device IDs differ.
    CFrFeatureBus still(CDeviceID((uint32_t(kDIDStillStoreInputBus) << 24) | 1), CFrameID(), mRegistry, &mOwner, 0);
    EXPECT_EQ(still.getFrontSource(), 239);
    EXPECT_EQ(still.getAuxBusNumber(), 49u);
    CFrFeatureBkgdBus bkgd(bkgdBusDID(2), CFrameID(), nullptr, mRegistry, &mOwner, 0);
    EXPECT_EQ(bkgd.getMEIndex(), 2u);
    EXPECT_EQ(mRegistry.find(kPIDIsXptOverride, bkgdBusDID(2).getIDValue(), 0), &bkgd) << "the bus takes it";
    EXPECT_EQ(mRegistry.find(kPIDIsBusUncalibrated, bkgdBusDID(2).getIDValue(), 0), nullptr);
}

// Switching field x PID x bus kind: the answer, the sides, the delayed queue
// and the listener.
TEST_F(BusTest, SetRoadTable) {
    // The first three columns are the input, the rest what must be seen afterwards. Outside a
    // switching field the sides stay at 240 and the queue grows by one; inside one the set lands
    // at once and nothing is queued.
    struct Case {
        bool bkgd;
        bool switching;
        uint16_t pid;
        uint16_t front, back;
        bool override;
        size_t queued;
        size_t heard;
        size_t machineControl;  // messages; the background's front alone tells machine control
    } const cases[] = {
        {false, false, kPIDBusSourceFront, 240, 240, false, 1, 0, 0},
        {false, false, kPIDIsXptOverride, 240, 240, false, 1, 0, 0},
        {false, true, kPIDBusSourceFront, 12, 240, false, 0, 0, 0},
        {false, true, kPIDBusSourceBack, 240, 12, false, 0, 0, 0},
        {false, true, kPIDIsXptOverride, 240, 240, true, 0, 0, 0},
        {true, false, kPIDBusSourceFront, 240, 240, false, 1, 0, 0},
        {true, false, kPIDIsXptOverride, 240, 240, false, 1, 0, 0},
        {true, true, kPIDBusSourceFront, 12, 240, false, 0, 1, 4},
        {true, true, kPIDBusSourceBack, 240, 12, false, 0, 0, 0},
        {true, true, kPIDIsXptOverride, 240, 240, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bkgd " << c.bkgd << " switching " << c.switching << " pid " << c.pid);
        // Rebuilding the registry in place empties it for the row but keeps its address, so
        // references to mRegistry stay usable. Rows reuse the same device IDs, so entries of an
        // earlier row must not linger.
        mRegistry.~ObjMap();
        new (&mRegistry) ObjMap();
        SpyListener listener;
        auto bus = makeBus(c.bkgd, &listener);
        // Cleared after the bus is built, so that the count below covers this row's set alone.
        mRoot->mActions.clear();
        gMachineControlSource = 0;
        // The queue is judged by its growth, so entries left by earlier rows don't matter.
        const size_t before = queued();
        CPISetData set = c.pid == kPIDIsXptOverride ? boolSet(c.pid, bus->getDID(), true)
                                                     : sourceSet(c.pid, bus->getDID(), 12);
        // Starts at a value the bus should not answer, so the 0 checked below has to come from
        // setAbs.
        uint16_t answer = 0xFFFF;
        {
            StdoutCapture out;
            // The kind of field has to be settled before setAbs, which decides by it whether to
            // store or to queue.
            nextFieldSwitching(c.switching);
            answer = bus->setAbs(&set);
        }
        // A queued set answers 0 just as a stored one does, so only the sides and the queue tell
        // them apart.
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(bus->getFrontSource(), c.front);
        EXPECT_EQ(bus->getBackSource(), c.back);
        EXPECT_EQ(bus->isXptOverride(), c.override);
        EXPECT_EQ(queued() - before, c.queued);
        EXPECT_EQ(listener.mSources.size(), c.heard);
        EXPECT_EQ(mRoot->mActions.size(), c.machineControl);
        EXPECT_EQ(gMachineControlSource.load(), c.machineControl ? 12 : 0);
        // The bus goes before the listener it was given, and before the next row destroys the
        // registry it is registered in.
        bus.reset();
    }
}

// A set remembers its source per side, while an internal selection changes the side without
// touching that memory. Here 12 and 40 are remembered, 30 is then selected on the front, and
// switching the override on brings back 12 and 40. Switching it off clears both memories to 0.
TEST_F(BusTest, OverrideOnPutsBackWhatApplySetStored) {
    auto bus = makeBus(true);
    CPISetData front = sourceSet(kPIDBusSourceFront, bus->getDID(), 12);
    CPISetData back = sourceSet(kPIDBusSourceBack, bus->getDID(), 40);
    StdoutCapture out;
    EXPECT_EQ(bus->applySet(&front), 0);
    EXPECT_EQ(bus->applySet(&back), 0);
    bus->selectFrontSource(30, false, true);
    EXPECT_EQ(bus->getFrontSource(), 30);
    CPISetData on = boolSet(kPIDIsXptOverride, bus->getDID(), true);
    bus->applySet(&on);
    EXPECT_EQ(bus->getFrontSource(), 12);
    EXPECT_EQ(bus->getBackSource(), 40);
    CPISetData off = boolSet(kPIDIsXptOverride, bus->getDID(), false);
    bus->applySet(&off);
    EXPECT_EQ(bus->getLastFrontSource(), 0);
    EXPECT_EQ(bus->getLastBackSource(), 0);
}

// The comparison is made on the physical source after aliasing, not on the logical number, so two
// logical sources that map to the same physical one count as no change.
TEST_F(BusTest, MachineControlHearsOfAPhysicalChangeOnly) {
    auto bus = makeBus(true);
    CPISetData set = sourceSet(kPIDBusSourceFront, bus->getDID(), 12);
    StdoutCapture out;
    bus->applySet(&set);
    EXPECT_EQ(mRoot->mActions, (std::vector<int16_t>{25, 0, 2, 24}));
    EXPECT_EQ(mRoot->mActiveBus, bus->getDID().getIDValue());
    mRoot->mActions.clear();
    bus->applySet(&set);
    bus->selectFrontSource(12, false, true);
    EXPECT_TRUE(mRoot->mActions.empty()) << "the same physical source";
    // Logical 150, set to black, and 240 are both physical 136: no change
    // either.
    testsupport::setSourceAlias(profile()->getSourceAliases(), 150, 136);
    bus->selectFrontSource(150, false, true);
    // Going from 12 to 150 was itself a physical change, to 136, so its actions are dropped before
    // the step under test.
    mRoot->mActions.clear();
    bus->selectFrontSource(240, false, true);
    EXPECT_TRUE(mRoot->mActions.empty());
    bus->selectFrontSource(247, false, true);  // physical 143, an internal machine
    // Differs from the list for source 12 in the last action alone: 23 for an internal machine
    // where 12 gave 24.
    EXPECT_EQ(mRoot->mActions, (std::vector<int16_t>{25, 0, 2, 23}));
    EXPECT_EQ(gMachineControlSource.load(), 143);
    EXPECT_EQ(mRoot->mSelected, 143u);
    // The global outlives this test, so it is put back to 0 for those that follow.
    gMachineControlSource = 0;
}

// The refusal is silent: setSourceParam answers 0 as it does for a stored source, and the side
// keeps its 240. 251 is the first value past the limit.
TEST_F(BusTest, SourceZeroAndAbove250ChangeNothing) {
    auto bus = makeBus(false);
    for (uint16_t source : {0, 251, 0xFFFF}) {
        CPISetData set = sourceSet(kPIDBusSourceFront, bus->getDID(), source);
        EXPECT_EQ(bus->setSourceParam(&set), 0) << source;
        EXPECT_EQ(bus->getFrontSource(), 240) << source;
    }
}

TEST_F(BusTest, BadNearSourceIsToldOncePerValue) {
    auto bus = makeBus(false);
    // selectFrontSource takes a 0 that setSourceParam would refuse, which is how a bad source gets
    // onto the bus here.
    bus->selectFrontSource(0, true, true);
    StdoutCapture out;
    // A bad source reads as 1. The first call also prints the complaint and the bus's state; the
    // second returns the same 1 without a word.
    EXPECT_EQ(bus->getNearSource(), 1);
    EXPECT_EQ(bus->getNearSource(), 1);
    EXPECT_EQ(out.text(),
              "Bus has bad Near source 0\n"
              "CFrFeatureBus: Device kDIDAuxVVKBus000103 Front Source 0 Back Source 240\n"
              " Back Selected 0 Xpt Override 0 Bus Held 0 On Air 0\n");
    StdoutCapture next;
    bus->selectFrontSource(300, true, true);
    bus->getNearSource();
    bus->getNearSource();
    // Found at position 0 searching from the front, and below searching from the back as well, so
    // the first complaint is also the last although getNearSource ran twice. It also shows that a
    // new bad value is told again after 0 was.
    EXPECT_EQ(next.text().find("Bus has bad Near source 300\n"), 0u);
    EXPECT_EQ(next.text().rfind("Bus has bad"), 0u) << "once";
}

// ---- linking ----

// The slave takes the master's set unchanged.
CPISetData followRules(const CBusLinking&, const CPISetData& set, int) { return set; }

// Two background buses and a pass-through link rule. The buses are members of this class, so they
// are destroyed before the owner and the registry held by its bases.
class LinkTest : public BusTest {
protected:
    void SetUp() override {
        startSystem();
        // The rule is static and shared by every link, so TearDown has to take it out again or it
        // would act in later tests.
        CBusLinking::setLinkRules(&followRules);
        StdoutCapture out;
        mA = std::make_unique<CFrFeatureBkgdBus>(bkgdBusDID(0, 0), CFrameID(), nullptr, mRegistry, &mOwner, 0);
        mB = std::make_unique<CFrFeatureBkgdBus>(bkgdBusDID(0, 1), CFrameID(), nullptr, mRegistry, &mOwner, 0);
        nextFieldSwitching(true);
    }
    void TearDown() override { CBusLinking::setLinkRules(nullptr); }
    // Bus number n's link in suite 1 names a slave; the bus's policy
    // fetches it and is given the slave bus.
    void link(CFrFeatureBus& master, int n, CFrFeatureBus& slave) {
        // The stored number need not match the bus given to setSlave: ACycleEnds stores 54 on link
        // 53 and then hands over mA.
        profile()->getBusLinkingConfig().getBusLink(n)->getSlaveBusParam().set(int16_t(n + 1));
        StdoutCapture out;
        // A failed ASSERT leaves this helper only, not the calling test, which would then run on
        // without a slave.
        ASSERT_TRUE(master.getLinkPolicy().busLinkSuiteAssign(uint16_t(n)));
        master.getLinkPolicy().setSlave(&slave);
    }
    std::unique_ptr<CFrFeatureBkgdBus> mA, mB;
};

// The master's own store doesn't depend on the slave's consent. With the override on, 14 reaches
// mA while mB keeps 12; with an inhibiting hold, 18 reaches mA while mB keeps 16.
TEST_F(LinkTest, SlaveFollowsUnlessOverriddenAndTheMasterStoresEither) {
    link(*mA, 52, *mB);
    CPISetData set = sourceSet(kPIDBusSourceFront, mA->getDID(), 12);
    StdoutCapture out;
    EXPECT_EQ(mA->applySet(&set), 0);
    EXPECT_EQ(mB->getFrontSource(), 12);

    mB->setXptOverride(true);
    set.setUInt16(14);
    EXPECT_EQ(mA->applySet(&set), 0);
    EXPECT_EQ(mA->getFrontSource(), 14);
    EXPECT_EQ(mB->getFrontSource(), 12) << "an overridden slave refuses";

    // A hold refuses only when the suite says a hold inhibits linking.
    mB->setXptOverride(false);
    // A hold by itself doesn't stop the link: 16 still arrives. The same hold refuses 18 once the
    // suite's setting is switched on below.
    mB->setBusHeld(true);
    set.setUInt16(16);
    mA->applySet(&set);
    EXPECT_EQ(mB->getFrontSource(), 16);
    profile()->getDoesBusHoldInhibitBusLinking().set(true);
    set.setUInt16(18);
    mA->applySet(&set);
    EXPECT_EQ(mA->getFrontSource(), 18);
    EXPECT_EQ(mB->getFrontSource(), 16);
}

// With mA linked to mB and mB back to mA, a set on mA must pass to mB and stop when it would
// return. One call per listener proves it, since the sources alone would look the same after a
// second round.
TEST_F(LinkTest, ACycleEnds) {
    link(*mA, 52, *mB);
    link(*mB, 53, *mA);
    SpyListener heardA, heardB;
    mA->setListener(&heardA);
    mB->setListener(&heardB);
    CPISetData set = sourceSet(kPIDBusSourceFront, mA->getDID(), 12);
    StdoutCapture out;
    EXPECT_EQ(mA->applySet(&set), 0);
    EXPECT_EQ(mA->getFrontSource(), 12);
    EXPECT_EQ(mB->getFrontSource(), 12);
    EXPECT_EQ(heardA.mSources.size(), 1u) << "the master does not take its own set back";
    EXPECT_EQ(heardB.mSources.size(), 1u);
    // Internal selection follows the link too, and ends the same way.
    mA->selectFrontSource(20, false, false);
    EXPECT_EQ(mB->getFrontSource(), 20);
    // The chain must be empty once the call is over; mA left in it would look like a bus already
    // visited.
    EXPECT_FALSE(CLinkChainScope::contains(mA.get()));
}

// The mutex guards linking but isn't a condition for it: after the timeout the bus prints one
// line, answers 0, and both master and slave still get 12.
TEST_F(LinkTest, ALinkingMutexHeldElsewhereTimesOutAndTheStoreGoesOn) {
    link(*mA, 52, *mB);
    // The helper runs the body while another holder has the mutex, and reports whether that holder
    // still owned it afterwards. A bus that released the mutex after a failed wait would break
    // this.
    const bool stillOwned = whileLinkingMutexHeldElsewhere([&] {
        CPISetData set = sourceSet(kPIDBusSourceFront, mA->getDID(), 12);
        StdoutCapture out;
        EXPECT_EQ(mA->applySet(&set), 0);
        // The start-up's own task may still print its ready line meanwhile.
        EXPECT_EQ(testsupport::occurrences(out.text(), "Bus Linking semaphore timeout: mutex should not be locked!!\n"),
                  1u)
            << out.text();
        EXPECT_EQ(mA->getFrontSource(), 12);
        EXPECT_EQ(mB->getFrontSource(), 12);
    });
    EXPECT_TRUE(stillOwned) << "the bus gave back nothing it had not taken";
}

// ---- conversion and transitions ----

class ConversionTest : public BusTest {
protected:
    // Source 5 is left untouched and stands for aspect 0. Sources 30 and 31 both need conversion,
    // so a change between them can show whether the converter is kept.
    void SetUp() override {
        mBus = makeBus(false);
        mRoot->getSystemConfig()->getSource(30)->getVideoAspectParam().set(2);  // needs a converter
        mRoot->getSystemConfig()->getSource(31)->getVideoAspectParam().set(2);
        mRoot->getSystemConfig()->getSource(12)->getVideoAspectParam().set(1);  // as the system
        profile()->setResourceAllocator(&mAllocator);
    }
    // The allocator is a member of this fixture, so the profile must let go of it before it is
    // destroyed.
    void TearDown() override { profile()->setResourceAllocator(nullptr); }
    // Calls setSourceParam directly, so the store doesn't wait for a switching field.
    uint16_t store(uint16_t source) {
        CPISetData set = sourceSet(kPIDBusSourceFront, mBus->getDID(), source);
        return mBus->setSourceParam(&set);
    }
    // Declared before the bus, so it is destroyed after it, and a bus that still holds a converter
    // never outlives the allocator it came from.
    FakeAllocator mAllocator{1};
    std::unique_ptr<CFrFeatureBus> mBus;
};

// One converter is followed through its life: 30 takes it, 31 re-points its input, 12 gives it
// back, and 5 finds nothing to give back. A second take by 30 is then ended by unbinding.
TEST_F(ConversionTest, TakeKeepReleaseAndUnbind) {
    mBus->bindSuiteProfile(0);
    EXPECT_EQ(store(12), 0);
    EXPECT_EQ(mBus->getFrontSource(), 12);
    EXPECT_EQ(store(5), 0);
    EXPECT_EQ(mAllocator.mAssigns, 0) << "aspect 0 and the system's aspect never convert";

    EXPECT_EQ(store(30), 0);
    ASSERT_NE(mBus->getHeldConverter(), nullptr);
    EXPECT_EQ(mBus->getFrontSource(), 221) << "the side shows the converter's output";
    EXPECT_EQ(store(31), 0);
    EXPECT_EQ(mAllocator.used(), 1) << "kept and re-pointed";
    EXPECT_EQ(mAllocator.inputOf(0), 31);

    EXPECT_EQ(store(12), 0);
    EXPECT_EQ(mBus->getHeldConverter(), nullptr);
    EXPECT_EQ(mAllocator.used(), 0);
    EXPECT_EQ(mAllocator.mReleases, 1);
    store(5);
    EXPECT_EQ(mAllocator.mReleases, 1) << "nothing more to release";

    store(30);
    EXPECT_EQ(mAllocator.used(), 1);
    mBus->unbindSuiteProfile();
    EXPECT_EQ(mAllocator.used(), 0) << "unbinding hands the converter back to its profile";
    EXPECT_EQ(mBus->getHeldConverter(), nullptr);
}

// Source 30 would show as 221 on a bound bus. Unbound, the allocator isn't asked and the side
// keeps 30.
TEST_F(ConversionTest, WithoutAProfileTheSourceIsStoredAsItIs) {
    EXPECT_EQ(store(30), 0);
    EXPECT_EQ(mBus->getFrontSource(), 30);
    EXPECT_EQ(mAllocator.mAssigns, 0);
}

TEST_F(ConversionTest, AnAuxBusOnAMappedOutputChangesAsATransition) {
    mBus->bindSuiteProfile(0);
    mAllocator.mHasTransition = true;
    // Output 7 is made to show precisely this bus: auxiliary bus 3, side A, suite 0. The bus finds
    // it when the event arrives, so the mapping has to be in place first.
    CMappedOutput* output = mRoot->getSystemConfig()->getMappedOutput(7);
    output->setOutputOrigin(CMappedOutput::kOutputAuxBus);
    output->setOutputAuxBus(3);
    output->setOutputIsSideA(true);
    output->setOutputOriginSuite(0);
    const uint8_t data[] = {0, 12, 2, 1};  // source 12, type 2, front
    CpiEventData event(kEIDBusSourceSelect, mBus->getDID());
    event.setData(data, sizeof data);
    StdoutCapture out;
    // An ordinary change would be queued in a field that isn't switching, so the call recorded
    // below shows that the transition didn't wait.
    nextFieldSwitching(false);
    mBus->enjoyEvent(&event);
    EXPECT_TRUE(mBus->feedsMappedOutput());
    // An ASSERT, because the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(mAllocator.mTransition.mCalls.size(), 1u) << "at once, with the transition";
    const SpyTransition::Call call = mAllocator.mTransition.mCalls[0];
    EXPECT_EQ(call.oldSource, 240);
    EXPECT_EQ(call.newSource, 12);
    EXPECT_EQ(call.type, 2);
    EXPECT_TRUE(call.front);
    EXPECT_EQ(mBus->getFrontSource(), 240) << "the resource puts the source on the bus when it ends";
}

// ---- events and messages ----

TEST_F(BusTest, SourceSelectEventTable) {
    // Type 0 is a cut and 2 a transition. The source goes straight to the bus only when a
    // transition names the selected side: with the back selected, side 7 stores 12 on the back,
    // while side 1 is queued.
    struct Case {
        size_t bytes;
        uint8_t type;
        uint8_t side;
        bool backSelected;
        uint16_t source;
        uint16_t front, back;
        size_t queued;
    } const cases[] = {
        {3, 0, 1, false, 12, 240, 240, 0},   // too short
        {4, 0, 1, false, 12, 240, 240, 1},   // a cut waits for the field
        {4, 2, 1, false, 12, 12, 240, 0},    // a transition on the selected side: at once
        {4, 2, 0, false, 12, 240, 240, 1},   // the back while the front is selected waits
        {4, 2, 7, true, 12, 240, 12, 0},     // any side but 1 is the back
        {4, 2, 1, true, 12, 240, 240, 1},
        {4, 2, 1, false, 0, 240, 240, 0},    // source 0 puts nothing on air
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes type " << int(c.type) << " side " << int(c.side)
                                        << " back selected " << c.backSelected << " source " << c.source);
        mRegistry.~ObjMap();
        new (&mRegistry) ObjMap();
        auto bus = makeBus(false);
        bus->setBackSourceSelected(c.backSelected);
        // The source travels high byte first. The resize below then shortens the event: for 12
        // with 3 bytes, {0, 12, 0, 1} becomes {0, 12, 0} and loses its side.
        std::vector<uint8_t> data = {uint8_t(c.source >> 8), uint8_t(c.source), c.type, c.side};
        data.resize(c.bytes);
        CpiEventData event = streamedEvent(kEIDBusSourceSelect, bus->getDID(), data);
        const size_t before = queued();
        {
            StdoutCapture out;
            nextFieldSwitching(false);
            // The registry answers 0 for the event that is too short as well, so the answer says
            // nothing about whether the bus acted.
            EXPECT_EQ(mRegistry.processEventMessage(&event), 0);
        }
        EXPECT_EQ(bus->getFrontSource(), c.front);
        EXPECT_EQ(bus->getBackSource(), c.back);
        EXPECT_EQ(queued() - before, c.queued);
        // The factory mapping shows aux bus 3's side A on an output.
        EXPECT_EQ(bus->feedsMappedOutput(), c.bytes == 4);
        // On a fresh bus the flag could be false simply because nothing had set it, so a full
        // event raises it first and the short one has to lower it.
        if (c.bytes < 4) {
            // A short event still clears what the last one found.
            CpiEventData full = streamedEvent(kEIDBusSourceSelect, bus->getDID(), {0, 12, 0, 1});
            {
                StdoutCapture out;
                nextFieldSwitching(false);
                mRegistry.processEventMessage(&full);
            }
            EXPECT_TRUE(bus->feedsMappedOutput());
            mRegistry.processEventMessage(&event);
            EXPECT_FALSE(bus->feedsMappedOutput());
        }
        bus.reset();
    }
}

TEST_F(BusTest, OtherEventsAndTheirLines) {
    auto bus = makeBus(false);
    // The text is compared whole, so an empty one means the bus must stay silent. That covers the
    // accepted mode 4, a machine select of one byte and the unknown event 99.
    struct Case {
        uint16_t event;
        std::vector<uint8_t> data;
        const char* text;
    } const cases[] = {
        {kEIDClearWorkingBuffer, {}, "Bus: Invalid data pointer from CpiEventData!\n"},
        {kEIDClearWorkingBuffer, {2}, "Bus: Invalid Clear Work Buffer mode!\n"},
        {kEIDClearWorkingBuffer, {4}, ""},
        {kEIDBusMachineSelect, {5}, ""},
        {99, {1, 2, 3, 4}, ""},
    };
    for (const Case& c : cases) {
        CpiEventData event = streamedEvent(c.event, bus->getDID(), c.data);
        StdoutCapture out;
        mRegistry.processEventMessage(&event);
        EXPECT_EQ(out.text(), c.text) << c.event;
    }
    EXPECT_TRUE(mRoot->mActions.empty()) << "a machine select needs two bytes";
    // Machine select: little-endian; 0 asks for the source last sent to
    // machine control.
    CpiEventData select = streamedEvent(kEIDBusMachineSelect, bus->getDID(), {143, 0});
    // The bytes {143, 0} read as 143 + 0 * 256, low byte first, the reverse of the source select
    // event.
    bus->enjoyEvent(&select);
    EXPECT_EQ(mRoot->mActions, (std::vector<int16_t>{23})) << "143 is an internal machine";
    EXPECT_EQ(mRoot->mSelected, 143u);
    // With 141 noted as last sent, a select of 0 must pick 141 and not 0.
    gMachineControlSource = 141;
    CpiEventData last = streamedEvent(kEIDBusMachineSelect, bus->getDID(), {0, 0});
    bus->enjoyEvent(&last);
    EXPECT_EQ(mRoot->mSelected, 141u);
    gMachineControlSource = 0;
    // Addressed to another bus: ignored.
    CpiEventData other = streamedEvent(kEIDBusSourceSelect, auxBusDID(4), {0, 12, 2, 1});
    // Given to the bus directly, so that its own address check is what refuses it. The same bytes
    // under its own ID would put 12 on the front at once.
    bus->enjoyEvent(&other);
    EXPECT_EQ(bus->getFrontSource(), 240);
}

TEST_F(BusTest, Messages) {
    auto bus = makeBus(false);
    // Needed for the check on the front source below: in another field the set would be queued and
    // the side would still read 240.
    nextFieldSwitching(true);
    CPISetData set = sourceSet(kPIDBusSourceFront, bus->getDID(), 12);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    EXPECT_EQ(bus->processMsg(msg), kIOCSuccess);
    EXPECT_EQ(mOwner.mSets, 1) << "the registry hands it to the owner";
    EXPECT_EQ(bus->getFrontSource(), 12);
    // The set pointer is still in the message, yet it fails: the data type decides whether the set
    // is used.
    msg.mDataType = kMsgDataNone;
    EXPECT_EQ(bus->processMsg(msg), kIOCFail);

    CFrameMsg lookup;
    lookup.mOpType = kIOCOpTypeGetParamObject;
    lookup.mPID = kPIDBusOnAir;
    lookup.mTargetDID = bus->getDID();
    EXPECT_EQ(bus->processMsg(lookup), kIOCSuccess);
    // The found parameter comes back inside the message; the return value only tells success from
    // failure, as the lookup of kPIDPreview shows.
    EXPECT_NE(lookup.mResultParam, nullptr);
    lookup.mPID = kPIDPreview;
    EXPECT_EQ(bus->processMsg(lookup), kIOCFail);

    CFrameMsg suite;
    suite.mOpType = kIOCOpTypeSuiteAssignment;
    suite.mArg[0] = 5;
    StdoutCapture out;
    // An unusable suite is told on the output, not by the answer, which is 0. The bus keeps the
    // alias tables it had.
    EXPECT_EQ(bus->processMsg(suite), 0u);
    EXPECT_EQ(out.text(), "ERR: CXptBus::setSourceAliasSuite suiteID= 5\n");
    EXPECT_EQ(bus->getNearSource(), 12) << "still mapped through suite 0's tables";

    CFrameMsg other;
    other.mOpType = kIOCOpTypeNVSave;
    StdoutCapture unsupported;
    // An operation the bus doesn't know has an answer of its own, distinct from the kIOCFail of a
    // known operation that went wrong.
    EXPECT_EQ(bus->processMsg(other), kIOCOpTypeNotSupported);
    EXPECT_EQ(unsupported.text(), "ERROR: CFrFeatureBus::processMsg() called with un-supported optype.\n");
}

}  // namespace
