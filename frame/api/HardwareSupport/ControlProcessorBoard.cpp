/*
 * Sets up the control processor board: picks an FPGA configuration from the identifier the
 * controller reports, hands video standards and update switches on to the board's I/O singletons,
 * and loads the image store on a separate thread. Creation chooses the configuration;
 * postInitialization then clears registers, starts the loader and adds the console pages. The
 * loader and its loaded flag belong to the program, not to a board, so they outlast the board that
 * started them. The frame links are optional and are checked at each use. The memory probe at the
 * end stands apart and sizes RAM by writing and reading back.
 */
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/CpuBoardFPGAs.h"
#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/Thread.h"
#include "platform/hwio.h"

namespace {

// One word holds both values: 0x6001 reads as identifier 0x60 (high byte) and version 0x01 (low
// byte).
constexpr uint32_t kControllerIdentity = cpuboard::kControl + 0x0C;

// Five standard-definition names, then the five high-definition ones.
const char* const kFileNames[] = {
    "qxsynca.rbf", "qxsdhm0a.rbf", "qxsdhm1a.rbf", "qxsdrrb.rbf", "qxsdrata.rbf",
    "qxsynca.rbf", "qxhdhm0a.rbf", "qxhdhm1a.rbf", "qxhdrrb.rbf", "qxhdrata.rbf",
};
// Also the offset from the standard-definition names to the high-definition ones, so both halves
// of the table must keep this length.
constexpr uint16_t kNameCount = 5;

const CFPGACreateEntry kFirstGroup[] = {{createSyncGenFPGA, 0}, {nullptr, 0}};
// A null creator ends each list. The lists for 0x30 and 0x60 differ only in the order of their
// last two entries; each creator keeps its number.
const CFPGACreateEntry kOthers30[] = {
    {createHalfME0FPGA, 1}, {createHalfME1FPGA, 2}, {createRAMInputFPGA, 4}, {createRAMStoreFPGA, 3}, {nullptr, 0}};
const CFPGACreateEntry kOthers60[] = {
    {createHalfME0FPGA, 1}, {createHalfME1FPGA, 2}, {createRAMStoreFPGA, 3}, {createRAMInputFPGA, 4}, {nullptr, 0}};

// The three sets of identifier 0x30 (versions 0 to 2) have one content.
const CFPGAConfigurationSet kSets30[3] = {
    {kFileNames, kNameCount, kFirstGroup, kOthers30},
    {kFileNames, kNameCount, kFirstGroup, kOthers30},
    {kFileNames, kNameCount, kFirstGroup, kOthers30},
};
const CFPGAConfigurationSet kSet60 = {kFileNames, kNameCount, kFirstGroup, kOthers60};

// Null for an unknown pair, such as 0x60 with version 1. The version check also keeps the index
// inside kSets30.
const CFPGAConfigurationSet* configurationSet(uint16_t id, uint8_t version) {
    if (id == 0x30 && version < 3) return &kSets30[version];
    if (id == 0x60 && version == 0) return &kSet60;
    return nullptr;
}

// ---- the image store's loader ----

std::atomic<bool> gImageStoreLoaded{false};
const std::string gImageStoreFile = "qxssa.svf";

// Keeps its own copy of the path and calls only a static load function, so the thread needs no
// board to stay alive while it runs.
class CImageStoreLoader : public CThread {
public:
    explicit CImageStoreLoader(const std::string& path) : CThread("LoadImageStore", -1, 0, 100000), mPath(path) {}
    void run() override {
        std::printf("ImageStore loading started\n");
        const bool ok = CControlProcessorBoard::loadImageStore(mPath);
        std::printf(ok ? "ImageStore OS/application loaded successfully\n" : "ImageStore OS/application load error\n");
        std::fflush(stdout);
    }

private:
    const std::string mPath;
};

// One loader for the program; it lives as long.
std::mutex gLoaderLock;
// The console's load and the loader's must not play the file at once.
std::mutex gLoadLock;
// Guarded by gLoaderLock. It stays set after the thread has finished, so a later start is refused
// until forgetImageStoreLoader succeeds.
CImageStoreLoader* gLoader = nullptr;

}  // namespace

uint32_t interruptRegisterAddress() { return cpuboard::kInterrupt; }

uint32_t clearInterruptRegister() {
    hw::write16(cpuboard::kInterrupt, 0);
    return cpuboard::kInterrupt;
}

uint16_t CCpuBoardSwitchServices::readBootSwitch() const { return hw::read16(cpuboard::kBootSwitches) & 0xFF; }

// Null until installed. The links that made a board's Ethernet object should still be installed
// when that board is destroyed, since the destructor hands the object to whichever links it finds
// then.
std::atomic<CCpuBoardFrameLinks*> CControlProcessorBoard::sLinks{nullptr};

void CControlProcessorBoard::installFrameLinks(CCpuBoardFrameLinks* links) { sLinks.store(links); }

uint16_t CControlProcessorBoard::readControllerId() { return hw::read16(kControllerIdentity) >> 8; }

uint8_t CControlProcessorBoard::readControllerVersion() { return hw::read16(kControllerIdentity) & 0xFF; }

// The identifier comes from the hardware but the version from the table row, with 0 for a null
// row. An unknown pair still yields a board, only without a configuration set; null means the
// allocation failed.
CVirtualBoard* CControlProcessorBoard::create(const CBoardLocation& location, const CBoardTypeInfo* row) {
    CCorvantaNVConfigurationStorage::getInstance();
    if (CVirtualBoard::sFailAllocation) return nullptr;
    auto* board = new (std::nothrow) CControlProcessorBoard(location);
    if (!board) return nullptr;
    const uint16_t id = readControllerId();
    const uint8_t version = row ? row->mVersion : 0;
    board->setBoardTypeInfo(row, configurationSet(id, version));
    return board;
}

CControlProcessorBoard::CControlProcessorBoard(const CBoardLocation& location) : CFrameBoard(location) {
    if (CCpuBoardFrameLinks* links = sLinks.load()) mEthernet = links->createEthernet();
}

CControlProcessorBoard::~CControlProcessorBoard() {
    // The pages point into this board: they go with it.
    CMenuTree& tree = CMenuTree::instance();
    if (mPagesAdded && tree.findSubMenu("CPU") != 0) tree.deleteBranches(0, "CPU");
    if (CCpuBoardFrameLinks* links = sLinks.load())
        links->deleteEthernet(mEthernet);
}

// Standards 0 and 1 use the first five names, any other code the five after them. Null when the
// board has no configuration set.
const char* const* CControlProcessorBoard::getFPGAFileNameTable() const {
    if (!mSet) return nullptr;
    const uint32_t code = getVideoStandard().mStandard;
    return code == 0 || code == 1 ? mSet->mFileNames : mSet->mFileNames + mSet->mNameCount;
}

void CControlProcessorBoard::setVideoStandard(const CReferenceStatus& standard) {
    mVideoStandard = standard;
    CFiHalfMeIO::instance(0)->setVideoStandard(mVideoStandard);
    CFiHalfMeIO::instance(1)->setVideoStandard(mVideoStandard);
    CFiImageStoreInputIO::instance()->applyFormat(mVideoStandard);
}

void CControlProcessorBoard::disableBoardUpdates() {
    CFrameBoard::disableBoardUpdates();
    CXptMapImage::instance().setUpdatesEnabled(false);
}

void CControlProcessorBoard::enableBoardUpdates() {
    CFrameBoard::enableBoardUpdates();
    CXptMapImage::instance().setUpdatesEnabled(true);
}

void CControlProcessorBoard::postInitialization() {
    CChassisInfoServices().latchBootSwitch();
    std::printf("Boot Switch value: 0x%02X\n", CCpuBoardSwitchServices().readBootSwitch());
    CFrameBoard::postInitialization();
    // Keeps the base class's verdict: it is put back at the end, so nothing done in between can
    // change the board's result.
    const bool ok = mOK;
    clearInterruptRegister();
    CXptMapImage::instance().initialise();
    CFiHalfMeIO::instance(0)->reset();
    CFiHalfMeIO::instance(1)->reset();
    if (sImageStoreLoad) startImageStoreLoader();
    CCpuBoardRegisters registers;
    registers.clearStatusIndicator();
    for (uint16_t n = 0; n < registers.getLedCount(); ++n) registers.clearLedBit(static_cast<uint8_t>(n));
    if (CCpuBoardFrameLinks* links = sLinks.load()) {
        links->addConsolePages(*this, CMenuTree::instance());
        // Tells the destructor that the "CPU" branch has to be removed with this board.
        mPagesAdded = true;
    }
    mOK = ok;
}

bool CControlProcessorBoard::sImageStoreLoad = true;

void CControlProcessorBoard::startImageStoreLoader() {
    std::lock_guard<std::mutex> g(gLoaderLock);
    if (gLoader) {
        std::printf("Attempt to start a second Image Store load thread\n");
        return;
    }
    std::string path;
    // Not fatal: the path then holds the bare file name, and the loader still tries it.
    if (!imageStorePath(path))
        std::printf("Could not get fully qualified filename for ImageStore OS/application: %s\n",
                    gImageStoreFile.c_str());
    gLoader = new (std::nothrow) CImageStoreLoader(path);
    if (!gLoader) {
        std::printf("Could not create Image Store load thread\n");
        return;
    }
    std::printf("Image Store load thread started\n");
    gLoader->start();
}

const char* CControlProcessorBoard::imageStoreFileName() { return gImageStoreFile.c_str(); }

bool CControlProcessorBoard::imageStoreLoaded() { return gImageStoreLoaded.load(); }

// Fills the path in either case; false means there was no chassis or it found no full name, and
// the path is the bare file name.
bool CControlProcessorBoard::imageStorePath(std::string& path) const {
    if (mChassis && mChassis->getFPGAFilePath(path, gImageStoreFile)) return true;
    path = gImageStoreFile;
    return false;
}

// Holds the lock for the whole load, so a second caller waits. The flag follows the latest load: a
// failed reload clears an earlier success.
bool CControlProcessorBoard::loadImageStore(const std::string& path) {
    std::lock_guard<std::mutex> g(gLoadLock);
    const bool ok = CFiImageStoreIO::instance()->sendOStoRamStore(path.c_str());
    gImageStoreLoaded.store(ok);
    return ok;
}

// The load plays the whole file on its thread and cannot be cut short: a
// stop waits for it only so long.
bool CControlProcessorBoard::stopImageStoreLoader(DWORD timeoutMs) {
    std::lock_guard<std::mutex> g(gLoaderLock);
    return !gLoader || gLoader->joinOrReport(timeoutMs);
}

// Deletes the loader only once its thread has been joined; after a timeout the object must stay,
// as the thread may still be using it. Success also clears the loaded flag and lets a new loader
// start.
bool CControlProcessorBoard::forgetImageStoreLoader(DWORD timeoutMs) {
    std::lock_guard<std::mutex> g(gLoaderLock);
    if (gLoader) {
        if (!gLoader->joinOrReport(timeoutMs)) return false;
        delete gLoader;
        gLoader = nullptr;
    }
    gImageStoreLoaded.store(false);
    return true;
}

// ---- the memory probe ----

namespace {

// Program data that a probe reads between its write and its read-back, so
// that the bus does not answer the value just driven.
volatile uint8_t gUnrelated = 0x5A;

// Interrupts stay off until the old byte is back, so no handler can see or change the cell while
// it holds a test value. 0x00 and 0xFF test each bit both ways. The previous interrupt state is
// restored, not simply switched on.
bool isRam(uint32_t address) {
    const int flag = EtsSetInterruptFlag(0);
    const uint8_t old = hw::read8(address);
    bool ram = true;
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0xA5}}) {
        hw::write8(address, value);
        (void)gUnrelated;
        if (hw::read8(address) != value) {
            ram = false;
            break;
        }
    }
    hw::write8(address, old);
    EtsSetInterruptFlag(flag);
    return ram;
}

// Both ends are inclusive and nominal is high + 1. The table runs from the largest range down,
// because the first range that proves itself decides the size.
struct ProbeRange {
    uint32_t low, high, nominal;
};
const ProbeRange kProbeRanges[] = {
    {0x20000000, 0x3FFFFFFF, 0x40000000},
    {0x10000000, 0x1FFFFFFF, 0x20000000},
    {0x8000000, 0xFFFFFFF, 0x10000000},
};
constexpr uint32_t kSmallestMemory = 0x8000000;

}  // namespace

// Returns the size found and sets nominal to the full size of its range. With RAM ending at
// 0x17FFFFFF, 0x20000000 fails, 0x10000000 answers and 0x1FFFFFFF does not; the search then
// returns 0x18000000, with nominal 0x20000000.
uint32_t probeMemorySize(uint32_t& nominal) {
    for (const ProbeRange& r : kProbeRanges) {
        if (!isRam(r.low)) continue;
        if (isRam(r.high)) {
            nominal = r.nominal;
            return r.nominal;
        }
        // Binary search for the first address that does not answer, assuming RAM is contiguous
        // from r.low. The address just below lower has answered as RAM, so lower ends as the size.
        uint64_t lower = uint64_t{r.low} + 1, upper = uint64_t{r.high} + 1;
        while (lower < upper) {
            const uint64_t probe = lower + (upper - lower) / 2;
            if (isRam(static_cast<uint32_t>(probe)))
                lower = probe + 1;
            else
                upper = probe;
        }
        // Tests the last good address once more; if it no longer answers, the next smaller range
        // is tried.
        if (!isRam(static_cast<uint32_t>(lower - 1))) continue;
        nominal = r.nominal;
        return static_cast<uint32_t>(lower);
    }
    // No range answered, so the smallest size is assumed without being probed.
    nominal = kSmallestMemory;
    return kSmallestMemory;
}
