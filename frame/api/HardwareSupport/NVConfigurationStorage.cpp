#include "frame/api/HardwareSupport/NVConfigurationStorage.h"

#include <cstring>
#include <utility>

#include "sim/Eeprom.h"

namespace {

// EEPROM items per interface, in the order IP address, subnet mask,
// gateway, MAC address (0: none).
constexpr int kItems[3][4] = {
    {7, 8, 9, 0},
    {10, 11, 12, 16},
    {13, 14, 15, 17},
};
enum { kIP = 0, kMask = 1, kGateway = 2, kMAC = 3 };

struct ItemPlace {
    int item;
    size_t offset;
    size_t size;
};
// Items 7 to 15 are addresses, 16 and 17 MAC addresses.
constexpr ItemPlace kPlaces[] = {
    {7, 0x40, 4},  {8, 0x44, 4},  {9, 0x48, 4},  {10, 0x4C, 4}, {11, 0x50, 4}, {12, 0x54, 4},
    {13, 0x58, 4}, {14, 0x5C, 4}, {15, 0x60, 4}, {16, 0x64, 6}, {17, 0x6A, 6},
};

int itemOf(uint32_t interfaceId, int kind) { return interfaceId < 3 ? kItems[interfaceId][kind] : 0; }

void reverse4(uint8_t b[4]) {
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

}  // namespace

CCorvantaNVConfigurationStorage& CCorvantaNVConfigurationStorage::instance() {
    static CCorvantaNVConfigurationStorage* storage = new CCorvantaNVConfigurationStorage();
    return *storage;
}

bool CCorvantaNVConfigurationStorage::itemLocation(int item, size_t* offset, size_t* size) {
    for (const ItemPlace& p : kPlaces) {
        if (p.item != item) continue;
        if (offset) *offset = p.offset;
        if (size) *size = p.size;
        return true;
    }
    return false;
}

bool CCorvantaNVConfigurationStorage::readItem(int item, uint8_t* out, size_t size) {
    size_t offset = 0, itemSize = 0;
    if (!itemLocation(item, &offset, &itemSize) || itemSize != size) return false;
    std::lock_guard<std::mutex> g(mLock);
    return sim::nvConfigurationEeprom().read(offset, out, size);
}

bool CCorvantaNVConfigurationStorage::writeItem(int item, const uint8_t* data, size_t size) {
    size_t offset = 0, itemSize = 0;
    if (!itemLocation(item, &offset, &itemSize) || itemSize != size) return false;
    std::lock_guard<std::mutex> g(mLock);
    return sim::nvConfigurationEeprom().write(offset, data, size);
}

bool CCorvantaNVConfigurationStorage::readAddress(uint32_t interfaceId, int kind, uint32_t* value, bool reversed) {
    uint8_t b[4];
    if (!value || !readItem(itemOf(interfaceId, kind), b, sizeof b)) return false;
    if (reversed) reverse4(b);
    std::memcpy(value, b, sizeof b);
    return true;
}

bool CCorvantaNVConfigurationStorage::saveAddress(uint32_t interfaceId, int kind, uint32_t value, bool reversed) {
    uint8_t b[4];
    std::memcpy(b, &value, sizeof b);
    if (reversed) reverse4(b);
    return writeItem(itemOf(interfaceId, kind), b, sizeof b);
}

bool CCorvantaNVConfigurationStorage::readIPAddress(uint32_t id, uint32_t* v) { return readAddress(id, kIP, v, false); }
bool CCorvantaNVConfigurationStorage::saveIPAddress(uint32_t id, uint32_t v) { return saveAddress(id, kIP, v, false); }
bool CCorvantaNVConfigurationStorage::readSubnetMask(uint32_t id, uint32_t* v) { return readAddress(id, kMask, v, true); }
bool CCorvantaNVConfigurationStorage::saveSubnetMask(uint32_t id, uint32_t v) { return saveAddress(id, kMask, v, true); }
bool CCorvantaNVConfigurationStorage::readGateway(uint32_t id, uint32_t* v) { return readAddress(id, kGateway, v, false); }
bool CCorvantaNVConfigurationStorage::saveGateway(uint32_t id, uint32_t v) { return saveAddress(id, kGateway, v, false); }

bool CCorvantaNVConfigurationStorage::readMACAddress(uint32_t id, uint8_t mac[6]) {
    if (!mac || id >= 3) return false;
    int item = itemOf(id, kMAC);
    if (item == 0) {
        std::memset(mac, 0, 6);
        return true;
    }
    uint8_t b[6];
    if (!readItem(item, b, sizeof b)) return false;
    std::memcpy(mac, b, sizeof b);
    return true;
}

bool CCorvantaNVConfigurationStorage::saveMACAddress(uint32_t id, const uint8_t mac[6]) {
    if (!mac) return false;
    return writeItem(itemOf(id, kMAC), mac, 6);
}
