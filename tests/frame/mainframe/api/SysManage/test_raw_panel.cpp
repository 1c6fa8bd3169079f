// The test panel asks again only for a cause its lost try cannot have
// brought about. A stand-in frame acknowledges what the panel sends as the
// real one does, loses a try, and says what a frame says when it drops a
// link it heard nothing on: that is no cause, and the panel's failure names
// the lost step.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

namespace {

using namespace rdptest;

struct RawPanelResends : ::testing::Test {
    Winsock winsock;
    // The link on the first of the pairs a frame of this process hands out.
    const uint16_t C = port(0), L = uint16_t(testsupport::panelFirstPort());
    Udp connectPort{C}, replyPort{uint16_t(C + 1)}, linkPort{L};
    std::atomic<bool> requested{false};
    // The links the frame said it dropped: the one made for the request,
    // once the request came, and any the test drops.
    std::atomic<int> drops{0};
    // The stand-in's connect port acknowledges the SYNC and the request.
    Responder monitor{connectPort, [this](const Bytes& d) {
                          if (rdp::getU16(d.data()) == rdp::kData && !requested.exchange(true)) ++drops;
                          return ackAll(d);
                      }};
    RawPanel panel{port(1), kLocalPanelHost};
    // The frame's output (another process's, as the panel reads it).
    RawPanelResends() {
        panel.frameSaid = [this] {
            std::string said;
            for (int i = 0; i < drops; ++i)
                said += "CPLConnection[" + std::to_string(i) + "]::run(): Connection lost: 127.0.0.1\n";
            return said;
        };
    }
    // The reply naming the link L, from the connect port's pair, as the
    // monitor sends it once the request came.
    void reply() {
        ASSERT_TRUE(testsupport::waitUntil([&] { return requested.load(); }));
        const uint16_t to = uint16_t(port(1) + 1);
        for (const Bytes& m : {msg(rdp::kSync, 0), msg(rdp::kData, 1, connectMessage(2, L, "P1"))}) {
            replyPort.send(to, m);
            EXPECT_EQ(hex(replyPort.recv(30000)), hex(msg(rdp::kAck, rdp::getU16(m.data() + 2))));
        }
    }
};

TEST_F(RawPanelResends, AReplyThatNeverCameIsNotExplainedByTheLossOfTheLinkMadeForIt) {
    uint16_t link = 1;
    EXPECT_NONFATAL_FAILURE(link = panel.connectWhenOpen(C, "P1"),
                            "no reply, or port 0 (refused) after 1 try, and nothing explains sending it again");
    EXPECT_EQ(link, 0);
    EXPECT_EQ(monitor.datas.load(), 1) << "the request went once";
}

TEST_F(RawPanelResends, ALinkThatLostTheTryIsNotExplainedByItsDropAfterwards) {
    std::atomic<bool> answering{true};
    Responder frameLink(linkPort, [&](const Bytes& d) { return answering ? ackAll(d) : Bytes{}; });
    std::thread replier([&] { reply(); });
    const uint16_t link = panel.connectWhenOpen(C, "P1");
    replier.join();
    ASSERT_EQ(link, L);
    // From now on the link takes the panel's datagrams and answers none,
    // and the frame says it dropped it.
    answering = false;
    ++drops;
    // A wrong answer leaves the loss's report the one failure.
    panel.quiet = true;
    EXPECT_NONFATAL_FAILURE(panel.sendOnLink(setMessage(33)),
                            "it answered nothing during data 2 after 1 try, and nothing explains sending it again");
    EXPECT_EQ(monitor.datas.load(), 1) << "the panel did not connect again";
}

}  // namespace
