// A sublevel's suite assignment reaches its suite's master E-MEM through the
// resource manager's delivery, as the running program hands it over.
#include <gtest/gtest.h>

#include <memory>

#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs one sublevel through a ready message and a release, and reads the outcome from the masters
// in the resource manager's tree rather than from the sublevel itself.
TEST(EMemSublevelRouting, IOCReadyAssignsThroughTheResourceManager) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        // The capture lives only in this block, so the text printed while the tree is built stays
        // out of the later capture that is searched for ERROR.
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    ASSERT_NE(ResourceMgr::instance(), nullptr);
    testsupport::FrameProgramHooks hooks;
    ObjMap registry;
    RecordingOwner owner;
    owner.type = 130;
    // Declared after the registry and the owner it is given, so it is destroyed before them.
    CEMemSublevelKfsByMap sublevel(CDeviceID(kDIDEMemSublevel, 2, 0x30, 1), CFrameID(), registry, &owner);
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeIOCReadySet;
    ready.mArg[1] = 1;
    ready.mArg[2] = 1;
    testsupport::StdoutCapture out;
    EXPECT_EQ(sublevel.processMsg(ready), uint32_t(kIOCSuccess));
    EXPECT_TRUE(root->getMasterEMem(1)->isSublevelAssigned(sublevel.getDID().getIDValue()));
    // The other suite's master is checked too, because an assignment that reached both masters
    // would pass the check above.
    EXPECT_FALSE(root->getMasterEMem(0)->isSublevelAssigned(sublevel.getDID().getIDValue()));
    // The release comes while the tree still stands; the sublevel itself outlives the root, which
    // is reset at the end of the test.
    sublevel.suiteRelease(1);
    EXPECT_FALSE(root->getMasterEMem(1)->isSublevelAssigned(sublevel.getDID().getIDValue()));
    EXPECT_EQ(out.text().find("ERROR"), std::string::npos);
    testsupport::StdoutCapture teardown;
    root.reset();
}

// An M/E's group gets its suite's master at the M/E's suite assignment, by
// the registration request through the resource manager, and gives it back
// at release.
TEST(EMemSublevelRouting, MEGroupGetsItsMasterAtSuiteAssignment) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    testsupport::FrameProgramHooks hooks;
    CFrFeatureME* me2 = root->getME(1);
    CMEGroup& group = me2->getMEGroup();
    // Sends one suite message to the M/E's own frame ID, with the suite in the first argument. The
    // capture swallows what the delivery prints and ends when the lambda returns.
    auto deliver = [&](uint32_t op, uint32_t suite) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mArg[0] = suite;
        msg.mTargetFID = me2->getFrameID();
        testsupport::StdoutCapture out;
        return me2->deliver(msg);
    };
    EXPECT_EQ(deliver(kIOCOpTypeSuiteAssignment, 1), uint32_t(kIOCSuccess));
    EXPECT_EQ(group.getMaster(), root->getMasterEMem(1));
    EXPECT_TRUE(root->getMasterEMem(1)->hasTimelineLevel(&group));
    EXPECT_TRUE(group.isInGroupList());
    // The parameter name counts from one while getME counts from zero, so index 1 gives the suffix
    // 2.
    EXPECT_EQ(group.getPrimaryEnable().getParamName(), "EmemEnableGroup_2");
    deliver(18, 1);
    EXPECT_EQ(group.getMaster(), nullptr);
    // Both ends of the link are checked after the release: the group has no master, and the master
    // no longer lists the group.
    EXPECT_FALSE(root->getMasterEMem(1)->hasTimelineLevel(&group));
    testsupport::StdoutCapture teardown;
    root.reset();
}

}  // namespace
