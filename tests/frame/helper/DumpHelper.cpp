// A frame process that faults on purpose, for the tests of the exception
// handler and the system dump. The mode names the fault:
//   segv      a memory fault in the thread "Faulter"
//   ill       an invalid instruction in "Faulter"
//   stack     a stack overflow in "Faulter"
//   reinstall a later facility must not replace a handler set meanwhile
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/ReportLogTask.h"
#include "frame/runtime/SystemDump.h"
#include "frame/runtime/Thread.h"
#include "frame/api/HardwareSupport/StatusLeds.h"
#include "platform/rtos.h"

namespace {

std::string gMode;

class PrintingLeds : public CStatusLeds {
public:
    // As the handler's own lines: no allocation inside the fault's signal.
    void setLeds(uint32_t mask) override {
        char line[32];
        int n = std::snprintf(line, sizeof line, "leds %x\n", static_cast<unsigned>(mask));
        std::fflush(stdout);
        if (n > 0 && write(1, line, static_cast<size_t>(n)) < 0) return;
    }
};

__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth < 0) return 0;  // never: the stack ends first
    return recurse(depth + 1) + pad[0];
}

class Faulter : public CThread {
public:
    Faulter() : CThread("Faulter", 0, 0, 100000) {}
    void run() override {
        if (gMode == "ill") __builtin_trap();
        if (gMode == "stack") std::printf("%d\n", recurse(0));
        volatile int* volatile unmapped = reinterpret_cast<volatile int*>(0x10);
        *unmapped = 1;
    }
};

class Idler : public CThread {
public:
    Idler() : CThread("Idler", 0, 0, 100000) {}
    void run() override {
        for (;;) Sleep(1000);
    }
};

void probeHandler(ETS_EXCEPTION_CONTEXT*) {
    std::printf("probe handler\n");
    std::fflush(stdout);
    EtsExitProcess(7);
}

void noPause(DWORD) {}

}  // namespace

int main(int argc, char** argv) {
    gMode = argc > 1 ? argv[1] : "segv";
    setvbuf(stdout, nullptr, _IOLBF, 0);
    CSystemDump::setHandlerSleep(noPause);
    CReportLogTask::getInstance();
    static PrintingLeds leds;
    CSystemDump::getInstance();
    CSystemDump::setProgramStatusLeds(&leds);
    if (gMode == "reinstall") {
        EtsSetExceptionHandler(ETS_EXC_GENERAL_PROTECTION, probeHandler);
        static CReportFacility later("Later");
    }
    GlobalMerovanReportFacility.report(kReportInfo, "queued before the fault");

    static Idler idler;
    idler.start();
    static Faulter faulter;
    faulter.start();
    for (;;) Sleep(1000);
}
