/*
 * Turns register accesses into per-channel state and a queue of status words that both channels
 * share, with one mutex over it all. An injected frame is cut into pieces; the front piece is
 * copied to the window and its event queued, and it stays in front until command 0x80 drops it and
 * shows the next. In the other direction, window writes collect bytes and command bits move them
 * into the frame being sent. The private helpers take no lock: they rely on the caller holding it,
 * and since the mutex is not recursive they must not call the public methods.
 */
#include "sim/Escc2.h"

#include <algorithm>

namespace sim {

namespace {
// The first three are offsets within a channel, so B's lie 0x40 higher; the board's two are
// offsets from the start of the whole window.
constexpr uint32_t kStarCmdr = 0x20, kRbc = 0x2A, kIsrImr = 0x3A;
constexpr uint32_t kBoardControl = 0x82, kBoardStatus = 0x86;
}  // namespace

// ---- the board's line words ----

uint32_t Escc2::Lines::read(uint32_t offset, int width) {
    std::lock_guard<std::mutex> g(mLock);
    // The acknowledge bits are pulses: they read back 0.
    const uint16_t word = offset >= 0x10 ? mLineControl : 0;
    // The even offset is the low byte: with 0x1234 stored, a byte read at 0x10 gives 0x34 and at
    // 0x11 gives 0x12.
    return width == 8 ? (word >> ((offset & 1) * 8)) & 0xFF : word;
}

void Escc2::Lines::write(uint32_t offset, int width, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    // A byte is moved to its half and the other half is left 0, so that it can be merged by OR:
    // 0x56 at an odd offset becomes 0x5600.
    const uint16_t word = width == 8 ? uint16_t((value & 0xFF) << ((offset & 1) * 8)) : uint16_t(value);
    // A byte write to line control keeps the other half: 0x1234 with 0x56 written at 0x11 becomes
    // 0x5634. Acknowledge bits pile up instead, and no write takes them back.
    if (offset >= 0x10)
        mLineControl = width == 8 ? uint16_t((mLineControl & ~(0xFF << ((offset & 1) * 8))) | word) : word;
    else
        mAcknowledged = uint16_t(mAcknowledged | word);
}

uint16_t Escc2::Lines::lineControl() const {
    std::lock_guard<std::mutex> g(mLock);
    return mLineControl;
}

uint16_t Escc2::Lines::acknowledged() const {
    std::lock_guard<std::mutex> g(mLock);
    return mAcknowledged;
}

// ---- the controller ----

uint32_t Escc2::read(uint32_t offset, int width) {
    std::lock_guard<std::mutex> g(mLock);
    if (offset == kBoardControl) return mBoardControl;
    // The read consumes the event. An empty queue answers 0, which is also the word of a pool-full
    // event on channel A, so the value alone does not tell whether an event was there.
    if (offset == kBoardStatus) {
        if (mEvents.empty()) return 0;
        const uint16_t event = mEvents.front();
        mEvents.pop_front();
        return event;
    }
    // The channels end at 0x80. The board words lie above that, which is why they are matched
    // first.
    if (offset >= 2 * kChannelB) return 0xFF;
    Channel& c = mChannels[offset / kChannelB];
    const uint32_t r = offset % kChannelB;
    if (r < 32) return c.window[r];
    if (r == kStarCmdr) {
        if (c.busyReads > 0) {
            --c.busyReads;
            return 0x04;
        }
        return 0;
    }
    // The count spans two byte registers: 0x123 reads as 0x23 here and as 0x01 one offset higher,
    // while a 16-bit read here gives it whole.
    if (r == kRbc) return width == 8 ? c.count & 0xFF : c.count;
    if (r == kRbc + 1) return c.count >> 8;
    if (r == kIsrImr) {
        // Reading the status clears it.
        const uint16_t isr = c.isr;
        c.isr = 0;
        return width == 8 ? isr & 0xFF : isr;
    }
    return c.regs[r];
}

void Escc2::write(uint32_t offset, int width, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    if (offset == kBoardControl) {
        mBoardControl = uint16_t(value);
        return;
    }
    if (offset >= 2 * kChannelB) return;
    const int channel = int(offset / kChannelB);
    Channel& c = mChannels[channel];
    const uint32_t r = offset % kChannelB;
    if (r < 32) {
        c.window[r] = uint8_t(value);
        // A high-water mark, not a tally: rewriting offset 0 leaves it alone, and a lone write at
        // offset 4 makes it 5. It sets the length of a frame's last load.
        c.written = std::max(c.written, r + 1);
        return;
    }
    if (r == kStarCmdr) {
        command(channel, uint8_t(value));
        return;
    }
    // Shares its offset with the interrupt status: reads give the status, 16-bit writes set the
    // mask that mask() answers.
    if (r == kIsrImr && width == 16) {
        c.imr = uint16_t(value);
        return;
    }
    c.regs[r] = uint8_t(value);
}

void Escc2::command(int channel, uint8_t value) {
    Channel& c = mChannels[channel];
    c.commands.push_back(value);
    // Matched as a whole value, while the tests below look at single bits, so those commands may
    // be combined in one write. The queue may be empty here, as raiseRaw() fills the window
    // without a piece.
    if (value == 0x80) {
        // The shown load is taken: the next one, if any, follows.
        if (!c.pieces.empty()) c.pieces.pop_front();
        show(channel);
    }
    // With the queue empty again, the next injected frame is shown at once.
    if (value & 0x40) {
        // A reset receiver drops what it holds.
        c.pieces.clear();
        c.count = 0;
    }
    if (value & 0x08) {
        // Without bit 0x02 the load counts as a full 32 bytes; with it, the load ends at the
        // highest byte written. A 40-byte frame thus goes as 32 bytes with 0x08, then 8 with 0x0A,
        // and joins the sent frames as one of 40.
        const uint32_t n = (value & 0x02) ? c.written : 32;
        c.sending.insert(c.sending.end(), c.window, c.window + std::min<uint32_t>(n, 32));
        if (value & 0x02) {
            c.sent.push_back(c.sending);
            c.sending.clear();
        }
        c.written = 0;
        raise(channel, kTxPoolReady);
    }
    if (value & 0x01) {
        c.sending.clear();
        c.written = 0;
        raise(channel, kTxPoolReady);
    }
}

// Puts the front piece in the window and queues its event. Bytes past a short piece read 0, so
// nothing of the previous load shows through.
void Escc2::show(int channel) {
    Channel& c = mChannels[channel];
    if (c.pieces.empty()) return;
    const Piece& p = c.pieces.front();
    std::fill(std::begin(c.window), std::end(c.window), 0);
    std::copy(p.bytes.begin(), p.bytes.end(), c.window);
    c.count = p.count;
    raise(channel, p.event);
}

void Escc2::injectFrame(int channel, const std::vector<uint8_t>& bytes, uint8_t status, int count) {
    std::lock_guard<std::mutex> g(mLock);
    Channel& c = mChannels[channel & 1];
    std::vector<uint8_t> all(bytes);
    all.push_back(status);
    // Taken before the pieces are added: when an earlier piece is still shown, showing again would
    // queue its event twice. The new frame then waits for the 0x80 commands to reach it.
    const bool idle = c.pieces.empty();
    // Whole loads while more than one remains; the last load (which may be
    // empty when the frame fills its loads) ends the frame.
    size_t at = 0;
    // Counts are running totals that include the status byte, cut to 12 bits. 40 bytes and the
    // status make 41: a full load with count 32, then a last one of 9 bytes with count 41.
    while (all.size() - at > 32) {
        c.pieces.push_back({std::vector<uint8_t>(all.begin() + long(at), all.begin() + long(at) + 32), kPoolFull,
                            uint16_t((at + 32) & 0x0FFF)});
        at += 32;
    }
    // A longer frame whose remainder is exactly 32 bytes gets one more full load and then an empty
    // end: 63 bytes and the status give counts 32, 64 and 64. With 31 bytes and the status,
    // nothing went before, so a single load both fills the window and ends the frame.
    if (all.size() - at == 32 && at > 0) {
        c.pieces.push_back({std::vector<uint8_t>(all.begin() + long(at), all.end()), kPoolFull,
                            uint16_t(all.size() & 0x0FFF)});
        at = all.size();
    }
    c.pieces.push_back({std::vector<uint8_t>(all.begin() + long(at), all.end()), kMessageEnd,
                        uint16_t(count >= 0 ? count : int(all.size() & 0x0FFF))});
    if (idle) show(channel & 1);
}

void Escc2::raiseOther(int channel, uint16_t isr) {
    std::lock_guard<std::mutex> g(mLock);
    mChannels[channel & 1].isr = isr;
    // Ahead of what is pending: the condition is the controller's latest.
    mEvents.push_front(uint16_t(((channel & 1) << 2) | kOther));
}

// The window must hold at least 32 bytes. The count is stored as both receive count and interrupt
// status, so it is there whichever of the two registers is read. The queued pieces are left as
// they are, and bit 2 of the status picks the channel.
void Escc2::raiseRaw(uint16_t status, const uint8_t* window, uint16_t count) {
    std::lock_guard<std::mutex> g(mLock);
    Channel& c = mChannels[(status >> 2) & 1];
    std::copy(window, window + 32, c.window);
    c.count = count;
    c.isr = count;
    mEvents.push_back(status);
}

bool Escc2::eventPending() const {
    std::lock_guard<std::mutex> g(mLock);
    return !mEvents.empty();
}

size_t Escc2::eventsPending() const {
    std::lock_guard<std::mutex> g(mLock);
    return mEvents.size();
}

std::vector<std::vector<uint8_t>> Escc2::sentFrames(int channel) const {
    std::lock_guard<std::mutex> g(mLock);
    return mChannels[channel & 1].sent;
}

std::vector<uint8_t> Escc2::commands(int channel) const {
    std::lock_guard<std::mutex> g(mLock);
    return mChannels[channel & 1].commands;
}

// Answers the last byte stored as a plain register; window, command and 16-bit mask writes are
// kept elsewhere and do not show here.
uint8_t Escc2::reg(int channel, uint32_t offset) const {
    std::lock_guard<std::mutex> g(mLock);
    return mChannels[channel & 1].regs[offset % kChannelB];
}

uint16_t Escc2::mask(int channel) const {
    std::lock_guard<std::mutex> g(mLock);
    return mChannels[channel & 1].imr;
}

uint16_t Escc2::boardControl() const {
    std::lock_guard<std::mutex> g(mLock);
    return mBoardControl;
}

void Escc2::setBusyReads(int channel, int n) {
    std::lock_guard<std::mutex> g(mLock);
    mChannels[channel & 1].busyReads = n;
}

}  // namespace sim
