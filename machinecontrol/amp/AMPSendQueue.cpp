/*
 * Decides which waiting items the send task runs in one pass. A fixed table sorts item codes into
 * commands and status queries; an item whose code is absent from it is taken off without being
 * run. Status items get a turn only in a pass that found no command waiting. The missed-response
 * count is read again before each item, so a device that stops answering ends the pass early.
 */
#include "machinecontrol/amp/AMPSendQueue.h"

#include <cstring>

namespace {

struct QueueCode {
    uint32_t code;
    eAMPQueue queue;
};

constexpr eAMPQueue C = eAMPQueue::kCommand;
constexpr eAMPQueue S = eAMPQueue::kStatus;

constexpr QueueCode kQueueCodes[] = {
    {2, S},  {3, C},  {4, C},  {5, C},  {6, C},  {7, C},  {8, C},  {9, C},  {10, C}, {11, C}, {12, C},
    {14, C}, {15, C}, {16, C}, {17, C}, {18, C}, {21, C}, {22, S}, {23, S}, {24, S}, {25, S}, {26, S},
    {28, S}, {29, S}, {31, S}, {32, S}, {33, C}, {34, C}, {35, C}, {36, C}, {38, C}, {42, C},
};

constexpr uint32_t kRenewalPeriod = 43200;

}  // namespace

void QItem::setText(const char* name) {
    std::memset(text, 0, sizeof text);
    // The last byte stays zero from the memset, because strncpy adds no terminator when the name
    // fills its count.
    if (name) std::strncpy(text, name, kTextSize - 1);
}

ProtocolSendQ::ProtocolSendQ() : mMutex(false, "ProtocolSendQMutex") {}

void ProtocolSendQ::push(const QItem& item) {
    CSyncGuard guard(mMutex, INFINITE);
    mItems.push_back(item);
}

QItem ProtocolSendQ::front() {
    CSyncGuard guard(mMutex, INFINITE);
    return mItems.empty() ? QItem() : mItems.front();
}

void ProtocolSendQ::pop() {
    CSyncGuard guard(mMutex, INFINITE);
    if (!mItems.empty()) mItems.pop_front();
}

bool ProtocolSendQ::empty() {
    CSyncGuard guard(mMutex, INFINITE);
    return mItems.empty();
}

size_t ProtocolSendQ::size() {
    CSyncGuard guard(mMutex, INFINITE);
    return mItems.size();
}

bool ampQueueOfCode(uint32_t code, eAMPQueue* queue) {
    for (const QueueCode& q : kQueueCodes)
        if (q.code == code) {
            *queue = q.queue;
            return true;
        }
    return false;
}

namespace {

// Copy, remove, then run: the queue mutex is free while the item runs.
void takeAndRun(ProtocolSendQ& queue, CAMPSendOperations& ops) {
    // front and pop lock separately, so they act on the same item only while a single thread takes
    // from the queue; a push in between goes to the back.
    const QItem item = queue.front();
    queue.pop();
    eAMPQueue unused;
    if (ampQueueOfCode(item.code, &unused)) ops.runItem(item);
}

}  // namespace

size_t ampSendPass(ProtocolSendQ& commands, ProtocolSendQ& status, CAMPSendOperations& ops, bool haveFieldCount,
                   uint32_t fieldCount) {
    if (!commands.empty()) {
        while (!commands.empty() && ops.missedResponses() < kMissedResponseLimit) takeAndRun(commands, ops);
        return 0;
    }
    if (status.empty() || ops.missedResponses() >= kMissedResponseLimit) return 0;
    const size_t waiting = status.size();
    const bool early = haveFieldCount && fieldCount < kQueryDrainFields;
    // waiting keeps the count from the start of the pass: 31 items are drained, while 30 at field
    // 7200 give up just one.
    do {
        takeAndRun(status, ops);
    } while (!status.empty() && ops.missedResponses() < kMissedResponseLimit && (early || waiting > kQueryBacklog));
    return waiting;
}

uint32_t ampRenewalFieldCount(uint32_t current, uint32_t fieldCount, uint16_t machineNumber, bool* rolledOver) {
    const uint32_t offset = (uint32_t(machineNumber) + 72) * 600;
    // 72 x 600 is one whole period, so next lies beyond fieldCount. Machine 1 at field 50,000 gets
    // 43,200 + 43,800 = 87,000; if the count then restarts at 100, 43,900 is below 87,000, so the
    // rollover is flagged and 43,800 returned.
    const uint32_t next = (fieldCount / kRenewalPeriod) * kRenewalPeriod + offset;
    *rolledOver = fieldCount + offset < current;
    if (*rolledOver || fieldCount >= current) return next;
    return current;
}
