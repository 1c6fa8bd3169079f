// The levels' sublevel lists in the running tree: every level offers its
// assigned list (27) and its definable list (29) to the panels; a sublevel a
// panel defines into a level reaches a subscribed panel as defined there
// and defined in another level everywhere else; panels' own list changes
// for either list are refused.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "nv/ListItemsSublevels.h"
#include "nv/PIListData.h"
#include "nv/PISubscriptionData.h"
#include "tests/frame/mainframe/api/SysManage/EMemTreeFixture.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Aux 36's plain identifier, as the level groups name it.
const CDeviceID kAux36(kDIDAuxVVK << 24 | 0x123);

// (device, sublevel type, instance, status) of an item a panel was sent.
using Sent = std::tuple<uint32_t, uint16_t, uint16_t, uint16_t>;

class DefinableSublevelsOnTheTree : public EMemOnTheTree {
protected:
    // A panel subscribed to the definable lists of the given levels.
    void subscribe(issuetest::FakeConn& panel, std::initializer_list<uint32_t> levels)
    {
        rdptest::Bytes block;
        for (uint32_t id : levels)
            block = rdptest::cat(block, rdptest::cat(rdptest::cat(rdptest::be16(kLIDDefinableSublevelData),
                                                                  rdptest::be16(1)),
                                                     issuetest::be32(mMaster->levelAt(id)->getDID().getIDValue())));
        CpiSubscriptionData request;
        request.mTag1 = 9;
        request.mTag2 = 0xAB;
        request.mTag3 = 4;
        request.mRequestKind = 2;
        request.mListFlag = 0;
        request.mControlPoint = kPanel;
        request.setBlock(block.data(), uint32_t(block.size()));
        mHub->queueSubscribeRequest(&panel, &request);
    }
    // One cycle of the issue manager: the items inserted or changed in the
    // list messages the panel was sent since the last, each with the status
    // it was last sent with. The hub's own issue task may have sent an item
    // between a definition and its delegation: the panel then sees both, in
    // order, and ends on the last.
    std::set<Sent> cycle(issuetest::FakeConn& panel)
    {
        {
            testsupport::StdoutCapture quiet;
            mHub->getIssueMgr()->HandleSubs();
            mHub->getIssueMgr()->GenIssues();
        }
        std::map<std::tuple<uint32_t, uint16_t, uint16_t>, uint16_t> last;
        for (const rdptest::Bytes& m : issuetest::messages(panel.writes)) {
            if (m.size() < 28 || rdp::getU16(m.data() + 2) != 16) continue;
            const uint8_t* p = m.data() + 12;
            const size_t size = m.size() - 12;
            if (int16_t(rdp::getU16(p + 8)) != kLIDDefinableSublevelData) continue;
            const uint32_t device = uint32_t(rdp::getU16(p + 12)) << 16 | rdp::getU16(p + 14);
            const uint16_t entries = rdp::getU16(p + 6);
            size_t at = 16;
            for (uint16_t i = 0; i < entries && at + 12 <= size; ++i) {
                const uint16_t op = rdp::getU16(p + at + 8);
                const uint16_t length = rdp::getU16(p + at + 10);
                if ((op == CListSubItem::kInsert || op == CListSubItem::kChanged) && length == 6 && at + 18 <= size)
                    last[{device, rdp::getU16(p + at + 12), rdp::getU16(p + at + 14)}] = rdp::getU16(p + at + 16);
                at += 12 + length;
            }
        }
        panel.writes.clear();
        std::set<Sent> sent;
        for (const auto& [item, status] : last)
            sent.emplace(std::get<0>(item), std::get<1>(item), std::get<2>(item), status);
        return sent;
    }
    // A panel's list change for the level's list, as its bytes carry it;
    // the hub's answer.
    int32_t panelListChange(CKeyedListObj& list, int32_t command)
    {
        CpiListData sent(list.getListID(), 1, list.getDID(), command,
                         list.first() != nullptr ? int32_t(list.first()->getKey()) : 0);
        if (command == kListCmdInsert || command == kListCmdModify) {
            if (list.getListID() == kLIDSublevelData) {
                sent.setItem(new ListItemSublevels(1, 2));
            } else {
                sent.setItem(new CListItemDefinableSublevel(1, 2));
            }
        }
        std::vector<uint8_t> wire(64);
        wire.resize(sent.streamOut(wire.data(), uint32_t(wire.size())));
        CpiListData received;
        EXPECT_EQ(received.streamIn(wire.data(), uint32_t(wire.size())), wire.size());
        received.mControlPoint = kPanel;
        testsupport::StdoutCapture quiet;
        return mHub->processListMessage(&received);
    }
};

TEST_F(DefinableSublevelsOnTheTree, EveryLevelOffersItsTwoListsToPanels)
{
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
        CEMemLevel& level = *mMaster->levelAt(id);
        const uint32_t did = level.getDID().getIDValue();
        EXPECT_EQ(mHub->getAppObjectByKeys(kLIDSublevelData, 1, did, kPanel), level.getAssignedList()) << id;
        EXPECT_EQ(mHub->getAppObjectByKeys(kLIDDefinableSublevelData, 1, did, kPanel), level.getDefinableList())
            << id;
    }
}

// A panel makes aux 36 definable (it takes it out of every level): every
// level's list offers it as free.
// Then a panel maps it to level 0 (ME1 Pri), which defines it there: a
// panel subscribed to the definable lists of levels 0 and 16 is sent it
// defined in level 0 and defined in another level in 16, as the levels'
// tables hold it.
TEST_F(DefinableSublevelsOnTheTree, ASubscribedPanelSeesADefinitionInEveryLevel)
{
    auto* aux = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(35, 0));
    ASSERT_NE(aux, nullptr);
    CEMemSublevel& sublevel = aux->getAuxSublevel();
    const uint16_t type = uint16_t(sublevel.getSublevelType());
    const uint16_t instance = sublevel.getSublevelInstance();
    CEMemLevel& me1 = *mMaster->levelAt(0);
    CEMemLevel& sixteen = *mMaster->levelAt(16);
    const uint32_t me1DID = me1.getDID().getIDValue();
    const uint32_t sixteenDID = sixteen.getDID().getIDValue();
    issuetest::FakeConn panel;
    subscribe(panel, {0, 16});
    EXPECT_TRUE(cycle(panel).empty());

    // No level (32) leaves it definable.
    panelSet(kPIDEMemLevel, kAux36, 32);
    ASSERT_TRUE(sublevel.isDefinable());
    EXPECT_EQ(cycle(panel), (std::set<Sent>{{me1DID, type, instance, 3}, {sixteenDID, type, instance, 3}}));

    CPISetData map(kPIDEMemLevel, CDeviceID(kDIDDefEMemLevels, 0, type, instance, 0).getIDValue(), kSetCmdAbs, true);
    map.setBool(true);
    map.mControlPoint = kPanel;
    {
        testsupport::StdoutCapture quiet;
        mHub->processSetMessage(&map);
    }
    ASSERT_EQ(sublevel.getLevel(), &me1);
    CEMemSublevelStatus* owner = me1.getSublevelStatus().getSublevelStatus(type, instance);
    ASSERT_NE(owner, nullptr);
    EXPECT_LE(owner->getStatus(), 1) << CEMemSublevelStatus::statusName(owner->getStatus());
    EXPECT_EQ(sixteen.getSublevelStatus().getSublevelStatus(type, instance)->getStatus(), 2);
    EXPECT_EQ(cycle(panel), (std::set<Sent>{{me1DID, type, instance, uint16_t(owner->getStatus())},
                                            {sixteenDID, type, instance, 2}}));

    // Panels' own changes of either list of the level are refused; both
    // keep what the level wrote.
    for (CKeyedListObj* list : {me1.getAssignedList(), me1.getDefinableList()}) {
        const int32_t items = list->count();
        ASSERT_GE(items, 1) << list->getListID();
        for (int32_t command : {kListCmdInsert, kListCmdModify, kListCmdRemove, kListCmdClear}) {
            EXPECT_EQ(panelListChange(*list, command), -1) << list->getListID() << " " << command;
            EXPECT_EQ(list->count(), items) << list->getListID() << " " << command;
        }
    }
    EXPECT_TRUE(me1.getAssignedPairs().contains(type, instance));
}

}  // namespace
