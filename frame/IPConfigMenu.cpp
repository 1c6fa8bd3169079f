#include "platform/sockets.h"

#include "frame/IPConfigMenu.h"

#include <cstdio>
#include <cstring>

#include "frame/network/IPConfig.h"
#include "frame/runtime/MenuTree.h"
#include "frame/api/HardwareSupport/ChassisPages.h"
#include "hal/InterruptCtrl.h"
#include "platform/fileapi.h"

namespace {

constexpr size_t kEntrySize = 64;  // lines of at most 63 characters

CMainControllerIPStore gMainStore;
CImageStoreIPStore gImageStore;
CGigabitIPStore gGigabitStore;

enum eEntryResult { kEntrySaved = 0, kEntryExit = 1, kEntryKeep = 2, kEntryInvalid = -1 };

// One address kind: its prompt, the invalid-text message, the message for
// 255.255.255.255 (null where all ones is a valid value: the host mask) and
// the store operation.
struct AddressKind {
    const char* prompt;
    const char* invalidText;
    const char* allOnesText;
    void (*save)(CIPConfigStore&, uint32_t);
    void (*retrieve)(CIPConfigStore&, uint32_t*);
};
const AddressKind kAddressKinds[] = {
    {"IP address", "Invalid IP address\n", "255.255.255.255 is the broadcast address, not an IP address\n",
     [](CIPConfigStore& s, uint32_t v) { s.saveIPAddress(v); },
     [](CIPConfigStore& s, uint32_t* v) { s.retrieveIPAddress(v); }},
    {"Gateway IP address", "Invalid Gateway IP address\n",
     "255.255.255.255 is the broadcast address, not a Gateway IP address\n",
     [](CIPConfigStore& s, uint32_t v) { s.saveGateway(v); },
     [](CIPConfigStore& s, uint32_t* v) { s.retrieveGateway(v); }},
    {"Subnet Mask", "Invalid Subnet Mask\n", nullptr, [](CIPConfigStore& s, uint32_t v) { s.saveSubnetMask(v); },
     [](CIPConfigStore& s, uint32_t* v) { s.retrieveSubnetMask(v); }},
};
enum { kKindIP = kAddressIP, kKindGateway = kAddressGateway, kKindMask = kAddressMask };

// The page argument: network (0 main, 1 image store, 2 gigabit) * 8 + kind.
CIPConfigStore* storeOf(intptr_t network) {
    static CIPConfigStore* const kStores[] = {&gMainStore, &gImageStore, &gGigabitStore};
    return network >= 0 && network < 3 ? kStores[network] : nullptr;
}

bool ok(bool printed, bool* sessionOk) {
    if (!printed) *sessionOk = false;
    return printed;
}

int addressEntry(CConsoleIO* io, CIPConfigStore& store, int kind, bool* sessionOk) {
    const AddressKind& k = kAddressKinds[kind];
    char line[kEntrySize] = {};
    if (!io->getString(k.prompt, line, sizeof line)) {
        *sessionOk = false;
        return kEntryExit;
    }
    line[sizeof line - 1] = '\0';
    int exit = isExitInput(line);
    if (exit == 2) return kEntryKeep;
    if (exit == 1) return kEntryExit;
    // The conversion answers all ones for bad text and for 255.255.255.255
    // alike; the strict dotted form tells them apart.
    ws::u_long value = ws::inet_addr(line);
    uint32_t allOnes = 0;
    if (value == ws::INADDR_NONE && !(parseDottedQuad(line, &allOnes) && allOnes == ws::INADDR_NONE)) {
        ok(io->print(k.invalidText), sessionOk);
        return kEntryInvalid;
    }
    if (value == ws::INADDR_NONE && k.allOnesText) {
        ok(io->print(k.allOnesText), sessionOk);
        return kEntryInvalid;
    }
    k.save(store, value);
    return kEntrySaved;
}

}  // namespace

const char* addressRefusal(int kind, const char* text, uint32_t* value) {
    if (kind < kKindIP || kind > kKindMask) return nullptr;
    const AddressKind& k = kAddressKinds[kind];
    uint32_t v = 0;
    if (!text || !parseDottedQuad(text, &v)) return k.invalidText;
    if (v == ws::INADDR_NONE && k.allOnesText) return k.allOnesText;
    *value = v;
    return nullptr;
}

namespace {

std::string dotted(uint32_t value) {
    ws::in_addr a;
    a.s_addr = value;
    return ws::inet_ntoa(a);
}

// Reads a value back through the store. A failed retrieve leaves the
// variable alone, so two different starting values tell a failure from a
// stored value that happens to equal one of them.
bool readBack(CIPConfigStore& store, int kind, uint32_t* out) {
    uint32_t a = 0xA5A5A5A5u;
    kAddressKinds[kind].retrieve(store, &a);
    if (a != 0xA5A5A5A5u) {
        *out = a;
        return true;
    }
    uint32_t b = 0x5A5A5A5Au;
    kAddressKinds[kind].retrieve(store, &b);
    if (b == 0x5A5A5A5Au) return false;
    *out = b;
    return true;
}

// The three address lines; a value the store cannot read is shown as
// nothing rather than as whatever the variable held.
bool printAddresses(CConsoleIO* io, CIPConfigStore& store) {
    static const char* const kFormats[] = {"  IP Address:  %s\n", "  Gateway:     %s\n", "  SubnetMask:  %s\n"};
    static const int kOrder[] = {kKindIP, kKindGateway, kKindMask};
    for (int i = 0; i < 3; ++i) {
        uint32_t value = 0;
        bool known = readBack(store, kOrder[i], &value);
        char line[kEntrySize];
        std::snprintf(line, sizeof line, kFormats[i], known ? dotted(value).c_str() : "");
        if (!io->print(line)) return false;
    }
    return true;
}

bool setAddressPage(CConsoleIO* io, intptr_t argument) {
    CIPConfigStore* store = storeOf(argument / 8);
    if (!store) return true;
    bool sessionOk = true;
    addressEntry(io, *store, static_cast<int>(argument % 8), &sessionOk);
    return sessionOk;
}

bool displayInfoPage(CConsoleIO* io, intptr_t network) {
    CIPConfigStore* store = storeOf(network);
    if (!store) return true;
    if (!printAddresses(io, *store)) return false;
    if (network == 0) return true;
    uint8_t mac[6];
    store->retrieveMACAddress(mac);
    // Shown first byte first, as "Set MAC" shows and takes it.
    char line[kEntrySize];
    std::snprintf(line, sizeof line, "  MAC Address: %02X %02X %02X %02X %02X %02X\n", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return io->print(line);
}

// Six hexadecimal numbers in one of the three forms, tried in order; each
// gives one byte. A form whose numbers do not all fit a byte (also a sign
// that the scan took for a minus, as "00-1A" in the blank form) does not
// match, and the next form is tried.
bool parseMac(const char* text, uint8_t mac[6]) {
    unsigned v[6];
    char sep[5];
    char tail;
    auto fits = [&v]() {
        for (unsigned x : v)
            if (x > 0xFF) return false;
        return true;
    };
    bool parsed =
        (std::sscanf(text, "%x %x %x %x %x %x %c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) == 6 && fits()) ||
        (std::sscanf(text, "%x:%x:%x:%x:%x:%x %c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) == 6 && fits()) ||
        (std::sscanf(text, "%x%c%x%c%x%c%x%c%x%c%x %c", &v[0], &sep[0], &v[1], &sep[1], &v[2], &sep[2], &v[3],
                     &sep[3], &v[4], &sep[4], &v[5], &tail) == 11 &&
         fits());
    if (!parsed) return false;
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(v[i]);
    return true;
}

bool setMacPage(CConsoleIO* io, intptr_t network) {
    CIPConfigStore* store = storeOf(network);
    if (!store || network == 0) return true;
    uint8_t mac[6];
    store->retrieveMACAddress(mac);
    char text[128];
    std::snprintf(text, sizeof text, "Current %s Ethernet MAC address: %02X:%02X:%02X:%02X:%02X:%02X\n",
                  store->interfaceName(), mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    if (!io->print(text)) return false;
    std::snprintf(text, sizeof text, "Enter new %s Ethernet MAC address(xx:xx:xx:xx:xx:xx)", store->interfaceName());
    char line[kEntrySize] = {};
    if (!io->getString(text, line, sizeof line)) return false;
    line[sizeof line - 1] = '\0';
    if (line[0] == '\0') return true;
    uint8_t entered[6];
    if (parseMac(line, entered)) {
        store->saveMACAddress(entered);
        return true;
    }
    char message[kEntrySize + 32];
    std::snprintf(message, sizeof message, "\"%s\" is not valid MAC address\n", line);
    return io->print(message);
}

bool setAllPage(CConsoleIO* io, intptr_t) {
    bool sessionOk = true;
    static const struct {
        const char* heading;
        CIPConfigStore* store;
    } kNetworks[] = {
        {"Main Frame IP Network:\n", &gMainStore},
        {"Image Store IP Network:\n", &gImageStore},
        {"Gigabit Frame IP Network:\n", &gGigabitStore},
    };
    for (const auto& n : kNetworks) {
        if (!io->print(n.heading)) return false;
        if (addressEntry(io, *n.store, kKindIP, &sessionOk) == kEntryExit) return sessionOk;
    }
    static const int kShared[] = {kKindGateway, kKindMask};
    for (int kind : kShared) {
        int r = addressEntry(io, gMainStore, kind, &sessionOk);
        if (!sessionOk) return false;
        if (r == kEntryExit && kind == kKindGateway) return true;
        if (r != kEntrySaved) continue;
        // Copied only when the main controller's value reads back.
        uint32_t value = 0;
        if (!readBack(gMainStore, kind, &value)) continue;
        kAddressKinds[kind].save(gImageStore, value);
        kAddressKinds[kind].save(gGigabitStore, value);
    }
    return true;
}

bool readAllPage(CConsoleIO* io, intptr_t) {
    static const struct {
        const char* heading;
        CIPConfigStore* store;
    } kNetworks[] = {
        {"Frame Main IP Network:\n", &gMainStore},
        {"Image Store IP Network:\n", &gImageStore},
        {"Frame Gigabit IP Network:\n", &gGigabitStore},
    };
    for (const auto& n : kNetworks)
        if (!io->print(n.heading) || !printAddresses(io, *n.store)) return false;
    return true;
}

// One page of a network submenu.
struct NetworkPage {
    const char* name;
    CMenuCallback::Function handler;
    int kind;  // address kind for the entry pages, else -1
    bool macOnly;
};
const NetworkPage kNetworkPages[] = {
    {"Set IP", setAddressPage, kKindIP, false},
    {"Set Gateway", setAddressPage, kKindGateway, false},
    {"Set Subnet Mask", setAddressPage, kKindMask, false},
    {"Display Info", displayInfoPage, -1, false},
    {"Set MAC", setMacPage, -1, true},
};
constexpr size_t kNumNetworkPages = sizeof kNetworkPages / sizeof kNetworkPages[0];

struct NetworkMenu {
    const char* name;
    int network;
};
const NetworkMenu kNetworkMenus[] = {{"Frame", 0}, {"Image Store", 1}, {"Gigabit", 2}};

CMenuCallback gNetworkCallbacks[3][kNumNetworkPages];
CMenuCallback gSetAllCallback;
CMenuCallback gReadAllCallback;

std::string groupedBytes(uint64_t count) {
    std::string digits = std::to_string(count);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out + " Bytes";
}

}  // namespace

int isExitInput(const char* text) {
    if (!text) return 0;
    if (text[0] == '\0') return 2;
    if ((text[0] == 'x' || text[0] == 'X') && text[1] == '\0') return 1;
    return 0;
}

void addIPConfigMenu(uint32_t parentBranch) { addIPConfigMenu(CMenuTree::instance(), parentBranch); }

void addIPConfigMenu(CMenuTree& tree, uint32_t parentBranch) {
    uint32_t ipConfig = tree.addSubMenu(parentBranch, "", "IP Config");
    if (ipConfig == 0) return;
    for (const NetworkMenu& m : kNetworkMenus) {
        uint32_t branch = tree.addSubMenu(ipConfig, "", m.name);
        if (branch == 0) continue;
        for (size_t i = 0; i < kNumNetworkPages; ++i) {
            const NetworkPage& p = kNetworkPages[i];
            if (p.macOnly && m.network == 0) continue;
            intptr_t argument = p.kind >= 0 ? m.network * 8 + p.kind : m.network;
            tree.addMenuItem(branch, "", p.name, &gNetworkCallbacks[m.network][i], p.handler, argument);
        }
    }
    tree.addMenuItem(ipConfig, "", "Set All IP Info", &gSetAllCallback, setAllPage, 0);
    tree.addMenuItem(ipConfig, "", "Read All IP Info", &gReadAllCallback, readAllPage, 0);
}

void getDiskSpace(const char* path, uint64_t* totalBytes, uint64_t* freeBytes) {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    uint64_t total = 0, free = 0;
    if (GetDiskFreeSpaceA(path, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
        uint64_t cluster = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
        total = cluster * totalClusters;
        free = cluster * freeClusters;
    }
    if (totalBytes) *totalBytes = total;
    if (freeBytes) *freeBytes = free;
}

void getDiskSpaceText(const char* path, std::string* totalText, std::string* freeText) {
    uint64_t total = 0, free = 0;
    getDiskSpace(path, &total, &free);
    if (totalText) *totalText = groupedBytes(total);
    if (freeText) *freeText = groupedBytes(free);
}

bool diskStatusPage(CConsoleIO* io, intptr_t) {
    std::string total, free;
    getDiskSpaceText("C:\\", &total, &free);
    char text[128];
    std::snprintf(text, sizeof text, "Available = %s.\nCapacity = %s.\n", free.c_str(), total.c_str());
    return io->print(text);
}

bool interruptsPage(CConsoleIO* io, intptr_t) {
    CChassisPageLinks* links = chassispages::links();
    if (const char* text = links ? links->interruptsText() : nullptr) return io->print(text);
    if (!io->print("Interrupt handler activity (see CInterruptCtrl)\n")) return false;
    int index = 0;
    for (int n = 0; n < CInterruptCtrl::kActivityLines && index >= 0; ++n) {
        char line[128];
        CInterruptCtrl::getActivityLine(index, line, sizeof line);
        if (index < 0) break;
        if (!io->print(line)) return false;
    }
    return true;
}
