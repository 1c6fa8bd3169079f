// A mapper's console page: its summary, its status in words and its one
// display flag. It runs on the console or telnet thread that opened it; the
// fields it shows are copied under the selection mutex and printed after
// it, so a slow console never holds the panels' selections.
#include <cstdio>
#include <string>

#include "frame/runtime/MenuTree.h"
#include "frame/runtime/SyncObjects.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/logical/ConsolePage.h"
#include "machinecontrol/panel/MachineControlMapper.h"

namespace {

// Ties one bit value, not a bit position, to the word shown for it.
struct BitName {
    uint16_t bit;
    const char* name;
};
// Bits without an entry, such as 64 or 1024, are still shown by transportModeText, as numbers.
constexpr BitName kTransportBits[] = {
    {1, "Play"},        {2, "Stop"},         {4, "Rewind"}, {8, "FF"},     {16, "Eject"},
    {32, "Record"},     {4096, "Variable"},  {8192, "Shuttle"}, {16384, "Jog"}, {32768, "Reverse"},
};
// Indexed by the load/cue status itself, 0 to 4, so the order must follow the status values.
const char* const kLoadCueNames[] = {"ClipNotLoaded", "ClipLoading", "ClipLoadedNotCued", "ClipCueing", "ClipCued"};
// A bit position, value 64: the place in transportModeText's scan where "None" is decided.
constexpr uint16_t kNoneBit = 6;
// Number of flags the edit page offers. A higher count also needs a name from getDebugFlagName for
// each new index.
constexpr uint16_t kDisplayFlags = 1;

// At least four digits, leading zeros.
std::string fourDigits(unsigned value) {
    // 64 becomes "0064", while 65535 keeps its five digits. A 32-bit value has at most ten, so the
    // buffer suffices.
    char text[16];
    std::snprintf(text, sizeof text, "%04u", value);
    return text;
}

const char* bitName(uint16_t value) {
    for (const BitName& b : kTransportBits)
        if (b.bit == value) return b.name;
    return nullptr;
}

}  // namespace

// Scans from the lowest bit up and joins the words with colons: 33 gives "Play:Record" and 64
// gives "0064". "None" is added at bit 6 when bits 0 to 6 are all clear, whatever follows, so 0
// gives "None" and 4096 gives "None:Variable".
std::string CMachineControlMapper::transportModeText(uint16_t mode) {
    std::string text;
    const auto add = [&text](const std::string& word) {
        if (!text.empty()) text += ":";
        text += word;
    };
    for (uint16_t bit = 0; bit < 16; ++bit) {
        const uint16_t value = uint16_t(1u << bit);
        if (mode & value) {
            const char* name = bitName(value);
            add(name ? std::string(name) : fourDigits(value));
        } else if (bit == kNoneBit && text.empty()) {
            add("None");
        }
    }
    return text;
}

std::string CMachineControlMapper::loadCueStatusText(uint16_t status) {
    // The size test comes before the table access: 4 gives "ClipCued", 5 is past the end and gives
    // "0005".
    return status < sizeof kLoadCueNames / sizeof kLoadCueNames[0] ? kLoadCueNames[status] : fourDigits(status);
}

void CMachineControlMapper::printIdentityLine(CConsoleIO& console) const {
    console.print(mcpage::identityLine(*this).c_str());
}

void CMachineControlMapper::printSummary(CConsoleIO& console) {
    uint16_t device = 0;
    std::string clip;
    {
        CSyncGuard guard(mSelectionMutex, INFINITE);
        // Device and name are read under one guard so that they belong to the same selection. The
        // mapper number is set in the constructor and is read outside it.
        device = mCurrentDevice.get();
        clip = mClipName.get();
    }
    console.print((std::string(getName()) + (device == 0 ? " (R): " : " (A): ")).c_str());
    printIdentityLine(console);
    console.print(("\t: Acquired, Mapper: " + std::to_string(mMapperNumber) + ", Current Device: " +
                   std::to_string(device) + ", Clip Name: (" + clip + ")\n")
                      .c_str());
}

void CMachineControlMapper::showStatus(CConsoleIO& console) {
    // Takes and frees the mutex on its own before the guard below. A selection made in between can
    // therefore leave the summary and the status lines describing different machines.
    printSummary(console);
    uint16_t transport = 0, machine = 0;
    std::string loadCue;
    {
        CSyncGuard guard(mSelectionMutex, INFINITE);
        transport = mTransportMode.get();
        machine = mMachineControlMode.get();
        // Turned into text inside the guard, so that it matches the two modes copied beside it;
        // those are plain numbers and can be formatted later.
        loadCue = loadCueStatusText();
    }
    console.print(("\t: Transport Mode : " + transportModeText(transport) + "\n\t: Machine Mode   : " +
                   transportModeText(machine) + "\n\t: Load/Cue Status: " + loadCue + "\n")
                      .c_str());
}

int CMachineControlMapper::readTestChoice(CConsoleIO& console) {
    return mcpage::readChoice(console, "Mapper " + std::to_string(mMapperNumber));
}

// Leaves the page's loop to runTestPage and gives it three callbacks: one reads a choice, one
// edits the flags, one prints the status. They capture by reference, so they are valid only during
// this call.
bool CMachineControlMapper::runFeatureTests(CConsoleIO& console) {
    return mcpage::runTestPage(
        console, *this, "\nMapper " + std::to_string(mMapperNumber) + "\n  : ", [&] { return readTestChoice(console); },
        [&] { editDisplayFlags(console); }, [&] { showStatus(console); });
}

// Repeats the menu until x is entered or reading fails. The flags are atomic and are changed
// without the selection mutex, so an open menu does not hold up a selection.
void CMachineControlMapper::editDisplayFlags(CConsoleIO& console) {
    const std::string number = std::to_string(mMapperNumber);
    const std::string prompt = "Mapper " + number + ", Debug Info";
    for (;;) {
        std::string text = "\nCurrent information to display for machine control mapper " + number + ":\n";
        const uint32_t flags = mDisplayFlags.load();
        for (uint16_t f = 0; f < kDisplayFlags; ++f)
            text += std::to_string(f + 1) + " - " + ((flags >> f) & 1u ? "ON  - " : "OFF - ") +
                    CMachineControlPanelManager::getDebugFlagName(f) + "\n";
        text += "d - Set default display settings\nx - To exit\n";
        console.print(text.c_str());
        char input[mcpage::kChoiceSize];
        if (!mcpage::readInput(console, prompt, input)) return;
        if (input[0] == 'x' || input[0] == 'X') return;
        if (input[0] == 'd' || input[0] == 'D') {
            mDisplayFlags.store(0);
            continue;
        }
        const int n = mcpage::numberOf(input);
        // Toggles in one atomic step, so changes made from two consoles are both kept. Input 1
        // flips bit 0, turning 0 into 1 and back; a number outside the range only shows the menu
        // again.
        if (n >= 1 && n <= kDisplayFlags) mDisplayFlags.fetch_xor(1u << (n - 1));
    }
}
