// The TFTP client's packet step under any sequence of datagrams, sources and
// silences: no crash, one answer at most per step and never longer than a
// packet, nothing written after the end, and never more than 65535 blocks.
// Input: records {u8 source, u8 length, bytes}; source 0xFF is a silence,
// otherwise bits 0-1 pick the sender (the server's port, another port of
// its host, a stranger, a stranger at the server's port).
#include <cstddef>
#include <cstdint>

#include "frame/TftpClient.h"

namespace {
struct Count : CTftpReadSession::Sink {
    size_t bytes = 0;
    bool write(const uint8_t*, size_t n) override {
        bytes += n;
        return true;
    }
};
constexpr uint32_t kServer = 0x0100007F, kStranger = 0x0900007F;
constexpr uint16_t kRequestPort = 69, kTid = 4000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Count sink;
    CTftpReadSession session(sink, 3);
    CTftpReadSession::Packet out;
    if (!session.begin(kServer, kRequestPort, "sw/frame.bin", &out)) __builtin_trap();
    for (size_t at = 0; at + 2 <= size;) {
        const uint8_t source = data[at];
        const size_t length = data[at + 1] == 0xFF ? tftp::kMaxPacket + 1 : data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        const CTftpReadSession::State before = session.state();
        const size_t written = sink.bytes;
        bool sent;
        if (source == 0xFF) {
            sent = session.onTimeout(&out);
        } else {
            const uint32_t from = (source & 2) ? kStranger : kServer;
            const uint16_t port = (source & 1) ? kTid + 1 : kTid;
            sent = session.onDatagram(data + at, n, from, port, &out);
            at += n;
        }
        if (sent && (out.length < 4 || out.length > tftp::kMaxPacket)) __builtin_trap();
        if (before != CTftpReadSession::kRunning && (sent || sink.bytes != written)) __builtin_trap();
        if (session.blocks() > tftp::kMaxBlocks || sink.bytes > size_t(session.blocks()) * tftp::kBlockSize)
            __builtin_trap();
    }
    return 0;
}
