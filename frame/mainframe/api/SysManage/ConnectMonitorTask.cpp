/*
 * Moves connect requests from the receiver threads, through one FIFO, to a single monitor thread
 * that handles them strictly one after another. For each request the monitor calls the comms
 * manager, which names the CPID to wait for, and then blocks on an event. The acknowledgement
 * comes back on another path: the CPL scheduler calls a registered function, which sets that event
 * if the CPID matches. The monitor pointer and the receiver list are shared under sServersLock,
 * which is not recursive, so code holding it must not call another static method here that takes
 * it.
 */
#include "frame/mainframe/api/SysManage/ConnectMonitorTask.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "frame/runtime/ReportFacility.h"
#include "frame/mainframe/api/SysManage/CPLScheduler.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/PIConnectData.h"
#include "nv/PLFifo.h"

namespace {

// Guards the monitor pointer and the receivers against the end of the
// servers while an acknowledgement is being signalled.
std::mutex sServersLock;
// Owned here, like the receivers below: startServer creates them and stopServers takes them out
// and deletes them.
CConnectMonitorTask* sMonitor = nullptr;
std::vector<CConnectRecvTask*> sReceivers;

// Created on first use and never deleted, so it stays valid for threads still running while the
// program's statics are destroyed.
CMutex& connectRequestMutex() {
    static CMutex* mutex = new CMutex(false, "ConnectRequestMutex");
    return *mutex;
}

// Waits until whoever holds the mutex has let go, and nothing more: no work is done under it and
// queued requests stay queued.
void takeAndRelease(CMutex& mutex) { CSyncGuard guard(mutex, INFINITE); }

void onConnectAck(uint16_t cpid) { CConnectMonitorTask::signalConnectAck(cpid); }

}  // namespace

// ---- the receivers ----

CConnectRecvTask::CConnectRecvTask(uint16_t port, CPLFifo* fifo)
    : CThread("ConnectionRecvTask", 2, 0, kThreadStackSize), mPort(port), mFifo(fifo) {}

CConnectRecvTask::~CConnectRecvTask() {
    // The thread has to be gone before the connection is deleted, since run() reads through it
    // into this object's buffer. stopServers has already called stop() by then, so this is a
    // second call.
    killAndWait();
    delete mConnection;
}

// The caller owns the returned request. The header is parsed by itself first, so a message of
// another type is reported without allocating a request.
CpiConnectData* CConnectRecvTask::takeRequest(const uint8_t* message, int length, const ws::sockaddr_in& sender,
                                              const ws::sockaddr_in& local) {
    if (!message || length <= 0) return nullptr;
    CpiData header;
    header.streamIn(message, static_cast<uint32_t>(length));  // too short: type 0
    char dotted[16];
    if (header.mType != kCpiTypeConnect) {
        gGlobalReportFacility->report(kReportDebug, "UnExpected kCpl2Connect message, received: %d on %d from %s port %d",
                                      static_cast<int>(header.mType), ws::ntohs(local.sin_port),
                                      rdpDotted(sender, dotted), ws::ntohs(sender.sin_port));
        return nullptr;
    }
    CpiConnectData* request = new (std::nothrow) CpiConnectData();
    if (!request) {
        std::printf("CConnectRecvTask::run(): cannot create a CpiConnectData object!\n");
        std::fflush(stdout);
        return nullptr;
    }
    request->streamIn(message, static_cast<uint32_t>(length));
    // The sender is not part of the message; it comes from the socket. makeConnection later uses
    // it to choose the CPID and to address the reply.
    request->mSender = sender;
    return request;
}

void CConnectRecvTask::run() {
    mConnection = new (std::nothrow) CRDPRequestConn(mPort);
    if (!mConnection) {
        std::printf("CConnectRecvTask::run(): Unable to create a CRDPRequestConn object");
        std::fflush(stdout);
        return;
    }
    // Opening happens on this thread, after startServer may already have returned true. A port
    // that fails to open therefore shows only in the report and in getListeningCount, which leaves
    // this receiver out.
    if (mConnection->open() != 0) {
        gGlobalReportFacility->report(kReportError, "%s line=%d file=%s",
                                      "ERROR: CommsRecvTask: can't open RDP connection", __LINE__, __FILE__);
        delete mConnection;
        mConnection = nullptr;
        return;
    }
    mListening = true;
    // The loop has no exit of its own: read errors are reported and reading goes on, and the
    // thread ends only through killAndWait.
    for (;;) {
        const int n = mConnection->read(mBuffer, kMaxMessage);
        if (n > 0) {
            ws::sockaddr_in sender{};
            ws::sockaddr_in local{};
            mConnection->getDestinationInetAddr(&sender);
            mConnection->getLocalInetAddr(&local);
            CpiConnectData* request = takeRequest(mBuffer, n, sender, local);
            if (!request) continue;
            const CConnectRequestRecord record{request, mConnection};
            const int32_t pushed = mFifo ? mFifo->send(&record, sizeof record) : 0;
            // Ownership passes to the monitor only when the whole record went in. Otherwise, or
            // without a FIFO (pushed is 0), the request is still this thread's to delete.
            if (pushed < static_cast<int32_t>(sizeof record)) {
                gGlobalReportFacility->report(kReportError, "ConnectRecvTask: Message FIFO full (pushed %d, needed %d)",
                                              static_cast<int>(pushed), static_cast<int>(sizeof record));
                delete request;
            }
        } else if (n == 0) {
            std::printf("CConnectRecvTask::run(): no data available.\n");
            std::fflush(stdout);
        } else if (n == -3) {
            std::printf("CConnectRecvTask::run(): device not connected.\n");
            std::fflush(stdout);
        } else {
            char text[40];
            std::snprintf(text, sizeof text, "ConnectRecvTask read error %d", n);
            gGlobalReportFacility->report(kReportError, "%s line=%d file=%s", text, __LINE__, __FILE__);
        }
    }
}

// ---- the monitor ----

CConnectMonitorTask::CConnectMonitorTask()
    : CTask("ConnectionMonitorTask", 0, 0, kThreadStackSize, 100, 5000, 5000), mAckEvent("ConnectionMonitorTaskEvent") {
    // A constructor cannot return failure, so a missing FIFO is left null here and startServer
    // checks for it before opening.
    mFifo = new (std::nothrow) CPLFifo("ConnectionMonitorTaskFifo");
    if (!mFifo) std::printf("ERROR: CConnectMonitorTask: cannot create fifo object!\n");
    mAckEventMade = mAckEvent.create(true, false);
    if (!mAckEventMade)
        std::printf("ERROR: CConnectMonitorTask: cannot create timer event object! error = %d\n",
                    static_cast<int>(GetLastError()));
    std::fflush(stdout);
}

CConnectMonitorTask::~CConnectMonitorTask() {
    // Out of a wait for an acknowledgement or for the next request.
    mStopping = true;
    // run() can be blocked in more than one place, so each is woken. mStopping is already true by
    // now, because run() tests it as soon as a wait returns.
    wake();
    mAckEvent.set();
    if (mFifo) {
        // receive() waits without a time limit, so only a record gets run() out of it. This one
        // carries no request, and run() tests mStopping before it looks at the content.
        const CConnectRequestRecord none{nullptr, nullptr};
        mFifo->send(&none, sizeof none);
    }
    // Twice 4000 ms, so 8000: room for run() to sit out one full acknowledgement wait and finish
    // its request before it is killed.
    if (!waitUntilEnded(2 * kAckWaitMs)) killAndWait();
    if (mFifo) {
        CConnectRequestRecord record{};
        // With the timeout at 0 the loop below ends on an empty FIFO instead of blocking for good.
        // The null record may come out here too; deleting its null request does nothing.
        mFifo->setReceiveTimeout(0);
        while (mFifo->receive(&record, sizeof record) > 0) delete record.request;
    }
    delete mFifo;
}

CConnectMonitorTask* CConnectMonitorTask::getInstance() {
    std::lock_guard<std::mutex> g(sServersLock);
    return sMonitor;
}

int CConnectMonitorTask::getListeningCount() {
    std::lock_guard<std::mutex> g(sServersLock);
    int n = 0;
    for (const CConnectRecvTask* receiver : sReceivers) n += receiver->isListening() ? 1 : 0;
    return n;
}

bool CConnectMonitorTask::startServer(CCommsMgrTask* commsMgr, uint16_t port) {
    std::lock_guard<std::mutex> g(sServersLock);
    if (!sMonitor) {
        CConnectMonitorTask* monitor = new (std::nothrow) CConnectMonitorTask();
        if (!monitor) {
            std::printf("CConnectMonitorTask::startServer(): cannot create the CConnectMonitorTask object!\n");
            std::fflush(stdout);
            return false;
        }
        // Set before the thread starts, since run() reads it without a lock. Only the first call's
        // manager is kept; later calls find the monitor and just add a receiver.
        monitor->mCommsMgr = commsMgr;
        if (!monitor->mFifo || monitor->mFifo->open(1024) != 0) {
            gGlobalReportFacility->report(kReportError, "%s line=%d file=%s", "ConnectMonitor: can't open recv fifo",
                                          __LINE__, __FILE__);
            std::printf("CConnectMonitorTask::startServer(): cannot open the CConnectMonitorTask object!\n");
            std::fflush(stdout);
            delete monitor;
            return false;
        }
        monitor->mFifo->setReceiveTimeout(INFINITE);
        sMonitor = monitor;
        setCplConnectAckFunction(onConnectAck);
        // sServersLock is held across the start, so whatever run() does before confirmStart must
        // not take it.
        if (!monitor->startAndWait()) {
            std::printf("CConnectMonitorTask::startServer(): cannot start the Connection Monitor task!\n");
            std::fflush(stdout);
            return false;
        }
    }
    // The receiver borrows the monitor's FIFO, which is why stopServers has to stop the receivers
    // before it deletes the monitor.
    CConnectRecvTask* receiver = new (std::nothrow) CConnectRecvTask(port, sMonitor->mFifo);
    if (!receiver) {
        std::printf("CConnectMonitorTask::startServer(): cannot create the CConnectRecvTask object!\n");
        std::fflush(stdout);
        return false;
    }
    sReceivers.push_back(receiver);
    receiver->start();
    return true;
}

void CConnectMonitorTask::stopServers() {
    std::vector<CConnectRecvTask*> receivers;
    CConnectMonitorTask* monitor = nullptr;
    {
        // Taken out first: the monitor's own thread may be asking for the
        // lock while it ends.
        std::lock_guard<std::mutex> g(sServersLock);
        setCplConnectAckFunction(nullptr);
        // The swaps leave an empty list and a null monitor, so a second call finds nothing to stop
        // and a later startServer builds a new set.
        receivers.swap(sReceivers);
        std::swap(monitor, sMonitor);
    }
    // Receivers stop first, so that nothing is queued after the monitor
    // has gone; their connections go last, since the monitor may be
    // replying to a panel through one of them until it ends.
    for (CConnectRecvTask* receiver : receivers) receiver->stop();
    delete monitor;
    for (CConnectRecvTask* receiver : receivers) delete receiver;
}

void CConnectMonitorTask::signalConnectAck(uint16_t cpid) {
    std::lock_guard<std::mutex> g(sServersLock);
    // An acknowledgement from any CPID other than the awaited one is ignored: with 12 awaited, a
    // late one from 9 does not end the wait. The lock keeps the monitor from being deleted between
    // the test and the set.
    if (sMonitor && sMonitor->mAwaitedCPID.load() == cpid) sMonitor->mAckEvent.set();
}

// Called on the monitor's own thread from within makeConnection, so run() must not hold
// sServersLock around that call.
void CConnectMonitorTask::expectConnectAck(uint16_t cpid) {
    std::lock_guard<std::mutex> g(sServersLock);
    if (sMonitor) sMonitor->mAwaitedCPID = cpid;
}

void CConnectMonitorTask::run() {
    confirmStart();
    for (;;) {
        if (mWakeEvent.wait(0) || mStopping) break;
        CConnectRequestRecord record{};
        const int32_t n = mFifo->receive(&record, sizeof record);
        // Tested before the record is judged, as the destructor's null record would otherwise be
        // reported as a read error.
        if (mStopping) {
            delete record.request;
            break;
        }
        if (n <= 0 || !record.request) {
            takeAndRelease(connectRequestMutex());
            std::printf("CConnectMonitorTask::run(): fifo read error, cleared connection request list!\n");
            std::fflush(stdout);
            continue;
        }
        ++mRequestsTaken;
        // Only the acknowledgement of this request's panel, arriving after
        // this point, ends the wait below.
        mAwaitedCPID = kNoCPID;
        // Reset before makeConnection, not after it: a panel may acknowledge before that call
        // returns, and the event then stays set so that the wait below ends at once.
        mAckEvent.reset();
        if (mCommsMgr && mCommsMgr->makeConnection(record.request, record.connection)) {
            // The connection first: whoever sees the request handled sees it made.
            ++mConnectionsMade;
            ++mRequestsHandled;
            mWaiting = true;
            // A timeout is only counted here; the loop does nothing to the connection and moves on
            // to the next request. A wait cut short by stopping is not counted.
            if (!mAckEvent.wait(kAckWaitMs) && !mStopping) ++mAckTimeouts;
            mWaiting = false;
        } else {
            ++mRequestsHandled;
            takeAndRelease(connectRequestMutex());
            std::printf("CConnectMonitorTask::run(): cannot make the new connection!\n");
            std::fflush(stdout);
        }
        mAwaitedCPID = kNoCPID;
        // The request is freed whether or not a connection was made. The record's connection is
        // left alone, because the receiver owns it and keeps reading from it.
        delete record.request;
    }
    std::printf("CConnectMonitorTask::run(): normal request to terminate thread.\n");
    // Both breaks lead here, so the stop is confirmed whichever check ended the loop.
    confirmStop();
    std::printf("CConnectMonitorTask::run(): terminating thread!\n");
    std::fflush(stdout);
}
