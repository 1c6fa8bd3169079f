// A video server's channel at the far end of a simulated UART: the requests
// A2, 4E and AE carry a 16-bit count after CMD2, and so do its replies 82 and
// 8A. It answers from its table: device type 4, gang status echoing the last
// identifier set, the name "SERVER-01", the folders news and sport, the
// clips of a folder, the current folder and clip, a clip start of 10 s and a
// duration of 20 s, a status of five bytes (stopped, remote), timecodes that
// count up, and an acknowledge for everything else. Scripts: it can stop
// echoing the gang identifier and split its next reply in two.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/machinecontrol/peers/SerialLinePeer.h"

class AmpSerialPeer : public SerialLinePeer {
public:
    explicit AmpSerialPeer(sim::Uart16550::FarEnd& far) : SerialLinePeer(far) { start(); }
    ~AmpSerialPeer() override { stop(); }

    // A reply with a 16-bit count: CMD1, CMD2, the count, the data, the sum.
    static Bytes counted(uint8_t cmd1, uint8_t cmd2, const Bytes& data) {
        Bytes b = {cmd1, cmd2, uint8_t(data.size() >> 8), uint8_t(data.size())};
        b.insert(b.end(), data.begin(), data.end());
        return withSum(b);
    }
    // A 16-bit length and the text.
    static Bytes lengthAndText(const std::string& text) {
        Bytes b(2 + text.size());
        b[0] = uint8_t(text.size() >> 8);
        b[1] = uint8_t(text.size());
        std::copy(text.begin(), text.end(), b.begin() + 2);
        return b;
    }

    void setEchoesGangId(bool on) { mEchoes = on; }
    // The next reply comes in two writes some time apart.
    void splitNextReply() { mSplitNext = true; }
    uint32_t timecodeFrame() const { return mFrame.load(); }

private:
    size_t packetSize(const Bytes& p) const override {
        if (p[0] == 0xA2 || p[0] == 0x4E || p[0] == 0xAE) return p.size() < 4 ? 0 : 5 + size_t((p[2] << 8) | p[3]);
        return size_t(p[0] & 0x0F) + 3;
    }

    static uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

    // The name of a counted request: its 16-bit length after the bytes at.
    static std::string nameIn(const Bytes& p, size_t at) {
        const size_t n = size_t((p[at] << 8) | p[at + 1]);
        return std::string(p.begin() + long(at + 2), p.begin() + long(at + 2 + n));
    }

    std::vector<std::string> clips() const {
        if (mFolder == "news") return {"story", "weather"};
        return {"goal"};
    }

    void reply(const Bytes& r) {
        if (mSplitNext.exchange(false) && r.size() > 2) {
            send(Bytes(r.begin(), r.begin() + 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            send(Bytes(r.begin() + 2, r.end()));
            return;
        }
        send(r);
    }

    void answer(const Bytes& p) override {
        const uint16_t code = uint16_t((p[0] << 8) | p[1]);
        switch (code) {
            case 0x0011: reply(withSum({0x12, 0x11, 0x00, 0x04})); return;
            case 0xA132: mGangId = p[2] & 0x0F; break;
            case 0xA033:
                if (mEchoes) reply(withSum({0x81, 0x33, uint8_t(mGangId)}));
                return;
            case 0xA02C: {
                Bytes data = {9};
                const std::string name = "SERVER-01";
                data.insert(data.end(), name.begin(), name.end());
                reply(counted(0x82, 0x2C, data));
                return;
            }
            case 0xA00F: reply(counted(0x82, 0x0F, lengthAndText(mFolder))); return;
            case 0xA016:
                reply(mClip.empty() ? withSum({0x80, 0x16}) : counted(0x82, 0x16, lengthAndText(mClip)));
                return;
            case 0xA02A:
                mNextFolder = 1;
                reply(counted(0x82, 0x2A, lengthAndText("news")));
                return;
            case 0xA02B:
                reply(mNextFolder++ == 1 ? counted(0x82, 0x2B, lengthAndText("sport")) : withSum({0x80, 0x2B}));
                return;
            case 0xA214:
                mNextClip = 1;
                reply(counted(0x8A, 0x14, lengthAndText(clips()[0])));
                return;
            case 0xA115:
                reply(mNextClip < clips().size() ? counted(0x8A, 0x14, lengthAndText(clips()[mNextClip++]))
                                                 : withSum({0x80, 0x15}));
                return;
            case 0xA20E: mFolder = nameIn(p, 4); break;
            case 0x4E14: mClip = nameIn(p, p[4] == 0x0E ? 9 : 5); break;
            case 0xA225: reply(withSum({0x84, 0x25, 0x00, 0x10, 0x00, 0x00})); return;
            case 0xA217: reply(withSum({0x84, 0x17, 0x00, 0x20, 0x00, 0x00})); return;
            case 0x6120: reply(withSum({0x75, 0x20, 0x00, 0x20, 0x00, 0x01, 0x00})); return;
            case 0x610C: {
                const uint32_t f = mFrame.fetch_add(1) + 1;
                reply(withSum({0x74, 0x0C, bcd(f % 30), bcd(f / 30 % 60), bcd(f / 1800 % 60), bcd(f / 108000)}));
                return;
            }
            default: break;
        }
        reply({0x10, 0x01, 0x11});
    }

    std::atomic<bool> mEchoes{true}, mSplitNext{false};
    std::atomic<uint32_t> mFrame{0};
    // The peer thread's own.
    uint16_t mGangId = 0;
    std::string mFolder = "news", mClip;
    size_t mNextClip = 1;
    int mNextFolder = 1;
};
