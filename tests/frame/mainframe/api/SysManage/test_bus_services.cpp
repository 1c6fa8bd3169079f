// The facade's services for the crosspoint buses, answered by the tree.
#include <gtest/gtest.h>

#include <memory>

#include "config/AuxBus.h"
#include "config/DveDevice.h"
#include "config/MappedOutput.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/SuiteProfile.h"
#include "tests/support/TestSupport.h"

namespace {

// The fixture keeps a whole resource tree and the facade that answers from it. mDrive is declared
// before mRoot, so the temporary drive exists before the tree is built and outlives it.
class BusServices : public ::testing::Test {
protected:
    BusServices() {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        // The facade is fetched after the tree is constructed, because the tests expect its
        // answers to come from this mRoot.
        mFacade = ResourceMgr::instance();
    }
    ~BusServices() override {
        // The tree is reset by hand here so that whatever it prints while going down falls inside
        // the capture. Left to the member destructors, it would go down after the capture had
        // ended.
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    ResourceMgr* mFacade = nullptr;
};

TEST_F(BusServices, ReentryHoldAndLinkingSettings) {
    ASSERT_NE(mFacade, nullptr);
    EXPECT_TRUE(mFacade->checkReentrySource(0, 97, 97));
    EXPECT_TRUE(mFacade->checkReentrySource(0, 12, 103)) << "no M/E output feeds another yet";
    EXPECT_FALSE(mFacade->isSuiteHoldingInputs(1));
    EXPECT_FALSE(mFacade->doesBusHoldInhibitLinking(0));
    mRoot->getSuiteProfile(0)->getDoesBusHoldInhibitBusLinking().set(true);
    EXPECT_TRUE(mFacade->doesBusHoldInhibitLinking(0));
    EXPECT_TRUE(mFacade->doesBusHoldInhibitLinking(7)) << "another suite reads suite 0's";
    // Suite 1 has a profile of its own, so the change to suite 0's setting does not reach it. The
    // fallback to suite 0 shown for suite 7 is for numbers without a profile.
    EXPECT_FALSE(mFacade->doesBusHoldInhibitLinking(1));
    EXPECT_TRUE(mRoot->getSuiteProfile(1)->getEnforceReentryRules().get());
}

TEST_F(BusServices, AuxBusOnAMappedOutputBySuiteAndSide) {
    CSystemConfig* config = mRoot->getSystemConfig();
    // Nothing shows aux bus 40 of suite 1 until output 9 does, on side B.
    for (uint32_t n = 1; n <= CMappedOutput::kNumOutputs; ++n) {
        const CMappedOutput* mapped = config->getMappedOutput(n);
        // This precondition makes the later match unambiguous: if another output already showed
        // aux bus 40 of suite 1, the search could succeed without output 9 or report a different
        // number.
        ASSERT_FALSE(mapped->getOutputOrigin() == CMappedOutput::kOutputAuxBus && mapped->getOriginValue() == 40 &&
                     mapped->getOriginSuite() == 1);
    }
    CMappedOutput* output = config->getMappedOutput(9);
    output->setOutputOrigin(CMappedOutput::kOutputAuxBus);
    output->setOutputAuxBus(40);
    output->setOutputIsSideA(false);
    output->setOutputOriginSuite(1);
    uint32_t found = 0;
    // The output matches on bus, side and suite together. Side 1 fails because output 9 is on side
    // B, side 2 with suite 0 fails on the suite, and side 2 with suite 1 finds it.
    EXPECT_FALSE(mFacade->isAuxBusOnMappedOutput(40, 1, 1, &found));
    EXPECT_FALSE(mFacade->isAuxBusOnMappedOutput(40, 2, 0, &found));
    EXPECT_TRUE(mFacade->isAuxBusOnMappedOutput(40, 2, 1, &found));
    EXPECT_EQ(found, 9u);
}

TEST_F(BusServices, DveFeedsAndTheLandedNames) {
    // Both start at 9, a value the set-up never uses, so the 1s read back later must have been
    // written by the call.
    uint32_t dve = 9, channel = 9;
    EXPECT_FALSE(mFacade->isAuxBusDveControlled(5, dve, channel));
    CSystemConfig* config = mRoot->getSystemConfig();
    CAuxBus* bus = config->getAuxBus(5);
    bus->getOutputTypeParam().set(1);
    bus->getDveIndexParam().set(1);
    bus->getChannelParam().set(1);
    // DVE 1 without a port does not control it; with one it does.
    EXPECT_FALSE(mFacade->isAuxBusDveControlled(5, dve, channel));
    config->getPeripheralSetup().getDveDevice(1)->getSerialPortNumParam().set(3);
    EXPECT_TRUE(mFacade->isAuxBusDveControlled(5, dve, channel));
    EXPECT_EQ(dve, 1u);
    EXPECT_EQ(channel, 1u);
    // Aux buses are numbered 0 to 45, so 46 is the first number past them and is answered with
    // false.
    EXPECT_FALSE(mFacade->isAuxBusDveControlled(46, dve, channel));
    EXPECT_EQ(mFacade->getDveChannelSuite(0), 2) << "no DVE unit in this tree";
    EXPECT_EQ(mFacade->getDveChannelSuite(4), 2);
    // Surface 3 maps to 2 and 9 to itself, while 10 is out of range and gives -1.
    EXPECT_EQ(ResourceMgr::mapSurfaceNumber(3), 2);
    EXPECT_EQ(ResourceMgr::mapSurfaceNumber(9), 9);
    EXPECT_EQ(ResourceMgr::mapSurfaceNumber(10), -1);
}

}  // namespace
