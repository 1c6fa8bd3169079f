// A logical machine's console page: its identity, its state and gang state,
// and the switches of its eight trace flags. It runs on the console or telnet
// thread that opened it and reads the machine through its atomics; the trace
// word is the only thing it writes.
#include <cstdio>
#include <string>

#include "frame/runtime/MenuTree.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/logical/ConsolePage.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"

namespace {

// As the primary gang device this value marks the machine itself as owner.
constexpr uint16_t kGangOwner = 0xFFFF;

}  // namespace

// The returned reference keeps the device alive while a page reads it, even if the machine drops
// it meanwhile. Null covers three cases: no active channel, a channel without a device, and a
// device that is not open.
std::shared_ptr<CSourceMachineBase> CLogicalSrcMachine::startedMachine() const {
    CLogicalChannelControl* channel = mActiveChannel.load();
    std::shared_ptr<CSourceMachineBase> device = channel ? channel->deviceRef() : nullptr;
    return device && device->isOpen() ? device : nullptr;
}

int CLogicalSrcMachine::readMenuChoice(CConsoleIO& console) {
    return mcpage::readChoice(console, "Src Machine " + std::to_string(mMachineNumber));
}

bool CLogicalSrcMachine::runFeatureTests(CConsoleIO& console) {
    // The head shows the feature's identity, the status line the machine's.
    const CFrFeatureBase& feature = *this;
    return mcpage::runTestPage(
        console, feature, "\nSrc Machine " + std::to_string(mMachineNumber) + "\n  : ",
        [&] { return readMenuChoice(console); }, [&] { debugFlagsPage(console); }, [&] { showMachine(console); });
}

bool CLogicalSrcMachine::printIdentity(CConsoleIO& console) const {
    console.print(mcpage::identityLine(*this).c_str());
    return true;
}

// The device is fetched once and held for the whole line, so (O) and the details below agree. A
// closed machine shows (C) and its identity only, as the server ID has to be asked of the device.
void CLogicalSrcMachine::printStatusLine(CConsoleIO& console) {
    const std::shared_ptr<CSourceMachineBase> started = startedMachine();
    console.print((std::string(getName()) + (started ? " (O): " : " (C): ")).c_str());
    printIdentity(console);
    if (!started) return;
    const std::string text = "\t: Open, Suite: " + std::to_string(mSuite.load()) +
                             ", Src: " + std::to_string(mSourceID.load()) +
                             ", Type: " + machineTypeName(mMachineType.load()) +
                             ", Protocol: " + protocolName(protocol()) +
                             "\n\t\tServerID: " + std::to_string(started->queryServerGanging()) +
                             ", Channel Number: " + std::to_string(mChannelNumber.load()) + "\n";
    console.print(text.c_str());
}

void CLogicalSrcMachine::showMachine(CConsoleIO& console) {
    printStatusLine(console);
    CLogicalChannelControl* channel = mActiveChannel.load();
    // Asked again, since the device may have closed after the status line was printed.
    if (!channel || !startedMachine()) return;
    const CCueData* cue = channel->getCueData();
    const uint16_t primary = cue ? cue->getPrimaryGangDevice() : 0;
    std::string text;
    // A primary of 0xFFFF prints as Gang Owner, 4 as Gang Member with owner 4, 0 as Not Ganged
    // with owner 0.
    if (primary == kGangOwner)
        text = std::string("\t: Gang Owner, ") + (channel->getGangEnable() ? "Enabled, " : "Disabled, ");
    else
        text = std::string(primary ? "\t: Gang Member" : "\t: Not Ganged") + ", Owner Is: " + std::to_string(primary) +
               ", ";
    const uint64_t map = channel->getGangMachines();
    char gang[96];
    // The 64-bit map is printed as two 32-bit halves, high half first: bit 32 alone gives
    // 0x0000000100000000. The buffer holds the text even with every number at its full 32-bit
    // width.
    std::snprintf(gang, sizeof gang, "Gang ID: %u, Gang Mask: 0x%04x\n\t: Gang Map: 0x%08x%08x\n",
                  unsigned(cue ? cue->getServerGangId() : 0), unsigned(channel->getServerChannelMask()),
                  unsigned(map >> 32), unsigned(map & 0xFFFFFFFFu));
    console.print((text + gang).c_str());
}

void CLogicalSrcMachine::debugFlagsPage(CConsoleIO& console) {
    const std::string number = std::to_string(mMachineNumber);
    const std::string prompt = "Src Machine " + number + ", Debug Info";
    // Each turn prints the flags afresh, so a change shows at once. A failed read or x leaves the
    // page; input that is neither d nor a flag's number only brings the list up again.
    for (;;) {
        std::string text = "\nCurrent information to display for src machine " + number + ":\n";
        const uint32_t flags = mTraceFlags.load();
        for (uint16_t bit = 0; bit < CSourceMachineBase::kNumDebugFlags; ++bit)
            text += std::to_string(bit + 1) + " - " + ((flags >> bit) & 1u ? "ON  - " : "OFF - ") +
                    CSourceMachineBase::getDebugFlagName(bit) + "\n";
        text += "d - Set default display settings\n";
        console.print(text.c_str());
        char input[mcpage::kChoiceSize];
        if (!mcpage::readInput(console, prompt, input)) return;
        if (input[0] == 'x' || input[0] == 'X') return;
        if (input[0] == 'd' || input[0] == 'D') {
            setTraceFlags(kDefaultTraceFlags);
            continue;
        }
        const int n = mcpage::numberOf(input);
        // The list counts from 1 and the bits from 0: entry 3 flips bit 2, mask 0x4.
        if (n >= 1 && n <= CSourceMachineBase::kNumDebugFlags) setTraceFlags(mTraceFlags.load() ^ (1u << (n - 1)));
    }
}
