// The TFTP client's packet step, datagram by datagram: who may talk to it,
// what it answers, what it writes, and when it gives up. The transfers over
// real sockets run in the update program's tests (a server of the test's
// own and the system's TFTP server).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/TftpClient.h"
#include "platform/replacefile.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds TFTP packets as byte strings and passes them straight to CTftpReadSession, so no socket
// or clock is involved and replies can be compared byte for byte. Session begins a transfer in its
// constructor; feed then plays the arriving datagram and timeout() the elapsed wait, both reusing
// the one out packet, so a test must read or copy it before the next step. Accepted block data
// ends up in the sink, which the tests inspect or make fail. The kill test drives the same session
// into a real replacing file instead.
typedef std::string Bytes;
// High byte first, the network order of TFTP's fields; char() keeps the low 8 bits, so 513 becomes
// 02 01.
Bytes u16(unsigned v) { return Bytes{char(v >> 8), char(v)}; }
// The fill letter follows the block number, so misplaced or doubled blocks show in the written
// bytes: block 1 is all 'b', block 2 all 'c', and block 26 wraps to 'a'.
Bytes data(unsigned block, size_t n) { return u16(3) + u16(block) + Bytes(n, char('a' + block % 26)); }
Bytes ack(unsigned block) { return u16(4) + u16(block); }
Bytes error(unsigned code, const Bytes& message) { return u16(5) + u16(code) + message; }

// Addresses are in network byte order as a little-endian host reads them, so 127 is the lowest
// byte.
constexpr uint32_t kServer = 0x0100007F;    // 127.0.0.1
constexpr uint32_t kStranger = 0x0200007F;  // 127.0.0.2
// The request goes to kPort, while the server answers from a port of its own choosing, kTid, which
// the session must learn from block 1.
constexpr uint16_t kPort = 1069, kTid = 40000;

struct Collect : CTftpReadSession::Sink {
    Bytes written;
    bool full = false;
    bool write(const uint8_t* d, size_t n) override {
        if (full) return false;
        written.append(reinterpret_cast<const char*>(d), n);
        return true;
    }
};

// The sink is declared before the session because the session is constructed on it and uses it for
// the whole transfer. The 2 is how many resends in a row are allowed without progress.
struct Session {
    Collect sink;
    CTftpReadSession s{sink, 2};
    CTftpReadSession::Packet out;
    Session() { EXPECT_TRUE(s.begin(kServer, kPort, "sw.bin", &out)); }
    // What the step sends, "" for nothing, with where it goes.
    Bytes feed(const Bytes& d, uint32_t from = kServer, uint16_t port = kTid) {
        if (!s.onDatagram(reinterpret_cast<const uint8_t*>(d.data()), d.size(), from, port, &out)) return "";
        // A reply to the server's transfer port comes back bare, so the usual case compares
        // directly with ack() or error(). A reply to any other place gets a prefix, and a
        // misdirected ACK therefore fails the comparison.
        const char* to = out.address == kServer && out.port == kTid ? "" : out.address == kServer ? "@server:" : "@other:";
        return to + Bytes(reinterpret_cast<const char*>(out.data), out.length);
    }
};

TEST(TftpReadSession, RequestAndTheServersAnswers) {
    Session x;
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(x.out.data), x.out.length), u16(1) + Bytes("sw.bin\0octet\0", 13));
    EXPECT_EQ(x.out.port, kPort);
    // The length is given because the text's closing NUL is part of the packet and a plain literal
    // would drop it: 19 characters and the NUL make 20.
    const Bytes refused = "@other:" + error(5, Bytes("Unknown transfer ID\0", 20));
    struct Step {
        const char* what;
        Bytes datagram;
        uint32_t from;
        uint16_t port;
        Bytes answer;
    } steps[] = {
        {"a stranger first", data(1, 512), kStranger, kTid, refused},
        {"the server's host with a later block first", data(2, 512), kServer, kTid, ""},
        {"block 1 names the port", data(1, 512), kServer, kTid, ack(1)},
        {"the server's host from another port", data(2, 512), kServer, kTid + 1, refused},
        {"a stranger later", error(0, Bytes("x\0", 2)), kStranger, kTid, refused},
        {"repeated", data(1, 512), kServer, kTid, ack(1)},
        {"ahead", data(3, 512), kServer, kTid, ""},
        {"block 2", data(2, 512), kServer, kTid, ack(2)},
        {"the last, short", data(3, 7), kServer, kTid, ack(3)},
        {"after the end", data(4, 7), kServer, kTid, ""},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        Bytes answer = x.feed(st.datagram, st.from, st.port);
        if (st.answer == refused) {
            // Sent where it came from.
            EXPECT_EQ(x.out.address, st.from);
            EXPECT_EQ(x.out.port, st.port);
            // feed marks the second port on the server's host "@server:" and the stranger
            // "@other:". Both are brought to one prefix here, since the address and port were just
            // checked on their own.
            answer = "@other:" + answer.substr(answer.find(':') + 1);
        }
        EXPECT_EQ(answer, st.answer);
    }
    EXPECT_EQ(x.s.state(), CTftpReadSession::kComplete);
    // Block 1 arrived twice and was acknowledged twice, yet its 512 bytes appear once; blocks 3
    // and 4 sent out of turn left nothing.
    EXPECT_EQ(x.sink.written, Bytes(512, 'b') + Bytes(512, 'c') + Bytes(7, 'd'));
    EXPECT_EQ(x.s.blocks(), 3u);
}

TEST(TftpReadSession, WhatEndsATransfer) {
    const Bytes illegal = error(4, Bytes("Illegal TFTP operation\0", 23));
    struct Case {
        const char* what;
        std::vector<Bytes> datagrams;
        Bytes lastAnswer;
        // An ERROR from the server gets no reply, while a malformed or unexpected packet is
        // answered with ERROR 4. In the OACK row \000 is a complete octal escape, so the digits
        // 1024 after it stay text.
        const char* failure;
    } cases[] = {
        {"an ERROR", {data(1, 512), error(2, Bytes("Access violation\0", 17))}, "", "server error 2: Access violation"},
        {"an ERROR without its NUL", {error(1, "No such")}, "", "server error 1: No such"},
        {"under 4 bytes", {data(1, 512), Bytes("\x00\x03\x00", 3)}, illegal, "illegal packet from the server"},
        {"an OACK", {data(1, 512), u16(6) + Bytes("blksize\0001024\0", 13)}, illegal, "illegal packet from the server"},
        {"an RRQ", {data(1, 512), u16(1) + Bytes("x\0octet\0", 8)}, illegal, "illegal packet from the server"},
        {"an unknown opcode", {data(1, 512), u16(9) + u16(0)}, illegal, "illegal packet from the server"},
        {"DATA over 516 bytes", {data(1, 512), data(2, 513)}, illegal, "illegal packet from the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session x;
        Bytes answer;
        for (const Bytes& d : c.datagrams) answer = x.feed(d);
        EXPECT_EQ(answer, c.lastAnswer);
        EXPECT_EQ(x.s.state(), CTftpReadSession::kFailed);
        EXPECT_EQ(x.s.failure(), c.failure);
        // After one accepted block this would be the valid next one, so the silence comes from the
        // failed state and not from the block number.
        EXPECT_EQ(x.feed(data(2, 10)), "");  // the end is the end
    }
    // A block the sink cannot take: ERROR 3 to the server.
    Session full;
    // The refusal is met on the very first block, and the bare reply shows that the server's port
    // was already taken from it.
    full.sink.full = true;
    EXPECT_EQ(full.feed(data(1, 512)), error(3, Bytes("Disk full or allocation exceeded\0", 33)));
    EXPECT_EQ(full.s.state(), CTftpReadSession::kFailed);
}

TEST(TftpReadSession, SilenceIsAskedAgainThenGivenUp) {
    Session x;
    // Copied now, because the next step overwrites x.out.
    const Bytes rrq(reinterpret_cast<const char*>(x.out.data), x.out.length);
    auto timeout = [&] {
        return x.s.onTimeout(&x.out) ? Bytes(reinterpret_cast<const char*>(x.out.data), x.out.length) : Bytes();
    };
    EXPECT_EQ(timeout(), rrq);  // the request again, to the request port
    EXPECT_EQ(x.out.port, kPort);
    x.feed(data(1, 512));
    // Progress starts the count again: two more resends of the last ACK.
    EXPECT_EQ(timeout(), ack(1));
    EXPECT_EQ(x.out.port, kTid);
    // With a limit of 2, the request's resend and one ACK would have used up the count; this
    // second ACK goes out because block 1 set it back to zero.
    EXPECT_EQ(timeout(), ack(1));
    EXPECT_EQ(timeout(), "");
    EXPECT_EQ(x.s.state(), CTftpReadSession::kFailed);
    EXPECT_EQ(x.s.failure(), "timed out");
}

TEST(TftpReadSession, AtMost65535Blocks) {
    for (const bool endsInTime : {true, false}) {
        SCOPED_TRACE(endsInTime);
        Session x;
        // ASSERT stops at the first wrong ACK, which would otherwise be followed by thousands more
        // failures. The loop ends after block 65534, leaving the last number the 16-bit field can
        // hold to the two cases below.
        for (unsigned b = 1; b < 65535; ++b) ASSERT_EQ(x.feed(data(b, 512)), ack(b)) << b;
        if (endsInTime) {
            EXPECT_EQ(x.feed(data(65535, 511)), ack(65535));
            EXPECT_EQ(x.s.state(), CTftpReadSession::kComplete);
            EXPECT_EQ(x.sink.written.size(), 65534u * 512 + 511);
        } else {
            // A full block 65535 needs a block 65536.
            EXPECT_EQ(x.feed(data(65535, 512)), error(3, Bytes("File too large\0", 15)));
            EXPECT_EQ(x.s.state(), CTftpReadSession::kFailed);
            // The refused block is not counted, so the total stays at the last one acknowledged.
            EXPECT_EQ(x.s.blocks(), 65534u);
        }
    }
}

TEST(TftpReadSession, RequestNames) {
    Collect sink;
    CTftpReadSession::Packet out;
    EXPECT_FALSE(CTftpReadSession(sink, 1).begin(kServer, kPort, "", &out));
    EXPECT_FALSE(CTftpReadSession(sink, 1).begin(kServer, kPort, std::string(508, 'n').c_str(), &out));
    // The longest name that fits: 2 bytes of opcode, 507 of name, its NUL, "octet" and its NUL
    // make 516. One more character would give 517.
    EXPECT_TRUE(CTftpReadSession(sink, 1).begin(kServer, kPort, std::string(507, 'n').c_str(), &out));
    EXPECT_EQ(out.length, tftp::kMaxPacket);
}

// The download's writer killed at random blocks: C:\TFTPFile.bin holds the
// old download or the new one, whole. The blocks go through the packet step
// into the temporary C:\TFTPFile.part, renamed at the last, as the download
// thread does.
TEST(TftpDownloadKills, AKilledDownloadLeavesTheOldFileOrTheNew) {
    testsupport::TempDrive drive;
    // Different letters and lengths make a mixture of the two versions recognisable. Neither
    // length is a multiple of 512, so each ends in a short block (320 and 500 bytes) that
    // completes the session before substr could start past the end.
    const std::string versions[2] = {std::string(200000, 'a'), std::string(150000, 'b') + "end\n"};
    struct FileSink : CTftpReadSession::Sink {
        platform::CReplacingFile file;
        bool write(const uint8_t* d, size_t n) override { return file.write(d, n); }
    };
    const testsupport::StoredFileKind download{"software download", {"TFTPFile.bin"}, [&](int version) {
        FileSink sink;
        if (!sink.file.open("C:\\TFTPFile.bin", false, "C:\\TFTPFile.part")) return false;
        CTftpReadSession session(sink, 0);
        CTftpReadSession::Packet out;
        session.begin(kServer, kPort, "sw.bin", &out);
        const std::string& bytes = versions[version];
        // A failed write also ends the loop, since the session then leaves kRunning. The replies
        // are not looked at.
        for (unsigned block = 1; session.state() == CTftpReadSession::kRunning; ++block) {
            const size_t at = (block - 1) * tftp::kBlockSize;
            const Bytes packet = u16(3) + u16(block) + bytes.substr(at, tftp::kBlockSize);
            session.onDatagram(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), kServer, kTid, &out);
        }
        // The commit is reached only for a complete transfer; after a failure the short circuit
        // skips it, so the part file does not replace the old download.
        return session.state() == CTftpReadSession::kComplete && sink.file.commit();
    }};
    // A killed writer's temporary may stay; the next download starts it anew.
    testsupport::expectKillsLeaveOldOrNew(drive, download, {40, 120, 4, 230});
}

}  // namespace
