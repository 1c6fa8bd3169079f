// RDP messages: the wire constants, and the receiver's and the sender's
// decision for one datagram as pure functions of the link's state.
//
// A datagram is {u16 type, u16 number, payload}, big-endian, at most 1500
// bytes; control messages are the 4-byte header alone.
#pragma once

#include <cstdint>

namespace rdp {
enum eType : uint16_t {
    kSync = 1,
    kAck = 2,
    kNak = 3,
    kData = 4,
    kHoldoff = 5,
    kProbe = 6,
    kLatch = 7,
};
constexpr int kHeaderSize = 4;
constexpr int kMaxDatagram = 1500;
constexpr int kMaxPayload = kMaxDatagram - kHeaderSize;  // rdpSendTo
constexpr int kMaxWrite = 1024;                         // write
constexpr int kKeepAliveCount = 20;
constexpr int kDefaultRetries = 5;

// The number after n: 65535 wraps to 1, 0 is never a data number.
constexpr uint16_t nextSequence(uint16_t n) { return n == 65535 ? 1 : static_cast<uint16_t>(n + 1); }

inline void putHeader(uint8_t* at, uint16_t type, uint16_t number) {
    at[0] = static_cast<uint8_t>(type >> 8);
    at[1] = static_cast<uint8_t>(type);
    at[2] = static_cast<uint8_t>(number >> 8);
    at[3] = static_cast<uint8_t>(number);
}
inline uint16_t getU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
}  // namespace rdp

// What the receiver does with one datagram, given L, the last accepted
// number (updated in place).
struct CRDPReceiveStep {
    enum eAction : uint8_t {
        kDrop,      // from other than the peer: no reply, nothing changes
        kContinue,  // replied (or ignored); wait for the next datagram
        kTake,      // a new data message: deliver its payload
        kHeldOff,   // answered HOLDOFF; read ends with 0
        kTooSmall,  // payload longer than the caller's buffer: no reply, -2
    };
    eAction action = kDrop;
    bool reply = false;
    uint8_t replyBytes[rdp::kHeaderSize] = {};
    bool latch = false;
    const char* report = nullptr;  // an error report (level 4), or null
    int payloadLength = 0;
};

// length: bytes received (oversized: the datagram was longer than the 1500
// bytes read); capacity: the caller's buffer. beforeSync, when given, keeps
// the number last taken before a SYNC until the next data message: the
// network may deliver a copy of an old SYNC after later data, and the
// sender's retransmission of its current message must not then be taken a
// second time (a new sequence always begins with 1, which is taken). Pure:
// it touches only last and beforeSync.
CRDPReceiveStep rdpReceiveStep(uint16_t& last, bool holdoff, const uint8_t* datagram, int length, bool oversized,
                               bool fromPeer, int capacity, uint16_t* beforeSync = nullptr);

// A reply read by the sender while it waits for an acknowledgement.
struct CRDPReply {
    enum eKind : uint8_t {
        kForeign,    // not from the send address: dropped, not counted
        kWrongSize,  // not exactly 4 bytes
        kAck,
        kNak,
        kHoldoff,
        kOther,
    };
    eKind kind = kForeign;
    uint16_t number = 0;
};
CRDPReply rdpCheckReply(const uint8_t* reply, int length, bool oversized, bool fromSendAddress);
