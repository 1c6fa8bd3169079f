// The frame program's entry, callable from tests up to the monitor loop.
#pragma once

class CVirtualFrame;

// What sets one program of the frame apart at its start: its log task, its
// banner, and what its main thread does once the frame has started.
struct CFrameProgram {
    const char* logTaskName;  // null: main's ("ReportLog" of the task table)
    int logTaskPriority;
    const char* title;    // "Switcher processing frame, <title>"
    const char* version;  // on the banner after the title; null: none
    const char* buildDate;
    const char* buildTime;
    // true: the main thread sleeps until a stop is asked for, and no
    // monitor callback ever runs; false: the monitor loop.
    bool sleepsAfterStart;
};
// The frame program's.
extern const CFrameProgram kMainProgram;

// Steps 1 to 6 of the start: logging, banner, frame, LEDs and dump, start
// operations. Answers the frame, or null when it could not be created.
CVirtualFrame* frameStart(const CFrameProgram& program);
CVirtualFrame* frameStart();
// The orderly end: the frame's services, the application and the console
// capture stopped with bounded waits (a deadline thread ends a stop that
// hangs), "Frame program stopped" as the log's last line, the log closed,
// then the process ends with the status (platform::kExit*); a stop that
// did not end in order turns kExitStopped into kExitIncomplete. Answers
// the status only when the platform's exit hook returns (tests).
int frameStop(CVirtualFrame* frame, int status);
// The whole program: frameStart, the monitor loop (or the sleep) until a
// stop is asked for, then frameStop with the stop's status;
// kExitIncomplete when the frame cannot be created.
int frameMain(const CFrameProgram& program);
int frameMain();
