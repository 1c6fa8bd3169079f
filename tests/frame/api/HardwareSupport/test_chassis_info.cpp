// The chassis accessor's stored network settings and identity texts.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "sim/Eeprom.h"
#include "tests/support/TestSupport.h"

namespace {

struct ChassisInfo : ::testing::Test {
    CChassisInfoServices info;
    void TearDown() override {
        sim::nvConfigurationEeprom().erase();
        sim::frameIdentityEeprom().erase();
    }
};

TEST_F(ChassisInfo, IdentityTextsAreCutToTheirFields) {
    EXPECT_EQ(info.getSystemName(), "");  // erased
    EXPECT_EQ(info.getAssetTag(), "");
    info.setAssetTag("ABCDEFGHIJKLMNOPQRST");
    info.setLocation("Rack 4, row 2");
    EXPECT_EQ(info.getAssetTag(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(info.getLocation(), "Rack 4, row 2");
    char small[5];
    info.getLocation(small, sizeof small);
    EXPECT_STREQ(small, "Rack");
    info.setLocation("");
    EXPECT_EQ(info.getLocation(), "");
}

TEST_F(ChassisInfo, UnreadableEepromsAreReported) {
    uint8_t mac[6] = {0x00, 0x10, 0xB0, 0x00, 0x00, 0x07};
    ASSERT_TRUE(CCorvantaNVConfigurationStorage::instance().saveMACAddress(1, mac));
    uint8_t read[6] = {};
    EXPECT_TRUE(info.getMACAddress(read));
    EXPECT_EQ(std::memcmp(read, mac, 6), 0);

    sim::nvConfigurationEeprom().setFailing(true);
    sim::frameIdentityEeprom().setFailing(true);
    uint32_t ip = 7, mask = 8, gateway = 9;
    testsupport::StdoutCapture out;
    EXPECT_FALSE(info.getMACAddress(read));
    info.getFrameIPAddress(ip);
    info.getFrameSubnetMask(mask);
    info.getFrameGateway(gateway);
    EXPECT_EQ(info.getSystemName(), "");
    EXPECT_EQ(info.getAssetTag(), "");
    EXPECT_EQ(out.text(),
              "Unable to retreive frame gigabit mac address\n"
              "Unable to retreive frame ip address\n"
              "Unable to retreive frame subnet mask\n"
              "Unable to retreive frame gateway address\n"
              "Unable to retreive frame system name\n");
    EXPECT_EQ(ip, 7u);
    EXPECT_EQ(mask, 8u);
    EXPECT_EQ(gateway, 9u);
    // Interfaces and items outside the table are refused.
    EXPECT_FALSE(CCorvantaNVConfigurationStorage::instance().saveIPAddress(3, 1));
    EXPECT_FALSE(CCorvantaNVConfigurationStorage::itemLocation(18, nullptr, nullptr));
}

}  // namespace
