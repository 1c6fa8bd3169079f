// A network remote aux panel played by a test: a UDP socket on a loopback
// address of its own, on the remote aux port, that sends what a panel sends (built with
// the panel data writers) and reads what the frame sends it.
#pragma once

#include "platform/settings.h"
#include "platform/sockets.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nv/BufferWriters.h"
#include "nv/PIData.h"
#include "nv/PIEventData.h"
#include "nv/PIIssueData.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace remauxtest {

// Loopback addresses of this test process: the frame's, and panel n's.
inline uint32_t processSlot() { return uint32_t(testsupport::portSlot()) & 0xFFFF; }
inline std::string frameAddress() {
    const uint32_t s = processSlot();
    return "127.18." + std::to_string(s >> 8) + "." + std::to_string((s & 0xFF) + 1);
}
inline std::string panelAddress(int n) {
    const uint32_t s = processSlot();
    return "127." + std::to_string(19 + (s >> 8)) + "." + std::to_string(s & 0xFF) + "." + std::to_string(n + 1);
}

// One object the frame sent: a set (PID, identifier, value) or an event.
struct Received {
    uint16_t type = 0;
    uint16_t pid = 0;
    uint32_t did = 0;
    std::vector<uint8_t> bytes;
    std::string text;
    uint16_t event = 0;
};

inline std::vector<uint8_t> signOnBytes(uint32_t panelType, uint32_t valueLength = 68, uint16_t items = 1) {
    std::vector<uint8_t> item(12 + ((valueLength + 3) & ~3u), 0);
    uint8_t* c = item.data();
    putU16(c, 8209);
    putU16(c, 0);
    putU32(c, 0);
    putU16(c, uint16_t(valueLength));
    putU16(c, 20);
    if (valueLength >= 4) putU32(c, panelType);
    if (valueLength >= 68) {
        std::memcpy(item.data() + 16, "Panel", 5);
        std::memcpy(item.data() + 48, "Frame", 5);
    }
    CpiIssueData issue;
    issue.mEntryCount = items;
    issue.setData(item.data(), uint32_t(item.size()));
    std::vector<uint8_t> out(1024);
    out.resize(issue.streamOut(out.data(), uint32_t(out.size())));
    return out;
}

inline std::vector<uint8_t> eventBytes(uint16_t event, uint32_t identifier) {
    CpiEventData data(event, identifier);
    std::vector<uint8_t> out(64);
    out.resize(data.streamOut(out.data(), uint32_t(out.size())));
    return out;
}

inline std::vector<Received> parse(const uint8_t* bytes, uint32_t length) {
    std::vector<Received> objects;
    uint32_t offset = 0;
    while (length - offset >= CpiData::kHeaderSize) {
        std::vector<uint8_t> copy(bytes + offset, bytes + length);
        CpiData header;
        if (!header.readHeader(copy.data(), uint32_t(copy.size()))) break;
        const uint32_t payload = header.mPayloadLength;
        if (payload > copy.size() - CpiData::kHeaderSize) break;
        Received r;
        r.type = header.mType;
        if (r.type == kCpiTypeSet) {
            CPISetData set;
            set.streamDataIn(bytes + offset + CpiData::kHeaderSize, payload);
            r.pid = set.getPID();
            r.did = set.getDeviceID().getIDValue();
            if (set.getByteArray()) r.bytes.assign(set.getByteArray(), set.getByteArray() + set.mValueLength);
            r.text = set.getString();
        } else if (r.type == kCpiTypeEvent) {
            CpiEventData event;
            event.streamDataIn(bytes + offset + CpiData::kHeaderSize, payload);
            r.event = event.mEventID;
            r.did = event.mDeviceID.getIDValue();
        }
        objects.push_back(r);
        offset += CpiData::kHeaderSize + payload;
    }
    return objects;
}

class Panel {
public:
    explicit Panel(const std::string& address) : mAddress(address) {
        ws::WSADATA data;
        ws::WSAStartup(ws::MAKEWORD(1, 1), &data);
        mSocket = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
        ws::sockaddr_in local = at(address);
        mBound = ws::bind(mSocket, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) == 0;
        const DWORD timeout = 50;
        ws::setsockopt(mSocket, ws::SOL_SOCKET, ws::SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                       sizeof timeout);
    }
    ~Panel() {
        ws::closesocket(mSocket);
        ws::WSACleanup();
    }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    bool isBound() const { return mBound; }
    // Off: the panel falls silent.
    bool answerPolls = true;
    const std::string& address() const { return mAddress; }
    void send(const std::vector<uint8_t>& bytes) const {
        ws::sockaddr_in to = at(frameAddress());
        ws::sendto(mSocket, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0,
                   reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
    }
    void signOn(uint32_t type) const { send(signOnBytes(type)); }
    // The sign-on and the online reply in one datagram, as one step for
    // the frame.
    void signOnOnline(uint32_t type) const {
        std::vector<uint8_t> bytes = signOnBytes(type);
        const std::vector<uint8_t> online = eventBytes(44, 0);
        bytes.insert(bytes.end(), online.begin(), online.end());
        send(bytes);
    }
    void online() const { send(eventBytes(44, 0)); }
    void down(uint32_t button) const { send(eventBytes(1101, button)); }
    void up(uint32_t button) const { send(eventBytes(1102, button)); }

    // The next datagram within the wait (polls answered); empty when none
    // came. Each read waits up to 50 ms, so a wait is that at least.
    std::vector<Received> receive(int timeoutMs = 30000) {
        uint8_t buffer[1100];
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            const int n = ws::recvfrom(mSocket, reinterpret_cast<char*>(buffer), int(sizeof buffer), 0, nullptr, nullptr);
            if (n <= 0) continue;
            std::vector<Received> objects = parse(buffer, uint32_t(n));
            // A panel answers every poll.
            for (const Received& r : objects)
                if (answerPolls && r.type == kCpiTypeEvent && r.event == 1170) online();
            return objects;
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
    // Reads datagrams until one holds a lamp map that `wanted` takes (any
    // when none is given); its objects, empty after the time-out.
    std::vector<Received> receiveUpdate(const std::function<bool(const Received& lamps)>& wanted = nullptr,
                                        int timeoutMs = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            std::vector<Received> objects = receive(50);
            for (const Received& r : objects)
                if (r.type == kCpiTypeSet && r.pid == 8205 && (!wanted || wanted(r))) return objects;
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
    // Drops what is queued.
    void drain() {
        while (!receive(60).empty()) {
        }
    }

private:
    static ws::sockaddr_in at(const std::string& address) {
        ws::sockaddr_in a{};
        a.sin_family = ws::AF_INET;
        a.sin_port = ws::htons(uint16_t(platform::settings::getInt("remote_aux_port")));
        a.sin_addr.S_un.S_addr = ws::inet_addr(address.c_str());
        return a;
    }

    std::string mAddress;
    ws::SOCKET mSocket = ws::INVALID_SOCKET;
    bool mBound = false;
};

}  // namespace remauxtest
