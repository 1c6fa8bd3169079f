#include "renova/RenovaFrame.h"

#include <cstdio>
#include <new>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisPages.h"
#include "frame/api/HardwareSupport/VideoReferenceRegisters.h"
#include "frame/runtime/ConsoleToLog.h"
#include "frame/runtime/MenuTree.h"

const CChassisMonitorSettings CCorvantaFrame::kMonitorSettings = {0, 0, 2, 0, 60, 0, 0, 10};

namespace {

constexpr DWORD kConsoleToLogStopMs = 3000;

// The Debug pages of a frame without the application: each says so once and
// returns to the menu.
class CUpdatePageLinks : public CChassisPageLinks {
public:
    bool featureTests(CConsoleIO* console) override {
        console->print("No Feature Tests\n");
        return true;
    }
    // No RDP or panel connections to test or dump.
    bool dumpConnections(CConsoleIO*) override {
        std::fflush(stdout);
        return true;
    }
    bool getRouterTraceFlags(uint32_t&) override { return false; }
    void setRouterTraceFlags(uint32_t) override {}
    const char* routerUnavailableText() override { return "Router controller unavailable for BOARDS_ONLY_BUILD\n"; }
    bool transferTimings() override { return false; }
    const char* interruptsText() override { return "Interrupt counters not available for BOARDS ONLY build\n"; }
};

}  // namespace

CCorvantaFrame::CCorvantaFrame() {
    static CUpdatePageLinks links;
    chassispages::installLinks(&links);
    typedef CMonitorCallback::Method Method;
    mHousekeepingMonitor.setup(kHousekeepingPeriodMs, this, static_cast<Method>(&CCorvantaFrame::housekeepingMonitor));
    addMonitorCallback(&mHousekeepingMonitor);
    mStatusMonitor.setup(kStatusPeriodMs, this, static_cast<Method>(&CCorvantaFrame::statusMonitor));
    addMonitorCallback(&mStatusMonitor);
    mVideoReferenceMonitor.setup(kVideoReferencePeriodMs, this,
                                 static_cast<Method>(&CCorvantaFrame::videoReferenceMonitor));
    addMonitorCallback(&mVideoReferenceMonitor);
    if (sChassis) sChassis->setMonitoringSettings(kMonitorSettings);
}

CCorvantaFrame::~CCorvantaFrame() {
    if (CConsoleToLogTask* capture = sConsoleToLogTask) {
        sConsoleToLogTask = nullptr;
        capture->stop(kConsoleToLogStopMs);
        delete capture;
    }
}

void CCorvantaFrame::videoReferenceMonitor() { CVideoReferenceRegisters genlock; }

CVirtualFrame* createUpdateFrame() { return new (std::nothrow) CCorvantaFrame(); }
