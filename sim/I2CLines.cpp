/*
 * Decodes the clock and data lines the program drives into I2C transfers, each bus by itself. A
 * register write stores the lines, then follow compares each bus with its last levels: data
 * changing under a high clock is a start or stop, a rising clock samples a bit, and a falling one
 * advances the phase and sets what the chip drives. Whole bytes pass to and from the selected
 * chip, whose methods run here with mLock held.
 */
#include "sim/I2CLines.h"

namespace sim {

bool I2CChip::answers(uint8_t addressByte) {
    // ready comes last because asking can change the chip: the EEPROM counts down a busy poll
    // there, which only its own address may use up.
    return !mAbsent && (addressByte & mMask) == (mAddress & mMask) && ready();
}

void I2CChip::select(uint8_t addressByte) {
    mWritten = 0;
    begin(addressByte);
}

bool I2CChip::take(uint8_t b) {
    // A limit of 2 takes two bytes after the address and refuses the third; a negative limit
    // refuses none.
    int limit = mNackAfter;
    if (limit >= 0 && mWritten >= limit) return false;
    ++mWritten;
    return receive(b);
}

I2CLines::I2CLines() = default;

void I2CLines::attach(int bus, I2CChip* chip) {
    std::lock_guard<std::mutex> g(mLock);
    // The bus keeps the bare pointer, so the chip must outlive its use here. Where several answer
    // one address, the first attached is selected.
    if (bus >= 0 && bus < kBuses) mBus[bus].chips.push_back(chip);
}

std::string I2CLines::log(int bus) {
    std::lock_guard<std::mutex> g(mLock);
    return bus >= 0 && bus < kBuses ? mBus[bus].log : std::string();
}

void I2CLines::clearLog(int bus) {
    std::lock_guard<std::mutex> g(mLock);
    if (bus >= 0 && bus < kBuses) mBus[bus].log.clear();
}

void I2CLines::setLogging(bool on) {
    std::lock_guard<std::mutex> g(mLock);
    mLogging = on;
}

bool I2CLines::scl(int bus) {
    std::lock_guard<std::mutex> g(mLock);
    // Bus n has bit 2 + n in both the clock and the data word, so bus 3 is bit 5.
    return (mClock >> (2 + bus)) & 1;
}

bool I2CLines::sda(int bus) {
    std::lock_guard<std::mutex> g(mLock);
    return sdaLevel(bus);
}

// The line is high only if nothing pulls it low: the program's own bit, the decoder's chip side or
// a stuck chip. The caller holds mLock.
bool I2CLines::sdaLevel(int bus) const {
    const Decoder& d = mBus[bus];
    if (!((mData >> (2 + bus)) & 1) || d.chipLow) return false;
    for (I2CChip* c : d.chips)
        if (c->stuckLow()) return false;
    return true;
}

uint32_t I2CLines::read(uint32_t offset, int width) {
    std::lock_guard<std::mutex> g(mLock);
    uint32_t v = 0xFFFF;
    if (offset == 0) v = mClock;
    if (offset == 2) {
        v = mData;
        // The program reads the level of the wire, not the bit it wrote; this is how it sees a
        // chip's acknowledge and data.
        for (int b = 0; b < kBuses; ++b)
            if (!sdaLevel(b)) v &= ~(1u << (2 + b));
    }
    return width == 8 ? (v & 0xFF) : v;
}

void I2CLines::write(uint32_t offset, int width, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    uint16_t v = static_cast<uint16_t>(width == 8 ? (value & 0xFF) | 0xFF00 : value);
    if (offset == 0) mClock = v;
    else if (offset == 2) mData = v;
    else return;
    for (int b = 0; b < kBuses; ++b) follow(b);
}

// After the eighth bit of a byte the master wrote.
void I2CLines::byteDone(Decoder& d) {
    bool ack = false;
    if (d.phase == Phase::Address) {
        d.selected = nullptr;
        for (I2CChip* c : d.chips)
            if (c->answers(d.shift)) {
                d.selected = c;
                break;
            }
        if (d.selected) {
            d.selected->select(d.shift);
            d.reading = d.shift & 1;
            ack = true;
        }
    } else if (d.selected) {
        ack = d.selected->take(d.shift);
    }
    // A byte no chip took leaves the line high, and the next falling edge then sends the decoder
    // to Ignore until a start or stop.
    d.acked = ack;
    d.chipLow = ack;
    d.phase = Phase::ChipAck;
}

void I2CLines::follow(int bus) {
    Decoder& d = mBus[bus];
    bool scl = (mClock >> (2 + bus)) & 1;
    bool sda = sdaLevel(bus);
    bool sclWas = d.scl;
    bool sdaWas = d.sda;
    d.scl = scl;
    d.sda = sda;
    if (scl && sclWas && sda != sdaWas) {
        if (!sda) {  // start, or a repeated start
            if (mLogging) d.log += 'S';
            // A repeated start does not call stopped. The old selection stays until the new
            // address byte is complete.
            d.phase = Phase::Address;
            d.bits = 0;
            d.shift = 0;
            d.chipLow = false;
        } else {
            if (mLogging) d.log += 'P';
            if (d.selected) d.selected->stopped();
            d.selected = nullptr;
            d.phase = Phase::Idle;
            d.chipLow = false;
        }
        return;
    }
    if (scl && !sclWas) {  // rising: the bit is sampled
        if (mLogging) d.log += sda ? '1' : '0';
        if (d.phase == Phase::Address || d.phase == Phase::Write) {
            if (d.bits < 8) {
                // The clock rise that leads into a stop or repeated start is shifted in too, but
                // its byte never reaches eight bits and is dropped.
                d.shift = static_cast<uint8_t>((d.shift << 1) | (sda ? 1 : 0));
                ++d.bits;
            }
        } else if (d.phase == Phase::Read) {
            ++d.bits;
        } else if (d.phase == Phase::MasterAck) {
            d.acked = !sda;
        }
        return;
    }
    if (!scl && sclWas) {  // falling: the chip moves on
        switch (d.phase) {
            case Phase::Address:
            case Phase::Write:
                // The falling edge that follows a start finds no bits yet and passes.
                if (d.bits == 8) byteDone(d);
                break;
            case Phase::ChipAck:
                d.chipLow = false;
                if (!d.acked) {
                    d.phase = Phase::Ignore;
                } else if (d.reading) {
                    d.phase = Phase::Read;
                    // acked is set only with a chip selected, so the pointer holds here. The top
                    // bit goes out at once, as the master samples it at the next rise.
                    d.out = d.selected->give();
                    d.bits = 0;
                    d.chipLow = !(d.out & 0x80);
                } else {
                    d.phase = Phase::Write;
                    d.bits = 0;
                    d.shift = 0;
                }
                break;
            case Phase::Read:
                if (d.bits < 8) {
                    // For 0xA0, one bit sampled leaves bit 6 next, a 0, so the chip pulls the line
                    // low.
                    d.chipLow = !((d.out >> (7 - d.bits)) & 1);
                } else {
                    d.chipLow = false;
                    d.phase = Phase::MasterAck;
                    d.acked = false;
                }
                break;
            case Phase::MasterAck:
                // The master's acknowledge asks for another byte; without it the chip leaves the
                // line free, so that the master can form a stop.
                if (d.acked) {
                    d.phase = Phase::Read;
                    d.out = d.selected->give();
                    d.bits = 0;
                    d.chipLow = !(d.out & 0x80);
                } else {
                    d.phase = Phase::Ignore;
                }
                break;
            default:
                break;
        }
        // A chip that lets go of SDA while SCL is low changes no state.
        d.sda = sdaLevel(bus);
    }
}

}  // namespace sim
