#include "frame/CpuBoardMenu.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/IPConfigMenu.h"
#include "frame/api/HardwareSupport/BoardMemoryPages.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/I2CDevices.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "frame/network/IPConfig.h"
#include "frame/runtime/MenuTree.h"
#include "platform/hwio.h"
#include "platform/win32.h"

namespace {

enum {
    kXptMapCallback = 0,
    kI2CCallback = 1,
    kLoadOSAppCallback = 2,
    kDiskStatusCallback = 3,
    kInterruptsCallback = 4,
};

constexpr size_t kPageLine = 32;  // the I2C and power-supply prompts: 31 characters
constexpr size_t kXptLine = 128;
constexpr size_t kEntryLine = 64;
constexpr size_t kMostBytesRead = 16;

char upperKey(const char* line) { return static_cast<char>(std::toupper(static_cast<unsigned char>(line[0]))); }

uint16_t cpuStatus() { return hw::read16(cpuboard::kBootSwitches); }
bool largeFrame() { return (cpuStatus() & cpuboard::kLargeFrame) != 0; }

// The key-list switches of a page: "+" on for every pass, "-" off, "?" once.
struct KeyList {
    explicit KeyList(CConsoleIO* io) : always(!io->mTree || io->mTree->getShowMenu()) {}
    bool take(char key) {
        if (key == '+') always = true;
        else if (key == '-') always = false;
        else if (key == '?') once = true;
        else return false;
        return true;
    }
    bool due() {
        const bool show = always || once;
        once = false;
        return show;
    }
    bool always;
    bool once = true;  // the first pass shows it
};

// ---- "XptMap" ----

bool xptMapMenu(CConsoleIO* io, intptr_t) {
    CXptMapImage& map = CXptMapImage::instance();
    for (;;) {
        if (!io->print("[1] Peek             [2] Poke         [3] Block Peek\n")) return false;
        if (!io->print(map.updatesEnabled() ? "[D] Disable XptMap Updates            [x] Exit\n"
                                            : "[D] Enable  XptMap Updates            [x] Exit\n"))
            return false;
        char line[kXptLine] = {};
        if (!io->getString("XptMap", line, sizeof line)) return false;
        switch (upperKey(line)) {
        case '1':
            if (!peekMenu(io, map)) return false;
            break;
        case '2':
            if (!pokeMenu(io, map)) return false;
            break;
        case '3':
            if (!blockPeekMenu(io, map)) return false;
            break;
        case 'D':
            // Does nothing while the map is not set up.
            map.setUpdatesEnabled(!map.updatesEnabled());
            break;
        case 'X': return true;
        default:
            if (!io->print("Undefined Menu Selection\n")) return false;
        }
    }
}

// ---- "Load OS/App" ----

bool loadOSAppMenu(CConsoleIO* io, intptr_t argument) {
    auto* board = reinterpret_cast<CControlProcessorBoard*>(argument);
    std::string path;
    if (!board->imageStorePath(path))
        io->printFormat("Could not get fully qualified filename for ImageStore OS/application: %.79s\n",
                        path.c_str());
    const bool ok = CControlProcessorBoard::loadImageStore(path);
    return io->print(ok ? "ImageStore OS/application loaded successfully\n" : "ImageStore OS/application load error\n");
}

// ---- EEPROM dump ----

// The EEPROM byte by byte, 16 to a line, asking before each further 256.
// False when the session failed.
bool dumpEeprom(CConsoleIO* io, const char* name, CI2CEeprom& eeprom) {
    if (!io->printFormat("Contents of %s:", name)) return false;
    const size_t size = eeprom.getSize();
    std::string line;
    char text[16];
    for (size_t offset = 0; offset < size; ++offset) {
        if (offset % 16 == 0) {
            if (!line.empty() && !io->print(line.c_str())) return false;
            line.clear();
            if (offset > 0 && offset % 256 == 0) {
                char key[kPageLine] = {};
                const bool read = io->getChar("\n[X] exit", key, sizeof key);
                if (!read || upperKey(key) == 'X') {
                    io->print("\n");
                    return read;
                }
            }
            std::snprintf(text, sizeof text, "\n%03x:", static_cast<unsigned>(offset));
            line += text;
        }
        uint8_t value = 0;
        if (eeprom.readByteAt(offset, value))
            std::snprintf(text, sizeof text, " %02x", value);
        else
            std::snprintf(text, sizeof text, " ??");
        line += text;
    }
    line += "\n";
    return io->print(line.c_str());
}

// ---- the power supplies ----

// The pages' selections last for the program; the local console and a
// telnet session may both have the pages open.
struct SupplySelection {
    std::atomic<uint32_t> count{0};  // 2 or 3, fixed at the page's first run
    std::atomic<uint32_t> selected{0};
};
SupplySelection gSupplies;

const char* supplyName(uint32_t count, uint32_t unit) {
    static const char* const kSmall[] = {"Left", "Right"};
    static const char* const kLarge[] = {"Left", "Center", "Right"};
    return count == 3 ? kLarge[unit % 3] : kSmall[unit % 2];
}

const char* supplySelectionText(uint32_t count, uint32_t selected) {
    static const char* const kSmall[] = {">Left< Right       ", "Left >Right<       "};
    static const char* const kLarge[] = {">Left< Center Right", "Left >Center< Right", "Left Center >Right<"};
    return count == 3 ? kLarge[selected % 3] : kSmall[selected % 2];
}

bool showAdac(CConsoleIO* io, int unit) {
    CI2CAdc& adc = psuAdc(unit);
    uint8_t raw[4] = {};
    bool ok = adc.readChannels(raw, 0, 1)
                  ? io->printFormat("Voltage: %f (0x%02x)\n", CI2CAdc::toVolts(raw[0]), raw[0])
                  : io->print("Failed to get voltage\n");
    if (!ok) return false;
    return adc.readChannels(raw, 0, 2) ? io->printFormat("Current: %f (0x%02x)\n", CI2CAdc::toAmps(raw[1]), raw[1])
                                       : io->print("Failed to get current\n");
}

bool showIox8(CConsoleIO* io, int unit) {
    CI2CPortExpander& port = psuPortExpander(unit);
    uint8_t value = 0;
    if (!(port.readPort(value) ? io->printFormat("IO Reg: 0x%02x\n", value)
                               : io->print("Failed to get IO register contents\n")))
        return false;
    bool shutdown = false, output = false, alarm = false, temperature = false, left = false, centre = false,
         right = false;
    port.shutdownWarning(shutdown);
    port.outputGood(output);
    port.generalAlarm(alarm);
    port.temperatureGood(temperature);
    port.leftFanGood(left);
    port.centreFanGood(centre);
    port.rightFanGood(right);
    auto active = [](bool on) { return on ? "active  " : "inactive"; };
    auto good = [](bool on) { return on ? "" : "not "; };
    auto fan = [](bool on) { return on ? "good" : "bad "; };
    return io->printFormat("Shutdown warning %s  Output %sGood\n", active(shutdown), good(output)) &&
           io->printFormat("General alarm %s     Temperature %sGood\n", active(alarm), good(temperature)) &&
           io->printFormat("Left fan %s              Center fan %s              Right fan %s\n", fan(left),
                           fan(centre), fan(right));
}

bool showSupplyStatus(CConsoleIO* io, uint32_t selected, int unit) {
    const char* name = supplyName(gSupplies.count.load(), selected);
    if (!io->printFormat("Status for %s PSU:\n", name)) return false;
    if (!CPowerSupplySet::instance().isUnitPresent(static_cast<uint32_t>(unit))) return io->print("  not present\n");
    std::string text;
    char part[96];
    uint8_t port = 0;
    if (psuPortExpander(unit).readPort(port))
        std::snprintf(part, sizeof part, "Digital Register: 0x%02x           ", port);
    else
        std::snprintf(part, sizeof part, "Could not read 8574 digital register\n");
    text += part;
    float celsius = 0.0f;
    if (psuTempSensor(unit).readTemperature(celsius))
        std::snprintf(part, sizeof part, "Temperature: %f C\n", celsius);
    else
        std::snprintf(part, sizeof part, "Could not read current temperature\n");
    text += part;
    if (!io->print(text.c_str())) return false;
    text.clear();
    uint8_t raw[4] = {};
    if (psuAdc(unit).readChannels(raw, 0, 1))
        std::snprintf(part, sizeof part, "Voltage: %f V (0x%02x)      ", CI2CAdc::toVolts(raw[0]), raw[0]);
    else
        std::snprintf(part, sizeof part, "Could not read voltage\n");
    text += part;
    if (psuAdc(unit).readChannels(raw, 0, 2))
        std::snprintf(part, sizeof part, "Current: %f A (0x%02x)\n", CI2CAdc::toAmps(raw[1]), raw[1]);
    else
        std::snprintf(part, sizeof part, "Could not read current\n");
    text += part;
    if (!io->print(text.c_str())) return false;
    // The identity texts; a byte that cannot be read, or that the console
    // could not show, is a dot.
    CI2CEeprom256& eeprom = eepromDevice(unit);
    for (size_t row = 0; row < 6; ++row) {
        char chars[18] = {};
        for (size_t i = 0; i < 16; ++i) {
            uint8_t b = 0;
            const bool read = eeprom.readByteAt(16 * row + i, b);
            chars[i] = read && std::isprint(b) ? static_cast<char>(b) : '.';
        }
        chars[16] = '\n';
        if (!io->print(chars)) return false;
    }
    return true;
}

bool i2cDeviceMenu(CConsoleIO* io) {
    uint32_t unset = 0;
    gSupplies.count.compare_exchange_strong(unset, largeFrame() ? 3 : 2);
    const uint32_t count = gSupplies.count.load();
    KeyList keys(io);
    for (;;) {
        const uint32_t selected = gSupplies.selected.load() % count;
        // The supplies' positions are their units: a small frame's right
        // supply is unit 1.
        const int unit = static_cast<int>(selected);
        if (keys.due()) {
            if (!io->printFormat("[P] %s  [S] Status\n", supplySelectionText(count, selected)) ||
                !io->print("[3] Show ADAC            [4] Show IOX8            [5] Show EEPROM\n") ||
                !io->print("[x] Exit\n"))
                return false;
        }
        char line[kPageLine] = {};
        if (!io->getString("PSU", line, sizeof line)) return false;
        const char key = upperKey(line);
        if (keys.take(key)) continue;
        bool ok = true;
        switch (key) {
        case '3': ok = showAdac(io, unit); break;
        case '4': ok = showIox8(io, unit); break;
        case '5': {
            char name[32];
            std::snprintf(name, sizeof name, "%s PSU EEPROM", supplyName(count, selected));
            ok = dumpEeprom(io, name, eepromDevice(unit));
            break;
        }
        case 'P': gSupplies.selected.store((selected + 1) % count); break;
        case 'S': ok = showSupplyStatus(io, selected, unit); break;
        case 'X': return true;
        default: break;
        }
        if (!ok) return false;
    }
}

// ---- "I2C" ----

struct I2CSelection {
    std::atomic<int> eeprom{0};      // 0 the board identity, 1 the frame identity
    std::atomic<int> controller{0};  // 0 top, 1 bottom
};
I2CSelection gI2C;

// The board identity is "Ctlr(A0)" and the frame identity "MACAndId(A0)":
// neither holds the EIC password, so the page never shows or changes it.
struct PageEeprom {
    const char* name;
    CI2CEeprom& (*device)();
};
const PageEeprom kEeproms[2] = {
    {"Board Id EEPROM ", []() -> CI2CEeprom& { return eepromDevice(3); }},
    {"Frame Id EEPROM ", []() -> CI2CEeprom& { return identityEeprom(0); }},
};
const char* const kEepromSelection[2] = {">BdId< FrId", "BdId >FrId<"};
const char* const kControllerNames[2] = {"(top)   ", "(bottom)"};
const char* const kControllerSelection[2] = {">top< bottom fans", "top >bottom< fans"};

void busyWaitMicroseconds(int64_t us) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const int64_t ticks = frequency.QuadPart * us / 1000000;
    do {
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < ticks);
}

bool simulateClock(CConsoleIO* io) {
    if (!io->print("Measure I2C clock simulation on SYS OVERTEMP LED\n") || !io->print("10 seconds\n")) return false;
    for (int i = 0; i < 200000; ++i) {
        hw::write16(cpuboard::kStatusIndicator, 1);
        busyWaitMicroseconds(10);
        hw::write16(cpuboard::kStatusIndicator, 0);
        busyWaitMicroseconds(10);
    }
    return true;
}

bool showTemperatures(CConsoleIO* io) {
    for (int pass = 0; pass < 10; ++pass) {
        if (pass > 0) Sleep(5000);
        std::string line;
        char part[64];
        float celsius = 0.0f;
        if (controllerTempSensor(0).readTemperature(celsius))
            std::snprintf(part, sizeof part, "0x98: %f     ", celsius);
        else
            std::snprintf(part, sizeof part, "0x98: current temperature not read\n");
        line += part;
        if (controllerTempSensor(1).readTemperature(celsius))
            std::snprintf(part, sizeof part, "0x9a: %f\n", celsius);
        else
            std::snprintf(part, sizeof part, "0x9a: current temperature not read\n");
        line += part;
        if (!io->print(line.c_str())) return false;
    }
    return true;
}

// An entry line; false when the session failed.
bool ask(CConsoleIO* io, const std::string& prompt, char* line, size_t size) {
    return io->getString(prompt.c_str(), line, size);
}

std::string format(const char* fmt, const char* text) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, text);
    return buf;
}

bool isBlankLine(const char* line) {
    for (; *line; ++line)
        if (!std::isspace(static_cast<unsigned char>(*line))) return false;
    return true;
}

bool pokeEeprom(CConsoleIO* io) {
    const PageEeprom& e = kEeproms[gI2C.eeprom.load()];
    CI2CEeprom& eeprom = e.device();
    char line[kEntryLine] = {};
    if (!ask(io, format("Byte offset into %s to poke (hex)", e.name), line, sizeof line)) return false;
    if (isBlankLine(line)) return true;  // nothing asked for
    const uint32_t offset = CMenuTree::hexStringToLong(line);
    char first[kEntryLine] = {}, second[kEntryLine] = {};
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "Value to poke at offset %X (hex)", offset);
    if (!ask(io, prompt, first, sizeof first)) return false;
    if (isBlankLine(first)) return true;
    std::snprintf(prompt, sizeof prompt, "Value to poke at offset %X (hex)", offset + 1);
    if (!ask(io, prompt, second, sizeof second)) return false;
    const uint8_t bytes[2] = {static_cast<uint8_t>(CMenuTree::hexStringToLong(first)),
                              static_cast<uint8_t>(CMenuTree::hexStringToLong(second))};
    const size_t count = isBlankLine(second) ? 1 : 2;
    // An offset past the chip is refused before the bus is touched.
    const bool inside = offset < eeprom.getSize() && offset + count <= eeprom.getSize();
    if (!inside || !eeprom.writeBytes(offset, bytes, count))
        return io->printFormat("write to offset %0X failed\n", offset);
    if (count == 1) return io->printFormat("%0X written to offset %0X\n", bytes[0], offset);
    return io->printFormat("%0X %0X written to offset %0X\n", bytes[0], bytes[1], offset);
}

bool readEeprom(CConsoleIO* io) {
    const PageEeprom& e = kEeproms[gI2C.eeprom.load()];
    CI2CEeprom& eeprom = e.device();
    char line[kEntryLine] = {}, countLine[kEntryLine] = {};
    if (!ask(io, format("Byte offset into %s to read (hex)", e.name), line, sizeof line)) return false;
    const uint32_t offset = CMenuTree::hexStringToLong(line);
    if (!ask(io, "Number of bytes to read (hex)", countLine, sizeof countLine)) return false;
    uint32_t count = CMenuTree::hexStringToLong(countLine);
    if (count > kMostBytesRead) count = kMostBytesRead;
    uint8_t bytes[kMostBytesRead] = {};
    const bool inside = offset < eeprom.getSize() && count <= eeprom.getSize() - offset;
    if (!inside || !eeprom.read(offset, bytes, count))
        return io->printFormat("%X byte read from offset, %X failed\n", count, offset);
    char text[8 + 3 * kMostBytesRead + 2];
    int n = std::snprintf(text, sizeof text, "%03X: ", offset);
    for (uint32_t i = 0; i < count; ++i) n += std::snprintf(text + n, sizeof text - n, " %02x", bytes[i]);
    std::snprintf(text + n, sizeof text - n, "\n");
    return io->print(text);
}

// A register number typed in decimal; false (after the reason) for one
// that is not a number of the chip's.
bool registerNumber(CConsoleIO* io, const char* text, int& reg, bool& sessionOk) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || value < 0 || value > 255) {
        sessionOk = io->printFormat("Not a Fan Board Controller register number: %.16s\n", text);
        return false;
    }
    reg = static_cast<int>(value);
    return true;
}

bool fanBoardPresent() { return (cpuStatus() & cpuboard::kNoFanBoard) == 0; }

bool fanPeek(CConsoleIO* io, const std::vector<std::string>& words) {
    if (!fanBoardPresent()) return io->print("Fan Board not present\n");
    const int controller = gI2C.controller.load();
    const char* name = kControllerNames[controller];
    char line[kEntryLine] = {};
    if (words.size() >= 2) {
        std::snprintf(line, sizeof line, "%s", words[1].c_str());
    } else if (!ask(io, format("Number of Fan Board Controller%s register to peek ", name), line, sizeof line)) {
        return false;
    }
    int reg = 0;
    bool ok = true;
    if (!registerNumber(io, line, reg, ok)) return ok;
    uint8_t value = 0;
    if (!fanController(controller).readRegister(static_cast<uint8_t>(reg), value))
        return io->printFormat("Read from Fan Board Controller%s register %d failed\n", name, reg);
    char text[96];
    std::snprintf(text, sizeof text, "Fan Board Controller%s register %d = 0x%02x\n", name, reg, value);
    return io->print(text);
}

bool fanPoke(CConsoleIO* io, const std::vector<std::string>& words) {
    if (!fanBoardPresent()) return io->print("Fan Board not present\n");
    const int controller = gI2C.controller.load();
    const char* name = kControllerNames[controller];
    char line[kEntryLine] = {};
    if (words.size() >= 2) {
        std::snprintf(line, sizeof line, "%s", words[1].c_str());
    } else if (!ask(io, format("Number of Fan Board Controller%s register to poke", name), line, sizeof line)) {
        return false;
    }
    int reg = 0;
    bool ok = true;
    if (!registerNumber(io, line, reg, ok)) return ok;
    char valueText[kEntryLine] = {};
    if (words.size() >= 3) {
        std::snprintf(valueText, sizeof valueText, "%s", words[2].c_str());
    } else {
        char prompt[96];
        std::snprintf(prompt, sizeof prompt, "New value for Fan Board Controller%s register %d", name, reg);
        if (!ask(io, prompt, valueText, sizeof valueText)) return false;
        if ((valueText[0] == 'x' || valueText[0] == 'X') && valueText[1] == '\0') return true;
    }
    unsigned value = 0;
    if (std::sscanf(valueText, "%x", &value) != 1 || value > 0xFF)
        return io->printFormat("Not a byte value: %.16s\n", valueText);
    if (!fanController(controller).writeRegister(static_cast<uint8_t>(reg), static_cast<uint8_t>(value)))
        return io->printFormat("Write to Fan Board Controller%s register %d failed\n", name, reg);
    char text[96];
    std::snprintf(text, sizeof text, "Fan Board Controller%s register %d set to 0x%02x\n", name, reg, value);
    return io->print(text);
}

bool i2cDiagMenu(CConsoleIO* io, intptr_t) {
    KeyList keys(io);
    for (;;) {
        const int selectedEeprom = gI2C.eeprom.load();
        const int selectedController = gI2C.controller.load();
        const PageEeprom& e = kEeproms[selectedEeprom];
        if (keys.due()) {
            const char* controller = kControllerNames[selectedController];
            if (!io->printFormat("[1] Simulate clock         [2] Show Temps             [E] %s\n",
                                 kEepromSelection[selectedEeprom]) ||
                !io->printFormat("[3] Show %s  [4] Poke %s  [5] Read %s\n", e.name, e.name, e.name) ||
                !io->printFormat("[6] Fan Board Peek%s [7] Fan Board Poke%s [C] %s\n", controller, controller,
                                 kControllerSelection[selectedController]) ||
                !io->print("[P] Power supply\n") || !io->print("[x] Exit\n"))
                return false;
        }
        char line[kPageLine] = {};
        if (!io->getString("I2C", line, sizeof line)) return false;
        const char key = upperKey(line);
        if (keys.take(key)) continue;
        const std::vector<std::string> words = CMenuTree::tokenizeArguments(line);
        bool ok = true;
        switch (key) {
        case '1': ok = simulateClock(io); break;
        case '2': ok = showTemperatures(io); break;
        case '3': ok = dumpEeprom(io, e.name, e.device()); break;
        case '4': ok = pokeEeprom(io); break;
        case '5': ok = readEeprom(io); break;
        case '6': ok = fanPeek(io, words); break;
        case '7': ok = fanPoke(io, words); break;
        case 'C':
            if ((gI2C.controller.fetch_xor(1) ^ 1) == 1 && !largeFrame())
                ok = io->print("WARNING: Small frame has only top fans\n");
            break;
        case 'E': gI2C.eeprom.fetch_xor(1); break;
        case 'P': ok = i2cDeviceMenu(io); break;
        case 'X': return true;
        default: break;
        }
        if (!ok) return false;
    }
}

std::atomic<CpuServiceItems> gServiceItems{nullptr};

}  // namespace

void setCpuServiceItems(CpuServiceItems add) { gServiceItems.store(add); }

void cpuBoardMenu(CControlProcessorBoard& board, CMenuTree& tree) {
    CMenuCallback* callbacks = board.menuCallbacks();
    const uint32_t cpu = tree.findSubMenu("CPU");
    if (cpu != 0) {
        board.addBoardMenu("CPU");
        addIPConfigMenu(tree, cpu);
        tree.addMenuItem(cpu, "", "XptMap", &callbacks[kXptMapCallback], xptMapMenu, 0);
        board.addFPGAMemoryMenu("CPU");
    }
    if (const uint32_t ramStore = tree.findSubMenu("RAMStore"))
        tree.addMenuItem(ramStore, "", "Load OS/App", &callbacks[kLoadOSAppCallback], loadOSAppMenu,
                         reinterpret_cast<intptr_t>(&board));
    if (cpu == 0) return;
    tree.addMenuItem(cpu, "", "I2C", &callbacks[kI2CCallback], i2cDiagMenu, 0);
    if (CpuServiceItems add = gServiceItems.load()) add(tree, cpu);
    tree.addMenuItem(cpu, "", "Disk Status", &callbacks[kDiskStatusCallback], diskStatusPage, 0);
    tree.addMenuItem(cpu, "", "Interrupts", &callbacks[kInterruptsCallback], interruptsPage, 0);
    board.addUpdateToggleMenu("CPU");
}

namespace cpuboardpages {

bool xptMap(CConsoleIO* io) { return xptMapMenu(io, 0); }
bool i2c(CConsoleIO* io) { return i2cDiagMenu(io, 0); }
void resetSelections() {
    gI2C.eeprom.store(0);
    gI2C.controller.store(0);
    gSupplies.count.store(0);
    gSupplies.selected.store(0);
}

}  // namespace cpuboardpages

namespace {

class CFrameCpuBoardLinks : public CCpuBoardFrameLinks {
public:
    CPharLapEthernet* createEthernet() override {
        CPharLapEthernet* ethernet = new CPharLapEthernet(0, "FrameEthernet");
        ethernet->configureInterface();
        return ethernet;
    }
    void addConsolePages(CControlProcessorBoard& board, CMenuTree& tree) override { cpuBoardMenu(board, tree); }
    void deleteEthernet(CPharLapEthernet* ethernet) override { delete ethernet; }
};

}  // namespace

void installCpuBoardLinks() {
    static CFrameCpuBoardLinks links;
    CControlProcessorBoard::installFrameLinks(&links);
}
