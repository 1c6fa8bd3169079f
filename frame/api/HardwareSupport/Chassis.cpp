/*
 * Tracks the boards in slots 2 to 6: finds them through the slot status register, builds their
 * objects, and follows power loss and removal. startControlProcessor() sets up PCI and the
 * controller, then quickStart() loads like boards together; after that monitorBoards() calls
 * scanSlots(), which moves each slot one step through the states in monitorSlot(). The monitoring
 * list owns the boards, while the slot table only points to them. The static look-ups use the
 * newest registered chassis. They take the registry lock first and the chassis lock inside it, and
 * new code has to keep that order.
 */
#include "frame/api/HardwareSupport/Chassis.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/ChassisPages.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/BoardSetFPGAConfig.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/GpiServices.h"
#include "frame/api/HardwareSupport/HalBoardLinks.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/NonFunctionalBoard.h"
#include "frame/api/HardwareSupport/PCIDevice.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/runtime/MenuTree.h"
#include "hal/HalLinks.h"
#include "platform/hwio.h"
#include "platform/pci.h"

// The first two switches make createInstance() and startControlProcessor() fail at once. With
// sPciSetUp false the PCI set-up is left out, and with sNoBoardImages true the constructor makes
// no board images.
bool CCorvantaChassis::sFailCreate = false;
bool CCorvantaChassis::sFailControlProcessor = false;
bool CCorvantaChassis::sPciSetUp = true;
bool CCorvantaChassis::sNoBoardImages = false;

namespace {

// Slot number, window base and identity address. The windows are 0x20000 apart and the identity is
// the last 16-bit word of each: 0xA0800000 + 0x1FFFE is 0xA081FFFE for slot 2.
const CCorvantaChassis::SlotRow kSlotRows[] = {
    {2, 0xA0800000, 0xA081FFFE}, {3, 0xA0820000, 0xA083FFFE}, {4, 0xA0840000, 0xA085FFFE},
    {5, 0xA0860000, 0xA087FFFE}, {6, 0xA0880000, 0xA089FFFE},
};
const uint16_t kProcessingSlots[] = {2, 3, 4, 5, 6};
// Has to match the length of kProcessingSlots; it also sizes the group arrays of the quick start.
constexpr int kNumProcessingSlots = 5;
constexpr uint16_t kDefaultVideoFormat = 10;

// The chassis objects of the program. The root item "D" acts on the newest
// one; its handler holds the registry lock, so the chassis it calls cannot
// be destroyed under it.
std::mutex& registryLock() {
    // Allocated and not freed, so a chassis destroyed late at program exit still finds a live
    // lock.
    static std::mutex* lock = new std::mutex();  // lives for the program
    return *lock;
}
std::vector<CVirtualChassis*>& registry() {
    static auto* chassis = new std::vector<CVirtualChassis*>();
    return *chassis;
}

// The root item that switches every board's updates, added by the first
// chassis and kept for the program (the menu tree has no item removal).
std::mutex gItemLock;
// This flag and the next are read and written under gItemLock. gItemShowsEnable is true while the
// item offers to enable the updates, that is while they are disabled.
bool gItemAdded = false;
bool gItemShowsEnable = false;
CMenuCallback gDisableAllItem;
CMenuCallback gEnableAllItem;

bool switchAllUpdates(CConsoleIO*, intptr_t disable) {
    std::lock_guard<std::mutex> g(registryLock());
    if (registry().empty()) return true;
    // The item's argument picks the action: 1 disables, 0 enables. The same key therefore toggles
    // as setUpdatesDisabled() swaps the callback behind it.
    if (disable)
        registry().back()->disableAllUpdates();
    else
        registry().back()->enableAllUpdates();
    return true;
}

void addUpdatesItem() {
    std::lock_guard<std::mutex> g(gItemLock);
    CMenuTree& tree = CMenuTree::instance();
    if (!gItemAdded) {
        gEnableAllItem = CMenuCallback(switchAllUpdates, 0);
        // The result is kept, so if the item could not be added the next chassis tries again.
        gItemAdded = tree.addMenuItem(0, "D", "DisableAllUpdates", &gDisableAllItem, switchAllUpdates, 1);
        gItemShowsEnable = false;
    } else if (gItemShowsEnable) {
        // A new chassis starts with its updates enabled.
        tree.changeMenuNodeState(0, "EnableAllUpdates", CMenuItem("D", "DisableAllUpdates", &gDisableAllItem));
        gItemShowsEnable = false;
    }
}

void transferFieldImages(uint32_t phase) { CFPGA_IOServices::transferImages(phase); }

// Covers both a missing board and a board without a name, so that no null pointer reaches
// std::string or printf.
std::string nameOf(const CVirtualBoard* board) { return board && board->getBoardName() ? board->getBoardName() : ""; }

}  // namespace

// ---- CVirtualChassis ----

CVirtualChassis::CVirtualChassis() = default;

CVirtualChassis::~CVirtualChassis() {
    CSyncGuard g(mLock, INFINITE);
    // Deletes what the monitoring list holds, which includes the placeholders. The derived
    // destructor has already taken the chassis out of the registry, so the static look-ups can no
    // longer reach these boards.
    for (CVirtualBoard* b : mBoards) delete b;
    mBoards.clear();
}

size_t CVirtualChassis::registeredCount() {
    std::lock_guard<std::mutex> g(registryLock());
    return registry().size();
}

bool CVirtualChassis::describeSlotBoard(uint16_t slot, CSlotBoardFacts& facts) {
    // Reset before anything else, so the caller has blank facts and not old ones when there is no
    // chassis.
    facts = CSlotBoardFacts();
    std::lock_guard<std::mutex> g(registryLock());
    if (registry().empty()) return false;
    registry().back()->describeSlot(slot, facts);
    return true;
}

bool CVirtualChassis::describeSlotBoards(CSlotBoardFacts (&facts)[kSlotCount]) {
    for (CSlotBoardFacts& f : facts) f = CSlotBoardFacts();
    std::lock_guard<std::mutex> g(registryLock());
    if (registry().empty()) return false;
    // One call for all the slots, made under one hold of the chassis lock, gives a picture in
    // which no board changes between two slots.
    registry().back()->describeSlots(facts);
    return true;
}

bool CVirtualChassis::slotStatusLine(uint16_t slot, std::string& line) {
    line.clear();
    std::lock_guard<std::mutex> g(registryLock());
    return !registry().empty() && registry().back()->getSlotStatusLine(slot, line);
}

int CVirtualChassis::monitorPasses() const {
    CSyncGuard g(mLock, INFINITE);
    return mMonitorPasses;
}

size_t CVirtualChassis::getBoardCount() const {
    CSyncGuard g(mLock, INFINITE);
    return mBoards.size();
}

// The lock is let go before the scan, which changes the list under it.
void CVirtualChassis::monitorBoards() {
    {
        CSyncGuard g(mLock, INFINITE);
        ++mMonitorPasses;
        // Runs under the lock that removeSlotBoard() also takes, so no board is deleted while its
        // monitor() is at work.
        for (CVirtualBoard* b : mBoards) b->monitor();
    }
    scanSlots();
}

CVirtualBoard* CVirtualChassis::makeNewBoard(uint16_t id, uint8_t version, const CBoardLocation& location) {
    // Null for an identity that has no board type; CCorvantaChassis overrides this to supply a
    // placeholder instead.
    return CVirtualBoard::create(id, version, location);
}

CBoardSetFPGAConfig* CVirtualChassis::createBoardSet(CVirtualBoard* reference, uint16_t id, uint8_t version) {
    return CBoardSetFPGAConfig::create(reference, id, version);
}

// The caller holds mLock. From here on the list owns the board, so a board may be added once only:
// the destructor deletes each entry.
bool CVirtualChassis::subscribeLocked(CVirtualBoard* board) {
    if (!board) return false;
    mBoards.push_back(board);
    board->setChassis(this);
    return true;
}

bool CVirtualChassis::subscribeForMonitoring(CVirtualBoard* board) {
    CSyncGuard g(mLock, INFINITE);
    return subscribeLocked(board);
}

bool CVirtualChassis::stopMonitoringLocked(CVirtualBoard* board) {
    auto it = std::find(mBoards.begin(), mBoards.end(), board);
    if (it == mBoards.end()) {
        std::printf("CVirtualChassis::stopBoardMonitoring() %s not found in list", nameOf(board).c_str());
        return false;
    }
    // Takes the board off the list without deleting it, so ownership goes back to the caller.
    mBoards.erase(it);
    return true;
}

void CVirtualChassis::stopBoardMonitoring(CVirtualBoard* board) {
    CSyncGuard g(mLock, INFINITE);
    stopMonitoringLocked(board);
}

void CVirtualChassis::setUpdatesDisabled(bool disabled) {
    std::lock_guard<std::mutex> g(gItemLock);
    // Nothing to do while there is no item or when it already shows the right title. The item is
    // looked up by its present title, so the flag and the title have to change together.
    if (!gItemAdded || gItemShowsEnable == disabled) return;
    CMenuTree& tree = CMenuTree::instance();
    if (disabled)
        tree.changeMenuNodeState(0, "DisableAllUpdates", CMenuItem("D", "EnableAllUpdates", &gEnableAllItem));
    else
        tree.changeMenuNodeState(0, "EnableAllUpdates", CMenuItem("D", "DisableAllUpdates", &gDisableAllItem));
    gItemShowsEnable = disabled;
}

void CVirtualChassis::disableAllUpdates() {
    {
        // The chassis lock is released before the menu item is changed, so gItemLock is not taken
        // inside it.
        CSyncGuard g(mLock, INFINITE);
        for (CVirtualBoard* b : mBoards) b->disableBoardUpdates();
    }
    setUpdatesDisabled(true);
}

void CVirtualChassis::enableAllUpdates() {
    {
        CSyncGuard g(mLock, INFINITE);
        for (CVirtualBoard* b : mBoards) b->enableBoardUpdates();
    }
    setUpdatesDisabled(false);
}

// ---- CCorvantaChassis ----

// The image-transfer DMA is installed before any transfer image exists,
// since every image's descriptors take their blocks from it. It lives for
// the program: a later chassis of the same program keeps the first one.
CCorvantaChassis::CCorvantaChassis() {
    if (!CFPGA_IOServices::getDMAControl()) {
        auto* control = new (std::nothrow) CPLX9056DMAControl(0);
        if (!control || !CFPGA_IOServices::setDMAControl(control)) {
            // A control that was refused still belongs to the constructor. The chassis goes on
            // without DMA and prints a line.
            delete control;
            std::printf("Could not set Image Transfer DMA control interface object\n");
        }
    }
    if (CFPGA_IOServices::getDMAControl() && !CFPGA_IOServices::setDMAEnable(kAfterVerticalBlanking, true))
        std::printf("Image Transfer DMA not enabled\n");
    hallinks::setImageTransfer(&transferFieldImages);
    installHalBoardLinks();
    // The controller's and the M/E boards' images exist whether or not a
    // board is fitted, once for the program.
    static std::once_flag imagesMade;
    // The switch is tested outside the call_once, so a chassis made with the switch on does not
    // use up the flag, and a later one can still make the images.
    if (!sNoBoardImages) std::call_once(imagesMade, [] {
        createControllerImages();
        for (uint16_t id = 2; id <= 6; ++id) createMeBoardImages(id);
        installMeBoardPort();
    });
    // The console pages, once for the program (the tree has no removal);
    // the fan board fills its submenu, the frame adds its own Debug items.
    static std::once_flag pagesAdded;
    std::call_once(pagesAdded, [] { chassispages::addPages(CMenuTree::instance()); });
    CCorvantaFanBoard::getInstance().addMenuItems();
    addUpdatesItem();
    // Registered last, so the static look-ups and the root menu item do not meet a chassis whose
    // constructor is still running.
    std::lock_guard<std::mutex> g(registryLock());
    registry().push_back(this);
}

CCorvantaChassis::~CCorvantaChassis() {
    // Only a report, made while the boards still exist and their names can be read; the base
    // destructor deletes them afterwards.
    for (uint16_t slot = 1; slot <= 6; ++slot)
        if (mSlots[slot - 1]) std::printf("%s still assigned to slot %d\n", nameOf(mSlots[slot - 1]).c_str(), slot);
    // Waits for any look-up or menu handler that is using the registry, then takes this chassis
    // out before the rest of it is torn down.
    std::lock_guard<std::mutex> g(registryLock());
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

CCorvantaChassis* CCorvantaChassis::createInstance() {
    if (sFailCreate) return nullptr;
    return new (std::nothrow) CCorvantaChassis();
}

const CCorvantaChassis::SlotRow* CCorvantaChassis::findSlotRow(uint16_t slot) {
    for (const SlotRow& r : kSlotRows)
        if (r.mSlot == slot) return &r;
    return nullptr;
}

bool CCorvantaChassis::isBoardPresent(uint16_t slot) {
    if (slot < 2 || slot > 6) return false;
    // A clear bit means present, with bits 0 to 4 for slots 2 to 6. For slot 5 this is bit 3: a
    // status of 0x0817 has it clear, so a board is there.
    return (hw::read16(cpuboard::kSlotStatus) & (1u << (slot - 2))) == 0;
}

bool CCorvantaChassis::isPowerGood(uint16_t slot) {
    if (slot < 2 || slot > 6) return false;
    // Here a set bit means good, eight places above the presence bit. For slot 5 this is bit 11,
    // which is set in 0x0817, so its power is good.
    return (hw::read16(cpuboard::kSlotStatus) & (1u << (slot - 2 + 8))) != 0;
}

bool CCorvantaChassis::getFPGAFilePath(std::string& path, const std::string& name) {
    static const std::string kDirectory = "c:\\FPGA\\";
    path = kDirectory + name;
    return true;
}

void CCorvantaChassis::assignToSlot(uint16_t slot, CVirtualBoard* board) {
    if (!board) {
        std::printf("CCorvantaChassis::assignToSlot() attempt to assign NULL pBoard to slot %d\n", slot);
        return;
    }
    if (slot < 1 || slot > 6) {
        std::printf("CCorvantaChassis::assignToSlot() unknown slot number, %d, for %s board\n", slot,
                    board->getBoardName() ? board->getBoardName() : "unknown");
        return;
    }
    CSyncGuard g(mLock, INFINITE);
    // Slots 1 to 6 are kept at indexes 0 to 5. A board assigned before is replaced, not deleted.
    mSlots[slot - 1] = board;
}

CVirtualBoard* CCorvantaChassis::getSlotAssignment(uint16_t slot) const {
    if (slot < 1 || slot > 6) {
        std::printf("CCorvantaChassis::getSlotAssignment() unknown slot number, %d\n", slot);
        return nullptr;
    }
    CSyncGuard g(mLock, INFINITE);
    // The lock covers only the look-up, and slot monitoring may delete the board later.
    // describeSlot() copies the facts out under the lock for callers that need no pointer.
    return mSlots[slot - 1];
}

void CCorvantaChassis::removeSlotAssignment(uint16_t slot) {
    if (slot < 1 || slot > 6) {
        std::printf("CCorvantaChassis::removeSlotAssignment() unknown slot number, %d\n", slot);
        return;
    }
    CSyncGuard g(mLock, INFINITE);
    // The board stays on the monitoring list, which still owns it; removeSlotBoard() is the call
    // that also deletes it.
    mSlots[slot - 1] = nullptr;
}

namespace {

// Under the chassis's lock: a board is deleted only under it.
void factsOf(const CVirtualBoard* board, CSlotBoardFacts& facts) {
    // A slot without a board leaves mAssigned false and the other facts at their initial values.
    facts = CSlotBoardFacts();
    if (!board) return;
    facts.mAssigned = true;
    facts.mId = board->getBoardId();
    facts.mVersion = board->getBoardVersion();
    facts.mOK = board->isOK();
}

}  // namespace

void CCorvantaChassis::describeSlot(uint16_t slot, CSlotBoardFacts& facts) const {
    facts = CSlotBoardFacts();
    if (slot < 1 || slot > 6) return;
    CSyncGuard g(mLock, INFINITE);
    factsOf(mSlots[slot - 1], facts);
}

void CCorvantaChassis::describeSlots(CSlotBoardFacts (&facts)[kSlotCount]) const {
    CSyncGuard g(mLock, INFINITE);
    for (uint16_t s = 0; s < kSlotCount; ++s) factsOf(mSlots[s], facts[s]);
}

bool CCorvantaChassis::getSlotStatusLine(uint16_t slot, std::string& line) const {
    if (slot < 1 || slot > 6) return false;
    CSyncGuard g(mLock, INFINITE);
    const CVirtualBoard* board = mSlots[slot - 1];
    if (!board) return false;
    // The text is made and copied under the lock, so it stays valid after the board is gone.
    line = board->statusLine();
    return true;
}

std::string CCorvantaChassis::slotBoardName(uint16_t slot) const {
    CSyncGuard g(mLock, INFINITE);
    // Returns a copy, which the caller may use after the board has been deleted.
    return slot >= 1 && slot <= 6 ? nameOf(mSlots[slot - 1]) : "";
}

void CCorvantaChassis::setVideoStandard(const CReferenceStatus& standard) {
    CSyncGuard g(mLock, INFINITE);
    mVideoStandard = standard;
    // Reaches the boards that are subscribed now; buildSlotBoard() gives the stored standard to
    // those that come later.
    for (CVirtualBoard* b : mBoards) b->setVideoStandard(mVideoStandard);
}

CReferenceStatus CCorvantaChassis::getVideoStandard() const {
    CSyncGuard g(mLock, INFINITE);
    return mVideoStandard;
}

CCorvantaChassis::SlotMonitor CCorvantaChassis::getSlotMonitor(uint16_t slot) const {
    if (slot < 2 || slot > 6) return SlotMonitor();
    CSyncGuard g(mLock, INFINITE);
    // Records exist for slots 2 to 6 at indexes 0 to 4; for other slots the caller gets a blank
    // record.
    return mRecords[slot - 2];
}

CVirtualBoard* CCorvantaChassis::makeNewBoard(uint16_t id, uint8_t version, const CBoardLocation& location) {
    if (CVirtualBoard* board = CVirtualBoard::create(id, version, location)) return board;
    std::printf("\nUnrecognized board type and version: 0x%04x, %x in slot %c\n\n", id, version,
                slotLetter(location.mSlot));
    // The placeholder carries the identity that was read, so a slot with an unknown board is still
    // monitored, shown and cleared on removal like the others.
    CUnknownTypeBoard* placeholder = CUnknownTypeBoard::create(location);
    if (!placeholder) {
        std::printf("\nCCorvantaChassis::makeNewBoard() unable to create board placeholder object\n\n");
        return nullptr;
    }
    setUnknownTypeInfo(placeholder, id, version);
    return placeholder;
}

CVirtualBoard* CCorvantaChassis::buildSlotBoard(const SlotRow& row, bool postInitialise) {
    const uint16_t identity = hw::read16(row.mIdentityAddress);
    // The high byte is the id and the low byte the version: 0x3002 is id 0x30, version 2.
    const uint16_t id = identity >> 8;
    const uint8_t version = identity & 0xFF;
    if (postInitialise) std::printf("--Board in slot %d has id 0x%04x and ver 0x%x\n", row.mSlot, id, version);
    CVirtualBoard* board = makeNewBoard(id, version, {row.mWindowBase, row.mSlot});
    if (!board) {
        if (postInitialise)
            std::printf("Unrecognized board type and version: 0x%04x, %x in slot %d\n", id, version, row.mSlot);
        return nullptr;
    }
    // The board gets the standard before it is assigned, subscribed and initialised, so its
    // initialisation already finds the standard set.
    board->setVideoStandard(getVideoStandard());
    assignToSlot(row.mSlot, board);
    subscribeForMonitoring(board);
    // The quick start passes false, because there configureGroup() first loads the FPGAs of all
    // like boards and then does this step.
    if (postInitialise) board->postInitialization();
    return board;
}

// Under one hold of the lock, so that no console walk or lookup meets the
// board half removed or deleted.
void CCorvantaChassis::removeSlotBoard(const SlotRow& row, CVirtualBoard* board) {
    CSyncGuard g(mLock, INFINITE);
    // The list gives up ownership first; then the slot pointer is cleared, and only after that is
    // the board deleted, so no pointer to it remains in the list or the slot table.
    stopMonitoringLocked(board);
    mSlots[row.mSlot - 1] = nullptr;
    delete board;
}

void CCorvantaChassis::registerPlaceholder(const SlotRow& row, CVirtualBoard* board) {
    assignToSlot(row.mSlot, board);
    subscribeForMonitoring(board);
}

CVirtualBoard* CCorvantaChassis::getNonFunctionalBoardObject(const SlotRow& row) {
    CPowerFailBoard* board = CPowerFailBoard::create({row.mWindowBase, row.mSlot});
    if (!board) {
        std::printf("\nCCorvantaChassis::getNonFunctionalBoardObject() unable to create board placeholder object\n\n");
        return nullptr;
    }
    // Used when power never came up: the identity was not read on this path, so the placeholder
    // gets 0xFFFF and 0xFF and no name.
    setPowerFailInfo(board, 0xFFFF, 0xFF, nullptr);
    registerPlaceholder(row, board);
    return board;
}

CVirtualBoard* CCorvantaChassis::getNonFunctionalBoardObject(const SlotRow& row, CVirtualBoard* failed) {
    // Id, version and name are copied out here because removeSlotBoard() frees the failed board
    // before the placeholder is made.
    const uint16_t id = failed ? failed->getBoardId() : 0;
    const uint8_t version = failed ? failed->getBoardVersion() : 0;
    char name[65];
    std::snprintf(name, sizeof name, "%s", failed && failed->getBoardName() ? failed->getBoardName() : "pwrFail");
    removeSlotBoard(row, failed);
    CPowerFailBoard* board = CPowerFailBoard::create({row.mWindowBase, row.mSlot});
    // By now the old board is gone, so the slot is left empty; settleSlot() sets the state to
    // match and the next scan starts over.
    if (!board) {
        std::printf(
            "\nCCorvantaChassis::getNonFunctionalBoardObject() unable to create board replacement placeholder "
            "object\n\n");
        return nullptr;
    }
    setPowerFailInfo(board, id, version, name);
    registerPlaceholder(row, board);
    return board;
}

bool CCorvantaChassis::startControlProcessor() {
    if (sFailControlProcessor) return false;
    CChassisInfoServices info;
    CVideoStandardTable table;
    // Comes before the controller is identified and created, since the PCI set-up puts the video
    // bus at kVideoBusBase, the address the controller object is given.
    if (sPciSetUp && !initPCIDevices()) {
        std::printf("CCorvantaChassis::startControlProcessor(): Could not initialize PCI\n");
        return false;
    }
    const uint16_t id = CControlProcessorBoard::readControllerId();
    const uint8_t version = CControlProcessorBoard::readControllerVersion();
    // Only these two controller ids are accepted; with any other the start ends before an object
    // is made.
    if (id != 0x30 && id != 0x60) {
        std::printf("\nCorvanta control processor board id, 0x%04x, unsupported\nNo object created\n", id);
        return false;
    }
    CVirtualBoard* controller = CVirtualBoard::create(id, version, {kVideoBusBase, kControllerSlot});
    if (!controller) {
        std::printf("\nCould not create control processor object\n");
        return false;
    }
    uint32_t actual = 0, nominal = 0;
    // For information only: the start goes on when the memory size cannot be found.
    if (info.getMemorySize(actual, nominal))
        std::printf("Memory Size: 0x%08lx (nominal: 0x%08lx) bytes\n", static_cast<unsigned long>(actual),
                    static_cast<unsigned long>(nominal));
    else
        std::printf("Unable to determine processor memory size\n");
    CPowerSupplySet& supplies = CPowerSupplySet::instance();
    supplies.detectUnits();
    std::printf("%d (out of %d possible) power supply units present\n", static_cast<int>(supplies.getNumPresent()),
                static_cast<int>(supplies.getNumPossible()));
    // The controller belongs to the monitoring list like the other boards, but scanSlots() does
    // not watch its presence or power, as kSlotRows has slots 2 to 6 only.
    assignToSlot(kControllerSlot, controller);
    if (!subscribeForMonitoring(controller))
        std::printf("Could not subscribe %s to chassis for monitoring\n", nameOf(controller).c_str());
    uint16_t format = kDefaultVideoFormat;
    // The default is set again on failure, so it holds whatever a failing call left in the
    // variable.
    if (!info.getStoredVideoFormat(format)) format = kDefaultVideoFormat;
    CReferenceStatus standard;
    {
        // The standard is changed under the lock and a copy taken, so the controller can be given
        // it with the lock released.
        CSyncGuard g(mLock, INFINITE);
        mVideoStandard.mStandardIndex = format;
        mVideoStandard.mStandard = CVideoStandardTable::getStandardOfFormat(format);
        standard = mVideoStandard;
    }
    controller->setVideoStandard(standard);
    controller->postInitialization();
    // If the start does not get this far, the first scanSlots() does the quick start instead.
    if (!mQuickStartDone) mQuickStartDone = quickStart(kProcessingSlots, kNumProcessingSlots);
    return true;
}

// A pass takes the powered boards of the first known identity it meets.
// Passes go on while one took a slot; a slot whose board could not be built
// is not taken again in this quick start, so the passes end.
bool CCorvantaChassis::quickStart(const uint16_t* slots, int count) {
    // Indexed by slot number, so entries 0 and 1 stay unused.
    bool failed[7] = {};
    for (;;) {
        // The group is new in each pass. With one type in slots 2 and 4 and another in slot 3, the
        // first pass takes 2 and 4, the second takes 3, and the third takes nothing and ends the
        // loop.
        GroupEntry group[kNumProcessingSlots];
        int members = 0;
        bool took = false;
        bool kept = false;
        uint16_t keptId = 0;
        uint8_t keptVersion = 0;
        for (int i = 0; i < count; ++i) {
            const SlotRow* row = findSlotRow(slots[i]);
            // A slot taken in an earlier pass is at kQuickStarted and no longer at kEmpty, so it
            // is not taken twice.
            if (!row || failed[row->mSlot] || record(row->mSlot).mState != kEmpty) continue;
            // Boards without good power are left to monitorSlot(), which waits for it.
            if (!isBoardPresent(row->mSlot) || !isPowerGood(row->mSlot)) continue;
            const uint16_t identity = hw::read16(row->mIdentityAddress);
            const uint16_t id = identity >> 8;
            const uint8_t version = identity & 0xFF;
            if (!kept) {
                // An unknown type does not set the identity of the pass, so a later slot still
                // can. The slot stays empty here and gets its placeholder from the slot
                // monitoring.
                if (!CVirtualBoard::isKnownBoardType(id, version)) continue;
                kept = true;
                keptId = id;
                keptVersion = version;
            } else if (id != keptId || version != keptVersion) {
                continue;
            }
            // Set before the board is built, so a failed build also leads to another pass; the
            // failed mark then keeps the slot out of it.
            took = true;
            std::printf("---Board detected in slot %c\n", slotLetter(row->mSlot));
            CVirtualBoard* board = buildSlotBoard(*row, false);
            if (!board) {
                std::printf("QuickStart: board object for slot %c not created, skipping it\n", slotLetter(row->mSlot));
                failed[row->mSlot] = true;
                continue;
            }
            {
                // The lock is for readers such as getSlotMonitor(), which may run on another
                // thread.
                CSyncGuard g(mLock, INFINITE);
                record(row->mSlot).mState = kQuickStarted;
                record(row->mSlot).mBoard = board;
            }
            if (members < kNumProcessingSlots) group[members++] = {row->mSlot, board};
        }
        if (members > 0) configureGroup(group, members, keptId, keptVersion);
        if (!took) break;
    }
    for (int i = 0; i < count; ++i) {
        const SlotRow* row = findSlotRow(slots[i]);
        if (!row || record(row->mSlot).mState != kQuickStarted) continue;
        CVirtualBoard* board = record(row->mSlot).mBoard;
        // Judged after all the groups are done, when each board has either been initialised or
        // been left out because its part of the set failed.
        if (board->isOK()) {
            {
                CSyncGuard g(mLock, INFINITE);
                record(row->mSlot).mState = kOperational;
            }
            std::printf("---%s in slot %c quickstarted successfully\n", nameOf(board).c_str(),
                        slotLetter(board->getSlot()));
        } else {
            std::printf("---%s in slot %c quickstart failed\n", nameOf(board).c_str(), slotLetter(board->getSlot()));
            {
                CSyncGuard g(mLock, INFINITE);
                // Back to empty, so the next scan detects the board afresh and builds it alone.
                // The board pointer was copied above, as the record loses it here.
                record(row->mSlot).mState = kEmpty;
                record(row->mSlot).mBoard = nullptr;
            }
            removeSlotBoard(*row, board);
        }
    }
    return true;
}

// Like boards load their FPGAs together; a board whose part of the set
// failed is left un-initialised, so the quick start removes it and the slot
// monitoring builds it again on its own.
void CCorvantaChassis::configureGroup(const GroupEntry* group, int count, uint16_t id, uint8_t version) {
    std::string directory;
    // The first board of the group serves as the reference board. It is also added as a member
    // below, so its own FPGAs are loaded with the rest.
    CBoardSetFPGAConfig* set = getFPGAFilePath(directory, "") ? createBoardSet(group[0].mBoard, id, version) : nullptr;
    if (!set) {
        // No set for this type: each board is initialised in turn and is not marked as
        // preconfigured.
        for (int i = 0; i < count; ++i) group[i].mBoard->postInitialization();
        return;
    }
    set->setImageDirectory(directory);
    set->setVideoStandard(getVideoStandard());
    for (int i = 0; i < count; ++i) {
        std::printf("Configuring %s in slot %c\n", nameOf(group[i].mBoard).c_str(), slotLetter(group[i].mSlot));
        // The key is the index in the group, which the loop after configure() relies on when it
        // asks for failures.
        set->addMember(i, group[i].mBoard);
    }
    set->configure();
    for (int i = 0; i < count; ++i) {
        if (set->isMemberFailed(i)) continue;
        // Has to come before postInitialization(), so that the board knows by then that its FPGAs
        // are loaded.
        group[i].mBoard->setFPGAsPreconfigured(true);
        group[i].mBoard->postInitialization();
    }
    // Frees the set alone; the boards stay with the monitoring list.
    delete set;
}

void CCorvantaChassis::scanSlots() {
    // The scan that does the quick start does nothing else; slot monitoring begins with the next
    // one.
    if (!mQuickStartDone) {
        mQuickStartDone = quickStart(kProcessingSlots, kNumProcessingSlots);
        return;
    }
    for (const SlotRow& row : kSlotRows) {
        SlotMonitor current;
        {
            CSyncGuard g(mLock, INFINITE);
            // The step works on a copy and the result is stored afterwards. The lock is thus not
            // held while a board is built, and the calls inside the step can take it themselves.
            current = record(row.mSlot);
        }
        monitorSlot(row, current);
        CSyncGuard g(mLock, INFINITE);
        record(row.mSlot) = current;
    }
    CCorvantaFanBoard::getInstance().process();
    // Set at the end of each full scan and not by the quick start scan, which returns earlier.
    mSlotsScanned = true;
}

// Stores the step's board and prints what became of the slot: operational
// or non-functional with its text, or empty again when no board object
// could be had (the text names the step).
void CCorvantaChassis::settleSlot(const SlotRow& row, SlotMonitor& r, CVirtualBoard* board, uint32_t state,
                                  const char* what, int step) {
    const char letter = slotLetter(row.mSlot);
    r.mBoard = board;
    if (!board) {
        // With the state back at kEmpty the next scan detects the slot again, so a failed
        // allocation is retried for as long as the board is there.
        r.mState = kEmpty;
        std::printf("--(%d)Could not allocate board object for slot %c, resetting monitoring state\n", step, letter);
        return;
    }
    r.mState = state;
    // The name comes from the slot table, where the build or the placeholder step has already put
    // the new board.
    const std::string name = slotBoardName(row.mSlot);
    if (state == kOperational)
        std::printf("--%s in slot %c %s\n", name.c_str(), letter, what);
    else
        std::printf("--%s for slot %c, %s\n", what, letter, name.c_str());
}

void CCorvantaChassis::monitorSlot(const SlotRow& row, SlotMonitor& r) {
    const char letter = slotLetter(row.mSlot);
    // Presence is read once per step, so every test in the step sees the same answer; power is
    // read where it is needed.
    const bool present = isBoardPresent(row.mSlot);
    switch (r.mState) {
        case kEmpty:
            if (!present) return;
            r.mState = kDetected;
            std::printf("--Board detected in slot %c\n", letter);
            // A board that already has power skips the wait and is built in the same scan.
            // Otherwise the wait counter is loaded and kDetected counts it down.
            if (isPowerGood(row.mSlot))
                settleSlot(row, r, buildSlotBoard(row, true), kOperational, "already operational", 1);
            else
                r.mPowerWait = kPowerWaitScans;
            return;
        case kDetected:
            if (!present) {
                r.mState = kEmpty;
                std::printf("--Board removed from slot %c\n", letter);
            } else if (isPowerGood(row.mSlot)) {
                // Power is tested before the counter, so a board whose power comes up on the last
                // scan of the wait is still built normally.
                settleSlot(row, r, buildSlotBoard(row, true), kOperational, "now operational", 2);
            } else if (--r.mPowerWait <= 0) {
                // The count drops before it is compared: a wait of 3 runs out on the third scan
                // without power. The placeholder then holds the slot until power comes or the
                // board is pulled.
                settleSlot(row, r, getNonFunctionalBoardObject(row), kNonFunctional, "PowerOk timeout", 3);
            }
            return;
        case kOperational:
        // Both states share the removal step, since a placeholder is a board object too and has to
        // leave the list and the slot in the same way.
        case kNonFunctional:
            if (!present) {
                // The name is copied before the board is freed.
                char name[33];
                // The name is cut to 32 characters to fit the buffer.
                std::snprintf(name, sizeof name, "%s", slotBoardName(row.mSlot).c_str());
                removeSlotBoard(row, r.mBoard);
                r.mBoard = nullptr;
                r.mState = kEmpty;
                std::printf("--%s removed from slot %c\n", name, letter);
            } else if (r.mState == kOperational && !isPowerGood(row.mSlot)) {
                // No removeSlotBoard() here: this overload removes the failed board itself after
                // copying its identity.
                settleSlot(row, r, getNonFunctionalBoardObject(row, r.mBoard), kNonFunctional, "Power failure", 4);
            } else if (r.mState == kNonFunctional && isPowerGood(row.mSlot)) {
                // The placeholder goes before the new board is built. buildSlotBoard() only
                // overwrites the slot pointer, so the placeholder would otherwise stay on the
                // monitoring list.
                removeSlotBoard(row, r.mBoard);
                r.mBoard = nullptr;
                settleSlot(row, r, buildSlotBoard(row, true), kOperational, "now operational", 5);
            }
            return;
        // quickStart() leaves no slot at kQuickStarted, so no regular path leads here. Any board
        // is removed and the slot starts again from empty.
        default:
            if (r.mBoard) {
                std::printf("--Unknown state, %d for %s in slot %c, resetting monitoring state\n",
                            static_cast<int>(r.mState), slotBoardName(row.mSlot).c_str(), letter);
                removeSlotBoard(row, r.mBoard);
                r.mBoard = nullptr;
            } else {
                std::printf("--Unknown state, %d for slot %c, resetting monitoring state\n", static_cast<int>(r.mState),
                            letter);
            }
            r.mState = kEmpty;
            return;
    }
}

bool CCorvantaChassis::initPCIDevices() {
    ETS_PCI_INFO info{};
    int init = EtsPCIInit(&info);
    // 0 means that no PCI access is to be had, 1 that a PCI BIOS was found; any other value goes
    // on with the workaround.
    if (init == 0) {
        std::printf("CCorvantaChassis::initPCIDevices: Could not find a PCI BIOS, nor use workaround\n");
        return false;
    }
    if (init == 1) {
        std::printf("CCorvantaChassis::initPCIDevices: PCI BIOS, version %d.%d, found at 0x%08X\n",
                    info.majorVersion, info.minorVersion, info.entryAddress);
    } else {
        std::printf("CCorvantaChassis::initPCIDevices: EtsPCIInit() returned %d, using PCI BIOS workaround\n", init);
    }
    CPCIUsedRangeList used;
    // The ranges in use are collected before the bridge is given its windows, so that the
    // assignment can take account of them.
    scanUsedMemoryRanges(used);
    // Held by a unique_ptr, so the device object is freed on each way out.
    std::unique_ptr<CPCIDevice> bridge(findDevice(CPLX9056DMAHWControl::kDevice, CPLX9056DMAHWControl::kVendor, 0));
    if (!bridge) {
        std::printf("CCorvantaChassis::initPCIDevices: PLX Device not found\n");
        return false;
    }
    // From here on only a BAR 2 that reads back as a different address turns the answer false; the
    // other errors are printed and the set-up goes on.
    bool result = true;
    bridge->assignMemoryWindows(used);
    int irq = 0;
    if (bridge->getIRQ(irq) == 0) bridge->setIRQ(irq);
    if (bridge->writeBAR(2, kVideoBusBase) != 0) {
        std::printf("CCorvantaChassis::initPCIDevices: ERROR: failed setting PLX base address for VID bus\n");
    } else {
        uint32_t bar2 = 0;
        if (bridge->readBAR(2, bar2) != 0) std::printf("CCorvantaChassis::initPCIDevices: Could not get PLX BAR 2\n");
        // The address is read back and compared before the memory decoder is switched on, so
        // decoding is not enabled on a window that did not take its address.
        if (bar2 == kVideoBusBase) {
            if (bridge->writeBAR(3, kRamrecBusBase) != 0)
                std::printf("CCorvantaChassis::initPCIDevices: ERROR: failed setting PLX base address for RAMREC bus\n");
            // Comes after both bus base addresses are written, so that the bridge starts to decode
            // with the new windows in place.
            if (bridge->enableMemoryDecoder() != 0) {
                std::printf("CCorvantaChassis::initPCIDevices: ERROR: failed enabling PLX memory decoder\n");
            } else {
                uint32_t bar0 = 0;
                if (bridge->readBAR(0, bar0) != 0) {
                    std::printf("CCorvantaChassis::initPCIDevices: ERROR: Could not get PLX BAR 0 to enable interrupts\n");
                } else {
                    // The low four bits of a memory BAR are flags and not address: 0xFE000008
                    // stands for the base 0xFE000000.
                    uint32_t intcsr = (bar0 & ~0xFu) + CPLX9056DMAHWControl::kIntcsr;
                    // Interrupts are off during the read and write back, so no handler can change
                    // the register in between. The write sets bits 8 and 11 and keeps the others;
                    // then the earlier interrupt state is restored.
                    int was = EtsSetInterruptFlag(0);
                    hw::write32(intcsr, hw::read32(intcsr) | 0x900);
                    EtsSetInterruptFlag(was);
                }
            }
        } else {
            std::printf("CCorvantaChassis::initPCIDevices: ERROR: PLX base address for VID bus expected 0x%08lx, found "
                        "0x%08lx\n",
                        static_cast<unsigned long>(kVideoBusBase), static_cast<unsigned long>(bar2));
            result = false;
        }
    }
    uint32_t bar2 = 0;
    // BAR 2 is read once more and its actual content becomes the video bus base for the rest of
    // the program; a zero or a failed read leaves the base as it was.
    if (bridge->readBAR(2, bar2) != 0 || bar2 == 0) {
        std::printf("CCorvantaChassis::initPCIDevices: PCI to VID Base Address is NULL");
    } else {
        setVideoBusBaseAddress(bar2);
    }
    return result;
}
