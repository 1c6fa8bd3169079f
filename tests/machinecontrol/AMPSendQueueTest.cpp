/*
 * Checks the client's send queue, one pass of its send task and the field count at which a renewal
 * falls due, without a port or a task. The tests fill a command and a status queue and hand both
 * to ampSendPass, which runs items through an operations interface. RecordingOps implements that
 * interface, noting the codes in the order they ran and supplying the number of missed responses
 * that can hold a pass back.
 */
#include "machinecontrol/amp/AMPSendQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RecordingOps : CAMPSendOperations {
    std::vector<uint32_t> ran;
    uint32_t missed = 0;
    void runItem(const QItem& item) override { ran.push_back(item.code); }
    uint32_t missedResponses() const override { return missed; }
};

TEST(AmpSendQueue, CopiesItemsAndNamesOfAtMost255Characters) {
    ProtocolSendQ queue;
    // Reading the front of an empty queue is allowed and yields code 0 with a single blank as
    // text.
    QItem empty = queue.front();
    EXPECT_EQ(empty.code, 0u);
    EXPECT_STREQ(empty.text, " ");
    QItem item(6);
    const std::string longName(400, 'k');
    item.setText(longName.c_str());
    queue.push(item);
    EXPECT_EQ(queue.front().text, longName.substr(0, 255));
    queue.pop();
    EXPECT_TRUE(queue.empty());
}

TEST(AmpSendQueue, PassesServeCommandsFirstAndQueriesByTheirRules) {
    const struct {
        int commands, queries;
        bool haveFields;
        uint32_t fields;
        uint32_t missed;
        size_t ranInFirstPass;
    } cases[] = {
        {1, 1, true, 10000, 0, 1},    // the command alone
        {0, 40, true, 10000, 0, 40},  // a backlog above 30 drains
        {0, 20, true, 10000, 0, 1},   // late in life: one per pass
        {0, 20, true, 100, 0, 20},    // early in life: all
        {0, 20, false, 0, 0, 1},      // no field count yet
        {2, 2, true, 100, 3, 0},      // three misses: nothing runs
        {0, 2, true, 100, 3, 0},
    };
    for (const auto& c : cases) {
        ProtocolSendQ commands, status;
        for (int i = 0; i < c.commands; ++i) commands.push(QItem(3));
        for (int i = 0; i < c.queries; ++i) status.push(QItem(22));
        RecordingOps ops;
        ops.missed = c.missed;
        // One pass only: what the limits hold back stays queued, so the number of codes run shows
        // which rule applied.
        ampSendPass(commands, status, ops, c.haveFields, c.fields);
        EXPECT_EQ(ops.ran.size(), c.ranInFirstPass) << c.commands << " " << c.queries << " " << c.fields;
    }
}

TEST(AmpSendQueue, DropsCodesThatNameNothing) {
    ProtocolSendQ commands, status;
    for (uint32_t code : {0u, 13u, 42u, 99u}) commands.push(QItem(code));
    RecordingOps ops;
    ampSendPass(commands, status, ops, true, 0);
    // Codes 0, 13 and 99 are removed without running and do not block 42 behind them.
    EXPECT_EQ(ops.ran, std::vector<uint32_t>{42});
    EXPECT_TRUE(commands.empty());
    eAMPQueue queue;
    ASSERT_TRUE(ampQueueOfCode(24, &queue));
    EXPECT_EQ(queue, eAMPQueue::kStatus);
}

TEST(AmpRenewal, FallsDueOnceEvery43200FieldsAndFollowsARollOver) {
    bool rolled = false;
    // Machine 1: 600 x 73 = 43,800 fields after each multiple of 43,200.
    EXPECT_EQ(ampRenewalFieldCount(0, 0, 1, &rolled), 43800u);
    EXPECT_FALSE(rolled);
    // At field 1,000 the renewal due at 43,800 is still ahead, so it stays; on reaching 43,800 it
    // moves on by 43,200 to 87,000.
    EXPECT_EQ(ampRenewalFieldCount(43800, 1000, 1, &rolled), 43800u);
    EXPECT_EQ(ampRenewalFieldCount(43800, 43800, 1, &rolled), 43200u + 43800u);
    // A due count of 4,000,000,000 with the clock at 5 means the field counter has started again,
    // so the schedule restarts at 43,800.
    EXPECT_EQ(ampRenewalFieldCount(4000000000u, 5, 1, &rolled), 43800u);
    EXPECT_TRUE(rolled);
}

}  // namespace
