/*
 * Keeps the map in three places, the registers, the transfer image's window and the shadow array,
 * and clears all three together. The mapped base doubles as the "mapped" flag: while it is 0,
 * clearMap and setUpdatesEnabled return without effect.
 */
#include "frame/api/HardwareSupport/XptMapImage.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/hwio.h"

CXptMapImage& CXptMapImage::instance() {
    static CXptMapImage* image = new CXptMapImage();  // lives for the program
    return *image;
}

void CXptMapImage::createXptImage() {
    CFPGA_IOServices::createTransferImage("XptImage", kImageSize, 0, kAfterVerticalBlanking);
    CFPGA_IOServices::bindTransferImageToService("XptImage", kService, 0, kImageSize, 0, 0);
}

void CXptMapImage::forgetMapping() {
    mMappedBase.store(0);
    mUpdatesEnabled.store(false);
    std::fill(std::begin(mShadow), std::end(mShadow), uint16_t{0});
}

bool CXptMapImage::initialise() {
    if (!mMappedBase.load()) {
        mRegisterBase = kAddress;
        mDestination = kAddress;
        mName = "XptImage";
        mHandle.openImagePtr(kService, 0, mWindow, mWindowSize);
        // Stored only after the register base, destination and window are set, and before clearMap
        // and setUpdatesEnabled, which would otherwise return at once.
        mMappedBase.store(kAddress);
    }
    clearMap();
    setUpdatesEnabled(true);
    return true;
}

void CXptMapImage::clearMap() {
    if (!mMappedBase.load()) return;
    hw::write16(mRegisterBase + kStatusOffset, kClearedStatus);
    for (uint32_t n = 0; n < kEntries; ++n) {
        mShadow[n] = kClearedEntry;
        // The window may be absent or shorter than the map; entry n fills bytes 2n and 2n + 1.
        if (mWindow && 2 * n + 2 <= mWindowSize) std::memcpy(mWindow + 2 * n, &kClearedEntry, 2);
        hw::write16(mRegisterBase + 2 * n, kClearedEntry);
    }
}

void CXptMapImage::setUpdatesEnabled(bool enabled) {
    if (!mMappedBase.load()) return;
    mUpdatesEnabled.store(enabled);
    CFPGA_IOServices::setTransferImageAttributes(mName, mDestination, enabled);
}

uint8_t CXptMapImage::getTemperatureCode() const {
    if (!mMappedBase.load()) return 0;
    // A status of 0x1A7 is masked to 0xA7 and gives 0xA.
    return static_cast<uint8_t>((hw::read16(mRegisterBase + kStatusOffset) & 0xFF) >> 4);
}
