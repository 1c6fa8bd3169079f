// The queue items of the AMP clients, their two send queues and one pass of
// the send task over them. Every queue of every AMP client shares one kernel
// mutex, "ProtocolSendQMutex", taken inside each queue operation and never
// held while an item runs.
#pragma once

#include <cstdint>
#include <deque>

#include "frame/runtime/SyncObjects.h"

struct QItem {
    static constexpr int kTextSize = 256;

    uint32_t code = 0;
    char text[kTextSize] = " ";
    uint32_t value = 0;
    float speed = 0;
    uint32_t spareValue = 0;
    char secondText[kTextSize] = " ";
    uint8_t flag = 0;
    uint16_t gangId = 0;

    QItem() = default;
    explicit QItem(uint32_t itemCode) : code(itemCode) {}
    // Copies at most 255 characters of a name (none for a null pointer).
    void setText(const char* name);
};

class ProtocolSendQ {
public:
    ProtocolSendQ();
    void push(const QItem& item);
    // A copy of the first item; a default item on an empty queue.
    QItem front();
    void pop();
    bool empty();
    size_t size();

private:
    CMutex mMutex;
    std::deque<QItem> mItems;
};

enum class eAMPQueue { kCommand, kStatus };

// The queue an item code goes to; false for a code that names nothing.
bool ampQueueOfCode(uint32_t code, eAMPQueue* queue);

// What the send task calls for the items it takes off; the AMP clients
// implement it.
class CAMPSendOperations {
public:
    virtual ~CAMPSendOperations() = default;
    // Runs the operation that the item's code names; the codes 4 and 5 pick
    // forward or reverse by the sign of the speed and pass its size.
    virtual void runItem(const QItem& item) = 0;
    // Consecutive commands without a valid reply.
    virtual uint32_t missedResponses() const = 0;
};

// The field count of the frame's life after which queries go one per pass,
// unless more than kQueryBacklog wait.
constexpr uint32_t kQueryDrainFields = 7200;
constexpr size_t kQueryBacklog = 30;
constexpr size_t kQueryWarnBacklog = 99;
constexpr uint32_t kMissedResponseLimit = 3;

// One pass: every command while there are any, else queries as the rules
// above allow. Returns the status queue's size at the pass's start when
// queries were served (for the backlog warning), else 0. haveFieldCount is
// false while there is no field interrupt.
size_t ampSendPass(ProtocolSendQ& commands, ProtocolSendQ& status, CAMPSendOperations& ops, bool haveFieldCount,
                   uint32_t fieldCount);

// The renewal field count after fieldCount for machine number n: once every
// 43,200 fields, (n + 72) x 600 fields after each multiple. rolledOver is
// set when the count had gone backwards.
uint32_t ampRenewalFieldCount(uint32_t current, uint32_t fieldCount, uint16_t machineNumber, bool* rolledOver);
