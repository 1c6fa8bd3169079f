// The chassis' four I2C buses, driven one line at a time through the CPU
// board's clock register (0xA08E0200) and data register (0xA08E0202): one
// bit per bus, 1 releases the line, 0 pulls it low. The master paces every
// step with a 10 us busy wait (the setting i2c_line_wait_us), never reads SCL, does no arbitration and no
// retry. Each bus has a lock that a device holds for a whole transaction,
// so callers on different threads cannot interleave their transactions.
#pragma once

#include <cstdint>
#include <mutex>

namespace cpuboard {
constexpr uint32_t kI2CClock = 0xA08E0200;
constexpr uint32_t kI2CData = 0xA08E0202;
}  // namespace cpuboard

// Where the microsecond timer reads time; the default is the performance
// counter.
class CPerformanceCounterSource {
public:
    virtual ~CPerformanceCounterSource() = default;
    virtual int64_t frequency();
    virtual int64_t counter();
};

class CMicrosecondTimer {
public:
    // Keeps frequency / 1,000,000 ticks per microsecond (0 below 1 MHz: every
    // wait returns at once). The source must outlive the timer.
    explicit CMicrosecondTimer(CPerformanceCounterSource* source = nullptr);
    int64_t ticksPerMicrosecond() const { return mTicksPerUs; }
    // Busy-waits; a counter that goes backwards counts its new reading as
    // the time passed, so the wait still ends.
    void wait(int64_t microseconds);

private:
    CPerformanceCounterSource* mSource;
    int64_t mTicksPerUs;
};

class CI2CLineDriver {
public:
    virtual ~CI2CLineDriver() = default;
    virtual void sclHigh() = 0;
    virtual void sclLow() = 0;
    virtual void sdaHigh() = 0;
    virtual void sdaLow() = 0;
    // The bus's bit of the data register (its SDA level), or 1.
    virtual uint8_t readSda() = 0;
    virtual void lineWait() = 0;
};

class CI2CBus : public CI2CLineDriver {
public:
    virtual void start();
    virtual void stop();
    virtual void writeByte(uint8_t b);
    virtual uint8_t readByte();
    // True when the slave pulled SDA low on the acknowledge clock.
    virtual bool getAck();
    virtual void unused() {}
    // getAck, then stop when it failed.
    virtual bool ackOrStop();
    virtual void sendAck();
    virtual void sendNack();

    // Held by a device from its first start to its final stop.
    std::recursive_mutex& transactionLock() { return mLock; }

private:
    std::recursive_mutex mLock;
};

// One bus on the CPU board's two line registers.
class CCpuBoardI2CBus : public CI2CBus {
public:
    explicit CCpuBoardI2CBus(uint16_t bit);
    uint16_t bit() const { return mBit; }
    void sclHigh() override;
    void sclLow() override;
    void sdaHigh() override;
    void sdaLow() override;
    uint8_t readSda() override;
    void lineWait() override;

private:
    void update(uint32_t reg, bool set);
    uint16_t mBit;
    CMicrosecondTimer mTimer;
    int64_t mLineWaitUs;  // the setting i2c_line_wait_us
};

// A power supplies (0x04), B identity (0x08), C fan board (0x10), D
// controller (0x20); live for the program.
CCpuBoardI2CBus& powerSupplyI2CBus();
CCpuBoardI2CBus& identityI2CBus();
CCpuBoardI2CBus& fanBoardI2CBus();
CCpuBoardI2CBus& controllerI2CBus();
