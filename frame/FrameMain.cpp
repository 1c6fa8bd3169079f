#include "frame/FrameMain.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "frame/runtime/ConsoleToLog.h"
#include "frame/ServicesFrame.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/ReportLogTask.h"
#include "frame/runtime/SystemDump.h"
#include "frame/VirtualFrame.h"
#include "frame/api/HardwareSupport/StatusLeds.h"
#include "platform/console.h"
#include "platform/rtos.h"
#include "platform/settings.h"
#include "sim/FrameHardware.h"

namespace {

constexpr DWORD kConsoleToLogStopMs = 3000;
constexpr DWORD kDeadlineLogLockMs = 1000;

void printBanner(const CFrameProgram& program) {
    std::printf("\n");
    if (program.version)
        std::printf("Switcher processing frame, %s %s\n", program.title, program.version);
    else
        std::printf("Switcher processing frame, %s\n", program.title);
    std::printf("Build of %s %s\n", program.buildDate, program.buildTime);
    std::printf("Notice: this program controls the processing frame of a live production switcher.\n");
    std::printf("\n");
    std::fflush(stdout);
}

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The stop's deadline: a stop that hangs still ends the program, with the
// log written as far as its locks allow and a status that says so.
std::atomic<int> gEndStatus{platform::kExitStopped};
DWORD gStopTimeoutMs = 30000;

// The handler of a fault on another thread writes the dump and ends the
// program with the fault's status; nothing else may end it first.
void awaitFaultHandler() {
    while (platform::isHandlingFault()) Sleep(1000);
}

unsigned stopDeadline(void*) {
    Sleep(gStopTimeoutMs);
    awaitFaultHandler();
    std::printf("Frame program stop did not end within %lu s\n", static_cast<unsigned long>(gStopTimeoutMs / 1000));
    std::fflush(stdout);
    if (CReportLogTask* log = CReportLogTask::getExistingInstance()) log->flushForExit(kDeadlineLogLockMs);
    platform::console::drain();
    int status = gEndStatus.load();
    EtsExitProcess(status == platform::kExitStopped ? platform::kExitIncomplete : status);
    return 0;
}

void armStopDeadline(int status) {
    gEndStatus.store(status);
    long seconds = platform::settings::getInt("stop_timeout");
    gStopTimeoutMs = seconds > 0 ? static_cast<DWORD>(seconds * 1000) : 30000;
    uintptr_t h = _beginthreadex(nullptr, 0, stopDeadline, nullptr, 0, nullptr);
    if (h) CloseHandle(reinterpret_cast<HANDLE>(h));
}

void report(const char* text) {
    if (gVGAReportFacility)
        gVGAReportFacility->report(kReportInfo, "%s", text);
    else
        say(text);
}

}  // namespace

const CFrameProgram kMainProgram = {nullptr, 0, "frame program", nullptr, __DATE__, __TIME__, false};

CVirtualFrame* frameStart() { return frameStart(kMainProgram); }

CVirtualFrame* frameStart(const CFrameProgram& program) {
    CReportLogTask* log = program.logTaskName
                              ? CReportLogTask::getInstance(program.logTaskName, program.logTaskPriority)
                              : CReportLogTask::getInstance();
    if (!log) {
        std::printf("Cannot start message logging!\n");
        std::printf("No message logging will be done!\n");
    }
    // Held for the program's life.
    if (!gVGAReportFacility) gVGAReportFacility = new (std::nothrow) CReportFacility("VGA");
    if (!gVGAReportFacility) {
        std::printf("Cannot create the VGA report facility object!\n");
        std::printf("No VGA message logging will be done!\n");
    }
    printBanner(program);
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

int frameStop(CVirtualFrame* frame, int status) {
    armStopDeadline(status);
    report(status == platform::kExitFrameReset ? "Frame program stopping for the frame reset"
                                               : "Frame program stopping");
    bool inOrder = true;
    if (frame) inOrder = frame->stopForExit();

    // The console's last lines go to the log before the closing line.
    std::fflush(stdout);
    if (CConsoleToLogTask* capture = CServicesFrame::sConsoleToLogTask) {
        if (!capture->stop(kConsoleToLogStopMs)) {
            say("frameStop: the console capture did not end");
            inOrder = false;
        }
    }
    if (!inOrder) report("Frame program stop did not end in order");
    report("Frame program stopped");
    if (CReportLogTask* log = CReportLogTask::getExistingInstance()) {
        if (!log->stopLogging(true)) inOrder = false;
    }
    if (!inOrder && status == platform::kExitStopped) status = platform::kExitIncomplete;
    std::fflush(stdout);
    platform::console::drain();
    awaitFaultHandler();
    EtsExitProcess(status);
    return status;
}

int frameMain() { return frameMain(kMainProgram); }

int frameMain(const CFrameProgram& program) {
    // SIGINT, SIGTERM and SIGHUP, and a frame reset, end the monitor loop (or the
    // sleep); the stop then runs on this thread.
    platform::installStopSignals();
    platform::console::publishScreenDriver();
    sim::installFrameHardware();
    CVirtualFrame* frame = frameStart(program);
    if (!frame) return platform::kExitIncomplete;
    if (program.sleepsAfterStart)
        platform::waitForStop();
    else
        frame->monitorLoop();
    // A reset asked for while a fault is handled: the dump comes first.
    awaitFaultHandler();
    return frameStop(frame, platform::stopStatus());
}
