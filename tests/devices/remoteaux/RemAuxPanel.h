// A network remote aux panel played by a test: a UDP socket on a loopback
// address of its own, on the remote aux port, that sends what a panel sends (built with
// the panel data writers), reads what the frame sends it and answers its
// polls, and presses a button again when the press was refused, as an
// operator does.
#pragma once

#include "platform/settings.h"
#include "platform/sockets.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nv/BufferWriters.h"
#include "nv/PIData.h"
#include "nv/PIEventData.h"
#include "nv/PIIssueData.h"
#include "nv/PISetData.h"
#include "tests/features/me/AuxBusRefusals.h"
#include "tests/support/Resends.h"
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

inline uint32_t hostAddress(const std::string& dotted) { return ws::ntohl(ws::inet_addr(dotted.c_str())); }
inline uint16_t remoteAuxPort() { return uint16_t(platform::settings::getInt("remote_aux_port")); }

using auxbustest::auxBusRule;

// A press (down) or release of a button, made again as an operator makes
// it, the other way first, when the try was refused (see auxBusRule) or
// its datagram dropped; send(button, down) sends one. False after the
// time-out.
inline bool operateUntil(const std::function<void(uint32_t button, bool down)>& send, uint32_t button, bool down,
                         const std::function<bool()>& effect, const testsupport::ResendRule& rule,
                         int timeoutMs = 60000, int firstWaitMs = 1000) {
    return testsupport::sendUntil(
        [&](int attempt) {
            if (attempt > 0) send(button, !down);
            send(button, down);
        },
        effect, rule, timeoutMs, firstWaitMs);
}
inline std::string buttonStep(uint32_t button, bool down) {
    return std::string(down ? "the press" : "the release") + " of button " + std::to_string(button);
}

// The panel reads on a thread of its own for as long as it lives: every
// datagram the frame sends is read at once, a poll among it answered while
// answerPolls is on (a connected panel answers every poll, whatever the
// test does meanwhile), and the datagram queued for receive().
class Panel {
public:
    explicit Panel(const std::string& address) : mAddress(address) {
        ws::WSADATA data;
        ws::WSAStartup(ws::MAKEWORD(1, 1), &data);
        mSocket = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
        ws::sockaddr_in local = at(address);
        mBound = ws::bind(mSocket, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) == 0;
        // The reader looks at the stop flag between reads.
        const DWORD timeout = 50;
        ws::setsockopt(mSocket, ws::SOL_SOCKET, ws::SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                       sizeof timeout);
        if (mBound) mReader = std::thread([this] { readAll(); });
    }
    ~Panel() {
        mStop = true;
        if (mReader.joinable()) mReader.join();
        ws::closesocket(mSocket);
        ws::WSACleanup();
    }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    bool isBound() const { return mBound; }
    // Off: the panel falls silent.
    std::atomic<bool> answerPolls{true};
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
    void button(uint32_t button, bool down) const { down ? this->down(button) : up(button); }

    // Signs on (with the online reply, or without) and reads the frame's
    // answer, its first update. The handler answers at once: a sign-on is
    // sent again only when a datagram was dropped, the frame's or the
    // answer, or the frame's port was not yet open. Empty after the
    // time-out.
    std::vector<Received> signOnForUpdate(uint32_t type, bool withOnline = true, int timeoutMs = 60000) {
        std::vector<Received> update;
        if (testsupport::sendUntil([&](int) { withOnline ? signOnOnline(type) : signOn(type); },
                                   [&] { return !(update = receiveUpdate(nullptr, 0)).empty(); },
                                   datagramRule("the sign-on"), timeoutMs, 5000))
            tookEffect();
        return update;
    }
    // When the panel's last step was seen to take effect: what the frame
    // said or the host did before then belongs to that step or an earlier
    // one, and explains none of the panel's later steps.
    testsupport::SteadyTime lastEffect() const { return mLastEffect; }
    void tookEffect() { mLastEffect = std::chrono::steady_clock::now(); }
    // What explains sending a datagram of the panel's again whose answer
    // did not come: a datagram dropped at either end, or the frame's port
    // not yet open.
    testsupport::ResendRule datagramRule(const std::string& step) const {
        testsupport::ResendRule rule;
        rule.step = step + " of the panel at " + mAddress;
        rule.causes = {testsupport::udpDrops(remoteAuxPort(), hostAddress(frameAddress())),
                       testsupport::udpDrops(remoteAuxPort(), hostAddress(mAddress)),
                       testsupport::udpNotYetOpen(remoteAuxPort())};
        return rule;
    }
    // A press (down) or release of the button until the effect shows; see
    // operateUntil. The press reaches the frame as a datagram, which may be
    // dropped too.
    bool operate(uint32_t button, bool down, const std::function<bool()>& effect, int timeoutMs = 60000) {
        testsupport::ResendRule rule = auxBusRule(buttonStep(button, down) + " of the panel at " + mAddress);
        rule.causes = {testsupport::udpDrops(remoteAuxPort(), hostAddress(frameAddress()))};
        rule.after = mLastEffect;
        const bool took = operateUntil([this](uint32_t b, bool d) { this->button(b, d); }, button, down, effect,
                                       rule, timeoutMs);
        if (took) tookEffect();
        return took;
    }

    // The next datagram the frame sent, waiting for it up to the time-out;
    // empty when none came.
    std::vector<Received> receive(int timeoutMs = 30000) { return receiveBy(after(timeoutMs)); }
    // Reads datagrams until one holds a lamp map that `wanted` takes (any
    // when none is given); its objects, empty after the time-out.
    std::vector<Received> receiveUpdate(const std::function<bool(const Received& lamps)>& wanted = nullptr,
                                        int timeoutMs = 30000) {
        const Clock::time_point end = after(timeoutMs);
        for (std::vector<Received> objects = receiveBy(end); !objects.empty(); objects = receiveBy(end))
            for (const Received& r : objects)
                if (r.type == kCpiTypeSet && r.pid == 8205 && (!wanted || wanted(r))) return objects;
        return {};
    }
    // Drops everything that reached the panel before the call.
    void drain() {
        settle();
        std::lock_guard<std::mutex> lock(mLock);
        mQueue.clear();
    }
    // Whether nothing that reached the panel before the call is waiting to
    // be received.
    bool nothingQueued() {
        settle();
        std::lock_guard<std::mutex> lock(mLock);
        return mQueue.empty();
    }

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }
    std::vector<Received> receiveBy(Clock::time_point end) {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mRead.wait_until(lock, end, [&] { return !mQueue.empty(); })) return {};
        std::vector<Received> objects = std::move(mQueue.front());
        mQueue.pop_front();
        return objects;
    }
    static ws::sockaddr_in at(const std::string& address) {
        ws::sockaddr_in a{};
        a.sin_family = ws::AF_INET;
        a.sin_port = ws::htons(remoteAuxPort());
        a.sin_addr.S_un.S_addr = ws::inet_addr(address.c_str());
        return a;
    }
    void readAll() {
        uint8_t buffer[1100];
        while (!mStop.load()) {
            const uint64_t read = ++mReadsStarted;
            const int n =
                ws::recvfrom(mSocket, reinterpret_cast<char*>(buffer), int(sizeof buffer), 0, nullptr, nullptr);
            std::vector<Received> objects;
            if (n > 0) objects = parse(buffer, uint32_t(n));
            for (const Received& r : objects)
                if (answerPolls.load() && r.type == kCpiTypeEvent && r.event == 1170) online();
            std::lock_guard<std::mutex> lock(mLock);
            if (!objects.empty()) mQueue.push_back(std::move(objects));
            if (n <= 0) mEmptyRead = read;
            mRead.notify_all();
        }
    }
    // Waits until the reader has found the socket empty in a read it began
    // after the call: all that reached the socket before is queued.
    void settle() {
        if (!mBound) return;
        const uint64_t begun = mReadsStarted.load();
        std::unique_lock<std::mutex> lock(mLock);
        mRead.wait_for(lock, std::chrono::seconds(30), [&] { return mEmptyRead > begun; });
    }

    const std::string mAddress;
    testsupport::SteadyTime mLastEffect{};
    ws::SOCKET mSocket = ws::INVALID_SOCKET;
    bool mBound = false;
    std::atomic<bool> mStop{false};
    std::atomic<uint64_t> mReadsStarted{0};
    std::mutex mLock;
    std::condition_variable mRead;
    std::deque<std::vector<Received>> mQueue;
    uint64_t mEmptyRead = 0;
    std::thread mReader;
};

}  // namespace remauxtest
