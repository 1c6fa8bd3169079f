#include "frame/VirtualFrame.h"

#include <atomic>
#include <cstdio>

#include "frame/CpuBoardMenu.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/Thread.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "platform/rtos.h"
#include "platform/win32.h"

CVirtualChassis* CVirtualFrame::sChassis = nullptr;
uint16_t CVirtualFrame::sTick = 0;

namespace {
void sleepMs(uint32_t ms) { Sleep(ms); }
CVirtualFrame::SleepFunction gSleep = sleepMs;

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}
}  // namespace

namespace {
std::atomic<FrameMaker> gFrameMaker{nullptr};
}

void setFrameMaker(FrameMaker maker) { gFrameMaker.store(maker); }

CVirtualFrame* createFrameInstance() {
    FrameMaker maker = gFrameMaker.load();
    return maker ? maker() : nullptr;
}

void CVirtualFrame::setSleepFunction(SleepFunction f) { gSleep = f ? f : sleepMs; }

uint16_t gcd16(uint16_t a, uint16_t b) {
    uint16_t large = a > b ? a : b;
    uint16_t small = a > b ? b : a;
    while (small != 0) {
        uint16_t r = static_cast<uint16_t>(large % small);
        large = small;
        small = r;
    }
    return large;
}

CVirtualFrame::CVirtualFrame() {
    // Callbacks that name a method of the frame reach it through these.
    CMonitorCallback::sFrameCall.store([](CVirtualFrame* object, CMonitorCallback::Method method) {
        (object->*method)();
    });
    CMenuCallback::sFrameCall.store([](CVirtualFrame* object, CMenuCallback::Method method, intptr_t argument) {
        (object->*method)(argument);
    });
    installCpuBoardLinks();
    mBoardMonitor.setup(2000, this, &CVirtualFrame::monitor);
    delete sChassis;  // one frame per program; a replaced frame's chassis goes
    sChassis = CCorvantaChassis::createInstance();
    if (!sChassis) {
        say("CVirtualFrame::CVirtualFrame: Could not create a Chassis object");
        return;
    }
    addMonitorCallback(&mBoardMonitor);
}

CVirtualFrame::~CVirtualFrame() {}

void CVirtualFrame::startErrorLoggingSubsystem() {
    say("CVirtualFrame::startErrorLoggingSubsystem: No error logging enabled");
}

bool CVirtualFrame::startConsole() {
    CTask* console = getConsoleMenuTask();
    bool started = console && console->startAndWait();
    if (!started) say("CVirtualFrame::startConsole: Could not start the console");
    return started;
}

bool CVirtualFrame::startControlProc() {
    if (!sChassis) return false;
    bool ok = sChassis->startControlProcessor();
    if (!ok) {
        std::printf("\nCVirtualFrame::startControlProc: Unable to start Control Processor\n");
        std::fflush(stdout);
    }
    return ok;
}

void CVirtualFrame::startTheApplication() { say("CVirtualFrame::startTheApplication: No application started"); }

void CVirtualFrame::monitor() {
    if (sChassis) sChassis->monitorBoards();
}

void CVirtualFrame::addMonitorCallback(CMonitorCallback* cb) {
    if (!cb) return;
    if (cb->mPeriod == 0) mReporter.report(3, "This monitoring callback may not have a timeout of zero");
    uint16_t g = 0;
    for (CMonitorCallback* c : mCallbacks) g = gcd16(c->mPeriod, g);
    sTick = gcd16(cb->mPeriod, g);
    mCallbacks.push_back(cb);
}

void CVirtualFrame::monitorPass() {
    if (mCallbacks.empty()) {
        gSleep(2000);
        return;
    }
    gSleep(sTick);
    for (CMonitorCallback* c : mCallbacks) {
        c->mRemaining = c->mRemaining > sTick ? static_cast<uint16_t>(c->mRemaining - sTick) : 0;
        if (c->mRemaining == 0) {
            c->invoke();
            c->mRemaining = c->mPeriod;
        }
    }
}

void CVirtualFrame::monitorLoop() {
    while (!platform::stopRequested()) monitorPass();
}
