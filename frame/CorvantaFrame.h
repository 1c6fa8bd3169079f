// The frame of this processing frame: its services, boards and application.
#pragma once

#include <memory>

#include "frame/MonitorCallback.h"
#include "frame/ReferenceStatus.h"
#include "frame/VirtualFrame.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"

class CStartupObject;
class CTelnetServer;
class CConsoleToLogTask;
class CMainHal;

class CCorvantaFrame : public CVirtualFrame {
public:
    CCorvantaFrame();
    ~CCorvantaFrame() override;
    void startErrorLoggingSubsystem() override;
    void startNetServices() override;
    void startTheApplication() override;

    // The periodic monitors.
    void statusMonitor();
    void videoReferenceMonitor();

    CStartupObject* getStartupObject() { return mStartupObject; }
    const CReferenceStatus& getReferenceStatus() const { return mReferenceStatus; }
    const CSlotStatus* getSlotTable() const { return mSlotTable.get(); }

    static CConsoleToLogTask* sConsoleToLogTask;
    static CMainHal* sHal;

protected:
    CMonitorCallback mStatusMonitor;
    CMonitorCallback mVideoReferenceMonitor;
    CMenuCallback mDebugItems[11];
    CStartupObject* mStartupObject = nullptr;
    CTelnetServer* mTelnetServer = nullptr;
    CChassisInfoServices mChassisInfo;
    std::unique_ptr<CSlotStatus[]> mSlotTable;
    CReferenceStatus mReferenceStatus;
};
