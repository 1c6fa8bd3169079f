// A machine E-MEM sublevel in the started tree, with a recording machine:
// placed on a level of suite 1's master E-MEM through the suite profile's
// map, it learns and recalls with that level's register events, sends its
// machine the recalled settings, and posts the timecode-mode warning on
// the suite's panels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "tests/frame/mainframe/api/SysManage/EMemTreeFixture.h"
#include "tests/machinecontrol/RecordingMachineSublevel.h"
#include "tests/support/TestSupport.h"

namespace {

// A sublevel of the machine kind ("Dev") at still-store machine 36, which
// has no E-MEM level of its own to share its identifiers.
class CTreeMachineSublevel : public CRecordingMachineSublevel {
public:
    using CRecordingMachineSublevel::CRecordingMachineSublevel;
    uint16_t getSublevelType() override { return 4; }
    uint16_t getSublevelInstance() override { return 36; }
    void getLabel(std::string& label) override { label = "Machine 36"; }
};

class MachineEMemOnTheTree : public EMemOnTheTree {
protected:
    void SetUp() override {
        EMemOnTheTree::SetUp();
        testsupport::StdoutCapture quiet;
        mSub.reset(new CTreeMachineSublevel(CDeviceID(kDIDMachine, 2, 36, 0), CFrameID(CFrameID(), 9), mOwnerMap));
        // The start-up's IOC-ready notice, assigned to suite 1.
        CFrameMsg ready;
        ready.mOpType = kIOCOpTypeIOCReadySet;
        ready.mArg[1] = 1;
        ready.mArg[2] = 0;
        ASSERT_EQ(mSub->processMsg(ready), kIOCSuccess);
    }
    void TearDown() override {
        {
            testsupport::StdoutCapture quiet;
            mSub.reset();
        }
        EMemOnTheTree::TearDown();
    }
    // Fields until the machine was sent `count` commands in all.
    std::vector<std::string> commandsAfterFields(size_t count) {
        std::vector<std::string> lines;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                field();
                for (std::string& line : mSub->take()) lines.push_back(line);
                return lines.size() >= count;
            }));
        return lines;
    }

    ObjMap mOwnerMap;
    std::unique_ptr<CTreeMachineSublevel> mSub;
};

TEST_F(MachineEMemOnTheTree, ALevelRecallSendsTheMachineItsRegister) {
    CEMemSublevel& sublevel = *mSub->getSublevel();
    CEMemLevel& level = *mMaster->levelAt(21);
    ASSERT_EQ(sublevel.getDID().getIDValue(), uint32_t(kDIDMachine) << 24 | 2u | 36u << 4 | 1u << 12);
    panelSet(kPIDEMemLevel, sublevel.getDID(), 21);
    ASSERT_EQ(sublevel.getLevel(), &level);
    // The level's number, while a machine is attached.
    EXPECT_EQ(mSub->assignedLevel().get(), 21);
    mSub->mAttached = false;
    mSub->levelChanged();
    EXPECT_EQ(mSub->assignedLevel().get(), 32);
    mSub->mAttached = true;
    mSub->levelChanged();
    EXPECT_EQ(mSub->assignedLevel().get(), 21);

    // Register 6: clip "clip1" at 50 %, looped, cued at 1200 in VITC.
    mSub->mClip = "clip1";
    mSub->mTimecodeNow = 1200;
    mSub->mModeNow = 2;
    mSub->clipName().setValue("clip1");
    mSub->cue().apply(true);
    mSub->timecode().apply(1200);
    mSub->cueTimecodeMode().apply(2);
    mSub->shuttleRate().apply(50);
    mSub->loopEnable().apply(true);
    EXPECT_EQ(levelEvent(level, 64, {6, 0x80}), 0);
    EXPECT_FALSE(sublevel.isRegisterEmpty(CEMemReg(6, 0)));
    EXPECT_EQ(mSub->clipName().registerValue(CEMemReg(6, 0)), "clip1");
    mSub->resetParams();
    mSub->take();

    // The machine now reports LTC: the recall warns on both suites' panels
    // and cues all the same.
    mSub->mModeNow = 1;
    EXPECT_EQ(levelEvent(level, 65, {0, 0, 0, 1, 6, 0}), 0);
    const std::vector<std::string> sent = commandsAfterFields(4);
    EXPECT_EQ(sent, (std::vector<std::string>{"cueClip clip1 1200", "selectClip clip1", "setLoop 1",
                                              "variablePlay 0.50 1"}));
    const std::string warning = "Src Machine 5 E-Mem Cue Timecode Mode Mismatch (VITC)";
    EXPECT_EQ(mRoot->getSuiteState(0)->getStatusMessage(), warning);
    EXPECT_EQ(mRoot->getSuiteState(1)->getStatusMessage(), warning);
    EXPECT_TRUE(mSub->playing().get());
    EXPECT_TRUE(mSub->load().get());
}

}  // namespace
