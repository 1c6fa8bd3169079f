#include "renova/ServiceItems.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/network/IPConfig.h"
#include "frame/runtime/MenuTree.h"

namespace serviceitems {

namespace {

constexpr size_t kPasswordLine = 128;
constexpr size_t kConfirmLine = 16;
constexpr int kRowsPerPage = 20;
constexpr int kWordsPerRow = 8;
constexpr size_t kChecksumLine = 64;

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The answer to a confirmation prompt, compared exactly: no trimming, no
// case folding; a longer answer is cut and so never matches.
bool confirmed(CConsoleIO* io, const char* prompt, const char* word) {
    char answer[kConfirmLine + 1] = {};
    if (!io->getString(prompt, answer, sizeof answer)) return false;
    return std::strcmp(answer, word) == 0;
}

char shown(uint8_t byte) { return std::isprint(byte) ? static_cast<char>(byte) : ' '; }

// The factory defaults of one interface into its store.
struct DefaultTarget {
    unsigned number;
    const char* name;
    CIPConfigStore* (*store)();
};

CIPConfigStore* frameStore() {
    static CMainControllerIPStore s;
    return &s;
}
CIPConfigStore* gigabitStore() {
    static CGigabitIPStore s;
    return &s;
}
CIPConfigStore* imageStore() {
    static CImageStoreIPStore s;
    return &s;
}

constexpr DefaultTarget kDefaultTargets[3] = {
    {0, "Frame", frameStore}, {2, "Gigabit", gigabitStore}, {1, "Image Store", imageStore}};

struct DefaultField {
    DefaultAddress which;
    const char* missing;  // with the interface's name
    void (CIPConfigStore::*save)(uint32_t);
};
constexpr DefaultField kDefaultFields[3] = {
    {DefaultAddress::IP, "No default IP Address defined for %s interface\n", &CIPConfigStore::saveIPAddress},
    {DefaultAddress::Gateway, "No default Gateway IP Address defined for %s interface\n", &CIPConfigStore::saveGateway},
    {DefaultAddress::Mask, "No default netmask defined for %s interface\n", &CIPConfigStore::saveSubnetMask},
};

void storeFactoryDefaults() {
    for (const DefaultTarget& t : kDefaultTargets) {
        for (const DefaultField& f : kDefaultFields) {
            const char* text = factoryDefaultAddress(t.number, f.which);
            uint32_t address = 0;
            if (!text || !parseDottedQuad(text, &address)) {
                std::printf(f.missing, t.name);
                std::fflush(stdout);
                continue;
            }
            (t.store()->*f.save)(address);
        }
    }
}

}  // namespace

bool getEICPassword(CConsoleIO* io, intptr_t) {
    char text[CChassisInfoServices::kTextBufferSize] = {};
    if (!CChassisInfoServices().getEICPassword(text, sizeof text)) return true;
    io->print(text[0] ? "An EIC password is set\n" : "No EIC password is set\n");
    std::memset(text, 0, sizeof text);
    return true;
}

bool setEICPassword(CConsoleIO* io, intptr_t) {
    // Read without echo: neither the session, nor the console's copy in the
    // log, nor the wire back to a telnet client sees it.
    char password[kPasswordLine + 1] = {};
    if (!io->getSecret("Password", password, sizeof password)) return true;
    const bool stored = CChassisInfoServices().setEICPassword(password);
    std::memset(password, 0, sizeof password);
    if (stored) io->print("Frame reset required before new password is active\n");
    return true;
}

bool showEEProm(CConsoleIO* io, intptr_t) {
    CNVConfigurationStorage* storage = CCorvantaNVConfigurationStorage::getInstance();
    const uint32_t device = CEepromCacheSet::kMacAndId;
    int lines = 0;
    if (!io->print("MACAndId") || !io->print(" EEProm")) return true;
    const bool valid = storage && storage->isDeviceChecksumValid(device);
    const size_t words = storage ? storage->getDeviceSize(device) / 2 : 0;
    std::string text;
    char cellText[16];
    for (size_t w = 0; w < words; ++w) {
        const size_t offset = 2 * w;
        if (w % kWordsPerRow == 0) {
            if (!io->printFormat("  %s", text.c_str())) return true;
            text.clear();
            if (++lines < kRowsPerPage) {
                if (!io->print("\n")) return true;
            } else {
                lines = 0;
                char key[CConsoleIO::kLineSize] = {};
                if (!io->getString("\nPress RETURN to continue", key, sizeof key)) return true;
            }
            if (!io->printFormat(" 0x%03x ", static_cast<unsigned>(offset))) return true;
        }
        uint8_t b[2] = {};
        if (storage->readDevice(device, offset, b, sizeof b)) {
            std::snprintf(cellText, sizeof cellText, "%04x ", static_cast<unsigned>(b[0] | (b[1] << 8)));
            text += shown(b[1]);
            text += shown(b[0]);
        } else {
            std::snprintf(cellText, sizeof cellText, "???? ");
            text += "  ";
        }
        if (!io->print(cellText)) return true;
    }
    io->printFormat("  %s\n", text.c_str());
    io->print(valid ? " EEProm checksum correct\n\n" : " EEProm checksum incorrect\n\n");
    return true;
}

bool initEEProms(CConsoleIO* io, intptr_t) {
    if (!confirmed(io, "Enter \"dnfqp UN\" to confirm init of Read/Write EEProm ", "dnfqp UN")) {
        io->print("\nEEProm initialization NOT confirmed\n\n");
        return true;
    }
    CNVConfigurationStorage* storage = CCorvantaNVConfigurationStorage::getInstance();
    const bool first = storage && storage->initReadWriteDevice(0);
    const bool second = storage && storage->initReadWriteDevice(1);
    if (first && second) io->print("Read/Write EEProm initialized\n");
    if (!first) io->print("Read/Write EEProm0 not initialized\n");
    if (!second) io->print("Read/Write EEProm1 not initialized\n");
    // The rest is written whatever the initialisation did.
    storeFactoryDefaults();
    CChassisInfoServices chassis;
    chassis.setEICPassword("");
    if (!chassis.setVideoModeWord(1)) say("Video reference selection not stored\n");
    io->print("Read/Write EEProm default values set\n\n");
    return true;
}

bool fixEEPromChecksum(CConsoleIO* io, intptr_t) {
    if (!confirmed(io, "Enter \"dooRi\" to confirm Read/Write EEProm Checksum setting ", "dooRi")) {
        io->print("\nEEProm Checksum setting NOT confirmed\n\n");
        return true;
    }
    CNVConfigurationStorage* storage = CCorvantaNVConfigurationStorage::getInstance();
    const uint32_t count = storage ? storage->getCacheCount() : 3;
    for (uint32_t n = 0; n < count; ++n) {
        const bool set = storage && storage->writeDeviceChecksum(n);
        if (set) storage->reloadDevice(n);
        char line[kChecksumLine];
        std::snprintf(line, sizeof line, set ? "EEProm %d Checksum set\n" : "EEProm %d Checksum _NOT_ set\n",
                      static_cast<int>(n));
        io->print(line);
    }
    return true;
}

void addItems(CMenuTree& tree, unsigned cpu) {
    struct Item {
        const char* name;
        CMenuCallback::Function handler;
    };
    static const Item kItems[] = {
        {"GetEICPassword", getEICPassword}, {"SetEICPassword", setEICPassword}, {"Show EEProm", showEEProm},
        {"Init EEProms", initEEProms},     {"Fix EEProm Checksum", fixEEPromChecksum},
    };
    static CMenuCallback callbacks[sizeof kItems / sizeof kItems[0]];
    for (size_t i = 0; i < sizeof kItems / sizeof kItems[0]; ++i)
        tree.addMenuItem(cpu, "", kItems[i].name, &callbacks[i], kItems[i].handler, 0);
}

}  // namespace serviceitems
