// Panel bytes through the landed readers and the root's delivery to a
// suite's master E-MEM: its event entry and its names list edit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"

namespace {

template <typename Data>
std::unique_ptr<Data> asPanelSent(Data& out)
{
    std::vector<uint8_t> bytes(out.getTotalSize());
    EXPECT_EQ(out.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
    auto in = std::make_unique<Data>();
    EXPECT_EQ(in->streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
    return in;
}

CFrameMsg toMaster(const CFrFeatureMasterEMem& master, uint32_t opType)
{
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetFID = master.getFrameID();
    msg.mTargetDID = CFrFeatureMasterEMem::masterDID(0);
    msg.mRouteLocal = 1;
    return msg;
}

TEST(MasterEMemDelivery, PanelEventAndNamesEditThroughTheRoot)
{
    CSysResourceMgr root;
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(0);
    ASSERT_NE(master, nullptr);

    CpiEventData sent(115, CFrFeatureMasterEMem::masterDID(0));
    const uint8_t block = 2;
    sent.setData(&block, 1);
    auto event = asPanelSent(sent);
    CFrameMsg msg = toMaster(*master, kIOCOpTypeEvent);
    msg.mDataType = kMsgDataEventData;
    msg.mEventData = event.get();
    const uint16_t changes = master->getCmdStatus().getChangeCount(0);
    testing::internal::CaptureStdout();
    const uint32_t result = root.deliver(msg);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, uint32_t(kIOCSuccess));
    EXPECT_NE(out.find("E-MEM: mark block.\n"), std::string::npos);
    EXPECT_NE(master->getCmdStatus().getChangeCount(0), changes);
    EXPECT_EQ(master->getCmdStatus().get(0), 0);

    if (!CListItemFactory::getInstance().hasPrototype(kLIDEMEMNames)) registerListItemPrototypes();
    CpiListData change(kLIDEMEMNames, 1, CFrFeatureMasterEMem::masterDID(0), kListCmdModify, 0);
    auto* item = new CListItemEMEMNames();
    item->setRegNum(12);
    item->setName("Open");
    change.setItem(item);
    auto list = asPanelSent(change);
    CFrameMsg edit = toMaster(*master, kIOCOpTypeSetList);
    edit.mDataType = kMsgDataListData;
    edit.mListData = list.get();
    root.deliver(edit);
    EXPECT_EQ(master->getNameItem(12)->getName(), "Open");
    EXPECT_TRUE(master->hasRegisterName(12));
}

// A panel's event reaches its object as the suite's communication asks
// for it: op 7 by device identifier, resolved by the directory.
TEST(MasterEMemDelivery, PanelEventObjectsOfTheMasterAndItsLevels)
{
    CSysResourceMgr root;
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(0);
    ASSERT_NE(master, nullptr);
    const struct {
        CDeviceID did;
        CAppObj* object;
    } cases[] = {
        {CFrFeatureMasterEMem::masterDID(0), master},
        {master->levelAt(0)->getDID(), master->levelAt(0)},
        {master->levelAt(30)->getDID(), master->levelAt(30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.did.getIDValue());
        CpiEventData event(115, c.did);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetEventObject;
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = &event;
        msg.mTargetDID = c.did;
        msg.mResolveTarget = 1;
        msg.mCPID = 1;
        testing::internal::CaptureStdout();
        const uint32_t result = root.deliver(msg);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, uint32_t(kIOCSuccess)) << out;
        EXPECT_EQ(msg.mResultEvent, c.object);
    }
}

}  // namespace
