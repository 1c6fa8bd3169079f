// The cue of each suite in the started tree: the hub's tier 3, reached by
// panels, by the file operations' register messages and by an E-MEM recall
// through its machine sublevel.
#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "machinecontrol/cue/CueAssignment.h"
#include "nv/NVFile.h"
#include "stillstore/FileOpsManager.h"
#include "tests/frame/mainframe/api/SysManage/EMemTreeFixture.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

class CueOnTheTree : public EMemOnTheTree {
protected:
    CCue& cue(int suite) { return *mRoot->getSuiteComm(suite)->getCue(); }
    // A message as the file operations address the register owner.
    uint32_t toOwner(uint32_t suite, uint32_t type, CFrameMsg& msg) {
        msg.mOpType = type;
        msg.mTargetDID = CDeviceID(kDIDCue, 0, suite, 0);
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        msg.mArgType = kMsgArgTypeRequest;
        return ResourceMgr::instance()->deliver(msg);
    }
    void panelEvent(uint16_t id, uint16_t reg) {
        CpiEventData event(id, cue(0).getDID());
        const uint8_t data[2] = {uint8_t(reg >> 8), uint8_t(reg)};
        event.setData(data, 2);
        event.mControlPoint = kPanel;
        testsupport::StdoutCapture quiet;
        mHub->getAppEventObject(&event);
    }
};

TEST_F(CueOnTheTree, EachSuitesCueAnswersForItsOwnRegisters) {
    for (uint32_t suite : {0u, 1u}) {
        EXPECT_EQ(cue(int(suite)).getDID(), CDeviceID(kDIDCue, 0, suite, 0));
        EXPECT_EQ(cue(int(suite)).getSuite(), suite);
    }
    // A panel of suite 1 learns register 5 through its hub.
    panelEvent(64, 5);
    EXPECT_FALSE(cue(0).isRegisterEmpty(5));
    EXPECT_TRUE(cue(1).isRegisterEmpty(5));
    CFrameMsg empty;
    empty.mArg[0] = 5;
    ASSERT_EQ(toOwner(1, kIOCOpTypeIsMacroEmpty, empty), kIOCSuccess);
    EXPECT_EQ(empty.mArg[1], 1u);

    // The register file's save reaches suite 1's cue, which writes it.
    CNVFile file(15);
    CNVXmlNodeRef root = file.getRoot();
    gRegisterTarget.set(5, 0, 0);
    CFrameMsg save;
    save.mXmlElement = &root;
    {
        testsupport::StdoutCapture quiet;
        ASSERT_EQ(toOwner(0, kIOCOpTypeNVSave, save), kIOCSuccess);
    }
    EXPECT_EQ(save.mHandlerStatus, 0u);
    EXPECT_TRUE(root.node().child("Cue"));
    // Cleared, the register comes back with the file's load.
    CFrameMsg clear;
    clear.mArg[0] = 5;
    ASSERT_EQ(toOwner(0, kIOCOpTypeClearMacro, clear), kIOCSuccess);
    ASSERT_TRUE(cue(0).isRegisterEmpty(5));
    CFrameMsg load;
    load.mXmlElement = &root;
    {
        testsupport::StdoutCapture quiet;
        ASSERT_EQ(toOwner(0, kIOCOpTypeNVLoad, load), kIOCSuccess);
    }
    EXPECT_FALSE(cue(0).isRegisterEmpty(5));

    // Each suite's cue register file belongs to that suite's cue.
    CFileOpsManager* files = mRoot->getFileOpsManager();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->getSlot(4263).owner, CDeviceID(kDIDCue, 0, 0, 0).getIDValue());
    EXPECT_EQ(files->getSlot(5263).owner, CDeviceID(kDIDCue, 0, 1, 0).getIDValue());
}

// A cue register a panel learns reaches its NV file with the background
// saves: the NVDirty task asks the cue, FileOps writes the file.
TEST_F(CueOnTheTree, ALearnedCueRegisterIsSavedInTheBackground) {
    const std::string file = "NV/suite1/cues/CMEM007.nva";
    ASSERT_FALSE(mDrive.exists(file));
    panelEvent(64, 7);
    ASSERT_FALSE(cue(0).isRegisterEmpty(7));
    EXPECT_TRUE(testsupport::waitUntil([&] { return mDrive.exists(file); }, 60000));
    EXPECT_NE(mDrive.read(file).find("Cue"), std::string::npos) << mDrive.read(file);
}

// A started machine's cue data in the tree: a panel sets its mark-in on the
// machine, the cue's learn and recall of a register reach it through a cue
// device, and the cue's
// register file carries its element beside the substitutes of the machines
// that are not started.
TEST_F(CueOnTheTree, LearnRecallAndFilesReachEachMachinesCueData) {
    // The tree's background saves may still ask the machine while the tree
    // goes: the machine outlives it.
    static CRecordingMachine& physical = *new CRecordingMachine();
    CFrameMsg attach = stillStoreAttachMessage(33, physical);
    {
        testsupport::StdoutCapture quiet;
        ASSERT_EQ(mRoot->deliver(attach), kIOCSuccess);
    }
    CLogicalSrcMachine& machine = *mRoot->getSrcMachinePool()->getMachine(33);
    ASSERT_TRUE(machine.isStarted());
    CCueData& data = *machine.getChannel()->getCueData();
    const CDeviceID m33(kDIDMachine, 2, 33, 0);

    panelSet(kPIDMarkInPoint, m33, 1234);
    EXPECT_EQ(data.getMarkInPoint(), 1234u);
    EXPECT_EQ(data.getMarkInStatus(), 1);
    panelSet(kPIDExtDevLoop, m33, 1);
    EXPECT_TRUE(data.getLoopFlag());
    // Every machine learns; a recall reaches the machines the cue devices
    // name.
    cue(0).assignment(1).setAssignment(33);
    panelEvent(64, 5);
    ASSERT_FALSE(cue(0).isRegisterEmpty(5));
    panelSet(kPIDMarkInPoint, m33, 99);
    panelSet(kPIDExtDevLoop, m33, 0);
    panelEvent(65, 5);
    EXPECT_EQ(data.getMarkInPoint(), 1234u);
    EXPECT_TRUE(data.getLoopFlag());

    // The register's file: one element of machine 33, the others' empty.
    CNVFile file(15);
    CNVXmlNodeRef root = file.getRoot();
    gRegisterTarget.set(5, 0, 0);
    CFrameMsg save;
    save.mXmlElement = &root;
    {
        testsupport::StdoutCapture quiet;
        ASSERT_EQ(toOwner(0, kIOCOpTypeNVSave, save), kIOCSuccess);
    }
    pugi::xml_node element = root.node().child("Cue");
    ASSERT_TRUE(element);
    pugi::xml_node own = element.find_child_by_attribute("CueData", "ID", "33");
    ASSERT_TRUE(own);
    pugi::xml_node markIn = own.find_child_by_attribute("param", "name", "Mark_In_Point");
    EXPECT_STREQ(markIn.child_value(), "1234");
    size_t substitutes = 0;
    for (pugi::xml_node child : element.children("CueData")) {
        if (std::string(child.attribute("ID").value()) != "1") continue;
        EXPECT_FALSE(child.first_child());
        ++substitutes;
    }
    // The external machines, none started; the internal ones all have their
    // still-store machines.
    EXPECT_EQ(substitutes, 32u);
    EXPECT_EQ(std::distance(element.children("CueAssign").begin(), element.children("CueAssign").end()), 32);

    // An edited file loads into the register; its recall brings it back.
    markIn.first_child().set_value("-5");
    CFrameMsg load;
    load.mXmlElement = &root;
    {
        testsupport::StdoutCapture quiet;
        ASSERT_EQ(toOwner(0, kIOCOpTypeNVLoad, load), kIOCSuccess);
    }
    panelEvent(65, 5);
    EXPECT_EQ(data.getMarkInPoint(), 4294967291u);
}

TEST_F(CueOnTheTree, AnEMemRecallRecallsTheLinkedCueRegister) {
    CCurrentMachineEMemSubLevel& machine = cue(0).sublevel();
    CEMemSublevel& sublevel = *machine.getSublevel();
    CEMemLevel& level = *mMaster->levelAt(21);
    // A panel places the sublevel, which the start-up's IOC-ready notice
    // registered with the master, on level 21.
    panelSet(kPIDEMemLevel, CDeviceID(kDIDCue << 24 | 0x001), 21);
    ASSERT_EQ(sublevel.getLevel(), &level);

    // Cue register 12 holds link on.
    panelSet(kPIDCueLinkEnable, cue(0).getDID(), 1);
    panelEvent(64, 12);
    panelSet(kPIDCueLinkEnable, cue(0).getDID(), 0);
    ASSERT_FALSE(cue(0).getLink());

    // E-MEM register 6 recalls cue register 12.
    machine.getCueRegNum().set(12);
    machine.getCueRegEnable().set(true);
    EXPECT_EQ(levelEvent(level, 64, {6, 0x80}), 0);
    EXPECT_FALSE(sublevel.isRegisterEmpty(CEMemReg(6, 0)));
    EXPECT_EQ(machine.getCueRegNum().registerValue(CEMemReg(6, 0)), 12);
    EXPECT_TRUE(machine.getCueRegEnable().registerValue(CEMemReg(6, 0)));
    machine.setCurrentRegister(0);
    machine.getCueRegEnable().set(false);
    EXPECT_EQ(levelEvent(level, 65, {0, 0, 0, 1, 6, 0}), 0);
    // The level recalls its sublevels in the fields that follow.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            field();
            return cue(0).getLink();
        }));
    EXPECT_EQ(machine.getCurrentRegister(), 12);
}

}  // namespace
