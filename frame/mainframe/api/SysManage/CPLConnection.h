// The frame's end of one control panel's link: a "CPLConnection" task that
// owns an RDP connection on the panel's port pair, reads the panel's
// datagrams into its own fixed buffers and hands each to the suite's CPL
// scheduler. Connections are pooled: when the panel goes away the task ends
// and the connection goes back to the pool, and the next panel reuses it
// with a new task. The pool is a list that only grows, guarded by
// "CPLConnectionMutex".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/Thread.h"
#include "frame/mainframe/api/SysManage/CPLBufferPool.h"
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"
#include "platform/sockets.h"

class CCPLScheduler;
class CConsoleIO;
class CRDPConn;

// Walks the connections in use; start with a fresh one.
struct CCPLConnectionIterator {
    ws::sockaddr_in mAddress{};  // the panel's address and even port
    std::string mName;
    const void* mCurrent = nullptr;
    bool mStart = true;
};

// Passes reports of levels 3 and 4 to the global report facility.
class CCPLReportSink : public CReportInterface {
public:
    void report(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
};

class CCPLConnection : public CTask {
public:
    static constexpr uint32_t kBufferSize = 1024;
    static constexpr uint32_t kBufferCount = 600;
    static constexpr int kReadTimeoutMs = 1500;
    static constexpr int kAckTimeoutMs = 800;
    static constexpr int kRetries = 7;
    static constexpr int kStartTimeoutMs = 5000;
    // How long a returning connection waits for the scheduler to give back
    // the buffers it still holds.
    static constexpr DWORD kBufferWaitMs = 5000;

    // A free connection of the pool, or a new one added at its head; null
    // when none can be made.
    static CCPLConnection* createConnection(CCPLClosedListener* listener, CCPLScheduler* scheduler, uint16_t cpid,
                                            const char* name);
    // Sets up the RDP connection for the panel on the even port and starts
    // the task; true only when the RDP connection opened and the task runs.
    // Any failure returns the connection to the pool.
    bool startConnection(const ws::sockaddr_in* peer, uint16_t port);
    // A running task is asked to stop (it returns the connection itself
    // after its current read); otherwise the connection goes back at once.
    void tearDownConnection();
    void run() override;

    // The next connection in use after the iterator; false at the end.
    static bool getNextActiveConnection(CCPLConnectionIterator& iterator);
    // "  <name>(<a.b.c.d>:<port>): successes = n, retries = m" per
    // connection in use, on the console.
    static void showAllStatistics();
    static void clearAllStatistics();
    // The state of every pooled connection, on the console page (or stdout).
    static void dumpAllConnections(CConsoleIO* console);
    static int getPoolSize();
    // Tears down every connection in use that tells the listener, and waits
    // up to waitMs for them to be back in the pool; false when one is not
    // (its owner's end: nothing of it may be called afterwards).
    static bool tearDownAll(CCPLClosedListener* listener, DWORD waitMs);
    // Whether a connection in use was started on the even port.
    static bool isPortInUse(uint16_t port);

    // The panel link's read and acknowledgement time-outs for the next
    // starts (1500 and 800 ms), and the wait for the task's start (5 s);
    // tests shorten them.
    static void setTimeouts(int readMs, int ackMs, int startMs = kStartTimeoutMs);

    uint16_t getCPID() const { return mCPID; }
    const std::string& getName() const { return mName; }
    CRDPConn* getRDPConn() const { return mRdp; }
    bool isInUse() const;
    bool isStopRequested() const { return mStopRequested.load(); }
    uint32_t getBuffersInUse() const { return mBuffers.getInUse(); }
    int getInstance() const { return mInstance; }

private:
    struct Entry {
        CCPLConnection* connection;
        std::atomic<bool> inUse;
        Entry* next;
    };
    CCPLConnection(CCPLClosedListener* listener, CCPLScheduler* scheduler, uint16_t cpid);
    ~CCPLConnection() override;
    void returnToPool();
    void say(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    static CMutex& poolMutex();

    static std::atomic<Entry*> sHead;
    static std::atomic<int> sReadTimeout;
    static std::atomic<int> sAckTimeout;
    static std::atomic<int> sStartTimeout;

    // Who gives the connection of a start back: the task once it has taken
    // the start, the starter when it withdrew the start before the task ran.
    enum StartState { kIdle, kStartPending, kTaskRunning, kStartWithdrawn };
    std::atomic<int> mStartState{kIdle};

    std::atomic<bool> mStopRequested{true};
    CCPLClosedListener* mListener;
    CCPLScheduler* mScheduler;
    uint16_t mCPID;
    std::string mName;
    CPLBufferPool mBuffers;
    CRDPConn* mRdp = nullptr;
    Entry* mEntry = nullptr;
    uint16_t mPort = 0;  // the even port of the last start (pool mutex)
    CCPLReportSink mReports;
    int mInstance;
    std::atomic<bool> mStartOk{false};
};
