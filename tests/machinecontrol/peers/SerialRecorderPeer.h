// A recorder at the far end of a simulated UART: it answers each request
// whole from its table: acknowledges, timecodes that count up, status bytes
// that follow its commands (cue-up complete a few polls after a cue) and the
// clip list CLIP0001, CLIP0002, end. The disk and the tape recorder differ
// only by their table.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "tests/machinecontrol/peers/SerialLinePeer.h"

class SerialRecorderPeer : public SerialLinePeer {
public:
    struct Table {
        uint8_t statusBytes;    // data bytes of a status reply
        bool answersNextClip;   // A0 15
        bool answersCurrentClip;  // A0 21
    };

    SerialRecorderPeer(sim::Uart16550::FarEnd& far, const Table& table) : SerialLinePeer(far), mTable(table) {
        start();
    }
    ~SerialRecorderPeer() override { stop(); }

    // Status byte 0 bit 0: local control.
    void setLocal(bool on) { mLocal = on; }
    uint32_t timecodeFrame() const { return mFrame.load(); }

private:
    static uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

    void answer(const Bytes& p) override {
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

    const Table mTable;
    std::atomic<uint32_t> mFrame{0};
    std::atomic<bool> mLocal{false};
    // The peer thread's own.
    bool mPlaying = false, mCueComplete = false;
    int mCueCountdown = 0, mNextClip = 1;
};
