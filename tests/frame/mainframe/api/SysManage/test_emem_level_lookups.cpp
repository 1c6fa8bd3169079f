// The three ways a sublevel finds its level, against the suite's map and a
// real master E-MEM.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemSublevel.h"
#include "features/me/FrFeatureME.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterEMemPost.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/EMemSublevelToLevelMap.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

// The three ways a sublevel finds its level: by map through the running
// tree's level groups, by provider and by owner.
TEST(EMemLevelLookups, MapProviderAndOwner)
{
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    CFrFeatureMasterEMem& master = *root->getMasterEMem(0);
    CEMemSublevelToLevelMap& map = root->getSuiteProfile(0)->getLevelGroups();
    const CDeviceID feature(CDeviceID(uint32_t(kDIDBkgdGen) << 24 | 0x10u));
    CEMemLevelLookupByMap byMap(feature);
    CParamState& level = *map.findLevelParam(feature);
    CParamState& state = *map.findAssociationParam(feature);
    const struct {
        int16_t level;
        bool found;
    } cases[] = {{4, true}, {0, true}, {30, true}, {31, false}, {32, false}, {33, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        level.apply(c.level);
        testsupport::StdoutCapture out;
        EXPECT_EQ(byMap.findLevel(), c.found ? master.levelAt(uint32_t(c.level)) : nullptr);
        EXPECT_EQ(out.text(), "");
    }
    // The association state, read anew and cached.
    state.apply(2);
    EXPECT_EQ(byMap.mappingValue(), 2u);
    EXPECT_EQ(byMap.getCachedMappingValue(), 2u);
    EXPECT_EQ(byMap.readAssignState(), 2);
    // A sublevel the groups do not have: no level, state 0.
    CEMemLevelLookupByMap unknown(CDeviceID(uint32_t(kDIDSource) << 24 | 0x10u));
    {
        testsupport::StdoutCapture routed;  // the directory's view of the sender
        EXPECT_EQ(unknown.findLevel(), nullptr);
        EXPECT_EQ(unknown.mappingValue(), 0u);
    }
    level.apply(4);

    // Provider and owner: 3 whatever the map holds; an owner without a
    // level gives none.
    CEMemLevelLookupByProvider byProvider(&byMap);
    EXPECT_EQ(byProvider.mappingValue(), 3u);
    EXPECT_EQ(byProvider.findLevel(), master.levelAt(4));
    CEMemLevelLookupByOwner byOwner(nullptr);
    EXPECT_EQ(byOwner.mappingValue(), 3u);
    EXPECT_EQ(byOwner.findLevel(), nullptr);
    testsupport::StdoutCapture teardown;
    root.reset();
}

// Through the running tree: the facade routes action 8 to each suite's
// master, which answers its own level.
TEST(EMemLevelLookups, FindLevelThroughTheResourceManager)
{
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    ASSERT_NE(ResourceMgr::instance(), nullptr);
    for (uint32_t suite = 0; suite < 2; ++suite) {
        CMasterEMemPost post(suite);
        CEMemLevel* level = post.findLevelForSublevel(26, CDeviceID(0x84000060u));
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level, root->getMasterEMem(int(suite))->levelAt(26));
        EXPECT_EQ(level->getSuite(), suite);
    }
}

// The tree's M/E sublevels enter their suite's master in the order of the
// M/E sublevel order table, whichever M/E is assigned first (delivered as
// the frame application sets it up).
TEST(EMemLevelLookups, TreeSublevelsStandInTableOrder)
{
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    testsupport::FrameProgramHooks hooks;
    {
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
        for (int16_t me : {1, 0}) {
            // The ready notice registers the M/E's sublevels (unassigned).
            CFrameMsg ready;
            ready.mOpType = kIOCOpTypeIOCReadySet;
            EXPECT_EQ(root->getME(me)->processMsg(ready), kIOCSuccess);
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeSuiteAssignment;
            msg.mArg[0] = 1;
            EXPECT_EQ(root->getME(me)->processMsg(msg), kIOCSuccess);
        }
    }
    std::vector<int> positions;
    for (uint32_t did : root->getMasterEMem(1)->getAssignedOrder()) {
        const int k = CFrFeatureMasterEMem::meSublevelOrderIndex(did);
        if (k >= 0) positions.push_back(k);
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    ASSERT_FALSE(positions.empty());
    EXPECT_LT(positions.front(), 25);
    EXPECT_GE(positions.back(), 25);
}

}  // namespace
