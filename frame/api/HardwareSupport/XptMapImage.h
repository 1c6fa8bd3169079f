// The CPU board's crosspoint map: 144 16-bit entries at 0xA08A2000 kept in
// the "XptImage" transfer image (service 4), a shadow table beside it, and
// the block's status register, whose bits 4 to 7 carry the board's
// temperature code. Unmapped (base 0) until its first initialise.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"

class CXptMapImage : public CRegisterWindow {
public:
    static constexpr uint32_t kAddress = 0xA08A2000;
    static constexpr uint32_t kEntries = 144;
    static constexpr uint16_t kImageSize = 2 * kEntries;
    static constexpr uint32_t kStatusOffset = 0x516;
    static constexpr uint16_t kClearedEntry = 132;
    static constexpr uint16_t kClearedStatus = 7;
    static constexpr int kService = 4;

    static CXptMapImage& instance();
    // The chassis's registration of the image at start-up.
    static void createXptImage();

    // Maps the image on the first call; clears the map and turns its
    // transfer on. True.
    bool initialise();
    // Test hook, as at a restart: unmapped, updates off, the shadow cleared.
    // The window stays (the image lives for the program).
    void forgetMapping();
    void setUpdatesEnabled(bool enabled);
    void clearMap();
    // 0 while unmapped.
    uint8_t getTemperatureCode() const;
    uint32_t getBaseAddress() const override { return mMappedBase.load(); }

    bool updatesEnabled() const { return mUpdatesEnabled.load(); }
    uint16_t shadowEntry(uint32_t n) const { return n < kEntries ? mShadow[n] : 0; }
    uint8_t* window() const { return mWindow; }

private:
    CXptMapImage() = default;

    std::atomic<bool> mUpdatesEnabled{false};
    CFPGA_IOServices mHandle;
    std::string mName = "XptImage";
    uint8_t* mWindow = nullptr;
    uint16_t mWindowSize = 0;
    std::atomic<uint32_t> mMappedBase{0};
    uint32_t mRegisterBase = 0;
    uint32_t mDestination = 0;
    uint16_t mShadow[kEntries] = {};
};
