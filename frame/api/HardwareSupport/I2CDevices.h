// The chips on the I2C buses: sensors, fan controllers, the power supplies'
// status ports and A/D converters, and the EEPROMs. Every public operation
// holds its bus's transaction lock from its first start to its final stop
// (acknowledge polling included), so threads sharing a bus take turns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "frame/api/HardwareSupport/I2CBus.h"

class CI2CDevice {
public:
    CI2CDevice(CI2CBus& bus, uint8_t address)
        : mBus(bus), mAddress(address), mReadAddress(address | 1), mWriteAddress(address & 0xFE) {}
    virtual ~CI2CDevice() = default;
    virtual void startWith(uint8_t b);
    virtual void startWrite();
    virtual void restartWith(uint8_t b);
    virtual void startRead();

    uint8_t address() const { return mAddress; }
    CI2CBus& bus() { return mBus; }

protected:
    std::unique_lock<std::recursive_mutex> hold() {
        return std::unique_lock<std::recursive_mutex>(mBus.transactionLock());
    }
    // startWrite, the register number; no stop.
    bool pointTo(uint8_t reg);
    // After the pointer is set: one byte written, then stop.
    bool writeByteAndStop(uint8_t value);
    // After the pointer is set: a read start, one byte, then stop.
    bool readByteAndStop(uint8_t& value);
    // After the pointer is set: a read start, two bytes (the first
    // acknowledged, the second not), then stop.
    bool readTwoBytesAndStop(uint8_t& first, uint8_t& second);
    // A read start, one byte not acknowledged, then stop: a read at the
    // chip's current pointer.
    bool readCurrentByte(uint8_t& value);
    // One whole transaction: the pointer set to reg, one byte written or
    // read, then stop.
    bool writeRegisterByte(uint8_t reg, uint8_t value);
    bool readRegisterByte(uint8_t reg, uint8_t& value);

    CI2CBus& mBus;
    uint8_t mAddress;
    uint8_t mReadAddress;
    uint8_t mWriteAddress;
};

class CI2CTempSensor9 : public CI2CDevice {
public:
    using CI2CDevice::CI2CDevice;
    virtual bool readTemperature(float& celsius);
    virtual bool readTemperatureNow(float& celsius);
    virtual bool writeConfig(uint8_t value);
    virtual bool readConfig(uint8_t& value);
    virtual bool writeHysteresis(float celsius);
    virtual bool writeLimit(float celsius);
    virtual bool readHysteresis(float& celsius);
    virtual bool readLimit(float& celsius);
    virtual bool setPointer(uint8_t reg);
    virtual bool readRegisterTemperature(uint8_t reg, float& celsius);
    virtual bool writeTemperatureRegister(uint8_t reg, float celsius);
};

class CI2CTempSensor13 : public CI2CDevice {
public:
    using CI2CDevice::CI2CDevice;
    virtual bool readTemperature(float& celsius);
    virtual bool writeConfig(uint8_t value);
    virtual bool readConfig(uint8_t& value);
    virtual bool setPointer(uint8_t reg);
};

class CI2CFanController : public CI2CDevice {
public:
    using CI2CDevice::CI2CDevice;
    static constexpr uint8_t kSpeed = 0x00, kConfig = 0x02, kGpioDefinition = 0x04, kDac = 0x06,
                             kAlarmEnable = 0x08, kAlarm = 0x0A, kTach0 = 0x0C, kGpioStatus = 0x14,
                             kCountTime = 0x16;
    virtual bool setGpio0Function(uint8_t bits) { return setField(0xFC, bits); }
    virtual bool getGpio0Function(uint8_t& bits) { return getField(0x03, bits); }
    virtual bool setGpio1Function(uint8_t bits) { return setField(0xF3, bits); }
    virtual bool getGpio1Function(uint8_t& bits) { return getField(0x0C, bits); }
    virtual bool writeSpeed(uint8_t v) { return writeRegister(kSpeed, v); }
    virtual bool readSpeed(uint8_t& v) { return readRegister(kSpeed, v); }
    virtual bool writeConfig(uint8_t v) { return writeRegister(kConfig, v); }
    virtual bool readConfig(uint8_t& v) { return readRegister(kConfig, v); }
    virtual bool writeGpioDefinition(uint8_t v) { return writeRegister(kGpioDefinition, v); }
    virtual bool readGpioDefinition(uint8_t& v) { return readRegister(kGpioDefinition, v); }
    virtual bool writeDac(uint8_t v) { return writeRegister(kDac, v); }
    virtual bool readDac(uint8_t& v) { return readRegister(kDac, v); }
    virtual bool writeAlarmEnable(uint8_t v) { return writeRegister(kAlarmEnable, v); }
    virtual bool readAlarmEnable(uint8_t& v) { return readRegister(kAlarmEnable, v); }
    virtual bool readAlarm(uint8_t& v) { return readRegister(kAlarm, v); }
    virtual bool readTach0(uint8_t& v) { return readRegister(kTach0, v); }
    virtual bool readTach1(uint8_t& v) { return readRegister(kTach0 + 2, v); }
    virtual bool readTach2(uint8_t& v) { return readRegister(kTach0 + 4, v); }
    virtual bool readTach3(uint8_t& v) { return readRegister(kTach0 + 6, v); }
    virtual bool writeGpioStatus(uint8_t v) { return writeRegister(kGpioStatus, v); }
    virtual bool writeCountTime(uint8_t v) { return writeRegister(kCountTime, v); }
    virtual bool readCountTime(uint8_t& v) { return readRegister(kCountTime, v); }
    virtual bool writeRegister(uint8_t reg, uint8_t value);
    virtual bool readRegister(uint8_t reg, uint8_t& value);
    virtual bool setPointer(uint8_t reg);
    // Reads the register the pointer selects; false when the chip does not
    // acknowledge its read address.
    virtual bool readCurrent(uint8_t& value);
    virtual bool setGpio2Function(uint8_t bits) { return setField(0xCF, bits); }
    virtual bool getGpio2Function(uint8_t& bits) { return getField(0x30, bits); }
    virtual bool getGpio3Function(uint8_t& bits) { return getField(0x40, bits); }
    virtual bool getGpio4Function(uint8_t& bits) { return getField(0x80, bits); }

private:
    bool setField(uint8_t keep, uint8_t bits);
    bool getField(uint8_t mask, uint8_t& bits);
};

class CI2CPortExpander : public CI2CDevice {
public:
    using CI2CDevice::CI2CDevice;
    virtual bool readPort(uint8_t& port);
    static bool isShutdownWarning(uint8_t p) { return (p & 0x01) != 0; }
    virtual bool shutdownWarning(bool& on) { return test(isShutdownWarning, on); }
    static bool isOutputGood(uint8_t p) { return (p & 0x02) == 0; }
    virtual bool outputGood(bool& on) { return test(isOutputGood, on); }
    static bool isTemperatureGood(uint8_t p) { return (p & 0x04) == 0; }
    virtual bool temperatureGood(bool& on) { return test(isTemperatureGood, on); }
    static bool isLeftFanGood(uint8_t p) { return (p & 0x08) != 0; }
    virtual bool leftFanGood(bool& on) { return test(isLeftFanGood, on); }
    static bool isCentreFanGood(uint8_t p) { return (p & 0x10) != 0; }
    virtual bool centreFanGood(bool& on) { return test(isCentreFanGood, on); }
    static bool isRightFanGood(uint8_t p) { return (p & 0x20) != 0; }
    virtual bool rightFanGood(bool& on) { return test(isRightFanGood, on); }
    static bool isGeneralAlarm(uint8_t p) { return (p & 0x80) == 0; }
    virtual bool generalAlarm(bool& on) { return test(isGeneralAlarm, on); }

private:
    bool test(bool (*signal)(uint8_t), bool& on);
};

class CI2CAdc : public CI2CDevice {
public:
    CI2CAdc(CI2CBus& bus, uint8_t address, uint8_t control = 0) : CI2CDevice(bus, address), mControl(control) {}
    // count 0 reads one value, above 4 reads four.
    virtual bool readChannels(uint8_t* buffer, int channel, int count);
    virtual bool writeOutput(uint8_t) { return false; }
    static float toVolts(uint8_t raw) { return raw * 0.24f; }
    static float toAmps(uint8_t raw) { return raw * 0.084f; }
    uint8_t control() const { return mControl; }

private:
    uint8_t mControl;
};

class CI2CEeprom : public CI2CDevice {
public:
    CI2CEeprom(CI2CBus& bus, uint8_t address, size_t size, uint16_t highMask, size_t pageSize)
        : CI2CDevice(bus, address), mSize(size), mHighMask(highMask), mPageSize(pageSize), mPageMask(pageSize - 1) {}
    virtual size_t getSize() { return mSize; }
    virtual bool readCurrentByte(uint8_t& value);
    virtual bool readByteAt(size_t offset, uint8_t& value);
    virtual bool read(size_t offset, uint8_t* buffer, size_t length);
    virtual bool readSequential(uint8_t* buffer, size_t length);
    virtual bool writeByteAt(size_t offset, uint8_t value) { return writeBytes(offset, &value, 1); }
    virtual bool writePage(size_t offset, const uint8_t* buffer, size_t length);
    virtual size_t bytesToPageEnd(size_t offset) { return mPageSize - (offset & mPageMask); }
    virtual bool writeBytes(size_t offset, const uint8_t* buffer, size_t length);
    virtual bool isValidOffset(size_t offset) { return offset < mSize; }
    virtual uint8_t writeAddressFor(size_t offset) {
        return static_cast<uint8_t>(mWriteAddress | ((offset >> 7) & (mHighMask >> 7)));
    }
    virtual uint8_t readAddressFor(size_t offset) {
        return static_cast<uint8_t>(mReadAddress | ((offset >> 7) & (mHighMask >> 7)));
    }
    // Acknowledge polling for up to 20 ms: the chip ignores its address
    // while it runs a write cycle.
    virtual bool selectForWrite(size_t offset) { return select(writeAddressFor(offset)); }
    virtual bool selectForRead(size_t offset) { return select(readAddressFor(offset)); }
    virtual void startTimeout();
    virtual void pollPause() {}
    virtual bool timeoutExpired();

private:
    bool select(uint8_t address);

    size_t mSize;
    uint16_t mHighMask;
    size_t mPageSize;
    size_t mPageMask;
    int64_t mTicksPerMs = 0;
    int64_t mRemaining = 0;
    int64_t mLast = 0;
};

class CI2CEeprom256 : public CI2CEeprom {
public:
    CI2CEeprom256(CI2CBus& bus, uint8_t address) : CI2CEeprom(bus, address, 256, 0, 8) {}
};

class CI2CEeprom512 : public CI2CEeprom {
public:
    CI2CEeprom512(CI2CBus& bus, uint8_t address, bool shortWrites = true)
        : CI2CEeprom(bus, address, 512, 0x100, 16), mShortWrites(shortWrites) {}
    // At most 4 bytes; the identity parts answer false.
    virtual bool writeShort(size_t offset, const uint8_t* buffer, size_t length);

private:
    bool mShortWrites;
};

CI2CTempSensor9& controllerTempSensor(int index);
CI2CPortExpander& psuPortExpander(int unit);
CI2CTempSensor13& psuTempSensor(int unit);
CI2CAdc& psuAdc(int unit);
// 0 to 2: the power supplies' EEPROMs; anything else the controller's.
CI2CEeprom256& eepromDevice(int index);
CI2CEeprom512& identityEeprom(int index);
CI2CFanController& fanController(int index);
