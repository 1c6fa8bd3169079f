// What the issue manager's tests share: a frame-side connection that keeps
// what is written, the split of datagrams into messages, and a one-off
// issue request on a panel's link.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "nv/PISubscriptionData.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

namespace issuetest {

using rdptest::Bytes;

// A frame-side connection that keeps what is written and answers as told.
struct FakeConn : CRDPConn {
    std::vector<Bytes> writes;
    std::vector<int> answers;  // in order; then the whole length
    FakeConn() : CRDPConn(true) {}
    int write(const void* payload, int length) override {
        const uint8_t* p = static_cast<const uint8_t*>(payload);
        writes.emplace_back(p, p + length);
        if (answers.empty()) return length;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

// The messages of the datagrams, split by their headers' lengths.
inline std::vector<Bytes> messages(const std::vector<Bytes>& datagrams) {
    std::vector<Bytes> out;
    for (const Bytes& d : datagrams) {
        EXPECT_LE(d.size(), 1024u);
        for (size_t at = 0; at + 12 <= d.size();) {
            const size_t n = 12 + rdp::getU16(d.data() + at + 6);
            out.emplace_back(d.begin() + long(at), d.begin() + long(std::min(d.size(), at + n)));
            at += n;
        }
    }
    return out;
}

inline Bytes be32(uint32_t v) { return rdptest::cat(rdptest::be16(uint16_t(v >> 16)), rdptest::be16(uint16_t(v))); }

// A list message's change entry.
struct Entry {
    uint16_t op;
    uint32_t key;
    uint32_t next;
    Bytes data;
};

// A list message's payload: subscription, echo 0xAB, kind 4, count, then
// the list's three fields, the entries and the padding.
inline Bytes listPayload(uint16_t sub, int16_t listID, uint16_t number, uint32_t device,
                         const std::vector<Entry>& entries) {
    using rdptest::be16;
    using rdptest::cat;
    Bytes data = cat(cat(be16(uint16_t(listID)), be16(number)), be32(device));
    for (const Entry& e : entries)
        data = cat(cat(cat(data, be32(e.key)), cat(be32(e.next), be16(e.op))), cat(be16(uint16_t(e.data.size())), e.data));
    data.resize((data.size() + 3) / 4 * 4, 0);
    return cat(cat(cat(be16(sub), {0x00, 0xAB, 0x00, 0x04}), be16(uint16_t(entries.size()))), data);
}

// A parameter of a device, asked with a one-off issue request on the
// panel's link: the message that issued it (its value from byte 32), empty
// when no issue of it came.
inline Bytes issuedMessageOf(rdptest::RawPanel& panel, uint16_t pid, uint32_t state, size_t width = 2) {
    using namespace rdptest;
    CpiSubscriptionData request;
    request.mTag1 = 9;
    request.mTag2 = 0xAB;
    request.mTag3 = 3;  // parameters
    request.mRequestKind = 1;
    const Bytes block = cat(cat(be16(pid), {0, 0}), be32(state));
    request.setBlock(block.data(), uint32_t(block.size()));
    Bytes wire(256);
    wire.resize(request.streamOut(wire.data(), static_cast<uint32_t>(wire.size())));
    panel.sendOnLink(wire);
    for (int i = 0; i < 20; ++i) {
        const Bytes payload = panel.takeFromLink();
        if (payload.empty()) return {};
        for (const Bytes& m : messages({payload})) {
            if (m.size() < 32 + width || rdp::getU16(m.data() + 20) != pid) continue;
            if ((uint32_t(rdp::getU16(m.data() + 24)) << 16 | rdp::getU16(m.data() + 26)) != state) continue;
            return m;
        }
    }
    return {};
}

// The issued value's first `width` bytes (big-endian), -1 when no issue of
// it came.
inline int64_t issuedValueOf(rdptest::RawPanel& panel, uint16_t pid, uint32_t state, size_t width = 2) {
    const Bytes m = issuedMessageOf(panel, pid, state, width);
    if (m.empty()) return -1;
    uint32_t value = 0;
    for (size_t b = 0; b < width; ++b) value = value << 8 | m[32 + b];
    return value;
}

// The panel's subscription (number 5) to one parameter of a device, queued
// at its suite's hub.
inline void subscribeParameter(CSuiteComm& hub, FakeConn& panel, uint16_t controlPoint, uint16_t pid,
                               uint32_t device) {
    CpiSubscriptionData request;
    request.mTag1 = 5;
    request.mTag2 = 0xAB;
    request.mTag3 = 3;
    request.mRequestKind = 2;
    request.mControlPoint = controlPoint;
    const Bytes block = rdptest::cat(rdptest::cat(rdptest::be16(pid), {0, 0}), be32(device));
    request.setBlock(block.data(), uint32_t(block.size()));
    hub.queueSubscribeRequest(&panel, &request);
}

// One cycle of the hub's issue manager: what it sent the panel, as one
// text (taken from the panel's writes).
inline std::string issuedText(CSuiteComm& hub, FakeConn& panel) {
    hub.getIssueMgr()->HandleSubs();
    hub.getIssueMgr()->GenIssues();
    std::string all;
    for (const Bytes& m : messages(panel.writes)) all.append(m.begin(), m.end());
    panel.writes.clear();
    return all;
}

}  // namespace issuetest
