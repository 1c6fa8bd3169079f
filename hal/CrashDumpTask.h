// The crash-dump monitor, the task "CrashDump": it lets an operator force a
// crash dump from the CPU board's boot switch. One per program, made and
// started by the field task.
#pragma once

#include "frame/runtime/Thread.h"

class CCrashDumpTask : public CTask {
public:
    // False when the task exists or cannot be made.
    static bool create();
    static CCrashDumpTask* getInstance();
    // Stops a running task and deletes it (its owner's teardown).
    static void destroy();

    // Confirms its start, then polls every 2000 ms until it is asked to
    // stop.
    void run() override;
    uint32_t getPolls() const { return mPolls.load(); }

    // One poll of the boot switch: while it selects the operator-initiated
    // crash, five polls count down from 5 to 1 and the sixth crashes; a
    // release before that averts it.
    void poll();
    int getCountdown() const { return mCountdown.load(); }

    static constexpr DWORD kPollMs = 2000;
    static constexpr int kCrashSelector = 13;
    static constexpr int kCountdownStart = 5;
    // Test hooks: creation fails; what the crash does after its line (null:
    // flushes the log and raises the fatal exception).
    static bool sFailCreate;
    static void (*sCrash)();

private:
    CCrashDumpTask();

    std::atomic<uint32_t> mPolls{0};
    std::atomic<int> mCountdown{kCountdownStart};
};
