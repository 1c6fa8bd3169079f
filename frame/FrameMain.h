// The frame program's entry, callable from tests up to the monitor loop.
#pragma once

class CVirtualFrame;

// Steps 1 to 6 of the start: logging, banner, frame, LEDs and dump, start
// operations. Answers the frame, or null when it could not be created.
CVirtualFrame* frameStart();
// The orderly end: the frame's services, the application and the console
// capture stopped with bounded waits (a deadline thread ends a stop that
// hangs), "Frame program stopped" as the log's last line, the log closed,
// then the process ends with the status (platform::kExit*); a stop that
// did not end in order turns kExitStopped into kExitIncomplete. Answers
// the status only when the platform's exit hook returns (tests).
int frameStop(CVirtualFrame* frame, int status);
// The whole program: frameStart, the monitor loop until a stop is asked
// for, then frameStop with the stop's status; kExitIncomplete when the
// frame cannot be created.
int frameMain();
