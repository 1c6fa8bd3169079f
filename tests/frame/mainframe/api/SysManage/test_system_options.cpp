// The system options in the application: a panel's set of a crop reaches
// the keyer transforms of every M/E, limited to its range, and a send that
// is not delivered is reported; a panel's aspect set reaches every M/E and
// both suite profiles; the stored crops reach the keyers at start; the
// field dominance is set by panels while the field reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "sim/FrameHardware.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"

namespace {

// Index of each crop PID among the keyer transform's production crops.
int cropIndex(uint16_t pid) { return pid < kPIDTEProductionCropLeftPos16by9 ? pid - 5629 : pid - 5637 + 4; }

uint32_t setOnConfig(ResourceMgr& facade, uint16_t pid, uint32_t command, float value) {
    CPISetData set(pid, CSystemConfig::deviceID().getIDValue(), command, false);
    set.setFloat(value);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CSystemConfig::deviceID();
    msg.mResolveTarget = 1;
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    return facade.deliver(msg);
}

class SystemOptionsCrops : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mFacade = ResourceMgr::instance();
        ASSERT_NE(mFacade, nullptr);
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    // The crop of PID in every keyer of M/E me; expected there in all six.
    void expectCrop(int16_t me, uint16_t pid, float value) {
        CFrFeatureME* bank = mRoot->getME(me);
        ASSERT_NE(bank, nullptr);
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k)
            EXPECT_EQ(bank->getKeyer(k)->getTEChannel().getProductionCrop(cropIndex(pid)), value)
                << "M/E " << me << " keyer " << k << " PID " << pid;
    }
    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    ResourceMgr* mFacade = nullptr;
};

// Sets through the application reach M/E 0 to 4 with the value the option
// then holds; the external DPM's M/E is not sent to. A default set sends
// even when nothing changed; detent and toggle change and send nothing.
TEST_F(SystemOptionsCrops, SetsReachTheKeyersOfEveryME) {
    CSystemOptions& options = mRoot->getSystemConfig()->getSystemOptions();
    const struct {
        uint16_t pid;
        uint32_t command;
        float value;
        float expected;
    } rows[] = {
        {kPIDTEProductionCropLeftPos, kSetCmdAbs, -5.0f, -4.3177967f},
        {kPIDTEProductionCropTopPos, kSetCmdAbs, 1.25f, 1.25f},
        {kPIDTEProductionCropTopPos, kSetCmdRel, 0.5f, 1.75f},
        {kPIDTEProductionCropRightPos16by9, kSetCmdAbs, 20.0f, 16.910257f},
        {kPIDTEProductionCropBottomPos16by9, kSetCmdAbs, -3.0f, -3.0f},
        {kPIDTEProductionCropBottomPos16by9, kSetCmdFactoryDefault, 0.0f, -9.0f},
    };
    for (const auto& row : rows) {
        testsupport::StdoutCapture out;
        EXPECT_EQ(setOnConfig(*mFacade, row.pid, row.command, row.value), uint32_t(kIOCSuccess)) << row.pid;
        EXPECT_EQ(out.text(), "") << row.pid;
        EXPECT_EQ(options.getProductionCropParam(row.pid)->get(), row.expected) << row.pid;
        for (int16_t me = 0; me <= 4; ++me) expectCrop(me, row.pid, row.expected);
    }
    expectCrop(10, kPIDTEProductionCropLeftPos, -4.0f);

    // A crop the keyers hold apart from the option is put back by a default
    // set that leaves the option as it was.
    CFrameMsg direct;
    direct.mOpType = kIOCOpTypeKeyerFloat;
    direct.mArg[0] = kPIDTEProductionCropRightPos;
    const float stray = 2.0f;
    std::memcpy(&direct.mArg[1], &stray, sizeof stray);
    for (int16_t me = 0; me <= 4; ++me) mRoot->getME(me)->processMsg(direct);
    testsupport::StdoutCapture out;
    setOnConfig(*mFacade, kPIDTEProductionCropRightPos, kSetCmdFactoryDefault, 0.0f);
    for (int16_t me = 0; me <= 4; ++me) expectCrop(me, kPIDTEProductionCropRightPos, 4.0f);

    for (uint32_t command : {uint32_t(kSetCmdDetent), uint32_t(kSetCmdToggle)}) {
        for (int16_t me = 0; me <= 4; ++me) mRoot->getME(me)->processMsg(direct);
        setOnConfig(*mFacade, kPIDTEProductionCropRightPos, command, 3.0f);
        EXPECT_EQ(options.getProductionCropParam(kPIDTEProductionCropRightPos)->get(), 4.0f) << command;
        for (int16_t me = 0; me <= 4; ++me) expectCrop(me, kPIDTEProductionCropRightPos, stray);
    }
    EXPECT_EQ(out.text(), "");
}

// The eight crops sent in table order with their current values.
TEST_F(SystemOptionsCrops, AllCropsAreSentInTableOrder) {
    CSystemOptions& options = mRoot->getSystemConfig()->getSystemOptions();
    CFrameMsg zero;
    zero.mOpType = kIOCOpTypeKeyerFloat;
    for (uint16_t pid : CSystemOptions::kProductionCropPIDs) {
        zero.mArg[0] = pid;
        for (int16_t me = 0; me <= 4; ++me) mRoot->getME(me)->processMsg(zero);
    }
    testsupport::StdoutCapture out;
    options.sendProductionCrops();
    EXPECT_EQ(out.text(), "");
    const float defaults[] = {-4.0f, 4.0f, 3.0f, -3.0f, -16.0f, 16.0f, 9.0f, -9.0f};
    for (int i = 0; i < CSystemOptions::kNumProductionCrops; ++i)
        for (int16_t me = 0; me <= 4; ++me) expectCrop(me, CSystemOptions::kProductionCropPIDs[i], defaults[i]);
}

// A panel's aspect set through its suite's hub: every M/E's keyer
// transforms rescale their aspect-dependent positions (left and right by a
// quarter going to 4:3), both suite profiles take the message, and nothing
// is reported. The same value again changes nothing.
TEST_F(SystemOptionsCrops, APanelsAspectSetReachesEveryMEAndBothSuites) {
    const int16_t kMEs[] = {0, 1, 2, 3, 4, 10};
    const auto dual = [&](int16_t me) { return mRoot->getME(me)->getKeyer(0)->getTEChannel().getDual(0); };
    for (int16_t me : kMEs) dual(me)->set(2.0f);
    CSuiteComm* hub = mRoot->getSuiteComm(0);
    ASSERT_NE(hub, nullptr);
    const uint16_t panel = uint16_t(localpanel::connectAsEIC(*mRoot));
    const auto panelSet = [&](int16_t aspect) {
        CPISetData set(kPIDVideoAspect, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
        set.setInt16(aspect);
        set.mControlPoint = panel;
        testsupport::StdoutCapture out;
        EXPECT_EQ(hub->processSetMessage(&set), kIOCSuccess);
        return out.text();
    };
    EXPECT_EQ(panelSet(0), "");
    EXPECT_EQ(mRoot->getSystemConfig()->getSystemOptions().getVideoAspect(), 0);
    for (int16_t me : kMEs) EXPECT_EQ(dual(me)->get(), 0.5f) << me;
    EXPECT_EQ(panelSet(0), "");
    for (int16_t me : kMEs) EXPECT_EQ(dual(me)->get(), 0.5f) << me;
}

// A stored configuration whose options hold crops: once the start-up load
// has run, every keyer transform of M/E 0 to 4 holds them.
TEST_F(SystemOptionsCrops, StoredCropsReachTheKeyersAtStart) {
    {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    mDrive.write("NV/SysConfg.nva",
                 "<?xml version=\"1.0\"?>\n<SystemConfig xmlns=\"urn:x\">\n"
                 "<SystemCfg ID=\"62000000\" nType=\"obj\">\n<SysOptions ID=\"1\" nType=\"obj\">\n"
                 "<param name=\"TEProductionCropLeftPos\" datatype=\"Float\">-3.5</param>\n"
                 "<param name=\"TEProductionCropTopPos16by9\" datatype=\"Float\">8.25</param>\n"
                 "</SysOptions>\n</SystemCfg>\n</SystemConfig>\n");
    CSysResourceMgr::sConnectionWaitMs = 0;
    {
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
        mRoot->startSystem();
    }
    const auto held = [&](uint16_t pid, float value) {
        for (int16_t me = 0; me <= 4; ++me)
            for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k)
                if (mRoot->getME(me)->getKeyer(k)->getTEChannel().getProductionCrop(cropIndex(pid)) != value)
                    return false;
        return true;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return held(kPIDTEProductionCropTopPos16by9, 8.25f); }));
    EXPECT_TRUE(held(kPIDTEProductionCropLeftPos, -3.5f));
    EXPECT_TRUE(held(kPIDTEProductionCropRightPos, 4.0f));
    CSysResourceMgr::sConnectionWaitMs = 15000;
}

// Panels set the field dominance on their scheduler's thread while the
// field task asks each field whether to switch: the value is read whole,
// with no lock (ThreadSanitizer reports a plain value here).
TEST_F(SystemOptionsCrops, FieldDominanceSetWhileTheFieldReadsIt) {
    sim::FrameHardware hw;
    hw.install();
    hw.genlock.setReference(true, true, 4);  // 1080i: the dominance decides
    constexpr int kSets = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread field([&] {
        while (!done.load()) {
            mRoot->isSwitchingField(0);
            reads.fetch_add(1);
        }
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return reads.load() > 0; }));
    CSuiteComm* hub = mRoot->getSuiteComm(0);
    const uint16_t panel = uint16_t(localpanel::connectAsEIC(*mRoot));
    for (int i = 0; i < kSets; ++i) {
        CPISetData set(kPIDVideoFieldDominance, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
        set.setInt16(int16_t(1 + i % 3));
        set.mControlPoint = panel;
        hub->processSetMessage(&set);
    }
    const int before = reads.load();
    EXPECT_TRUE(testsupport::waitUntil([&] { return reads.load() > before; }));
    done = true;
    field.join();
    EXPECT_EQ(mRoot->getSystemConfig()->getSystemOptions().getFieldDominance(), (kSets - 1) % 3 + 1);
}

// Records what it is given and refuses the M/E it is told to.
class RecordingRouter : public CMsgDeliveryIface {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        float value = 0;
        std::memcpy(&value, &msg.mArg[1], sizeof value);
        sent.push_back({msg.mTargetDID.getIDValue(), msg.mOpType, msg.mArg[0], value, msg.mResolveTarget});
        return msg.mTargetDID.getIDValue() == refused ? kIOCTargetNotResolved : kIOCSuccess;
    }
    struct Sent {
        uint32_t did, opType, pid;
        float value;
        uint8_t resolve;
    };
    std::vector<Sent> sent;
    uint32_t refused = 0;
};

// Each M/E is sent op 24 by device identifier; a failed delivery is
// reported and the rest still go out; without a router each is reported.
TEST(SystemOptionsSend, EveryMEIsSentAndFailuresAreReported) {
    CSystemOptions options;
    RecordingRouter router;
    router.refused = CDeviceID(kDIDME, 2, 0, 0, 0).getIDValue();
    options.setRouter(&router);
    testsupport::StdoutCapture out;
    options.sendFloatToAllKeyers(kPIDTEProductionCropTopPos16by9, 7.5f);
    ASSERT_EQ(router.sent.size(), 5u);
    for (uint32_t me = 0; me < 5; ++me) {
        EXPECT_EQ(router.sent[me].did, CDeviceID(kDIDME, me, 0, 0, 0).getIDValue());
        EXPECT_EQ(router.sent[me].opType, uint32_t(kIOCOpTypeKeyerFloat));
        EXPECT_EQ(router.sent[me].pid, uint32_t(kPIDTEProductionCropTopPos16by9));
        EXPECT_EQ(router.sent[me].value, 7.5f);
        EXPECT_EQ(router.sent[me].resolve, 1);
    }
    const auto lineFor = [](uint32_t me) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", CDeviceID(kDIDME, me, 0, 0, 0).getIDValue());
        return std::string("IOC deliver Error CSystemOptions::sendFloatToAllKeyers DID = ") + hex + "\n";
    };
    EXPECT_EQ(out.text(), lineFor(2));

    CSystemOptions alone;
    testsupport::StdoutCapture none;
    alone.sendFloatToAllKeyers(kPIDTEProductionCropLeftPos, 0.0f);
    std::string all;
    for (uint32_t me = 0; me < 5; ++me) all += lineFor(me);
    EXPECT_EQ(none.text(), all);
}

}  // namespace
