// The system options' production crops: a panel's set of a crop reaches
// the keyer transforms of every M/E of the application, limited to its
// range, and a send that is not delivered is reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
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
