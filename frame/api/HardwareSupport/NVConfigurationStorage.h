// The frame's identity and network configuration in its three I2C EEPROMs:
// "Options(A4)" and "MACAndId(A0)" on the identity bus, "Ctlr(A0)" on the
// controller bus. Each is read whole into a RAM cache once; field reads come
// from the cache, field writes go into the cache and byte by byte into the
// EEPROM, then the record's checksum. Callers serialise their writes; the
// bus lock of each device keeps transactions whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CI2CEeprom;

// The number of caches and of address sets (3).
uint32_t returnThree();

// 16-bit values travel in the low half of a 32-bit word; a get writes only
// the two low bytes of the caller's word. Addresses are four bytes in
// stored (network) order. Address sets are 0 (main controller), 1 (gigabit)
// and 2 (image store); caches 0 to 2 as above.
class CNVConfigurationStorage {
public:
    virtual bool allDeviceChecksumsValid() = 0;
    virtual bool getVideoMode(uint32_t* value) = 0;
    virtual bool setVideoMode(uint32_t value) = 0;
    virtual uint32_t getEICPasswordSize() = 0;
    virtual bool getEICPassword(uint8_t* buffer, size_t length) = 0;
    virtual bool setEICPassword(const uint8_t* buffer, size_t length) = 0;
    virtual bool getVideoFormat(uint32_t* value) = 0;
    virtual bool setVideoFormat(uint32_t value) = 0;
    virtual bool getSpareWord1(uint32_t* value) = 0;
    virtual bool setSpareWord1(uint32_t value) = 0;
    virtual bool getSpareWord2(uint32_t* value) = 0;
    virtual bool setSpareWord2(uint32_t value) = 0;
    virtual uint32_t getAddressSetCount() = 0;
    virtual bool getIpAddress(uint32_t set, uint32_t* value) = 0;
    virtual bool setIpAddress(uint32_t set, uint32_t value) = 0;
    // The EEPROM holds the mask byte-reversed; callers see what they set.
    virtual bool getSubnetMask(uint32_t set, uint32_t* value) = 0;
    virtual bool setSubnetMask(uint32_t set, uint32_t value) = 0;
    virtual bool getGateway(uint32_t set, uint32_t* value) = 0;
    virtual bool setGateway(uint32_t set, uint32_t value) = 0;
    // Set 0 has no MAC address: six zero bytes and true; its set stores
    // nothing and answers true.
    virtual bool getMacAddress(uint32_t set, uint8_t* mac) = 0;
    virtual bool setMacAddress(uint32_t set, const uint8_t* mac) = 0;
    virtual uint32_t getSystemNameSize() = 0;
    virtual bool getSystemName(uint8_t* buffer, size_t length) = 0;
    virtual bool setSystemName(const uint8_t* buffer, size_t length) = 0;
    virtual uint32_t getAssetTagSize() = 0;
    virtual bool getAssetTag(uint8_t* buffer, size_t length) = 0;
    virtual bool setAssetTag(const uint8_t* buffer, size_t length) = 0;
    virtual uint32_t getLocationSize() = 0;
    virtual bool getLocation(uint8_t* buffer, size_t length) = 0;
    virtual bool setLocation(const uint8_t* buffer, size_t length) = 0;
    virtual ~CNVConfigurationStorage() = default;
    // The EEPROM itself: header, marker and checksum as read from it.
    virtual bool verifyDevice(uint32_t cache) = 0;
    virtual bool verifyAllDevices() = 0;
    // Fills the cache with its fill byte and writes it all to the EEPROM
    // (no header, no checksum).
    virtual bool clearCache(uint32_t cache) = 0;
    virtual bool clearAllCaches() = 0;
    virtual uint32_t getCacheCount() = 0;
    virtual bool isDeviceChecksumValid(uint32_t cache) = 0;
    virtual bool writeDeviceChecksum(uint32_t cache) = 0;
    virtual size_t getDeviceSize(uint32_t cache) = 0;
    // Straight to the EEPROM, bypassing the cache.
    virtual bool readDevice(uint32_t cache, size_t offset, uint8_t* buffer, size_t length) = 0;
    virtual bool writeDevice(uint32_t cache, size_t offset, const uint8_t* buffer, size_t length) = 0;
    // Read/write EEPROM 0 or 1 to its default record (fill bytes, header,
    // checksum), cache and chip; true when the chip took it all.
    virtual bool initReadWriteDevice(uint32_t cache) = 0;
    // The EEPROM read again into its cache as it stands (nothing repaired);
    // false, the cache unchanged, when the chip cannot be read.
    virtual bool reloadDevice(uint32_t cache) = 0;
};

// The three caches, made once by the first storage.
class CEepromCacheSet {
public:
    enum : uint32_t { kOptions = 0, kMacAndId = 1, kController = 2, kCacheCount = 3 };
    static constexpr size_t kUsedSize = 256;

    // The devices of the descriptor table in cache order; null: the
    // program's chips.
    explicit CEepromCacheSet(CI2CEeprom* const* devices = nullptr);
    virtual ~CEepromCacheSet();
    virtual size_t getDeviceSize(uint32_t cache);
    virtual bool readDevice(uint32_t cache, size_t offset, uint8_t* buffer, size_t length);
    virtual bool writeDevice(uint32_t cache, size_t offset, const uint8_t* buffer, size_t length);

    CEepromCacheSet(const CEepromCacheSet&) = delete;
    CEepromCacheSet& operator=(const CEepromCacheSet&) = delete;

    // Loads every cache not yet valid, in cache order.
    void load();
    // False for a cache out of range; a length above the field is cut.
    bool readField(uint32_t cache, size_t offset, size_t width, uint8_t* out, size_t length) const;
    // The write path: cache, EEPROM byte by byte, then the checksum.
    bool writeField(uint32_t cache, size_t offset, const uint8_t* data, size_t length);

    bool verifyDevice(uint32_t cache);
    bool clearCache(uint32_t cache);
    bool isDeviceChecksumValid(uint32_t cache);
    bool writeDeviceChecksum(uint32_t cache);
    bool initReadWriteDevice(uint32_t cache);
    bool reloadDevice(uint32_t cache);

    // The check of a record (256 bytes) for its cache.
    static bool isRecordValid(uint32_t cache, const uint8_t* record);
    // The checksum word of a record: the low 16 bits of the CRC-32 of bytes
    // 0 to 253.
    static uint16_t recordChecksum(const uint8_t* record);
    static const char* cacheName(uint32_t cache);

    bool isValid(uint32_t cache) const;
    // Whether the EEPROM could be read at the load (false: RAM only).
    bool wasRead(uint32_t cache) const;
    // Whether the last load initialised a cache that failed its check.
    bool repairedAny() const { return mRepaired; }
    // The cache's used bytes (for dumps and tests).
    const uint8_t* cacheBytes(uint32_t cache) const;

    // "C:\<name>.<ext>" (".sav" without an extension), the 16-bit words in
    // hex; the EIC password's words are masked. False when nothing was
    // written.
    bool dumpCache(uint32_t cache, const char* extension) const;

private:
    struct Cache {
        bool valid = false;
        bool initialised = false;
        bool written = false;
        bool read = false;
        uint8_t* buffer = nullptr;
        CI2CEeprom* device = nullptr;
    };
    void loadCache(uint32_t cache);
    void writeHeader(uint32_t cache);
    bool writeWhole(uint32_t cache);
    bool writeBytes(uint32_t cache, size_t offset, const uint8_t* data, size_t length);
    bool deviceChecksum(uint32_t cache, uint16_t* checksum);
    bool readDeviceWord(uint32_t cache, size_t offset, uint16_t* word);

    Cache mCaches[kCacheCount];
    bool mRepaired = false;
};

class CCorvantaNVConfigurationStorage : public CNVConfigurationStorage {
public:
    // The one storage, made (and the EEPROMs loaded) on the first call.
    static CNVConfigurationStorage* getInstance();
    CCorvantaNVConfigurationStorage();
    ~CCorvantaNVConfigurationStorage() override = default;

    bool allDeviceChecksumsValid() override;
    bool getVideoMode(uint32_t* value) override;
    bool setVideoMode(uint32_t value) override;
    uint32_t getEICPasswordSize() override { return kTextSize; }
    bool getEICPassword(uint8_t* buffer, size_t length) override;
    bool setEICPassword(const uint8_t* buffer, size_t length) override;
    bool getVideoFormat(uint32_t* value) override;
    bool setVideoFormat(uint32_t value) override;
    bool getSpareWord1(uint32_t* value) override;
    bool setSpareWord1(uint32_t value) override;
    bool getSpareWord2(uint32_t* value) override;
    bool setSpareWord2(uint32_t value) override;
    uint32_t getAddressSetCount() override { return returnThree(); }
    bool getIpAddress(uint32_t set, uint32_t* value) override;
    bool setIpAddress(uint32_t set, uint32_t value) override;
    bool getSubnetMask(uint32_t set, uint32_t* value) override;
    bool setSubnetMask(uint32_t set, uint32_t value) override;
    bool getGateway(uint32_t set, uint32_t* value) override;
    bool setGateway(uint32_t set, uint32_t value) override;
    bool getMacAddress(uint32_t set, uint8_t* mac) override;
    bool setMacAddress(uint32_t set, const uint8_t* mac) override;
    uint32_t getSystemNameSize() override { return kTextSize; }
    bool getSystemName(uint8_t* buffer, size_t length) override;
    bool setSystemName(const uint8_t* buffer, size_t length) override;
    uint32_t getAssetTagSize() override { return kTextSize; }
    bool getAssetTag(uint8_t* buffer, size_t length) override;
    bool setAssetTag(const uint8_t* buffer, size_t length) override;
    uint32_t getLocationSize() override { return kTextSize; }
    bool getLocation(uint8_t* buffer, size_t length) override;
    bool setLocation(const uint8_t* buffer, size_t length) override;
    bool verifyDevice(uint32_t cache) override;
    bool verifyAllDevices() override;
    bool clearCache(uint32_t cache) override;
    bool clearAllCaches() override;
    uint32_t getCacheCount() override { return returnThree(); }
    bool isDeviceChecksumValid(uint32_t cache) override;
    bool writeDeviceChecksum(uint32_t cache) override;
    size_t getDeviceSize(uint32_t cache) override;
    bool readDevice(uint32_t cache, size_t offset, uint8_t* buffer, size_t length) override;
    bool writeDevice(uint32_t cache, size_t offset, const uint8_t* buffer, size_t length) override;
    bool initReadWriteDevice(uint32_t cache) override;
    bool reloadDevice(uint32_t cache) override;

    static constexpr size_t kTextSize = 16;

    // The program's cache set (null before the first storage).
    static CEepromCacheSet* cacheSet();
    // Test hook: forgets the caches, as a restart would (a reader on another
    // thread keeps the set it holds); the next getInstance loads the EEPROMs
    // again, from these devices in cache order (null: the program's chips).
    static void forgetForRestart(CI2CEeprom* const* devices = nullptr);

private:
    // Builds and loads the program's cache set.
    void loadCaches();
    bool getWord(size_t offset, uint32_t* value);
    bool setWord(size_t offset, uint32_t value);
    bool getAddress(uint32_t set, int kind, uint32_t* value);
    bool setAddress(uint32_t set, int kind, uint32_t value);
};

// The chassis memory that the earlier layout kept in two files of the
// folder eeprom_dir: "nv-configuration.eeprom" (network settings and the
// stored video words) and "frame-identity.eeprom" (identity texts), each
// 256 bytes then their CRC-32, little-endian.
namespace earlierlayout {

struct Fields {
    // Present when not erased.
    bool address[3][3] = {};     // set: IP, mask, gateway
    uint8_t addressBytes[3][3][4] = {};  // as stored (the mask reversed)
    bool mac[3] = {};            // sets 1 and 2
    uint8_t macBytes[3][6] = {};
    bool videoMode = false;
    uint16_t videoModeWord = 0;
    bool videoFormat = false;
    uint16_t videoFormatWord = 0;
    // Texts as stored, up to their first zero byte.
    bool systemName = false, assetTag = false, location = false, password = false;
    std::string systemNameText, assetTagText, locationText, passwordText;
};

// False for a file whose size or checksum is wrong.
bool parseNetworkFile(const std::string& contents, Fields& fields);
bool parseIdentityFile(const std::string& contents, Fields& fields);

// Reads the files of eeprom_dir that check good into the storage through its
// field writes and renames each to "….eeprom.imported"; a bad file, or one
// whose fields could not all be written, is reported and left. Answers how
// many files were read in.
int importInto(CNVConfigurationStorage& storage);

}  // namespace earlierlayout
