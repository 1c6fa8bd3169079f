// Panels' connect requests: one receiver thread per connect port reads the
// requests and queues them; the one connection monitor takes them one at a
// time, has the comms manager make each panel's connection and then waits
// for that panel to acknowledge on its new link before it takes the next.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "platform/sockets.h"

class CCommsMgrTask;
class CPLFifo;
class CRDPRequestConn;
class CpiConnectData;

// What passes through the monitor's FIFO: the request (the monitor owns it
// from now on) and the connection it arrived on (the receiver's).
struct CConnectRequestRecord {
    CpiConnectData* request;
    CRDPRequestConn* connection;
};

class CConnectRecvTask : public CThread {
public:
    static constexpr int kMaxMessage = 1500;

    CConnectRecvTask(uint16_t port, CPLFifo* fifo);
    ~CConnectRecvTask() override;
    void run() override;

    // One message read on a connect port: a new request of a panel (type
    // 31) with its sender filled in, or null when it is of another type
    // (reported at level 1 with the local port and the sender).
    static CpiConnectData* takeRequest(const uint8_t* message, int length, const ws::sockaddr_in& sender,
                                       const ws::sockaddr_in& local);

    uint16_t getPort() const { return mPort; }
    // Whether its request connection is open (it reads from then on).
    bool isListening() const { return mListening.load(); }
    // Ends the thread; its request connection stays until the object goes.
    void stop() { killAndWait(); }

private:
    std::atomic<bool> mListening{false};
    uint16_t mPort;
    CPLFifo* mFifo;
    CRDPRequestConn* mConnection = nullptr;
    uint8_t mBuffer[kMaxMessage];
};

class CConnectMonitorTask : public CTask {
public:
    // How long a new panel has to acknowledge before the next request.
    static constexpr DWORD kAckWaitMs = 4000;

    // Creates and starts the monitor on the first call, then one receiver
    // for the port; false when either could not be made or started.
    static bool startServer(CCommsMgrTask* commsMgr, uint16_t port);
    // Stops and deletes the receivers and the monitor (the comms manager's
    // end); a request still queued is freed unhandled.
    static void stopServers();
    static CConnectMonitorTask* getInstance();
    // How many receivers have their connect port open.
    static int getListeningCount();

    // A connected panel's acknowledgement (the CPL scheduler's connection
    // handler): ends the current wait when it comes from the CPID awaited.
    static void signalConnectAck(uint16_t cpid);
    // The CPID whose acknowledgement ends the current wait; the comms manager
    // names it before its reply can reach the panel.
    static void expectConnectAck(uint16_t cpid);

    void run() override;

    // Requests taken from the FIFO, and waits that ended without the
    // awaited acknowledgement.
    uint32_t getRequestsTaken() const { return mRequestsTaken.load(); }
    uint32_t getAckTimeouts() const { return mAckTimeouts.load(); }
    // Requests the comms manager is done with, and those of them whose
    // connection it made: a reply the panel did not acknowledge in time
    // leaves its connection torn down, though the panel may hold the reply.
    uint32_t getRequestsHandled() const { return mRequestsHandled.load(); }
    uint32_t getConnectionsMade() const { return mConnectionsMade.load(); }
    bool isWaitingForAck() const { return mWaiting.load(); }

private:
    CConnectMonitorTask();
    ~CConnectMonitorTask() override;
    static constexpr uint16_t kNoCPID = 0xFFFF;

    CCommsMgrTask* mCommsMgr = nullptr;
    CPLFifo* mFifo = nullptr;
    CEvent mAckEvent;
    bool mAckEventMade = false;
    std::atomic<uint16_t> mAwaitedCPID{kNoCPID};
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mWaiting{false};
    std::atomic<uint32_t> mRequestsTaken{0};
    std::atomic<uint32_t> mAckTimeouts{0};
    std::atomic<uint32_t> mRequestsHandled{0};
    std::atomic<uint32_t> mConnectionsMade{0};
};
