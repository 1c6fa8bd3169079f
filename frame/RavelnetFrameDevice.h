// The frame's Ravelnet device (index 0): who the frame is, and the changes
// and commands the configuration tool sends it.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/Ravelnet.h"
#include "frame/SoftwareUpdate.h"

class ResourceMgr;

// Sets the frame name in the system configuration through the application
// and, when that succeeded, as the chassis's system name; the IOC result of
// the set.
uint32_t setFrameName(ResourceMgr& mgr, const char* name);

class CRavelnetFrameDevice : public CRavelnetDevice {
public:
    explicit CRavelnetFrameDevice(uint32_t index);

    void refresh() override;
    // The frame reset of the chassis: the frame restarts.
    void reset() override;
    void sleep(uint32_t milliseconds) override;
    // Stored for network 0; they take effect at the next start.
    void setIPAddress(uint32_t address) override;
    void setSubnetMask(uint32_t mask) override;
    void setGateway(uint32_t gateway) override;
    void setText13(const char*) override {}
    void setAssetTag(const char* text) override;
    void setLocation(const char* text) override;
    void identify(uint32_t duration) override;
    // A frame-name set to the system configuration, through the application.
    void setSystemName(const char* name) override;
    // Event 600 to the root, then waits (bounded) for the NV-drained flag.
    void drainNV() override;
    // Records the request as the current update (the argument is not used).
    void loadSoftware(uint32_t senderAddress, const char* fileName, uint32_t argument) override;
    // 0 without a current update; otherwise its progress, and a complete
    // update is released.
    int softwareStatus() override;
    const SoftwareUpdate* getCurrentUpdate() const { return mUpdate.get(); }
    const char* getIPAddressText() override;
    const char* getSubnetMaskText() override;
    const char* getGatewayText() override;
    const char* getValue63Text() override { return "0.0.0.0"; }
    const char* getValue64Text() override { return "0.0.0.0"; }
    const char* getText13() override { return ""; }
    const char* getSystemName() override;
    const char* getUpdateFolder() override;
    const char* getDeviceType() override { return "Solvane Frame"; }
    const char* getSoftwareVersion() override;
    const char* getBuildDate() override { return "Dec  4 2009"; }
    const char* getText30() override { return ""; }
    const char* getText29() override { return ""; }
    const char* getText28() override { return ""; }
    const char* getAssetTag() override;
    const char* getLocation() override;
    uint32_t getDeviceTypeCode() override { return 761024800u; }
    uint16_t getValue50() override { return 7; }

    // What sleep and the drain wait call (tests pass their own; null: the
    // real wait).
    typedef void (*SleepFunction)(uint32_t milliseconds);
    static void setSleepFunction(SleepFunction f);

private:
    enum eText { kIPText, kMaskText, kGatewayText, kSystemName, kUpdateFolder, kVersion, kAssetTag, kLocation,
                 kNumTexts = 15 };
    bool mMacPrinted = false;
    std::unique_ptr<SoftwareUpdate> mUpdate;
    char mTexts[kNumTexts][ravelnet::kTextSize] = {};
};

// The device maker of the frame program (setRavelnetDeviceMaker).
CRavelnetDevice* makeRavelnetFrameDevice(uint32_t index);
