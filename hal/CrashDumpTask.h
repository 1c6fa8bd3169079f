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

    static constexpr DWORD kPollMs = 2000;
    // Test hook: creation fails.
    static bool sFailCreate;

private:
    CCrashDumpTask();
    // The boot switch's operator-crash selection is read here once the
    // chassis services offer it.
    void poll() { mPolls.fetch_add(1); }

    std::atomic<uint32_t> mPolls{0};
};
