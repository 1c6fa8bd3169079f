// The power supply set over the simulated power-supply bus: positions by
// frame size, presence from the CPU board, readings, alarms and status
// items from the units' chips, identity texts from their EEPROMs. The set
// is the program's one, so each test is its own frame.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

struct PowerSupplies : ::testing::Test {
    sim::FrameHardware hw;
    CPowerSupplySet& start(bool large) {
        hw.install();
        hw.cpuStatus.setLargeFrame(large);
        CPowerSupplySet& set = CPowerSupplySet::instance();
        testsupport::StdoutCapture quiet;
        set.detectUnits();
        return set;
    }
    // Six 16-character texts, no terminators.
    void writeIdentity(int unit, const std::string& prefix) {
        std::string bytes;
        for (int t = 0; t < 6; ++t) {
            std::string text = prefix + "-" + std::to_string(t) + "-ABCDEFGHIJKLMNOP";
            bytes += text.substr(0, 16);
        }
        hw.i2c.psuStorage[unit].write(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
};

TEST_F(PowerSupplies, SmallFrameHasTwoPositions) {
    CPowerSupplySet& set = start(false);
    EXPECT_EQ(set.getNumPossible(), 2u);
    EXPECT_EQ(set.getNumPresent(), 2u);
    const char* const names[] = {"left", "right", "not present", ""};
    for (uint32_t u = 0; u < 4; ++u) EXPECT_STREQ(set.getUnitName(u), names[u]) << u;
    EXPECT_TRUE(set.isUnitPresent(1));
    // Position 2 and an index past the set: absent, good, quiet, no readings.
    for (uint32_t u : {2u, 3u, 7u}) {
        EXPECT_FALSE(set.isUnitPresent(u)) << u;
        EXPECT_TRUE(set.isUnitGood(u)) << u;
        EXPECT_FALSE(set.hasUnitAlarm(u)) << u;
        EXPECT_EQ(set.getAlarmCount(u), 0u) << u;
        EXPECT_FALSE(set.getVoltageReading(u, 0).mValid) << u;
        EXPECT_FALSE(set.getStatusItem(u, 0).mValid) << u;
        EXPECT_FALSE(set.getIdentity(u, 0).mValid) << u;
    }
    // A second object of a unit, or one past the positions, is inert.
    testsupport::StdoutCapture out;
    CPowerSupplyUnit again(0), impossible(3);
    EXPECT_EQ(out.text(), "Power Supply Unit 0 already instantiated\nPower Supply Unit 3 is not possible\n");
    EXPECT_FALSE(again.isPresent());
    EXPECT_FALSE(impossible.isPresent());
    EXPECT_TRUE(set.isUnitPresent(0));
}

TEST_F(PowerSupplies, ReadingsAlarmsAndItemsFromTheChips) {
    CPowerSupplySet& set = start(true);
    EXPECT_EQ(set.getNumPossible(), 3u);
    EXPECT_EQ(set.getNumPresent(), 3u);
    EXPECT_STREQ(set.getUnitName(1), "center");
    EXPECT_STREQ(set.getUnitName(2), "right");

    hw.i2c.psuAdc[0]->setChannel(0, 202);
    hw.i2c.psuAdc[0]->setChannel(1, 119);
    CPowerSupplyReading v = set.getVoltageReading(0, 0);
    EXPECT_TRUE(v.mValid && v.mMeasured);
    EXPECT_FLOAT_EQ(v.mNominal, 48.5f);
    EXPECT_FLOAT_EQ(v.mValue, 48.48f);
    EXPECT_NEAR(set.getCurrentReading(0, 0).mValue, 10.0f, 0.01f);
    EXPECT_FALSE(set.getVoltageReading(0, 1).mValid);
    EXPECT_FALSE(set.getCurrentReading(0, 1).mValid);
    EXPECT_EQ(set.getVoltageChannelCount(0), 1u);

    // The status port's byte: which alarms are active, which items good.
    struct Case {
        uint8_t port;
        const char* alarms;  // categories 0 to 4, 1 active
        const char* items;   // items 0 to 3, 1 good
    } cases[] = {
        {0xB8, "00000", "1111"},
        {0x38, "10000", "1111"},  // bit 7 clear: the general alarm
        {0xBC, "01000", "1111"},  // bit 2 set: too hot
        {0xA8, "00100", "1101"},  // the centre fan stopped
        {0xBA, "00000", "0111"},  // output not good: an item, not an alarm
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        hw.i2c.psuPort[2]->setPort(c.port);
        std::string alarms, items;
        for (uint32_t a = 0; a < set.getAlarmCount(2); ++a) {
            CPowerSupplyAlarm alarm = set.getAlarm(2, a);
            EXPECT_TRUE(alarm.mValid);
            alarms += alarm.mActive ? '1' : '0';
        }
        for (uint32_t i = 0; i < 4; ++i) items += set.getStatusItem(2, i).mGood ? '1' : '0';
        EXPECT_EQ(alarms, c.alarms);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(set.hasUnitAlarm(2), std::string(c.alarms) != "00000");
    }
    EXPECT_STREQ(set.getAlarm(2, 3).mName, "Voltage");
    EXPECT_STREQ(set.getStatusItem(2, 1).mName, "Fan 1 (left)   Speed Good");
    hw.i2c.psuSensor[2]->setCelsius(41.5f);
    CPowerSupplyStatusItem temp = set.getStatusItem(2, 4);
    EXPECT_TRUE(temp.mHasValue);
    EXPECT_FLOAT_EQ(temp.mValue, 41.5f);

    // A unit reported absent is good and quiet whatever its chips say.
    hw.cpuStatus.setPowerSupplyAbsent(1, true);
    hw.i2c.psuPort[1]->setPort(0x00);
    EXPECT_FALSE(set.isUnitPresent(1));
    EXPECT_TRUE(set.isUnitGood(1));
    EXPECT_FALSE(set.hasUnitAlarm(1));
    EXPECT_EQ(set.countPresent(), 2u);
    EXPECT_EQ(set.getNumPresent(), 3u);  // the count found at start

    // Chips that do not answer: 0.0, no temperature, signals false.
    hw.i2c.psuAdc[0]->setAbsent(true);
    hw.i2c.psuSensor[0]->setAbsent(true);
    hw.i2c.psuPort[0]->setAbsent(true);
    v = set.getVoltageReading(0, 0);
    EXPECT_TRUE(v.mValid);
    EXPECT_EQ(v.mValue, 0.0f);
    EXPECT_FALSE(set.getStatusItem(0, 4).mHasValue);
    EXPECT_FALSE(set.getStatusItem(0, 0).mGood);
    EXPECT_FALSE(set.getAlarm(0, 0).mActive);
    EXPECT_TRUE(set.getAlarm(0, 1).mActive);
    EXPECT_TRUE(set.getAlarm(0, 2).mActive);
    EXPECT_TRUE(set.isUnitGood(0));

    // The callers' marks.
    set.setAlarmEnable(2, 1, true);
    set.setVoltageFlag(2, 0, true);
    set.setVoltageFlag(2, 1, true);
    EXPECT_TRUE(set.getAlarmEnable(2, 1));
    EXPECT_TRUE(set.getVoltageFlag(2, 0));
    EXPECT_FALSE(set.getVoltageFlag(2, 1));
    EXPECT_FALSE(set.getCurrentFlag(2, 0));
}

TEST_F(PowerSupplies, IdentityIsReadAgainAfterTheUnitWasPulled) {
    writeIdentity(0, "first");
    CPowerSupplySet& set = start(false);
    EXPECT_TRUE(set.isIdentityLoaded(0));
    EXPECT_EQ(set.getIdentityCount(0), 6u);
    CPowerSupplyIdentity id = set.getIdentity(0, 2);
    EXPECT_TRUE(id.mValid);
    EXPECT_STREQ(id.mName, "Serial number");
    EXPECT_STREQ(id.mText, "first-2-ABCDEFGH");  // 16 characters, terminated
    EXPECT_STREQ(set.getIdentity(0, 5).mName, "Country Of Manufacture");
    EXPECT_FALSE(set.getIdentity(0, 6).mValid);

    // Another unit's bytes in the same position: the cache holds until the
    // unit is seen absent.
    writeIdentity(0, "second");
    set.refreshIdentity();
    EXPECT_STREQ(set.getIdentity(0, 0).mText, "first-0-ABCDEFGH");
    hw.cpuStatus.setPowerSupplyAbsent(0, true);
    EXPECT_EQ(set.countPresent(), 1u);
    set.refreshIdentity();
    EXPECT_FALSE(set.isIdentityLoaded(0));
    hw.cpuStatus.setPowerSupplyAbsent(0, false);
    set.refreshIdentity();
    EXPECT_TRUE(set.isIdentityLoaded(0));
    EXPECT_STREQ(set.getIdentity(0, 0).mText, "second-0-ABCDEFG");

    // A failing EEPROM: the texts are empty.
    hw.i2c.psuEeprom[1]->setAbsent(true);
    hw.cpuStatus.setPowerSupplyAbsent(1, true);
    set.countPresent();
    hw.cpuStatus.setPowerSupplyAbsent(1, false);
    id = set.getIdentity(1, 0);
    EXPECT_TRUE(id.mValid);
    EXPECT_STREQ(id.mText, "");
}

using PowerSupplyThreads = PowerSupplies;

// Two readers load a re-inserted unit's identity at once.
TEST_F(PowerSupplyThreads, TwoReadersLoadTheIdentity) {
    writeIdentity(0, "first");
    CPowerSupplySet& set = start(false);
    writeIdentity(0, "second");
    hw.cpuStatus.setPowerSupplyAbsent(0, true);
    set.countPresent();
    hw.cpuStatus.setPowerSupplyAbsent(0, false);
    int wrong[2] = {};
    auto reader = [&set](int* bad) {
        for (int i = 0; i < 20; ++i)
            if (std::strcmp(set.getIdentity(0, static_cast<uint32_t>(i % 6)).mText,
                            ("second-" + std::to_string(i % 6) + "-ABCDEFG").c_str()) != 0)
                ++*bad;
    };
    std::thread other(reader, &wrong[1]);
    reader(&wrong[0]);
    other.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
