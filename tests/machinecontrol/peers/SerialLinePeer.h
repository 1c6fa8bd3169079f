// The far end of a simulated UART that a device model answers from: a
// thread cuts what the client sends into packets (the model says how long
// each is), logs every byte, checks each checksum and hands the whole
// packets to the model. Line errors and breaks go in before a reply on
// request; a muted peer answers nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/Uart16550.h"

class SerialLinePeer {
public:
    using Bytes = std::vector<uint8_t>;

    explicit SerialLinePeer(sim::Uart16550::FarEnd& far) : mFar(far) {}
    // The model's destructor stops the thread first: it calls the model.
    virtual ~SerialLinePeer() { stop(); }

    static Bytes withSum(Bytes b) {
        uint8_t sum = 0;
        for (uint8_t x : b) sum = uint8_t(sum + x);
        b.push_back(sum);
        return b;
    }

    // Packets received whole, in order, and bytes that made no packet.
    std::vector<Bytes> packets() {
        std::lock_guard<std::mutex> g(mLock);
        return mPackets;
    }
    size_t count(uint16_t code) {
        std::lock_guard<std::mutex> g(mLock);
        size_t n = 0;
        for (const Bytes& p : mPackets) n += uint16_t((p[0] << 8) | p[1]) == code;
        return n;
    }
    uint32_t badPackets() const { return mBad.load(); }
    Bytes log() {
        std::lock_guard<std::mutex> g(mLock);
        return mLog;
    }

    // No answers at all while muted.
    void setMuted(bool on) { mMuted = on; }
    // Before the next reply: a break, or a character with a line error.
    void breakBeforeNextReply() { mBreakNext = true; }
    void errorBeforeNextReply() { mErrorNext = true; }

protected:
    // The model's constructor starts the thread last, its destructor stops
    // it first.
    void start() {
        mThread = std::thread([this] { run(); });
    }
    void stop() {
        mStop = true;
        if (mThread.joinable()) mThread.join();
    }
    // The length of the packet that pending begins with (at least 1 byte
    // waits); 0 while not enough of it is there to tell.
    virtual size_t packetSize(const Bytes& pending) const { return size_t(pending[0] & 0x0F) + 3; }
    virtual void answer(const Bytes& packet) = 0;

    void send(const Bytes& reply) {
        if (mBreakNext.exchange(false)) mFar.sendBreak();
        if (mErrorNext.exchange(false)) mFar.injectError(sim::Uart16550::kParity, 0x55);
        mFar.write(reply);
    }
    sim::Uart16550::FarEnd& far() { return mFar; }

private:
    void run() {
        Bytes pending;
        while (!mStop) {
            const Bytes in = mFar.read();
            if (in.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            {
                std::lock_guard<std::mutex> g(mLock);
                mLog.insert(mLog.end(), in.begin(), in.end());
            }
            pending.insert(pending.end(), in.begin(), in.end());
            while (!pending.empty()) {
                const size_t size = packetSize(pending);
                if (size == 0 || pending.size() < size) break;
                Bytes p(pending.begin(), pending.begin() + long(size));
                pending.erase(pending.begin(), pending.begin() + long(size));
                Bytes body(p.begin(), p.end() - 1);
                if (withSum(body) != p) {
                    ++mBad;
                    continue;
                }
                {
                    std::lock_guard<std::mutex> g(mLock);
                    mPackets.push_back(p);
                }
                if (!mMuted) answer(p);
            }
        }
    }

    sim::Uart16550::FarEnd& mFar;
    std::mutex mLock;
    std::vector<Bytes> mPackets;
    Bytes mLog;
    std::atomic<uint32_t> mBad{0};
    std::atomic<bool> mMuted{false}, mBreakNext{false}, mErrorNext{false};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};
