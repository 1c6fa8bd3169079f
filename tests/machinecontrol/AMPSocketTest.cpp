/*
 * Runs a client socket against a scripted server on a loopback address, covering connecting,
 * time-outs, reply assembly and error texts. The fixture maps a configured address to the test's
 * own loopback address and starts the socket library before each test. Failures show up twice, in
 * the return code and in the texts a recording report collects, and the tests check both.
 */
#include "machinecontrol/amp/AMPSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "peers/FakeAmpServer.h"
#include "peers/RecordingReport.h"
#include "tests/support/TestSupport.h"

namespace {

using amptest::FakeAmpServer;
using amptest::Reply;

class AmpSocketTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the map text needs the address, the
    // settings need the map text, and the socket takes pointers to the trace word and the report.
    std::string own = amptest::ownLoopback();
    std::string map = "10.0.0.50=" + own;
    testsupport::SettingsGuard settings{{"address_map", map.c_str()}};
    std::atomic<uint32_t> trace{CAMPSocket::kTraceErrors | CAMPSocket::kTraceReceive};
    amptest::RecordingReport report;
    CAMPSocket socket{5, &trace, &report};
    uint32_t configured = ws::inet_addr("10.0.0.50");

    void SetUp() override { ASSERT_EQ(socket.startup(), 0); }
    void TearDown() override {
        socket.close();
        ws::WSACleanup();
    }
    bool connected() { return socket.connect(nullptr, configured, 3811) == 0; }
    std::string receive(int length, int* result) {
        std::string b(size_t(length), '\0');
        *result = socket.receive(&b[0], length);
        return b;
    }
};

TEST_F(AmpSocketTest, ConnectsThroughTheConfiguredAddressOrSaysWhyNot) {
    {
        FakeAmpServer server(own);
        ASSERT_TRUE(server.bound());
        EXPECT_TRUE(connected());
        socket.close();
    }
    // Nothing listens any more: refused, reported under bit 6.
    EXPECT_EQ(socket.connect(nullptr, configured, 3811), -1);
    ASSERT_FALSE(report.texts().empty());
    // The platform shows a refused connect only in the exception set,
    // which connect does not watch: it ends as a time-out.
    EXPECT_NE(report.texts().back().find("AMP Ethernet (5) socket: connect timeout failed"), std::string::npos);
}

TEST_F(AmpSocketTest, GivesUpAConnectThatDoesNotComeUpWithinTwoSeconds) {
    // A listener that accepts nothing, its backlog filled by others.
    FakeAmpServer server(own, 0, false);
    ASSERT_TRUE(server.bound());
    std::vector<int> fillers;
    // Connections that are never accepted fill the listener's queue, so the socket's own attempt
    // stays pending instead of completing.
    for (int i = 0; i < 8; ++i) fillers.push_back(amptest::connectWithoutWaiting(own));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.connect(nullptr, configured, 3811), -1);
    // The bound sits a little under two seconds to leave room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    ASSERT_FALSE(report.texts().empty());
    EXPECT_NE(report.texts().back().find("connect timeout failed"), std::string::npos);
    for (int f : fillers) ::close(f);
}

TEST_F(AmpSocketTest, NoSocketWithoutTheLibrary) {
    ws::WSACleanup();
    EXPECT_EQ(socket.connect(nullptr, configured, 3811), -2);
    // The library must be running again here, because TearDown closes the socket and cleans up
    // once more.
    ASSERT_EQ(socket.startup(), 0);
}

TEST_F(AmpSocketTest, ReceivesOnlyWholeRepliesWithinThreeBoundedWaits) {
    FakeAmpServer server(own);
    // Each entry answers one request: "10", then "01" after 300 ms, must come back as the single
    // reply "1001".
    server.script({{"10", "01", 300, false},  // split across segments, completed
                   {"10", "", 0, false},      // never completed
                   {"", "", 0, false},        // silent
                   {"1001", "", 0, false}});
    ASSERT_TRUE(connected());
    int result = 0;
    char none = 'x';
    EXPECT_EQ(socket.receive(&none, 0), 0);

    ASSERT_EQ(socket.send("A\n", 2), 2);
    EXPECT_EQ(receive(4, &result), "1001");
    EXPECT_EQ(result, 4);

    ASSERT_EQ(socket.send("B\n", 2), 2);
    receive(4, &result);
    // A reply that stops after two of four bytes gives 0, whereas complete silence gives -1 below;
    // callers can tell the two apart.
    EXPECT_EQ(result, 0);

    // The two stale bytes are dropped before the next request, so the
    // silence that follows is not taken for part of a reply.
    ASSERT_EQ(socket.send("C\n", 2), 2);
    receive(4, &result);
    EXPECT_EQ(result, -1);

    ASSERT_EQ(socket.send("D\n", 2), 2);
    EXPECT_EQ(receive(4, &result), "1001");
    EXPECT_EQ(result, 4);
    std::string all;
    for (const std::string& t : report.texts()) all += t + "\n";
    EXPECT_NE(all.find("2 AMP Ethernet: select recv just timed out on receive attempt 2."), std::string::npos);
}

TEST(AmpSocketErrorText, NamesTheLastError) {
    const struct {
        int error;
        const char* text;
    } cases[] = {{10061, "Connection refused. "}, {10035, "Resource temporarily unavailable. "},
                 {10093, "Successful WSAStartup not performed. "}, {10099, "Unknown error. "}, {0, "Unknown error. "}};
    for (const auto& c : cases) {
        // The text is looked up from the thread's last error, so it has to be set immediately
        // before the call.
        ws::WSASetLastError(c.error);
        EXPECT_STREQ(CAMPSocket::errorText(), c.text) << c.error;
    }
}

}  // namespace
