// The chassis: its boards, their monitoring and the control-processor start.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "hal/ReferenceStatus.h"

class CVirtualBoard;

class CVirtualChassis {
public:
    virtual ~CVirtualChassis() = default;
    // Under the chassis lock: every board's monitoring, then the chassis'.
    void monitorBoards();
    // Under the chassis lock: keeps a copy and hands it to every board.
    void setReferenceStatus(const CReferenceStatus* status);
    CReferenceStatus getReferenceStatus() const;
    int monitorPasses() const { return mMonitorPasses; }
    // The PCI-to-video-bus base address (0 until the PCI set-up gives it).
    void setVideoBusBaseAddress(uint32_t address) { mVideoBusBase = address; }
    uint32_t getVideoBusBaseAddress() const { return mVideoBusBase; }

protected:
    virtual void monitorChassis() {}
    mutable std::recursive_mutex mLock;
    std::vector<CVirtualBoard*> mBoards;
    CReferenceStatus mReference;
    int mMonitorPasses = 0;
    uint32_t mVideoBusBase = 0;
};

class CCorvantaChassis : public CVirtualChassis {
public:
    // The chassis object, or null.
    static CCorvantaChassis* createInstance();
    // PCI set-up, board detection and FPGA loading; true on success.
    bool startControlProcessor();
    // Finds the PCI bridge to the boards, gives it windows clear of the
    // other devices' and places its video-bus and RAMREC-bus windows; false
    // without a PCI BIOS or a bridge, or when the video-bus window does not
    // hold its address.
    bool initPCIDevices();

    static constexpr uint32_t kVideoBusBase = 0xA0800000;
    static constexpr uint32_t kRamrecBusBase = 0xC0000000;

    // Test hooks.
    static bool sFailCreate;
    static bool sFailControlProcessor;

private:
    CCorvantaChassis();
};
