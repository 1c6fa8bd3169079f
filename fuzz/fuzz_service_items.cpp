// The update program's five CPU service items fed any console lines over a
// memory console, on EEPROMs in RAM: no crash, every item returns, and the
// EEPROMs change only after the exact confirmation word or a password.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/runtime/MenuTree.h"
#include "fuzz/RamEeprom.h"
#include "renova/ServiceItems.h"

namespace {

// A valid, empty record of the cache's kind.
void validRecord(RamEeprom& part, uint32_t cache) {
    static const uint16_t kTypes[3] = {0x00C0, 0x0010, 0x0003};
    std::fill(part.mBytes.begin(), part.mBytes.begin() + 256, 0xFF);
    part.mBytes[0] = 0x00;
    part.mBytes[1] = 0x01;
    part.mBytes[2] = static_cast<uint8_t>(kTypes[cache]);
    part.mBytes[3] = static_cast<uint8_t>(kTypes[cache] >> 8);
    if (cache == 2) {
        part.mBytes[224] = 0x01;
        part.mBytes[225] = 0x80;
    }
    const uint16_t sum = CEepromCacheSet::recordChecksum(part.mBytes.data());
    part.mBytes[254] = static_cast<uint8_t>(sum);
    part.mBytes[255] = static_cast<uint8_t>(sum >> 8);
}

struct Lines {
    std::vector<std::string> lines;
    size_t next = 0;
    static bool print(const char*, uintptr_t) { return true; }
    static bool read(const char*, char* buffer, size_t size, uintptr_t context) {
        Lines& l = *reinterpret_cast<Lines*>(context);
        if (l.next >= l.lines.size()) return false;
        std::snprintf(buffer, size, "%s", l.lines[l.next++].c_str());
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static CMenuTree tree;
    typedef bool (*Item)(CConsoleIO*, intptr_t);
    static const Item kItems[5] = {serviceitems::getEICPassword, serviceitems::setEICPassword,
                                   serviceitems::showEEProm, serviceitems::initEEProms,
                                   serviceitems::fixEEPromChecksum};
    const int which = data[0] % 5;
    Lines lines;
    std::string line;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n') {
            lines.lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    if (!line.empty()) lines.lines.push_back(line);

    RamEeprom options(512), identity(512), controller(256);
    RamEeprom* parts[3] = {&options, &identity, &controller};
    for (uint32_t c = 0; c < 3; ++c) validRecord(*parts[c], c);
    CI2CEeprom* devices[3] = {&options, &identity, &controller};
    CCorvantaNVConfigurationStorage::forgetForRestart(devices);
    if (!CCorvantaNVConfigurationStorage::getInstance()) std::abort();

    CConsoleIO io(Lines::print, Lines::read, Lines::read, reinterpret_cast<uintptr_t>(&lines), 0, &tree);
    io.mSecretRead = Lines::read;
    if (!kItems[which](&io, 0)) std::abort();

    // What the item read first, as a console line reaches it: up to a NUL,
    // at most 16 characters for a confirmation.
    const std::string first = lines.lines.empty() ? std::string() : std::string(lines.lines[0].c_str());
    bool allowed = false;
    if (which == 1) allowed = !lines.lines.empty();
    if (which == 3) allowed = first.substr(0, 16) == "dnfqp UN";
    if (which == 4) allowed = first.substr(0, 16) == "dooRi";
    if (options.writes + identity.writes + controller.writes > 0 && !allowed) std::abort();
    CCorvantaNVConfigurationStorage::forgetForRestart();
    return 0;
}
