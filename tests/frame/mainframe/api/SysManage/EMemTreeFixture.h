// The started tree with suite 1's master E-MEM past its start-up disk load,
// its hub, and the field task run by hand: a panel's sets and level events
// arrive as their bytes reach the hub; an event runs on a thread of its own
// while the fields it waits for run here.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

class EMemOnTheTree : public ::testing::Test {
protected:
    static constexpr uint16_t kPanel = 2;

    void SetUp() override {
        CMainHal::resetInstance();
        ASSERT_TRUE(CMainHal::createInstance(3));
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mRoot->startSystem();
        mTask.init(CMainHal::getInstance(), &mHalCalc, mRoot.get());
        mMaster = mRoot->getMasterEMem(0);
        ASSERT_NE(mMaster, nullptr);
        mHub = mRoot->getSuiteComm(0);
        ASSERT_NE(mHub, nullptr);
        mMaster->setOperationalQuery([] { return true; });
        for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) mMaster->levelAt(id)->getDiskLoad().set(0);
        mTask.runField();
        ASSERT_TRUE(mMaster->isNoDiskLoad());
    }
    void TearDown() override {
        if (mMaster != nullptr) mMaster->setOperationalQuery(nullptr);
        testsupport::StdoutCapture out;
        mRoot.reset();
        CMainHal::resetInstance();
    }
    void panelSet(uint16_t pid, const CDeviceID& did, int16_t value) {
        CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
        set.setInt16(value);
        uint8_t bytes[256];
        const uint32_t length = set.streamOut(bytes, sizeof bytes);
        CPISetData received;
        ASSERT_EQ(received.streamIn(bytes, length), length);
        received.mControlPoint = kPanel;
        testsupport::StdoutCapture out;
        EXPECT_EQ(mHub->handleCplMessage(&received, false), kIOCSuccess) << out.text();
    }
    // The level's status for the panel once the event has run.
    int levelEvent(CEMemLevel& level, uint16_t id, const std::vector<uint8_t>& data) {
        return eventAt(level.getDID(), level.getCmdStatus(), id, data);
    }
    // An event to any target; the status the target reports for the panel.
    int eventAt(const CDeviceID& did, CEMemCmdStatus& status, uint16_t id, const std::vector<uint8_t>& data) {
        CpiEventData sent(id, did);
        sent.setData(data.data(), data.size());
        std::vector<uint8_t> bytes(sent.getTotalSize());
        EXPECT_EQ(sent.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
        CpiEventData event;
        EXPECT_EQ(event.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
        event.mControlPoint = kPanel;
        status.addControlPoint(kPanel);
        std::atomic<bool> done{false};
        std::thread panel([&] {
            testsupport::StdoutCapture quiet;
            mHub->getAppEventObject(&event);
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                field();
                return done.load();
            }));
        panel.join();
        return status.get(kPanel);
    }
    // One field of the field task; a test may watch each.
    virtual void field() { mTask.runField(); }

    testsupport::FrameProgramHooks mHooks;
    testsupport::TempDrive mDrive;
    HalCalc mHalCalc;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFieldRateTask mTask;
    CFrFeatureMasterEMem* mMaster = nullptr;
    CSuiteComm* mHub = nullptr;
};
