// The frame's Ravelnet device (index 0): who the frame is, and the changes
// and commands the configuration tool sends it.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/RavelnetChassisDevice.h"
#include "frame/SoftwareUpdate.h"

class ResourceMgr;

// Sets the frame name in the system configuration through the application
// and, when that succeeded, as the chassis's system name; the IOC result of
// the set.
uint32_t setFrameName(ResourceMgr& mgr, const char* name);

class CRavelnetFrameDevice : public CRavelnetChassisDevice {
public:
    explicit CRavelnetFrameDevice(uint32_t index);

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
    const char* getSystemName() override;
    const char* getUpdateFolder() override;
    const char* getSoftwareVersion() override;
    const char* getBuildDate() override { return "Dec  4 2009"; }

private:
    enum eText { kSystemName, kUpdateFolder, kVersion, kNumTexts };
    std::unique_ptr<SoftwareUpdate> mUpdate;
    char mTexts[kNumTexts][ravelnet::kTextSize] = {};
};

// The device maker of the frame program (setRavelnetDeviceMaker).
CRavelnetDevice* makeRavelnetFrameDevice(uint32_t index);
