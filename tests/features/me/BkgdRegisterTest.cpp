// E-MEM of the crosspoint buses and the backgrounds: the guarded recalls
// of a bus, the background's recall forecast and pending recalls, and the
// register XML, header and text of both.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emem/EMemLevel.h"
#include "emem/EMemPage.h"
#include "emem/EMemSublevel.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "tests/support/SourceAliasEdit.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/me/ModeRecallSupport.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/emem/PathGroupXml.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

// Logical 207 is M/E 2's first output: a loop for a background of M/E 2
// (M/E index 1); 201 is M/E 1's. Logical 150 and 240 are both physical 136.
constexpr uint16_t kMETwoOutput = 207;
constexpr uint16_t kMEOneOutput = 201;
const CEMemReg kReg5{5, 0}, kReg6{6, 0}, kReg7{7, 0}, kReg12{12, 0};

// A request made with one argument targets register 0. The forecast compares the front of the
// source register with that of the target, so tests that check the forecast pass both.
CEMemRecallRequest recallOf(const CEMemReg& from, const CEMemReg& to = CEMemReg{0, 0}) {
    CEMemRecallRequest request;
    request.mSource = from;
    request.mTarget = to;
    return request;
}

// The attach request names no register, hence the two gEMemRegNone. It only hands over the page
// store that register values live in and, if one is given, the sublevel. Both stay owned by the
// caller and must outlive the object they are attached to.
CEMemLearnRequest attachTo(CEMemPageStore& pages, CEMemSublevel* sublevel = nullptr) {
    CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
    attach.mStoreArg.mStore = &pages;
    attach.mSublevel = sublevel;
    return attach;
}

using TestSublevel = ActiveLevelSublevel;

// ---- the bus ----

class BusRegTest : public BusFixture {
protected:
    // The default M/E index 1 is what makes kMETwoOutput a loop for the bus; a bus made on index 0
    // refuses kMEOneOutput instead. For an aux bus both numbers are ignored. The attach comes last
    // because store() needs the page store, and the buses of one test share mPages and mOwner.
    std::unique_ptr<CFrFeatureBus> make(bool bkgd, uint32_t me = 1, uint32_t b = 0) {
        StdoutCapture out;
        std::unique_ptr<CFrFeatureBus> bus;
        if (bkgd)
            bus = std::make_unique<CFrFeatureBkgdBus>(bkgdBusDID(me, b), CFrameID(), nullptr, mRegistry, &mOwner, 0);
        else
            bus = std::make_unique<CFrFeatureBus>(auxBusDID(), CFrameID(), mRegistry, &mOwner, 0);
        bus->learnRegister(attachTo(mPages));
        return bus;
    }
    // Writes the register only; the current sources stay as they are until a recall or a swap.
    void store(CFrFeatureBus& bus, const CEMemReg& reg, uint16_t front, uint16_t back) {
        bus.getFrontSourceParam().setRegisterValue(reg, front);
        bus.getBackSourceParam().setRegisterValue(reg, back);
    }
    CEMemPageStore mPages;
    ForwardingOwner mOwner;
};

// Both recalls: the gates, a refused side put back while the other is
// still recalled, and machine control only on a physical front change.
TEST_F(BusRegTest, RecallTable) {
    // A case gives the state before the recall and what must hold after it. The aux row expects no
    // machine control although its front moves from 240 to 207, so the action depends on the kind
    // of bus as well as on the physical change.
    struct Case {
        const char* name;
        bool bkgd, held, overridden;
        uint16_t front, back;  // stored in register 5; current 240/240
        uint16_t nowFront, nowBack;
        bool machineControl;
    } const cases[] = {
        {"plain", true, false, false, 12, 40, 12, 40, true},
        {"held", true, true, false, 12, 40, 240, 240, false},
        {"overridden", true, false, true, 12, 40, 240, 240, false},
        {"front closes a loop", true, false, false, kMETwoOutput, 40, 240, 40, false},
        {"back closes a loop", true, false, false, 12, kMETwoOutput, 12, 240, true},
        {"no physical change", true, false, false, 150, 40, 150, 40, false},
        {"aux bus: no checks", false, false, false, kMETwoOutput, 40, kMETwoOutput, 40, false},
    };
    // Logical 150 shows black, as 240 does.
    testsupport::setSourceAlias(profile()->getSourceAliases(), 150, 136);
    // Recall by request and recall by register must pass the same gates, so each row runs through
    // both with one set of expectations.
    for (bool event : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (event ? " (event)" : " (register)"));
            // A new bus per case brings the current sources back to 240/240, which the expected
            // values of the refused sides rely on.
            std::unique_ptr<CFrFeatureBus> bus = make(c.bkgd);
            store(*bus, kReg5, c.front, c.back);
            bus->setBusHeld(c.held);
            bus->setXptOverride(c.overridden);
            // The root is shared by all cases, so actions left from an earlier case would count as
            // machine control of this one.
            mRoot->mActions.clear();
            StdoutCapture out;
            if (event)
                bus->recallFromRequest(recallOf(kReg5));
            else
                bus->recallRegister(kReg5);
            EXPECT_EQ(bus->getFrontSource(), c.nowFront);
            EXPECT_EQ(bus->getBackSource(), c.nowBack);
            EXPECT_EQ(!mRoot->mActions.empty(), c.machineControl);
            // The capture was declared after the bus and would end first. Destroying the bus here
            // keeps the output of its teardown captured too.
            bus.reset();
        }
    }
}

TEST_F(BusRegTest, SwapsCopiesAndTheWorkingBuffer) {
    std::unique_ptr<CFrFeatureBus> bus = make(true);
    store(*bus, gEMemRegUserDefault, 12, 40);
    // A held bus exchanges with the user default; an overridden one not.
    bus->setBusHeld(true);
    // Current 240/240 and default 12/40 change places: the bus now shows 12/40 and the default
    // holds 240/240. Hold, which stops a recall, does not stop this swap.
    bus->swapCurrentWithUserDefault();
    EXPECT_EQ(bus->getFrontSource(), 12);
    EXPECT_EQ(bus->getBackSourceParam().registerValue(gEMemRegUserDefault), 240);
    bus->setBusHeld(false);
    bus->setXptOverride(true);
    bus->swapCurrentWithUserDefault();
    EXPECT_EQ(bus->getFrontSource(), 12);
    bus->setXptOverride(false);
    // A swapped-in loop is put back.
    store(*bus, gEMemRegUserDefault, kMETwoOutput, 30);
    // The sides are judged one by one, as in a recall: front 207 is a loop on M/E index 1 and goes
    // back to 12, while back 30 is accepted.
    bus->swapCurrentWithUserDefault();
    EXPECT_EQ(bus->getFrontSource(), 12);
    EXPECT_EQ(bus->getBackSource(), 30);

    store(*bus, kReg5, 14, 41);
    // The first argument is the source and the second the destination, so register 6 becomes
    // 14/41.
    bus->copyRegister(kReg5, kReg6);
    EXPECT_EQ(bus->getFrontSourceParam().registerValue(kReg6), 14);
    // Exchanges two stored registers and leaves the current sources alone: the default takes 14/41
    // from register 6, and the bus still shows 12/30 at the end of the test.
    bus->swapWithUserDefault(kReg6);
    EXPECT_EQ(bus->getBackSourceParam().registerValue(gEMemRegUserDefault), 41);
    // No working buffer mode from 0 to 9 may change what the bus shows.
    for (int mode = 0; mode <= 9; ++mode) bus->workingBuffer(mode);
    EXPECT_EQ(bus->getFrontSource(), 12);
    EXPECT_EQ(bus->getBackSource(), 30);
}

// The slave of a link follows a register recall of an allowed side, in
// mode 1: not while an effect runs on the slave's own level.
CPISetData followRules(const CBusLinking&, const CPISetData& set, int) { return set; }

TEST_F(BusRegTest, ARegisterRecallIsHandedToTheLinkedBus) {
    startSystem();
    // The rules are a static of CBusLinking, so they outlast this test unless they are taken out
    // again at its end. followRules returns the set unchanged, so what reaches the slave depends
    // on the bus code and not on a rule.
    CBusLinking::setLinkRules(&followRules);
    // Both buses are on M/E index 0, which makes 201 the refused source here and lets 12, 14 and
    // 40 to 42 through.
    std::unique_ptr<CFrFeatureBus> master = make(true, 0, 0), slave = make(true, 0, 1);
    // The link is set up in two parts: the configuration names bus 53 as the slave of link 52, and
    // setSlave() below supplies the object itself.
    profile()->getBusLinkingConfig().getBusLink(52)->getSlaveBusParam().set(int16_t(53));
    {
        StdoutCapture out;
        ASSERT_TRUE(master->getLinkPolicy().busLinkSuiteAssign(52));
    }
    master->getLinkPolicy().setSlave(slave.get());
    nextFieldSwitching(true);
    StdoutCapture out;

    store(*master, kReg5, 12, 40);
    master->recallFromRequest(recallOf(kReg5));
    EXPECT_EQ(slave->getFrontSource(), 240) << "a running effect is not linked";
    // Register 6 has not been written yet and reads as the default 240, so this recall takes the
    // master off 12/40 before register 5 is recalled by the path that is linked.
    master->recallRegister(kReg6);
    master->recallRegister(kReg5);
    EXPECT_EQ(slave->getFrontSource(), 12);
    EXPECT_EQ(slave->getBackSource(), 40);

    // M/E 1's own output is refused on M/E 1: that side is not handed on.
    store(*master, kReg6, kMEOneOutput, 41);
    master->recallRegister(kReg6);
    EXPECT_EQ(master->getFrontSource(), 12);
    EXPECT_EQ(slave->getFrontSource(), 12);
    EXPECT_EQ(slave->getBackSource(), 41);

    ObjMap registry;
    RecordingOwner owner;
    TestSublevel sublevel(registry, owner);
    CEMemPageStore pages;
    // Attaching again gives the slave a level of its own that the test can make busy. The master
    // has no part in that level, so its own recall goes through while the slave stays behind.
    slave->learnRegister(attachTo(pages, &sublevel));
    EXPECT_EQ(slave->getSublevel(), &sublevel);
    sublevel.level().setBusy(true);
    store(*master, kReg7, 14, 42);
    master->recallRegister(kReg7);
    EXPECT_EQ(master->getFrontSource(), 14);
    EXPECT_EQ(slave->getFrontSource(), 12) << "the slave's level is busy";
    sublevel.level().setBusy(false);
    // Going through register 5 takes the master from 14 back to 12, so the second recall of
    // register 7 is a new change to hand on. The recall missed while the level was busy is not
    // made up by itself.
    master->recallRegister(kReg5);
    EXPECT_EQ(slave->getFrontSource(), 12);
    master->recallRegister(kReg7);
    EXPECT_EQ(slave->getFrontSource(), 14);
    CBusLinking::setLinkRules(nullptr);
    // The slave points to the sublevel and the page store declared after it, which would be
    // destroyed before it at the end of the scope. Both buses therefore have to go here.
    master.reset();
    slave.reset();
}

TEST_F(BusRegTest, RegisterXmlAndText) {
    std::unique_ptr<CFrFeatureBus> bus = make(true);
    store(*bus, kReg5, 12, 240);
    {
        teregtest::Document doc;
        // While this object lives, register XML is written from and read into register 5.
        teregtest::TargetRegister target(5);
        bus->writeRegisterXml(doc.element());
        // The back source is missing from the text because 240 is the default, and defaults are
        // not written.
        EXPECT_EQ(doc.text(), "<TE>\n<RegParam name=\"BusSourceFront\" datatype=\"UInt16\">12</RegParam>\n</TE>\n");
        // Other values are put in first so that the read shows both effects: front 30 becomes 12
        // from the node, and back 31 becomes the default instead of staying.
        store(*bus, kReg5, 30, 31);
        bus->readRegisterXml(doc.element());
        EXPECT_EQ(bus->getFrontSourceParam().registerValue(kReg5), 12);
        EXPECT_EQ(bus->getBackSourceParam().registerValue(kReg5), 240) << "missing: the default";
        // Out of range and not a number: the default.
        doc.element().node().remove_children();
        doc.append("<RegParam name=\"BusSourceFront\" datatype=\"UInt16\">999</RegParam>"
                   "<RegParam name=\"BusSourceBack\" datatype=\"UInt16\">x</RegParam>");
        StdoutCapture out;
        bus->readRegisterXml(doc.element());
        EXPECT_EQ(bus->getFrontSourceParam().registerValue(kReg5), 240);
        EXPECT_EQ(bus->getBackSourceParam().registerValue(kReg5), 240);
    }
    EXPECT_EQ(bus->getRegName(), "Bus");
    EXPECT_EQ(bus->getSecondText(), "4000001");

    // The text form works on the current sources here, not on a stored register.
    teregtest::LiveStream live;
    bus->getFrontSourceParam().set(12);
    bus->getBackSourceParam().set(40);
    std::ostringstream text;
    bus->writeText(text);
    EXPECT_EQ(text.str(), "12\t40\n");
    // Returns whether the line was accepted. Any white space separates the numbers and the newline
    // may be missing, as "7 8" shows; a value that is no number, or an empty line, gives false.
    const auto read = [&](const char* in) {
        std::istringstream stream(in);
        return bus->readText(stream);
    };
    EXPECT_TRUE(read("7 8"));
    EXPECT_EQ(bus->getFrontSource(), 7);
    EXPECT_EQ(bus->getBackSource(), 8);
    EXPECT_FALSE(read("9\tx\n"));
    EXPECT_FALSE(read(""));
    StdoutCapture out;
    // Numbers outside the range must not reach the bus as they are. Only the limits 1 to 250 are
    // checked, not which source takes their place.
    read("0\t999\n");
    for (uint16_t side : {bus->getFrontSource(), bus->getBackSource()}) {
        EXPECT_GE(side, 1);
        EXPECT_LE(side, 250);
    }
}

// ---- the background ----

class BkgdRegTest : public BusFixture {
protected:
    BkgdRegTest() { build(); }
    ~BkgdRegTest() override { mBkgd.reset(); }
    // The old background goes before the new one is made, because both use the same registry and
    // may have the same identifier. The page store and the sublevel are kept, so marks set on the
    // sublevel carry over from one build to the next. The sublevel pointer and its enable flag are
    // set directly so that tests can vary them.
    void build(uint32_t b = 0) {
        mBkgd.reset();
        StdoutCapture out;
        mBkgd = std::make_unique<CFrFeatureBkgd>(nullptr, bkgdBusDID(1, b), CFrameID(), nullptr, &mRegistry);
        mBkgd->learnRegister(attachTo(mPages, &mSublevel));
        mBkgd->mSublevel = &mSublevel;
        mBkgd->mSublevelEnabled = true;
    }
    CFrFeatureBus& bus() { return mBkgd->getBus(); }
    void storeFront(const CEMemReg& reg, uint16_t front) { bus().getFrontSourceParam().setRegisterValue(reg, front); }
    // The current gain, not a stored one; it tells whether the colour corrector has followed a
    // recall.
    float liveRed() { return mBkgd->getColorCorrector().getParams().gain(kRGBRed).get(); }

    // The order matters: the sublevel is built from the registry and the owner above it, and the
    // background, declared last, is destroyed before everything it points to.
    ObjMap mSublevelRegistry;
    RecordingOwner mOwner;
    TestSublevel mSublevel{mSublevelRegistry, mOwner};
    CEMemPageStore mPages;
    std::unique_ptr<CFrFeatureBkgd> mBkgd;
};

// Register fronts: 5 and 7 hold 10, 6 holds 20; the current front is 10.
TEST_F(BkgdRegTest, ForecastTable) {
    // One request of a sequence: dissolve, ended and skip are passed as mTransition, mCut2 and
    // mLeave.
    struct Recall {
        CEMemReg from, to;
        bool dissolve, ended, skip;
    };
    // The flags are those left after the last recall. For "5 then 6", source and target are both
    // register 6, so the front is the same (20 and 20), but it differs from the 10 of register 5
    // recalled before. For an ended dissolve the target counts: register 6 with 20 changes the
    // front at the end, register 7 with 10 does not.
    struct Case {
        const char* name;
        std::vector<Recall> recalls;
        bool differs, same, differsFromLast, changed, changesAtEnd, sameAtEnd;
        uint16_t last;
    } const cases[] = {
        {"5 once", {{kReg5, kReg6, false, false, false}}, true, false, false, false, false, false, 5},
        {"5 twice", {{kReg5, kReg5, false, false, false}, {kReg5, kReg5, false, false, false}},
         false, true, false, false, false, false, 5},
        {"5 then 6", {{kReg5, kReg5, false, false, false}, {kReg6, kReg6, false, false, false}},
         false, true, true, true, false, false, 6},
        {"5 then 7", {{kReg5, kReg5, false, false, false}, {kReg7, kReg7, false, false, false}},
         false, true, false, true, false, false, 7},
        {"ended dissolve to the current front", {{kReg5, kReg7, true, true, false}},
         false, false, false, false, false, true, kRegNone},
        {"ended dissolve to another front", {{kReg5, kReg6, true, true, false}},
         false, false, false, false, true, false, kRegNone},
        {"a running dissolve changes nothing", {{kReg5, kReg6, false, false, false}, {kReg6, kReg7, true, false, false}},
         true, false, false, false, false, false, 5},
        {"skip values", {{kReg5, kReg5, false, false, false}, {kReg6, kReg6, false, false, false},
                          {kReg7, kReg7, false, false, true}},
         false, false, false, false, false, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        storeFront(kReg5, 10);
        storeFront(kReg6, 20);
        storeFront(kReg7, 10);
        bus().getFrontSourceParam().set(10);
        for (const Recall& r : c.recalls) {
            CEMemRecallRequest request = recallOf(r.from, r.to);
            request.mTransition = r.dissolve;
            request.mCut2 = r.ended;
            request.mLeave = r.skip;
            // Plays no part in the forecast; it is set to show below that the pending recall keeps
            // the options of the request.
            request.mOptionD = true;
            mBkgd->recallFromRequest(request);
        }
        EXPECT_EQ(mBkgd->mFrontDiffers, c.differs);
        EXPECT_EQ(mBkgd->mFrontSame, c.same);
        EXPECT_EQ(mBkgd->mFrontDiffersFromLast, c.differsFromLast);
        EXPECT_EQ(mBkgd->mRegisterChanged, c.changed);
        EXPECT_EQ(mBkgd->mFrontChangesAtEnd, c.changesAtEnd);
        EXPECT_EQ(mBkgd->mFrontSameAtEnd, c.sameAtEnd);
        EXPECT_EQ(mBkgd->mLastRecallRegister.mRegister, c.last);
        // The pending recall takes the newest request even where the last recalled register stays
        // behind, as with a running dissolve (pending 6, last 5) or skipped values (pending 7,
        // last 6).
        EXPECT_EQ(mBkgd->mPendingRecall.mSource.mRegister, c.recalls.back().from.mRegister);
        EXPECT_TRUE(mBkgd->mPendingRecall.mOptionD);
        EXPECT_EQ(bus().getFrontSource(), 10) << "the bus waits for applyPendingRecall";
    }
}

// A source hold keeps the effects send out of a recall and the pending
// recall out of the bus; the colour corrector still follows.
TEST_F(BkgdRegTest, PendingRecallAndTheSourceHold) {
    storeFront(kReg5, 12);
    mBkgd->getColorCorrector().getParams().gain(kRGBRed).setRegisterValue(kReg5, 1.5f);
    mBkgd->getSourceHold().setRegisterValue(kReg5, true);
    mBkgd->recallFromRequest(recallOf(kReg5));
    EXPECT_TRUE(mBkgd->getSourceHold().get());
    EXPECT_FLOAT_EQ(liveRed(), 1.5f);
    mBkgd->applyPendingRecall();
    EXPECT_EQ(bus().getFrontSource(), 240);

    mBkgd->getSourceHold().set(false);
    // With the hold gone, only the level can stop the recall now. The flags are set by hand to
    // show that a refused apply still clears the forecast.
    mSublevel.enable(false);
    mBkgd->mFrontDiffers = mBkgd->mRegisterChanged = true;
    mBkgd->applyPendingRecall();
    EXPECT_EQ(bus().getFrontSource(), 240) << "the level is not enabled";
    EXPECT_FALSE(mBkgd->checkRecallEnabled());
    EXPECT_FALSE(mBkgd->mFrontDiffers);
    EXPECT_FALSE(mBkgd->mRegisterChanged);

    mSublevel.enable(true);
    EXPECT_TRUE(mBkgd->checkRecallEnabled());
    // The refused attempts did not use up the request: register 5 is still pending, and its front
    // 12 arrives once neither hold nor level is in the way.
    mBkgd->applyPendingRecall();
    EXPECT_EQ(bus().getFrontSource(), 12);
    mBkgd->mSublevel = nullptr;
    EXPECT_FALSE(mBkgd->checkRecallEnabled());
}

TEST_F(BkgdRegTest, RegisterRecallCapturesAndWaitsLearnFollowsTheRegister) {
    storeFront(kReg5, 12);
    mBkgd->getColorCorrector().getParams().gain(kRGBRed).set(1.25f);
    mBkgd->recallRegister(kReg5);
    // Colour memories are kept by physical source, so the gain set while 240 was showing is found
    // under 136. Capturing after the recall would save the 1.0 that register 5 brings.
    EXPECT_FLOAT_EQ(mBkgd->getColorState(136).mRedGain, 1.25f) << "captured before the recall";
    EXPECT_TRUE(mBkgd->getVideoProc().mMemChanged);
    EXPECT_FLOAT_EQ(liveRed(), 1.0f);
    EXPECT_EQ(mBkgd->mPendingRegister.mRegister, 5);
    EXPECT_EQ(mBkgd->mLastRecallRegister.mRegister, 5);
    EXPECT_EQ(bus().getFrontSource(), 240);

    // Learning stores what the bus shows, which is still 240 because the recall of register 5 has
    // not been applied. It also makes 6 the last register, which a load from a file does not.
    mBkgd->learnRegister(CEMemLearnRequest::learn(kReg6, false));
    EXPECT_EQ(mBkgd->mLastRecallRegister.mRegister, 6);
    EXPECT_EQ(bus().getFrontSourceParam().registerValue(kReg6), 240) << "the bus learnt";
    mBkgd->learnRegister(CEMemLearnRequest(CEMemLearnRequest::kLoaded, kReg7, false, gEMemRegNone));
    EXPECT_EQ(mBkgd->mLastRecallRegister.mRegister, 6) << "a file load";

    // The split-assign content is the M/E's: it goes to both parameters.
    mBkgd->getSplitAssign().setRegisterValue(kReg5, 1);
    mBkgd->getSplitLayeredAssign().setRegisterValue(kReg5, 1);
    mBkgd->splitAssignOps().recallRegister(kReg5);
    EXPECT_EQ(mBkgd->getSplitAssign().get(), 1);
    EXPECT_EQ(mBkgd->getSplitLayeredAssign().get(), 1);
}

// Hold, enable flag and filled mark must all allow an ordinary register. The scratch register
// skips these checks: its row has every one against it and still brings 30.
TEST_F(BkgdRegTest, ApplyPendingRegisterTable) {
    struct Case {
        const char* name;
        CEMemReg pending;
        bool hold, enabled, filled, sublevel;
        uint16_t front;
    } const cases[] = {
        {"recalled", kReg5, false, true, true, true, 12},
        {"held", kReg5, true, true, true, true, 240},
        {"sublevel disabled", kReg5, false, false, true, true, 240},
        {"empty register", kReg5, false, true, false, true, 240},
        {"scratch under hold, disabled", gEMemRegScratch, true, false, false, true, 30},
        {"none", gEMemRegNone, false, true, true, true, 240},
        {"no sublevel", kReg5, false, true, true, false, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        storeFront(kReg5, 12);
        storeFront(gEMemRegScratch, 30);
        if (c.filled) mSublevel.markFilled(kReg5);
        mBkgd->recallRegister(c.pending);
        // The conditions change after recallRegister() because they are judged when the pending
        // register is applied, not when it is recalled.
        mBkgd->getSourceHold().set(c.hold);
        mBkgd->mSublevelEnabled = c.enabled;
        if (!c.sublevel) mBkgd->mSublevel = nullptr;
        mBkgd->getColorCorrector().getParams().gain(kRGBRed).set(1.5f);
        StdoutCapture out;
        mBkgd->applyPendingRegister();
        EXPECT_EQ(bus().getFrontSource(), c.front);
        // The memories index the near source, without capture or apply.
        const uint16_t index = c.front == 240 ? 136 : c.front;
        // Both memories follow the physical source even when nothing was recalled: a bus still at
        // 240 gives 136, while 12 and 30 stand for themselves. The gain of 1.5 set above must
        // survive, as only the index moves.
        EXPECT_EQ(mBkgd->getColorCorrector().mStateIndex, index);
        EXPECT_EQ(mBkgd->getVideoProc().mMemSource, index);
        EXPECT_FLOAT_EQ(liveRed(), 1.5f);
        // The sublevel outlives the build, so a mark left here would make the "empty register"
        // case find a filled one.
        mSublevel.markEmpty(kReg5);
    }
}

TEST_F(BkgdRegTest, ABadRecalledNearSourceIndexesSourceOne) {
    storeFront(kReg5, 0);
    mSublevel.markFilled(kReg5);
    mBkgd->recallRegister(kReg5);
    StdoutCapture out;
    mBkgd->applyPendingRegister();
    // The text has to be at the very start of the output. The capture begins after
    // recallRegister(), so the message comes from the apply.
    EXPECT_EQ(out.text().find("Bus has bad Near source 0\nCFrFeatureBus: Device"), 0u) << out.text();
    EXPECT_EQ(mBkgd->getColorCorrector().mStateIndex, 1);
}

TEST_F(BkgdRegTest, RegisterXmlGoldenAndRoundTrip) {
    const std::string id = eMemObjIdText(mBkgd->getDID());
    const std::string pathGroup = eMemObjIdText(mBkgd->getPathGroup().getDID());
    const std::string videoPathGroup = eMemObjIdText(mBkgd->getVideoProc().getPathGroup()->getDID());
    {
        teregtest::Document doc;
        teregtest::TargetRegister target(12);
        mBkgd->writeRegisterXml(doc.element());
        std::string channels;
        for (int n = 0; n < CFrFEffectsSend::kNumExtDpm; ++n) {
            channels += "<ExtDpm ID=\"" + eMemObjIdText(mBkgd->getEffectsSend().getExtDpm(n).getDID()) +
                        "\" nType=\"obj\" />\n";
        }
        // With everything at its default only the structure is written. The bus, effects send,
        // video processor and colour corrector carry the background's own identifier, while the
        // channels and path groups have theirs.
        EXPECT_EQ(doc.text(), "<TE>\n<Bus ID=\"" + id + "\" nType=\"obj\" />\n<EffectSend ID=\"" + id +
                                  "\" nType=\"obj\">\n" + channels + "</EffectSend>\n<VidProc ID=\"" + id +
                                  "\" nType=\"obj\">\n" + defaultPathGroupXml(videoPathGroup) + "</VidProc>\n<RgbColorCorrect ID=\"" + id +
                                  "\" nType=\"obj\" />\n" + defaultPathGroupXml(pathGroup) + "</TE>\n");
    }
    mBkgd->getSourceHold().setRegisterValue(kReg12, true);
    storeFront(kReg12, 12);
    mBkgd->getColorCorrector().getParams().gain(kRGBRed).setRegisterValue(kReg12, 1.5f);
    mBkgd->getPathGroup().getPathType()->setRegisterValue(kReg12, 1);
    teregtest::Document doc;
    teregtest::TargetRegister target(12);
    mBkgd->writeRegisterXml(doc.element());
    const std::string text = doc.text();
    // A hold that is set is written ahead of the bus; at its default, as above, it is left out.
    EXPECT_EQ(text.find("<TE>\n<RegParam name=\"SourceHold\" datatype=\"Bool\">true</RegParam>\n<Bus"), 0u) << text;

    build(1);
    mBkgd->getSourceHold().setRegisterValue(kReg12, true);
    mBkgd->getSourceHold().setRegisterValue(kReg6, true);
    {
        // The inner target redirects the read to register 6 for this block only; after it,
        // register 12 is the target again.
        teregtest::TargetRegister target6(6);
        mBkgd->readRegisterXml(CNVXmlNodeRef());
        EXPECT_FALSE(mBkgd->getSourceHold().registerValue(kReg6)) << "no node: the default";
    }
    // Another background's identifier: the objects are not found, but the
    // source hold is read.
    mBkgd->readRegisterXml(doc.element());
    EXPECT_TRUE(mBkgd->getSourceHold().registerValue(kReg12));
    EXPECT_EQ(bus().getFrontSourceParam().registerValue(kReg12), 240);

    build(0);
    // With the identifier matching again, the same document reaches the bus, the colour corrector
    // and the path group as well as the hold.
    mBkgd->readRegisterXml(doc.element());
    EXPECT_TRUE(mBkgd->getSourceHold().registerValue(kReg12));
    EXPECT_EQ(bus().getFrontSourceParam().registerValue(kReg12), 12);
    EXPECT_FLOAT_EQ(mBkgd->getColorCorrector().getParams().gain(kRGBRed).registerValue(kReg12), 1.5f);
    EXPECT_EQ(mBkgd->getPathGroup().getPathType()->registerValue(kReg12), 1);
}

// Loading the register that is pending: nothing stays pending, so no
// later applyPendingRegister recalls register 0 into the bus.
TEST_F(BkgdRegTest, LoadingThePendingRegisterLeavesNothingPending) {
    // Register 0 is filled with a front found nowhere else, so a stray recall of it would show as
    // 77 instead of 240.
    storeFront(CEMemReg{0, 0}, 77);
    mSublevel.markFilled(CEMemReg{0, 0});
    mSublevel.markFilled(kReg12);
    mBkgd->recallFromRequest(recallOf(kReg5));
    // Two different registers in a row set mRegisterChanged, giving the load below something to
    // clear.
    mBkgd->recallFromRequest(recallOf(kReg6));
    ASSERT_TRUE(mBkgd->mRegisterChanged);
    mBkgd->recallRegister(kReg12);
    teregtest::Document doc;
    teregtest::TargetRegister target(12);
    mBkgd->readRegisterXml(doc.element());
    EXPECT_EQ(mBkgd->mLastRecallRegister.mRegister, 0);
    EXPECT_TRUE(mBkgd->mPendingRegister.isNone());
    EXPECT_FALSE(mBkgd->mRegisterChanged);
    mBkgd->applyPendingRegister();
    EXPECT_EQ(bus().getFrontSource(), 240);

    // Another register's load keeps both.
    mBkgd->recallRegister(kReg12);
    // Now the load goes to register 13 while 12 is pending, so the pending recall has to survive
    // it.
    teregtest::TargetRegister other(13);
    mBkgd->readRegisterXml(doc.element());
    EXPECT_EQ(mBkgd->mPendingRegister.mRegister, 12);
}

TEST_F(BkgdRegTest, RegisterHeader) {
    mBkgd->getSplitAssign().setRegisterValue(kReg5, 1);
    teregtest::Document doc;
    {
        teregtest::TargetRegister target(5);
        mBkgd->saveRegisterHeader(doc.element());
    }
    const std::string golden = "<TE>\n<Background ID=\"" + mBkgd->getIdText() +
                               "\" nType=\"obj\">\n<RegHdr name=\"MESplitAssign\" datatype=\"State\">1</RegHdr>\n"
                               "</Background>\n</TE>\n";
    EXPECT_EQ(doc.text(), golden);
    {
        teregtest::TargetRegister target(6);
        // Any mode but 1 stands for a pass that is not the register pass. Loading from no node
        // would otherwise put the default 0 into register 6, so the 1 that remains shows that the
        // load did nothing.
        gRegisterTarget.mMode = 2;
        mBkgd->getSplitAssign().setRegisterValue(kReg6, 1);
        mBkgd->saveRegisterHeader(doc.element());
        mBkgd->loadRegisterHeader(CNVXmlNodeRef());
        gRegisterTarget.mMode = 1;
        EXPECT_EQ(mBkgd->getSplitAssign().registerValue(kReg6), 1) << "outside the register pass: nothing";
        EXPECT_EQ(doc.text(), golden);
    }

    build();
    // The document has no entry for this parameter, so the 1 set here must give way to the default
    // instead of surviving the load.
    mBkgd->getSplitLayeredAssign().setRegisterValue(kReg5, 1);
    teregtest::TargetRegister target(5);
    mBkgd->loadRegisterHeader(doc.element());
    EXPECT_EQ(mBkgd->getSplitAssign().registerValue(kReg5), 1);
    EXPECT_EQ(mBkgd->getSplitLayeredAssign().registerValue(kReg5), 0) << "missing: the default";
    doc.element().node().remove_children();
    mBkgd->loadRegisterHeader(doc.element());
    EXPECT_EQ(mBkgd->getSplitAssign().registerValue(kReg5), 0) << "no section: the default";
}

}  // namespace
