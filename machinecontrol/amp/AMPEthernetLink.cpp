#include "machinecontrol/amp/AMPEthernetLink.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Replies whose data count would ask for a length prefix but carry none.
bool exemptFromCount(uint8_t cmd1, uint8_t cmd2) {
    if ((cmd1 >> 4) == 2 && (cmd2 == 0x11 || cmd2 == 0x12 || cmd2 == 0x13 || cmd2 == 0x21 || cmd2 == 0x22 || cmd2 == 0x23))
        return true;
    return cmd2 == 0x20 || cmd2 == 0x11;
}

}  // namespace

void bytesToHex(int count, const uint8_t* source, char* destination) {
    static const char kDigits[] = "0123456789abcdef";
    std::memset(destination, 0, size_t(2 * count));
    for (int i = 0; i < count; ++i) {
        destination[2 * i] = kDigits[source[i] >> 4];
        destination[2 * i + 1] = kDigits[source[i] & 0xF];
    }
}

void hexToBytes(int count, const char* source, uint8_t* destination) {
    for (int i = 0; i < (count + 1) / 2; ++i) {
        // Read like "%2x": leading digits of the pair, stopping at the first
        // that is not one; a second character past count is not read.
        int value = 0;
        for (int j = 2 * i; j < 2 * i + 2 && j < count; ++j) {
            const int d = hexDigit(source[j]);
            if (d < 0) break;
            value = value * 16 + d;
        }
        destination[i] = uint8_t(value);
    }
}

CAMPEthernetLink::CAMPEthernetLink(CSourceMachine* owner, uint16_t machineNumber, std::atomic<uint32_t>* traceFlags,
                                   const char* taskName, const char* channelName, int taskPriority,
                                   CReportInterface* report)
    : CAMPCommon(owner, machineNumber, *traceFlags, taskName, channelName, taskPriority, report),
      mTraceWord(traceFlags) {
    CAMPEthernetLink::createTransport(0);
}

CAMPEthernetLink::CAMPEthernetLink(CSourceMachine* owner, uint16_t machineNumber, std::atomic<uint32_t>* traceFlags,
                                   const char* taskName, const char* channelName, int taskPriority,
                                   std::unique_ptr<CSocketInterface> socket, CReportInterface* report)
    : CAMPCommon(owner, machineNumber, *traceFlags, taskName, channelName, taskPriority, report),
      mTraceWord(traceFlags),
      mSocket(std::move(socket)) {}

CAMPEthernetLink::~CAMPEthernetLink() = default;

int CAMPEthernetLink::createTransport(int mode) {
    if (mode != 0) return -4;
    mSocket = std::make_unique<CAMPSocket>(mMachineNumber, mTraceWord, &ampReport());
    return mSocket->startup();
}

int CAMPEthernetLink::connectTransport(const char* host, uint32_t address) {
    return mSocket->connect(host, address, kAmpPort);
}

bool CAMPEthernetLink::sendWhole(const char* text, int length) { return mSocket->send(text, length) == length; }

int CAMPEthernetLink::openChannel(const char* firstName, const char* secondName) {
    const char* first = firstName ? firstName : "";
    const char* second = secondName ? secondName : "";
    const size_t firstLength = std::strlen(first), secondLength = std::strlen(second);
    // Each name length is two digits, and the request must fit its buffer.
    if (firstLength > size_t(kMaxNameLength) || secondLength > size_t(kMaxNameLength) ||
        firstLength + secondLength > size_t(kChannelOpenBuffer - 15))
        return -6;
    const int f = int(firstLength), s = int(secondLength);
    char request[kChannelOpenBuffer] = {};
    int length;
    if (f && s)
        length = std::snprintf(request, sizeof(request), "CRAT%.4d%.d%.2d%s%.2d%s\n", f + s + 5, 1, s, second, f, first);
    else if (f)
        length = std::snprintf(request, sizeof(request), "CRAT%.4d%.d%.2d%s\n", f + 3, 2, f, first);
    else if (s)
        length = std::snprintf(request, sizeof(request), "CRAT%.4d%.d%.2d%s\n", s + 3, 3, s, second);
    else
        length = std::snprintf(request, sizeof(request), "CRAT0001%d\n", 4);
    if (!sendWhole(request, length)) return -6;
    char reply[5] = {};
    const int got = mSocket->receive(reply, 4);
    if (got < 0) return -5;
    if (got == 4 && std::memcmp(reply, "1001", 4) == 0) return 0;
    if (got == 4 && std::memcmp(reply, "1111", 4) == 0) return -2;
    return -1;
}

int CAMPEthernetLink::receiveHex(uint8_t* destination, int count) {
    std::vector<char> text(size_t(2 * count + 1), 0);
    const int got = mSocket->receive(text.data(), 2 * count);
    if (got == 2 * count) hexToBytes(2 * count, text.data(), destination);
    return got / 2;
}

int CAMPEthernetLink::executeCommand(int length, const char* command, int* replyLength, uint8_t** reply) {
    if (length < 0 || length > 9999) return -6;
    std::vector<char> frame(size_t(2 * (length + 9)), 0);
    std::snprintf(frame.data(), frame.size(), "CMDS%.4d", length);
    std::memcpy(frame.data() + 8, command, size_t(length));
    frame[size_t(length) + 8] = '\n';
    if (!sendWhole(frame.data(), length + 9)) return -6;

    std::vector<uint8_t> buffer(kReplyBuffer, 0);
    if (receiveHex(buffer.data(), 2) != 2) return -5;
    const uint8_t cmd1 = buffer[0], cmd2 = buffer[1];
    const int n = cmd1 & 0xF;
    int total;
    if ((n & 0x2) && !exemptFromCount(cmd1, cmd2)) {
        if (receiveHex(buffer.data() + 2, 2) != 2) return -5;
        const int count = (buffer[2] << 8) | buffer[3];
        total = count + 4;
        if (total > kReplyGrowthThreshold && size_t(total) > buffer.size()) buffer.resize(size_t(total), 0);
        if (receiveHex(buffer.data() + 4, count) != count) return -5;
    } else {
        if (receiveHex(buffer.data() + 2, n) != n) return -5;
        total = n + 2;
    }
    // The buffer grows to exactly the reply beyond the threshold.
    auto* out = new uint8_t[size_t(total > kReplyGrowthThreshold ? total : kReplyBuffer)]();
    std::memcpy(out, buffer.data(), size_t(total));
    *replyLength = total;
    *reply = out;
    return 0;
}

int CAMPEthernetLink::closeChannel() {
    static const char kStop[] = "STOP0000\n";
    if (!sendWhole(kStop, 9)) return -6;
    char reply[5] = {};
    if (mSocket->receive(reply, 4) != 4) return -5;
    return std::memcmp(reply, "1111", 4) == 0 ? -2 : 0;
}

int CAMPEthernetLink::closeTransport() { return mSocket->close(); }
