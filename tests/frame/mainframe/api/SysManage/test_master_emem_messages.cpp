// Panel bytes through the landed readers and the root's delivery to a
// suite's master E-MEM: its event entry and its names list edit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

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

// The panel scheduler's path: the event object the root resolves for the
// event's device identifier, then its event entry.
CAppObj* eventObjectFor(CSysResourceMgr& root, CpiEventData& event)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetEventObject;
    msg.mDataType = kMsgDataEventData;
    msg.mEventData = &event;
    msg.mTargetDID = event.mDeviceID;
    msg.mResolveTarget = 1;
    msg.mCPID = 1;
    EXPECT_EQ(root.deliver(msg), uint32_t(kIOCSuccess));
    return msg.mResultEvent;
}

std::unique_ptr<CpiEventData> recallEvent(uint16_t controlPoint, std::vector<uint8_t> reg)
{
    // Source identifier, the register (one byte, or two for a wide one),
    // the flags.
    std::vector<uint8_t> bytes = {0, 0, 0, 1};
    bytes.insert(bytes.end(), reg.begin(), reg.end());
    bytes.push_back(0);
    CpiEventData sent(65, CFrFeatureMasterEMem::masterDID(0));
    sent.setData(bytes.data(), bytes.size());
    auto event = asPanelSent(sent);
    event->mControlPoint = controlPoint;
    return event;
}

template <typename Done>
bool waitFor(Done&& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A recall event for "ME1 Pri" through the master: the sender reads 19
// until a field (stepped here) applied the recall, then 0. A second
// panel's event meanwhile waits for the first, then gets its own answer.
TEST(MasterEMemDelivery, RecallEventHeldUntilTheField)
{
    CSysResourceMgr root;
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(0);
    ASSERT_NE(master, nullptr);
    CEMemLevel* me1 = master->levelAt(0);
    ASSERT_STREQ(getLevelName(me1->getLevelID()), "ME1 Pri");
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        master->getMasterLevelStatus().set(id, id == 0 || id == 25);  // ME1's two levels, linked
    me1->getDiskLoad().set(0);
    // The start-up disk load ends with the first field of an operational
    // switcher.
    master->setOperationalQuery([] { return true; });
    master->DoEMem();
    ASSERT_TRUE(master->isNoDiskLoad());
    me1->setStartID(0);
    master->getCmdStatus().addControlPoint(1);
    master->getCmdStatus().addControlPoint(2);

    // Register 5 learned through the master first (a learn posts nothing).
    CpiEventData learnSent(64, CFrFeatureMasterEMem::masterDID(0));
    const uint8_t learnBytes[] = {5, 0};
    learnSent.setData(learnBytes, sizeof learnBytes);
    auto learn = asPanelSent(learnSent);
    learn->mControlPoint = 1;
    testing::internal::CaptureStdout();
    master->enjoyEvent(learn.get());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(master->getCmdStatus().get(1), 0);
    ASSERT_FALSE(master->isMasterRegisterEmpty(CEMemReg(5, 0)));
    // The level has no sublevels here: its mapped ones hold register 5.
    me1->setRegisterEmpty(5, false);
    me1->getMappedSublevels().getEmptyRegisters().set(5, false);
    master->refreshRegisterStatus();

    auto first = recallEvent(1, {5});
    auto second = recallEvent(2, {0x03, 0xff});
    CAppObj* target = eventObjectFor(root, *first);
    ASSERT_EQ(target, master);
    CEMemCmdStatus& status = master->getCmdStatus();
    const uint16_t changes = status.getChangeCount(1);

    std::thread one([&] { target->enjoyEvent(first.get()); });
    // Posted to the level, and held: no field has run.
    EXPECT_TRUE(waitFor([&] { return me1->getStartID() != 0; }));
    EXPECT_EQ(status.get(1), CEMemCmdStatus::kInProgress);
    std::thread two([&] { target->enjoyEvent(second.get()); });
    EXPECT_TRUE(waitFor([&] { return status.get(2) == CEMemCmdStatus::kInProgress; }));
    // The first holds the command mutex until a field: neither can end.
    EXPECT_EQ(status.get(1), CEMemCmdStatus::kInProgress);
    EXPECT_EQ(status.get(2), CEMemCmdStatus::kInProgress);

    EXPECT_TRUE(waitFor([&] {
        master->DoEMem();
        return status.get(1) != CEMemCmdStatus::kInProgress && status.get(2) != CEMemCmdStatus::kInProgress;
    }));
    one.join();
    two.join();
    EXPECT_EQ(status.get(1), 0);
    EXPECT_NE(status.getChangeCount(1), changes);
    EXPECT_EQ(me1->getCurrentRegister().mRegister, 5u);
    EXPECT_EQ(master->getMasterRegister().mRegister, 5u);
    EXPECT_STREQ(master->getRecallTrace().back(), "Recall end  ");
    // A panel's 1023 is the "." register, which a recall refuses (7); the
    // master's recall command itself answers 5 for it.
    EXPECT_EQ(status.get(2), 7);
    EXPECT_EQ(master->recallRegister(gEMemRegNone, false, false, false, 0), 5u);
    master->setOperationalQuery(nullptr);
}

// A feature's sublevel in "ME1 Pri" of the tree's master: a register
// learned before the level's first field reaches the feature's learn, and
// its recall, carried out by the field work, reaches the feature's recall.
TEST(MasterEMemDelivery, LearnAndRecallReachTheFeaturesRegisters)
{
    auto quiet = std::make_unique<testsupport::StdoutCapture>();
    const auto verbose = [&] {
        quiet.reset();
        return "";
    };
    CSysResourceMgr root;
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(0);
    ASSERT_NE(master, nullptr) << verbose();
    CEMemLevel* me1 = master->levelAt(0);
    ASSERT_STREQ(getLevelName(me1->getLevelID()), "ME1 Pri") << verbose();
    ObjMap registry;
    RecordingOwner feature;
    feature.type = 3;
    feature.level = me1;
    CEMemSublevelKfsByOwner sublevel(CDeviceID(0x0300F010u), CFrameID(), registry, &feature);
    me1->getSublevelEnables().add(CSublevelEnables::key(3, 0)).set(true);
    ASSERT_TRUE(sublevel.relinkLevel()) << verbose();
    CFrFeatureMasterEMem::registerSublevel2(&sublevel);
    master->assignSublevel(sublevel.getDID().getIDValue());
    ASSERT_TRUE(sublevel.isEnabled()) << verbose();
    quiet.reset();

    // The master's disk load is over; the level has not ticked yet.
    master->getDiskLoad().set(0);
    ASSERT_EQ(me1->getDiskLoad().get(), 1);
    const auto levelEvent = [&](uint16_t id, std::vector<uint8_t> data) {
        CpiEventData sent(id, me1->getDID());
        sent.setData(data.data(), data.size());
        auto event = asPanelSent(sent);
        CAppObj* target = eventObjectFor(root, *event);
        EXPECT_EQ(target, me1);
        if (target != nullptr) target->enjoyEvent(event.get());
        return me1->getCmdStatus().get(0);
    };
    const auto stored = [&](uint32_t reg) {
        for (const CEMemLearnRequest& op : feature.ops)
            if (op.mCode == CEMemLearnRequest::kStore && op.mRegister.mRegister == reg) return true;
        return false;
    };
    ASSERT_EQ(levelEvent(64, {5, 0}), 0);
    EXPECT_TRUE(stored(5));
    EXPECT_FALSE(sublevel.isRegisterEmpty(CEMemReg(5, 0)));
    // The level's own empty set is refreshed from its sublevels elsewhere.
    me1->setRegisterEmpty(5, false);

    feature.recalled.clear();
    // The recall holds the panel until a field has taken it up.
    std::atomic<int> recallStatus{-1};
    std::thread panel([&] { recallStatus = levelEvent(65, {0, 0, 0, 0, 5, 0}); });
    EXPECT_TRUE(waitFor([&] {
        master->DoEMem();
        return recallStatus.load() >= 0;
    }));
    panel.join();
    ASSERT_EQ(recallStatus.load(), 0);
    EXPECT_TRUE(waitFor([&] {
        master->DoEMem();
        for (const CEMemReg& reg : feature.recalled)
            if (reg.mRegister == 5) return true;
        return false;
    }));
    EXPECT_EQ(me1->getCurrentRegister().mRegister, 5u);
}

}  // namespace
