// The frame of the software-update program: the frame platform without the
// switcher application. Its monitor callbacks are registered as main's are,
// but the program's main thread sleeps after the start, so none runs.
#pragma once

#include "frame/ServicesFrame.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/runtime/MonitorCallback.h"

class CCorvantaFrame : public CServicesFrame {
public:
    CCorvantaFrame();
    // Stops and deletes the console capture, then the base's services.
    ~CCorvantaFrame() override;
    // Nothing: this program has no application.
    void startTheApplication() override {}

    // The periodic monitors: no application housekeeping, no status
    // messages; the reference monitor makes its register accessor and
    // drops it without a read.
    void housekeepingMonitor() {}
    void statusMonitor() {}
    void videoReferenceMonitor();

    static constexpr uint16_t kHousekeepingPeriodMs = 55500;
    static constexpr uint16_t kStatusPeriodMs = 2050;
    static constexpr uint16_t kVideoReferencePeriodMs = 100;
    // The chassis monitoring settings main's frame uses.
    static const CChassisMonitorSettings kMonitorSettings;

private:
    CMonitorCallback mHousekeepingMonitor;
    CMonitorCallback mStatusMonitor;
    CMonitorCallback mVideoReferenceMonitor;
};

// The frame maker of the update program (setFrameMaker).
CVirtualFrame* createUpdateFrame();
