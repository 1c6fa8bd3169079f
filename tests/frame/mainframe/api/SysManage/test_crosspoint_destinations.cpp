// The 144 crosspoint destinations: what decides each one and on which side,
// the mapped outputs' origins, the lookups of the published table and the
// M/E presence check.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "config/AuxBus.h"
#include "config/DveDevice.h"
#include "config/MappedOutput.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePreviewBus.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "tests/support/FakeMeBoardPort.h"
#include "tests/support/TestSupport.h"

namespace {

class CrosspointDestinationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
        mConfig = mRoot->getSystemConfig();
        ASSERT_NE(mConfig, nullptr);
    }
    void TearDown() override { initDestinationTable(nullptr, nullptr); }

    CXptBus* source(uint32_t n) { return mConfig->getSource(n); }
    CXptBus* aux(int suite, int n) { return mRoot->getAuxBusSuiteGroup(suite)->getAuxBus(int16_t(n)); }
    CXptBus* stillStoreBus(int pair) { return mRoot->getChannelPair(pair - 1)->getStillStoreBus(); }
    CXptBus* keyer(int me, int k) { return mRoot->getME(int16_t(me))->getKeyer(k); }
    CXptBus* bkgd(int me, int b) { return &mRoot->getME(int16_t(me))->getBkgd(b)->getBus(); }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSystemConfig* mConfig = nullptr;
};

TEST_F(CrosspointDestinationsTest, EveryDestinationHasItsObjectAndSide) {
    struct Expect {
        CXptBus* object;
        bool sideB;
    };
    Expect expected[145] = {};
    // The factory outputs: M/E outputs through suite 1's remapping (225 is
    // M/E 4's group), aux buses on side A, the preview, the image-store
    // outputs in A/B pairs.
    for (int i = 0; i < 6; ++i) {
        expected[1 + i] = {source(115 + i), false};
        expected[13 + i] = {source(97 + i), false};
        expected[25 + i] = {source(103 + i), false};
        expected[37 + i] = {source(109 + i), false};
        expected[31 + i] = {aux(0, 7 + i), false};
        expected[43 + i] = {aux(0, 13 + i), false};
        expected[49 + i] = {stillStoreBus(1 + i / 2), i % 2 == 1};
    }
    const int auxOf[] = {0, 0, 1, 1, 2, 2};
    for (int i = 0; i < 6; ++i) expected[7 + i] = {aux(0, auxOf[i]), false};
    const int auxOf19[] = {3, 3, 4, 5, 6};
    for (int i = 0; i < 5; ++i) expected[19 + i] = {aux(0, auxOf19[i]), false};
    expected[24] = {mRoot->getSuiteState(0)->getPreviewBus(), false};
    for (int m = 0; m < 4; ++m) {
        for (int k = 0; k < 6; ++k) {
            expected[55 + 16 * m + 2 * k] = {keyer(m, k), false};
            expected[56 + 16 * m + 2 * k] = {keyer(m, k), true};
        }
        for (int b = 0; b < 4; ++b) expected[67 + 16 * m + b] = {bkgd(m, b), false};
    }
    for (int k = 0; k < 6; ++k) {
        expected[119 + 2 * k] = {keyer(4, k), false};
        expected[120 + 2 * k] = {keyer(4, k), true};
    }
    for (int b = 0; b < 4; ++b) expected[131 + b] = {bkgd(4, b), false};
    for (int k = 0; k < 4; ++k) {
        expected[135 + 2 * k] = {keyer(10, k), false};
        expected[136 + 2 * k] = {keyer(10, k), true};
    }
    expected[143] = expected[144] = {source(136), false};
    for (uint16_t d = 1; d <= 144; ++d) {
        EXPECT_EQ(mRoot->getDestinationObject(d), expected[d].object) << d;
        EXPECT_EQ(mRoot->isSideB(d), expected[d].sideB) << d;
    }
    for (uint16_t d : {uint16_t(0), uint16_t(145), uint16_t(65535)}) {
        EXPECT_EQ(mRoot->getDestinationObject(d), source(136)) << d;
        EXPECT_FALSE(mRoot->isSideB(d)) << d;
    }
}

TEST_F(CrosspointDestinationsTest, MappedOutputOrigins) {
    CMappedOutput* out = mConfig->getMappedOutput(7);
    // A still-store aux value names its bus whatever the suite.
    out->setOutputAuxBus(47);
    out->setOutputOriginSuite(1);
    EXPECT_EQ(mRoot->getDestinationObject(7), stillStoreBus(2));
    // An aux bus of the origin suite, side B when not side A.
    out->setOutputAuxBus(20);
    out->setOutputIsSideA(false);
    EXPECT_EQ(mRoot->getDestinationObject(7), aux(1, 20));
    EXPECT_TRUE(mRoot->isSideB(7));
    // Fed through a DVE channel that no suite holds: no source.
    CAuxBus* bus = mConfig->getAuxBus(20);
    bus->getOutputTypeParam().set(1);
    bus->getChannelParam().set(1);
    mConfig->getPeripheralSetup().getDveDevice(0)->getSerialPortNumParam().set(2);
    EXPECT_EQ(mRoot->getDestinationObject(7), source(136));
    // An aux bus pair takes its side-A-of-pair flag (false for output 8).
    CMappedOutput* pair = mConfig->getMappedOutput(8);
    pair->setOutputOrigin(CMappedOutput::kOutputAuxBusPair);
    pair->setOutputAuxBusPair(4);
    EXPECT_EQ(mRoot->getDestinationObject(8), aux(0, 4));
    EXPECT_TRUE(mRoot->isSideB(8));
    // A source through its origin suite's remapping; suite 2 shows none.
    CMappedOutput* program = mConfig->getMappedOutput(13);
    program->setOutputOriginSuite(1);
    EXPECT_EQ(mRoot->getDestinationObject(13), source(136));
    program->setOutputOriginSuite(0);
    program->setOutputSource(12);
    EXPECT_EQ(mRoot->getDestinationObject(13), source(12));
    // An origin outside 0 to 3 is never held: the parameter wraps it.
    program->setOutputOrigin(9);
    EXPECT_GE(program->getOutputOrigin(), 0);
    EXPECT_LE(program->getOutputOrigin(), 3);
    EXPECT_FALSE(mRoot->isSideB(13));
}

TEST_F(CrosspointDestinationsTest, AKeyersDestinationsShowItsBusGroupsSelectedPair) {
    CFrFeatureKeyerBusGrp& bus = mRoot->getME(0)->getKeyer(0)->getBusGrp();
    EXPECT_EQ(bus.getXptSuite(), 0) << "bound to suite 0 when the keyer is built";
    bus.getFillFrontParam().set(12);
    bus.getCutFrontParam().set(20);
    bus.getFillBackParam().set(30);
    initDestinationTable(mRoot.get(), mConfig);
    const uint16_t fill = uint16_t(bus.remapSource(12)), cut = uint16_t(bus.remapSource(20));
    ASSERT_NE(fill, 0);
    ASSERT_NE(fill, cut);
    EXPECT_EQ(getDestinationTallySource(55), fill);
    EXPECT_EQ(getDestinationTallySource(56), cut);
    EXPECT_EQ(getDestinationSource(55), mConfig->getSource(fill)->getVideoInput(mConfig));
    bus.getBackSelectedParam().set(true);
    initDestinationTable(mRoot.get(), mConfig);
    EXPECT_EQ(getDestinationTallySource(55), bus.remapSource(30));
}

TEST_F(CrosspointDestinationsTest, LookupsReadThePublishedTableByItsSide) {
    // Before any set-up every destination shows source 136.
    EXPECT_EQ(getDestinationSource(55), 99);
    EXPECT_EQ(getDestinationTallySource(55), 136);

    mConfig->getSource(136)->setKeyInputAndType(55, 1);
    mConfig->getSource(97)->setKeyInputAndType(77, 1);
    initDestinationTable(mRoot.get(), mConfig);
    EXPECT_EQ(getDestinationSource(55), 99) << "keyer 1's fill: source 136's video input";
    EXPECT_EQ(getDestinationSource(56), 55) << "keyer 1's key: source 136's key input";
    EXPECT_EQ(getDestinationSource(13), 109) << "source 97's video input";
    EXPECT_EQ(getDestinationTallySource(13), 97);
    EXPECT_EQ(getDestinationTallySource(56), 136);
    EXPECT_EQ(getDestinationTallySource(24), 119) << "the preview: logical 229 of suite 1";
    EXPECT_EQ(getDestinationSource(24), 131);
    for (uint16_t d : {uint16_t(0), uint16_t(145), uint16_t(65535)}) {
        EXPECT_EQ(getDestinationSource(d), 99);
        EXPECT_EQ(getDestinationTallySource(d), 136);
    }

    // A routing change reaches the lookups with the next set-up only.
    mRoot->forceWBSource(0, 0, 1);
    EXPECT_EQ(getDestinationTallySource(13), 97);
    initDestinationTable(mRoot.get(), mConfig);
    EXPECT_EQ(getDestinationTallySource(13), 103);
    EXPECT_EQ(getDestinationSource(13), 115);
}

// A pass answers every destination as its object does by its side, keyers
// included (a pass asks a keyer's bus group directly), whichever input the
// keyer's mode and its cut source's key type make the key side show.
TEST_F(CrosspointDestinationsTest, APassAnswersAsEachDestinationsObject) {
    for (uint32_t n : {12u, 20u, 31u}) mConfig->getSource(n)->setKeyInputAndType(uint16_t(40 + n), n == 20 ? 2 : 1);
    for (int16_t me : {int16_t(0), int16_t(3), int16_t(10)}) {
        CFrFeatureKeyerBusGrp& bus = mRoot->getME(me)->getKeyer(1)->getBusGrp();
        bus.getFillFrontParam().set(12);
        bus.getCutFrontParam().set(me == 3 ? 31 : 20);
    }
    mRoot->getME(3)->getKeyer(1)->getModeParam().set(3);
    for (int b = 0; b < 2; ++b) {
        CFrFeatureBkgdBus& bus = mRoot->getME(0)->getBkgd(b)->getBus();
        bus.selectFrontSource(12, false, false);
        bus.selectBackSource(12, false, false);
    }
    initDestinationTable(mRoot.get(), mConfig);
    const auto expected = [&](uint16_t d) {
        CXptBus* object = mRoot->getDestinationObject(d);
        if (object == nullptr) return getDestinationSource(0);
        return mRoot->isSideB(d) ? object->getKeyInput(mConfig) : object->getVideoInput(mConfig);
    };
    const CDestinationTablePass pass;
    for (uint16_t d = 1; d <= kNumCrosspointDestinations; ++d) {
        EXPECT_EQ(pass.getSource(d), expected(d)) << d;
        EXPECT_EQ(getDestinationSource(d), expected(d)) << d;
    }
    // Side A and side B of M/E 1's, M/E 4's and the external DPM's keyer 2
    // show different inputs.
    for (uint16_t a : {uint16_t(57), uint16_t(105), uint16_t(137)}) EXPECT_NE(pass.getSource(a), pass.getSource(a + 1)) << a;
    EXPECT_EQ(pass.getSource(57), mConfig->getSource(12)->getVideoInput(mConfig));
    EXPECT_EQ(pass.getSource(67), pass.getSource(57)) << "M/E 1's background A on source 12";
    for (uint16_t d : {uint16_t(0), uint16_t(145)}) EXPECT_EQ(pass.getSource(d), 99);
}

// Another thread rebuilds the table over and over, built and empty in
// turn: every pass a reader takes shows one of the two whole, never the
// built table's destination 13 with the empty table's 24.
TEST_F(CrosspointDestinationsTest, APassNeverMixesTwoTablesWhileAnotherThreadRebuilds) {
    std::atomic<bool> stop{false};
    std::thread rebuilder([&] {
        for (int i = 0; !stop.load(); ++i) {
            initDestinationTable(i % 2 ? nullptr : mRoot.get(), mConfig);
            for (int k = 0; k < 20; ++k) std::this_thread::yield();  // readers get a window
        }
    });
    int built = 0, empty = 0, mixed = 0;
    for (int pass = 0; pass < 5000; ++pass) {
        const CDestinationTablePass table;
        const uint16_t first = table.getTallySource(13);
        for (int i = 0; i < 50; ++i) std::this_thread::yield();  // a long walk
        const uint16_t last = table.getTallySource(24);
        if (first == 97 && last == 119) ++built;
        else if (first == 136 && last == 136) ++empty;
        else ++mixed;
    }
    stop.store(true);
    rebuilder.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(built + empty, 0);
}

// The HAL calculation builds the table at its set-up, rebuilds it after a
// routing change only and hides absent M/Es; it empties the table when it
// goes.
TEST_F(CrosspointDestinationsTest, TheHalCalculationReadsTheTableEachField) {
    {
        HalCalc calc(mRoot.get(), nullptr);
        EXPECT_EQ(getDestinationTallySource(13), 97);
        calc.doField();
        EXPECT_EQ(calc.getCrosspoint(13), 99) << "M/E 1 is not present";
        mRoot->getME(0)->setPresent(true);
        calc.doField();
        EXPECT_EQ(calc.getCrosspoint(13), 109);
        EXPECT_EQ(calc.getCrosspoint(143), 0);
        mRoot->forceWBSource(0, 0, 1);  // no routing-changed flag: the table stays
        calc.doField();
        EXPECT_EQ(calc.getCrosspoint(13), 109);
        mRoot->markRoutingChanged();
        mRoot->getME(1)->setPresent(true);
        calc.doField();
        EXPECT_EQ(calc.getCrosspoint(13), 115);
        EXPECT_FALSE(mRoot->takeRoutingChanged());
    }
    EXPECT_EQ(getDestinationTallySource(13), 136);
}

// The field routine writes the routing image and the source selects: an
// absent M/E's output shows internal source 99 from the next field, and the
// reference and analyzer outputs follow the system options.
TEST_F(CrosspointDestinationsTest, TheFieldRoutineRoutesTheCrosspoint) {
    FakeMeBoardPort boards;
    HalCalc calc(mRoot.get(), nullptr);
    // Destination 13: board 1's Aux image of inputs 1-6, input 0; physical
    // output 82.
    const auto routing = [&] { return boards.window(CXptMapper::kRoutingService, 0); };
    const auto select = [&] { return boards.window(18, 1)[21]; };
    calc.doField();
    EXPECT_EQ(select(), 1);
    EXPECT_EQ(routing()[82], 132);
    mRoot->getME(0)->setPresent(true);
    calc.doField();
    EXPECT_EQ(select(), 0);
    EXPECT_EQ(routing()[82], CXptMapper::physicalInput(109));
    mRoot->getME(0)->setPresent(false);
    calc.doField();
    EXPECT_EQ(select(), 1);

    CSystemOptions& options = mConfig->getSystemOptions();
    EXPECT_EQ(routing()[142], CXptMapper::physicalInput(1));
    EXPECT_TRUE(options.setReferenceInputNumber(96));
    EXPECT_TRUE(options.setAnalyzerSourceInputNumber(3));
    EXPECT_FALSE(options.setAnalyzerSourceInputNumber(97));
    EXPECT_FALSE(options.setReferenceInputNumber(0));
    calc.doField();
    EXPECT_EQ(routing()[142], CXptMapper::physicalInput(96));
    EXPECT_EQ(routing()[136], CXptMapper::physicalInput(3));
}

TEST_F(CrosspointDestinationsTest, CheckMESourceHidesAbsentMEs) {
    struct Case {
        uint16_t input;
        int16_t me;  // the owner, -1 none
    } const cases[] = {
        {108, -1}, {109, 0}, {110, 0}, {114, 0}, {115, 1}, {120, 1}, {121, 2}, {126, 2},
        {127, 3},  {132, 3}, {133, -1}, {139, -1}, {140, 10}, {147, 10}, {148, -1}, {0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(mRoot->checkMESource(c.input), c.me < 0 ? c.input : 99) << c.input;
    for (int16_t me : {int16_t(0), int16_t(1), int16_t(2), int16_t(3), int16_t(10)}) mRoot->getME(me)->setPresent(true);
    for (const Case& c : cases) EXPECT_EQ(mRoot->checkMESource(c.input), c.input) << c.input;
    mRoot->getME(0)->setPresent(false);
    EXPECT_EQ(mRoot->checkMESource(110), 99);
}

TEST_F(CrosspointDestinationsTest, KeyerAndBackgroundIndexesAreChecked) {
    CFrFeatureME* me = mRoot->getME(2);
    EXPECT_EQ(mRoot->getKeyer(me, 5), me->getKeyer(5));
    EXPECT_EQ(mRoot->getBkgd(me, 3), me->getBkgd(3));
    testsupport::StdoutCapture out;
    EXPECT_EQ(mRoot->getKeyer(me, 6), me->getKeyer(0));
    EXPECT_EQ(mRoot->getBkgd(me, -1), me->getBkgd(0));
    EXPECT_EQ(mRoot->getKeyer(nullptr, 0), nullptr);
    EXPECT_EQ(out.text(),
              "CFrFeatureME::CFrFeatureKeyer called with illegal argument 6\n"
              "CFrFeatureME::CFrFeatureBkgd called with illegal argument -1\n");
}

}  // namespace
