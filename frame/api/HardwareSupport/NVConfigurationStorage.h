// The chassis NV configuration storage: the network settings items of the
// NV configuration EEPROM, by interface (0 main controller, 1 gigabit,
// 2 image store).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

class CCorvantaNVConfigurationStorage {
public:
    static CCorvantaNVConfigurationStorage& instance();

    // Addresses are u32 in network byte order, kept as their four bytes.
    // Each answers false when the interface has no such item or the EEPROM
    // cannot be read or written; a failed read leaves the output alone.
    bool readIPAddress(uint32_t interfaceId, uint32_t* value);
    bool saveIPAddress(uint32_t interfaceId, uint32_t value);
    // The EEPROM holds the mask byte-reversed; callers see what they saved.
    bool readSubnetMask(uint32_t interfaceId, uint32_t* value);
    bool saveSubnetMask(uint32_t interfaceId, uint32_t value);
    bool readGateway(uint32_t interfaceId, uint32_t* value);
    bool saveGateway(uint32_t interfaceId, uint32_t value);
    // An interface without a MAC item reads six zero bytes and true.
    bool readMACAddress(uint32_t interfaceId, uint8_t mac[6]);
    bool saveMACAddress(uint32_t interfaceId, const uint8_t mac[6]);

    // Where an EEPROM item lives: its byte offset and size; false for an
    // unknown item.
    static bool itemLocation(int item, size_t* offset, size_t* size);

    CCorvantaNVConfigurationStorage(const CCorvantaNVConfigurationStorage&) = delete;
    CCorvantaNVConfigurationStorage& operator=(const CCorvantaNVConfigurationStorage&) = delete;

private:
    CCorvantaNVConfigurationStorage() = default;
    bool readItem(int item, uint8_t* out, size_t size);
    bool writeItem(int item, const uint8_t* data, size_t size);
    bool readAddress(uint32_t interfaceId, int kind, uint32_t* value, bool reversed);
    bool saveAddress(uint32_t interfaceId, int kind, uint32_t value, bool reversed);

    std::mutex mLock;
};
