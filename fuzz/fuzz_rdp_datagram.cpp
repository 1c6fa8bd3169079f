// RDP datagrams from two senders, one of them the fixed peer, through the
// receive step (a server-role connection and a request connection with one
// number per sender) and through the sender's reply check. Records: a flag
// byte (bit 0 the sender, bit 1 oversized, bit 2 hold-off, bits 3-7 the
// caller's buffer / 8), a length byte, then that many bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/mainframe/api/SysManage/RDPMessage.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Sequence {
    uint16_t last = 0;
    uint16_t beforeSync = 0;
};

void receive(Sequence& q, bool holdoff, const uint8_t* d, int n, bool oversized, bool fromPeer, int capacity) {
    uint16_t& last = q.last;
    const uint16_t before = last;
    const uint16_t beforeSync = q.beforeSync;
    const CRDPReceiveStep s = rdpReceiveStep(last, holdoff, d, n, oversized, fromPeer, capacity, &q.beforeSync);
    if (!fromPeer) {
        check(s.action == CRDPReceiveStep::kDrop && !s.reply && last == before);
        return;
    }
    const bool sync = n >= 4 && !oversized && rdp::getU16(d) == rdp::kSync;
    if (s.action == CRDPReceiveStep::kTake) {
        check(s.payloadLength == n - 4 && s.payloadLength <= capacity && !oversized);
        check(last == rdp::getU16(d + 2));
        check(before == 0 || last == rdp::nextSequence(before));
        check(s.reply && rdp::getU16(s.replyBytes) == rdp::kAck);
        check(q.beforeSync == 0);
    } else if (before == 0 && last != 0) {
        // Only the repeat of the message taken before a SYNC, not taken.
        check(!sync && last == beforeSync && last != 1 && q.beforeSync == 0);
    } else {
        check(last == (sync ? 0 : before));
    }
    if (s.action == CRDPReceiveStep::kTooSmall) check(!s.reply && n - 4 > capacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sequence peer;
    Sequence senders[2];
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t flags = data[at];
        const size_t length = data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        // A copy of exactly the datagram, so that reading past it is caught.
        uint8_t* d = static_cast<uint8_t*>(std::malloc(n ? n : 1));
        if (n) std::memcpy(d, data + at, n);
        at += n;
        const int sender = flags & 1;
        const bool oversized = (flags & 2) && n >= 4;
        const bool holdoff = flags & 4;
        const int capacity = (flags >> 3) * 8;
        receive(peer, holdoff, d, static_cast<int>(n), oversized, sender == 0, capacity);
        receive(senders[sender], holdoff, d, static_cast<int>(n), oversized, true, capacity);
        const CRDPReply r = rdpCheckReply(d, static_cast<int>(n), oversized, sender == 0);
        if (sender != 0) check(r.kind == CRDPReply::kForeign);
        if (r.kind != CRDPReply::kForeign && r.kind != CRDPReply::kWrongSize) check(n == 4 && !oversized);
        std::free(d);
    }
    return 0;
}
