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
#include "tests/support/TestSupport.h"

namespace {

CEMemSublevelToLevelMap* gMap = nullptr;
bool gAnswers = true;

// The map's two actions, as a sublevel's refresh asks them.
bool askMap(uint32_t did, CSublevelMapAnswer& answer)
{
    if (gMap == nullptr || !gAnswers) return false;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mArg[0] = did;
    msg.mCustomAction = CEMemSublevelToLevelMap::kActionLevel;
    if (gMap->processMsg(msg) != kIOCSuccess) return false;
    answer.mLevel = msg.mArg[1];
    msg.mCustomAction = CEMemSublevelToLevelMap::kActionValue;
    if (gMap->processMsg(msg) != kIOCSuccess) return false;
    answer.mValue = int16_t(msg.mArg[1]);
    return true;
}

TEST(EMemLevelLookups, MapProviderAndOwner)
{
    auto master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    CEMemSublevelToLevelMap map;
    gMap = &map;
    setSublevelMapQuery(askMap);
    const CDeviceID feature(0x84000060u);
    CEMemLevelLookupByMap byMap(feature);

    // No entry: no level, value 0.
    EXPECT_EQ(byMap.findLevel(), nullptr);
    EXPECT_EQ(byMap.mappingValue(), 0u);
    const struct {
        uint16_t level;
        bool found;
    } cases[] = {{4, true}, {0, true}, {30, true}, {31, false}, {32, false}, {33, false}, {400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        map.setLevel(feature.getIDValue(), c.level);
        testsupport::StdoutCapture out;
        EXPECT_EQ(byMap.findLevel(), c.found ? master->levelAt(c.level) : nullptr);
        EXPECT_EQ(out.text(), "");
    }
    // The second table, sign-extended and cached; a failed delivery gives 0.
    map.setValue(feature.getIDValue(), -2);
    EXPECT_EQ(byMap.mappingValue(), 0xFFFFFFFEu);
    EXPECT_EQ(byMap.getCachedMappingValue(), 0xFFFFFFFEu);
    gAnswers = false;
    map.setLevel(feature.getIDValue(), 4);
    EXPECT_EQ(byMap.findLevel(), nullptr);
    EXPECT_EQ(byMap.mappingValue(), 0u);
    gAnswers = true;

    // Provider and owner: 3 whatever the map holds; an owner without a
    // level gives none.
    CEMemLevelLookupByProvider byProvider(&byMap);
    EXPECT_EQ(byProvider.mappingValue(), 3u);
    EXPECT_EQ(byProvider.findLevel(), master->levelAt(4));
    CEMemLevelLookupByOwner byOwner(nullptr);
    EXPECT_EQ(byOwner.mappingValue(), 3u);
    EXPECT_EQ(byOwner.findLevel(), nullptr);

    // Any other action is printed and fails.
    CFrameMsg msg;
    msg.mCustomAction = 5;
    testsupport::StdoutCapture out;
    EXPECT_EQ(map.processMsg(msg), uint32_t(kIOCFail));
    EXPECT_EQ(out.text(), "CEMemSublevelToLevelMap::processMsg unknown action 5\n");
    setSublevelMapQuery(nullptr);
    gMap = nullptr;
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
    setEMemDeliverer([](CFrameMsg& msg) {
        ResourceMgr* resources = ResourceMgr::instance();
        return resources != nullptr ? resources->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    });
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
    setEMemDeliverer(nullptr);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    ASSERT_FALSE(positions.empty());
    EXPECT_LT(positions.front(), 25);
    EXPECT_GE(positions.back(), 25);
}

}  // namespace
