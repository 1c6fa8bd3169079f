// A device's test access port on the far side of a JTAG chain: follows TMS
// clock by clock through the sixteen states and records each completed IR
// and DR scan, so that tests (and the image store's model) see what a
// played file shifted in.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

class JtagTap {
public:
    enum State {
        kTestLogicReset, kRunTestIdle, kSelectDR, kCaptureDR, kShiftDR, kExit1DR, kPauseDR, kExit2DR,
        kUpdateDR, kSelectIR, kCaptureIR, kShiftIR, kExit1IR, kPauseIR, kExit2IR, kUpdateIR
    };
    struct Scan {
        bool ir;                 // an instruction scan, else a data scan
        uint32_t bits;           // bits shifted
        std::vector<uint8_t> tdi;  // bit i is bit i % 8 of byte i / 8
        // The first 64 bits as a number (bit 0 first in).
        uint64_t value() const;
    };

    // One rising TCK edge with these TMS and TDI levels.
    void clock(bool tms, bool tdi) {
        State s = mState.load(std::memory_order_relaxed);
        ++mClocks;
        if (s == kShiftDR || s == kShiftIR) shiftIn(tdi);
        State next = kNext[s][tms ? 1 : 0];
        if (next == kUpdateDR || next == kUpdateIR) complete(next == kUpdateIR);
        if (next == kCaptureDR || next == kCaptureIR || next == kTestLogicReset) mBits = 0;
        mState.store(next, std::memory_order_relaxed);
    }
    State state() const { return mState.load(std::memory_order_relaxed); }
    uint64_t clocks() const { return mClocks; }
    std::vector<Scan> scans() const;
    size_t scanCount() const;
    void clear();

private:
    static const State kNext[16][2];
    void shiftIn(bool tdi) {
        uint32_t byte = mBits / 8;
        if (byte >= mCurrent.size()) mCurrent.resize(byte + 1 > 2 * mCurrent.size() ? byte + 1 : 2 * mCurrent.size());
        if (mBits % 8 == 0) mCurrent[byte] = 0;
        if (tdi) mCurrent[byte] |= static_cast<uint8_t>(1u << (mBits % 8));
        ++mBits;
    }
    void complete(bool ir);

    std::atomic<State> mState{kTestLogicReset};
    uint64_t mClocks = 0;
    uint32_t mBits = 0;            // of the scan being shifted
    std::vector<uint8_t> mCurrent;  // its bits (capacity kept)
    mutable std::mutex mLock;      // the completed scans
    std::vector<Scan> mScans;
};

}  // namespace sim
