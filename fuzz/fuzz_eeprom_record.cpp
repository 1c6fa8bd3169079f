// The NV configuration storage loaded from arbitrary device bytes (each
// record 256 bytes of the input, the rest erased), then every getter and
// the device checks: nothing reads or writes outside a cache or a device.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "fuzz/RamEeprom.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = [] {
        // The repair's dumps go to a drive C of this run, in memory where
        // there is a memory file system: each input repairs its records and
        // writes six dumps, each flushed to its disk. The earlier layout's
        // files are looked for where there are none.
        std::error_code ec;
        const std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        const std::string root = base + "/fuzz-eeprom-record-" + std::to_string(::getpid());
        platform::settings::set("drive_c", root);
        platform::settings::set("eeprom_dir", root + "/no-eeprom");
        static std::string made;
        made = root;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return true;
    }();
    (void)setUp;
    RamEeprom options(512), identity(512), controller(256);
    RamEeprom* parts[3] = {&options, &identity, &controller};
    for (int c = 0; c < 3 && size > 0; ++c) {
        const size_t n = size < 256 ? size : 256;
        std::memcpy(parts[c]->mBytes.data(), data, n);
        data += n;
        size -= n;
    }
    CI2CEeprom* devices[3] = {&options, &identity, &controller};
    CCorvantaNVConfigurationStorage::forgetForRestart(devices);
    CNVConfigurationStorage* s = CCorvantaNVConfigurationStorage::getInstance();
    if (!s) std::abort();
    for (uint32_t c = 0; c < 3; ++c)
        if (!CEepromCacheSet::isRecordValid(c, CCorvantaNVConfigurationStorage::cacheSet()->cacheBytes(c))) std::abort();
    uint32_t word = 0;
    uint8_t text[20], mac[6];
    s->getVideoMode(&word);
    s->getVideoFormat(&word);
    s->getSpareWord1(&word);
    s->getSpareWord2(&word);
    s->getEICPassword(text, sizeof text);
    s->getSystemName(text, sizeof text);
    s->getAssetTag(text, sizeof text);
    s->getLocation(text, sizeof text);
    for (uint32_t set = 0; set < 4; ++set) {
        s->getIpAddress(set, &word);
        s->getSubnetMask(set, &word);
        s->getGateway(set, &word);
        s->getMacAddress(set, mac);
    }
    s->verifyAllDevices();
    s->allDeviceChecksumsValid();
    CChassisInfoServices info;
    char out[CChassisInfoServices::kTextBufferSize];
    info.getSystemName(out, sizeof out);
    info.getAssetTag(out, sizeof out);
    info.getLocation(out, sizeof out);
    info.getEICPassword(out, sizeof out);
    uint16_t value = 0;
    info.getVideoModeWord(value);
    info.getStoredVideoFormat(value);
    CCorvantaNVConfigurationStorage::forgetForRestart();
    return 0;
}
