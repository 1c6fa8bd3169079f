#include "frame/api/HardwareSupport/FPGA.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "frame/runtime/MenuTree.h"
#include "platform/crt.h"
#include "platform/hwio.h"
#include "platform/win32.h"

namespace {

// The file reader's messages name this file and the line of the check.
constexpr const char* kSourcePath = "frame/api/HardwareSupport/FPGA.cpp";

const char* const kDefaultImageName = "FPGA configuration filename not set";

const char* const kStatusTexts[] = {
    "no error",
    "no attempt",
    "in progress",
    "DONE bit not low after initial RESET",
    "no buffer",
    "file not found",
    "data read error",
    "no data",
    "FPGA STATUS bit went high",
    "FPGA WriteBusy bit timed out",
    "DONE bit is still low",
    "no such member",
};

bool disableCall(CConsoleIO*, intptr_t object) {
    reinterpret_cast<CFPGA*>(object)->disableUpdates(0);
    return true;
}

bool enableCall(CConsoleIO*, intptr_t object) {
    reinterpret_cast<CFPGA*>(object)->enableUpdates(0);
    return true;
}

}  // namespace

// ---- CFPGA ----

CFPGA::CFPGA() : mImageFileName(kDefaultImageName) {}
CFPGA::~CFPGA() = default;

int32_t CFPGA::configureFrom(const std::string& path) {
    setConfigurationFileName(path);
    return configure();
}

bool CFPGA::setAccess(uint32_t address, uint32_t size) {
    if (!checkAlignment(address, size)) return false;
    mAccessSize = size;
    mBaseAddress = address;
    return true;
}

bool CFPGA::checkAlignment(uint32_t address, uint32_t size) {
    switch (size) {
        case 1: return true;
        case 2: return (address & 1) == 0;
        case 4: return (address & 3) == 0;
        default:
            std::printf("CFPGA::checkAlignment: Unsupported alignment (Address:0x%X  size:%d\n", address,
                        static_cast<int>(size));
            return false;
    }
}

const char* CFPGA::statusText(int32_t code) {
    if (code < 0 || code >= static_cast<int32_t>(sizeof kStatusTexts / sizeof kStatusTexts[0])) return "unknown";
    return kStatusTexts[code];
}

void CFPGA::addMenu(uint32_t branch) {
    mMenuBranch = branch;
    mDisableCallback = CMenuCallback(&disableCall, reinterpret_cast<intptr_t>(this));
    mEnableCallback = CMenuCallback(&enableCall, reinterpret_cast<intptr_t>(this));
    CMenuTree::instance().addMenu(branch, CMenuItem("D", "DisableFPGAUpdates", &mDisableCallback));
}

void CFPGA::showEnableItem() {
    if (mUpdatesEnabled != 1 || mMenuBranch == 0) return;
    CMenuTree::instance().changeMenuNodeState(mMenuBranch, "DisableFPGAUpdates",
                                              CMenuItem("D", "EnableFPGAUpdates", &mEnableCallback));
    mUpdatesEnabled = 0;
}

void CFPGA::showDisableItem() {
    if (mUpdatesEnabled != 0 || mMenuBranch == 0) return;
    CMenuTree::instance().changeMenuNodeState(mMenuBranch, "EnableFPGAUpdates",
                                              CMenuItem("D", "DisableFPGAUpdates", &mDisableCallback));
    mUpdatesEnabled = 1;
}

void CFPGA::copyWords(uint16_t* destination, const uint16_t* source, int count) {
    for (int i = 0; i < count; ++i) destination[i] = source[i];
}

// ---- CFPGADevice ----

CFPGADevice::CFPGADevice(const CBoardLocation& location) : mDataPort(location.mBaseAddress) {}
CFPGADevice::CFPGADevice(uint32_t dataPort) : mDataPort(dataPort) {}
CFPGADevice::~CFPGADevice() { releaseImage(); }

void CFPGADevice::unconfigure() {
    mImageSize = 0;
    mStatus = kNoAttempt;
    holdReset();
}

void CFPGADevice::joinGroup(CFPGA* group) {
    if (!group) return;
    mGroup = group;
    mInGroup = 1;
}

void CFPGADevice::leaveGroup() {
    mGroup = nullptr;
    mInGroup = 0;
}

int32_t CFPGADevice::finish(int32_t status) {
    releaseImage();
    mStatus = status;
    deselect();
    return status;
}

int32_t CFPGADevice::configure() {
    mStatus = kInProgress;
    select();
    startConfiguration();
    if (!checkStatusLine()) return finish(kDoneNotLowAfterReset);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    int32_t r = readImage(buffer, size);
    if (r != 0) return finish(r);
    if (size == 0) return finish(kNoData);
    beforeLoad();
    r = loadData(buffer, size);
    if (r == 0) r = checkAfterLoad();
    afterLoad();
    if (r != 0) return finish(r);
    Sleep(5);
    return finish(isDone() ? kNoError : kDoneStillLow);
}

int32_t CFPGADevice::readImage(uint8_t*& buffer, uint32_t& size) {
    int32_t r = getFileSize(size);
    if (r != 0) return r;
    mImageSize = size;
    mImageBuffer = allocate(size);
    if (!mImageBuffer) return kNoBuffer;
    uint32_t count = 0;
    r = readFile(mImageBuffer, size, count);
    if (r == 0) buffer = mImageBuffer;
    return r;
}

void CFPGADevice::releaseImage() {
    if (mImageBuffer) deallocate(mImageBuffer);
    mImageBuffer = nullptr;
}

uint8_t* CFPGADevice::allocate(uint32_t size) { return new (std::nothrow) uint8_t[size]; }
void CFPGADevice::deallocate(uint8_t* buffer) { delete[] buffer; }

int32_t CFPGADevice::getFileSize(uint32_t& size) {
    size = 0;
    std::FILE* f = crt::fopen(getConfigurationFileName().c_str(), "rb");
    if (!f) {
        std::printf("\n%s:%d: fopen() failed, errno = %d\n\n", kSourcePath, __LINE__, errno);
        return kFileNotFound;
    }
    int32_t answer = kNoError;
    long position = -1;
    if (std::fseek(f, 0, SEEK_END) != 0) {
        std::printf("\n%s:%d: fseek() failed\n\n", kSourcePath, __LINE__);
        answer = kNoData;
    } else {
        position = std::ftell(f);
        // An empty file, and a position the stream cannot tell (-1).
        if (position <= 0) {
            std::printf("\n%s:%d: ftell() failed\n\n", kSourcePath, __LINE__);
            answer = kNoData;
        }
    }
    if (std::fclose(f) != 0) std::printf("%s:%d: fclose() failed\n", kSourcePath, __LINE__);
    if (answer == kNoError) size = static_cast<uint32_t>(position);
    return answer;
}

int32_t CFPGADevice::readFile(uint8_t* buffer, uint32_t size, uint32_t& count) {
    count = 0;
    if (!buffer || size == 0) return kNoBuffer;
    std::FILE* f = crt::fopen(getConfigurationFileName().c_str(), "rb");
    if (!f) {
        std::printf("\n%s:%d: fopen() failed 2, errno = %d\n\n", kSourcePath, __LINE__, errno);
        return kFileNotFound;
    }
    size_t read = std::fread(buffer, 1, size, f);
    int32_t answer = kNoError;
    if (read < size) {
        std::printf("\n%s:%d: fread() returned %ld for %ld byte read\n\n", kSourcePath, __LINE__,
                    static_cast<long>(read), static_cast<long>(size));
        answer = kDataReadError;
    }
    if (std::ferror(f)) {
        std::printf("\n%s:%d: fread() failed, errno = %d\n\n", kSourcePath, __LINE__, errno);
        answer = kDataReadError;
    }
    if (std::fclose(f) != 0) std::printf("%s:%d: fclose() failed\n", kSourcePath, __LINE__);
    count = static_cast<uint32_t>(read);
    return answer;
}

int32_t CFPGADevice::writeData(uint32_t port, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return kNoData;
    for (uint32_t i = 0; i < count; ++i) hw::write16(port, bytes[i]);
    return kNoError;
}

// ---- CFPGABusyPortDevice ----

int32_t CFPGABusyPortDevice::writeData(uint32_t port, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return kNoData;
    for (uint32_t i = 0; i < count; ++i) {
        bool busy = isWriteBusy();
        for (int32_t readings = 1; busy && readings < mWritePollLimit; ++readings) busy = isWriteBusy();
        if (busy) return kWriteBusyTimedOut;
        hw::write16(port, bytes[i]);
    }
    return kNoError;
}

// ---- CFPGASelectDevice ----

namespace {
constexpr uint32_t kSelectLow = 0x000, kSelectHigh = 0x002;
constexpr uint32_t kDoneLow = 0x020, kDoneHigh = 0x022;
constexpr uint32_t kResetLow = 0x030, kResetHigh = 0x032;
}  // namespace

CFPGASelectDevice::CFPGASelectDevice(const CBoardLocation& location)
    : CFPGAPortDevice((location.mBaseAddress & kBlockMask) + kDataOffset),
      mConfigurationBlock(location.mBaseAddress & kBlockMask) {}

void CFPGASelectDevice::select() {
    hw::write16(mConfigurationBlock + kSelectLow, mSelectMaskLow);
    hw::write16(mConfigurationBlock + kSelectHigh, mSelectMaskHigh);
}

void CFPGASelectDevice::deselect() {
    hw::write16(mConfigurationBlock + kSelectLow, 0);
    hw::write16(mConfigurationBlock + kSelectHigh, 0);
}

void CFPGASelectDevice::clearResetBits() {
    hw::write16(mConfigurationBlock + kResetLow,
                static_cast<uint16_t>(hw::read16(mConfigurationBlock + kResetLow) & ~mSelectMaskLow));
    hw::write16(mConfigurationBlock + kResetHigh,
                static_cast<uint16_t>(hw::read16(mConfigurationBlock + kResetHigh) & ~mSelectMaskHigh));
}

void CFPGASelectDevice::setResetBits() {
    hw::write16(mConfigurationBlock + kResetLow,
                static_cast<uint16_t>(hw::read16(mConfigurationBlock + kResetLow) | mSelectMaskLow));
    hw::write16(mConfigurationBlock + kResetHigh,
                static_cast<uint16_t>(hw::read16(mConfigurationBlock + kResetHigh) | mSelectMaskHigh));
}

void CFPGASelectDevice::holdReset() {
    clearResetBits();
    Sleep(2);
}

bool CFPGASelectDevice::startConfiguration() {
    clearResetBits();
    Sleep(2);
    setResetBits();
    Sleep(2);
    return true;
}

bool CFPGASelectDevice::allMaskBitsDone() const {
    uint16_t low = hw::read16(mConfigurationBlock + kDoneLow);
    uint16_t high = hw::read16(mConfigurationBlock + kDoneHigh);
    return (low & mSelectMaskLow) == mSelectMaskLow && (high & mSelectMaskHigh) == mSelectMaskHigh;
}

bool CFPGASelectDevice::checkStatusLine() { return !allMaskBitsDone(); }
bool CFPGASelectDevice::isDone() { return allMaskBitsDone(); }

void CFPGASelectDevice::addSelectBits(uint32_t bits) {
    mSelectMaskLow = static_cast<uint16_t>(mSelectMaskLow | (bits & 0xFFFF));
    mSelectMaskHigh = static_cast<uint16_t>(mSelectMaskHigh | ((bits >> 16) & 0xFF));
}
