/*
 * Loads the FPGAs of several like boards in step and keeps a status for each board.
 * CBoardSetFPGAConfig passes the work to CBoardSetFPGAConfigImpl, which loads position 0 through
 * the broadcast port and then walks the reference board's further positions with one reused group.
 * An entry starts at kNoAttempt, goes to kNoError when its configuration starts and takes the
 * failure a later step finds; collect() then carries failures over to the members.
 * setReferenceBoard() and addMember() have to come before configure(). The boards are borrowed:
 * nothing here deletes them.
 */
#include "frame/api/HardwareSupport/BoardSetFPGAConfig.h"

#include <cstdio>

#include "frame/api/HardwareSupport/Board.h"
#include "platform/hwio.h"
#include "platform/win32.h"

uint16_t broadcastport::slotBit(uint16_t slot) {
    // Indexed by the slot number itself, hence the two zeros in front for slots 0 and 1. Slots 2
    // and 4 give 0x01 and 0x04, which addSlot() joins to the mask 0x05; a slot without a bit
    // leaves the mask as it was.
    static const uint16_t kBits[] = {0, 0, 0x01, 0x02, 0x04, 0x08, 0x10};
    return slot < sizeof kBits / sizeof kBits[0] ? kBits[slot] : 0;
}

// ---- CBoardSetFPGAGroup ----

CBoardSetFPGAGroup::CBoardSetFPGAGroup() : CFPGAPortDevice(broadcastport::kData) {}

// The configuration file name is not touched here, so whoever reuses the group has to set it again
// for the next position.
void CBoardSetFPGAGroup::clear() {
    mEntries.clear();
    mSlotMask = 0;
    mIndividualLoad = 0;
}

// A member that is no device cannot take part: it is never loaded.
void CBoardSetFPGAGroup::addEntry(int32_t key, int32_t status, CFPGA* fpga) {
    // With no device behind the FPGA the entry starts as kNoSuchMember. setPendingStatus() changes
    // entries at kNoError and nothing else, so this status lasts to the end.
    CFPGADevice* device = fpga ? dynamic_cast<CFPGADevice*>(fpga->getDevice()) : nullptr;
    mEntries.push_back({key, device ? status : static_cast<int32_t>(kNoSuchMember), device});
}

int32_t CBoardSetFPGAGroup::entryStatus(int32_t key) const {
    for (const Entry& e : mEntries)
        if (e.key == key) return e.status;
    return kNoAttempt;
}

// Entries that already failed keep their own status, so the first cause is the one reported.
void CBoardSetFPGAGroup::setPendingStatus(int32_t status) {
    for (Entry& e : mEntries)
        if (e.status == kNoError) e.status = status;
}

// An entry still at kNoAttempt is not changed, but collect() takes that as a failure too.
void CBoardSetFPGAGroup::failPending(int32_t status) {
    if (status != kNoError) setPendingStatus(status);
}

void CBoardSetFPGAGroup::select() {
    for (Entry& e : mEntries)
        if (e.fpga) e.fpga->doSelect();
}

void CBoardSetFPGAGroup::deselect() {
    for (Entry& e : mEntries)
        if (e.fpga) e.fpga->doDeselect();
}

void CBoardSetFPGAGroup::holdReset() {
    for (Entry& e : mEntries)
        if (e.fpga) e.fpga->doHoldReset();
}

bool CBoardSetFPGAGroup::startConfiguration() {
    for (Entry& e : mEntries) {
        if (!e.fpga) continue;
        // Moves the entry from kNoAttempt to kNoError, which opens it to the later steps; they
        // pass over a member in any other state.
        e.status = kNoError;
        e.fpga->doStartConfiguration();
    }
    return true;
}

bool CBoardSetFPGAGroup::checkStatusLine() {
    for (Entry& e : mEntries)
        if (e.fpga && !e.fpga->doCheckStatusLine()) e.status = kDoneNotLowAfterReset;
    // The answer is true even when members failed, since their failures are held in the entries.
    return true;
}

// The bytes reach every selected board at once through the broadcast port,
// unless each member has a data path of its own.
int32_t CBoardSetFPGAGroup::loadData(const uint8_t* bytes, uint32_t count) {
    if (mIndividualLoad == 1) {
        // Each good member gets the image through its own device, and a failure stays with that
        // member.
        for (Entry& e : mEntries)
            if (e.fpga && e.status == kNoError) e.status = e.fpga->sendImage(bytes, count);
        return kNoError;
    }
    hw::write16(broadcastport::kSelect, mSlotMask);
    const int32_t result = writeData(broadcastport::kData, bytes, count);
    hw::write16(broadcastport::kSelect, 0);
    // One write served all the selected boards, so its result goes to every entry that is still
    // good.
    setPendingStatus(result);
    return kNoError;
}

bool CBoardSetFPGAGroup::isDone() {
    // A member that failed earlier is not asked again, so kDoneStillLow cannot hide the earlier
    // cause.
    for (Entry& e : mEntries)
        if (e.fpga && e.status == kNoError && !e.fpga->doIsDone()) e.status = kDoneStillLow;
    return true;
}

// ---- CBoardSetBroadcastFPGA ----

void CBoardSetBroadcastFPGA::select() { hw::write16(broadcastport::kSelect, mSlotMask); }

// Clears the whole select register, so no slot stays selected.
void CBoardSetBroadcastFPGA::deselect() { hw::write16(broadcastport::kSelect, 0); }

void CBoardSetBroadcastFPGA::clearMaskBits() {
    // Read, change and write back, so the bits of slots outside the set survive: mask 0x05 on a
    // control value of 0x1F leaves 0x1A.
    hw::write16(broadcastport::kControl, static_cast<uint16_t>(hw::read16(broadcastport::kControl) & ~mSlotMask));
}

void CBoardSetBroadcastFPGA::holdReset() {
    clearMaskBits();
    Sleep(2);
}

// Pulses the members' reset bits low and then high, with 2 ms after each edge. The members' own
// devices are not called here, but checkStatusLine() and isDone() are inherited from the group and
// do ask each of them.
bool CBoardSetBroadcastFPGA::startConfiguration() {
    clearMaskBits();
    Sleep(2);
    hw::write16(broadcastport::kControl, static_cast<uint16_t>(hw::read16(broadcastport::kControl) | mSlotMask));
    Sleep(2);
    for (Entry& e : mEntries)
        if (e.fpga) e.status = kNoError;
    return true;
}

int32_t CBoardSetBroadcastFPGA::loadData(const uint8_t* bytes, uint32_t count) {
    // Unlike the group's loadData(), this does not write the select register; the mask gets there
    // through select().
    setPendingStatus(writeData(broadcastport::kData, bytes, count));
    return kNoError;
}

// ---- the set ----

class CBoardSetFPGAConfigImpl {
public:
    // The status holds the first failure, while enabled tells whether the board still takes part
    // in further positions. The key is the caller's and need not be an index.
    struct Member {
        int32_t key;
        int32_t status;
        bool enabled;
        CVirtualBoard* board;
    };

    CBoardSetFPGAConfigImpl(uint16_t id, uint8_t version, CBoardSetFPGAConfig* owner)
        : mId(id), mVersion(version), mOwner(owner) {}

    void configure();
    void configureFirst();
    void configurePositions();
    // Members still good take the group's result for them; each failure
    // prints its line.
    void collect(const CBoardSetFPGAGroup& group, const CFPGA* fpga);
    void fail(Member& m, int32_t status, const CFPGA* fpga);

    uint16_t mId;
    uint8_t mVersion;
    CBoardSetFPGAConfig* mOwner;
    CReferenceStatus mStandard;
    std::string mDirectory;
    CVirtualBoard* mReference = nullptr;
    bool mConfigureFirst = false;
    CBoardSetBroadcastFPGA mBroadcast;
    CBoardSetFPGAGroup mGroup;
    std::vector<Member> mMembers;
};

void CBoardSetFPGAConfigImpl::fail(Member& m, int32_t status, const CFPGA* fpga) {
    m.status = status;
    std::printf("  Error, %s, for %s, slot %d,\n", CFPGA::statusText(status), fpga ? fpga->getName().c_str() : "",
                m.board ? m.board->getSlot() : 0);
}

void CBoardSetFPGAConfigImpl::collect(const CBoardSetFPGAGroup& group, const CFPGA* fpga) {
    for (Member& m : mMembers) {
        // A member that failed at an earlier position is passed over, so its line is printed once
        // and its first status stays.
        if (m.status != CFPGA::kNoError || !m.enabled) continue;
        const int32_t status = group.entryStatus(m.key);
        if (status != CFPGA::kNoError) fail(m, status, fpga);
    }
}

void CBoardSetFPGAConfigImpl::configureFirst() {
    mBroadcast.clear();
    for (Member& m : mMembers) {
        // The FPGA sets are made before the board is asked for its first FPGA. Only members get
        // this call, so the reference board should be a member too.
        m.board->createFPGASets();
        mBroadcast.addEntry(m.key, CFPGA::kNoAttempt, m.board->getFPGA(0));
        mBroadcast.addSlot(m.board->getSlot());
    }
    CFPGA* first = mReference->getFPGA(0);
    if (!first) return;
    mBroadcast.setConfigurationFileName(first->getConfigurationFileName());
    std::printf(" Configuring %s from %s\n", first->getName().c_str(), first->getConfigurationFileName().c_str());
    mBroadcast.failPending(mBroadcast.configure());
    collect(mBroadcast, first);
    // A board whose first FPGA came up gets the hook call; the others are switched off, so
    // configurePositions() adds no entry for them.
    for (Member& m : mMembers) {
        if (m.status == CFPGA::kNoError)
            mOwner->onFirstFPGAConfigured(m.board->getBaseAddress(), mStandard);
        else
            m.enabled = false;
    }
}

// A member with fewer FPGAs than the reference board has no FPGA at a
// position: it fails there and takes no further part.
void CBoardSetFPGAConfigImpl::configurePositions() {
    const size_t positions = mReference->getFPGACount();
    // Paired with endFPGAConfiguration() below the loop; a return from inside the loop would leave
    // the pair open.
    mReference->beginFPGAConfiguration();
    // Starts at 1 because configureFirst() has already dealt with position 0.
    for (size_t i = 1; i < positions; ++i) {
        mGroup.clear();
        CFPGA* fpga = mReference->getFPGA(i);
        if (!fpga || !fpga->isLoadable()) continue;
        CFPGADevice* device = dynamic_cast<CFPGADevice*>(fpga->getDevice());
        // The reference board's device decides for all the boards whether they load one by one,
        // and its FPGA names the image file.
        mGroup.setIndividualLoad(device ? device->needsIndividualLoad() : 0);
        mGroup.setConfigurationFileName(fpga->getConfigurationFileName());
        for (Member& m : mMembers) {
            mGroup.addSlot(m.board->getSlot());
            if (!m.enabled) continue;
            CFPGA* own = m.board->getFPGA(i);
            if (!own) {
                fail(m, CFPGA::kNoSuchMember, fpga);
                m.enabled = false;
                continue;
            }
            mGroup.addEntry(m.key, CFPGA::kNoAttempt, own);
        }
        std::printf(" Configuring %s from %s\n", fpga->getName().c_str(), fpga->getConfigurationFileName().c_str());
        mGroup.failPending(mGroup.configure());
        collect(mGroup, fpga);
    }
    mReference->endFPGAConfiguration();
}

void CBoardSetFPGAConfigImpl::configure() {
    // setReferenceBoard() sets both conditions; until it has been called nothing is loaded.
    if (!mConfigureFirst || !mReference) return;
    configureFirst();
    configurePositions();
}

// ---- CBoardSetFPGAConfig ----

CBoardSetFPGAConfig::CBoardSetFPGAConfig(uint16_t id, uint8_t version)
    : mImpl(new (std::nothrow) CBoardSetFPGAConfigImpl(id, version, this)) {}

// Defaulted here, where CBoardSetFPGAConfigImpl is a complete type, as the unique_ptr needs for
// its delete.
CBoardSetFPGAConfig::~CBoardSetFPGAConfig() = default;

CBoardSetFPGAConfig* CBoardSetFPGAConfig::create(CVirtualBoard* reference, uint16_t id, uint8_t version) {
    for (uint16_t i = 0; i < CVirtualBoard::getBoardTypeCount(); ++i) {
        const CBoardTypeInfo* row = CVirtualBoard::getBoardType(i);
        // Rows that have no set factory are passed over without a message. The first row that fits
        // decides, even if its factory returns null; the caller deletes the set it gets.
        if (!row || row->mId != id || row->mVersion != version || !row->mCreateSet) continue;
        CBoardSetFPGAConfig* set = row->mCreateSet(reference, id, version);
        if (!set)
            std::printf("CBoardSetFPGAConfig::create(): Unable to create the expected\n board set configuration "
                        "object for board %s, id 0x%02x, version %d\n",
                        row->mName, id, version);
        return set;
    }
    return nullptr;
}

bool CBoardSetFPGAConfig::setReferenceBoard(CVirtualBoard* board, int32_t) {
    if (!mImpl || !board) return false;
    mImpl->mReference = board;
    mImpl->mConfigureFirst = true;
    return true;
}

bool CBoardSetFPGAConfig::addMember(int32_t key, CVirtualBoard* board) {
    if (!mImpl || key < 0 || !board) return false;
    // Duplicate keys are not rejected; the look-ups by key find the member added first.
    mImpl->mMembers.push_back({key, CFPGA::kNoError, true, board});
    return true;
}

void CBoardSetFPGAConfig::configure() {
    if (mImpl) mImpl->configure();
}

int32_t CBoardSetFPGAConfig::memberStatus(int32_t key) const {
    if (!mImpl) return CFPGA::kNoAttempt;
    for (const auto& m : mImpl->mMembers)
        if (m.key == key) return m.status;
    return CFPGA::kNoAttempt;
}

bool CBoardSetFPGAConfig::isMemberFailed(int32_t key) const {
    // Without the implementation object nothing can have been loaded, so each key counts as failed
    // and the chassis does not mark the board as preconfigured.
    if (!mImpl) return true;
    for (const auto& m : mImpl->mMembers)
        if (m.key == key) return m.status != CFPGA::kNoError;
    return false;
}

void CBoardSetFPGAConfig::setVideoStandard(const CReferenceStatus& standard) {
    if (mImpl) mImpl->mStandard = standard;
}

void CBoardSetFPGAConfig::setImageDirectory(const std::string& directory) {
    if (mImpl) mImpl->mDirectory = directory;
}
