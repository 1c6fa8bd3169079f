#include "frame/FrameMain.h"

#include <cstdio>
#include <new>

#include "frame/ReportFacility.h"
#include "frame/ReportLogTask.h"
#include "frame/SystemDump.h"
#include "frame/VirtualFrame.h"
#include "frame/api/HardwareSupport/StatusLeds.h"
#include "platform/rtos.h"
#include "sim/FrameHardware.h"

namespace {

void printBanner() {
    std::printf("\n");
    std::printf("Switcher processing frame, frame program\n");
    std::printf("Build of %s %s\n", __DATE__, __TIME__);
    std::printf("Notice: this program controls the processing frame of a live production switcher.\n");
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

CVirtualFrame* frameStart() {
    if (!CReportLogTask::getInstance()) {
        std::printf("Cannot start message logging!\n");
        std::printf("No message logging will be done!\n");
    }
    // Held for the program's life.
    if (!gVGAReportFacility) gVGAReportFacility = new (std::nothrow) CReportFacility("VGA");
    if (!gVGAReportFacility) {
        std::printf("Cannot create the VGA report facility object!\n");
        std::printf("No VGA message logging will be done!\n");
    }
    printBanner();
    CVirtualFrame* frame = createFrameInstance();
    if (!frame) {
        std::printf("main: Could not create a frame instance\n");
        std::fflush(stdout);
        return nullptr;
    }
    static CCpuBoardStatusLeds statusLeds;  // lives for the program
    // Made now, so that the dump directory exists before any fault.
    CSystemDump::getInstance();
    CSystemDump::setProgramStatusLeds(&statusLeds);

    frame->startErrorLoggingSubsystem();
    bool controlProcessor = frame->startControlProc();
    frame->startNetServices();
    frame->startConsole();
    if (controlProcessor) frame->startTheApplication();
    return frame;
}

int frameMain() {
    // The frame has no orderly exit; on the host SIGINT and SIGTERM end it.
    platform::installStopSignals();
    sim::installFrameHardware();
    CVirtualFrame* frame = frameStart();
    if (!frame) return 0;
    frame->monitorLoop();
}
