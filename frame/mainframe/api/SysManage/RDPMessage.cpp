/*
 * Decides what one received datagram, or one reply, means, without touching a socket or a lock.
 * The receiving half works on the caller's last accepted number and hands back the reply bytes, an
 * action and possibly a report, all for the caller to carry out. The sending half only sorts a
 * reply by kind and number. As the receiver's state changes in place, each datagram must be put
 * through once, in order of arrival.
 */
#include "frame/mainframe/api/SysManage/RDPMessage.h"

CRDPReceiveStep rdpReceiveStep(uint16_t& last, bool holdoff, const uint8_t* datagram, int length, bool oversized,
                               bool fromPeer, int capacity, uint16_t* beforeSync) {
    CRDPReceiveStep step;
    if (!fromPeer) return step;
    step.action = CRDPReceiveStep::kContinue;
    auto replyWith = [&step](uint16_t type, uint16_t number) {
        step.reply = true;
        rdp::putHeader(step.replyBytes, type, number);
    };
    // Checked before any field is read: a shorter datagram has no complete number, so the refusal
    // carries 0.
    if (length < rdp::kHeaderSize) {
        replyWith(rdp::kNak, 0);
        step.report = "Incomplete RDP message header";
        return step;
    }
    const uint16_t type = rdp::getU16(datagram);
    const uint16_t number = rdp::getU16(datagram + 2);
    if (oversized) {
        // Longer than any RDP message: refused whatever its type.
        replyWith(rdp::kNak, number);
        step.report = "RDP message longer than 1500 bytes";
        return step;
    }
    switch (type) {
        case rdp::kSync:
            // A repeated SYNC finds last already 0 and must not wipe the remembered number: with
            // last 7, two SYNCs leave beforeSync 7 and last 0.
            if (beforeSync && last != 0) *beforeSync = last;
            last = 0;
            replyWith(rdp::kAck, 0);
            return step;
        // Never answered, or two ends could go on replying to each other's replies.
        case rdp::kAck:
        case rdp::kNak:
            return step;
        case rdp::kData: {
            if (last == 0 && beforeSync && *beforeSync != 0 && number == *beforeSync && number != 1) {
                // The message taken before a SYNC, sent again: that SYNC was
                // an old copy, and the old sequence goes on.
                last = number;
                *beforeSync = 0;
                replyWith(rdp::kAck, number);
                return step;
            }
            // After a reset any number is taken; otherwise only the next one.
            const uint16_t expected = last == 0 ? number : rdp::nextSequence(last);
            if (number == expected) {
                // last stays as it is, so the same number is still the expected one when the
                // sender tries again.
                if (holdoff) {
                    replyWith(rdp::kHoldoff, number);
                    step.action = CRDPReceiveStep::kHeldOff;
                    return step;
                }
                const int payload = length - rdp::kHeaderSize;
                if (payload > capacity) {
                    // Not acknowledged, so the sender retries and fails visibly.
                    step.action = CRDPReceiveStep::kTooSmall;
                    step.report = "buffer is too small!";
                    return step;
                }
                last = number;
                if (beforeSync) *beforeSync = 0;
                replyWith(rdp::kAck, number);
                step.action = CRDPReceiveStep::kTake;
                step.payloadLength = payload;
                return step;
            }
            // A repeat of the message already taken, as when its ACK was lost: acknowledged again
            // but not delivered twice.
            if (number == last) {
                replyWith(rdp::kAck, number);
                return step;
            }
            // The NAK names the number wanted: with last 7, message 10 is answered NAK 8; with
            // last 65535 it is NAK 1.
            replyWith(rdp::kNak, rdp::nextSequence(last));
            return step;
        }
        case rdp::kProbe:
            replyWith(rdp::kAck, number);
            return step;
        case rdp::kLatch:
            replyWith(rdp::kAck, number);
            step.latch = true;
            return step;
        default:
            replyWith(rdp::kNak, number);
            return step;
    }
}

CRDPReply rdpCheckReply(const uint8_t* reply, int length, bool oversized, bool fromSendAddress) {
    CRDPReply r;
    if (!fromSendAddress) return r;
    // Nothing is decoded from a reply of the wrong size, so its number stays 0.
    if (oversized || length != rdp::kHeaderSize) {
        r.kind = CRDPReply::kWrongSize;
        return r;
    }
    r.number = rdp::getU16(reply + 2);
    switch (rdp::getU16(reply)) {
        case rdp::kAck:
            r.kind = CRDPReply::kAck;
            break;
        case rdp::kNak:
            r.kind = CRDPReply::kNak;
            break;
        case rdp::kHoldoff:
            r.kind = CRDPReply::kHoldoff;
            break;
        default:
            r.kind = CRDPReply::kOther;
            break;
    }
    return r;
}
