// The suite hub's panel interface on the whole object tree: sets from the
// CPL scheduler reach their parameter under the suite mutex, the macro
// manager may hold them back, queries bypass both.
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "stillstore/CacheManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/Param.h"
#include "api/cpi/ParamCPIDString.h"
#include "config/SystemConfig.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/KfLists.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/MsgControl.h"
#include "frame/mainframe/api/SysManage/CPLScheduler.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/PIEventData.h"
#include "stillstore/CacheManager.h"
#include "nv/PIFileData.h"
#include "nv/PIListData.h"
#include "stillstore/FileOpsManager.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

class SuiteCommHub : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mHub = mRoot->getSuiteComm(0);
        ASSERT_NE(mHub, nullptr);
        mPanel = localpanel::connectAsEIC(*mRoot);
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    std::string frameName() { return mRoot->getSystemConfig()->getFrameNameParam().get(); }
    // The macro manager holds the suite's panel messages in a capture slot
    // (control points not in use take capture set 0), or stops holding.
    void holdBack(bool on) {
        testsupport::StdoutCapture quiet;
        mHub->getMacroMgr()->runMacro(-1, true, on ? -1 : 1, on, 0, 12);
    }
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSuiteComm* mHub = nullptr;
    // The control point the tests' panel messages come from.
    int16_t mPanel = -1;
};

TEST_F(SuiteCommHub, SetsReachTheTreeUnlessHeldBack) {
    EXPECT_EQ(std::string(mHub->getName()), "CSuiteComm1");
    EXPECT_EQ(std::string(mRoot->getSuiteComm(1)->getName()), "CSuiteComm2");
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.setString("Hub");
    set.mControlPoint = uint16_t(mPanel);
    EXPECT_EQ(mHub->processSetMessage(&set), kIOCSuccess);
    EXPECT_EQ(frameName(), "Hub");
    EXPECT_EQ(mHub->getSlowestSet().id, kPIDFrameName);
    // Held back by the macro manager: answered as delivered, nothing changes.
    holdBack(true);
    set.setString("Held");
    {
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(mHub->handleCplMessage(&set, false), kIOCSuccess);
    }
    EXPECT_EQ(frameName(), "Hub");
    holdBack(false);
    // An unknown target is the delivery's own result.
    CPISetData unknown(kPIDFrameName, 0xEE000001u, kSetCmdAbs, true);
    unknown.mControlPoint = uint16_t(mPanel);
    EXPECT_NE(mHub->handleCplMessage(&unknown, false), kIOCSuccess);
}

// A set from another thread waits while the suite mutex is held (macro
// playback, an event) and is applied once it is released.
TEST_F(SuiteCommHub, SetsWaitForTheSuiteMutex) {
    CMutex& suiteMutex = mHub->getSuiteMutex();
    ASSERT_TRUE(suiteMutex.wait(0));
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.setString("Waited");
    set.mControlPoint = uint16_t(mPanel);
    std::promise<void> started;
    std::promise<int16_t> finished;
    std::future<int16_t> answer = finished.get_future();
    std::thread sender([&] {
        started.set_value();
        finished.set_value(mHub->processSetMessage(&set));
    });
    started.get_future().wait();
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "applied while the suite mutex was held";
    EXPECT_NE(frameName(), "Waited");
    suiteMutex.unlock();
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    sender.join();
    EXPECT_EQ(answer.get(), kIOCSuccess);
    EXPECT_EQ(frameName(), "Waited");
}

// A panel datagram's set through the suite's own scheduler into the tree.
TEST_F(SuiteCommHub, TheSchedulerDeliversThroughTheHub) {
    CCPLScheduler* scheduler = mHub->getScheduler();
    ASSERT_NE(scheduler, nullptr);
    EXPECT_TRUE(scheduler->isRunning());
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.setString("Panel");
    uint8_t message[128];
    const uint32_t size = set.streamOut(message, sizeof message);
    ASSERT_GT(size, 0u);
    EXPECT_TRUE(scheduler->dispatchNow(nullptr, uint16_t(mPanel), message, size));
    EXPECT_EQ(frameName(), "Panel");
}

// A panel's parameter query reaches the object that owns the parameter:
// every parameter that an M/E (the eDPM too) or the system configuration
// registers is answered with itself, never with the frame listener's
// read-only stand-in.
TEST_F(SuiteCommHub, ParameterQueriesReachTheOwner) {
    const uint32_t kSurface = uint32_t(mPanel);
    struct Registry {
        const char* what;
        ObjMap* map;
    };
    std::vector<Registry> registries;
    for (int16_t me : {0, 1, 2, 3, 4, 10}) {
        CFrFeatureME* feature = mRoot->getME(me);
        ASSERT_NE(feature, nullptr) << me;
        registries.push_back({feature->getName(), &feature->getObjMap()});
    }
    registries.push_back({"CSystemConfig", &mRoot->getSystemConfig()->getObjMap()});
    for (const Registry& r : registries) {
        SCOPED_TRACE(r.what);
        size_t answered = 0, wrong = 0;
        r.map->forEachObject([&](uint16_t pid, uint32_t did, CParam* param) {
            // The automation interfaces' entries are under the logical
            // machines' identifiers, which the tree routes to machine
            // control; that does not hand them on yet.
            if ((did >> 24) == kDIDMachine) return;
            // Per-control-point parameters have no copy for a surface that
            // never connected: both sides are null then.
            CParam* const owner = param->getParam(kSurface);
            testsupport::StdoutCapture quiet;
            CParam* const answer = mHub->getAppParamObject(pid, did, kSurface);
            if (answer != owner && wrong++ < 5) ADD_FAILURE() << "PID " << pid << " DID " << std::hex << did;
            if (answer && answer == owner) ++answered;
        });
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(answered, 0u);
    }
}

// An internal op-5 message reaches the system configuration by its device
// identifier, and so does one with an unset target (forwarded there); a PID
// it does not hold falls through to the frame listener.
TEST_F(SuiteCommHub, InternalParameterQueriesOfTheSystemConfiguration) {
    CSystemConfig* config = mRoot->getSystemConfig();
    struct Case {
        const char* what;
        uint16_t pid;
        uint32_t target;
        bool resolve;
        CParam* owner;
    } const cases[] = {
        {"by device identifier", kPIDFrameName, CSystemConfig::deviceID().getIDValue(), true,
         &config->getFrameNameParam()},
        {"a production crop of the system options", CSystemOptions::kProductionCropPIDs[0],
         CSystemConfig::deviceID().getIDValue(), true,
         config->getSystemOptions().getProductionCropParam(CSystemOptions::kProductionCropPIDs[0])},
        {"unset target", kPIDFrameName, 0, false, &config->getFrameNameParam()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetParamObject;
        msg.mPID = c.pid;
        msg.mTargetDID = CDeviceID(c.target);
        msg.mResolveTarget = c.resolve;
        uint32_t result;
        {
            testsupport::StdoutCapture quiet;
            result = ResourceMgr::instance()->deliver(msg);
        }
        EXPECT_EQ(result, kIOCSuccess);
        EXPECT_EQ(msg.mResultParam, c.owner);
    }
    {
        // The frame listener's mirrors, built at its first request.
        testsupport::StdoutCapture build;
        mRoot->getFrameListener().getData().findParam(0);
    }
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = kPIDVersionNumber;
    msg.mTargetDID = CSystemConfig::deviceID();
    msg.mResolveTarget = 1;
    uint32_t result;
    {
        testsupport::StdoutCapture quiet;
        result = ResourceMgr::instance()->deliver(msg);
    }
    CParam* const mirror = mRoot->getFrameListener().getData().findParam(kPIDVersionNumber);
    EXPECT_EQ(result, mirror ? kIOCSuccess : kIOCTargetNotResolved);
    EXPECT_EQ(msg.mResultParam, mirror);
}

// A panel's subscriptions through the suite's issue manager follow the
// owning objects: a keyer's and a background's parameter and the system
// configuration's frame name are issued at once, and again, alone, when a
// panel set changes them.
TEST_F(SuiteCommHub, SubscriptionsFollowTheOwningObjects) {
    CFrFeatureME* me = mRoot->getME(1);
    ASSERT_NE(me, nullptr);
    const uint32_t keyer = me->getKeyer(2)->getDID().getIDValue();
    const uint32_t bkgd = me->getBkgd(1)->getDID().getIDValue();
    const uint32_t config = CSystemConfig::deviceID().getIDValue();
    const std::vector<std::pair<uint16_t, uint32_t>> entries = {
        {kPIDKeyerOpacity, keyer}, {kPIDIsBusUncalibrated, bkgd}, {kPIDFrameName, config}};
    CpiSubscriptionData request;
    request.mTag1 = 5;
    request.mTag2 = 0xAB;
    request.mTag3 = 3;  // parameters
    request.mRequestKind = 2;
    request.mControlPoint = uint16_t(mPanel);
    rdptest::Bytes block;
    for (const auto& e : entries)
        block = rdptest::cat(rdptest::cat(rdptest::cat(block, rdptest::be16(e.first)), {0, 0}), issuetest::be32(e.second));
    request.setBlock(block.data(), uint32_t(block.size()));
    issuetest::FakeConn panel;
    mHub->queueSubscribeRequest(&panel, &request);
    CIssueMgr* issues = mHub->getIssueMgr();
    ASSERT_NE(issues, nullptr);
    // {PID, device} of each issue message sent in one cycle.
    auto cycle = [&] {
        testsupport::StdoutCapture quiet;
        issues->HandleSubs();
        issues->GenIssues();
        std::vector<std::pair<uint16_t, uint32_t>> sent;
        for (const rdptest::Bytes& m : issuetest::messages(panel.writes)) {
            if (m.size() < 28) continue;
            sent.push_back({uint16_t(m[20] << 8 | m[21]),
                            uint32_t(m[24]) << 24 | uint32_t(m[25]) << 16 | uint32_t(m[26]) << 8 | m[27]});
        }
        panel.writes.clear();
        return sent;
    };
    EXPECT_EQ(cycle(), entries);
    EXPECT_TRUE(cycle().empty());

    CPISetData opacity(kPIDKeyerOpacity, keyer, kSetCmdAbs, true);
    opacity.setFloat(0.25f);
    opacity.mControlPoint = uint16_t(mPanel);
    CPISetData name(kPIDFrameName, config, kSetCmdAbs, true);
    name.setString("Subscribed");
    name.mControlPoint = uint16_t(mPanel);
    {
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(mHub->processSetMessage(&opacity), kIOCSuccess);
        EXPECT_EQ(mHub->processSetMessage(&name), kIOCSuccess);
    }
    EXPECT_EQ(cycle(), (std::vector<std::pair<uint16_t, uint32_t>>{entries[0], entries[2]}));
    EXPECT_EQ(frameName(), "Subscribed");
}

// Once the tree is built, the keyframe record pools count in the E-MEM
// space: a register keyframe taken shows in the memory figures.
TEST_F(SuiteCommHub, KeyframeRecordsCountInTheEMemSpace) {
    auto registerKeyframeBytes = [] {
        testsupport::StdoutCapture out;
        CMemoryCheck::report();
        const std::string text = out.text();
        const std::string label = "E-Mem:Rkf   Used(";
        const size_t at = text.find(label);
        return at == std::string::npos ? -1L : std::stol(text.substr(at + label.size()));
    };
    const long before = registerKeyframeBytes();
    std::unique_ptr<CListItemRegKeyframe> keyframe(new CListItemRegKeyframe(1.0f, false));
    EXPECT_EQ(registerKeyframeBytes() - before, 60);
    keyframe.reset();
    EXPECT_EQ(registerKeyframeBytes(), before);
}

// A panel follows a keyframe list of the tree: its subscription through the
// hub receives the keyframes' bytes; its clear of the list is refused.
TEST_F(SuiteCommHub, APanelFollowsAKeyframeListAndCannotClearIt) {
    CFrFeatureMasterEMem* master = mRoot->getMasterEMem(0);
    ASSERT_NE(master, nullptr);
    const uint32_t device = master->getDID().getIDValue();
    CKeyframesList edit(master->getDID(), nullptr, master->getObjMap());
    CKfTree tree;
    tree.add(new CListItemRegKeyframe(1.5f, true), 0);
    tree.add(new CListItemRegKeyframe(2.0f, false), 0);
    edit.showTree(&tree);
    EXPECT_EQ(edit.renumberAndRefresh(), 2u);

    CpiSubscriptionData request;
    request.mTag1 = 6;
    request.mTag2 = 0xAB;
    request.mTag3 = 4;  // lists
    request.mRequestKind = 2;
    request.mControlPoint = uint16_t(mPanel);
    const rdptest::Bytes block =
        rdptest::cat(rdptest::cat(rdptest::be16(kLIDKFData), rdptest::be16(1)), issuetest::be32(device));
    request.setBlock(block.data(), uint32_t(block.size()));
    issuetest::FakeConn panel;
    mHub->queueSubscribeRequest(&panel, &request);
    CIssueMgr* issues = mHub->getIssueMgr();
    ASSERT_NE(issues, nullptr);
    auto cycle = [&] {
        testsupport::StdoutCapture quiet;
        issues->HandleSubs();
        issues->GenIssues();
        rdptest::Bytes all;
        for (const rdptest::Bytes& m : issuetest::messages(panel.writes)) all = rdptest::cat(all, m);
        panel.writes.clear();
        return all;
    };
    auto holds = [](const rdptest::Bytes& sent, const rdptest::Bytes& part) {
        return std::search(sent.begin(), sent.end(), part.begin(), part.end()) != sent.end();
    };
    const rdptest::Bytes sent = cycle();
    // Each item: its length, then its five bytes.
    EXPECT_TRUE(holds(sent, {0, 5, 0x3F, 0xC0, 0, 0, 2})) << rdptest::hex(sent);
    EXPECT_TRUE(holds(sent, {0, 5, 0x40, 0x00, 0, 0, 0})) << rdptest::hex(sent);

    CpiListData clear(kLIDKFData, 1, master->getDID(), kListCmdClear, 0);
    clear.mControlPoint = uint16_t(mPanel);
    {
        testsupport::StdoutCapture quiet;
        EXPECT_NE(mHub->processListMessage(&clear), int32_t(kIOCSuccess));
    }
    EXPECT_EQ(edit.getList().findItem(edit.getList().first()->getKey()), edit.getList().first());
    EXPECT_TRUE(cycle().empty()) << "nothing changed";
    edit.showTree(nullptr);
    EXPECT_EQ(edit.getList().getChangeCount(), 1u);
}

// A keyframe inserted through a level's command into an M/E partition's
// keyframe sublevel: the sublevel's timeline holds it and a panel
// subscribed to the sublevel's edit list (list 3) receives it.
TEST_F(SuiteCommHub, AnInsertedKeyframeReachesTheSublevelsEditList) {
    CFrFeatureMasterEMem* master = mRoot->getMasterEMem(0);
    ASSERT_NE(master, nullptr);
    CFrFeatureME* me = mRoot->getME(0);
    ASSERT_NE(me, nullptr);
    CEMemSublevelKfsByMap& sublevel = me->getPartition(0)->getSublevel();
    // M/E 1 in suite 0: its sublevels are the master's, in their level.
    testsupport::FrameProgramHooks hooks;
    {
        // The start-up notice, assigned to suite 0.
        CFrameMsg ready;
        ready.mOpType = kIOCOpTypeIOCReadySet;
        ready.mArg[1] = 1;
        ready.mArg[2] = 0;
        testsupport::StdoutCapture quiet;
        sublevel.processMsg(ready);
        sublevel.relinkLevel();
    }
    CEMemLevel* level = sublevel.getLevel();
    ASSERT_NE(level, nullptr);
    level->getSublevelEnables()
        .add(CSublevelEnables::key(sublevel.getSublevelType(), sublevel.getSublevelInstance()))
        .set(true);
    sublevel.refreshEnableEntry();
    ASSERT_TRUE(sublevel.isEnabled());
    level->setCurrentRegister(CEMemReg(12, 0));

    CpiSubscriptionData request;
    request.mTag1 = 6;
    request.mTag2 = 0xAB;
    request.mTag3 = 4;  // lists
    request.mRequestKind = 2;
    request.mControlPoint = uint16_t(mPanel);
    const rdptest::Bytes block = rdptest::cat(rdptest::cat(rdptest::be16(kLIDKFData), rdptest::be16(1)),
                                              issuetest::be32(sublevel.getDID().getIDValue()));
    request.setBlock(block.data(), uint32_t(block.size()));
    issuetest::FakeConn panel;
    mHub->queueSubscribeRequest(&panel, &request);
    CIssueMgr* issues = mHub->getIssueMgr();
    ASSERT_NE(issues, nullptr);
    auto cycle = [&] {
        testsupport::StdoutCapture quiet;
        issues->HandleSubs();
        issues->GenIssues();
        rdptest::Bytes all;
        for (const rdptest::Bytes& m : issuetest::messages(panel.writes)) all = rdptest::cat(all, m);
        panel.writes.clear();
        return all;
    };
    auto holds = [](const rdptest::Bytes& sent, const rdptest::Bytes& part) {
        return std::search(sent.begin(), sent.end(), part.begin(), part.end()) != sent.end();
    };
    cycle();

    // 1.5 s, paused, no shift, no duration.
    float time = 1.5f;
    uint32_t word = 0;
    std::memcpy(&word, &time, sizeof word);
    const uint32_t values[4] = {word, 2, 0, 0};
    EXPECT_EQ(level->insertKeyframe(0, values), 0);
    master->checkRegisteredSublevels(level->getLevelEnables());
    level->groupClearCurrentOpAndBusy();
    EXPECT_EQ(sublevel.getTimeline().keyframeCount(CEMemReg(12, 0)), 1);
    EXPECT_FALSE(sublevel.isRegisterEmpty(CEMemReg(12, 0)));
    const rdptest::Bytes sent = cycle();
    EXPECT_TRUE(holds(sent, {0, 5, 0x3F, 0xC0, 0, 0, 2})) << rdptest::hex(sent);
}

TEST_F(SuiteCommHub, QueriesAndEvents) {
    // A failed query is printed only while "CPL Set Messages" is on.
    {
        // The frame listener's mirrors, built at its first request.
        testsupport::StdoutCapture build;
        mRoot->getFrameListener().getData().findParam(0);
    }
    {
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(mHub->getAppParamObject(kPIDFrameName, 0xEE000001u, 12), nullptr);
        EXPECT_EQ(quiet.text(), "");
    }
    setSwitch(gCplSetMessages, true);
    testsupport::StdoutCapture out;
    EXPECT_EQ(mHub->getAppParamObject(kPIDFrameName, 0xEE000001u, 12), nullptr);
    setSwitch(gCplSetMessages, false);
    EXPECT_NE(out.text().find(" DID=ee000001 PID=" + std::to_string(kPIDFrameName) + "\n"), std::string::npos)
        << out.text();
    // No object takes the event: 0.
    CpiEventData event(3, 0xEE000001u);
    EXPECT_EQ(mHub->getAppEventObject(&event), 0);
    // Held back, an event counts as handled; an event-object query held
    // back answers none with the error line (result 0).
    holdBack(true);
    {
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(mHub->getAppEventObject(&event), 1);
    }
    {
        // The query carries no event data: the slot cannot hold it.
        testsupport::StdoutCapture held;
        EXPECT_EQ(mHub->getEventObject(0xEE000001u, 12), nullptr);
        const std::string text = held.text();
        EXPECT_NE(text.find("cannot record\nError: CSuiteComm::getAppEventObject IOC result was 0\n"),
                  std::string::npos)
            << text;
    }
    holdBack(false);
    // Value and keyed-object queries of what does not exist.
    CPISetData query(kPIDFrameName, 0xEE000001u, kSetCmdAbs, true);
    EXPECT_EQ(mHub->processGetMessage(&query), -1);
    EXPECT_EQ(mHub->processGetMessage(nullptr), -1);
    EXPECT_EQ(mHub->getAppObjectByKeys(1, 2, 0xEE000001u, 12), nullptr);
}

// What a panel file request queues, in order: {operation code, header
// type, identifier, mode} of each queued request.
// The login text of a refused file request shows on the requesting panel's
// status line only, not on another panel of the suite.
TEST_F(SuiteCommHub, LoginTextForOnePanelOnly) {
    CConnectionListenerRegistry& registry = mRoot->getConnectionListenerRegistry();
    registry.notifyConnectionOpened(12);
    registry.notifyConnectionOpened(13);
    CFrFeatureSuiteState* state = mRoot->getSuiteState(0);
    ASSERT_NE(state, nullptr);
    struct Panel {
        CParamServiceRqst rqst;
        uint8_t buffer[64];
    } panels[2];
    const auto shown = [&](int16_t cpid) -> std::string {
        Panel& p = panels[cpid - 12];
        p.rqst.setBuffer(p.buffer, sizeof p.buffer);
        auto* copy = static_cast<CParamCPIDString*>(state->getParamObject(kPIDStatusMessage, 0, cpid));
        return copy && copy->buildServiceRqst(p.rqst, false) ? copy->get() : std::string("-");
    };
    shown(12);
    shown(13);
    CPIFileData request(kCpiTypeFileSave);
    request.mFileType = 0;
    request.mDeviceID = CDeviceID(5u);
    request.mFileName = "f";
    request.mControlPoint = 12;
    EXPECT_EQ(mHub->queueFileSave(&request), 1);
    EXPECT_EQ(shown(12), "EIC login required!");
    EXPECT_NE(shown(13), "EIC login required!");
}

TEST_F(SuiteCommHub, FileRequestTable) {
    struct Queued {
        uint16_t code, type;
        uint32_t did;
        int32_t mode;
        bool operator==(const Queued& o) const {
            return code == o.code && type == o.type && did == o.did && mode == o.mode;
        }
    };
    struct Case {
        uint16_t kind, code, valueA;
        size_t name;  // file name length: 233 makes the payload 256 bytes
        std::vector<Queued> queued;
    } cases[] = {
        {7, 3, 0, 4, {{2, 7, 1001, 2}, {3, 7, 5, -1}}},
        {2, 3, 0, 4, {{2, 2, 1001, 2}, {3, 2, 5, -1}}},
        {2, 3, 0x10, 4, {{3, 2, 5, -1}}},
        {7, 14, 0, 4, {{7, 7, 5, -1}, {14, 7, 5, -1}}},
        {2, 9, 0, 4, {{9, 2, 5, -1}}},
        {7, 9, 0, 233, {{9, 7, 5, -1}}},
        {7, 9, 0, 234, {}},  // 257 bytes: dropped
        {7, 0, 0, 4, {}},    // no EIC login
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.code) + "/" + std::to_string(c.name));
        CPIFileData request(c.kind == 7 ? kCpiTypeFileSave : kCpiTypeFileLoad);
        request.mFileType = c.code;
        request.mValueA = c.valueA;
        request.mDeviceID = CDeviceID(5u);
        request.mFileName = std::string(c.name, 'f');
        request.mControlPoint = 12;
        EXPECT_EQ(c.kind == 7 ? mHub->queueFileSave(&request) : mHub->queueFileLoad(&request), 1);
        std::vector<Queued> got;
        CPIFileData job(0);
        while (mHub->takeNextFileJob(job))
            got.push_back({job.mFileType, job.mType, job.mDeviceID.getIDValue(), job.mRequestMode});
        EXPECT_TRUE(got == c.queued) << got.size();
    }
    EXPECT_EQ(mRoot->getFileOpsManager()->getDiskStatus(1), 5u) << "refused without the EIC login";
    // Logged in, code 0 queues its copy (code 10, mode 1), then the request.
    {
        testsupport::StdoutCapture quiet;
        mRoot->getSysState()->connectionOpened(12);
        mRoot->getSysState()->setEICLoginState(12, true);
    }
    ASSERT_TRUE(mRoot->isEICLoggedIn(12));
    for (uint16_t kind : {uint16_t(7), uint16_t(2)}) {
        SCOPED_TRACE(kind);
        CPIFileData request(kind == 7 ? kCpiTypeFileSave : kCpiTypeFileLoad);
        request.mFileType = 0;
        request.mDeviceID = CDeviceID(5u);
        request.mFileName = "f";
        request.mControlPoint = 12;
        EXPECT_EQ(kind == 7 ? mHub->queueFileSave(&request) : mHub->queueFileLoad(&request), 1);
        std::vector<Queued> got;
        CPIFileData job(0);
        while (mHub->takeNextFileJob(job))
            got.push_back({job.mFileType, job.mType, job.mDeviceID.getIDValue(), job.mRequestMode});
        EXPECT_TRUE(got == (std::vector<Queued>{{10, kind, 5, 1}, {0, kind, 5, -1}})) << got.size();
    }
}

TEST_F(SuiteCommHub, AbortEmptiesTheQueueAtTheNextTake) {
    CPIFileData request(kCpiTypeFileSave);
    request.mFileType = 9;
    mHub->queueFileSave(&request);
    mHub->queueFileSave(&request);
    CFrameMsg empty;
    empty.mOpType = kIOCOpTypeOpActionCustom;
    empty.mCustomAction = 2;
    EXPECT_EQ(mHub->processMsg(empty), kIOCSuccess);
    EXPECT_EQ(empty.mArg[0], 0u);
    CFrameMsg abort;
    abort.mOpType = kIOCOpTypeAbortFileOps;
    EXPECT_EQ(mHub->processMsg(abort), kIOCSuccess);
    CPIFileData job(0);
    CFrameMsg take;
    take.mOpType = kIOCOpTypeOpActionCustom;
    take.mCustomAction = 1;
    take.mCustomData = &job;
    EXPECT_EQ(mHub->processMsg(take), kIOCSuccess);
    EXPECT_EQ(take.mArg[0], 0u) << "nothing taken after the abort";
    EXPECT_EQ(mHub->getFileQueueSize(), 0u);
    EXPECT_EQ(mHub->processMsg(empty), kIOCSuccess);
    EXPECT_EQ(empty.mArg[0], 1u);
    // Custom action 0 queues the given file data; without data: 0.
    CFrameMsg queue;
    queue.mOpType = kIOCOpTypeOpActionCustom;
    queue.mCustomAction = 0;
    queue.mCustomData = &request;
    EXPECT_EQ(mHub->processMsg(queue), kIOCSuccess);
    EXPECT_EQ(mHub->getFileQueueSize(), 1u);
    testsupport::StdoutCapture out;
    take.mCustomData = nullptr;
    EXPECT_EQ(mHub->processMsg(take), kIOCFail);
    CFrameMsg other;
    other.mOpType = kIOCOpTypeOpActionCustom;
    other.mCustomAction = 5;
    EXPECT_EQ(mHub->processMsg(other), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.text(), "CSuiteComm::processMsg(): pointer to file data not passed via IOC!\n"
                          "ERROR: CSuiteComm::processMsg() Custom action called with un-supported action.\n");
}

namespace fakeclock {
std::atomic<int64_t> gTicks{0};
int64_t next() { return gTicks.fetch_add(2500) + 2500; }
}  // namespace fakeclock

// The statistics lines: "time is 0" until something was timed above zero,
// then the slowest with its identifiers, in the stopwatch's text form.
TEST_F(SuiteCommHub, StatisticsText) {
    EXPECT_EQ(mHub->statisticsText(), "1: Max Param time is 0\n1: Max Event time is 0\n1: Max Subs time is 0\n");
    const CStopwatch::CounterSource before = CStopwatch::setCounterSource(fakeclock::next);
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.setString("Timed");
    mHub->processSetMessage(&set);
    mHub->queueSubscribeRequest(nullptr, nullptr);
    const std::string text = mRoot->getSuiteComm(0)->statisticsText();
    CStopwatch::setCounterSource(before);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "1: Max Param (%u, 0x%x) Time =        3uS, 2500 units SW\n1: Max Event time is 0\n"
                  "1: Max Subs   Time =        3uS, 2500 units SW\n",
                  unsigned(kPIDFrameName), CSystemConfig::deviceID().getIDValue());
    EXPECT_EQ(text, expected);
    EXPECT_EQ(mHub->getIssueMgr()->getRequestCount(CIssueMgr::kSubscribe), 1u);
    EXPECT_EQ(mRoot->getSuiteComm(1)->statisticsText(),
              "2: Max Param time is 0\n2: Max Event time is 0\n2: Max Subs time is 0\n");
    // The console's statistics end with the issue manager task's report.
    {
        testsupport::StdoutCapture out;
        mRoot->getSuiteComm(1)->printStatistics();
        const std::string printed = out.text();
        const size_t subs = printed.find("2: Max Subs time is 0\n");
        ASSERT_NE(subs, std::string::npos) << printed;
        EXPECT_NE(printed.find("2: IssueMgr:", subs), std::string::npos) << printed;
    }
    char buffer[64];
    CStopwatch idle;
    idle.format(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "timer invalid SW");
}

// Registration by the hub's frame path: 0 the hub, 1 to 5 its children,
// 6 and up out of bounds (silently for registrations).
TEST_F(SuiteCommHub, RoutingToTheChildren) {
    struct Case {
        uint16_t tier;
        uint32_t result;
        uint32_t did;  // 0: not checked
    } cases[] = {
        {0, kIOCSuccess, mHub->getDID().getIDValue()},
        {1, kIOCSuccess, mHub->getMacroMgr()->getDID().getIDValue()},
        {2, kIOCSuccess, 0x97000000u},  // the suite index in bits 4 to 7
        {3, kIOCSuccess, CDeviceID(kDIDCue, 0, 0, 0).getIDValue()},
        {4, kIOCSuccess, 0x93000000u},
        {5, kIOCSuccess, 0x93000100u},
        {6, kIOCTargetTIDOutOfBounds, 0},
        {7, kIOCTargetTIDOutOfBounds, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tier);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeRegister;
        msg.mTargetFID = c.tier ? CFrameID(mHub->getFrameID(), c.tier) : mHub->getFrameID();
        testsupport::StdoutCapture out;
        EXPECT_EQ(mHub->deliver(msg), c.result);
        EXPECT_EQ(out.text(), "");
        if (c.did) {
            EXPECT_EQ(msg.mTargetDID.getIDValue(), c.did);
        }
    }
    CSuiteComm* hub2 = mRoot->getSuiteComm(1);
    EXPECT_EQ(hub2->getPanelManager(1)->getDID().getIDValue(), 0x93000300u);
    // The cache manager's suite sits in bits 4 to 7.
    EXPECT_EQ(hub2->getCacheManager()->getDID().getIDValue(), 0x97000010u);
    EXPECT_TRUE(mHub->startMachinePanelManagers());
    // Another operation out of bounds is reported.
    CFrameMsg set;
    set.mOpType = kIOCOpTypeSetParam;
    set.mTargetFID = CFrameID(mHub->getFrameID(), 6);
    testsupport::StdoutCapture out;
    EXPECT_EQ(mHub->deliver(set), kIOCTargetTIDOutOfBounds);
    EXPECT_NE(out.text().find("ERROR: Message target TID out of bounds"), std::string::npos) << out.text();
}

// The issue manager's task, once started, raises the cycle-done flag that
// the field task reads as panel activity.
TEST_F(SuiteCommHub, IssueCycleIsPanelActivity) {
    EXPECT_FALSE(mHub->issueCycleDone());
    EXPECT_FALSE(mRoot->hasPanelActivity());
    ASSERT_NE(mHub->getIssueMgrTask(), nullptr);
    EXPECT_STREQ(mHub->getIssueMgrTask()->getName(), "IssueMgrTask1");
    EXPECT_STREQ(mRoot->getSuiteComm(1)->getIssueMgrTask()->getName(), "IssueMgrTask2");
    EXPECT_STREQ(mHub->getIssueMgr()->getListMutex().getName(), "SubcriptionListMutexSuite1");
    EXPECT_EQ(mHub->getIssueMgrTask()->getManager(), mHub->getIssueMgr());
    {
        testsupport::StdoutCapture out;
        EXPECT_TRUE(mHub->startIssueMgr());
        EXPECT_EQ(out.text(), "Issue Manager task has started.\n");
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return mRoot->hasPanelActivity(); }));
    mHub->cancelAllSubscriptions(nullptr);
    EXPECT_EQ(mHub->getIssueMgr()->getRequestCount(CIssueMgr::kCancelAll), 1u);
}

TEST_F(SuiteCommHub, FeatureMenu) {
    struct Script {
        std::vector<std::string> answers;
        size_t next = 0;
        std::string out;
    } script{{"1", "7", "X"}, 0, ""};
    CMenuTree tree;
    CConsoleIO io(
        [](const char* text, uintptr_t c) {
            reinterpret_cast<Script*>(c)->out += text;
            return true;
        },
        [](const char*, char* buffer, size_t size, uintptr_t c) {
            Script& s = *reinterpret_cast<Script*>(c);
            if (s.next >= s.answers.size()) return false;
            snprintf(buffer, size, "%s", s.answers[s.next++].c_str());
            return true;
        },
        nullptr, reinterpret_cast<uintptr_t>(&script), 1, &tree);
    EXPECT_TRUE(mHub->runFeatureTests(io));
    EXPECT_EQ(script.next, 3u) << "x leaves";
    const std::string items = " [1] Macro Manager            [2] Cache Manager \n [3] CUE \n"
                              " [4] Machine Panel Manager A  [5] Machine Panel Manager B \n"
                              " [6] Issue Manager Task       [x] Exit (120)\n";
    EXPECT_EQ(script.out.rfind("\nSuite Comm  Device ID: 0x", 0), 0u) << script.out;
    EXPECT_NE(script.out.find(items), std::string::npos) << script.out;
    EXPECT_NE(script.out.find("Other Feature Tests not supported for this feature\n"), std::string::npos);
}

// A hub of a suite other than 1 or 2 has no panel managers: their tiers
// answer a missing child.
TEST(SuiteCommIllegalSuite, MissingChildren) {
    testsupport::StdoutCapture out;
    CSuiteComm hub(CDeviceID(0x01000204u), CFrameID(CFrameID(), 57), nullptr, nullptr);
    EXPECT_NE(out.text().find("CSuiteComm: illegal suite ID '2'\n"), std::string::npos);
    EXPECT_EQ(hub.getPanelManager(0), nullptr);
    EXPECT_FALSE(hub.startMachinePanelManagers());
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeRegister;
    msg.mTargetFID = CFrameID(hub.getFrameID(), 4);
    testsupport::StdoutCapture missing;
    EXPECT_EQ(hub.deliver(msg), kIOCTargetPointerNULL);
    EXPECT_NE(missing.text().find("ERROR: Message target pointer NULL CSuiteComm3::deliver()"), std::string::npos)
        << missing.text();
}

TEST(SuiteCommSurfaces, BSide) {
    for (uint32_t d = 0; d <= 11; ++d)
        EXPECT_EQ(CSuiteComm::isBSideSurface(d), d == 3 || d == 5 || d == 7 || d == 9) << d;
}

}  // namespace
