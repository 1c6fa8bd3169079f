// The CPL scheduler: datagrams of panel messages split, queued by priority,
// dispatched through the token table into a recording hub, the buffers given
// back after their last message, and the token-17 reply on the wire.
#include "frame/mainframe/api/SysManage/CPLScheduler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/ObjMap.h"
#include "frame/runtime/MsgControl.h"
#include "nv/PIConnectData.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;

// Event messages default to priority 0, which the scheduler empties first, while the sets built
// with default arguments wait behind them. The ordering tests rest on that difference.
Bytes eventMessage(uint16_t id, uint8_t priority = 0) {
    CpiEventData d(id, 0x01000001u);
    d.mPriority = priority;
    // The 64 bytes are scratch room. Trimming to the length streamOut returns matters because the
    // scheduler goes on splitting a datagram until its end, so leftover zeros would be read as one
    // more message.
    Bytes b(64);
    b.resize(d.streamOut(b.data(), 64));
    return b;
}

// A bare header of the token with no payload.
Bytes headerOnly(uint16_t token, uint16_t returnID = 0, uint8_t priority = 1) {
    Bytes b(12);
    // The check is the plain sum of the header's fields, stored high byte first like the token and
    // the return identifier. For token 5 with return identifier 7 at priority 1 it is 1 + 2 + 5 +
    // 7 = 15. The payload size would count too, but is 0 here.
    uint32_t check = priority + 2 + token + returnID;
    uint8_t h[12] = {priority, 2, uint8_t(token >> 8), uint8_t(token), uint8_t(returnID >> 8), uint8_t(returnID), 0, 0,
                     uint8_t(check >> 24), uint8_t(check >> 16), uint8_t(check >> 8), uint8_t(check)};
    std::copy(h, h + 12, b.begin());
    return b;
}

// Type and action together choose the hub call: the type picks the group and the action the call
// within it, as the table in SubscriptionActionsReachTheHub lists.
Bytes subscription(uint16_t type, uint16_t action) {
    CpiSubscriptionData d;
    d.mType = type;
    d.mRequestKind = action;
    Bytes b(64);
    b.resize(d.streamOut(b.data(), 64));
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The scheduler is built without its own task, so nothing is handled until a test calls
// processNext() or dispatchNow(). Handling then runs on the test's thread, and the hub's calls can
// be read without a lock.
struct Scheduler : ::testing::Test {
    RecordingHub hub;
    CCPLScheduler scheduler{&hub, false};
    CPLBufferPool buffers;
    void SetUp() override { ASSERT_TRUE(buffers.create(1024, 16)); }
    // Queues the datagram in a data buffer; the bytes taken.
    uint32_t queue(const Bytes& d, uint16_t cpid = 11, CRDPConn* c = nullptr) {
        // The buffer is not given back here: the scheduler does that after the datagram's last
        // message. A test can have at most 15 of the 16 buffers queued at once, since a pool keeps
        // its last element, and a datagram must fit in 1024 bytes.
        uint8_t* b = buffers.take();
        std::copy(d.begin(), d.end(), b);
        return scheduler.queueMessage(c, cpid, b, static_cast<uint32_t>(d.size()));
    }
    // One message is handled per call, and false means that both the queues and the work are done,
    // so the checks after a drain need no waiting.
    void drain() {
        while (scheduler.processNext()) {
        }
    }
};

TEST_F(Scheduler, PriorityFirstAndTheBufferAfterTheLastMessage) {
    // Both messages lie in one buffer. The event comes second in the datagram but overtakes the
    // set, so the buffer must outlive the first message handled, whichever position that one had.
    const Bytes d = cat({setMessage(21, 1), eventMessage(3, 0)});
    EXPECT_EQ(queue(d), d.size());
    EXPECT_EQ(buffers.getInUse(), 1u);
    ASSERT_TRUE(scheduler.processNext());
    EXPECT_EQ(hub.calls, std::vector<std::string>{"event 3 cpid=11"});
    EXPECT_EQ(buffers.getInUse(), 1u) << "the set still lies in the buffer";
    ASSERT_TRUE(scheduler.processNext());
    EXPECT_EQ(hub.calls.back(), "set pid=21 cpid=11");
    EXPECT_EQ(buffers.getInUse(), 0u);

    // Three datagrams from two connections: queue 0 first, each queue in order.
    hub.calls.clear();
    // Queue 0 collects events 10 and 20, the lower queue sets 1, 2 and 3. Order within a queue is
    // order of arrival, with no regard to the connection, so set 2 of connection 12 falls between
    // the two sets of connection 11.
    queue(cat({setMessage(1), eventMessage(10)}), 11);
    queue(cat({eventMessage(20), setMessage(2)}), 12);
    queue(setMessage(3), 11);
    EXPECT_EQ(buffers.getInUse(), 3u);
    drain();
    EXPECT_EQ(hub.calls, (std::vector<std::string>{"event 10 cpid=11", "event 20 cpid=12", "set pid=1 cpid=11",
                                                   "set pid=2 cpid=12", "set pid=3 cpid=11"}));
    EXPECT_EQ(buffers.getInUse(), 0u);
    EXPECT_EQ(scheduler.getRecordsInUse(), 0u);
}

TEST_F(Scheduler, MalformedDatagrams) {
    Bytes badVersion = setMessage(5);
    badVersion[1] = 3;
    Bytes badCheck = setMessage(5);
    badCheck[11] ^= 1;
    // Only the payload loses a byte. The header and its check still agree, so the message fails
    // because its stated size runs past the datagram's end.
    Bytes pastEnd = setMessage(5);
    pastEnd.pop_back();
    struct Case {
        const char* name;
        Bytes datagram;
        std::vector<std::string> handled;
        const char* printed;
    } cases[] = {
        {"bad version", cat({setMessage(1), badVersion, setMessage(2)}), {"set pid=1 cpid=11"},
         "ERROR: linked buffer never registered!\n"},
        {"bad check", cat({badCheck, setMessage(2)}), {}, "ERROR: linked buffer never registered!\n"},
        {"past the end", cat({setMessage(1), pastEnd}), {"set pid=1 cpid=11"}, "ERROR: ulOffset >= ulSize error!\n"},
        {"5-byte tail", cat({setMessage(1), Bytes{1, 2, 0, 6, 0}}), {"set pid=1 cpid=11"},
         "ERROR: ulOffset >= ulSize error!\n"},
        {"empty payload", headerOnly(5), {"event 0 cpid=11"}, ""},
        {"token 0", headerOnly(0), {}, "HandleNOOP: No real function assigned for CPL token 0"},
        {"token 17", headerOnly(17), {}, "HandleNOOP: No real function assigned for CPL token 17"},
        {"token 40", headerOnly(40), {}, "HandleNOOP: No real function assigned for CPL token 40"},
        {"subscribe action 5", subscription(8, 5), {},
         "ERROR: Unsupported flag in cplscheduler:: HandleSubscriptionMessage()5"},
        {"connect request 7", [] {
             CpiConnectData c(7, 0);
             Bytes b(64);
             b.resize(c.streamOut(b.data(), 64));
             return b;
         }(),
         {}, "ERROR: Unsupported requestType in cplscheduler:: HandleConnectionMessage()7"},
    };
    // The cases share one scheduler and one pool, so a buffer or record kept by one case would
    // show up in the counts of the next. A bad message ends its datagram: messages before it are
    // handled, those after it are dropped, and the buffer still goes back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.calls.clear();
        testsupport::StdoutCapture out;
        queue(c.datagram);
        drain();
        const std::string text = out.text();
        EXPECT_EQ(hub.calls, c.handled);
        EXPECT_NE(text.find(c.printed), std::string::npos) << text;
        EXPECT_EQ(buffers.getInUse(), 0u);
        EXPECT_EQ(scheduler.getRecordsInUse(), 0u);
    }
}

TEST_F(Scheduler, SubscriptionActionsReachTheHub) {
    struct Case {
        uint16_t type, action;
        const char* call;
    } cases[] = {
        {8, 1, "issue conn"},  {8, 2, "subscribe conn"}, {8, 3, "subscribe conn"},   {8, 4, "issueAll conn"},
        {10, 1, "items conn"}, {10, 2, "cancel conn"},   {10, 3, "cancelAll conn"}, {10, 4, "cancelAll none"},
    };
    // The link is never opened; the connection only has to reach the hub. Action 4 of type 10 is
    // the one that passes none, which sets it apart from action 3.
    CRDPConn conn(true);
    for (const Case& c : cases) {
        hub.calls.clear();
        Bytes d = subscription(c.type, c.action);
        // dispatchNow() skips the queues and works on the caller's own bytes, so no pool buffer is
        // involved and the hub's call is there on return.
        EXPECT_TRUE(scheduler.dispatchNow(&conn, 11, d.data(), static_cast<uint32_t>(d.size())));
        EXPECT_EQ(hub.calls, std::vector<std::string>{c.call}) << c.type << "/" << c.action;
    }
    for (uint16_t token : {uint16_t(2), uint16_t(7), uint16_t(32)}) {
        hub.calls.clear();
        Bytes d = headerOnly(token);
        scheduler.dispatchNow(&conn, 11, d.data(), 12);
        EXPECT_EQ(hub.calls.size(), 1u);
    }
    Bytes bad = headerOnly(6);
    bad[1] = 1;
    EXPECT_FALSE(scheduler.dispatchNow(&conn, 11, bad.data(), 12));
}

// The reply is the request's header with the token replaced by 17 (0x11), followed by the return
// identifier high byte first. Size and check are carried over unchanged: 0x1251 is still the
// request's sum, 1 + 2 + 6 + 0x1234 + 20.
TEST(CplReply, ByteForByte) {
    uint8_t header[12] = {1, 2, 6, 0, 0x34, 0x12, 20, 0, 0x51, 0x12, 0, 0};  // as converted in place
    uint8_t reply[16];
    buildCplReply(header, reply);
    EXPECT_EQ(Bytes(reply, reply + 16),
              (Bytes{0x01, 0x02, 0x11, 0x00, 0x34, 0x12, 0x14, 0x00, 0x51, 0x12, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}));
}

// The reply on the panel's link; a bare 12-byte message with a return
// identifier followed by a second message: both handled intact.
TEST(CplReply, OnTheWire) {
    Winsock winsock;
    RecordingHub hub;
    CCPLScheduler scheduler(&hub, false);
    CPLBufferPool buffers;
    ASSERT_TRUE(buffers.create(1024, 4));
    const uint16_t N = port(0), P = port(1);
    CRDPConn conn(true);
    ASSERT_EQ(0, openLink(conn, N, P, 500));
    Udp panelRecv(static_cast<uint16_t>(P + 1));
    std::vector<Bytes> got;
    std::mutex lock;
    // The datagram is recorded before its acknowledgement is returned, so a sender that has waited
    // for the answer can rely on finding it in got. The first 4 bytes, the link's own header, are
    // cut off.
    Responder panel(panelRecv, [&](const Bytes& d) {
        if (rdp::getU16(d.data()) == rdp::kData) {
            std::lock_guard<std::mutex> g(lock);
            got.emplace_back(d.begin() + 4, d.end());
        }
        return ackAll(d);
    });

    Bytes set = setMessage(9, 1, 0x1234);
    {
        CPISetData d;
        d.setPID(9);
        d.setDID(0x01020304);
        const uint8_t twelve[12] = {};
        d.setByteArray(twelve, 12);
        d.mPriority = 1;
        d.mReturnID = 0x1234;
        ASSERT_EQ(d.getPayloadSize(), 20u);
        set.resize(64);
        set.resize(d.streamOut(set.data(), 64));
    }
    uint8_t* b = buffers.take();
    // A reply takes 16 bytes but the first message only 12. Building it in place would overwrite
    // the first 4 bytes of the set behind it, which the set's arrival at the hub rules out.
    const Bytes d = cat({headerOnly(5, 7), set});
    std::copy(d.begin(), d.end(), b);
    scheduler.queueMessage(&conn, 11, b, static_cast<uint32_t>(d.size()));
    while (scheduler.processNext()) {
    }
    EXPECT_EQ(hub.calls, (std::vector<std::string>{"event 0 cpid=11", "set pid=9 cpid=11"}));
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Bytes{0x01, 0x02, 0x11, 0x00, 0x07, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0, 0, 0, 7}));
    EXPECT_EQ(got[1],
              (Bytes{0x01, 0x02, 0x11, 0x00, 0x34, 0x12, 0x14, 0x00, 0x51, 0x12, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}));
    EXPECT_EQ(buffers.getInUse(), 0u);
}

// The task: messages queued from another thread are handled on it, and the
// scheduler stops when destroyed.
TEST(CplSchedulerTask, HandlesQueuedMessages) {
    // The hub and the pool are declared outside the block so that they outlive the scheduler,
    // whose task uses both until it is destroyed.
    RecordingHub hub;
    CPLBufferPool buffers;
    ASSERT_TRUE(buffers.create(1024, 4));
    {
        CCPLScheduler scheduler(&hub);
        ASSERT_TRUE(scheduler.isRunning());
        uint8_t* b = buffers.take();
        const Bytes d = setMessage(4);
        std::copy(d.begin(), d.end(), b);
        scheduler.queueMessage(nullptr, 12, b, static_cast<uint32_t>(d.size()));
        // The buffer was taken before queueing and comes back only after its last message, so a
        // count of 0 means that the set has been handled.
        EXPECT_TRUE(testsupport::waitUntil([&] { return buffers.getInUse() == 0; }));
    }
    EXPECT_EQ(buffers.getInUse(), 0u);
    // Read after the scheduler is gone, so its task can no longer be writing to the unguarded
    // list.
    EXPECT_EQ(hub.calls, std::vector<std::string>{"set pid=4 cpid=12"});
}

TEST(CplBufferPool, TakesAllButOneAndNamesItsPool) {
    CPLBufferPool a, b;
    ASSERT_TRUE(a.create(1024, 3));
    ASSERT_TRUE(b.create(20, 2));
    uint8_t* x = a.take();
    uint8_t* y = a.take();
    EXPECT_NE(x, nullptr);
    EXPECT_NE(y, nullptr);
    EXPECT_EQ(a.take(), nullptr) << "the last free element stays as the queue's end";
    uint8_t* z = b.take();
    // giveBack() gets no pool, only the buffer, and must find the owner from it. The two counts
    // below show that each buffer went home: y is still out of a, and b has none out.
    CPLBufferPool::giveBack(x);
    CPLBufferPool::giveBack(z);
    EXPECT_EQ(a.getInUse(), 1u);
    EXPECT_EQ(b.getInUse(), 0u);
    EXPECT_NE(a.take(), nullptr);
    EXPECT_FALSE(a.create(512, 3)) << "one shape per pool";
    // Creating again with the same shape succeeds and starts the count afresh: y and the buffer
    // just taken were still out, yet 0 are in use afterwards.
    EXPECT_TRUE(a.create(1024, 3));
    EXPECT_EQ(a.getInUse(), 0u);
}

}  // namespace
