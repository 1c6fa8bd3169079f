#include "frame/api/HardwareSupport/I2CBus.h"

#include "platform/hwio.h"
#include "platform/settings.h"
#include "platform/win32.h"

int64_t CPerformanceCounterSource::frequency() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

int64_t CPerformanceCounterSource::counter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

static CPerformanceCounterSource& defaultCounter() {
    static CPerformanceCounterSource source;
    return source;
}

CMicrosecondTimer::CMicrosecondTimer(CPerformanceCounterSource* source)
    : mSource(source ? source : &defaultCounter()), mTicksPerUs(mSource->frequency() / 1000000) {}

void CMicrosecondTimer::wait(int64_t microseconds) {
    int64_t remaining = microseconds * mTicksPerUs;
    if (remaining <= 0) return;
    int64_t t0 = mSource->counter();
    while (remaining > 0) {
        int64_t t1 = mSource->counter();
        int64_t d = t1 - t0;
        if (d < 0) d = t1;
        remaining -= d;
        t0 = t1;
    }
}

void CI2CBus::start() {
    sdaHigh();
    lineWait();
    sclHigh();
    lineWait();
    sdaLow();
    lineWait();
}

void CI2CBus::stop() {
    sdaLow();
    lineWait();
    sclHigh();
    lineWait();
    sdaHigh();
    lineWait();
}

void CI2CBus::writeByte(uint8_t b) {
    sclLow();
    lineWait();
    for (int bit = 7; bit >= 0; --bit) {
        if (b & (1u << bit))
            sdaHigh();
        else
            sdaLow();
        lineWait();
        sclHigh();
        lineWait();
        sclLow();
        lineWait();
    }
}

uint8_t CI2CBus::readByte() {
    sclLow();
    lineWait();
    sdaHigh();
    lineWait();
    uint8_t b = 0;
    for (int bit = 7; bit >= 0; --bit) {
        sclHigh();
        lineWait();
        if (readSda()) b |= static_cast<uint8_t>(1u << bit);
        sclLow();
        lineWait();
    }
    return b;
}

bool CI2CBus::getAck() {
    sclLow();
    lineWait();
    sdaHigh();
    lineWait();
    sclHigh();
    lineWait();
    bool acked = readSda() == 0;
    sclLow();
    return acked;
}

bool CI2CBus::ackOrStop() {
    bool acked = getAck();
    if (!acked) stop();
    return acked;
}

void CI2CBus::sendAck() {
    sclLow();
    lineWait();
    sdaLow();
    lineWait();
    sclHigh();
    lineWait();
    sclLow();
}

void CI2CBus::sendNack() {
    sclLow();
    lineWait();
    sdaHigh();
    lineWait();
    sclHigh();
    lineWait();
    sclLow();
}

namespace {
// What the master drives on the data register. A read of that register
// gives the lines' levels, and a chip that holds another bus's SDA low (an
// acknowledge, a 0 bit it sends) would be written back as the master's own
// 0 by a read-modify-write, and corrupt that bus's transaction. The clock
// register reads back as written. Kept with interrupts out; taken from the
// register once, while every bus is at rest.
uint16_t gDataLatch = 0;
bool gDataLatchKnown = false;
}  // namespace

// The four buses share the two registers: the update runs with interrupts
// (and so every other bus's update) kept out.
void CCpuBoardI2CBus::update(uint32_t reg, bool set) {
    int was = EtsSetInterruptFlag(0);
    const bool data = reg == cpuboard::kI2CData;
    if (data && !gDataLatchKnown) {
        gDataLatch = hw::read16(reg);
        gDataLatchKnown = true;
    }
    uint16_t v = data ? gDataLatch : hw::read16(reg);
    v = set ? static_cast<uint16_t>(v | mBit) : static_cast<uint16_t>(v & ~mBit);
    if (data) gDataLatch = v;
    hw::write16(reg, v);
    EtsSetInterruptFlag(was);
}

void CCpuBoardI2CBus::sclHigh() { update(cpuboard::kI2CClock, true); }
void CCpuBoardI2CBus::sclLow() { update(cpuboard::kI2CClock, false); }
void CCpuBoardI2CBus::sdaHigh() { update(cpuboard::kI2CData, true); }
void CCpuBoardI2CBus::sdaLow() { update(cpuboard::kI2CData, false); }

uint8_t CCpuBoardI2CBus::readSda() { return (hw::read8(cpuboard::kI2CData) & mBit) ? 1 : 0; }

namespace {
int64_t lineWaitSetting() {
    const long us = platform::settings::getInt("i2c_line_wait_us");
    return us >= 0 && us <= 1000 ? us : 10;
}
}  // namespace

CCpuBoardI2CBus::CCpuBoardI2CBus(uint16_t bit) : mBit(bit), mLineWaitUs(lineWaitSetting()) {}

void CCpuBoardI2CBus::lineWait() { mTimer.wait(mLineWaitUs); }

CCpuBoardI2CBus& powerSupplyI2CBus() {
    static CCpuBoardI2CBus bus(0x04);
    return bus;
}
CCpuBoardI2CBus& identityI2CBus() {
    static CCpuBoardI2CBus bus(0x08);
    return bus;
}
CCpuBoardI2CBus& fanBoardI2CBus() {
    static CCpuBoardI2CBus bus(0x10);
    return bus;
}
CCpuBoardI2CBus& controllerI2CBus() {
    static CCpuBoardI2CBus bus(0x20);
    return bus;
}
