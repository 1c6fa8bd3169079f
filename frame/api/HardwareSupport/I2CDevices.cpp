/*
 * Speaks the register protocols of the chassis' I2C chips: temperature sensors, fan controllers,
 * power supply ports, A/D converters and EEPROMs. CI2CDevice supplies the shared steps: pointTo
 * addresses a chip and sends a register number, then a helper moves the data and ends with a stop.
 * The chip classes add number formats, field masks and, for EEPROMs, polling until the chip
 * answers. Methods that chain steps take the bus lock through hold() for the whole sequence, and
 * the lock is recursive, so nested calls may take it again. Accessor functions at the end hand out
 * the program's single instance of each chip.
 */
#include "frame/api/HardwareSupport/I2CDevices.h"

#include "platform/win32.h"

void CI2CDevice::startWith(uint8_t b) {
    mBus.start();
    mBus.writeByte(b);
}

void CI2CDevice::startWrite() { startWith(mWriteAddress); }

void CI2CDevice::restartWith(uint8_t b) {
    mBus.start();
    mBus.writeByte(b);
}

void CI2CDevice::startRead() { restartWith(mReadAddress); }

// On success the transaction is still open: the caller goes on with data bytes or a repeated
// start. The guard here ends on return, so a caller that continues must already hold the lock, or
// another thread could get in between.
bool CI2CDevice::pointTo(uint8_t reg) {
    auto g = hold();
    startWrite();
    if (!mBus.getAck()) return false;
    mBus.writeByte(reg);
    return mBus.getAck();
}

// Takes no lock itself, like the other AndStop helpers; it continues a transaction its caller
// holds.
bool CI2CDevice::writeByteAndStop(uint8_t value) {
    mBus.writeByte(value);
    if (!mBus.getAck()) return false;
    mBus.stop();
    return true;
}

bool CI2CDevice::readByteAndStop(uint8_t& value) {
    // A repeated start with no stop before it, so the bus is not given up between choosing the
    // register and reading it.
    startRead();
    if (!mBus.getAck()) return false;
    value = mBus.readByte();
    mBus.stop();
    return true;
}

bool CI2CDevice::readTwoBytesAndStop(uint8_t& first, uint8_t& second) {
    startRead();
    if (!mBus.getAck()) return false;
    first = mBus.readByte();
    // The acknowledge asks for the second byte; the refusal after that byte makes the chip release
    // SDA, so that the stop can be formed.
    mBus.sendAck();
    second = mBus.readByte();
    mBus.sendNack();
    mBus.stop();
    return true;
}

bool CI2CDevice::readCurrentByte(uint8_t& value) {
    auto g = hold();
    startRead();
    if (!mBus.getAck()) return false;
    value = mBus.readByte();
    mBus.sendNack();
    mBus.stop();
    return true;
}

bool CI2CDevice::writeRegisterByte(uint8_t reg, uint8_t value) {
    auto g = hold();
    return pointTo(reg) && writeByteAndStop(value);
}

bool CI2CDevice::readRegisterByte(uint8_t reg, uint8_t& value) {
    auto g = hold();
    return pointTo(reg) && readByteAndStop(value);
}

// ---- 9-bit temperature sensor ----

bool CI2CTempSensor9::setPointer(uint8_t reg) { return pointTo(reg); }

bool CI2CTempSensor9::readTemperature(float& c) { return readRegisterTemperature(0, c); }

bool CI2CTempSensor9::readTemperatureNow(float& c) {
    auto g = hold();
    uint8_t b1 = 0, b2 = 0;
    if (!readTwoBytesAndStop(b1, b2)) return false;
    // Nine bits in half degrees: b1 = 0x19 and b2 = 0x80 give 25 * 2 + 1 = 51, so 25.5.
    c = static_cast<float>((b1 * 2) + (b2 >> 7)) * 0.5f;
    return true;
}

bool CI2CTempSensor9::writeConfig(uint8_t value) { return writeRegisterByte(1, value); }

bool CI2CTempSensor9::readConfig(uint8_t& value) { return readRegisterByte(1, value); }

bool CI2CTempSensor9::writeHysteresis(float c) { return writeTemperatureRegister(2, c); }
bool CI2CTempSensor9::writeLimit(float c) { return writeTemperatureRegister(3, c); }
bool CI2CTempSensor9::readHysteresis(float& c) { return readRegisterTemperature(2, c); }
bool CI2CTempSensor9::readLimit(float& c) { return readRegisterTemperature(3, c); }

bool CI2CTempSensor9::readRegisterTemperature(uint8_t reg, float& c) {
    auto g = hold();
    if (!setPointer(reg)) return false;
    return readTemperatureNow(c);
}

bool CI2CTempSensor9::writeTemperatureRegister(uint8_t reg, float c) {
    auto g = hold();
    // The cast drops what is finer than half a degree: 25.7 becomes 51, is sent as 0x19 0x80 and
    // reads back as 25.5.
    int v = static_cast<int>(c * 2.0f);
    uint16_t w = static_cast<uint16_t>(v << 7);
    if (!setPointer(reg)) return false;
    mBus.writeByte(static_cast<uint8_t>(w >> 8));
    if (!mBus.getAck()) return false;
    mBus.writeByte(static_cast<uint8_t>(w & 0xFF));
    if (!mBus.getAck()) return false;
    mBus.stop();
    return true;
}

// ---- 13-bit temperature sensor ----

bool CI2CTempSensor13::setPointer(uint8_t reg) { return pointTo(reg); }

bool CI2CTempSensor13::readTemperature(float& c) {
    auto g = hold();
    if (!setPointer(0)) return false;
    uint8_t b1 = 0, b2 = 0;
    if (!readTwoBytesAndStop(b1, b2)) return false;
    // Thirteen bits in sixteenths of a degree: b1 = 0x0C and b2 = 0x80 give 12 * 32 + 16 = 400, so
    // 25.0.
    c = static_cast<float>((b1 * 32) + (b2 >> 3)) * 0.0625f;
    return true;
}

bool CI2CTempSensor13::writeConfig(uint8_t value) { return writeRegisterByte(1, value); }

bool CI2CTempSensor13::readConfig(uint8_t& value) { return readRegisterByte(1, value); }

// ---- fan controller ----

bool CI2CFanController::setPointer(uint8_t reg) { return pointTo(reg); }

bool CI2CFanController::writeRegister(uint8_t reg, uint8_t value) { return writeRegisterByte(reg, value); }

bool CI2CFanController::readRegister(uint8_t reg, uint8_t& value) {
    auto g = hold();
    if (!setPointer(reg)) return false;
    return readCurrent(value);
}

bool CI2CFanController::readCurrent(uint8_t& value) { return readCurrentByte(value); }

// Read-modify-write under one lock, so two threads changing different fields cannot lose each
// other's edit. With the register at 0x35, keep 0xFC and bits 0x02 write 0x36. The bits must
// already be in position and lie outside keep.
bool CI2CFanController::setField(uint8_t keep, uint8_t bits) {
    auto g = hold();
    uint8_t v = 0;
    if (!readGpioDefinition(v)) return false;
    return writeGpioDefinition(static_cast<uint8_t>((v & keep) | bits));
}

bool CI2CFanController::getField(uint8_t mask, uint8_t& bits) {
    uint8_t v = 0;
    if (!readGpioDefinition(v)) return false;
    // The field stays in its place in the byte, unshifted: 0x35 under mask 0x30 gives 0x30.
    bits = v & mask;
    return true;
}

// ---- power supply status port ----

bool CI2CPortExpander::readPort(uint8_t& port) { return readCurrentByte(port); }

// Reads the port afresh and lets signal pick its meaning out of the byte; on a failed read, on
// keeps its old value.
bool CI2CPortExpander::test(bool (*signal)(uint8_t), bool& on) {
    uint8_t p = 0;
    if (!readPort(p)) return false;
    on = signal(p);
    return true;
}

// ---- A/D converter ----

bool CI2CAdc::readChannels(uint8_t* buffer, int channel, int count) {
    auto g = hold();
    // A count of 0 or less still stores one byte, so the buffer needs room for at least one and at
    // most four.
    if (count < 1) count = 1;
    if (count > 4) count = 4;
    // Only the two channel bits change; the rest of the control byte, such as auto-increment, is
    // kept. Channel 5 wraps to 1.
    mControl = static_cast<uint8_t>((mControl & ~3u) | (static_cast<unsigned>(channel) & 3u));
    startWrite();
    if (!mBus.getAck()) return false;
    mBus.writeByte(mControl);
    if (!mBus.getAck()) return false;
    startRead();
    if (!mBus.getAck()) return false;
    (void)mBus.readByte();  // the previous conversion
    for (int i = 0; i < count; ++i) {
        // Acknowledging the byte before is what asks the converter for the next one, so the ack
        // comes ahead of each read.
        mBus.sendAck();
        buffer[i] = mBus.readByte();
    }
    mBus.sendNack();
    mBus.stop();
    return true;
}

// ---- EEPROMs ----

void CI2CEeprom::startTimeout() {
    LARGE_INTEGER v;
    if (mTicksPerMs == 0) {
        QueryPerformanceFrequency(&v);
        mTicksPerMs = v.QuadPart / 1000;
    }
    // The limit is 20 ms, counted down in counter ticks by timeoutExpired.
    mRemaining = 20 * mTicksPerMs;
    QueryPerformanceCounter(&v);
    mLast = v.QuadPart;
}

bool CI2CEeprom::timeoutExpired() {
    if (mRemaining > 0) {
        LARGE_INTEGER v;
        QueryPerformanceCounter(&v);
        int64_t d = v.QuadPart - mLast;
        // A counter that steps backwards counts as one tick, so the budget still shrinks and the
        // polling ends.
        if (d < 0) d = 1;
        mRemaining -= d;
        mLast = v.QuadPart;
    }
    return mRemaining <= 0;
}

// An EEPROM does not acknowledge its address while it stores a previous write, so the address is
// repeated until it answers or the time is up. This is why writes can return without waiting for
// the chip.
bool CI2CEeprom::select(uint8_t address) {
    startTimeout();
    for (;;) {
        // The time is read before the poll, so that the last poll comes
        // after the limit: a poller held off past it (a busy processor)
        // still finds a chip whose write cycle ended meanwhile.
        const bool last = timeoutExpired();
        startWith(address);
        if (mBus.getAck()) return true;
        if (last) return false;
        pollPause();
    }
}

bool CI2CEeprom::readCurrentByte(uint8_t& value) {
    auto g = hold();
    restartWith(0x00);
    bool ok = mBus.getAck();
    if (ok) {
        value = mBus.readByte();
        mBus.sendNack();
    }
    mBus.stop();
    return ok;
}

bool CI2CEeprom::readByteAt(size_t offset, uint8_t& value) { return read(offset, &value, 1); }

bool CI2CEeprom::read(size_t offset, uint8_t* buffer, size_t length) {
    if (length == 0) return true;
    if (!isValidOffset(offset)) return false;
    auto g = hold();
    bool ok = selectForWrite(offset);
    if (ok) {
        // Only the low eight bits go out here: offset 0x134 sends 0x34. The address helpers are
        // given the offset too, for the part above them.
        mBus.writeByte(static_cast<uint8_t>(offset & 0xFF));
        ok = mBus.getAck();
    }
    if (ok) {
        // The write phase only set the chip's address counter; the repeated start turns to reading
        // from there.
        restartWith(readAddressFor(offset));
        ok = mBus.getAck();
    }
    if (ok) {
        for (size_t i = 0; i < length; ++i) {
            buffer[i] = mBus.readByte();
            if (i + 1 < length)
                mBus.sendAck();
            else
                mBus.sendNack();
        }
    }
    // Reached after a failed step as well, so the bus is released either way.
    mBus.stop();
    return ok;
}

// Sends no offset: the data starts wherever the chip's own address counter stands.
bool CI2CEeprom::readSequential(uint8_t* buffer, size_t length) {
    if (length == 0) return true;
    auto g = hold();
    bool ok = selectForRead(0);
    if (ok) {
        for (size_t i = 0; i < length; ++i) {
            buffer[i] = mBus.readByte();
            if (i + 1 < length)
                mBus.sendAck();
            else
                mBus.sendNack();
        }
    }
    mBus.stop();
    return ok;
}

bool CI2CEeprom::writePage(size_t offset, const uint8_t* buffer, size_t length) {
    // A zero length is refused before the next line, where length - 1 would wrap round.
    if (length == 0 || length > 8) return false;
    // First and last byte must share a page, since an EEPROM wraps to the page's start instead of
    // going on. With a page mask of 7, three bytes at offset 6 end at 8 and are refused.
    if ((offset & ~mPageMask) != ((offset + length - 1) & ~mPageMask)) return false;
    return writeBytes(offset, buffer, length);
}

bool CI2CEeprom::writeBytes(size_t offset, const uint8_t* buffer, size_t length) {
    if (!isValidOffset(offset)) return false;
    auto g = hold();
    if (!selectForWrite(offset)) return false;
    mBus.writeByte(static_cast<uint8_t>(offset & 0xFF));
    if (!mBus.getAck()) return false;
    bool ok = true;
    // Stops at the first byte not acknowledged; bytes sent before it may still be stored, so false
    // does not mean that nothing changed.
    for (size_t i = 0; i < length && ok; ++i) {
        mBus.writeByte(buffer[i]);
        ok = mBus.getAck();
    }
    mBus.stop();
    return ok;
}

bool CI2CEeprom512::writeShort(size_t offset, const uint8_t* buffer, size_t length) {
    // Parts made without short writes refuse every call, whatever the length.
    if (!mShortWrites || length > 4) return false;
    return writeBytes(offset, buffer, length);
}

// ---- the program's devices ----

CI2CTempSensor9& controllerTempSensor(int index) {
    static CI2CTempSensor9 sensors[2] = {{controllerI2CBus(), 0x98}, {controllerI2CBus(), 0x9A}};
    // Any index other than 1 gives sensor 0, so the reference is always valid; the accessors below
    // also replace a bad index instead of failing.
    return sensors[index == 1 ? 1 : 0];
}

CI2CPortExpander& psuPortExpander(int unit) {
    static CI2CPortExpander ports[3] = {
        {powerSupplyI2CBus(), 0x40}, {powerSupplyI2CBus(), 0x42}, {powerSupplyI2CBus(), 0x44}};
    return ports[unit >= 0 && unit <= 2 ? unit : 0];
}

CI2CTempSensor13& psuTempSensor(int unit) {
    static CI2CTempSensor13 sensors[3] = {
        {powerSupplyI2CBus(), 0x80}, {powerSupplyI2CBus(), 0x82}, {powerSupplyI2CBus(), 0x84}};
    return sensors[unit >= 0 && unit <= 2 ? unit : 0];
}

CI2CAdc& psuAdc(int unit) {
    // Auto-increment: one read walks the channels.
    static CI2CAdc adcs[3] = {
        {powerSupplyI2CBus(), 0x90, 4}, {powerSupplyI2CBus(), 0x92, 4}, {powerSupplyI2CBus(), 0x94, 4}};
    return adcs[unit >= 0 && unit <= 2 ? unit : 0];
}

CI2CEeprom256& eepromDevice(int index) {
    static CI2CEeprom256 parts[4] = {{powerSupplyI2CBus(), 0xA0},
                                     {powerSupplyI2CBus(), 0xA2},
                                     {powerSupplyI2CBus(), 0xA4},
                                     {controllerI2CBus(), 0xA0}};
    // Here the fallback is the last part, the one on the controller bus. It can share address 0xA0
    // with part 0 because they sit on different buses.
    return parts[index >= 0 && index <= 2 ? index : 3];
}

CI2CEeprom512& identityEeprom(int index) {
    static CI2CEeprom512 parts[2] = {{identityI2CBus(), 0xA0, false}, {identityI2CBus(), 0xA4, false}};
    return parts[index == 1 ? 1 : 0];
}

CI2CFanController& fanController(int index) {
    static CI2CFanController controllers[2] = {{fanBoardI2CBus(), 0x90}, {fanBoardI2CBus(), 0x96}};
    return controllers[index == 1 ? 1 : 0];
}
