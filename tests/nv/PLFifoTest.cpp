/*
 * Checks the message queues: the byte ring itself, the send and receive queue, and the queue with
 * put and get that must first be enabled. A message is stored behind a four-byte length, may wrap
 * round the end of the ring, and is handed out whole and in order. The ring keeps at least one
 * byte free, so a message that would fill it exactly is refused. A receive buffer that is too
 * small loses the message in the first two, but leaves it at the head in the third. The threaded
 * tests use one producer and one reader per queue.
 */
#include "nv/PLFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

using testsupport::StdoutCapture;

namespace {

// Opens the ring base over a buffer of the test's own so the bytes can be
// poked; the FIFO is its own reader.
class OpenFifo : public CFIFO {
public:
    // Writer and reader get the same memory, so this object sees its own messages. mBuf must not
    // be resized after this, as the ring works directly in it.
    explicit OpenFifo(uint32_t size) : mBuf(size) { mRc = CFIFO::open(mBuf.data(), size, mBuf.data(), size, this); }
    int32_t mRc;
    std::vector<uint8_t> mBuf;
    uint32_t writePos() const { return mWrite.mWritePos; }
};

// Nine bytes is the smallest size accepted, for the write and the read side alike; eight is
// refused on either one.
TEST(CFIFO, OpenRefusesSmallSizesAndNullPointers) {
    uint8_t buf[16];
    CFIFO f;
    EXPECT_EQ(f.open(buf, 8, buf, 16, &f), -3);
    EXPECT_EQ(f.open(buf, 16, buf, 8, &f), -3);
    EXPECT_EQ(f.open(nullptr, 16, buf, 16, &f), -3);
    EXPECT_EQ(f.open(buf, 16, buf, 16, nullptr), -3);
    EXPECT_EQ(f.open(buf, 9, buf, 9, &f), 0);
    EXPECT_TRUE(f.isOpen());
}

TEST(CPLFifo, OpenSizes) {
    CPLFifo f;
    // Ten bytes is the least here, one more than the ring base asks for.
    EXPECT_EQ(f.open(9), -3);
    EXPECT_EQ(f.open(10), 0);
    EXPECT_EQ(f.open(64), 0);  // re-open closes first
    EXPECT_EQ(f.close(), 0);
    uint8_t b = 1;
    // After close both calls report 0, just as they do for a full or an empty queue.
    EXPECT_EQ(f.send(&b, 1), 0);
    EXPECT_EQ(f.receive(&b, 1), 0);
}

TEST(CPLFifo, TenByteFifoHoldsOneOneByteMessage) {
    CPLFifo f;
    ASSERT_EQ(f.open(10), 0);
    const uint8_t two[2] = {7, 8};
    EXPECT_EQ(f.send(two, 2), 0);  // 6 + 0 would leave no free byte
    EXPECT_EQ(f.send(two, 1), 1);
    EXPECT_EQ(f.send(two, 1), 0);
    uint8_t out[4] = {};
    EXPECT_EQ(f.receive(out, sizeof out), 1);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(f.receive(out, sizeof out), 0);  // empty: at once
    // The first message took bytes 0 to 4, so this one's length starts at byte 5 and continues at
    // byte 0.
    EXPECT_EQ(f.send(two + 1, 1), 1);           // wraps round the 6-byte ring
    EXPECT_EQ(f.receive(out, sizeof out), 1);
    EXPECT_EQ(out[0], 8);
}

TEST(CPLFifo, ZeroBytesAreNotStored) {
    CPLFifo f;
    ASSERT_EQ(f.open(32), 0);
    uint8_t b = 0;
    EXPECT_EQ(f.send(&b, 0), 0);
    EXPECT_EQ(f.receive(&b, 1), 0);
}

TEST(CPLFifo, FreeSpaceKeepsOneByte) {
    // Capacity 20: messages of n take n + 4; the ring never fills completely.
    CPLFifo f;
    ASSERT_EQ(f.open(24), 0);
    const uint8_t d[16] = {};
    EXPECT_EQ(f.send(d, 6), 6);   // 10 used, 10 free
    EXPECT_EQ(f.send(d, 6), 0);   // would leave none free
    EXPECT_EQ(f.send(d, 5), 5);   // 9 used, 1 free
    EXPECT_EQ(f.send(d, 1), 0);
}

// The length field begins k bytes before the end of a 20-byte ring (k = 4:
// it ends exactly at the end and the data start at 0).
class SplitLength : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SplitLength, MessageReadBackIntact) {
    const uint32_t k = GetParam();
    OpenFifo f(24);
    ASSERT_EQ(f.mRc, 0);
    // A message of n bytes moves the write position by n + 4, so 16 - k bytes bring it to 20 - k.
    // For k = 1 that is 15 bytes and position 19: one length byte lies at the end of the ring and
    // three at its start.
    std::vector<uint8_t> filler(20 - k - 4, 0xEE);
    uint8_t out[16];
    ASSERT_EQ(f.write(filler.data(), filler.size()), filler.size());
    // Reading the filler frees the space and leaves both positions at 20 - k; the seven-byte
    // message needs 11 bytes and would not fit beside it.
    ASSERT_EQ(f.read(out, sizeof out), filler.size());
    ASSERT_EQ(f.writePos(), 20 - k);
    const uint8_t msg[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(f.write(msg, 7), 7u);
    // Clears the filler so that old contents cannot pass for the message.
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(f.read(out, sizeof out), 7u);
    EXPECT_EQ(0, std::memcmp(out, msg, 7));
}

INSTANTIATE_TEST_SUITE_P(LengthPosition, SplitLength, ::testing::Values(1u, 2u, 3u, 4u));

TEST(CPLFifo, LongerMessageIsDroppedAndTheNextIsIntact) {
    CPLFifo f;
    ASSERT_EQ(f.open(64), 0);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    const uint8_t three[3] = {9, 8, 7};
    ASSERT_EQ(f.send(five, 5), 5);
    ASSERT_EQ(f.send(three, 3), 3);
    uint8_t out[4] = {};
    StdoutCapture cap;
    EXPECT_EQ(f.receive(out, 4), 0);
    EXPECT_EQ(cap.text(), "CFIFO dropped msg, msgSize = 5 maxBytes = 4\n");
    // The next message arrives whole because the dropped one was skipped by its full five bytes.
    // Skipping just the four that fit would leave the read position inside it.
    EXPECT_EQ(f.receive(out, 4), 3);
    EXPECT_EQ(0, std::memcmp(out, three, 3));
}

// A corrupt length field empties the ring, which then works again.
class CorruptLength : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CorruptLength, ResetsTheRing) {
    OpenFifo f(24);
    const uint8_t msg[3] = {1, 2, 3};
    ASSERT_EQ(f.write(msg, 3), 3u);
    const uint32_t bad = GetParam();
    // The first message begins at the start of the buffer, so these four bytes are its length,
    // stored in the machine's own byte order.
    std::memcpy(f.mBuf.data(), &bad, 4);
    uint8_t out[8];
    {
        StdoutCapture cap;
        EXPECT_EQ(f.read(out, sizeof out), 0u);
        // The length is printed as a signed number: 0x80000001 appears as -2147483647.
        EXPECT_EQ(cap.text(), "CFIFO reset the receive queue, msgSize = " + std::to_string(int32_t(bad)) +
                                  " maxBytes = 8\n");
    }
    // The rest of the damaged message must be gone too, and the write after it has to start from a
    // consistent empty ring.
    EXPECT_EQ(f.read(out, sizeof out), 0u);
    ASSERT_EQ(f.write(msg, 3), 3u);
    EXPECT_EQ(f.read(out, sizeof out), 3u);
    EXPECT_EQ(out[2], 3);
}

// None of these can be a stored length. Zero is refused on sending, 0x80000001 is negative, and 16
// plus its length field would fill the 20-byte ring, where 15 is the most allowed. So 16 means a
// reset, not just a dropped message.
INSTANTIATE_TEST_SUITE_P(Lengths, CorruptLength, ::testing::Values(0u, 0x80000001u, 16u, 1000u));

TEST(CPLFifo, NamedFormWorks) {
    CPLFifo f("TestQueue");
    ASSERT_EQ(f.open(32), 0);
    const uint8_t m[2] = {4, 5};
    EXPECT_EQ(f.send(m, 2), 2);
    uint8_t out[2];
    EXPECT_EQ(f.receive(out, 2), 2);
}

TEST(CPLFifo, TwoThreadsKeepOrder) {
    CPLFifo f;
    ASSERT_EQ(f.open(256), 0);
    constexpr uint32_t kCount = 20000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCount;) {
            // A refused send leaves i unchanged and the same number is tried again, so no value is
            // skipped when the ring is full.
            if (f.send(&i, sizeof i) == sizeof i) ++i;
            else std::this_thread::yield();
        }
    });
    uint32_t expect = 0;
    while (expect < kCount) {
        uint32_t v = 0;
        // A result of 0 means that nothing is there yet, so the loop yields and tries again. Any
        // lost, repeated or reordered message shows as v differing from expect.
        if (f.receive(&v, sizeof v) == sizeof v) {
            ASSERT_EQ(v, expect);
            ++expect;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
}

TEST(CISRFifo, ResultCodes) {
    // A new queue is disabled, and both calls return -3 until enable(true).
    CISRFifo f(16);
    uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(f.put(b, 1), -3);
    EXPECT_EQ(f.get(b, 8), -3);
    f.enable(true);
    EXPECT_EQ(f.put(nullptr, 1), -2);
    EXPECT_EQ(f.get(nullptr, 8), -2);
    // The default wait has no limit, so without this the get on the empty queue below would block
    // for ever.
    EXPECT_EQ(f.setTimeout(0), -1);
    EXPECT_EQ(f.get(b, 8), 0);  // empty, no wait
    EXPECT_EQ(f.put(b, 8), 1);  // 12 of 16 used
    EXPECT_EQ(f.put(b, 0), -1);
    EXPECT_TRUE(f.hasData());
    // Disabling shuts off get but does not discard the stored message, which comes out after
    // enabling again.
    f.enable(false);
    EXPECT_EQ(f.get(b, 8), -3);  // contents kept
    f.enable(true);
    uint8_t out[8] = {};
    EXPECT_EQ(f.get(out, 8), 8);
    EXPECT_EQ(0, std::memcmp(out, b, 8));
    EXPECT_FALSE(f.hasData());
}

TEST(CISRFifo, SmallBufferKeepsTheHead) {
    CISRFifo f(32);
    f.enable(true);
    f.setTimeout(0);
    const uint8_t m[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(f.put(m, 5), 1);
    ASSERT_EQ(f.put(m, 2), 1);
    uint8_t out[8] = {};
    // -5 reports a buffer too small for the five bytes. Asking twice shows that the message stays
    // at the head, until a larger buffer takes it.
    EXPECT_EQ(f.get(out, 4), -5);
    EXPECT_EQ(f.get(out, 4), -5);
    EXPECT_EQ(f.get(out, 8), 5);
    EXPECT_EQ(0, std::memcmp(out, m, 5));
    EXPECT_EQ(f.get(out, 8), 2);
}

TEST(CISRFifo, ProducerThreadMillionCheckedMessages) {
    CISRFifo f(4096);
    f.enable(true);
    f.setTimeout(50);
    constexpr uint32_t kCount = 1000000;
    std::thread producer([&] {
        uint8_t msg[12];
        for (uint32_t i = 0; i < kCount;) {
            // Lengths run from 4 to 12: at least the sequence number, at most the size of msg. For
            // i = 8 it is 12, for i = 9 it is 4 again.
            const uint32_t n = 4 + i % 9;  // varying lengths walk every wrap position
            // The low byte of i fills the message and the number then overwrites the first four
            // bytes. The reader can thus check the tail as well and notice bytes mixed in from a
            // neighbouring message.
            std::memset(msg, static_cast<int>(i & 0xFF), n);
            std::memcpy(msg, &i, 4);
            if (f.put(msg, n) == 1) ++i;
            else std::this_thread::yield();
        }
    });
    uint8_t out[12];
    for (uint32_t i = 0; i < kCount;) {
        int32_t l = f.get(out, sizeof out);
        // A timeout with nothing received is no failure here; i stays and the get is repeated.
        if (l <= 0) continue;
        ASSERT_EQ(static_cast<uint32_t>(l), 4 + i % 9);
        uint32_t seq;
        std::memcpy(&seq, out, 4);
        ASSERT_EQ(seq, i);
        for (int32_t b = 4; b < l; ++b) ASSERT_EQ(out[b], static_cast<uint8_t>(i & 0xFF));
        ++i;
    }
    producer.join();
    EXPECT_FALSE(f.hasData());
}

// Each FIFO wakes only its own reader: with one wake-up object for all of
// them, a reader of the other FIFO takes the signal and this one waits for
// ever (the default wait has no limit).
TEST(CISRFifo, TwoFifosTwoReadersNeverLoseAWakeUp) {
    CISRFifo fifos[2] = {CISRFifo(64), CISRFifo(64)};
    EXPECT_NE(fifos[0].getInstance(), fifos[1].getInstance());
    std::atomic<bool> stop{false};
    std::atomic<int> ended{0};
    std::atomic<uint32_t> received[2] = {{0}, {0}};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        fifos[r].enable(true);
        readers.emplace_back([&, r] {
            uint8_t out[8];
            while (!stop.load())
                if (fifos[r].get(out, sizeof out) > 0) received[r].fetch_add(1);
            ended.fetch_add(1);
        });
    }
    constexpr uint32_t kRounds = 200;
    bool lost = false;
    for (uint32_t i = 0; i < kRounds && !lost; ++i) {
        const int r = static_cast<int>(i % 2);
        // Rounds alternate between the queues, so round i is message i / 2 + 1 of its own: round 5
        // is the third for reader 1, after rounds 1 and 3.
        const uint32_t want = i / 2 + 1;
        const uint8_t m = static_cast<uint8_t>(i);
        ASSERT_EQ(fifos[r].put(&m, 1), 1);
        // The limit turns a lost wake-up into a failed check; without it the loop would hang.
        // Waiting for each message also empties the queue before its next put, so readers keep
        // going back to waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (received[r].load() < want && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        lost = received[r].load() < want;
        EXPECT_FALSE(lost) << "reader " << r << " missed message " << i;
    }
    // Wake both readers until they have seen the stop: a waiting reader's
    // FIFO is empty, so the put reaches it.
    stop.store(true);
    const uint8_t m = 0;
    // Repeats because a reader may have tested stop just before it was set and then gone back to
    // wait. Both must have counted themselves out before the joins.
    while (ended.load() < 2) {
        for (CISRFifo& fifo : fifos)
            if (!fifo.hasData()) fifo.put(&m, 1);
        std::this_thread::yield();
    }
    for (auto& reader : readers) reader.join();
}

}  // namespace

namespace {

// How many 4-byte messages the ring takes before it refuses one.
uint32_t fillUntilRefused(CPLFifo& f) {
    // Sends the codes 1, 2, 3 and so on. Each takes 8 bytes with its length, so a queue opened
    // with 200 bytes, a ring of 196, takes 24 of them: 192 bytes, and a 25th would not fit.
    uint32_t n = 0;
    for (uint32_t code = 1; f.send(&code, 4) == 4; ++code) ++n;
    return n;
}

}  // namespace

TEST(CPLFifo, DrainEmptiesTheRingAndItsWakeUpsAndKeepsItOpen) {
    CPLFifo f;
    ASSERT_EQ(f.open(200), 0);
    const uint32_t capacity = fillUntilRefused(f);
    ASSERT_GT(capacity, 1u);
    f.drain();
    EXPECT_EQ(f.waiting(), 0u);
    uint32_t code = 0;
    EXPECT_EQ(f.receive(&code, 4), 0) << "no message and no stale wake-up";
    // The whole ring is there again, in order from the start.
    EXPECT_EQ(fillUntilRefused(f), capacity);
    EXPECT_EQ(f.receive(&code, 4), 4);
    EXPECT_EQ(code, 1u);
}

TEST(CPLFifo, DrainWhileAReceiverWaitsLosesOnlyTheDrainedMessages) {
    CPLFifo f;
    ASSERT_EQ(f.open(200), 0);
    // With no limit on the wait, a lost wake-up keeps the receiver blocked and the join below does
    // not return.
    f.setReceiveTimeout(INFINITE);
    std::atomic<uint32_t> got{0};
    std::thread receiver([&] {
        uint32_t code = 0;
        // Skips the numbered codes and the empty results a drain may cause. 0xFFFF is far above
        // any fill code, so only the last message ends the loop.
        while (f.receive(&code, 4) != 4 || code != 0xFFFFu) {
        }
        got.store(code);
    });
    for (int round = 0; round < 200; ++round) {
        fillUntilRefused(f);
        f.drain();
    }
    const uint32_t last = 0xFFFFu;
    // The last drain left the ring empty and nothing else sends, so there is room and the send
    // must succeed.
    ASSERT_EQ(f.send(&last, 4), 4);
    receiver.join();
    EXPECT_EQ(got.load(), 0xFFFFu);
}
