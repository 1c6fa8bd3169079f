#include "frame/api/HardwareSupport/DSPDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/TEPacketControl.h"
#include "frame/runtime/MenuTree.h"
#include "platform/crt.h"
#include "platform/hwio.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t kNameLength = 32;
constexpr uint32_t kRequestWaitMs = 60;

// One group per slot 2 to 6; written only while boards are made or
// destroyed.
CDSPGroup* gGroups[5] = {};

CDSPGroup** registryEntry(uint16_t slot) { return slot >= 2 && slot <= 6 ? &gGroups[slot - 2] : nullptr; }

// A decimal number and nothing else.
bool parseDecimal(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

uint64_t ticksNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

uint64_t ticksPerMs() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return std::max<uint64_t>(1, static_cast<uint64_t>(frequency.QuadPart) / 1000);
}

enum Item { kVersionItem, kMatrixItem, kControlItem, kTransformsItem, kTraceItem, kTimingItem };

template <bool (CDSPDevice::*Action)(CConsoleIO*)>
bool call(CConsoleIO* console, intptr_t device) {
    return (reinterpret_cast<CDSPDevice*>(device)->*Action)(console);
}

}  // namespace

// ---- the DSP ----

CDSPDevice::CDSPDevice(const CBoardLocation& location, uint32_t channel)
    : CFPGADevice(location), mSlot(location.mSlot), mChannel(channel), mRegisters(location.mBaseAddress),
      mFifoDataAddress(location.mBaseAddress + dspport::kFifoData),
      mFifoLevelAddress(location.mBaseAddress + dspport::kFifoLevel) {
    mBaseAddress = location.mBaseAddress;
    const std::string name = std::string("TEDSPSharc") + (channel == 0 ? "_1-2" : "_3-4");
    setName(name.size() > kNameLength ? std::string() : name);
    setAccess(location.mBaseAddress, 2);
    if (CDSPGroup** entry = registryEntry(mSlot))
        if (*entry) (*entry)->addMember(this);
}

CDSPDevice::~CDSPDevice() {
    if (CDSPGroup** entry = registryEntry(mSlot))
        if (*entry) (*entry)->removeMember(this);
}

bool CDSPDevice::initialize() {
    enableUpdates(0);
    return true;
}

void CDSPDevice::setBit(uint32_t offset, bool on) {
    const uint16_t was = hw::read16(mRegisters + offset);
    hw::write16(mRegisters + offset, static_cast<uint16_t>(on ? was | 1 : was & ~1));
}

void CDSPDevice::select() {
    setBit(dspport::kBootEnable, false);
    setBit(dspport::kReset, true);
    Sleep(2);
    setBit(dspport::kReset, false);
    Sleep(2);
    setBit(dspport::kControlMode, false);
    setBit(dspport::kBootEnable, true);
    setBit(dspport::kBootDataEnable, true);
}

void CDSPDevice::deselect() { setBit(dspport::kBootDataEnable, false); }

// The image is whole 16-bit words, low byte first in the file, and goes to
// the FIFO high byte first. A trailing odd byte is sent as a last word
// padded with 0; a FIFO that stays full for a second ends the load.
int32_t CDSPDevice::loadData(const uint8_t* bytes, uint32_t count) {
    if (!bytes) return kNoBuffer;
    if (count % 2 != 0)
        std::printf("CDSPDevice::loadData: %s image of odd length %lu, its last byte padded\n", getName().c_str(),
                    static_cast<unsigned long>(count));
    const uint64_t limit = dspport::kFifoWaitMs * ticksPerMs();
    for (uint32_t i = 0; i < count; i += 2) {
        const uint8_t low = bytes[i];
        const uint8_t high = i + 1 < count ? bytes[i + 1] : 0;
        if (hw::read16(mFifoLevelAddress) >= dspport::kFifoRoom) {
            const uint64_t start = ticksNow();
            while (hw::read16(mFifoLevelAddress) >= dspport::kFifoRoom) {
                if (ticksNow() - start > limit) {
                    std::printf("CDSPDevice::loadData: %s boot FIFO did not drain\n", getName().c_str());
                    return kWriteBusyTimedOut;
                }
                Sleep(0);
            }
        }
        hw::write16(mFifoDataAddress, static_cast<uint16_t>(low << 8 | high));
    }
    return kNoError;
}

// ---- the page ----

void CDSPDevice::addMenu(uint32_t branch) {
    mMenuBranch = branch;
    mCallbacks[kVersionItem] = CMenuCallback(&call<&CDSPDevice::showVersion>, reinterpret_cast<intptr_t>(this));
    mCallbacks[kMatrixItem] = CMenuCallback(&call<&CDSPDevice::showInverseMatrix>, reinterpret_cast<intptr_t>(this));
    mCallbacks[kControlItem] = CMenuCallback(&call<&CDSPDevice::toggleControlMode>, reinterpret_cast<intptr_t>(this));
    mCallbacks[kTransformsItem] =
        CMenuCallback(&call<&CDSPDevice::toggleTransforms>, reinterpret_cast<intptr_t>(this));
    mCallbacks[kTraceItem] = CMenuCallback(&call<&CDSPDevice::packetTrace>, reinterpret_cast<intptr_t>(this));
    mCallbacks[kTimingItem] = CMenuCallback(&call<&CDSPDevice::timingSelector>, reinterpret_cast<intptr_t>(this));
    mHostModeItem = 1;
    mTransformsItem = 1;
    if (branch == 0) return;
    CMenuTree& tree = CMenuTree::instance();
    tree.addMenu(branch, CMenuItem("V", "Show Version Info", &mCallbacks[kVersionItem]));
    tree.addMenu(branch, CMenuItem("M", "Show Inv Matrix", &mCallbacks[kMatrixItem]));
    tree.addMenu(branch, CMenuItem("H", "Host Control Mode", &mCallbacks[kControlItem]));
    tree.addMenu(branch, CMenuItem("T", "Disable Xforms", &mCallbacks[kTransformsItem]));
    tree.addMenu(branch, CMenuItem("P", "Set Packet Trace", &mCallbacks[kTraceItem]));
    tree.addMenu(branch, CMenuItem("W", "Measure Sharc Timing", &mCallbacks[kTimingItem]));
}

void CDSPDevice::formatVersion(uint32_t word, char* buffer, size_t size) {
    static const char kRelease[] = {' ', 'B', 'A', 'X'};
    const unsigned long steps = word & 0xFF;
    const double minutes = static_cast<double>(steps) * 5.625;
    std::snprintf(buffer, size, "Sharc Processor version %c%lu.%lu on %lu/%lu/%lu %lu:%02lu  (0x%08lx)\n",
                  kRelease[word >> 30], static_cast<unsigned long>((word >> 26) & 0xF),
                  static_cast<unsigned long>((word >> 20) & 0x3F), static_cast<unsigned long>((word >> 16) & 0xF) + 1,
                  static_cast<unsigned long>((word >> 11) & 0x1F) + 1,
                  static_cast<unsigned long>((word >> 8) & 0x7) + 2005, static_cast<unsigned long>(minutes / 60.0),
                  static_cast<unsigned long>(minutes) % 60, static_cast<unsigned long>(word));
}

bool CDSPDevice::showVersion(CConsoleIO* console) {
    if (!console) return true;
    char line[160];
    formatVersion(hw::read32(mRegisters + dspport::kVersion), line, sizeof line);
    console->print(line);
    const uint32_t status = hw::read32(mRegisters + dspport::kStatus);
    console->printFormat("   Op Status: \"%c%c%c%c\", count: 0x%08lx, heart beat: 0x%08lx\n",
                         static_cast<char>(status), static_cast<char>(status >> 8), static_cast<char>(status >> 16),
                         static_cast<char>(status >> 24),
                         static_cast<unsigned long>(hw::read32(mRegisters + dspport::kCounter)),
                         static_cast<unsigned long>(hw::read32(mRegisters + dspport::kHeartbeat)));
    tepackets::setVersionRequest(true);
    Sleep(kRequestWaitMs);
    tepackets::setVersionRequest(false);
    return true;
}

bool CDSPDevice::showInverseMatrix(CConsoleIO* console) {
    if (console) console->print("Inverse matrix data not returned by Sharc\n");
    return true;
}

bool CDSPDevice::toggleControlMode(CConsoleIO* console) {
    CMenuTree& tree = CMenuTree::instance();
    const bool host = (hw::read16(mRegisters + dspport::kControlMode) & 1) != 0;
    setBit(dspport::kControlMode, !host);
    // Before the item changes: a session's prints end with a menu change.
    if (console) console->printFormat("%s control mode active\n", host ? "Sharc" : "Host");
    if (host) {
        if (mHostModeItem == 0 && mMenuBranch != 0)
            tree.changeMenuNodeState(mMenuBranch, "Sharc Control Mode",
                                     CMenuItem("H", "Host Control Mode", &mCallbacks[kControlItem]));
        mHostModeItem = 1;
    } else {
        if (mHostModeItem == 1 && mMenuBranch != 0)
            tree.changeMenuNodeState(mMenuBranch, "Host Control Mode",
                                     CMenuItem("S", "Sharc Control Mode", &mCallbacks[kControlItem]));
        mHostModeItem = 0;
    }
    return true;
}

bool CDSPDevice::toggleTransforms(CConsoleIO* console) {
    CMenuTree& tree = CMenuTree::instance();
    const bool enable = !tepackets::transformsEnabled();
    tepackets::setTransformsEnabled(enable);
    if (console) console->printFormat("Transforms %s\n", enable ? "enabled" : "disabled");
    if (!enable) {
        if (mTransformsItem == 1 && mMenuBranch != 0)
            tree.changeMenuNodeState(mMenuBranch, "Disable Xforms",
                                     CMenuItem("T", "Enable  Xforms", &mCallbacks[kTransformsItem]));
        mTransformsItem = 0;
    } else {
        if (mTransformsItem == 0 && mMenuBranch != 0)
            tree.changeMenuNodeState(mMenuBranch, "Enable  Xforms",
                                     CMenuItem("T", "Disable Xforms", &mCallbacks[kTransformsItem]));
        mTransformsItem = 1;
    }
    return true;
}

void CDSPDevice::requestAndWait(int32_t value, CConsoleIO* console) {
    if (!tepackets::requestTrace(value)) {
        if (console)
            console->printFormat("Packet trace %ld refused: channels are 0 to %ld\n", static_cast<long>(value),
                                 static_cast<long>(tepackets::kNumChannels - 1));
        return;
    }
    Sleep(kRequestWaitMs);
}

bool CDSPDevice::packetTrace(CConsoleIO* console) {
    if (!console) return true;
    const std::vector<std::string> words = CMenuTree::tokenizeArguments(console->getArgumentString());
    if (words.size() < 2) {
        char line[81];
        long value = 0;
        for (;;) {
            line[0] = '\0';
            if (!console->getString("Set gTEPacketTrace to (dec): ", line, sizeof line)) return true;
            if (line[0] != '?') break;
            console->print(tepackets::traceHelp());
        }
        if (!parseDecimal(line, value)) return true;
        requestAndWait(static_cast<int32_t>(value), console);
        for (;;) {
            char key[4] = {};
            if (!console->getChar("[S] Same  [X] Exit", key, sizeof key)) return true;
            if (key[0] != 'S' && key[0] != 's') return true;
            requestAndWait(static_cast<int32_t>(value), console);
        }
    }
    if (!words[1].empty() && words[1][0] == '?') {
        console->print(tepackets::traceHelp());
        return true;
    }
    long value = 0;
    if (!parseDecimal(words[1], value)) return true;
    std::FILE* file = nullptr;
    if (words.size() >= 3 && !words[2].empty() && words[2][0] == '>') {
        const std::string name = words.size() == 3 ? words[2].substr(1) : words[3];
        file = crt::fopen(name.c_str(), "a");
        if (file) console->printFormat("Appending to \"%s\"\n", name.c_str());
        else console->printFormat("Unable to open packet trace output file \"%s\"\n", name.c_str());
    }
    if (!file) {
        requestAndWait(static_cast<int32_t>(value), console);
        return true;
    }
    // The builder prints each packet under the output's lock, so once the
    // swap back returns nothing writes to the file any more.
    std::FILE* previous = tepackets::setTraceOutput(file);
    requestAndWait(static_cast<int32_t>(value), console);
    tepackets::setTraceOutput(previous);
    std::fclose(file);
    return true;
}

bool CDSPDevice::timingSelector(CConsoleIO* console) {
    if (!console) return true;
    const std::vector<std::string> words = CMenuTree::tokenizeArguments(console->getArgumentString());
    long value = 0;
    if (words.size() < 2) {
        char line[81] = {};
        if (!console->getString("Set gSharcTimingMeasurementSelector to (0 => off, dec): ", line, sizeof line))
            return true;
        if (!parseDecimal(line, value)) return true;
    } else if (!parseDecimal(words[1], value)) {
        return true;
    }
    tepackets::setTimingSelector(static_cast<uint32_t>(value));
    console->printFormat("Sharc timing set to %d\n", static_cast<int>(value));
    return true;
}

// ---- the group ----

CDSPGroup::CDSPGroup(const CBoardLocation& location) : CFPGADevice(location), mSlot(location.mSlot) {
    mBaseAddress = location.mBaseAddress;
    setName("Sharc Group");
    setAccess(location.mBaseAddress, 2);
}

CDSPGroup::~CDSPGroup() {
    CDSPGroup** entry = registryEntry(mSlot);
    if (entry && *entry == this) *entry = nullptr;
}

void CDSPGroup::beginConfiguration() {
    CFPGADevice::beginConfiguration();
    for (CFPGA* m : mMembers)
        if (auto* device = dynamic_cast<CFPGADevice*>(m)) device->joinGroup(this);
}

void CDSPGroup::endConfiguration() {
    for (CFPGA* m : mMembers)
        if (auto* device = dynamic_cast<CFPGADevice*>(m)) device->leaveGroup();
    CFPGADevice::endConfiguration();
}

void CDSPGroup::addMember(CFPGA* fpga) {
    if (CFPGA* device = fpga ? fpga->getDevice() : nullptr) mMembers.push_back(device);
}

void CDSPGroup::removeMember(CFPGA* fpga) {
    auto it = std::find(mMembers.begin(), mMembers.end(), fpga ? fpga->getDevice() : nullptr);
    if (it != mMembers.end()) mMembers.erase(it);
}

CDSPGroup* CDSPGroup::find(uint16_t slot) {
    CDSPGroup** entry = registryEntry(slot);
    return entry ? *entry : nullptr;
}

namespace {
template <class F>
void forEachMember(std::list<CFPGA*>& members, F f) {
    for (CFPGA* m : members)
        if (auto* device = dynamic_cast<CFPGADevice*>(m)) f(*device);
}
}  // namespace

void CDSPGroup::select() {
    forEachMember(mMembers, [](CFPGADevice& d) { d.doSelect(); });
}

void CDSPGroup::deselect() {
    forEachMember(mMembers, [](CFPGADevice& d) { d.doDeselect(); });
}

void CDSPGroup::holdReset() {
    forEachMember(mMembers, [](CFPGADevice& d) { d.doHoldReset(); });
    Sleep(2);
}

bool CDSPGroup::startConfiguration() {
    forEachMember(mMembers, [](CFPGADevice& d) { d.doStartConfiguration(); });
    return true;
}

bool CDSPGroup::checkStatusLine() {
    for (CFPGA* m : mMembers)
        if (auto* device = dynamic_cast<CFPGADevice*>(m))
            if (device->doCheckStatusLine()) return true;
    return false;
}

bool CDSPGroup::isDone() {
    for (CFPGA* m : mMembers)
        if (auto* device = dynamic_cast<CFPGADevice*>(m))
            if (device->doIsDone()) return true;
    return false;
}

int32_t CDSPGroup::loadData(const uint8_t* bytes, uint32_t count) {
    int32_t answer = kNoError;
    forEachMember(mMembers, [&](CFPGADevice& d) {
        const int32_t r = d.sendImage(bytes, count);
        if (r != kNoError) answer = r;
    });
    return answer;
}

// ---- create functions ----

namespace mefpga {

CFPGA* createSharcGroup(const CBoardLocation* l) {
    if (CVirtualBoard::sFailAllocation) return nullptr;
    auto* group = new (std::nothrow) CDSPGroup({l->mBaseAddress + dspport::kFirstOffset, l->mSlot});
    if (CDSPGroup** entry = group ? registryEntry(l->mSlot) : nullptr) *entry = group;
    return group;
}

CFPGA* createSharc1(const CBoardLocation* l) {
    if (CVirtualBoard::sFailAllocation) return nullptr;
    return new (std::nothrow) CDSPDevice({l->mBaseAddress + dspport::kFirstOffset, l->mSlot}, 0);
}

CFPGA* createSharc2(const CBoardLocation* l) {
    if (CVirtualBoard::sFailAllocation) return nullptr;
    return new (std::nothrow) CDSPDevice({l->mBaseAddress + dspport::kSecondOffset, l->mSlot}, 1);
}

}  // namespace mefpga
