#include "platform/sockets.h"

#include "frame/network/IPConfig.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "platform/rtos.h"

namespace {
void sayf(const char* format, const char* name) {
    std::printf(format, name);
    std::fflush(stdout);
}

CMainControllerIPStore gMainStore;
CImageStoreIPStore gImageStore;
}  // namespace

uint16_t CPharLapEthernet::sUsers = 0;
bool CPharLapEthernet::sShowAddresses = false;

namespace {
std::string dotted(uint32_t networkOrder) {
    uint8_t b[4];
    std::memcpy(b, &networkOrder, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
}  // namespace

bool parseDottedQuad(const char* text, uint32_t* networkOrder) {
    uint8_t b[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        unsigned v = 0;
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            if (++digits > 3) return false;
            v = v * 10 + static_cast<unsigned>(*p++ - '0');
        }
        if (v > 255) return false;
        b[i] = static_cast<uint8_t>(v);
        if (i < 3 && *p++ != '.') return false;
    }
    if (*p != '\0') return false;
    std::memcpy(networkOrder, b, 4);
    return true;
}

namespace {
struct DefaultAddresses {
    const char* ip;
    const char* mask;
    const char* gateway;
};
constexpr DefaultAddresses kFactoryDefaults[3] = {
    {"192.168.0.170", "255.255.255.0", "192.168.0.1"},
    {"192.168.0.171", "255.255.255.0", "192.168.0.1"},
    {"192.168.0.172", "255.255.255.0", "192.168.0.1"},
};
}  // namespace

const char* factoryDefaultAddress(unsigned interfaceNumber, DefaultAddress which) {
    if (interfaceNumber >= 3) return nullptr;
    const DefaultAddresses& d = kFactoryDefaults[interfaceNumber];
    return which == DefaultAddress::IP ? d.ip : which == DefaultAddress::Mask ? d.mask : d.gateway;
}

// ---- stores ----

CNVConfigurationStorage* CMainControllerIPStore::storage() const { return CCorvantaNVConfigurationStorage::getInstance(); }
CNVConfigurationStorage* CGigabitIPStore::storage() const { return CCorvantaNVConfigurationStorage::getInstance(); }
CNVConfigurationStorage* CImageStoreIPStore::storage() const { return CCorvantaNVConfigurationStorage::getInstance(); }

void CIPConfigStore::saveIPAddress(uint32_t value) {
    if (!(storage() && storage()->setIpAddress(interfaceId(), value))) sayf("Unable to save %s IP address\n", interfaceName());
}

void CIPConfigStore::saveGateway(uint32_t value) {
    if (!(storage() && storage()->setGateway(interfaceId(), value))) sayf("Unable to save %s IP Gateway address\n", interfaceName());
}

void CIPConfigStore::saveSubnetMask(uint32_t value) {
    if (!(storage() && storage()->setSubnetMask(interfaceId(), value))) sayf("Unable to save %s IP subnet mask\n", interfaceName());
}

void CIPConfigStore::saveMACAddress(const uint8_t mac[6]) {
    if (!(storage() && storage()->setMacAddress(interfaceId(), mac))) sayf("Unable to save %s MAC address\n", interfaceName());
}

void CIPConfigStore::retrieveIPAddress(uint32_t* value) {
    if (value && !(storage() && storage()->getIpAddress(interfaceId(), value)))
        sayf("Unable to retreive %s IP address\n", interfaceName());
}

void CIPConfigStore::retrieveGateway(uint32_t* value) {
    if (value && !(storage() && storage()->getGateway(interfaceId(), value)))
        sayf("Unable to retreive %s IP Gateway address\n", interfaceName());
}

void CIPConfigStore::retrieveSubnetMask(uint32_t* value) {
    if (value && !(storage() && storage()->getSubnetMask(interfaceId(), value)))
        sayf("Unable to retreive %s IP subnet mask\n", interfaceName());
}

void CIPConfigStore::retrieveMACAddress(uint8_t mac[6]) {
    if (!mac || (storage() && storage()->getMacAddress(interfaceId(), mac))) return;
    std::memset(mac, 0, 6);
    sayf("Unable to retrieve %s MAC address\n", interfaceName());
}

// ---- CIPConfig ----

CIPConfig::CIPConfig(uint16_t interfaceNumber) : mInterface(interfaceNumber), mValid(interfaceNumber <= 1) {
    if (!mValid) {
        std::printf("CIPConfig::CIPConfig: Unknown interface: %d", interfaceNumber);
        std::fflush(stdout);
    }
}

CIPConfigStore* CIPConfig::store() {
    if (!mValid) return nullptr;
    return mInterface == 0 ? static_cast<CIPConfigStore*>(&gMainStore) : &gImageStore;
}

void CIPConfig::saveIPAddress(uint32_t v) {
    if (CIPConfigStore* s = store()) s->saveIPAddress(v);
}
void CIPConfig::saveGateway(uint32_t v) {
    if (CIPConfigStore* s = store()) s->saveGateway(v);
}
void CIPConfig::saveSubnetMask(uint32_t v) {
    if (CIPConfigStore* s = store()) s->saveSubnetMask(v);
}
void CIPConfig::getIPAddress(uint32_t* v) {
    if (CIPConfigStore* s = store()) s->retrieveIPAddress(v);
}
void CIPConfig::getGateway(uint32_t* v) {
    if (CIPConfigStore* s = store()) s->retrieveGateway(v);
}
void CIPConfig::getSubnetMask(uint32_t* v) {
    if (CIPConfigStore* s = store()) s->retrieveSubnetMask(v);
}
void CIPConfig::getMACAddress(uint8_t mac[6]) {
    if (CIPConfigStore* s = store()) s->retrieveMACAddress(mac);
}

// ---- Ethernet ----

CEthernetInterface::CEthernetInterface(uint16_t interfaceNumber, const std::string& name)
    : mInterfaceNumber(interfaceNumber), mName(name) {}

void CEthernetInterface::setMACAddress(const uint8_t mac[6]) {
    if (mac) std::memcpy(mMACAddress, mac, sizeof mMACAddress);
}

CPharLapEthernet::CPharLapEthernet(uint16_t interfaceNumber, const std::string& name)
    : CEthernetInterface(interfaceNumber, name) {
    CIPConfig config(interfaceNumber);
    config.getIPAddress(&mIPAddress);
    config.getGateway(&mGateway);
    config.getSubnetMask(&mSubnetMask);
    config.getMACAddress(mMACAddress);
}

CPharLapEthernet::~CPharLapEthernet() {
    if (!mStartedServices || sUsers == 0) return;
    if (--sUsers == 0) ws::WSACleanup();
}

bool CPharLapEthernet::configureInterface() {
    mDevice = EtsTCPGetDeviceHandle("ether0");
    if (!mDevice) return false;
    const ETS_DEVICE_CFG* current = EtsTCPGetDeviceCfg(mDevice);
    if (!current) return false;
    const ETS_STACK_CFG* stackCurrent = EtsTCPGetStackCfg();
    ETS_DEVICE_CFG device = *current;
    ETS_STACK_CFG stack{};
    if (stackCurrent) stack = *stackCurrent;
    stack.size = sizeof stack;

    std::memcpy(device.macAddress, mMACAddress, sizeof device.macAddress);
    uint32_t ip = mIPAddress, mask = mSubnetMask, gateway = mGateway;
    if (CChassisInfoServices().bootSwitchFcnSelected(5)) {
        ip = ws::inet_addr(factoryDefaultAddress(0, DefaultAddress::IP));
        mask = ws::inet_addr(factoryDefaultAddress(0, DefaultAddress::Mask));
        gateway = ws::inet_addr(factoryDefaultAddress(0, DefaultAddress::Gateway));
        std::printf("CPharLapEthernet::configureInterface: Factory default IP settings active\n");
    }
    if (sShowAddresses) {
        std::printf("CPharLapEthernet::configureInterface:\n");
        std::printf("  IP:   %s\n", dotted(ip).c_str());
        std::printf("  Mask: %s\n", dotted(mask).c_str());
        std::printf("  GW:   %s\n\n", dotted(gateway).c_str());
    }
    device.ipAddress = ip;
    device.subnetMask = mask;
    stack.defaultGateway = gateway;

    int r = EtsTCPBringDeviceDown(mDevice);
    if (r == -1) {
        std::printf("CPharLapEthernet::configureInterface: EtsTCPBringDeviceDown() returned %d\n", r);
        std::printf("  Network interface not configured\n  Network services not started\n");
        std::fflush(stdout);
        return false;
    }
    r = EtsTCPConfigureDevice(mDevice, &device);
    if (r != 0) {
        std::printf("CPharLapEthernet::configureInterface: EtsTCPConfigureDevice() returned %d\n", r);
        std::printf("  Network services not started\n");
        std::fflush(stdout);
        return false;
    }
    r = EtsTCPSetStackCfg(&stack);
    if (r == 0) r = EtsTCPBringDeviceUp(mDevice);
    if (r != 0) {
        std::printf("CPharLapEthernet::configureInterface: EtsTCPBringDeviceUp() returned %d\n", r);
        std::printf("  Network services not started\n");
        std::fflush(stdout);
        return false;
    }
    std::fflush(stdout);
    return startNetworkServices();
}

bool CPharLapEthernet::startNetworkServices() {
    if (mStartedServices) return true;
    if (sUsers++ != 0) {
        mStartedServices = true;
        return true;
    }
    ws::WSADATA data;
    int err = ws::WSAStartup(ws::MAKEWORD(1, 1), &data);
    if (err != 0 || data.wVersion != ws::MAKEWORD(1, 1)) {
        std::printf("CPharLapEthernet::startNetworkServices: Winsock startup error %d\n",
                    err != 0 ? err : ws::WSAGetLastError());
        --sUsers;
        if (err == 0) ws::WSACleanup();
        std::printf("CPharLapEthernet::startNetworkServices: Could not configure device\n");
        std::fflush(stdout);
        return false;
    }
    mStartedServices = true;
    return true;
}
