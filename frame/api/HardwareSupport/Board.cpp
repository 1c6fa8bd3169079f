/*
 * Picks a board's create function by identity and version, then takes the board through creating
 * its FPGAs, loading their images, starting them and hanging console pages on the menu tree.
 * postInitialization drives that sequence and ends by setting what isOK reports. A board needs its
 * chassis and configuration set first, because image paths come from the one and file names and
 * FPGA tables from the other. The FPGA list is shared between threads under mFPGALock, while menu
 * callbacks reach the board through its raw address. CFrameBoard adds a stored video standard and
 * a slot letter in the status line.
 */
#include "frame/api/HardwareSupport/Board.h"

#include <cstdio>
#include <new>

#include "frame/api/HardwareSupport/BoardMemoryPages.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/runtime/MenuTree.h"

bool CVirtualBoard::sFailAllocation = false;

namespace {

// Id and version must both match: 0x31 with version 0 is a Mix Effects board, with version 80 an
// Input Expander. Versions are written in decimal here but printed in hexadecimal by formatStatus,
// where 80 reads as 50.
const CBoardTypeInfo kBoardTypes[] = {
    {0x30, 0, 0, "Controller", CControlProcessorBoard::create, nullptr},
    {0x30, 1, 0, "Controller", CControlProcessorBoard::create, nullptr},
    {0x30, 2, 0, "Controller", CControlProcessorBoard::create, nullptr},
    {0x60, 0, 0, "Controller", CControlProcessorBoard::create, nullptr},
    {0x31, 0, 0, "Mix Effects", CMEBoard::create, CMEBoardSet::create},
    {0x61, 0, 0, "Mix Effects", CMEBoard::create, CMEBoardSet::create},
    {0x90, 0, 0, "Mix Effects", CMEBoard::create, CMEBoardSet::create},
    {0x31, 80, 0, "Input Expander", CInputExpanderBoard::create, CMEBoardSet::create},
    {0x61, 80, 0, "Input Expander", CInputExpanderBoard::create, CMEBoardSet::create},
    {0x90, 80, 0, "Input Expander", CInputExpanderBoard::create, CMEBoardSet::create},
};
constexpr uint16_t kNumBoardTypes = sizeof kBoardTypes / sizeof kBoardTypes[0];

// The argument is the board's address as stored by the constructor, so the board must still exist
// when the item is chosen.
bool disableUpdatesItem(CConsoleIO*, intptr_t board) {
    reinterpret_cast<CVirtualBoard*>(board)->disableBoardUpdates();
    return true;
}
bool enableUpdatesItem(CConsoleIO*, intptr_t board) {
    reinterpret_cast<CVirtualBoard*>(board)->enableBoardUpdates();
    return true;
}

// printf's %s needs a real string, while getBoardName is null without a row and getFPGAFileName is
// null for an index it does not know.
const char* orEmpty(const char* text) { return text ? text : ""; }

bool reloadFPGAsItem(CConsoleIO*, intptr_t board) {
    reinterpret_cast<CVirtualBoard*>(board)->reloadFPGAs();
    return true;
}

// An FPGA's "LoadFPGA": its position on the board's list.
class CLoadFPGACallback : public CMenuCallback {
public:
    // A plain CMenuCallback carries one intptr_t; this item needs both a board and a position,
    // hence a class of its own.
    CLoadFPGACallback(CVirtualBoard* board, uint16_t index) : mBoard(board), mIndex(index) {}
    bool invoke(CConsoleIO*) override {
        mBoard->configureFPGAByIndex(mIndex);
        return true;
    }

private:
    CVirtualBoard* mBoard;
    uint16_t mIndex;
};

}  // namespace

char slotLetter(uint16_t slot) {
    // The string starts with a blank, so slot 1 gives ' ', slot 2 'A', slot 5 'D' and slot 6 'O'.
    // Slot 0 has to be refused before indexing, as slot - 1 would be -1.
    static const char kLetters[] = " ABCDO";
    return slot >= 1 && slot <= 6 ? kLetters[slot - 1] : ' ';
}

const CBoardTypeInfo* CVirtualBoard::findBoardType(uint16_t id, uint8_t version) {
    for (const CBoardTypeInfo& row : kBoardTypes)
        if (row.mId == id && row.mVersion == version) return &row;
    return nullptr;
}

bool CVirtualBoard::isKnownBoardType(uint16_t id, uint8_t version) { return findBoardType(id, version) != nullptr; }

uint16_t CVirtualBoard::getBoardTypeCount() { return kNumBoardTypes; }

const CBoardTypeInfo* CVirtualBoard::getBoardType(uint16_t index) {
    // The table has ten rows, so index 9 is the last one and index 10 gives null.
    return index < kNumBoardTypes ? &kBoardTypes[index] : nullptr;
}

CVirtualBoard* CVirtualBoard::create(uint16_t id, uint8_t version, const CBoardLocation& location) {
    const CBoardTypeInfo* row = findBoardType(id, version);
    if (!row) return nullptr;
    CVirtualBoard* board = row->mCreate(location, row);
    if (!board) std::printf("CVirtualBoard::create: Unable to create a %s\n", row->mName);
    return board;
}

CVirtualBoard::CVirtualBoard(const CBoardLocation& location) : mLocation(location) {
    // These callbacks keep this object's address, and menu items in turn point at the callbacks,
    // so a board has to stay where it was built. The peek and poke callbacks take the base address
    // by value, which is why mLocation is set in the initialiser list, ahead of this body.
    mDisableCallback = CMenuCallback(disableUpdatesItem, reinterpret_cast<intptr_t>(this));
    mEnableCallback = CMenuCallback(enableUpdatesItem, reinterpret_cast<intptr_t>(this));
    mPeekCallback = CMenuCallback(boardpages::peekAtBase, static_cast<intptr_t>(mLocation.mBaseAddress));
    mPokeCallback = CMenuCallback(boardpages::pokeAtBase, static_cast<intptr_t>(mLocation.mBaseAddress));
    mBlockPeekCallback = CMenuCallback(boardpages::blockPeekAtBase, static_cast<intptr_t>(mLocation.mBaseAddress));
    mLoadFPGAsCallback = CMenuCallback(reloadFPGAsItem, reinterpret_cast<intptr_t>(this));
}

CVirtualBoard::~CVirtualBoard() {
    // The board owns its FPGAs and deletes them here; the boards in mAttached are plain links and
    // are left alone.
    CSyncGuard g(mFPGALock, INFINITE);
    while (!mFPGAs.empty()) {
        delete mFPGAs.back();
        mFPGAs.pop_back();
    }
}

void CVirtualBoard::setBoardTypeInfo(const CBoardTypeInfo* row, const CFPGAConfigurationSet* set) {
    mRow = row;
    mSet = set;
}

bool CVirtualBoard::setFPGAsPreconfigured(bool preconfigured) {
    mPreconfigured = preconfigured;
    return mPreconfigured;
}

// Links both ways: the attached board learns its host, and this one remembers it so that
// detachBoards can undo the link later.
void CVirtualBoard::attachBoard(CVirtualBoard* board) {
    if (!board) return;
    board->setHostBoard(this);
    mAttached.push_back(board);
}

void CVirtualBoard::detachBoards() {
    // Host pointers are cleared while the list still exists, since afterwards nothing here would
    // lead to those boards.
    for (CVirtualBoard* b : mAttached) b->clearHostBoard();
    mAttached.clear();
}

size_t CVirtualBoard::getFPGACount() const {
    CSyncGuard g(mFPGALock, INFINITE);
    return mFPGAs.size();
}

CFPGA* CVirtualBoard::getFPGA(size_t index) const {
    CSyncGuard g(mFPGALock, INFINITE);
    return index < mFPGAs.size() ? mFPGAs[index] : nullptr;
}

uint16_t CVirtualBoard::getFPGAFileNameCount() const { return mSet ? mSet->mNameCount : 0; }

const char* const* CVirtualBoard::getFPGAFileNameTable() const { return mSet ? mSet->mFileNames : nullptr; }

// An index equal to the count would lie past the high-definition half.
const char* CVirtualBoard::getFPGAFileName(uint16_t index) const {
    // Table and count both come through virtual calls, so a derived board that overrides them
    // changes which images createFPGAs looks up.
    const char* const* table = getFPGAFileNameTable();
    if (!table || index >= getFPGAFileNameCount()) return nullptr;
    return table[index];
}

bool CVirtualBoard::createFPGAs(const CFPGACreateEntry* table) {
    // A missing table, or one that starts with its terminator, counts as success because there was
    // nothing to create.
    if (!table || !table->mCreate) return true;
    bool ok = true;
    // A failed entry is reported and makes the result false, but the rest are still tried. It
    // takes no position on the list: if the second of three fails, the third ends up at position
    // 1.
    for (const CFPGACreateEntry* e = table; e->mCreate; ++e) {
        const char* name = getFPGAFileName(e->mFileIndex);
        std::string path;
        if (!mChassis || !name || !mChassis->getFPGAFilePath(path, name)) {
            std::printf("Full pathname for FPGA configuration data file \"%s\" not found\n", orEmpty(name));
            ok = false;
            continue;
        }
        CFPGA* fpga = e->mCreate(&mLocation);
        if (!fpga) {
            std::printf("Could not create configuration object for %s FPGA\n", name);
            ok = false;
            continue;
        }
        // The hook runs before the FPGA is on the list and without the lock held, so an override
        // cannot find it through getFPGA yet.
        onFPGACreated(fpga);
        {
            CSyncGuard g(mFPGALock, INFINITE);
            mFPGAs.push_back(fpga);
        }
        fpga->setConfigurationFileName(path);
    }
    return ok;
}

bool CVirtualBoard::createFPGASets() {
    bool ok = true;
    // The flag becomes true once the whole table succeeded, and postInitialization checks it so
    // that a group made here is not made a second time.
    if (mSet && !mFirstGroupCreated) {
        mFirstGroupCreated = createFPGAs(mSet->mFirstGroup);
        ok = mFirstGroupCreated;
    }
    if (mSet && !mOthersCreated) {
        mOthersCreated = createFPGAs(mSet->mOthers);
        ok = ok && mOthersCreated;
    }
    return ok;
}

// The field task must not transfer images into an FPGA being loaded. The
// suspend nests, so loads overlapping on other threads (the console's, the
// slot monitor's) or a suspend held around this one keep the transfers off
// until the last of them ends.
int32_t CVirtualBoard::loadFPGA(CFPGA* fpga) {
    CFPGA_IOServices::setTransferSuspend(true);
    int32_t status = fpga->configure();
    CFPGA_IOServices::setTransferSuspend(false);
    return status;
}

// Loads the image if the FPGA takes one, then sets it up. A preconfigured board skips the load but
// still gets the video standard, defaults and initialization. After a failed load the function
// returns before any of that setup is attempted on the FPGA.
bool CVirtualBoard::configureFPGA(CFPGA* fpga) {
    const bool loadable = fpga->isLoadable();
    if (loadable && !mPreconfigured) {
        std::printf("Configuring %s FPGA from \"%s\"\n", fpga->getName().c_str(),
                    fpga->getConfigurationFileName().c_str());
        int32_t status = loadFPGA(fpga);
        if (status != CFPGA::kNoError) {
            std::printf("%s FPGA configuration error: %s\n", fpga->getName().c_str(), CFPGA::statusText(status));
            return false;
        }
        std::printf("%s FPGA configured successfully\n", fpga->getName().c_str());
    }
    fpga->setVideoStandard(getVideoStandard());
    fpga->setDefaults();
    fpga->initialize();
    if (!loadable && !mPreconfigured) std::printf(" %s FPGA defaults set and initialized\n", fpga->getName().c_str());
    return true;
}

void CVirtualBoard::beginFPGAConfiguration() {
    CSyncGuard g(mFPGALock, INFINITE);
    for (CFPGA* f : mFPGAs) f->beginConfiguration();
}

void CVirtualBoard::endFPGAConfiguration() {
    CSyncGuard g(mFPGALock, INFINITE);
    for (CFPGA* f : mFPGAs) f->endConfiguration();
}

bool CVirtualBoard::configureFrom(size_t first) {
    beginFPGAConfiguration();
    bool ok = true;
    {
        // The lock is held through the loads, so getFPGA, findFPGA and the update toggle wait
        // until they are done. beginFPGAConfiguration and endFPGAConfiguration take the lock
        // themselves and therefore stay outside this scope.
        CSyncGuard g(mFPGALock, INFINITE);
        for (size_t i = first; i < mFPGAs.size(); ++i)
            if (!configureFPGA(mFPGAs[i])) ok = false;
    }
    endFPGAConfiguration();
    return ok;
}

bool CVirtualBoard::configureAllFPGAs() { return configureFrom(0); }

// Position 0 belongs to configureFirstFPGA; whatever follows it on the list is configured here,
// whichever group it came from.
bool CVirtualBoard::configureOtherFPGAs() { return configureFrom(1); }

bool CVirtualBoard::configureFirstFPGA() {
    CSyncGuard g(mFPGALock, INFINITE);
    // An empty list is not an error, so the caller may go on to the other group.
    if (mFPGAs.empty()) return true;
    CFPGA* first = mFPGAs.front();
    first->beginConfiguration();
    bool ok = configureFPGA(first);
    first->endConfiguration();
    return ok;
}

CFPGA* CVirtualBoard::findFPGA(const std::string& name) {
    CSyncGuard g(mFPGALock, INFINITE);
    for (CFPGA* f : mFPGAs)
        if (f->getName() == name) return f;
    return nullptr;
}

void CVirtualBoard::startFPGAs() {
    CSyncGuard g(mFPGALock, INFINITE);
    for (CFPGA* f : mFPGAs) f->start();
}

void CVirtualBoard::configureFPGAByIndex(uint16_t index) {
    CFPGA* fpga = nullptr;
    {
        CSyncGuard g(mFPGALock, INFINITE);
        // The index was fixed when the menu was built; one past the end of the list does nothing.
        if (index < mFPGAs.size()) fpga = mFPGAs[index];
    }
    if (fpga) configureFPGA(fpga);
}

// The FPGAs are started even when a load failed, and mOK keeps the value it had before the reload.
void CVirtualBoard::reloadFPGAs() {
    configureAllFPGAs();
    startFPGAs();
}

// Without a row or a configuration set there is nothing to load and the board counts as OK.
// mPreconfigured is cleared on each way out, so it spares the FPGAs one load at start-up and a
// later reload really loads the images.
void CVirtualBoard::postInitialization() {
    if (!mRow) {
        std::printf("CVirtualBoard::postInitialization(): No board info available\n");
        mPreconfigured = false;
        mOK = true;
        return;
    }
    if (!mSet) {
        mPreconfigured = false;
        mOK = true;
        return;
    }
    if (mPreconfigured)
        std::printf("Initializing preconfigued FPGAs for slot %d %s\n", getSlot(), orEmpty(getBoardName()));
    bool ok = true;
    if (mSet->mFirstGroup) {
        bool created = mFirstGroupCreated;
        if (!created) created = mFirstGroupCreated = createFPGAs(mSet->mFirstGroup);
        // The first group is a gate: if it cannot be created or its first FPGA fails, the board is
        // left not OK, the others are not configured and nothing is started.
        if (!created || !configureFirstFPGA()) {
            std::printf("No attempt to configure any other FPGAs for %s\n", orEmpty(getBoardName()));
            mPreconfigured = false;
            mOK = false;
            return;
        }
    }
    if (mSet->mOthers) {
        if (!mOthersCreated) {
            mOthersCreated = createFPGAs(mSet->mOthers);
            if (!mOthersCreated) ok = false;
        }
        // With a first group, position 0 is already configured and must not be loaded again;
        // without one, the others begin at position 0. A failure here clears ok, yet the FPGAs are
        // still started below.
        if (!(mSet->mFirstGroup ? configureOtherFPGAs() : configureAllFPGAs())) ok = false;
    }
    startFPGAs();
    mPreconfigured = false;
    mOK = ok;
}

// The toggle's branch and state are kept under the FPGA lock: the slot
// monitor gives a new board its branch while the console or the chassis's
// own toggle may switch every board's updates.
void CVirtualBoard::setUpdateToggleBranch(uint32_t branch) {
    CSyncGuard g(mFPGALock, INFINITE);
    mToggleBranch = branch;
    mHasToggleBranch = true;
}

// The toggle changes the branch only from the other state, so a second
// call in a row leaves the menu alone.
void CVirtualBoard::switchUpdates(bool disable) {
    CSyncGuard g(mFPGALock, INFINITE);
    // The FPGAs are switched on each call, even when the menu already shows the right item.
    for (CFPGA* f : mFPGAs) {
        if (disable)
            f->disableUpdates(0);
        else
            f->enableUpdates(0);
    }
    const uint8_t from = disable ? 1 : 0;
    // Disabling expects state 1 and leaves 0, enabling the reverse. Without a branch the state
    // stays put as well, so it keeps matching the "DisableBoardUpdates" item that
    // addUpdateToggleMenu adds.
    if (mToggleState != from || !mHasToggleBranch) return;
    CMenuTree::instance().changeMenuNodeState(mToggleBranch, disable ? "DisableBoardUpdates" : "EnableBoardUpdates",
                                              CMenuItem("D", disable ? "EnableBoardUpdates" : "DisableBoardUpdates",
                                                        disable ? &mEnableCallback : &mDisableCallback));
    mToggleState = disable ? 0 : 1;
}

void CVirtualBoard::addBoardMenu(const char* branchName) {
    CMenuTree& tree = CMenuTree::instance();
    const uint32_t branch = branchName ? tree.findSubMenu(branchName) : 0;
    // Branch 0 stands for a name that was null or not found.
    if (branch == 0) return;
    tree.addMenu(branch, CMenuItem("", "Peek", &mPeekCallback));
    tree.addMenu(branch, CMenuItem("", "Poke", &mPokeCallback));
    tree.addMenu(branch, CMenuItem("", "BlockPeek", &mBlockPeekCallback));
    tree.addMenu(branch, CMenuItem("", "LoadFPGAs", &mLoadFPGAsCallback));
}

void CVirtualBoard::addFPGAMemoryMenu(const char* branchName) {
    CMenuTree& tree = CMenuTree::instance();
    const uint32_t branch = branchName ? tree.findSubMenu(branchName) : 0;
    if (branch == 0) return;
    CSyncGuard g(mFPGALock, INFINITE);
    for (size_t i = 0; i < mFPGAs.size(); ++i) {
        CFPGA* fpga = mFPGAs[i];
        if (!fpga->hasRegisters()) continue;
        const char* name = fpga->getName().c_str();
        const uint32_t sub = tree.addSubMenu(branch, "", name);
        if (sub == 0) {
            std::printf("CVirtualBoard::addFPGAMemoryMenu: Unable to add SubMenu for FPGA %s\n", name);
            continue;
        }
        // The page callbacks cast the integer back to CRegisterWindow, so the pointer must be
        // converted to that type first; a CFPGA address need not be the same number.
        const intptr_t window = reinterpret_cast<intptr_t>(static_cast<CRegisterWindow*>(fpga));
        // Each callback is allocated separately, so its address stays valid for the menu item when
        // the vector grows.
        mFPGAPeekCallbacks.push_back(std::make_unique<CMenuCallback>(boardpages::peekWindow, window));
        mFPGAPokeCallbacks.push_back(std::make_unique<CMenuCallback>(boardpages::pokeWindow, window));
        mFPGABlockPeekCallbacks.push_back(std::make_unique<CMenuCallback>(boardpages::blockPeekWindow, window));
        // The list position is stored, not the submenu's number: if position 0 has no registers,
        // the first submenu still loads index 1.
        mFPGALoadCallbacks.push_back(std::make_unique<CLoadFPGACallback>(this, static_cast<uint16_t>(i)));
        if (!tree.addMenu(sub, CMenuItem("", "Peek", mFPGAPeekCallbacks.back().get())))
            std::printf("CVirtualBoard::addFPGAMemoryMenu: Unable to add Peek for FPGA %s\n", name);
        if (!tree.addMenu(sub, CMenuItem("", "Poke", mFPGAPokeCallbacks.back().get())))
            std::printf("CVirtualBoard::addFPGAMemoryMenu: Unable to add Poke for FPGA %s\n", name);
        if (!tree.addMenu(sub, CMenuItem("", "BlockPeek", mFPGABlockPeekCallbacks.back().get())))
            std::printf("CVirtualBoard::addFPGAMemoryMenu: Unable to add BlockPeek for FPGA %s\n", name);
        if (!tree.addMenu(sub, CMenuItem("", "LoadFPGA", mFPGALoadCallbacks.back().get())))
            std::printf("CVirtualBoard::addFPGAMemoryMenu: Unable to add LoadFPGA for FPGA %s\n", name);
        fpga->addMenu(sub);
    }
    std::fflush(stdout);
}

void CVirtualBoard::addUpdateToggleMenu(const char* branchName) {
    CMenuTree& tree = CMenuTree::instance();
    const uint32_t branch = branchName ? tree.findSubMenu(branchName) : 0;
    if (branch == 0) return;
    // The branch is recorded before the item appears, so switchUpdates can find the node to change
    // as soon as someone selects it.
    setUpdateToggleBranch(branch);
    tree.addMenu(branch, CMenuItem("D", "DisableBoardUpdates", &mDisableCallback));
}

void CVirtualBoard::disableBoardUpdates() { switchUpdates(true); }

void CVirtualBoard::enableBoardUpdates() { switchUpdates(false); }

// slotValue is an int so that one function serves both formats: %d for a slot number and %c for a
// slot letter. Lines longer than the buffer are cut by snprintf.
std::string CVirtualBoard::formatStatus(const char* format, int slotValue) const {
    char line[128];
    std::snprintf(line, sizeof line, format, slotValue, "ok  ", getBoardId(), getBoardVersion(),
                  mOK ? "ok   " : "error", orEmpty(getBoardName()));
    return line;
}

std::string CVirtualBoard::statusLine() const { return formatStatus(" %d   %s   %04x %02x  %s %s\n", getSlot()); }

bool CVirtualBoard::printStatus(CConsoleIO* console) { return console && console->print(statusLine().c_str()); }

CFrameBoard::CFrameBoard(const CBoardLocation& location) : CVirtualBoard(location) {
    // Start values that configureFPGA hands out until a real standard has been set.
    mVideoStandard.mStandard = 0;
    mVideoStandard.mFrameRate = 60;
    mVideoStandard.mReserved = 0;
}

std::string CFrameBoard::statusLine() const {
    // An Input Expander with id 0x31 in slot 2 shows as A with 0031 50. CVirtualBoard::printStatus
    // calls statusLine virtually and so prints this form.
    return formatStatus(" %c   %s   %04x %02x  %s %s\n", slotLetter(getSlot()));
}

bool CFrameBoard::printStatus(CConsoleIO* console) { return CVirtualBoard::printStatus(console); }

// Keeps the copy for FPGAs configured later and passes it at once to those already on the list.
void CFrameBoard::setVideoStandard(const CReferenceStatus& standard) {
    CSyncGuard g(mFPGALock, INFINITE);
    mVideoStandard = standard;
    for (CFPGA* f : mFPGAs) f->setVideoStandard(mVideoStandard);
}

bool CFrameBoard::storeStandard(const CReferenceStatus& standard, uint16_t& index) {
    {
        CSyncGuard g(mFPGALock, INFINITE);
        mVideoStandard = standard;
    }
    // With index 3 and a standard of index 5, an OK board returns true once and then false for
    // repeats. A board that is not OK still takes over the index, so that change is not reported
    // afterwards.
    const bool changed = isOK() && standard.mStandardIndex != index;
    index = standard.mStandardIndex;
    return changed;
}
