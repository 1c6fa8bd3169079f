// The whole tree built and torn down twice in one process with the M/Es'
// sublevels assigned to both suites: nothing registered outlives it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(EMemRegistryTree, BuiltAndTornDownTwiceWithSublevelsAssigned)
{
    testsupport::TempDrive drive;
    testsupport::FrameProgramHooks hooks;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<CSysResourceMgr> root;
        {
            testsupport::StdoutCapture build;
            root.reset(new CSysResourceMgr());
            // The ready notice registers the sublevels; then M/E 1 goes to
            // suite 0 and M/E 2 to suite 1.
            for (int16_t me : {0, 1}) {
                CFrameMsg ready;
                ready.mOpType = kIOCOpTypeIOCReadySet;
                EXPECT_EQ(root->getME(me)->processMsg(ready), kIOCSuccess);
                CFrameMsg assign;
                assign.mOpType = kIOCOpTypeSuiteAssignment;
                assign.mArg[0] = uint32_t(me);
                EXPECT_EQ(root->getME(me)->processMsg(assign), kIOCSuccess);
            }
        }
        for (int suite = 0; suite < 2; ++suite) {
            CFrFeatureMasterEMem* master = root->getMasterEMem(suite);
            ASSERT_NE(master, nullptr);
            CFrFeatureME* me = root->getME(int16_t(suite));
            const std::vector<uint32_t> assigned = master->getAssignedOrder();
            EXPECT_GE(assigned.size(), 8u);
            for (uint32_t did : assigned) {
                EXPECT_NE(CFrFeatureMasterEMem::findRegisteredSublevel(did), nullptr);
                EXPECT_FALSE(root->getMasterEMem(1 - suite)->isSublevelAssigned(did));
            }
            EXPECT_TRUE(master->hasGroupOfLevels(&me->getMEGroup()));
            EXPECT_EQ(me->getMEGroup().getMaster(), master);
            // A field's sublevel work and the end-of-effect check over the
            // groups.
            master->notifyRegisteredSublevels();
            master->setEffectRun(true);
            master->checkEndOfEffect(0);
            EXPECT_EQ(me->getMEGroup().getEndOfEffectChecks(), 1u);
        }
        {
            testsupport::StdoutCapture teardown;
            root.reset();
        }
        EXPECT_TRUE(CFrFeatureMasterEMem::unassignedSublevels().empty());
        EXPECT_TRUE(CFrFeatureMasterEMem::groupList().empty());
    }
}

}  // namespace
