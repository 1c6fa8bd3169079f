// Stored IP settings of the networks and the set-up of "ether0".
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "frame/network/IPConfig.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "platform/rtos.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

// The bytes are laid out in memory in dotted order, so the number itself depends on the host:
// addr(10, 0, 0, 5) is 0x0500000A on a little-endian machine. Compare these values whole and do no
// arithmetic on them.
uint32_t addr(int a, int b, int c, int d) {
    uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
    uint32_t v;
    std::memcpy(&v, bytes, 4);  // network order, as inet_addr gives it
    return v;
}

// Gives each test its own simulated hardware with fresh chassis memory. The hardware is installed
// first because the memory is prepared on it. The call in TearDown is static, so the state it
// drops belongs to the storage class and would otherwise outlive the fixture.
struct IPConfigTest : ::testing::Test {
    sim::FrameHardware hw;
    void SetUp() override {
        hw.install();
        testsupport::freshChassisMemory(hw);
    }
    void TearDown() override { CCorvantaNVConfigurationStorage::forgetForRestart(); }
};

TEST_F(IPConfigTest, NetworksRoundTripAndKeepTheMaskReversed) {
    struct Case {
        uint16_t network;
        size_t maskOffset;  // in "MACAndId(A0)"
    } cases[] = {{0, 164}, {1, 216}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        CIPConfig config(c.network);
        // The last byte is 3 for network 0 and 4 for network 1, so a read answered from the other
        // network's record does not match.
        config.saveIPAddress(addr(10, 1, 2, c.network + 3));
        config.saveGateway(addr(10, 1, 2, 254));
        config.saveSubnetMask(addr(255, 255, 255, 0));
        uint32_t ip = 0, gw = 0, mask = 0;
        // Reading through a second object shows that the values come from storage shared by both,
        // not from members of the object that saved them.
        CIPConfig again(c.network);
        again.getIPAddress(&ip);
        again.getGateway(&gw);
        again.getSubnetMask(&mask);
        EXPECT_EQ(ip, addr(10, 1, 2, c.network + 3));
        EXPECT_EQ(gw, addr(10, 1, 2, 254));
        EXPECT_EQ(mask, addr(255, 255, 255, 0));
        uint8_t raw[4];
        ASSERT_TRUE(hw.i2c.identityStorage[0].read(c.maskOffset, raw, 4));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 4), std::string("\x00\xff\xff\xff", 4));
    }
    // The main controller has no MAC item: zeros, no message.
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    testsupport::StdoutCapture out;
    // The buffer starts as 1 to 6, so the zeros expected below must have been written by the call.
    CIPConfig(0).getMACAddress(mac);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), 6), std::string(6, '\0'));
}

TEST_F(IPConfigTest, UnknownInterfaceAndEepromFailuresAreReported) {
    uint32_t v = 77;
    {
        testsupport::StdoutCapture out;
        CIPConfig bad(2);
        bad.saveIPAddress(addr(1, 2, 3, 4));
        bad.getIPAddress(&v);
        // One message for three calls: the constructor reports the unknown number, while the later
        // save and get stay silent. The get also leaves its output alone, which is why v is still
        // 77.
        EXPECT_EQ(out.text(), "CIPConfig::CIPConfig: Unknown interface: 2");
        EXPECT_FALSE(bad.isValid());
        EXPECT_EQ(v, 77u);
    }
    // Chips that stop answering: the sets fail, the reads answer the cache,
    // which holds what was set.
    for (auto& chip : hw.i2c.identityEeprom) chip->setAbsent(true);
    hw.i2c.controllerEeprom->setAbsent(true);
    CMainControllerIPStore mainStore;
    CImageStoreIPStore imageStore;
    uint8_t mac[6] = {9, 9, 9, 9, 9, 9};
    testsupport::StdoutCapture out;
    mainStore.saveIPAddress(1);
    mainStore.saveGateway(1);
    mainStore.saveSubnetMask(1);
    imageStore.saveMACAddress(mac);
    mainStore.retrieveIPAddress(&v);
    mainStore.retrieveGateway(&v);
    mainStore.retrieveSubnetMask(&v);
    imageStore.retrieveMACAddress(mac);
    // A null destination must be survived without a message; the expected text has no line for it.
    mainStore.retrieveIPAddress(nullptr);
    EXPECT_EQ(out.text(),
              "Unable to save Main Controller IP address\n"
              "Unable to save Main Controller IP Gateway address\n"
              "Unable to save Main Controller IP subnet mask\n"
              "Unable to save Image Store MAC address\n");
    // v was 77 before the reads, so the 1 can only be the value whose save has just been reported
    // as failed.
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), 6), std::string(6, '\x09'));
}

// Adds a reset network device and stored settings for network 0. The base SetUp has to run first,
// since the saves need the chassis memory it prepares; TearDown undoes the two in reverse order.
struct EthernetTest : IPConfigTest {
    void SetUp() override {
        IPConfigTest::SetUp();
        platform::resetNetworkDevice();
        CIPConfig config(0);
        config.saveIPAddress(addr(10, 0, 0, 5));
        config.saveSubnetMask(addr(255, 255, 0, 0));
        config.saveGateway(addr(10, 0, 0, 1));
    }
    void TearDown() override {
        platform::resetNetworkDevice();
        IPConfigTest::TearDown();
    }
    // Looks the device up by name on each call, so the answer reflects the configuration at that
    // moment, also after a reset.
    const ETS_DEVICE_CFG& device() { return *EtsTCPGetDeviceCfg(EtsTCPGetDeviceHandle("ether0")); }
};

TEST_F(EthernetTest, StoredSettingsOrFactoryDefaultsWithS2) {
    struct Case {
        const char* switches;
        uint32_t ip, mask, gateway;
        const char* message;
    } cases[] = {
        {"", addr(10, 0, 0, 5), addr(255, 255, 0, 0), addr(10, 0, 0, 1), ""},
        {"S2", addr(192, 168, 0, 170), addr(255, 255, 255, 0), addr(192, 168, 0, 1),
         "CPharLapEthernet::configureInterface: Factory default IP settings active\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        testsupport::SettingsGuard g{{"boot_switches", c.switches}};
        CChassisInfoServices::forgetLatchedBootSwitch();  // the switches of this start
        platform::resetNetworkDevice();
        // The device is taken down first so that the isUp check further on proves that
        // configureInterface brought it up.
        ASSERT_EQ(EtsTCPBringDeviceDown(EtsTCPGetDeviceHandle("ether0")), 0);
        testsupport::StdoutCapture out;
        {
            // The object is gone before the checks below, so the addresses and the running device
            // must outlast it.
            CPharLapEthernet eth(0, "FrameEthernet");
            EXPECT_TRUE(eth.configureInterface());
        }
        EXPECT_EQ(out.text(), c.message);
        EXPECT_EQ(device().ipAddress, c.ip);
        EXPECT_EQ(device().subnetMask, c.mask);
        EXPECT_EQ(EtsTCPGetStackCfg()->defaultGateway, c.gateway);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(device().macAddress), 6), std::string(6, '\0'));
        ETS_DEVICE_STATUS status{};
        status.size = 16;
        ASSERT_EQ(EtsTCPGetDeviceStatus(EtsTCPGetDeviceHandle("ether0"), &status), 0);
        EXPECT_EQ(status.isUp, 1u);
        uint32_t stored = 0;
        CIPConfig(0).getIPAddress(&stored);
        EXPECT_EQ(stored, addr(10, 0, 0, 5));
    }
}

TEST_F(EthernetTest, NoDeviceFailsAndSocketsLayerIsShared) {
    {
        testsupport::SettingsGuard g{{"ether0_present", "0"}};
        platform::resetNetworkDevice();
        CPharLapEthernet eth(0, "FrameEthernet");
        EXPECT_FALSE(eth.configureInterface());
        // A failed set-up must not leave a user counted, or the shared sockets layer would seem to
        // be in use.
        EXPECT_EQ(CPharLapEthernet::users(), 0);
    }
    {
        testsupport::SettingsGuard g{{"ether0_up", "0"}};  // no link: the bring-up fails
        platform::resetNetworkDevice();
        testsupport::StdoutCapture out;
        CPharLapEthernet eth(0, "FrameEthernet");
        EXPECT_FALSE(eth.configureInterface());
        EXPECT_NE(out.text().find("EtsTCPBringDeviceUp() returned -1\n  Network services not started\n"),
                  std::string::npos);
        EXPECT_EQ(CPharLapEthernet::users(), 0);
    }
    platform::resetNetworkDevice();
    // Made with new so that it can be destroyed while the second object still holds its share.
    auto* first = new CPharLapEthernet(0, "FrameEthernet");
    CPharLapEthernet second(1, "ImageStore");
    EXPECT_TRUE(first->startNetworkServices());
    EXPECT_TRUE(second.startNetworkServices());
    // A repeated start counts once per object: three successful calls on two objects give two
    // users, and deleting one object leaves one.
    EXPECT_TRUE(second.startNetworkServices());
    EXPECT_EQ(CPharLapEthernet::users(), 2);
    delete first;
    EXPECT_EQ(CPharLapEthernet::users(), 1);
}

}  // namespace
