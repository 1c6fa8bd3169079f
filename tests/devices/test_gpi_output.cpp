// A GPI output's E-MEM side against fake links: what a store, a recall and
// an effect's keyframes fire, the operations it passes to its trigger
// point, and a recall on another thread while the field task counts the
// pulse down.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "devices/FrFeatureGpiOutput.h"
#include "emem/RegParamXml.h"
#include "hal/MainHal.h"
#include "nv/NVXmlDoc.h"
#include "tests/support/TestSupport.h"

namespace {

// Every output enabled, 3 fields; the pulses go to the HAL when there is one.
struct Links : CGpiOutputLinks {
    std::atomic<int> pulses{0};
    int findCUItem(uint32_t, uint32_t& logical) override {
        logical = 0x3D000002u;
        return 1;
    }
    uint32_t deliver(CFrameMsg& msg) override {
        msg.mHandlerStatus = 0;
        msg.mArg[0] = msg.mPID == kPIDGpiOutEnable ? 1 : 3;
        return kIOCSuccess;
    }
    void setPulse(int output, uint16_t fields) override {
        ++pulses;
        if (CMainHal* hal = CMainHal::getInstance()) hal->setGpiOutputPulse(output, fields);
    }
};

struct GpiOutput : ::testing::Test {
    Links links;
    std::unique_ptr<CFrFeatureGpiOutput> gpi;
    void SetUp() override {
        CFrFeatureGpiOutput::setLinks(&links);
        testsupport::StdoutCapture quiet;
        gpi.reset(new CFrFeatureGpiOutput(CDeviceID(kDIDGPIOut, 2, 0), CFrameID()));
    }
    void TearDown() override {
        testsupport::StdoutCapture quiet;
        gpi.reset();
        CFrFeatureGpiOutput::setLinks(nullptr);
    }
    void store(uint16_t reg, bool on, uint32_t code = CEMemLearnRequest::kStore) {
        gpi->getTriggerPoint().set(on);
        CEMemLearnRequest request = CEMemLearnRequest::learn(CEMemReg(reg, 0), false);
        request.mCode = code;
        gpi->learnRegister(request);
    }
    static CEMemRecallRequest keyframe(uint16_t reg) {
        CEMemRecallRequest r;
        r.setKeyframes(CEMemReg(reg, 0), CEMemReg(reg, 0));
        return r;
    }
};

TEST_F(GpiOutput, RegistersAndKeyframesFireAsTheirTriggerPointSays) {
    store(5, true);
    EXPECT_EQ(gpi->getLastRegister().mRegister, 5);
    store(6, false);
    store(7, true, CEMemLearnRequest::kStoreIfSet);  // no store: not the last
    EXPECT_EQ(gpi->getLastRegister().mRegister, 6);

    CEMemRecallRequest skipped = keyframe(5);
    skipped.mLeave = true;
    CEMemRecallRequest recallForm;
    recallForm.reset(CEMemReg(5, 0));
    CEMemRecallRequest noCut = recallForm;
    noCut.mCut1 = false;
    struct Step {
        const char* name;
        CEMemRecallRequest request;
        int pulses;  // after the step, in all
        uint16_t last;
    };
    const Step steps[] = {
        {"keyframe 5", keyframe(5), 1, 5},
        {"keyframe 5 again", keyframe(5), 1, 5},
        {"keyframe 6 (off)", keyframe(6), 1, 6},
        {"keyframe 5 once more", keyframe(5), 2, 5},
        {"skipped", skipped, 2, 5},
        {"recall form, cut", recallForm, 3, 5},
        {"recall form, cut again", recallForm, 4, 5},
        {"recall form, no cut", noCut, 4, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        gpi->recallFromRequest(s.request);
        EXPECT_EQ(links.pulses.load(), s.pulses);
        EXPECT_EQ(gpi->getLastRegister().mRegister, s.last);
    }
    gpi->recallRegister(CEMemReg(6, 0));
    EXPECT_EQ(links.pulses.load(), 4);
    gpi->recallRegister(CEMemReg(5, 0));
    EXPECT_EQ(links.pulses.load(), 5);
    // Copy, swap and exchange reach the trigger point.
    gpi->copyRegister(CEMemReg(5, 0), CEMemReg(9, 0));
    gpi->recallRegister(CEMemReg(9, 0));
    EXPECT_EQ(links.pulses.load(), 6);
}

// The working-buffer operation reaches the trigger point for modes 0, 1,
// 2 and 5 only: a captured "on" comes back with mode 2, not with 3, 4 or 6.
TEST_F(GpiOutput, TheSeventhOperationPassesOnlyItsFourCodes) {
    struct Case {
        int mode;
        bool restored;
    };
    for (const Case& c : {Case{2, true}, Case{3, false}, Case{4, false}, Case{6, false}, Case{7, false}}) {
        SCOPED_TRACE(c.mode);
        gpi->getTriggerPoint().set(true);
        gpi->workingBuffer(1);
        gpi->getTriggerPoint().set(false);
        gpi->workingBuffer(c.mode);
        EXPECT_EQ(gpi->getTriggerPoint().get(), c.restored);
    }
    gpi->getTriggerPoint().set(true);
    gpi->workingBuffer(1);
    gpi->workingBuffer(0);  // the buffer back to the default
    gpi->workingBuffer(2);
    EXPECT_FALSE(gpi->getTriggerPoint().get());
}

// A register's record holds its trigger point; a missing or malformed
// record loads the default (off).
TEST_F(GpiOutput, TheRegisterRecordSavesAndLoadsTheTriggerPoint) {
    store(5, true);
    CNVXmlDoc::instance().newDocument("Reg");
    CNVXmlNodeRef node = CNVXmlDoc::instance().getRoot();
    gRegisterTarget.set(5, 0, 0);
    gpi->writeRegisterXml(node);
    const std::string saved = node.node().first_child().name();
    EXPECT_EQ(saved, "RegHdr");
    gpi->getTriggerPoint().setRegisterValue(CEMemReg(5, 0), false);
    gpi->readRegisterXml(node);
    EXPECT_TRUE(gpi->getTriggerPoint().registerValue(CEMemReg(5, 0)));
    node.node().first_child().text().set("maybe");
    {
        testsupport::StdoutCapture quiet;
        gpi->readRegisterXml(node);
    }
    EXPECT_FALSE(gpi->getTriggerPoint().registerValue(CEMemReg(5, 0)));
    node.node().remove_child(node.node().first_child());
    gpi->getTriggerPoint().setRegisterValue(CEMemReg(5, 0), true);
    gpi->readRegisterXml(node);
    EXPECT_FALSE(gpi->getTriggerPoint().registerValue(CEMemReg(5, 0)));
    CNVXmlDoc::instance().close();
    gRegisterTarget = CRegisterTarget();
}

// A register recalled on an E-MEM thread while the field task drives the
// outputs: the pulse count is shared, no lock on the field's path.
TEST_F(GpiOutput, ARecallOnAnotherThreadWhileTheFieldTaskDrives) {
    CMainHal::resetInstance();
    ASSERT_TRUE(CMainHal::createInstance(3));
    CMainHal* hal = CMainHal::getInstance();
    store(5, true);
    std::atomic<bool> done{false};
    std::thread emem([&] {
        for (int i = 0; i < 2000; ++i) gpi->recallRegister(CEMemReg(5, 0));
        done = true;
    });
    while (!done.load()) hal->driveGpiOutputs();
    emem.join();
    for (int i = 0; i < 5; ++i) hal->driveGpiOutputs();
    EXPECT_EQ(links.pulses.load(), 2000);
    // The last recall's three fields, then off.
    gpi->recallRegister(CEMemReg(5, 0));
    std::vector<bool> driven;
    for (int i = 0; i < 5; ++i) {
        driven.push_back(hal->getGpiOutputState(2));
        hal->driveGpiOutputs();
    }
    EXPECT_EQ(driven, (std::vector<bool>{false, true, true, true, false}));
    CMainHal::resetInstance();
}

}  // namespace
