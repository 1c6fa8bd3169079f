/*
 * Receives panel datagrams on one task per connection and passes them to the scheduler, recycling
 * connection objects through a shared list. createConnection() claims an entry, startConnection()
 * sets up the link and starts run(), and run() hands filled buffers to the scheduler until a stop
 * request or a lost link. returnToPool() then undoes the start; the task and its starter settle by
 * an exchange on mStartState which of them calls it. The pool mutex guards the claims, while the
 * wait for outstanding buffers happens outside it.
 */
#include "frame/mainframe/api/SysManage/CPLConnection.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/CPLScheduler.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/PISubscriptionData.h"

std::atomic<CCPLConnection::Entry*> CCPLConnection::sHead{nullptr};
std::atomic<int> CCPLConnection::sReadTimeout{CCPLConnection::kReadTimeoutMs};
std::atomic<int> CCPLConnection::sAckTimeout{CCPLConnection::kAckTimeoutMs};
std::atomic<int> CCPLConnection::sStartTimeout{CCPLConnection::kStartTimeoutMs};

namespace {
std::atomic<int> sInstances{0};
}

void CCPLReportSink::report(int level, const char* format, ...) {
    if (level < kReportWarning) return;
    char text[kMaxReportText + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through %s, so a percent sign in it is not read as a format.
    gGlobalReportFacility->report(level, "%s", text);
}

CMutex& CCPLConnection::poolMutex() {
    // Allocated on first use and not deleted, so that it stays usable while static objects are
    // destroyed at exit.
    static CMutex* mutex = new CMutex(false, "CPLConnectionMutex");
    return *mutex;
}

void CCPLConnection::setTimeouts(int readMs, int ackMs, int startMs) {
    sReadTimeout = readMs;
    sAckTimeout = ackMs;
    sStartTimeout = startMs;
}

CCPLConnection::CCPLConnection(CCPLClosedListener* listener, CCPLScheduler* scheduler, uint16_t cpid)
    : CTask("CPLConnection", 0, 0, kThreadStackSize, 1000, kStartTimeoutMs, 5000),
      mListener(listener),
      mScheduler(scheduler),
      mCPID(cpid),
      mInstance(sInstances++) {
    // Kept for the life of the object and reused for later panels. It can be null, which is why
    // other methods test it.
    mRdp = new (std::nothrow) CRDPConn(true);
    if (!mRdp)
        say(kReportError, "CCPLConnection[%d]::CCPLConnection(): cannot create CRDPConn object!", mInstance);
    else
        mRdp->setReportInterface(&mReports);
}

CCPLConnection::~CCPLConnection() {
    tearDownConnection();
    delete mRdp;
}

void CCPLConnection::say(int level, const char* format, ...) {
    char text[kMaxReportText + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mReports.report(level, "%s", text);
}

CCPLConnection* CCPLConnection::createConnection(CCPLClosedListener* listener, CCPLScheduler* scheduler,
                                                 uint16_t cpid, const char* name) {
    // Held from the search to the claim, so two callers cannot take the same free entry.
    CSyncGuard guard(poolMutex(), INFINITE);
    CCPLConnection* c = nullptr;
    for (Entry* e = sHead; e; e = e->next) {
        if (e->inUse) continue;
        e->inUse = true;
        c = e->connection;
        c->mEntry = e;
        c->mListener = listener;
        c->mScheduler = scheduler;
        c->mCPID = cpid;
        break;
    }
    if (!c) {
        c = new (std::nothrow) CCPLConnection(listener, scheduler, cpid);
        if (!c) {
            std::printf("CCPLConnection::createConnection(): cannot allocate new CPL connection!\n");
            return nullptr;
        }
        Entry* e = new (std::nothrow) Entry{c, {true}, sHead.load()};
        if (!e) {
            delete c;
            std::printf("CCPLConnection::createConnection(): cannot allocate new CPL connection type!\n");
            return nullptr;
        }
        // The entry is complete, with next pointing at the old head, before it becomes reachable.
        // Entries stay in the list for good, which lets an iterator keep a pointer to one between
        // calls.
        sHead = e;
        c->mEntry = e;
    }
    c->mName = name ? name : "";
    return c;
}

bool CCPLConnection::isInUse() const {
    CSyncGuard guard(poolMutex(), INFINITE);
    return mEntry && mEntry->inUse;
}

int CCPLConnection::getPoolSize() {
    CSyncGuard guard(poolMutex(), INFINITE);
    int n = 0;
    for (Entry* e = sHead; e; e = e->next) ++n;
    return n;
}

bool CCPLConnection::tearDownAll(CCPLClosedListener* listener, DWORD waitMs) {
    // Collects the matches under the mutex but lets it go before the tearing down, because a
    // stopping task needs the mutex to give its connection back.
    auto inUse = [listener] {
        std::vector<CCPLConnection*> found;
        CSyncGuard guard(poolMutex(), INFINITE);
        for (Entry* e = sHead; e; e = e->next)
            if (e->inUse && e->connection->mListener == listener) found.push_back(e->connection);
        return found;
    };
    // A task asked to stop returns its connection after its current read.
    for (CCPLConnection* c : inUse()) c->tearDownConnection();
    for (DWORD waited = 0; waited < waitMs; ++waited) {
        // An empty list also means that connectionClosed() has returned for these connections,
        // since returnToPool() makes that call and clears the flag under one hold of the mutex.
        if (inUse().empty()) return true;
        Sleep(1);
    }
    return inUse().empty();
}

bool CCPLConnection::isPortInUse(uint16_t port) {
    CSyncGuard guard(poolMutex(), INFINITE);
    for (Entry* e = sHead; e; e = e->next)
        if (e->inUse && e->connection->mPort == port) return true;
    return false;
}

bool CCPLConnection::startConnection(const ws::sockaddr_in* peer, uint16_t port) {
    if (!peer) {
        say(kReportError, "CCPLConnection[%d]::startConnection(): IP address pointer is zero.", mInstance);
        return false;
    }
    if (!mRdp) {
        say(kReportError, "CCPLConnection[%d]::startConnection(): Connection pointer is zero.", mInstance);
        return false;
    }
    // The task of the previous panel may still be finishing its last steps.
    for (int i = 0; i < 5000 && isRunning(); ++i) Sleep(1);
    {
        // isPortInUse() reads the port from other threads under this mutex.
        CSyncGuard guard(poolMutex(), INFINITE);
        mPort = port;
    }
    mRdp->setDestinationInetAddr(peer);
    mRdp->setLocalPortNumber(port);
    mRdp->setRecvTimeout(sReadTimeout);
    mRdp->setSendTimeout(sAckTimeout);
    mRdp->setRetryCount(kRetries);
    // The storage is made once per connection and kept for later panels.
    if (!mBuffers.create(kBufferSize, kBufferCount)) {
        say(kReportError, "CCPLConnection[%d]::startConnection(): Could not create buffer pool.", mInstance);
        returnToPool();
        return false;
    }
    mStartOk = false;
    // From here a stop request is the task's to honour, also while it opens.
    mStopRequested = false;
    mStartState = kStartPending;
    mStartTimeout = static_cast<DWORD>(sStartTimeout.load());
    if (!startAndWait()) {
        say(kReportError, "CCPLConnection[%d]::startConnection(): task could not be started.", mInstance);
        // A task that did not confirm in time may still be opening the link:
        // it is told to stop and gives the connection back itself as it
        // ends; giving it back here as well would release the CPID twice
        // and free the entry under a task still using it.
        int expected = kStartPending;
        mStopRequested = true;
        // Only one side can move the state away from kStartPending. If this exchange wins, a run()
        // that still begins returns at once; if it fails, the task has the connection and returns
        // it.
        if (mStartState.compare_exchange_strong(expected, kStartWithdrawn)) returnToPool();
        return false;
    }
    // The handshake carries the result: a link that did not open is back in
    // the pool already.
    return mStartOk.load();
}

void CCPLConnection::run() {
    int expected = kStartPending;
    if (!mStartState.compare_exchange_strong(expected, kTaskRunning)) return;  // withdrawn: given back already
    char dotted[16];
    ws::sockaddr_in peer{};
    mRdp->getDestinationInetAddr(&peer);
    rdpDotted(peer, dotted);
    if (mRdp->open() != 0) {
        say(kReportError, "CCPLConnection[%d]::run(): Can't open RDP connection", mInstance);
        // The connection is back in the pool before confirmStart() lets the starter go on, so the
        // starter must not return it again.
        returnToPool();
        mStopRequested = true;
        mStartState = kIdle;
        mStartOk = false;
        confirmStart();
        return;
    }
    // Must be set before confirmStart(), because the starter reads it as soon as startAndWait()
    // returns.
    mStartOk = true;
    confirmStart();
    while (!mStopRequested) {
        // The read needs a buffer to fill. With all 599 obtainable ones out, the loop pauses 1 ms
        // and tries again without reading.
        uint8_t* buffer = mBuffers.take();
        if (!buffer) {
            say(kReportError, "CPLConnection[%d]::run(): Out of data buffers: data has been lost!", mInstance);
            Sleep(1);
            continue;
        }
        // Above 0 is a datagram's length, -3 ends the loop, another negative value is reported and
        // the loop goes on, and 0 just goes round again. The stop flag is looked at between reads,
        // so a stop can take as long as one read.
        const int n = mRdp->read(buffer, kBufferSize);
        if (n > 0) {
            // The buffer is the scheduler's now; it gives it back.
            const uint32_t taken =
                mScheduler ? mScheduler->queueMessage(mRdp, mCPID, buffer, static_cast<uint32_t>(n)) : 0;
            if (!mScheduler) CPLBufferPool::giveBack(buffer);
            // A short count means that part of the datagram was not queued. The buffer has left
            // this task's hands either way.
            if (taken < static_cast<uint32_t>(n))
                say(kReportError, "CPLConnection[%d]::run(): CPLScheduler buffer full (needed %d)", mInstance, n);
            continue;
        }
        CPLBufferPool::giveBack(buffer);
        if (n == -3) {
            say(kReportWarning, "CPLConnection[%d]::run(): Connection lost: %s", mInstance, dotted);
            break;
        }
        if (n < 0) say(kReportError, "CPLConnection[%d]::run(): Comms read error %d", mInstance, n);
    }
    if (mStopRequested) say(kReportError, "CPLConnection[%d]::run(): normal request to terminate thread.", mInstance);
    returnToPool();
    // The connection is already free for a new panel here. startConnection() waits on isRunning()
    // first, because these writes would otherwise overwrite the flag and state of the new start.
    mStopRequested = true;
    mStartState = kIdle;
    say(kReportError, "CCPLConnection[%d]::run(): terminating thread!", mInstance);
}

void CCPLConnection::returnToPool() {
    say(kReportInfo, "CCPLConnection::tearDownConnection: CPL Connection returning to pool");
    // Messages of this panel still queued in the scheduler hold buffers:
    // wait for them (a latched reply write gives up meanwhile) before the
    // disconnect and the reset, outside the pool's mutex.
    if (mRdp) mRdp->endLatchedWrites();
    for (DWORD waited = 0; mBuffers.getInUse() != 0 && waited < kBufferWaitMs; ++waited) Sleep(1);
    const uint32_t held = mBuffers.getInUse();
    if (held != 0)
        say(kReportWarning, "CCPLConnection[%d]::returnToPool(): %u data buffers still held by the scheduler",
            mInstance, held);
    CSyncGuard guard(poolMutex(), INFINITE);
    if (mScheduler) {
        // Cancels every subscription of this connection before it is reused.
        CpiUnsubscribeData disconnect;
        // Kind 3 makes HandleUnsubscribeMessage() cancel all subscriptions of mRdp, and a return
        // ID of 0 keeps handle() from writing a reply to a panel that may be gone.
        disconnect.mRequestKind = 3;
        disconnect.mReturnID = 0;
        uint8_t message[kBufferSize];
        const uint32_t size = disconnect.streamOut(message, sizeof message);
        mScheduler->dispatchNow(mRdp, mCPID, message, size);
    }
    if (mListener) mListener->connectionClosed(mCPID);
    // Marked free here, but createConnection() cannot claim the entry until this function ends and
    // releases the mutex, so the close and the reset below are done before the next panel gets it.
    if (mEntry) mEntry->inUse = false;
    mEntry = nullptr;
    if (mRdp) {
        mRdp->close();
        mRdp->clearLatch();
    }
    // Buffers still out come back to the free list by themselves; a reset
    // now would hand them out twice.
    if (mBuffers.getInUse() == 0) mBuffers.reset();
}

// mStopRequested starts as true and startConnection() clears it. A first request after a start
// finds false and leaves the return to the task; a repeated one finds true with kTaskRunning and
// does the same; a connection that was not started finds true with kIdle and is returned here.
void CCPLConnection::tearDownConnection() {
    char dotted[16] = "0.0.0.0";
    if (mRdp) {
        ws::sockaddr_in peer{};
        mRdp->getDestinationInetAddr(&peer);
        rdpDotted(peer, dotted);
    }
    // A running task gives the connection back itself as it ends.
    if (!mStopRequested.exchange(true) || mStartState == kTaskRunning) {
        say(kReportInfo,
            "CCPLConnection[%d]::tearDownConnection(): CPL Connection task started and instructed to stop for %s.",
            mInstance, dotted);
        return;
    }
    returnToPool();
    say(kReportInfo, "CCPLConnection[%d]::tearDownConnection(): No CPL Connection task stopped for %s.", mInstance,
        dotted);
}

bool CCPLConnection::getNextActiveConnection(CCPLConnectionIterator& it) {
    CSyncGuard guard(poolMutex(), INFINITE);
    const Entry* e = static_cast<const Entry*>(it.mCurrent);
    if (!e) {
        // A null mCurrent means either a fresh iterator or one past the end; mStart tells them
        // apart.
        if (!it.mStart) return false;
        it.mStart = false;
        e = sHead;
    }
    for (; e; e = e->next) {
        if (!e->inUse) continue;
        if (e->connection->mRdp)
            e->connection->mRdp->getDestinationInetAddr(&it.mAddress);
        else
            it.mAddress = ws::sockaddr_in{};
        it.mName = e->connection->mName;
        // Keeps the successor, not the entry just reported. The mutex is released between calls,
        // and connections added at the head meanwhile are not visited.
        it.mCurrent = e->next;
        return true;
    }
    it.mCurrent = nullptr;
    return false;
}

void CCPLConnection::showAllStatistics() {
    CSyncGuard guard(poolMutex(), INFINITE);
    for (Entry* e = sHead; e; e = e->next) {
        CCPLConnection* c = e->connection;
        // Free connections are left out, as their name and address belong to an earlier panel.
        if (!e->inUse || !c->mRdp) continue;
        ws::sockaddr_in peer{};
        c->mRdp->getDestinationInetAddr(&peer);
        char dotted[16];
        std::printf("  %s(%s:%d): successes = %u, retries = %u\n", c->mName.c_str(), rdpDotted(peer, dotted),
                    ws::ntohs(peer.sin_port), c->mRdp->getSuccesses(), c->mRdp->getRetries());
    }
    std::fflush(stdout);
}

void CCPLConnection::clearAllStatistics() {
    CSyncGuard guard(poolMutex(), INFINITE);
    for (Entry* e = sHead; e; e = e->next)
        if (e->inUse && e->connection->mRdp) e->connection->mRdp->clearStatistics();
}

void CCPLConnection::dumpAllConnections(CConsoleIO* console) {
    char line[300];
    auto out = [&](const char* text) {
        if (console)
            console->printFormat("%s\n", text);
        else
            std::printf("%s\n", text);
    };
    CSyncGuard guard(poolMutex(), INFINITE);
    for (Entry* e = sHead; e; e = e->next) {
        CCPLConnection* c = e->connection;
        std::snprintf(line, sizeof line, "CCPLConnection[%d]:", c->mInstance);
        out(line);
        std::snprintf(line, sizeof line, "--Name is '%s'.", c->mName.c_str());
        out(line);
        // returnToPool() clears mEntry together with the flag, so a free connection gets the
        // second text.
        if (c->mEntry)
            std::snprintf(line, sizeof line, "--Connection is%s active.", c->mEntry->inUse ? "" : " not");
        else
            std::snprintf(line, sizeof line, "--Connection type has not been assigned.");
        out(line);
        std::snprintf(line, sizeof line, "--CPID is %d.", c->mCPID);
        out(line);
        std::snprintf(line, sizeof line, "--Buffers in use is %u.", c->mBuffers.getInUse());
        out(line);
        if (c->mRdp)
            std::snprintf(line, sizeof line, "--RDP instance is %d.", c->mRdp->getInstance());
        else
            std::snprintf(line, sizeof line, "--RDP instance does not exist!");
        out(line);
    }
    if (!console) std::fflush(stdout);
}
