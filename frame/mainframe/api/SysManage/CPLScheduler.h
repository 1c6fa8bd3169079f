// A suite's CPL scheduler: the panel connections hand it each datagram they
// read; it splits the datagram into CPL messages (a 12-byte header and its
// payload, back to back), queues them by priority (0 before anything else)
// and its task calls the handler of each message's token, one at a time, so
// the object tree sees a suite's panel messages in order. A message with a
// non-zero return identifier is answered with a 16-byte token-17 reply.
//
// Messages stay in the connection's data buffer; the scheduler queues fixed
// records pointing into it and gives the buffer back after its datagram's
// last message. Nothing is allocated or copied per message.
#pragma once

#include <cstdint>

#include "frame/runtime/Thread.h"
#include "frame/mainframe/api/SysManage/CPLBufferPool.h"

class CRDPConn;
class ObjMapBase;

struct CPLMessageRecord {
    CRDPConn* connection;
    uint16_t cpid;
    uint8_t* ownedBuffer;  // given back after this message; null when another record owns it
    uint8_t* message;      // the header inside the buffer (already converted in place)
    CPLMessageRecord* next;
};

// What a token handler is given, built on the stack for every message.
struct CPLMessageContext {
    ObjMapBase* hub;
    CRDPConn* connection;
    uint16_t cpid;
    const uint8_t* payload;  // null when the payload length is 0
    uint32_t payloadLength;
    uint16_t token;
};

using CplTokenHandler = void (*)(CPLMessageContext* context);
constexpr int kNumCplTokens = 33;
extern CplTokenHandler gCplTokenHandlers[kNumCplTokens];
void initCplTokenHandlers();

// Called for a panel's connect acknowledgement (token 31, request type 3)
// with the CPID of the acknowledging connection; the connection monitor
// registers it. Nothing while none is registered.
using CplConnectAckFunction = void (*)(uint16_t cpid);
void setCplConnectAckFunction(CplConnectAckFunction function);

// The handler of a token; tokens above 32 have none (HandleNOOP).
CplTokenHandler cplTokenHandler(uint16_t token);

// The 16-byte token-17 reply to a message whose header (converted in place)
// starts at header: priority and version as received, 17, the return
// identifier, the payload length and the check little-endian, then the
// return identifier as a big-endian u32.
void buildCplReply(const uint8_t* header, uint8_t reply[16]);

class CCPLScheduler : public CTask {
public:
    static constexpr uint32_t kRecords = 5000;
    static constexpr uint32_t kHeaderSize = 12;

    // startTask false: no task; processNext serves the queues (tests, the
    // benchmark and the fuzz target).
    explicit CCPLScheduler(ObjMapBase* hub, bool startTask = true);
    ~CCPLScheduler() override;

    // Queues the whole messages of one datagram of length bytes in buffer (a
    // data buffer of a CPLBufferPool); the bytes taken. The buffer belongs to
    // the scheduler from now on when anything was queued, and is given back
    // at once otherwise.
    uint32_t queueMessage(CRDPConn* connection, uint16_t cpid, uint8_t* buffer, uint32_t length);
    // Handles the one message at the start of buffer (length bytes) on the
    // calling thread; false when its header is refused.
    bool dispatchNow(CRDPConn* connection, uint16_t cpid, uint8_t* buffer, uint32_t length);
    // Handles the first queued message; false when both queues are empty.
    bool processNext();

    void run() override;

    uint32_t getRecordsInUse() const { return mRecords.getInUse(); }
    ObjMapBase* getHub() const { return mHub; }

private:
    struct Queue {
        CPLMessageRecord* head = nullptr;
        CPLMessageRecord* tail = nullptr;
    };
    void handle(CRDPConn* connection, uint16_t cpid, const uint8_t* message);
    // Gives every queued record and buffer back unhandled.
    void drain();

    CPLBufferPool mRecords;
    Queue mQueues[2];
    ObjMapBase* mHub;
    CSemaphore mQueueLock{1, 1};
};
