// A recorder at the far end of a simulated UART: it parses each packet the
// client sends, logs every byte, and answers each request whole from its
// table: acknowledges, timecodes that count up, status bytes that follow
// its commands (cue-up complete a few polls after a cue) and the clip list
// CLIP0001, CLIP0002, end. Line errors and breaks go in between on request.
// The disk and the tape recorder differ only by their table.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/Uart16550.h"

class SerialRecorderPeer {
public:
    using Bytes = std::vector<uint8_t>;
    struct Table {
        uint8_t statusBytes;    // data bytes of a status reply
        bool answersNextClip;   // A0 15
        bool answersCurrentClip;  // A0 21
    };

    SerialRecorderPeer(sim::Uart16550::FarEnd& far, const Table& table) : mFar(far), mTable(table) {
        mThread = std::thread([this] { run(); });
    }
    virtual ~SerialRecorderPeer() {
        mStop = true;
        mThread.join();
    }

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

    // Status byte 0 bit 0: local control.
    void setLocal(bool on) { mLocal = on; }
    // No answers at all while muted.
    void setMuted(bool on) { mMuted = on; }
    // Before the next reply: a break, or a character with a line error.
    void breakBeforeNextReply() { mBreakNext = true; }
    void errorBeforeNextReply() { mErrorNext = true; }
    uint32_t timecodeFrame() const { return mFrame.load(); }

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
                const size_t size = size_t(pending[0] & 0x0F) + 3;
                if (pending.size() < size) break;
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

    static uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

    void send(const Bytes& reply) {
        if (mBreakNext.exchange(false)) mFar.sendBreak();
        if (mErrorNext.exchange(false)) mFar.injectError(sim::Uart16550::kParity, 0x55);
        mFar.write(reply);
    }

    void answer(const Bytes& p) {
        const uint16_t code = uint16_t((p[0] << 8) | p[1]);
        switch (code) {
            case 0x610C: {
                const uint32_t f = mFrame.fetch_add(1) + 1;
                send(withSum({0x74, 0x04, bcd(f % 30), bcd(f / 30 % 60), bcd(f / 1800 % 60), bcd(f / 108000)}));
                return;
            }
            case 0x6120: {
                Bytes s = {uint8_t(0x70 | mTable.statusBytes), 0x20};
                Bytes data(mTable.statusBytes, 0);
                data[0] = mLocal ? 1 : 0;
                if (data.size() > 1) data[1] = mPlaying ? 0x01 : 0x20;
                if (data.size() > 2 && mCueCountdown > 0 && --mCueCountdown == 0) mCueComplete = true;
                if (data.size() > 2) data[2] = mCueComplete ? 1 : 0;
                if (data.size() > 3) data[3] = 1;
                s.insert(s.end(), data.begin(), data.end());
                send(withSum(s));
                return;
            }
            case 0xA014:
                mNextClip = 1;
                send(name(0x14, "CLIP0001"));
                return;
            case 0xA015:
                if (!mTable.answersNextClip) return;
                send(mNextClip++ == 1 ? name(0x15, "CLIP0002") : withSum({0x80, 0x14}));
                return;
            case 0xA021:
                if (mTable.answersCurrentClip) send(name(0x21, "CLIP0001"));
                return;
            case 0x2001: mPlaying = true; break;
            case 0x2000: mPlaying = false; break;
            case 0x2431: case 0x4414: case 0x4C14: case 0x4814:
                mPlaying = false;
                mCueComplete = false;
                mCueCountdown = 2;
                break;
            default: break;
        }
        send({0x10, 0x01, 0x11});
    }

    static Bytes name(uint8_t cmd2, const char* text) {
        Bytes b = {0x88, cmd2};
        for (int i = 0; i < 8; ++i) b.push_back(uint8_t(text[i]));
        return withSum(b);
    }

    sim::Uart16550::FarEnd& mFar;
    const Table mTable;
    std::mutex mLock;
    std::vector<Bytes> mPackets;
    Bytes mLog;
    std::atomic<uint32_t> mBad{0};
    std::atomic<uint32_t> mFrame{0};
    std::atomic<bool> mLocal{false}, mMuted{false}, mBreakNext{false}, mErrorNext{false};
    // The peer thread's own.
    bool mPlaying = false, mCueComplete = false;
    int mCueCountdown = 0, mNextClip = 1;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};
