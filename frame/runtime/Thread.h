// Named threads with a fixed priority, and tasks: threads with a wake event,
// a run-wait time and start and stop handshakes.
#pragma once

#include <atomic>
#include <memory>

#include "frame/runtime/SyncObjects.h"
#include "platform/win32.h"

// Every thread gets this stack, whatever size its owner asks for.
constexpr DWORD kThreadStackSize = 100000;

class CThread {
public:
    CThread(const char* name, int priority, DWORD spare, DWORD stackSize);
    // Kills a running thread, waiting for it as long as it runs, then frees
    // the name.
    virtual ~CThread();
    virtual void run() = 0;

    // (Re)starts the thread: a running one is killed first. When it cannot
    // be stopped nothing is started (a second thread would share the
    // object with it).
    void start();
    // Ends a running thread at once (at its next wait point; see the
    // platform's TerminateThread). False when the thread is still running
    // after the platform's wait: it ends at its next wait point, and until
    // then the object must stay (isRunning stays true).
    bool kill();

    bool isRunning() const { return mHandle.load() != nullptr; }
    // Waits up to timeoutMs (INFINITE: as long as it takes) for the thread
    // to leave run; false when it still runs (its object must then stay,
    // since the thread uses it).
    bool waitUntilEnded(DWORD timeoutMs) const;
    // waitUntilEnded, and a thread still running is reported by name ("ERROR:
    // task <name> did not stop; left running.").
    bool joinOrReport(DWORD timeoutMs) const;
    DWORD getThreadId() const { return mThreadId; }
    const char* getName() const { return mName; }
    int getPriority() const { return mPriority; }
    DWORD getStackSize() const { return mStackSize; }
    int getConsole() const { return mConsole; }

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

protected:
    // For destructors: kill, and when the thread cannot be stopped, wait
    // for its end rather than free what it uses.
    void killAndWait();

    DWORD mThreadId = 0;
    // Taken by whoever closes it (the ending thread, kill or start), so
    // that the handle is closed exactly once. An ending thread takes only
    // its own handle, never the one of a thread started after it.
    std::atomic<HANDLE> mHandle{nullptr};
    int mPriority;
    char* mName = nullptr;
    DWORD mSpare;
    DWORD mStackSize;
    int mConsole = 0;

private:
    static unsigned threadEntry(void* self);
};

// Keeps an object that a thread which did not stop may still use, for the
// program's life: it is never freed under that thread.
void keepForStuckThread(std::shared_ptr<void> object);

class CTaskHandshake {
public:
    explicit CTaskHandshake(DWORD timeoutMs = 60);
    virtual ~CTaskHandshake() = default;
    DWORD mTimeout;
    bool mDone = false;
    CEvent mEvent;  // manual reset
};

class CTask : public CThread {
public:
    CTask(const char* name, int priority, DWORD spare, DWORD stackSize, DWORD runWaitMs, DWORD startTimeoutMs,
          DWORD stopTimeoutMs);
    ~CTask() override;
    // Default body: confirms the start, waits on the wake event (printing
    // "inside loop." at each time-out) and confirms the stop when woken.
    void run() override;
    virtual void reservedOperation() {}
    virtual void reservedOperation(DWORD) {}
    virtual void wake();

    void startWithHandshake(CTaskHandshake* handshake);
    void stopWithHandshake(CTaskHandshake* handshake);

    // Start or stop with a handshake of their own and wait for it for the
    // task's time-out. On a time-out the handshake is withdrawn, so that a
    // task that confirms later touches nothing that is gone.
    bool startAndWait();
    bool stopAndWait();

    DWORD getRunWait() const { return mRunWait; }
    DWORD getStartTimeout() const { return mStartTimeout; }
    DWORD getStopTimeout() const { return mStopTimeout; }
    CEvent& getWakeEvent() { return mWakeEvent; }

protected:
    // The task's own side of the handshakes; each does nothing when no
    // handshake is pending.
    void confirmStart();
    void confirmStop();

    DWORD mRunWait;
    DWORD mStartTimeout;
    DWORD mStopTimeout;
    std::atomic<CTaskHandshake*> mStartHandshake{nullptr};
    std::atomic<CTaskHandshake*> mStopHandshake{nullptr};
    CEvent mWakeEvent;

private:
    static bool awaitHandshake(std::atomic<CTaskHandshake*>& pending, CTaskHandshake& hs);
};

constexpr int kNumTaskNames = 43;
extern const char* const kTaskNames[kNumTaskNames];
constexpr int kNumTaskPriorities = 45;
extern const int kTaskPriorities[kNumTaskPriorities];

// Indexes into kTaskNames.
enum eTaskName {
    kTaskCrashDump = 0,
    kTaskFieldRate = 5,
    kTaskFileOps = 14,
    kTaskNVDirty = 17,
    kTaskEditorProtocol = 18,
    kTaskEditorCmd = 19,
    kTaskGPIInCmd = 20,
    kTaskTallySerial = 21,
    kTaskRemoteAuxIO = 22,
    kTaskRouterResponse = 23,
    kTaskRouterSend = 24,
    kTaskRouterPolling = 25,
    kTaskRem32AuxIO = 28,
    kTaskRem32Polling = 29,
    kTaskRem32Tally = 30,
    kTaskMachCtrlConnRetry = 31,
    kTaskDeviceSelection = 32,
    kTaskMachCtrlEvents = 33,
    kTaskEMemRecall = 34,
    kTaskBVWProtocol = 35,
    kTaskOdeticsProtocol = 36,
    kTaskAMPProtocol = 37,
    kTaskSrcMachineSend = 38,
    kTaskRMEMRecall = 39,
    kTaskSetDef = 40,
    kTaskReportLog = 41,
    kTaskRavelnet = 42,
};
