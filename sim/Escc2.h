// An ESCC2 two-channel controller run as HDLC frame channels, with the
// board words around it: channel A's registers at the window's start, B's
// at + 0x40, the board's control word at + 0x82 and its interrupt status
// (the next event) at + 0x86. The line-control and acknowledge words sit
// by the UARTs, a second window (`lines`). The far end injects frames,
// which the receiver hands over one 32-byte window load per event, and
// collects the frames the transmitter sends. Nothing raises an interrupt:
// a test runs the interrupt routine while an event is pending.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sim/SimBus.h"

namespace sim {

class Escc2 : public Device {
public:
    static constexpr uint32_t kSize = 0x88;
    static constexpr uint32_t kChannelB = 0x40;
    // Event codes of the status word, channel in bit 2.
    enum Event : uint16_t { kPoolFull = 0, kMessageEnd = 1, kTxPoolReady = 2, kOther = 3 };

    // The acknowledge word (offset 0) and the line-control word (+ 0x10).
    class Lines : public Device {
    public:
        static constexpr uint32_t kSize = 0x12;
        uint32_t read(uint32_t offset, int width) override;
        void write(uint32_t offset, int width, uint32_t value) override;
        uint16_t lineControl() const;
        // Every bit written 1 to the acknowledge word.
        uint16_t acknowledged() const;

    private:
        mutable std::mutex mLock;
        uint16_t mLineControl = 0;
        uint16_t mAcknowledged = 0;
    } lines;

    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

    // A frame from the far end: the bytes, then the status byte. A count
    // other than -1 replaces the receive count of its last window load.
    void injectFrame(int channel, const std::vector<uint8_t>& bytes, uint8_t status, int count = -1);
    // Interrupt status bits of the "other" event (bit 1 receive frame
    // overflow, bit 12 transmit data underrun), raised as that event ahead
    // of those pending.
    void raiseOther(int channel, uint16_t isr);
    // One raw event and what the receiver shows with it (for bad input).
    void raiseRaw(uint16_t status, const uint8_t* window, uint16_t count);
    bool eventPending() const;
    size_t eventsPending() const;

    std::vector<std::vector<uint8_t>> sentFrames(int channel) const;
    // Every command written, in order.
    std::vector<uint8_t> commands(int channel) const;
    uint8_t reg(int channel, uint32_t offset) const;
    uint16_t mask(int channel) const;
    uint16_t boardControl() const;
    // STAR answers "command executing" for the next n reads.
    void setBusyReads(int channel, int n);

private:
    struct Piece {
        std::vector<uint8_t> bytes;
        Event event;
        uint16_t count;
    };
    struct Channel {
        uint8_t regs[kChannelB] = {};
        uint8_t window[32] = {};
        uint32_t written = 0;
        std::vector<uint8_t> sending;
        std::vector<std::vector<uint8_t>> sent;
        std::vector<uint8_t> commands;
        std::deque<Piece> pieces;  // the front one is shown
        uint16_t count = 0;
        uint16_t isr = 0;
        uint16_t imr = 0xFFFF;
        int busyReads = 0;
    };
    void command(int channel, uint8_t value);
    void show(int channel);
    void raise(int channel, Event event) { mEvents.push_back(uint16_t((channel << 2) | event)); }

    mutable std::mutex mLock;
    Channel mChannels[2];
    std::deque<uint16_t> mEvents;
    uint16_t mBoardControl = 0;
};

}  // namespace sim
