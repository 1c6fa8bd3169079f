// The M/E background: source selection with the re-entry rules and the
// source memories, the step search, events and messages, and the
// background inside the resource manager's M/Es.
#include "features/me/FrFeatureBkgd.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/PIEventData.h"
#include "suite/SourceAliases.h"
#include "tests/support/SourceAliasEdit.h"
#include "tests/features/me/BusTestSupport.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

// Logical 207 is M/E 2's first output: a loop for a background of M/E 2
// (M/E index 1). Logical 201 is M/E 1's.
constexpr uint16_t kOwnOutput = 207;
constexpr uint16_t kMEOneOutput = 201;

// A record that differs from the default in red alone. The enable flag is set as well, so that a
// reset can be seen in the flag and not just in the gain.
RgbColorCorrectState redGain(float gain) {
    RgbColorCorrectState state;
    state.mRedGain = gain;
    state.mRedHWEnable = true;
    return state;
}

// Works on a background built on its own, without a parent M/E, using the fixture's registry and
// listener. build() makes it, prepare() gives it known memories, and set() sends a source as a
// panel would while choosing whether the next field switches.
class BkgdTest : public BusFixture {
protected:
    // With kNoProfile the suite's rule is switched on but no suite is assigned, so a refusal there
    // does not depend on a profile. The other two assign suite 0 with the rule on or off.
    enum Enforce { kOn, kOff, kNoProfile };

    void build(Enforce enforce = kNoProfile) {
        // The background goes before its registry, because its destructor takes its parameters out
        // of the map. The map is then destroyed and rebuilt in place, which empties it while its
        // address stays the same.
        mBkgd.reset();
        mRegistry.~ObjMap();
        new (&mRegistry) ObjMap();
        StdoutCapture out;
        mBkgd = std::make_unique<CFrFeatureBkgd>(nullptr, bkgdBusDID(1, 0), CFrameID(), &mListener, &mRegistry);
        // The rule is set before the suite is assigned, so the background meets its final value
        // from the start.
        profile()->getEnforceReentryRules().set(enforce != kOff);
        if (enforce != kNoProfile) mBkgd->suiteAssign(0);
    }
    // Answers what setAbs answers. With switching false the set is put off and waits in the
    // delayed queue, which shows as an answer of 0 with an unchanged bus.
    uint16_t set(uint16_t pid, uint16_t source, bool switching = true) {
        CPISetData data = sourceSet(pid, mBkgd->getDID(), source);
        StdoutCapture out;
        nextFieldSwitching(switching);
        return mBkgd->setAbs(&data);
    }
    float liveRed() { return mBkgd->getColorCorrector().getParams().gain(kRGBRed).get(); }
    // Both numbers are M/E indexes from 0: count(0, 1) tells how often M/E 1 feeds M/E 2.
    int16_t count(int feeder, int fed) { return mRoot->getFeedCountTable().getCount(feeder, fed); }
    // Live source 10 with red gain 1.5; source 20's record has 0.5. No
    // listener is told, so the status flags are still clear.
    void prepare() {
        ASSERT_EQ(set(kPIDBusSourceFront, 10), 0);
        ASSERT_TRUE(mBkgd->loadColorSourceMemory(20, redGain(0.5f)));
        // Source 10 is loaded last on purpose. Loading a record can move the live processor to
        // that source, as the video memory shows in SourcesBringTheirMemoriesBack, and the cases
        // below expect to start at index 10 with a gain of 1.5.
        ASSERT_TRUE(mBkgd->loadColorSourceMemory(10, redGain(1.5f)));
        ASSERT_FALSE(mBkgd->getUncalibratedParam().get());
        // Selecting source 10 may already have reached machine control, so the list is emptied
        // before the step under test.
        mRoot->mActions.clear();
    }

    SpyListener mListener;
    std::unique_ptr<CFrFeatureBkgd> mBkgd;
};

TEST_F(BkgdTest, BuiltWithItsParametersInTheRegistry) {
    build();
    const uint32_t did = mBkgd->getDID().getIDValue();
    EXPECT_EQ(mRegistry.find(kPIDSourceHold, did, 0), static_cast<CAppObj*>(&mBkgd->getSourceHold()));
    EXPECT_EQ(mRegistry.find(kPIDIsBusUncalibrated, did, 0), static_cast<CAppObj*>(&mBkgd->getUncalibratedParam()));
    // The front source is registered to the background itself and not to its bus, so a set that
    // arrives by the registry passes the background's re-entry rules and memories first.
    EXPECT_EQ(mRegistry.find(kPIDBusSourceFront, did, 0), static_cast<CAppObj*>(mBkgd.get())) << "the background";
    EXPECT_TRUE(mBkgd->getPathGroup().getPathHold()->get());
    // Both live processors start at index 136, before any source has been set.
    EXPECT_EQ(mBkgd->getColorCorrector().mStateIndex, 136);
    EXPECT_EQ(mBkgd->getVideoProc().mMemSource, 136);
    EXPECT_EQ(mBkgd->getName(), std::string("CFrFeatureBkgd"));
    // A and B feed the primary partition, U1 and U2 the second; steps wrap.
    for (uint32_t b : {0u, 1u, 2u, 3u}) {
        ObjMap registry;
        StdoutCapture out;
        CFrFeatureBkgd bkgd(nullptr, bkgdBusDID(1, b), CFrameID(), nullptr, &registry);
        EXPECT_EQ(bkgd.getSplitAssign().get(), b >= 2 ? 1 : 0);
        EXPECT_EQ(bkgd.getSplitLayeredAssign().get(), b >= 2 ? 1 : 0);
        CPISetData step(kPIDMESplitAssign, bkgd.getDID().getIDValue(), kSetCmdRel, true);
        step.setInt16(1);
        // The split assignment has the two values 0 and 1. A step of 1 takes A and B from 0 to 1,
        // and U1 and U2 from 1 round to 0.
        bkgd.getSplitAssign().setRel(&step);
        EXPECT_EQ(bkgd.getSplitAssign().get(), b >= 2 ? 0 : 1);
    }
    mBkgd.reset();
    // Destruction has to remove the parameters again, or the registry would keep pointers to a
    // dead object.
    EXPECT_EQ(mRegistry.find(kPIDSourceHold, did, 0), nullptr);
    EXPECT_EQ(mRegistry.find(kPIDMESplitLayeredAssign, did, 0), nullptr);
}

// Switching field x value x enforcement x back selected: the answer, the
// sides, the memories, whether the status flags were recomputed and
// whether machine control heard of it.
TEST_F(BkgdTest, SetAbsTable) {
    // One row per situation. An answer of 1 means a source outside 1 to 250, and 7 a refused loop.
    // "changed" says that the flags were recomputed, which happens even for the same source again
    // and for a refused loop, but not for a bad source or a set that was put off.
    struct Case {
        bool switching;
        uint16_t value;
        Enforce enforce;
        bool back;
        uint16_t result, front;
        float live, record10;  // live red gain; red gain in source 10's record
        uint16_t liveIndex;
        bool changed, machineControl;
    } const cases[] = {
        {false, 20, kOn, false, 0, 10, 1.5f, 1.5f, 10, false, false},
        {true, 0, kOn, false, 1, 10, 1.5f, 1.5f, 10, false, false},
        {true, 251, kOn, false, 1, 10, 1.5f, 1.5f, 10, false, false},
        {true, 10, kOn, false, 0, 10, 1.5f, 1.5f, 10, true, false},
        {true, 20, kOn, false, 0, 20, 0.5f, 1.5f, 20, true, true},
        {true, 20, kOff, false, 0, 20, 0.5f, 1.5f, 20, true, true},
        {true, 20, kNoProfile, false, 0, 20, 0.5f, 1.5f, 20, true, true},
        {true, kOwnOutput, kOn, false, 7, 10, 1.5f, 1.5f, 10, true, false},
        {true, kOwnOutput, kNoProfile, false, 7, 10, 1.5f, 1.5f, 10, true, false},
        {true, kOwnOutput, kOff, false, 0, kOwnOutput, 1.0f, 1.5f, kOwnOutput, true, true},
        // The back side (30) is the near source: the memories follow it.
        {true, 20, kOn, true, 0, 20, 1.0f, 1.5f, 30, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "switching " << c.switching << " value " << c.value << " enforce "
                                        << c.enforce << " back " << c.back);
        // Each row gets a fresh background, so no memory or flag carries over from the row before.
        build(c.enforce);
        prepare();
        if (c.back) {
            // The back source is written straight to the parameter, so no rule is asked and no
            // memory moves before the set under test.
            mBkgd->getBus().getBackSourceParam().set(30);
            mBkgd->getBus().setBackSourceSelected(true);
        }
        const size_t queuedBefore = queued();
        EXPECT_EQ(set(kPIDBusSourceFront, c.value, c.switching), c.result);
        EXPECT_EQ(mBkgd->getBus().getFrontSource(), c.front);
        // The queue belongs to the root and outlives the rows, hence the difference. Only a set on
        // a field that does not switch adds an entry.
        EXPECT_EQ(queued() - queuedBefore, c.switching ? 0u : 1u);
        EXPECT_FLOAT_EQ(liveRed(), c.live);
        // Leaving source 10 stores the live gain of 1.5 in its record. Going to 20 then brings 0.5
        // from that source's record into the live corrector.
        EXPECT_FLOAT_EQ(mBkgd->getColorState(10).mRedGain, c.record10);
        EXPECT_FLOAT_EQ(mBkgd->getColorState(20).mRedGain, 0.5f) << "never overwritten";
        EXPECT_EQ(mBkgd->getColorCorrector().mStateIndex, c.liveIndex);
        EXPECT_EQ(mBkgd->getVideoProc().mMemSource, c.liveIndex);
        // A recompute alone does not raise the flag; a correction must be left as well. In the
        // last row the flags are recomputed, but source 30's record holds the default gain of 1.0,
        // so the flag stays clear.
        EXPECT_EQ(mBkgd->getUncalibratedParam().get(), c.changed && c.live != 1.0f);
        EXPECT_EQ(!mRoot->mActions.empty(), c.machineControl);
        // Left out for sets that were put off or had a bad source. After a refused loop the last
        // front source must still be 10.
        if (c.switching && c.result != 1) {
            EXPECT_EQ(mBkgd->getBus().getLastFrontSource(), c.front);
        }
    }
    mBkgd.reset();
}

TEST_F(BkgdTest, TheBackSideStoresWithoutMachineControl) {
    build(kOn);
    prepare();
    EXPECT_EQ(set(kPIDBusSourceBack, 30), 0);
    EXPECT_EQ(mBkgd->getBus().getBackSource(), 30);
    EXPECT_EQ(mBkgd->getBus().getLastBackSource(), 30);
    EXPECT_TRUE(mRoot->mActions.empty());
    EXPECT_EQ(mBkgd->getColorCorrector().mStateIndex, 10) << "the front is the near source";
    // The loop rule covers the back side too, and a refusal leaves the earlier back source of 30
    // in place.
    EXPECT_EQ(set(kPIDBusSourceBack, kOwnOutput), 7);
    EXPECT_EQ(mBkgd->getBus().getBackSource(), 30);
    mBkgd.reset();
}

// Looking for the next allowed source must leave the feed counts alone; they move when a source is
// stored. Otherwise each step would count its change twice, once in the search and once at the
// store.
TEST_F(BkgdTest, StepSourceSearchesWithoutCounting) {
    build(kOn);
    // Logical 11 stands for M/E 2's own output; logical 2 for M/E 1's.
    testsupport::setSourceAlias(profile()->getSourceAliases(), 11, 103);
    testsupport::setSourceAlias(profile()->getSourceAliases(), 2, 97);
    // 10 + 1 gives 11, which stands for the background's own M/E, so the search goes on in the
    // same direction to 12.
    EXPECT_EQ(mBkgd->stepSource(10, 1, 1), 12) << "11 refused";
    // When the search runs out of 1 to 250 the starting source is returned: 1 - 1 = 0 gives 1
    // again, and 250 + 1 = 251 gives 250.
    EXPECT_EQ(mBkgd->stepSource(1, -1, 1), 1) << "nothing below 1";
    EXPECT_EQ(mBkgd->stepSource(250, 1, 1), 250);

    ASSERT_EQ(set(kPIDBusSourceFront, 2), 0);
    // Source 2 is an alias for M/E 1's output, so storing it adds M/E 1 as a feeder of M/E 2.
    EXPECT_EQ(count(0, 1), 1);
    // 2 - 3 leaves 1 to 250: neither asked nor counted.
    EXPECT_EQ(mBkgd->stepSource(2, -3, 1), 2);
    EXPECT_EQ(count(0, 1), 1);

    // A relative set counts its change once, at the store.
    CPISetData step(kPIDBusSourceFront, mBkgd->getDID().getIDValue(), kSetCmdRel, true);
    step.setUInt16(1);
    {
        StdoutCapture out;
        nextFieldSwitching(true);
        EXPECT_EQ(mBkgd->setRel(&step), 0);
    }
    EXPECT_EQ(mBkgd->getBus().getFrontSource(), 3);
    // Source 3 is not an M/E output, so moving away from 2 takes the count back to 0.
    EXPECT_EQ(count(0, 1), 0);
    // A step down travels in the unsigned field as 65535 and is taken as -1: 3 - 1 = 2.
    step.setUInt16(uint16_t(-1));
    {
        StdoutCapture out;
        nextFieldSwitching(true);
        mBkgd->setRel(&step);
    }
    EXPECT_EQ(mBkgd->getBus().getFrontSource(), 2);
    // Exactly 1: a search that counted as well would leave 2 here.
    EXPECT_EQ(count(0, 1), 1);
    mBkgd.reset();
}

TEST_F(BkgdTest, SourcesBringTheirMemoriesBack) {
    build(kOn);
    CFrameMsg dirty;
    dirty.mOpType = kIOCOpTypeNVDirtyQuery;
    EXPECT_EQ(mBkgd->processMsg(dirty), uint32_t(kIOCSuccess));
    // A new background has nothing to save. The answer comes back in the first argument, marked as
    // a boolean.
    EXPECT_EQ(dirty.mArg[0], 0u);
    EXPECT_EQ(dirty.mArgType, kMsgArgTypeBool);

    ASSERT_EQ(set(kPIDBusSourceFront, 5), 0);
    // The live gain changes without touching source 5's record; the switch to 9 is what stores
    // 1.25 there. Going back to 5 stores 0.75 for 9 in the same way and brings 1.25 back.
    mBkgd->getColorCorrector().getParams().gain(kRGBRed).set(1.25f);
    ASSERT_EQ(set(kPIDBusSourceFront, 9), 0);
    EXPECT_FLOAT_EQ(liveRed(), 1.0f) << "9's record";
    mBkgd->getColorCorrector().getParams().gain(kRGBRed).set(0.75f);
    ASSERT_EQ(set(kPIDBusSourceFront, 5), 0);
    EXPECT_FLOAT_EQ(liveRed(), 1.25f);
    EXPECT_FLOAT_EQ(mBkgd->getColorState(9).mRedGain, 0.75f);
    EXPECT_EQ(mBkgd->processMsg(dirty), uint32_t(kIOCSuccess));
    EXPECT_EQ(dirty.mArg[0], 1u);

    // Memories exist for sources 1 to 250. A load for 0 or 251 answers false.
    EXPECT_FALSE(mBkgd->loadColorSourceMemory(0, redGain(2.0f)));
    EXPECT_FALSE(mBkgd->loadColorSourceMemory(251, redGain(2.0f)));
    EXPECT_FALSE(mBkgd->loadVideoSourceMemory(0, VidProcState()));
    EXPECT_TRUE(mBkgd->loadVideoSourceMemory(7, VidProcState()));
    // The front source is still 5, yet the live video processor now belongs to 7: loading a record
    // moves it there.
    EXPECT_EQ(mBkgd->getVideoProc().mMemSource, 7);
    mBkgd.reset();
}

TEST_F(BkgdTest, ABadNearSourceIsReportedAndMemoriesUseSourceOne) {
    build(kOn);
    // setRaw places a 0 that the normal set would refuse with answer 1. The front is the near
    // source here, so the set of the back side meets the bad value when it looks for its memories.
    mBkgd->getBus().getFrontSourceParam().setRaw(0);
    CPISetData data = sourceSet(kPIDBusSourceBack, mBkgd->getDID(), 30);
    StdoutCapture out;
    nextFieldSwitching(true);
    EXPECT_EQ(mBkgd->setAbs(&data), 0);
    EXPECT_NE(out.text().find("Bus has bad Near source 0\n"), std::string::npos);
    EXPECT_NE(out.text().find("CFrFeatureBus: Device"), std::string::npos) << "the dump";
    // The set itself still succeeds. Source 0 has no record, so index 1 is used in its place.
    EXPECT_EQ(mBkgd->getColorCorrector().mStateIndex, 1);
    mBkgd.reset();
}

// Events and messages: the printed line and whether the status flags were
// recomputed afterwards.
TEST_F(BkgdTest, EventsAndMessages) {
    build(kOn);
    const CDeviceID did = mBkgd->getDID();
    // A row names the event, whether it carries this background's device, its data and the
    // expected effects. An event for another device does nothing, while one for the own device
    // recomputes the flags even if it is 99 without data; the two malformed clears print a line
    // and stop before that.
    struct Case {
        uint16_t id;
        bool own;
        std::vector<uint8_t> data;
        const char* text;
        bool changed;
    } const cases[] = {
        {16, true, {}, "VideoProc: Invalid data pointer from CpiEventData!\n", false},
        {16, true, {2}, "Bkgd: Invalid Clear Work Buffer mode!\n", false},
        {16, true, {4}, "", true},
        {16, false, {4}, "", false},
        {63, true, {0, 0}, "", true},
        {99, true, {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.id << " own " << c.own);
        // The flag is cleared by hand while a red gain of 1.5 is active, so it can turn true only
        // through a recompute.
        mBkgd->getUncalibratedParam().set(false);
        mBkgd->getColorCorrector().getParams().on(kRGBRed).set(true);
        mBkgd->getColorCorrector().getParams().gain(kRGBRed).set(1.5f);
        CpiEventData e = streamedEvent(c.id, c.own ? did : bkgdBusDID(2, 0), c.data);
        StdoutCapture out;
        mBkgd->enjoyEvent(&e);
        EXPECT_EQ(out.text(), c.text);
        // Mode 4 may clear the correction itself: the flag follows what is left.
        EXPECT_EQ(mBkgd->getUncalibratedParam().get(), c.changed && mBkgd->getColorCorrector().isAnyCorrectionOn());
    }
    // 1230 resets the corrector's red channel; the flags follow.
    CpiEventData reset = streamedEvent(1230, did, {1});
    mBkgd->enjoyEvent(&reset);
    // The gain falls from 1.5 to 1.0, and as no correction is left the recompute clears the flag.
    EXPECT_FLOAT_EQ(liveRed(), 1.0f);
    EXPECT_FALSE(mBkgd->getUncalibratedParam().get());

    CFrameMsg msg;
    msg.mOpType = 3;
    StdoutCapture out;
    EXPECT_EQ(mBkgd->processMsg(msg), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(out.text(), "ERROR: CFrFeatureBkgd::processMsg() called with un-supported optype.\n");
    for (uint32_t op : {12u, 13u, 14u, 15u}) {
        msg.mOpType = op;
        // A handler status of 5 is put in beforehand to show that the failing answer leaves the
        // field untouched.
        msg.mHandlerStatus = 5;
        EXPECT_EQ(mBkgd->processMsg(msg), uint32_t(kIOCFail)) << "no node";
        EXPECT_EQ(msg.mHandlerStatus, 5);
    }
    mBkgd.reset();
}

TEST_F(BkgdTest, SuiteReleaseChecksWithoutAProfile) {
    build(kNoProfile);
    ASSERT_EQ(set(kPIDBusSourceFront, kMEOneOutput), 0);
    // M/E 1's output on this background is one feed from index 0 to index 1, which gives the
    // release below something to take away.
    EXPECT_EQ(count(0, 1), 1);
    mBkgd->suiteRelease(0);
    EXPECT_EQ(count(0, 1), 0) << "the change to no source was checked and counted";
    EXPECT_EQ(mBkgd->getBus().getFrontSource(), kMEOneOutput) << "allowed: kept";
    EXPECT_EQ(mBkgd->getSuiteProfile(), nullptr);
    mBkgd.reset();
}

// ---- in the resource manager's M/Es ----

class FrFeatureBkgdInTheTree : public BusFixture {};

TEST_F(FrFeatureBkgdInTheTree, StreamedSetsReachTheBusAndTheTables) {
    CFrFeatureME* me = mRoot->getME(1);
    ASSERT_NE(me, nullptr);
    CFrFeatureBkgd* bkgd = me->getBkgd(0);
    ASSERT_NE(bkgd, nullptr);
    // Suite 0 is assigned by hand before the first set, as the background on its own also gets it
    // in build().
    bkgd->suiteAssign(0);
    // Turns the set into bytes and back, then hands it to the bus's registry, so the whole route
    // of a panel's set is covered and not just setAbs. The field is made to switch so that the set
    // acts at once and is not queued.
    auto streamed = [&](uint16_t source) {
        CPISetData out = sourceSet(kPIDBusSourceFront, bkgd->getDID(), source);
        uint8_t bytes[64];
        const uint32_t n = out.streamDataOut(bytes, sizeof bytes);
        CPISetData in;
        in.streamDataIn(bytes, n);
        StdoutCapture capture;
        nextFieldSwitching(true);
        return bkgd->getBus().getObjMap().processSetMessage(&in);
    };
    streamed(12);
    EXPECT_EQ(bkgd->getBus().getFrontSource(), 12);
    // 67 + 16 * 1 = 83 is this background's destination number, with the 1 standing for the M/E
    // index. The lookup must give the very bus that the background owns.
    CXptBus* destination = mRoot->getDestinationObject(uint16_t(67 + 16 * 1));
    EXPECT_EQ(destination, static_cast<CXptBus*>(&bkgd->getBus()));
    // The destination holds the source after remapping, so the logical 12 is remapped before the
    // comparison.
    EXPECT_EQ(destination->getVideoSource(), bkgd->getBus().remapSource(12));

    // M/E 2's background takes M/E 1's output: counted once, and a field's
    // recount of the backgrounds' buses agrees.
    streamed(kMEOneOutput);
    EXPECT_EQ(mRoot->getFeedCountTable().getCount(0, 1), 1);
    HalCalc calc(mRoot.get(), nullptr);
    calc.doField();
    // A recount that added to the table instead of rebuilding the same result would give 2.
    EXPECT_EQ(mRoot->getFeedCountTable().getCount(0, 1), 1);
    EXPECT_TRUE(mRoot->getFeedCountTable().verify(*ResourceMgr::instance(), false, false));
    // M/E 1 may no longer take M/E 2's output on its background.
    CFrFeatureBkgd* first = mRoot->getME(0)->getBkgd(0);
    CPISetData loop = sourceSet(kPIDBusSourceFront, first->getDID(), kOwnOutput);
    nextFieldSwitching(true);
    StdoutCapture out;
    // M/E 2 already shows M/E 1's output, so taking 207 here would close a ring over two M/Es. The
    // feed counts from the earlier set are what reveal it.
    EXPECT_EQ(first->setAbs(&loop), 7);

    // The M/E answers that its background shows the source.
    CFrameMsg inUse;
    inUse.mOpType = kIOCOpTypeOpActionCustom;
    inUse.mCustomAction = 5;
    // The question carries the bus's video source, not the logical number. The answer then
    // overwrites the same argument.
    inUse.mArg[0] = bkgd->getBus().getVideoSource();
    me->processMsg(inUse);
    EXPECT_EQ(inUse.mArg[0], 1u);
}


// ---- source-memory files and copy/swap ----

class BkgdMemoryTest : public BkgdTest {
protected:
    // Adds an empty document for the save and load messages to the background, which is built
    // without a profile.
    void SetUp() override {
        BkgdTest::SetUp();
        build();
        CNVXmlDoc::instance().newDocument("Config");
        mElement = CNVXmlDoc::instance().getRoot();
    }
    // The element is passed by pointer, so that null can stand for a message without a node.
    uint32_t send(uint32_t op, CNVXmlNodeRef* element) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mXmlElement = element;
        return mBkgd->processMsg(msg);
    }
    // Asking also clears the flag, so two calls in a row can differ. Ask once per step and keep
    // the order of the calls.
    bool dirty() {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVDirtyQuery;
        mBkgd->processMsg(msg);
        return msg.mArg[0] != 0;
    }
    // Custom action 1 (write) or 2 (read) with {source, mode, -, kind}.
    uint32_t copySwap(uint32_t action, std::iostream* stream, uint16_t kind, uint16_t source, uint16_t mode = 0) {
        // The arguments hold the source, the mode and the kind at places 0, 1 and 3. When a stream
        // is given, the reply must also name this background as the feature that answered.
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = action;
        msg.mCustomDataType = kMsgCustomTextStream;
        msg.mCustomData = stream;
        msg.mArg[0] = source;
        msg.mArg[1] = mode;
        msg.mArg[3] = kind;
        const uint32_t answer = mBkgd->processMsg(msg);
        if (stream) {
            EXPECT_EQ(msg.mReturnType, kMsgReturnFeature);
            EXPECT_EQ(msg.mReturnData, static_cast<CFrFeatureBase*>(mBkgd.get()));
        }
        return answer;
    }
    CNVXmlNodeRef mElement;
};

TEST_F(BkgdMemoryTest, SaveWritesFiveHundredRecordsAndLoadKeepsMissingOnes) {
    prepare();
    EXPECT_TRUE(dirty());
    // The question takes the change: it is reported once.
    EXPECT_FALSE(dirty());
    ASSERT_EQ(set(kPIDBusSourceFront, 20), 0);
    // Moving from 10 to 20 stores the live values in source 10's record, which is a change to be
    // saved.
    EXPECT_TRUE(dirty());
    EXPECT_EQ(send(kIOCOpTypeNVSave, &mElement), kIOCSuccess);
    // A save clears the flag in the same way as the question does.
    EXPECT_FALSE(dirty());
    pugi::xml_node section = mElement.node().child("Background");
    ASSERT_TRUE(section);
    EXPECT_EQ(std::string(section.attribute("ID").value()), mBkgd->getIdText());
    std::vector<std::string> seen;
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling())
        seen.push_back(std::string(n.name()) + " " + n.attribute("ID").value());
    // 250 sources with two records each. Source s starts at place 2 * (s - 1), the video record
    // before the colour one, so source 250 takes 498 and 499. The assertion guards the indexing
    // below.
    ASSERT_EQ(seen.size(), 500u);
    EXPECT_EQ(seen[0], "VidProcState 1");
    EXPECT_EQ(seen[1], "RgbColorCorrectState 1");
    EXPECT_EQ(seen[498], "VidProcState 250");
    EXPECT_EQ(seen[499], "RgbColorCorrectState 250");

    // Source 7's elements gone: its records stay; a load leaves nothing to save.
    section.remove_child(section.find_child_by_attribute("VidProcState", "ID", "7"));
    section.remove_child(section.find_child_by_attribute("RgbColorCorrectState", "ID", "7"));
    // Source 7 gets 0.7 after the save. As its elements are gone from the document, the load must
    // leave that value standing.
    ASSERT_TRUE(mBkgd->loadColorSourceMemory(7, redGain(0.7f)));
    ASSERT_TRUE(mBkgd->loadColorSourceMemory(10, redGain(1.5f)));
    EXPECT_EQ(send(kIOCOpTypeUserFileLoad, &mElement), kIOCSuccess);
    EXPECT_EQ(mBkgd->getColorState(7).mRedGain, 0.7f);
    // The two loads above changed records, but a file load counts as the new saved state.
    EXPECT_FALSE(dirty());

    // No node: nothing touched.
    EXPECT_EQ(send(kIOCOpTypeNVSave, nullptr), kIOCFail);
    EXPECT_EQ(send(kIOCOpTypeNVLoad, nullptr), kIOCFail);
    EXPECT_EQ(mBkgd->getColorState(7).mRedGain, 0.7f);
}

TEST_F(BkgdMemoryTest, CopySwapKindsAndDirtyFlags) {
    prepare();
    // Kind 7, mode 3: every colour record reset, the live one applied.
    {
        std::stringstream text;
        ASSERT_EQ(copySwap(1, &text, 7, 0), kIOCSuccess);
        // Saving clears the flag first, so a flag found set after the read must come from the
        // read.
        EXPECT_EQ(send(kIOCOpTypeNVSave, &mElement), kIOCSuccess);
        ASSERT_FALSE(dirty());
        std::stringstream again(text.str());
        ASSERT_EQ(copySwap(2, &again, 7, 0, 3), kIOCSuccess);
        // The text was written while source 20 held 0.5. Mode 3 gives 1.0, the default, so the
        // written value is not what ends up in the record.
        EXPECT_EQ(mBkgd->getColorState(20).mRedGain, 1.0f);
        EXPECT_FALSE(mBkgd->getColorState(10).mRedHWEnable);
        EXPECT_EQ(liveRed(), 1.0f);
        // The records changed since the last save.
        EXPECT_TRUE(dirty());
    }
    // A good write leaves the flags as they were.
    {
        EXPECT_EQ(send(kIOCOpTypeNVSave, &mElement), kIOCSuccess);
        std::stringstream text;
        ASSERT_EQ(copySwap(1, &text, 4, 20), kIOCSuccess);
        // Source 20 is not the live one, so its record can be written out without storing anything
        // first.
        EXPECT_FALSE(dirty());
        // The live source's write captures it; it is still to be saved.
        std::stringstream live;
        ASSERT_EQ(copySwap(1, &live, 4, 10), kIOCSuccess);
        EXPECT_TRUE(dirty()) << "still to be saved";
        std::stringstream five;
        ASSERT_EQ(copySwap(1, &five, 5, 20), kIOCSuccess);
        // Kind 5 holds one section pair per source, so its read reaches
        // all 250 records.
        size_t sections = 0;
        for (size_t at = five.str().find("SECTION"); at != std::string::npos; at = five.str().find("SECTION", at + 1))
            ++sections;
        // 250 pairs make 500, and one more "SECTION" stands outside the pairs.
        EXPECT_EQ(sections, 1u + 500u);
        std::stringstream back(five.str());
        EXPECT_EQ(copySwap(2, &back, 5, 20), kIOCSuccess);
        // A read that expected more or other sections than the write produced would leave the
        // stream failed.
        EXPECT_FALSE(back.fail());
    }
    // Sources outside 1 to 250 are no memories.
    for (uint16_t bad : {uint16_t(0), uint16_t(251), uint16_t(65535)}) {
        // The values lie just below the range, just above it, and at the top of the 16-bit type. A
        // write for them still succeeds but holds no record.
        for (uint16_t kind : {uint16_t(4), uint16_t(5), uint16_t(6)}) {
            std::stringstream text;
            ASSERT_EQ(copySwap(1, &text, kind, bad), kIOCSuccess);
            EXPECT_EQ(text.str().find("VidProcState"), std::string::npos) << bad << " " << kind;
        }
        // Source 20 gets a value other than the default, so a reset that strayed to it would be
        // seen.
        ASSERT_TRUE(mBkgd->loadColorSourceMemory(20, redGain(0.5f)));
        std::stringstream text;
        ASSERT_EQ(copySwap(1, &text, 7, 0), kIOCSuccess);
        std::stringstream reset(text.str());
        // The stream is well formed and asks for a reset, so the bad source is the reason that
        // nothing changes.
        EXPECT_EQ(copySwap(2, &reset, 4, bad, 3), kIOCSuccess);
        EXPECT_EQ(mBkgd->getColorState(20).mRedGain, 0.5f);
    }
    // Other kinds move nothing; no stream touches nothing.
    std::stringstream none;
    // An unknown kind is answered with success and an empty result, while a missing stream is a
    // failure.
    EXPECT_EQ(copySwap(1, &none, 9, 20), kIOCSuccess);
    EXPECT_EQ(none.str().find("VidProcState"), std::string::npos);
    EXPECT_EQ(copySwap(1, nullptr, 4, 20), kIOCFail);
}

TEST_F(BkgdMemoryTest, WholeStateMovesHoldAndSplitAssignNotMemories) {
    prepare();
    StdoutCapture quiet;
    mBkgd->getSourceHold().set(true);
    mBkgd->getSplitAssign().set(1);
    mBkgd->getSplitLayeredAssign().set(1);
    // The global stream context is kept and put back at the end, because the live flag set here
    // would otherwise affect later tests.
    CRegisterTarget saved = gRegStreamContext;
    gRegStreamContext.mLive = true;
    std::stringstream text;
    // Kind 22 is used for the save and 23 for the load below. The text must hold no source record
    // at all.
    copySwapSave(text, CopySwapItem{mBkgd.get(), 0, 22, 0, 0});
    EXPECT_EQ(text.str().find("VidProcState"), std::string::npos) << text.str();
    // All three values are turned to the opposite before the load, so each check afterwards
    // depends on the text.
    mBkgd->getSourceHold().set(false);
    mBkgd->getSplitAssign().set(0);
    mBkgd->getSplitLayeredAssign().set(0);
    ASSERT_TRUE(mBkgd->loadColorSourceMemory(20, redGain(0.25f)));
    std::stringstream back(text.str());
    copySwapLoad(back, CopySwapItem{mBkgd.get(), 0, 23, 0, 0});
    EXPECT_FALSE(back.fail());
    EXPECT_TRUE(mBkgd->getSourceHold().get());
    EXPECT_EQ(mBkgd->getSplitAssign().get(), 1);
    EXPECT_EQ(mBkgd->getSplitLayeredAssign().get(), 1);
    // Source 20 held 0.5 when the text was written and was changed to 0.25 afterwards. If the
    // memories travelled with the state, 0.5 would be back.
    EXPECT_EQ(mBkgd->getColorState(20).mRedGain, 0.25f);
    gRegStreamContext = saved;
}

}  // namespace
