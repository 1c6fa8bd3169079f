#include "frame/runtime/Thread.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/rtos.h"

const char* const kTaskNames[kNumTaskNames] = {
    "CrashDump",       "TimeServer",       "DveReceive",     "Console",         "DveSend",
    "FieldRate",       "CommsReceiver",    "IssueMgr",       "HalMonitor",      "CommsMgr",
    "CPLInterpreter",  "SStoreReply",      "SStoreImgSrvrJob", "Dve Control",   "FileOps",
    "StreamOps",       "ErrorFileWrite",   "NVDirty",        "EditorProtocol",  "EditorCmd",
    "GPIInCmd",        "TallySerial",      "RemoteAuxIO",    "RouterResponse",  "RouterSend",
    "RouterPolling",   "TelnetConnection", "TelnetCommand",  "Rem32AuxIO",      "Rem32Polling",
    "Rem32Tally",      "MachCtrlConnRetry", "DeviceSelection", "MachCtrlEvents", "EMemRecall",
    "BVWProtocol",     "OdeticsProtocol",  "AMPProtocol",    "SrcMachineSend",  "RMEMRecall",
    "SetDef",          "ReportLog",        "Ravelnet",
};

const int kTaskPriorities[kNumTaskPriorities] = {
    15, 14, 13, 12, 7,  7,  8,  7,  6,  5,  5,  3,  2,  2,  2,  2,  2,   2,   1,   0,   0,   0,   0,
    0,  -1, -1, -1, -3, -6, -6, -7, -8, -9, -9, -10, -10, -10, -10, -10, -11, -12, -14, -14, -14, -15,
};

// ---- CThread ---------------------------------------------------------------

CThread::CThread(const char* name, int priority, DWORD spare, DWORD stackSize)
    : mPriority(priority), mSpare(spare), mStackSize(stackSize) {
    if (name) {
        size_t n = std::strlen(name) + 1;
        mName = new char[n];
        std::memcpy(mName, name, n);
    }
}

CThread::~CThread() {
    killAndWait();
    delete[] mName;
}

void CThread::start() {
    if (!kill()) {
        std::printf("CThread::start: thread %s is still running; not started again\n", mName ? mName : "");
        std::fflush(stdout);
        return;
    }
    int console = EtsSelectConsole(ETS_CONSOLE_QUERY);
    mConsole = console == 2 ? 0 : console;
    unsigned id = 0;
    // Created suspended, so that the handle is stored before the thread can
    // end and take it, and the thread finds its own handle there.
    HANDLE h = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, kThreadStackSize, &CThread::threadEntry, this, CREATE_SUSPENDED, &id));
    if (!h) return;
    mThreadId = id;
    mHandle.store(h);
    SetThreadPriority(h, mPriority);
    EtsSetThreadDebugName(h, mName);
    ResumeThread(h);
}

bool CThread::kill() {
    HANDLE h = mHandle.exchange(nullptr);
    if (!h) return true;
    // A thread that kills itself only lets go of its handle; it returns
    // from run on its own.
    if (mThreadId == GetCurrentThreadId() || TerminateThread(h, 0)) {
        CloseHandle(h);
        return true;
    }
    std::printf("CThread::kill: thread %s did not stop\n", mName ? mName : "");
    std::fflush(stdout);
    // Back to the thread, whose ending closes it.
    HANDLE none = nullptr;
    if (!mHandle.compare_exchange_strong(none, h)) CloseHandle(h);
    return false;
}

void CThread::killAndWait() {
    HANDLE h = mHandle.exchange(nullptr);
    if (!h) return;
    if (mThreadId != GetCurrentThreadId() && !TerminateThread(h, 0)) {
        std::printf("CThread: thread %s did not stop; waiting for its end\n", mName ? mName : "");
        std::fflush(stdout);
        WaitForSingleObject(h, INFINITE);
    }
    CloseHandle(h);
}

bool CThread::waitUntilEnded(DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    while (isRunning()) {
        if (timeoutMs != INFINITE && GetTickCount() - start >= timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

bool CThread::joinOrReport(DWORD timeoutMs) const {
    if (waitUntilEnded(timeoutMs)) return true;
    std::printf("ERROR: task %s did not stop; left running.\n", mName ? mName : "");
    std::fflush(stdout);
    return false;
}

void keepForStuckThread(std::shared_ptr<void> object) {
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    static CMutex lock;
    CSyncGuard g(lock, INFINITE);
    kept->push_back(std::move(object));
}

unsigned CThread::threadEntry(void* self) {
    CThread* t = static_cast<CThread*>(self);
    // Its own handle: a start or kill replaces it only once this thread has
    // ended, or from this thread itself, after this read.
    struct LetGo {
        CThread* thread;
        HANDLE own;
        // Also when the thread is terminated: the stack unwinds through this.
        ~LetGo() {
            HANDLE expected = own;
            if (own && thread->mHandle.compare_exchange_strong(expected, nullptr)) CloseHandle(own);
        }
    } letGo{t, t->mHandle.load()};
    EtsSelectConsole(t->mConsole);
    t->run();
    // Nothing of the object is touched after letGo: its owner may destroy
    // it as soon as the handle is gone.
    return 0;
}

// ---- CTaskHandshake ----------------------------------------------------------

CTaskHandshake::CTaskHandshake(DWORD timeoutMs) : mTimeout(timeoutMs) { mEvent.create(true); }

// ---- CTask -----------------------------------------------------------------

CTask::CTask(const char* name, int priority, DWORD spare, DWORD stackSize, DWORD runWaitMs, DWORD startTimeoutMs,
             DWORD stopTimeoutMs)
    : CThread(name, priority, spare, stackSize),
      mRunWait(runWaitMs),
      mStartTimeout(startTimeoutMs),
      mStopTimeout(stopTimeoutMs) {
    mWakeEvent.create(false);
}

CTask::~CTask() { killAndWait(); }

void CTask::run() {
    confirmStart();
    while (!mWakeEvent.wait(mRunWait)) {
        std::printf("inside loop.\n");
        std::fflush(stdout);
    }
    confirmStop();
}

void CTask::wake() { mWakeEvent.set(); }

void CTask::startWithHandshake(CTaskHandshake* handshake) {
    handshake->mTimeout = mStartTimeout;
    mStartHandshake.store(handshake);
    start();
}

void CTask::stopWithHandshake(CTaskHandshake* handshake) {
    handshake->mTimeout = mStopTimeout;
    mStopHandshake.store(handshake);
    wake();
}

namespace {
void confirm(std::atomic<CTaskHandshake*>& pending) {
    CTaskHandshake* hs = pending.exchange(nullptr);
    if (!hs) return;
    hs->mDone = true;
    hs->mEvent.set();
}
}  // namespace

void CTask::confirmStart() { confirm(mStartHandshake); }
void CTask::confirmStop() { confirm(mStopHandshake); }

bool CTask::awaitHandshake(std::atomic<CTaskHandshake*>& pending, CTaskHandshake& hs) {
    if (hs.mEvent.wait(hs.mTimeout)) return true;
    CTaskHandshake* expected = &hs;
    if (pending.compare_exchange_strong(expected, nullptr)) return false;
    // The task took the handshake meanwhile and is confirming it now.
    hs.mEvent.wait(INFINITE);
    return true;
}

bool CTask::startAndWait() {
    CTaskHandshake hs(60);
    startWithHandshake(&hs);
    return awaitHandshake(mStartHandshake, hs);
}

bool CTask::stopAndWait() {
    CTaskHandshake hs(60);
    stopWithHandshake(&hs);
    return awaitHandshake(mStopHandshake, hs);
}
