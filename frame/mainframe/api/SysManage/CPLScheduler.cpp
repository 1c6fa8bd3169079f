/*
 * Turns panel datagrams into calls on the hub. queueMessage() splits a datagram into messages and
 * queues a record for each, run() takes them off through processNext(), and handle() picks a
 * handler by token, which decodes the payload and calls the hub. A message with a nonzero return
 * ID is answered afterwards on its connection. Records point into the reader's buffer, which one
 * record of the datagram owns and which goes back once that record is handled. dispatchNow() skips
 * the queues and runs in the caller's thread.
 */
#include "frame/mainframe/api/SysManage/CPLScheduler.h"

#include <cstdio>
#include <cstring>

#include "api/cpi/ObjMap.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/MsgControl.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/PIConnectData.h"
#include "nv/PIEventData.h"
#include "nv/PIFileData.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"

CplTokenHandler gCplTokenHandlers[kNumCplTokens];

namespace {

std::atomic<CplConnectAckFunction> sConnectAck{nullptr};

// Low byte first: 0x34, 0x12 gives 0x1234.
uint16_t le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void HandleNOOP(CPLMessageContext* c) {
    gGlobalReportFacility->report(kReportError, "HandleNOOP: No real function assigned for CPL token %d", c->token);
}

// Decodes the payload, then sets the control point from the link's own cpid, so that the link's
// value stands whatever the decoding left there.
template <class Data>
void readInto(Data& data, const CPLMessageContext* c) {
    data.streamDataIn(c->payload, c->payloadLength);
    data.mControlPoint = c->cpid;
}

void HandleSetMessage(CPLMessageContext* c) {
    CPISetData set;
    readInto(set, c);
    if (isSwitchOn(gReceivingCplSetMessages))
        gGlobalReportFacility->report(kReportInfo, "Received SetMessage: PID %d from Device 0x%x", set.getPID(),
                                      set.getDeviceID().getIDValue());
    c->hub->processSetMessage(&set);
}

void HandleEventMessage(CPLMessageContext* c) {
    CpiEventData event;
    readInto(event, c);
    if (isSwitchOn(gCplEvents))
        gGlobalReportFacility->report(kReportInfo, "EventID %d for deviceID 0x%x", event.mEventID,
                                      event.mDeviceID.getIDValue());
    // The hub call stands first in the condition, so the event is delivered whatever the switch
    // says; only the report depends on it.
    if (c->hub->getAppEventObject(&event) == 0 && isSwitchOn(gCplEventErrors))
        gGlobalReportFacility->report(kReportInfo, "No object found for EventID %d for deviceID 0x%x", event.mEventID,
                                      event.mDeviceID.getIDValue());
}

void HandleListMessage(CPLMessageContext* c) {
    CpiListData list;
    readInto(list, c);
    c->hub->processListMessage(&list);
}

void HandleFileLoadMessage(CPLMessageContext* c) {
    CPIFileData file(kCpiTypeFileLoad);
    readInto(file, c);
    c->hub->queueFileLoad(&file);
}

void HandleFileSaveMessage(CPLMessageContext* c) {
    CPIFileData file(kCpiTypeFileSave);
    readInto(file, c);
    c->hub->queueFileSave(&file);
}

void HandleSubscriptionMessage(CPLMessageContext* c) {
    CpiSubscriptionData data;
    readInto(data, c);
    switch (data.mRequestKind) {
        case 1:
            c->hub->queueIssueRequest(c->connection, &data);
            break;
        case 2:
        case 3:
            c->hub->queueSubscribeRequest(c->connection, &data);
            break;
        case 4:
            c->hub->forceIssueAll(c->connection);
            break;
        default:
            gGlobalReportFacility->report(
                kReportError, "ERROR: Unsupported flag in cplscheduler:: HandleSubscriptionMessage()%d",
                data.mRequestKind);
            break;
    }
}

// Kind 3 is also what CCPLConnection::returnToPool() dispatches to clear a closing link.
void HandleUnsubscribeMessage(CPLMessageContext* c) {
    CpiUnsubscribeData data;
    readInto(data, c);
    switch (data.mRequestKind) {
        case 1:
            c->hub->unsubscribeItems(c->connection, &data);
            break;
        case 2:
            c->hub->cancelSubscription(c->connection, &data);
            break;
        case 3:
            c->hub->cancelAllSubscriptions(c->connection);
            break;
        case 4:
            c->hub->cancelAllSubscriptions(nullptr);
            break;
        default:
            gGlobalReportFacility->report(
                kReportError, "ERROR: Unsupported flag in cplscheduler:: HandleUnsubscribeMessage()%d",
                data.mRequestKind);
            break;
    }
}

void HandleConnectionMessage(CPLMessageContext* c) {
    CpiConnectData data;
    readInto(data, c);
    if (data.mRequestType == 3) {
        // Loaded once into f, so a change of the function between the test and the call does no
        // harm. Without a function the acknowledgement is dropped.
        if (CplConnectAckFunction f = sConnectAck.load()) f(c->cpid);
        return;
    }
    gGlobalReportFacility->report(kReportError,
                                  "ERROR: Unsupported requestType in cplscheduler:: HandleConnectionMessage()%d",
                                  static_cast<int>(data.mRequestType));
}

struct TokenEntry {
    uint16_t token;
    CplTokenHandler handler;
};
// A token not listed here goes to HandleNOOP. Each token must be below kNumCplTokens, because
// initCplTokenHandlers() uses it as an index unchecked.
const TokenEntry kTokenHandlers[] = {
    {kCpiTypeFileLoad, HandleFileLoadMessage},    {kCpiTypeEvent, HandleEventMessage},
    {kCpiTypeSet, HandleSetMessage},              {kCpiTypeFileSave, HandleFileSaveMessage},
    {kCpiTypeSubscribe, HandleSubscriptionMessage}, {kCpiTypeUnsubscribe, HandleUnsubscribeMessage},
    {kCpiTypeConnect, HandleConnectionMessage},   {kCpiTypeList, HandleListMessage},
};

}  // namespace

void setCplConnectAckFunction(CplConnectAckFunction f) { sConnectAck = f; }

void initCplTokenHandlers() {
    for (CplTokenHandler& h : gCplTokenHandlers) h = HandleNOOP;
    for (const TokenEntry& e : kTokenHandlers) gCplTokenHandlers[e.token] = e.handler;
}

CplTokenHandler cplTokenHandler(uint16_t token) {
    // Covers a token outside the table as well as an entry not yet filled in, so callers can call
    // the result without a test.
    return token < kNumCplTokens && gCplTokenHandlers[token] ? gCplTokenHandlers[token] : HandleNOOP;
}

// For return ID 0x1234 the header holds 0x34, 0x12 at bytes 4 and 5. These are copied as they
// stand, while bytes 14 and 15 repeat the ID high byte first, as 0x12, 0x34.
void buildCplReply(const uint8_t* header, uint8_t reply[16]) {
    // Bytes 0 to 11 as the header reader left them (2 to 11 little-endian),
    // taken from the header's fields rather than copied, so that a message
    // shorter than 16 bytes never reaches into the next one.
    const uint16_t returnID = le16(header + 4);
    reply[0] = header[0];
    reply[1] = header[1];
    reply[2] = kCpiTypeAck;
    reply[3] = 0;
    std::memcpy(reply + 4, header + 4, 8);
    reply[12] = 0;
    reply[13] = 0;
    reply[14] = static_cast<uint8_t>(returnID >> 8);
    reply[15] = static_cast<uint8_t>(returnID);
}

CCPLScheduler::CCPLScheduler(ObjMapBase* hub, bool startTask)
    : CTask("CPLScheduler", 0, 0, kThreadStackSize, 1000, 5000, 5000), mHub(hub) {
    initCplTokenHandlers();
    if (!mRecords.create(sizeof(CPLMessageRecord), kRecords)) {
        std::printf("CCPLScheduler::CCPLScheduler: Could not create buffer pool\n");
        std::fflush(stdout);
    }
    if (startTask && !startAndWait())
        gGlobalReportFacility->report(kReportError, "CPLScheduler task could not be started");
}

CCPLScheduler::~CCPLScheduler() {
    // The task must end first, since it may still be using a record and a buffer it has taken off
    // a queue.
    if (isRunning()) stopAndWait();
    drain();
}

void CCPLScheduler::drain() {
    CSyncGuard guard(mQueueLock, INFINITE);
    for (Queue& q : mQueues) {
        while (CPLMessageRecord* r = q.head) {
            q.head = r->next;
            CPLBufferPool::giveBack(r->ownedBuffer);
            CPLBufferPool::giveBack(reinterpret_cast<uint8_t*>(r));
        }
        q.tail = nullptr;
    }
}

// Takes over the buffer whatever the outcome. The result is the number of bytes queued: if 40
// bytes hold a good message of 24 and then a broken one, 24 comes back and the first is still
// handled.
uint32_t CCPLScheduler::queueMessage(CRDPConn* connection, uint16_t cpid, uint8_t* buffer, uint32_t length) {
    uint32_t offset = 0;
    CPLMessageRecord* owner = nullptr;
    int ownerQueue = -1;
    bool queued = false;
    {
        // Held for the whole datagram. If the task could take a record halfway, it might give back
        // the buffer while later messages in it are still being queued.
        CSyncGuard guard(mQueueLock, INFINITE);
        CpiData reader;
        while (offset < length) {
            const uint32_t left = length - offset;
            uint8_t* message = buffer + offset;
            // A tail shorter than a header runs past the datagram.
            if (left < kHeaderSize) {
                std::printf("ERROR: ulOffset >= ulSize error!\n");
                break;
            }
            if (!reader.readHeader(message, left)) {
                std::printf("ERROR: linked buffer never registered!\n");
                break;
            }
            // The length field counts the payload alone: a value of 20 puts the next message
            // kHeaderSize + 20 bytes on.
            const uint32_t size = kHeaderSize + le16(message + 6);
            if (size > left) {
                std::printf("ERROR: ulOffset >= ulSize error!\n");
                break;
            }
            CPLMessageRecord* r = reinterpret_cast<CPLMessageRecord*>(mRecords.take());
            if (!r) {
                std::printf("ERROR: cannot get a CPL message object from the buffer pool!\n");
                if (!queued) offset = 0;
                break;
            }
            // processNext() looks at queue 0 first, so a first byte of 0 puts the message ahead of
            // those waiting in queue 1.
            const int q = message[0] == 0 ? 0 : 1;
            *r = CPLMessageRecord{connection, cpid, nullptr, message, nullptr};
            // The buffer goes with the record handled last: the latest one in
            // the later (or same) queue.
            if (!owner || q >= ownerQueue) {
                // With messages for queues 1, 0, 1 the first record owns the buffer, the second
                // leaves it there because queue 0 is served earlier, and the third takes it over.
                if (owner) owner->ownedBuffer = nullptr;
                r->ownedBuffer = buffer;
                owner = r;
                ownerQueue = q;
            }
            Queue& queue = mQueues[q];
            if (queue.tail)
                queue.tail->next = r;
            else
                queue.head = r;
            queue.tail = r;
            queued = true;
            offset += size;
        }
    }
    // No record carries the buffer in this case, so it would otherwise be lost to its pool.
    if (!queued) CPLBufferPool::giveBack(buffer);
    if (queued) wake();
    std::fflush(stdout);
    return offset;
}

void CCPLScheduler::handle(CRDPConn* connection, uint16_t cpid, const uint8_t* message) {
    const uint16_t token = le16(message + 2);
    const uint16_t returnID = le16(message + 4);
    const uint32_t payloadLength = le16(message + 6);
    CPLMessageContext context{mHub, connection, cpid, payloadLength ? message + kHeaderSize : nullptr, payloadLength,
                              token};
    cplTokenHandler(token)(&context);
    // An ID of 0 asks for no reply. The reply follows the handler and goes out for unknown tokens
    // too, as HandleNOOP returns normally.
    if (returnID != 0) {
        uint8_t reply[16];
        buildCplReply(message, reply);
        if (!connection || connection->write(reply, sizeof reply) != static_cast<int>(sizeof reply)) {
            std::printf("CPLScheduler: Could not send the return ID\n");
            std::fflush(stdout);
        }
    }
}

// Handles one message and ignores bytes after it. The buffer stays the caller's.
bool CCPLScheduler::dispatchNow(CRDPConn* connection, uint16_t cpid, uint8_t* buffer, uint32_t length) {
    CpiData reader;
    if (!buffer || !reader.readHeader(buffer, length)) return false;
    if (kHeaderSize + le16(buffer + 6) > length) return false;
    handle(connection, cpid, buffer);
    return true;
}

bool CCPLScheduler::processNext() {
    CPLMessageRecord* r = nullptr;
    {
        // Released before handle(), so that readers can queue more while a handler or a reply
        // write takes its time.
        CSyncGuard guard(mQueueLock, INFINITE);
        for (Queue& q : mQueues) {
            if (!q.head) continue;
            r = q.head;
            q.head = r->next;
            if (!q.head) q.tail = nullptr;
            break;
        }
    }
    if (!r) return false;
    handle(r->connection, r->cpid, r->message);
    // The handler reads the payload in place, so the buffer goes back after it. The record goes
    // last, as it holds the pointer to the buffer.
    CPLBufferPool::giveBack(r->ownedBuffer);
    CPLBufferPool::giveBack(reinterpret_cast<uint8_t*>(r));
    return true;
}

void CCPLScheduler::run() {
    confirmStart();
    while (!mStopHandshake.load()) {
        // Waits only when the queues are empty; queueMessage() wakes the task after adding
        // records. A stop is noticed between messages, and what is left is for drain().
        if (!processNext()) mWakeEvent.wait(INFINITE);
    }
    confirmStop();
}
