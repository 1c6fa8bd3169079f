// The frame of this processing frame: its services, boards and application.
#pragma once

#include <memory>

#include "frame/runtime/MonitorCallback.h"
#include "hal/ReferenceStatus.h"
#include "frame/ServicesFrame.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"

class CStartupObject;
class CMainHal;
class CMenuTree;

class CCorvantaFrame : public CServicesFrame {
public:
    CCorvantaFrame();
    ~CCorvantaFrame() override;
    void startTheApplication() override;
    // The program's orderly stop, in the reverse order of the start: the
    // network services and the console (no new requests), then the
    // application, then any NV file job still open. Each wait is bounded;
    // false when something had not ended in time (it is reported).
    bool stopForExit() override;

    // The periodic monitors.
    void statusMonitor();
    void videoReferenceMonitor();
    // Parts of a status pass.
    void powerSupplyMonitor();
    void storeVideoFormat(CVideoStandardTable& table);

    // The reference timing offsets of the last reference pass.
    float getHorizontalOffset() const { return mHorizontalOffset; }
    int16_t getVerticalOffset() const { return mVerticalOffset; }
    uint16_t getPowerSupplyBits() const { return mPowerSupplyBits; }
    bool allFansWorking() const { return mAllFansWorking != 0; }
    bool isTemperatureNormal() const { return mTemperatureNormal != 0; }

    // The Debug menu items, under the tree's "Debug" submenu (none when it
    // does not exist).
    static constexpr size_t kNumDebugItems = 11;
    void addDebugMenuItems(CMenuTree& tree);
    void showCplMessageTiming(intptr_t);
    void showReentries(intptr_t);
    void showNetworkStats(intptr_t);
    void clearNetworkStats(intptr_t);
    void showHubStatistics();
    void stillStoreStateMachine(intptr_t);
    void traceStillStoreChanges(intptr_t);

    CStartupObject* getStartupObject() { return mStartupObject; }
    const CReferenceStatus& getReferenceStatus() const { return mReferenceStatus; }
    const CSlotStatus* getSlotTable() const { return mSlotTable.get(); }

    static CMainHal* sHal;

protected:
    CMonitorCallback mStatusMonitor;
    CMonitorCallback mVideoReferenceMonitor;
    CMenuCallback mDebugItems[kNumDebugItems];
    CStartupObject* mStartupObject = nullptr;
    CChassisInfoServices mChassisInfo;
    std::unique_ptr<CSlotStatus[]> mSlotTable;
    CReferenceStatus mReferenceStatus;

    // Status monitor state.
    CFPGA_IOServices mFpgaIO;
    uint16_t mEnvironmentWords[2] = {0, 0};
    uint16_t mPowerSupplyBits = 0;
    uint8_t mAllFansWorking = 0;
    uint8_t mTemperatureNormal = 0;
    bool mPowerSupplyCountTaken = false;
    uint32_t mLastPowerSupplyCount = 0;
    uint16_t mFanAlarmCounter = 20;
    uint16_t mTemperatureAlarmCounter = 20;
    uint16_t mRememberedIndex = 10;
    bool mFanFirstAlarm = true;
    bool mHotFirstAlarm = true;
    bool mVeryHotFirstAlarm = true;
    int32_t mLastPowerSupplyAlarm = -1;
    bool mFanDetailPrint = true;
    std::unique_ptr<CVideoStandardTable> mStatusTable;
    std::unique_ptr<CVideoStandardTable> mReferenceTable;
    float mHorizontalOffset = 0.0f;
    int16_t mVerticalOffset = 0;
};

// The frame maker of the frame program (setFrameMaker).
CVirtualFrame* createCorvantaFrame();
