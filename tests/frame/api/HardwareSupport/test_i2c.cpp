// The I2C buses and their chips, end to end on the simulated lines: the
// protocol steps as line levels, the devices' encodings, acknowledge
// polling, and transactions of two threads on one bus.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "frame/api/HardwareSupport/I2CDevices.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

struct I2C : ::testing::Test {
    I2C() { hw.install(); }
    sim::I2CLines& lines() { return hw.i2c.lines; }
    // The bytes the master clocked after each start ('S' then eight bits).
    static std::vector<int> addressBytes(const std::string& log) {
        std::vector<int> out;
        for (size_t i = log.find('S'); i != std::string::npos && i + 8 < log.size(); i = log.find('S', i + 1))
            out.push_back(std::stoi(log.substr(i + 1, 8), nullptr, 2));
        return out;
    }
    sim::FrameHardware hw;
};

TEST_F(I2C, ProtocolStepsAsLineLevels) {
    CI2CBus& bus = fanBoardI2CBus();
    lines().setLogging(true);
    lines().clearLog(sim::I2CChassis::kFanBoard);
    bus.writeByte(0xA5);
    EXPECT_EQ(lines().log(sim::I2CChassis::kFanBoard), "10100101");

    EXPECT_EQ(bus.readByte(), 0xFF);  // floating
    hw.i2c.fanController[0]->setStuckLow(true);
    EXPECT_EQ(bus.readByte(), 0x00);
    hw.i2c.fanController[0]->setStuckLow(false);

    bus.start();
    EXPECT_FALSE(bus.getAck());  // nothing addressed
    EXPECT_FALSE(bus.ackOrStop());
    EXPECT_TRUE(lines().scl(sim::I2CChassis::kFanBoard));
    EXPECT_TRUE(lines().sda(sim::I2CChassis::kFanBoard));
    // The other buses' lines were never touched.
    EXPECT_TRUE(lines().scl(sim::I2CChassis::kIdentity));
    EXPECT_TRUE(lines().sda(sim::I2CChassis::kIdentity));
}

TEST_F(I2C, SensorsConvertersAndPortsReadThroughTheBus) {
    struct Case {
        float set;
        float want;
    } nine[] = {{25.5f, 25.5f}, {255.5f, 255.5f}, {0.0f, 0.0f}};
    for (const Case& c : nine) {
        hw.i2c.controllerSensor[1]->setCelsius(c.set);
        float t = -1;
        EXPECT_TRUE(controllerTempSensor(1).readTemperature(t));
        EXPECT_FLOAT_EQ(t, c.want);
    }
    struct Limit {
        float c;
        uint16_t word;
    } limits[] = {{80.0f, 0x5000}, {80.5f, 0x5080}, {80.7f, 0x5080}};
    for (const Limit& l : limits) {
        EXPECT_TRUE(controllerTempSensor(0).writeLimit(l.c));
        EXPECT_EQ(hw.i2c.controllerSensor[0]->reg(3), l.word) << l.c;
        float back = 0;
        EXPECT_TRUE(controllerTempSensor(0).readLimit(back));
        EXPECT_FLOAT_EQ(back, l.word / 256.0f);
    }
    hw.i2c.psuSensor[1]->setCelsius(25.0f);  // 0x0C, 0x80
    hw.i2c.psuAdc[2]->setChannel(0, 50);
    hw.i2c.psuAdc[2]->setChannel(1, 119);
    float t = 0;
    EXPECT_TRUE(psuTempSensor(1).readTemperature(t));
    EXPECT_FLOAT_EQ(t, 25.0f);
    uint8_t raw[2] = {};
    EXPECT_EQ(psuAdc(2).control(), 4);
    EXPECT_TRUE(psuAdc(2).readChannels(raw, 0, 2));
    EXPECT_EQ(raw[0], 50);
    EXPECT_EQ(raw[1], 119);
    EXPECT_FLOAT_EQ(CI2CAdc::toVolts(raw[0]), 12.0f);
    EXPECT_NEAR(CI2CAdc::toAmps(raw[1]), 10.0f, 0.01f);

    uint8_t port = 0;
    EXPECT_TRUE(psuPortExpander(0).readPort(port));
    EXPECT_EQ(port, 0xB8);  // healthy
    EXPECT_TRUE(CI2CPortExpander::isShutdownWarning(0x39));
    EXPECT_TRUE(CI2CPortExpander::isOutputGood(0x39));
    EXPECT_TRUE(CI2CPortExpander::isTemperatureGood(0x39));
    EXPECT_TRUE(CI2CPortExpander::isLeftFanGood(0x39));
    EXPECT_TRUE(CI2CPortExpander::isCentreFanGood(0x39));
    EXPECT_TRUE(CI2CPortExpander::isRightFanGood(0x39));
    EXPECT_TRUE(CI2CPortExpander::isGeneralAlarm(0x39));
    hw.i2c.psuPort[0]->setPort(sim::I2CPortChip::kHealthy & ~0x10);
    bool good = true;
    EXPECT_TRUE(psuPortExpander(0).centreFanGood(good));
    EXPECT_FALSE(good);
}

TEST_F(I2C, FanControllerRegistersPinFunctionsAndTachometers) {
    CI2CFanController& top = fanController(0);
    EXPECT_TRUE(top.writeGpioDefinition(0xFF));
    EXPECT_TRUE(top.setGpio1Function(0x04));
    EXPECT_EQ(hw.i2c.fanController[0]->pinFunctions(), 0xF7);
    uint8_t bits = 0;
    EXPECT_TRUE(top.getGpio2Function(bits));
    EXPECT_EQ(bits, 0x30);
    hw.i2c.fanController[1]->setTach(2, 0x42);
    uint8_t tach = 0;
    EXPECT_TRUE(fanController(1).readTach2(tach));
    EXPECT_EQ(tach, 0x42);

    // A controller that does not acknowledge reads nothing, not 0xFF.
    hw.i2c.fanController[1]->setAbsent(true);
    uint8_t v = 0x11;
    EXPECT_FALSE(fanController(1).readTach2(v));
    EXPECT_FALSE(fanController(1).readCurrent(v));
    EXPECT_FALSE(fanController(1).setGpio0Function(0x01));
    EXPECT_EQ(v, 0x11);
}

TEST_F(I2C, EepromsAddressPagesAndPolling) {
    CI2CEeprom512& macAndId = identityEeprom(0);
    uint8_t seed = 0x5A;
    ASSERT_TRUE(hw.i2c.identityStorage[0].write(0x105, &seed, 1));
    lines().setLogging(true);
    lines().clearLog(sim::I2CChassis::kIdentity);
    uint8_t b = 0;
    EXPECT_TRUE(macAndId.readByteAt(0x105, b));
    EXPECT_EQ(b, 0x5A);
    std::string log = lines().log(sim::I2CChassis::kIdentity);
    EXPECT_EQ(addressBytes(log), (std::vector<int>{0xA2, 0xA3}));
    EXPECT_EQ(std::stoi(log.substr(log.find('S') + 10, 8), nullptr, 2), 0x05);
    EXPECT_FALSE(macAndId.readByteAt(512, b));
    EXPECT_FALSE(identityEeprom(1).writeShort(0, &seed, 1));  // the identity parts take none

    struct Page {
        size_t offset;
        size_t length;
        bool accepted;
    } pages[] = {{6, 2, true}, {7, 2, false}, {0, 9, false}, {0, 8, true}, {255, 1, true}, {256, 1, false}};
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const Page& p : pages) EXPECT_EQ(eepromDevice(0).writePage(p.offset, data, p.length), p.accepted) << p.offset;
    uint8_t back[8] = {};
    EXPECT_TRUE(eepromDevice(0).read(0, back, 8));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 8), std::vector<uint8_t>(data, data + 8));

    // Busy with its write cycle: a later poll selects it.
    hw.i2c.controllerEeprom->setWriteCyclePolls(1);
    lines().clearLog(sim::I2CChassis::kController);
    EXPECT_TRUE(eepromDevice(3).writeByteAt(0x10, 0x77));
    EXPECT_TRUE(eepromDevice(3).readByteAt(0x10, b));
    EXPECT_EQ(b, 0x77);
    // The write, the ignored poll, the read's two.
    EXPECT_EQ(addressBytes(lines().log(sim::I2CChassis::kController)), (std::vector<int>{0xA0, 0xA0, 0xA0, 0xA1}));

    // Absent: every access fails once the polling gives up.
    hw.i2c.psuEeprom[2]->setAbsent(true);
    EXPECT_FALSE(eepromDevice(2).readByteAt(0, b));
    EXPECT_TRUE(lines().scl(sim::I2CChassis::kPowerSupplies));  // a read ends with a stop
    EXPECT_TRUE(lines().sda(sim::I2CChassis::kPowerSupplies));
    EXPECT_FALSE(eepromDevice(2).writeByteAt(0, 1));
    // No acknowledge after the offset byte: the write fails.
    hw.i2c.psuEeprom[1]->setNackAfter(1);
    EXPECT_FALSE(eepromDevice(1).writePage(0, data, 2));
}

// A poller held off past its time limit right after its first poll (a busy
// processor) still selects the chip that finished its write cycle meanwhile.
TEST_F(I2C, APollerHeldOffPastItsLimitPollsOnceMore) {
    struct HeldOff : CI2CEeprom256 {
        I2C& test;
        size_t started = 0;
        HeldOff(I2C& t) : CI2CEeprom256(controllerI2CBus(), 0xA0), test(t) {}
        size_t polls() { return addressBytes(test.lines().log(sim::I2CChassis::kController)).size(); }
        void startTimeout() override {
            CI2CEeprom256::startTimeout();
            started = polls();
        }
        bool timeoutExpired() override { return polls() > started; }
    } heldOff(*this);
    lines().setLogging(true);
    hw.i2c.controllerEeprom->setWriteCyclePolls(1);
    EXPECT_TRUE(eepromDevice(3).writeByteAt(0x20, 0x42));
    uint8_t b = 0;
    EXPECT_TRUE(heldOff.readByteAt(0x20, b));
    EXPECT_EQ(b, 0x42);
    // Absent, it still fails.
    hw.i2c.controllerEeprom->setAbsent(true);
    EXPECT_FALSE(heldOff.readByteAt(0x20, b));
}

using I2CThreads = I2C;

TEST_F(I2CThreads, TransactionsOfTwoThreadsOnOneBusDoNotMix) {
    testsupport::TempDrive drive;
    std::string folder = drive.hostRoot() + "/eeprom";
    hw.i2c.attachFiles(folder);
    hw.i2c.psuSensor[0]->setCelsius(31.5f);
    hw.i2c.psuAdc[0]->setChannel(0, 50);
    constexpr int kRounds = 1000;
    int wrongReadings = 0;
    std::thread sensors([&] {
        for (int i = 0; i < kRounds; ++i) {
            float t = 0;
            uint8_t raw[1] = {};
            if (i % 2 == 0 && (!psuTempSensor(0).readTemperature(t) || t != 31.5f)) ++wrongReadings;
            if (i % 2 == 1 && (!psuAdc(0).readChannels(raw, 0, 1) || raw[0] != 50)) ++wrongReadings;
        }
    });
    // The identity part shares no bus with the sensors, the supply's
    // EEPROM does.
    std::vector<uint8_t> want(256, 0xFF);
    int failedWrites = 0;
    for (int i = 0; i < kRounds; ++i) {
        uint8_t v = static_cast<uint8_t>(i * 7);
        size_t at = static_cast<size_t>(i % 256);
        if (!eepromDevice(0).writeByteAt(at, v)) ++failedWrites;
        want[at] = v;
    }
    sensors.join();
    EXPECT_EQ(wrongReadings, 0);
    EXPECT_EQ(failedWrites, 0);
    std::string file = drive.read("eeprom/i2c-psu-A0.eeprom");
    ASSERT_EQ(sim::checkEepromFile(file, 256), sim::EepromFileState::Good);
    EXPECT_EQ(file.substr(0, 256), std::string(want.begin(), want.end()));
    hw.i2c.attachFiles("");
}

// The buses share the line registers: a chip holding its SDA low (here the
// tachometer's leading 0 bits) must not become the master's own 0 on that
// bus when another bus's update rewrites the register.
TEST_F(I2CThreads, TransactionsOnTwoBusesAtOnceDoNotMix) {
    hw.i2c.fanController[0]->setTach(0, 0x3C);
    hw.i2c.controllerSensor[1]->setCelsius(25.5f);
    constexpr int kRounds = 300;
    int wrongTachs = 0, wrongTemperatures = 0;
    std::thread fans([&] {
        for (int i = 0; i < kRounds; ++i) {
            uint8_t tach = 0;
            if (!fanController(0).readTach0(tach) || tach != 0x3C) ++wrongTachs;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        float t = 0;
        if (!controllerTempSensor(1).readTemperature(t) || t != 25.5f) ++wrongTemperatures;
    }
    fans.join();
    EXPECT_EQ(wrongTachs, 0);
    EXPECT_EQ(wrongTemperatures, 0);
}

struct ScriptedCounter : CPerformanceCounterSource {
    int64_t freq;
    std::vector<int64_t> readings;
    size_t next = 0;
    int64_t step = 5;
    ScriptedCounter(int64_t f, std::vector<int64_t> r) : freq(f), readings(std::move(r)) {}
    int64_t frequency() override { return freq; }
    int64_t counter() override {
        if (next < readings.size()) return readings[next++];
        ++next;
        return readings.back() + step * static_cast<int64_t>(next - readings.size());
    }
};

TEST(MicrosecondTimer, SlowCountersAndCountersGoingBack) {
    ScriptedCounter slow(999999, {0});
    CMicrosecondTimer none(&slow);
    EXPECT_EQ(none.ticksPerMicrosecond(), 0);
    none.wait(1000);
    EXPECT_EQ(slow.next, 0u);  // returned without reading the counter

    // 100 ticks: +10, then back to 5 (counted as 5), then +5 a reading.
    ScriptedCounter back(1000000, {1000, 1010, 5});
    CMicrosecondTimer timer(&back);
    timer.wait(100);
    EXPECT_EQ(back.next, 3u + 17u);
}

}  // namespace
