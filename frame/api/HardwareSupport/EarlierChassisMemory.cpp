// The one-time reader of the chassis memory kept in the earlier layout.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "platform/crc32.h"
#include "platform/settings.h"

namespace earlierlayout {

namespace {

constexpr size_t kPartSize = 256;

// The part's bytes when the file holds 256 bytes and their CRC-32.
const uint8_t* checkedBytes(const std::string& contents) {
    if (contents.size() != kPartSize + 4) return nullptr;
    const auto* b = reinterpret_cast<const uint8_t*>(contents.data());
    const uint32_t stored = static_cast<uint32_t>(b[kPartSize]) | static_cast<uint32_t>(b[kPartSize + 1]) << 8 |
                            static_cast<uint32_t>(b[kPartSize + 2]) << 16 |
                            static_cast<uint32_t>(b[kPartSize + 3]) << 24;
    return platform::crc32(b, kPartSize) == stored ? b : nullptr;
}

bool allErased(const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0xFF) return false;
    return true;
}

// A text field: erased when it starts with 0xFF; its text ends at its first
// zero byte or with the field.
bool text(const uint8_t* b, size_t size, std::string& out) {
    if (b[0] == 0xFF) return false;
    size_t n = 0;
    while (n < size && b[n] != 0) ++n;
    out.assign(reinterpret_cast<const char*>(b), n);
    return n > 0;
}

bool readWhole(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeText(CNVConfigurationStorage& storage, const std::string& value, uint32_t size,
               bool (CNVConfigurationStorage::*set)(const uint8_t*, size_t), const char* warning) {
    if (value.size() > size) std::fputs(warning, stdout);
    uint8_t field[CCorvantaNVConfigurationStorage::kTextSize] = {};
    std::memcpy(field, value.data(), value.size() < sizeof field ? value.size() : sizeof field);
    return (storage.*set)(field, sizeof field);
}

bool writeNetwork(CNVConfigurationStorage& storage, const Fields& f) {
    bool ok = true;
    for (uint32_t set = 0; set < 3; ++set) {
        bool (CNVConfigurationStorage::*const setters[3])(uint32_t, uint32_t) = {
            &CNVConfigurationStorage::setIpAddress, &CNVConfigurationStorage::setSubnetMask,
            &CNVConfigurationStorage::setGateway};
        for (int kind = 0; kind < 3; ++kind) {
            if (!f.address[set][kind]) continue;
            uint8_t b[4];
            std::memcpy(b, f.addressBytes[set][kind], 4);
            if (kind == 1) {  // stored reversed in both layouts
                std::swap(b[0], b[3]);
                std::swap(b[1], b[2]);
            }
            uint32_t value;
            std::memcpy(&value, b, 4);
            ok = (storage.*setters[kind])(set, value) && ok;
        }
        if (f.mac[set]) ok = storage.setMacAddress(set, f.macBytes[set]) && ok;
    }
    if (f.videoMode) ok = storage.setVideoMode(f.videoModeWord) && ok;
    if (f.videoFormat) ok = storage.setVideoFormat(f.videoFormatWord) && ok;
    return ok;
}

// The identity texts: what the file held and where it goes.
struct IdentityText {
    bool Fields::*present;
    std::string Fields::*text;
    uint32_t (CNVConfigurationStorage::*size)();
    bool (CNVConfigurationStorage::*set)(const uint8_t*, size_t);
    const char* warning;
};
const IdentityText kIdentityTexts[] = {
    {&Fields::systemName, &Fields::systemNameText, &CNVConfigurationStorage::getSystemNameSize,
     &CNVConfigurationStorage::setSystemName, "System name may not fit in space set aside for it in EEPROM\n"},
    {&Fields::assetTag, &Fields::assetTagText, &CNVConfigurationStorage::getAssetTagSize,
     &CNVConfigurationStorage::setAssetTag, "Asset tag may not fit in space set aside for it in EEPROM\n"},
    {&Fields::location, &Fields::locationText, &CNVConfigurationStorage::getLocationSize,
     &CNVConfigurationStorage::setLocation, "Location may not fit in space set aside for it in EEPROM\n"},
    {&Fields::password, &Fields::passwordText, &CNVConfigurationStorage::getEICPasswordSize,
     &CNVConfigurationStorage::setEICPassword, "Password may not fit in space set aside for it in EEPROM\n"},
};

bool writeIdentity(CNVConfigurationStorage& storage, const Fields& f) {
    bool ok = true;
    for (const IdentityText& t : kIdentityTexts)
        if (f.*t.present) ok = writeText(storage, f.*t.text, (storage.*t.size)(), t.set, t.warning) && ok;
    return ok;
}

struct EarlierFile {
    const char* name;
    bool (*parse)(const std::string&, Fields&);
    bool (*write)(CNVConfigurationStorage&, const Fields&);
};
constexpr EarlierFile kFiles[] = {
    {"nv-configuration.eeprom", parseNetworkFile, writeNetwork},
    {"frame-identity.eeprom", parseIdentityFile, writeIdentity},
};

}  // namespace

// Items 7 to 15 (the three sets' IP address, mask and gateway) at 0x40, the
// MAC addresses of sets 1 and 2 at 0x64 and 0x6A, the HD flag word at 0x70
// and the standard index at 0x72.
bool parseNetworkFile(const std::string& contents, Fields& f) {
    const uint8_t* b = checkedBytes(contents);
    if (!b) return false;
    for (int set = 0; set < 3; ++set)
        for (int kind = 0; kind < 3; ++kind) {
            const uint8_t* at = b + 0x40 + 12 * set + 4 * kind;
            f.address[set][kind] = !allErased(at, 4);
            std::memcpy(f.addressBytes[set][kind], at, 4);
        }
    for (int set = 1; set < 3; ++set) {
        const uint8_t* at = b + 0x64 + 6 * (set - 1);
        f.mac[set] = !allErased(at, 6);
        std::memcpy(f.macBytes[set], at, 6);
    }
    f.videoModeWord = static_cast<uint16_t>(b[0x70] | b[0x71] << 8);
    f.videoMode = f.videoModeWord != 0xFFFF;
    f.videoFormatWord = static_cast<uint16_t>(b[0x72] | b[0x73] << 8);
    f.videoFormat = f.videoFormatWord != 0xFFFF;
    return true;
}

// System name 0x00 (32 bytes), asset tag 0x20 (16), location 0x30 (64), EIC
// password 0xAA (16).
bool parseIdentityFile(const std::string& contents, Fields& f) {
    const uint8_t* b = checkedBytes(contents);
    if (!b) return false;
    f.systemName = text(b + 0x00, 32, f.systemNameText);
    f.assetTag = text(b + 0x20, 16, f.assetTagText);
    f.location = text(b + 0x30, 64, f.locationText);
    f.password = text(b + 0xAA, 16, f.passwordText);
    return true;
}

int importInto(CNVConfigurationStorage& storage) {
    std::string folder = platform::settings::get("eeprom_dir");
    if (folder.empty()) folder = "var/eeprom";
    int imported = 0;
    for (const EarlierFile& file : kFiles) {
        const std::string path = (std::filesystem::path(folder) / file.name).string();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        std::string contents;
        Fields fields;
        if (!readWhole(path, contents) || !file.parse(contents, fields)) {
            std::printf("Chassis memory file %s of the earlier layout is damaged; it is left as it is\n",
                        path.c_str());
            continue;
        }
        if (!file.write(storage, fields)) {
            std::printf("Chassis memory of the earlier layout in %s could not all be stored; it is kept\n",
                        path.c_str());
            continue;
        }
        std::filesystem::rename(path, path + ".imported", ec);
        if (ec)
            std::printf("Chassis memory file %s could not be renamed (%s)\n", path.c_str(), ec.message().c_str());
        std::printf("Chassis memory of the earlier layout read from %s\n", path.c_str());
        ++imported;
    }
    std::fflush(stdout);
    return imported;
}

}  // namespace earlierlayout
