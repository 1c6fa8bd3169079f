// The generic frame: the chassis, the monitor callbacks and the monitor loop.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/runtime/MonitorCallback.h"
#include "frame/runtime/ReportFacility.h"

class CVirtualChassis;

class CVirtualFrame {
public:
    CVirtualFrame();
    virtual ~CVirtualFrame();
    virtual void startErrorLoggingSubsystem();
    virtual void reservedStart() {}
    virtual bool startConsole();
    virtual bool startControlProc();
    virtual void reservedOperation() {}
    virtual void startNetServices() {}
    virtual void startTheApplication();
    virtual void monitor();
    // The program's orderly stop of what the start operations started;
    // false when something had not ended in time.
    virtual bool stopForExit() { return true; }

    void addMonitorCallback(CMonitorCallback* cb);
    // Runs the monitor callbacks until the program is asked to stop
    // (a stop signal or a frame reset, see platform::requestStop).
    void monitorLoop();
    // One pass of the loop: sleep, then the callbacks whose time has come.
    void monitorPass();

    static CVirtualChassis* getChassis() { return sChassis; }
    static uint16_t getTick() { return sTick; }
    const std::vector<CMonitorCallback*>& getCallbacks() const { return mCallbacks; }

    // The loop's sleep; tests replace it to run passes without waiting.
    typedef void (*SleepFunction)(uint32_t ms);
    static void setSleepFunction(SleepFunction f);

protected:
    CMonitorCallback mBoardMonitor;
    std::vector<CMonitorCallback*> mCallbacks;
    CReportInterface mReporter;

    static CVirtualChassis* sChassis;
    static uint16_t sTick;
};

uint16_t gcd16(uint16_t a, uint16_t b);

// The frame factory: each program registers the maker of its frame at
// start (null: none). createFrameInstance answers the made frame, or null
// when it cannot be made or no maker is registered.
typedef CVirtualFrame* (*FrameMaker)();
void setFrameMaker(FrameMaker maker);
CVirtualFrame* createFrameInstance();
