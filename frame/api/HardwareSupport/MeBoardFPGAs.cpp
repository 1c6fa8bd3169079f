/*
 * Builds the device objects of an M/E board and carries out their load and control steps through
 * select bits, the broadcast port and register IO objects. The create functions at the end shift
 * the board's location by a fixed offset and return a new object, or null when allocation fails. A
 * group has to be created before its members, because each member's constructor looks in gGroups
 * to add itself and its select bit. setDefaults mostly works from what setVideoStandard stored, so
 * the standard has to come first. The transform-engine devices share one window per half and must
 * be selected each time before they are accessed.
 */
#include "frame/api/HardwareSupport/MeBoardFPGAs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/BoardMemoryPages.h"
#include "frame/api/HardwareSupport/BoardSetFPGAConfig.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/runtime/MenuTree.h"
#include "hal/MeBoardIndex.h"
#include "platform/hwio.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t kNameLength = 32;
// Blocks the caller for this long on each transform-engine FPGA, so a new standard for the eight
// in kTransforms costs about 240 ms in total.
constexpr uint32_t kPokeStartWaitMs = 30;

// One group per kind and slot 2 to 6; written only while boards are made
// or destroyed.
CMeFPGAGroup* gGroups[mefpga::kNumGroupKinds][5] = {};

// Doubles as the test for "belongs to a group": a device without one passes kind -1 and gets null,
// as does a slot outside 2 to 6. Callers must check both the returned pointer and the entry it
// points to, which is null while no group exists.
CMeFPGAGroup** registryEntry(int kind, uint16_t slot) {
    if (kind < 0 || kind >= mefpga::kNumGroupKinds || slot < 2 || slot > 6) return nullptr;
    // Slot 2 is stored at index 0 and slot 6 at index 4.
    return &gGroups[kind][slot - 2];
}

// A negative channel returns the base name unchanged. The test must come before the cast, which
// would turn -1 into a huge channel number.
std::string channelName(const char* base, int32_t channel) {
    if (channel < 0) return base;
    char name[kNameLength];
    return appendChannelSuffix(name, base, static_cast<uint32_t>(channel), sizeof name);
}

// Moves the base address but keeps the slot, which the constructors need to find their IO object
// and group. The location is dereferenced unchecked, so it must not be null.
CBoardLocation at(const CBoardLocation* location, uint32_t offset) {
    return {location->mBaseAddress + offset, location->mSlot};
}

template <class T, class... Args>
CFPGA* make(Args&&... args) {
    // Lets a forced allocation failure take the same path as a real one: the nothrow new below
    // also yields null, so callers have a single failure result to handle.
    if (CVirtualBoard::sFailAllocation) return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// ---- devices with one IO object ----

// The IO object's transfer is the update switch; the standard number and
// record are kept for the defaults.
template <class IO>
class CMeIOFPGA : public CMeFPGA {
public:
    // A null IO object is accepted. The methods here and in the derived classes test mIO before
    // using it, so such a device can still be loaded and simply drives no registers.
    CMeIOFPGA(const CBoardLocation& location, const char* base, int32_t channel, int32_t selectBit, int group,
              IO* io)
        : CMeFPGA(location, base, channel, selectBit, group), mIO(io) {
        if (mIO) mIO->init(location.mBaseAddress);
    }
    // The derived part is already gone here, so the virtual call reaches this class's
    // disableUpdates. Transfer is switched off because the IO object comes from instance() and is
    // not deleted with this device; only the pointer is dropped.
    ~CMeIOFPGA() override {
        disableUpdates(0);
        mIO = nullptr;
    }
    bool initialize() override {
        enableUpdates(0);
        return true;
    }
    void disableUpdates(intptr_t) override {
        if (mIO) mIO->enableTransfer(false);
        showEnableItem();
    }
    void enableUpdates(intptr_t) override {
        if (mIO) mIO->enableTransfer(true);
        showDisableItem();
    }
    // Both forms are stored because the derived setDefaults differ: the aux and auto devices pass
    // the number, while the host interface, video processor and scaler pass the record. Overrides
    // that also inform the IO object call this first.
    void setVideoStandard(const CReferenceStatus& record) override {
        mStandardNumber = record.mStandard;
        mRecord = record;
    }

protected:
    IO* mIO;
};

// ---- the host interface ----

class CMeHostIfFPGA : public CMeIOFPGA<CFiMeHostIfIO> {
public:
    explicit CMeHostIfFPGA(const CBoardLocation& location)
        : CMeIOFPGA(location, "HostIf", -1, -1, -1, CFiMeHostIfIO::instance(location.mSlot)),
          mBit(broadcastport::slotBit(location.mSlot)) {}
    // Writes the whole register rather than merging a bit, so selecting this slot drops any other
    // slot's selection, and deselect leaves no slot selected.
    void select() override { hw::write16(broadcastport::kSelect, mBit); }
    void deselect() override { hw::write16(broadcastport::kSelect, 0); }
    // Leaves the control bit low; startConfiguration is what raises it again.
    void holdReset() override {
        clearBit();
        Sleep(2);
    }
    // Produces a low pulse of at least about 2 ms on this slot's control bit, then waits again
    // before data may follow. The register is read and merged both times so that the bits of the
    // other slots keep their state.
    bool startConfiguration() override {
        clearBit();
        Sleep(2);
        hw::write16(broadcastport::kControl, static_cast<uint16_t>(hw::read16(broadcastport::kControl) | mBit));
        Sleep(2);
        return true;
    }
    // The exact opposite of isDone: the check passes as long as the slot's done bit is still low.
    bool checkStatusLine() override { return !isDone(); }
    // Without the test of mBit the intent would be less clear but the result the same: a slot
    // whose bit is 0 never reports done.
    bool isDone() override { return mBit && (hw::read16(broadcastport::kDone) & mBit) != 0; }
    int32_t loadData(const uint8_t* bytes, uint32_t count) override {
        return writeData(broadcastport::kData, bytes, count);
    }
    void setDefaults() override {
        if (mIO) mIO->setDefaults(mRecord);
    }
    // Switched on directly: the console toggle is left as it is.
    bool initialize() override {
        if (mIO) mIO->enableTransfer(true);
        return true;
    }
    void setControlSwitch(bool on) override {
        if (mIO) mIO->setActive(on);
    }

private:
    void clearBit() {
        hw::write16(broadcastport::kControl, static_cast<uint16_t>(hw::read16(broadcastport::kControl) & ~mBit));
    }
    uint16_t mBit;
};

class CMeAuxFPGA : public CMeIOFPGA<CFiMeAuxIO> {
public:
    // The channel is also the select bit, so the two devices use bits 0 and 1 and their group
    // loads with mask 0x3.
    CMeAuxFPGA(const CBoardLocation& location, int channel, bool shortImage)
        : CMeIOFPGA(location, "Aux", channel, channel, mefpga::kAuxGroup,
                    CFiMeAuxIO::instance(location.mSlot, channel)),
          mShortImage(shortImage) {}
    void setDefaults() override {
        if (mIO) mIO->setDefaults(mStandardNumber);
    }
    // The transfer has to be shortened before the base class switches it on, otherwise updates
    // would start with the full-length transfer on a short image.
    bool initialize() override {
        if (mShortImage && mIO) mIO->shortenTransfer();
        return CMeIOFPGA::initialize();
    }
    void setVideoStandard(const CReferenceStatus& record) override {
        CMeIOFPGA::setVideoStandard(record);
        if (mIO) mIO->applyFormat(record);
    }
    // Skipped while the IO object has no base address, since the reset would otherwise have no
    // register window to go to.
    void pulseControls() override {
        if (mIO && mIO->getBaseAddress()) mIO->resetOutputs();
    }

private:
    bool mShortImage;
};

class CMeAutoFPGA : public CMeIOFPGA<CFiMeAutoIO> {
public:
    // Select bits follow those of the aux pair: channel 0 uses bit 2 and channel 1 bit 3, giving
    // the group mask 0xC.
    CMeAutoFPGA(const CBoardLocation& location, int channel)
        : CMeIOFPGA(location, "Auto", channel, 2 + channel, mefpga::kAutoGroup,
                    CFiMeAutoIO::instance(location.mSlot, channel)) {}
    void setDefaults() override {
        if (mIO) mIO->setDefaults(mStandardNumber);
    }
    void setVideoStandard(const CReferenceStatus& record) override {
        CMeIOFPGA::setVideoStandard(record);
        if (mIO) mIO->applyFormat(record);
    }
    void pulseControls() override {
        if (!mIO) return;
        mIO->pulseA();
        mIO->pulseB();
    }
};

class CMeVideoProcFPGA : public CMeIOFPGA<CFiMeVideoProcIO> {
public:
    // Channels 0 and 1 use select bits 4 and 5, so the group mask is 0x30.
    CMeVideoProcFPGA(const CBoardLocation& location, int channel)
        : CMeIOFPGA(location, "VidProc", channel, 4 + channel, mefpga::kVPGroup,
                    CFiMeVideoProcIO::instance(location.mSlot, channel)) {}
    void setDefaults() override {
        if (mIO) mIO->setUp(mRecord);
    }
    void setVideoStandard(const CReferenceStatus& record) override {
        CMeIOFPGA::setVideoStandard(record);
        if (mIO) mIO->setStandard(record);
    }
    void pulseControls() override {
        if (mIO) mIO->pulseReset();
    }
    void setControlSwitch(bool on) override {
        if (mIO) mIO->setActive(on);
    }
};

class CMeScalerFPGA : public CMeIOFPGA<CFiMeScalerIO> {
public:
    explicit CMeScalerFPGA(const CBoardLocation& location)
        : CMeIOFPGA(location, "Scaler", -1, 7, -1, CFiMeScalerIO::instance(location.mSlot)) {}
    void setDefaults() override {
        if (mIO) mIO->setDefaults(mRecord);
    }
    void setVideoStandard(const CReferenceStatus& record) override {
        CMeIOFPGA::setVideoStandard(record);
        if (mIO) mIO->applyFormat(record);
    }
};

// Passes the record on but keeps the standard number 2.
class CMeDPRamFPGA : public CMeIOFPGA<CFiMeDPRamIO> {
public:
    // The halves are not neighbours in the select register: half 0 uses bit 12 and half 1 bit 17,
    // which makes the group mask 0x21000.
    CMeDPRamFPGA(const CBoardLocation& location, int half)
        : CMeIOFPGA(location, "TEDPRam", half, half ? 17 : 12, mefpga::kDPRamGroup,
                    CFiMeDPRamIO::instance(location.mSlot, half)) {}
    void setDefaults() override {
        if (mIO) mIO->setDefaults();
    }
    // Does not call the base version, which would overwrite the standard number.
    void setVideoStandard(const CReferenceStatus& record) override {
        mRecord = record;
        if (mIO) mIO->checkFormat(record);
    }
};

// The format conversion: the second aux half's IO object and its own.
class CMeSetDefFPGA : public CMeFPGA {
public:
    // Uses the select bit and the aux IO object of the second aux device, so it takes that
    // device's place on a board. It joins no group: its image differs from the aux image and must
    // be loaded alone.
    explicit CMeSetDefFPGA(const CBoardLocation& location)
        : CMeFPGA(location, "SetDef", -1, 1, -1), mAux(CFiMeAuxIO::instance(location.mSlot, 1)),
          mSetDef(CFiMeSetDefIO::instance(location.mSlot)) {
        if (mAux) mAux->init(location.mBaseAddress);
        if (mSetDef) mSetDef->init(location.mBaseAddress);
    }
    ~CMeSetDefFPGA() override {
        disableUpdates(0);
        mAux = nullptr;
        mSetDef = nullptr;
    }
    void setDefaults() override {
        if (mAux) mAux->setDefaults(mStandardNumber);
        if (mSetDef) mSetDef->setDefaults(mStandardNumber);
    }
    bool initialize() override {
        enableUpdates(0);
        return true;
    }
    void disableUpdates(intptr_t) override {
        if (mAux) mAux->enableTransfer(false);
        if (mSetDef) mSetDef->enableTransfer(false);
        showEnableItem();
    }
    void enableUpdates(intptr_t) override {
        if (mAux) mAux->enableTransfer(true);
        if (mSetDef) mSetDef->enableTransfer(true);
        showDisableItem();
    }
    // Only the conversion's own IO object is told of the new standard here; the aux half receives
    // the standard number later, through setDefaults.
    void setVideoStandard(const CReferenceStatus& record) override {
        mStandardNumber = record.mStandard;
        mRecord = record;
        if (mSetDef) mSetDef->setVideoStandard(record);
    }

private:
    CFiMeAuxIO* mAux;
    CFiMeSetDefIO* mSetDef;
};

// ---- the "Stack" page ----

const char* const kStackNames[] = {"Trans", "Cur  ", "Nxt  "};

// Byte offsets of a stack's first two words in the mixer's window: w0 and
// w1; w2 to w4 follow w1 4 bytes apart.
void stackOffsets(int output, int stack, uint32_t& w0, uint32_t& w1) {
    // Outputs A and B are interleaved word by word, and so are C and D. For output B and stack N
    // (1 and 2), w0 is 0x54 + 8 = 0x5C and w1 is 0x60 + 32 = 0x80, with w2 to w4 at 0x84, 0x88 and
    // 0x8C. The output must be 0 to 3, as it indexes the tables unchecked.
    static const uint32_t kW0[] = {0x52, 0x54, 0x206, 0x208};
    static const uint32_t kW1[] = {0x5E, 0x60, 0x1B6, 0x1B8};
    w0 = kW0[output] + 4u * static_cast<uint32_t>(stack);
    w1 = kW1[output] + 16u * static_cast<uint32_t>(stack);
}

// The integer must hold a CMeMixerFPGA pointer, exactly as the mixer's addMenu stores it; a
// pointer to a base class would not be converted back correctly.
bool stackItem(CConsoleIO* console, intptr_t mixer) {
    return reinterpret_cast<CMeMixerFPGA*>(mixer)->stackPage(console);
}

}  // namespace

// ---- groups ----

CMeFPGAGroup::CMeFPGAGroup(const CBoardLocation& location, mefpga::GroupKind kind, const char* name)
    : CFPGASelectDevice(location), mSlot(location.mSlot), mKind(kind) {
    setName(name);
    setAccess(location.mBaseAddress, 2);
}

// Clears the entry only if it still points here, because a group created later for the same kind
// and slot may have replaced it. Members destroyed after their group then find null and skip their
// removal.
CMeFPGAGroup::~CMeFPGAGroup() {
    CMeFPGAGroup** entry = registryEntry(mKind, mSlot);
    if (entry && *entry == this) *entry = nullptr;
}

// Members join after the group itself has begun, and endConfiguration undoes this in reverse
// order. Members that are not a CFPGADevice are passed over in both.
void CMeFPGAGroup::beginConfiguration() {
    CFPGASelectDevice::beginConfiguration();
    for (CFPGA* m : mMembers)
        if (auto* device = dynamic_cast<CFPGADevice*>(m)) device->joinGroup(this);
}

void CMeFPGAGroup::endConfiguration() {
    for (CFPGA* m : mMembers)
        if (auto* device = dynamic_cast<CFPGADevice*>(m)) device->leaveGroup();
    CFPGASelectDevice::endConfiguration();
}

// Stores the underlying device rather than the pointer passed in, so removeMember has to search
// for the same getDevice result. Null is never added, which makes removing a null FPGA a harmless
// search without a match.
void CMeFPGAGroup::addMember(CFPGA* fpga) {
    if (CFPGA* device = fpga ? fpga->getDevice() : nullptr) mMembers.push_back(device);
}

void CMeFPGAGroup::removeMember(CFPGA* fpga) {
    auto it = std::find(mMembers.begin(), mMembers.end(), fpga ? fpga->getDevice() : nullptr);
    if (it != mMembers.end()) mMembers.erase(it);
}

CFPGA* mefpga::findGroup(GroupKind kind, uint16_t slot) {
    CMeFPGAGroup** entry = registryEntry(kind, slot);
    return entry ? *entry : nullptr;
}

// ---- members ----

CMeFPGA::CMeFPGA(const CBoardLocation& location, const char* base, int32_t channel, int32_t selectBit, int group)
    : CFPGASelectDevice(location), mSlot(location.mSlot), mChannel(channel < 0 ? 0 : static_cast<uint32_t>(channel)),
      mGroup(group) {
    // A select bit of -1 gives an empty mask, as for the host interface. The same bits go to the
    // device and to its group, so each can be loaded alone or together: the second auto device
    // adds 0x8 to the 0x4 of the first, and the group holds 0xC.
    const uint32_t bits = selectBit < 0 ? 0 : 1u << selectBit;
    addSelectBits(bits);
    if (CMeFPGAGroup** entry = registryEntry(group, mSlot)) {
        if (*entry) {
            (*entry)->addMember(this);
            (*entry)->addSelectBits(bits);
        }
    }
    setName(channelName(base, channel));
    setAccess(location.mBaseAddress, 2);
}

CMeFPGA::~CMeFPGA() {
    if (CMeFPGAGroup** entry = registryEntry(mGroup, mSlot))
        if (*entry) (*entry)->removeMember(this);
}

// ---- the mixer ----

CMeMixerFPGA::CMeMixerFPGA(const CBoardLocation& location) : CMeFPGA(location, "Mixer", -1, 6, -1) {
    // The mixer looks its IO object up by slot on each use instead of keeping a pointer, and each
    // use tolerates null.
    if (CFiMeMixerIO* io = CFiMeMixerIO::instance(mSlot)) io->init(location.mBaseAddress);
}

void CMeMixerFPGA::setDefaults() {
    if (CFiMeMixerIO* io = CFiMeMixerIO::instance(mSlot)) io->setDefaults(mStandardNumber);
}

bool CMeMixerFPGA::initialize() {
    enableUpdates(0);
    return true;
}

void CMeMixerFPGA::disableUpdates(intptr_t) {
    if (CFiMeMixerIO* io = CFiMeMixerIO::instance(mSlot)) io->enableTransfer(false);
    showEnableItem();
}

void CMeMixerFPGA::enableUpdates(intptr_t) {
    if (CFiMeMixerIO* io = CFiMeMixerIO::instance(mSlot)) io->enableTransfer(true);
    showDisableItem();
}

void CMeMixerFPGA::setVideoStandard(const CReferenceStatus& record) {
    mStandardNumber = record.mStandard;
    mRecord = record;
    if (CFiMeMixerIO* io = CFiMeMixerIO::instance(mSlot)) io->applyFormat(record);
}

void CMeMixerFPGA::pulseControls() {
    if (CFiMeMixerIO* io = CFiMeMixerIO::instance(mSlot)) io->pulseReset();
}

void CMeMixerFPGA::setControlSwitch(bool on) {
    if (CFiMeMixerIO* io = CFiMeMixerIO::instance(mSlot)) io->setActive(on);
}

void CMeMixerFPGA::addMenu(uint32_t branch) {
    mMenuBranch = branch;
    // The callback is a member because the menu item is given its address; it has to be set before
    // addMenu passes it on.
    mStackCallback = CMenuCallback(&stackItem, reinterpret_cast<intptr_t>(this));
    CMenuTree::instance().addMenu(branch, CMenuItem("", "Stack", &mStackCallback));
}

// Takes the output and stack from the argument words if there are at least three, the first being
// the item itself, and otherwise asks for them. A cancelled prompt ends the page without output.
// Returns true in each case.
bool CMeMixerFPGA::stackPage(CConsoleIO* console) {
    if (!console) return true;
    char output = 'A', stack = '*';
    const std::vector<std::string> words = CMenuTree::tokenizeArguments(console->getArgumentString());
    if (words.size() >= 3) {
        output = words[1].empty() ? 'A' : words[1][0];
        stack = words[2].empty() ? '*' : words[2][0];
    } else {
        char line[81] = {};
        if (!console->getString("Enter output (A, B, C, D, *) ", line, sizeof line)) return true;
        output = line[0];
        line[0] = '\0';
        if (!console->getString("Enter stack (T, C, N, *) ", line, sizeof line)) return true;
        stack = line[0];
    }
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char above 0x7F could produce.
    output = static_cast<char>(std::toupper(static_cast<unsigned char>(output)));
    stack = static_cast<char>(std::toupper(static_cast<unsigned char>(stack)));
    // Invalid or empty input is replaced, not rejected: an unknown output falls back to A alone,
    // an unknown stack to all three. The range check also keeps the table index in stackOffsets
    // valid.
    if (output != '*' && (output < 'A' || output > 'D')) output = 'A';
    if (stack != 'T' && stack != 'C' && stack != 'N' && stack != '*') stack = '*';
    bool headed = false;
    // With '*' for both choices this prints 4 x 3 = 12 rows. The letters in "TCN" must stay in the
    // order of kStackNames, since the same index selects both.
    for (int o = 0; o < 4; ++o) {
        if (output != '*' && output - 'A' != o) continue;
        for (int s = 0; s < 3; ++s) {
            if (stack != '*' && stack != "TCN"[s]) continue;
            uint32_t w0, w1;
            stackOffsets(o, s, w0, w1);
            uint16_t w[5];
            w[0] = hw::read16(getBaseAddress() + w0);
            for (int k = 1; k < 5; ++k) w[k] = hw::read16(getBaseAddress() + w1 + 4u * (k - 1));
            if (!headed) {
                console->print("n/m => fill/cut source, + => Add, * => Mult, B => Bypass, m => Mix\n");
                console->print("           0     1     2     3     4     5\n");
                headed = true;
            }
            int fill[6], cut[6];
            // Each layer takes 3 bits. Layers 0 to 3 have their fill sources in w[1] and cut
            // sources in w[2]; layers 4 and 5 continue in w[3] and w[4]. For example, w[1] = 0x688
            // gives the fill sources 0, 1, 2, 3.
            for (int k = 0; k < 4; ++k) {
                fill[k] = (w[1] >> (3 * k)) & 7;
                cut[k] = (w[2] >> (3 * k)) & 7;
            }
            for (int k = 4; k < 6; ++k) {
                fill[k] = (w[3] >> (3 * (k - 4))) & 7;
                cut[k] = (w[4] >> (3 * (k - 4))) & 7;
            }
            char op[6], mix[6];
            // Each layer has a bit pair in w[0], the lower bit for bypass or mix and the upper for
            // add or multiply. With w[0] = 0x6, layer 0 shows "+m" and layer 1 shows "*B".
            for (int k = 0; k < 6; ++k) {
                op[k] = (w[0] >> (2 * k + 1)) & 1 ? '+' : '*';
                mix[k] = (w[0] >> (2 * k)) & 1 ? 'B' : 'm';
            }
            console->printFormat(
                "%c %s %d/%d%c%c %d/%d%c%c %d/%d%c%c %d/%d%c%c %d/%d%c%c %d/%d%c%c\n", 'A' + o, kStackNames[s], fill[0],
                cut[0], op[0], mix[0], fill[1], cut[1], op[1], mix[1], fill[2], cut[2], op[2], mix[2], fill[3], cut[3],
                op[3], mix[3], fill[4], cut[4], op[4], mix[4], fill[5], cut[5], op[5], mix[5]);
        }
    }
    return true;
}

// ---- the transform-engine FPGAs ----

CMeTransformFPGA::CMeTransformFPGA(const CBoardLocation& location, const char* base, int32_t channel,
                                   int32_t selectBit, int group, int half, uint16_t accessCode)
    : CMeFPGA(location, base, channel, selectBit, group), mIO(CFiMeDPRamIO::instance(location.mSlot, half)),
      mAccessCode(accessCode) {}

// Direct access is switched on and the access code set, so that the shared window answers for this
// FPGA. The IO object is not initialized by this class; the CMeDPRamFPGA of the same half does
// that.
void CMeTransformFPGA::selectWindow() const {
    if (!mIO) return;
    mIO->setDirectAccess(1);
    mIO->setAccessSelect(mAccessCode);
}

// Asking for the address has a side effect on the hardware: it points the shared window at this
// FPGA. An address kept from an earlier call reaches a different FPGA once another one of the same
// half has been selected, so ask again before each access.
uint32_t CMeTransformFPGA::getBaseAddress() const {
    selectWindow();
    return CMeFPGA::getBaseAddress();
}

void CMeTransformFPGA::addMenu(uint32_t branch) {
    // Converted to CFPGA first, so the integer holds the address of that base and not of the
    // derived object.
    const intptr_t self = reinterpret_cast<intptr_t>(static_cast<CFPGA*>(this));
    mLongPeekCallback = CMenuCallback(boardpages::longPeek, self);
    mLongPokeCallback = CMenuCallback(boardpages::longPoke, self);
    mLongBlockPeekCallback = CMenuCallback(boardpages::longBlockPeek, self);
    CMenuTree& tree = CMenuTree::instance();
    tree.addMenu(branch, CMenuItem("", "Long Peek", &mLongPeekCallback));
    tree.addMenu(branch, CMenuItem("", "Long Poke", &mLongPokeCallback));
    tree.addMenu(branch, CMenuItem("", "Long BlockPeek", &mLongBlockPeekCallback));
}

// Keeps the record but not the standard number, and has no registers to set for the format: after
// the wait, the start poke is the only write.
void CMeTransformFPGA::setVideoStandard(const CReferenceStatus& record) {
    mRecord = record;
    Sleep(kPokeStartWaitMs);
    pokeStart();
}

// Remembers the direct-access state and restores it after writing 1 to the first long word of the
// window. The access code is not restored, so the next user of the window has to select itself.
void CMeTransformFPGA::pokeStart() {
    const bool wasDirect = mIO && mIO->getDirectAccess() != 0;
    selectWindow();
    // Calls the base version because the window is already selected; the override would only
    // select it again.
    hw::write32(CMeFPGA::getBaseAddress(), 1);
    if (mIO) mIO->setDirectAccess(wasDirect ? 1 : 0);
}

// ---- by name ----

void mefpga::pulseControls(CFPGA* fpga) {
    // A null pointer fails the cast just as a foreign type does, so the result of a lookup by name
    // can be passed in directly. Groups are not CMeFPGA objects and are ignored too.
    if (auto* f = dynamic_cast<CMeFPGA*>(fpga)) f->pulseControls();
}

void mefpga::setControlSwitch(CFPGA* fpga, bool on) {
    if (auto* f = dynamic_cast<CMeFPGA*>(fpga)) f->setControlSwitch(on);
}

void mefpga::pokeStart(CFPGA* fpga) {
    if (auto* f = dynamic_cast<CMeTransformFPGA*>(fpga)) f->pokeStart();
}

// ---- create functions ----

namespace {
template <mefpga::GroupKind Kind>
CFPGA* createGroup(const CBoardLocation* location, uint32_t offset, const char* name) {
    if (CVirtualBoard::sFailAllocation) return nullptr;
    auto* group = new (std::nothrow) CMeFPGAGroup(at(location, offset), Kind, name);
    // Registered only once the allocation has succeeded, so a failure leaves an existing entry in
    // place. A new group replaces the old entry, and members created from then on join the new
    // one. Outside slots 2 to 6 the group exists but no member finds it.
    if (CMeFPGAGroup** entry = group ? registryEntry(Kind, location->mSlot) : nullptr) *entry = group;
    return group;
}
// The transform-engine FPGAs: half 0 in the window at 0x10000, half 1 at
// 0x18000.
struct TransformSpec {
    const char* base;
    int32_t channel;
    int32_t selectBit;
    mefpga::GroupKind group;
    int half;
    uint16_t accessCode;
};
// The position in this table is the template argument of createTransform, so reordering rows
// changes which device each create function makes. Within a half the access codes 0 to 3 are
// distinct, which is what lets four FPGAs share one window. The address generators' bits 9, 10, 14
// and 15 give their group the mask 0xC600.
const TransformSpec kTransforms[] = {
    {"FilterDefocus", 0, 8, mefpga::kFilterDefocusGroup, 0, 0}, {"FilterDefocus", 1, 13, mefpga::kFilterDefocusGroup, 1, 0},
    {"XformAddrGen", 0, 9, mefpga::kTransformGroup, 0, 1},      {"XformAddrGen", 1, 10, mefpga::kTransformGroup, 0, 2},
    {"XformAddrGen", 2, 14, mefpga::kTransformGroup, 1, 1},     {"XformAddrGen", 3, 15, mefpga::kTransformGroup, 1, 2},
    {"OutRecursive", 0, 11, mefpga::kOutRecursiveGroup, 0, 3},  {"OutRecursive", 1, 16, mefpga::kOutRecursiveGroup, 1, 3},
};

template <int N>
CFPGA* createTransform(const CBoardLocation* location) {
    const TransformSpec& s = kTransforms[N];
    return make<CMeTransformFPGA>(at(location, s.half ? 0x18000 : 0x10000), s.base, s.channel, s.selectBit, s.group,
                                  s.half, s.accessCode);
}
}  // namespace

namespace mefpga {
CFPGA* createHostIf(const CBoardLocation* l) { return make<CMeHostIfFPGA>(at(l, 0)); }
// The group is given the window of its first member, here and for the other groups below.
CFPGA* createAuxGroup(const CBoardLocation* l) { return createGroup<kAuxGroup>(l, 0x2000, "Aux Group"); }
CFPGA* createAux1(const CBoardLocation* l) { return make<CMeAuxFPGA>(at(l, 0x2000), 0, false); }
CFPGA* createAux2(const CBoardLocation* l) { return make<CMeAuxFPGA>(at(l, 0x2800), 1, false); }
// Same windows, select bits and group as the ordinary aux pair, so a board uses one pair or the
// other; only the shortened transfer differs.
CFPGA* createShortAux1(const CBoardLocation* l) { return make<CMeAuxFPGA>(at(l, 0x2000), 0, true); }
CFPGA* createShortAux2(const CBoardLocation* l) { return make<CMeAuxFPGA>(at(l, 0x2800), 1, true); }
CFPGA* createSetDef(const CBoardLocation* l) { return make<CMeSetDefFPGA>(at(l, 0x2800)); }
CFPGA* createAutoGroup(const CBoardLocation* l) { return createGroup<kAutoGroup>(l, 0x3000, "AutoTimer Group"); }
CFPGA* createAuto1(const CBoardLocation* l) { return make<CMeAutoFPGA>(at(l, 0x3000), 0); }
CFPGA* createAuto2(const CBoardLocation* l) { return make<CMeAutoFPGA>(at(l, 0x3800), 1); }
CFPGA* createVPGroup(const CBoardLocation* l) { return createGroup<kVPGroup>(l, 0x4000, "VP Group"); }
CFPGA* createVidProc1(const CBoardLocation* l) { return make<CMeVideoProcFPGA>(at(l, 0x4000), 0); }
CFPGA* createVidProc2(const CBoardLocation* l) { return make<CMeVideoProcFPGA>(at(l, 0x6000), 1); }
CFPGA* createMixer(const CBoardLocation* l) { return make<CMeMixerFPGA>(at(l, 0x8000)); }
CFPGA* createScaler(const CBoardLocation* l) { return make<CMeScalerFPGA>(at(l, 0xA000)); }
CFPGA* createDPRamGroup(const CBoardLocation* l) { return createGroup<kDPRamGroup>(l, 0xC000, "DPRAM Group"); }
CFPGA* createTEDPRam1(const CBoardLocation* l) { return make<CMeDPRamFPGA>(at(l, 0xC000), 0); }
CFPGA* createTEDPRam2(const CBoardLocation* l) { return make<CMeDPRamFPGA>(at(l, 0xE000), 1); }
CFPGA* createFilterDefocusGroup(const CBoardLocation* l) {
    return createGroup<kFilterDefocusGroup>(l, 0x10000, "Filter Defocus Group");
}
CFPGA* createFilterDefocus1(const CBoardLocation* l) { return createTransform<0>(l); }
CFPGA* createFilterDefocus2(const CBoardLocation* l) { return createTransform<1>(l); }
CFPGA* createTransformGroup(const CBoardLocation* l) {
    return createGroup<kTransformGroup>(l, 0x10000, "Transform Group");
}
CFPGA* createXformAddrGen1(const CBoardLocation* l) { return createTransform<2>(l); }
CFPGA* createXformAddrGen2(const CBoardLocation* l) { return createTransform<3>(l); }
CFPGA* createXformAddrGen3(const CBoardLocation* l) { return createTransform<4>(l); }
CFPGA* createXformAddrGen4(const CBoardLocation* l) { return createTransform<5>(l); }
CFPGA* createOutRecursiveGroup(const CBoardLocation* l) {
    return createGroup<kOutRecursiveGroup>(l, 0x10000, "Output Recursive Group");
}
CFPGA* createOutRecursive1(const CBoardLocation* l) { return createTransform<6>(l); }
CFPGA* createOutRecursive2(const CBoardLocation* l) { return createTransform<7>(l); }
}  // namespace mefpga
