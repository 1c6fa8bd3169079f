// The CPU board's own FPGAs: the image store's RAM store and input, the two
// half-M/E FPGAs and the sync generator. All load through the CPU board's
// FPGA port: a select register (0xA08A0000), a status register (0xA08A0020)
// and an nCONFIG register (0xA08A0030) with one bit per FPGA, and the data
// port 0xA08A0100. Each is made by its create function for the controller
// board's FPGA configuration sets.
#pragma once

#include <cstdint>

#include "frame/api/HardwareSupport/FPGA.h"

namespace cpuboard {
constexpr uint32_t kFpgaSelect = 0xA08A0000;
constexpr uint32_t kFpgaStatus = 0xA08A0020;
constexpr uint32_t kFpgaConfigControl = 0xA08A0030;
constexpr uint32_t kFpgaData = 0xA08A0100;
}  // namespace cpuboard

// The create functions, from the board's location {base address, slot}.
CFPGA* createRAMStoreFPGA(const CBoardLocation* location);
CFPGA* createRAMInputFPGA(const CBoardLocation* location);
CFPGA* createHalfME0FPGA(const CBoardLocation* location);
CFPGA* createHalfME1FPGA(const CBoardLocation* location);
CFPGA* createSyncGenFPGA(const CBoardLocation* location);

// The common part of the port's FPGAs: select value and status bit.
template <class Base>
class CCpuPortFPGA : public Base {
public:
    CCpuPortFPGA(uint16_t selectValue, uint16_t bit) : Base(cpuboard::kFpgaData), mSelect(selectValue), mBit(bit) {}

    void select() override;
    void deselect() override;
    void holdReset() override;
    bool startConfiguration() override;
    bool checkStatusLine() override { return !statusBit(); }
    bool checkSecondStatus() override { return statusBit(); }
    bool isDone() override { return statusBit(); }

protected:
    bool statusBit() const;
    void setConfigBit(bool on);

    uint16_t mSelect;
    uint16_t mBit;
};

class CRAMStoreFPGA : public CCpuPortFPGA<CFPGAPortDevice> {
public:
    CRAMStoreFPGA();
    void setDefaults() override;
    bool initialize() override;
    void disableUpdates(intptr_t) override;
    void enableUpdates(intptr_t) override;
    void setVideoStandard(const CReferenceStatus& record) override;

private:
    uint32_t mCode = 0;
};

class CRAMInputFPGA : public CCpuPortFPGA<CFPGAPortDevice> {
public:
    CRAMInputFPGA();
    void setDefaults() override;
    bool initialize() override;
    void disableUpdates(intptr_t) override;
    void enableUpdates(intptr_t) override;
    void setVideoStandard(const CReferenceStatus& record) override;

private:
    uint32_t mCode = 0;
};

class CHalfMEFPGA : public CCpuPortFPGA<CFPGAPortDevice> {
public:
    void setDefaults() override;
    bool initialize() override;
    void disableUpdates(intptr_t) override;
    void enableUpdates(intptr_t) override;
    void setVideoStandard(const CReferenceStatus& record) override;
    int getIndex() const { return mIndex; }

protected:
    explicit CHalfMEFPGA(int index);

private:
    int mIndex;
    uint32_t mCode = 2;
};

class CHalfME0FPGA : public CHalfMEFPGA {
public:
    CHalfME0FPGA() : CHalfMEFPGA(0) {}
};

class CHalfME1FPGA : public CHalfMEFPGA {
public:
    CHalfME1FPGA() : CHalfMEFPGA(1) {}
};

class CSyncGenFPGA : public CCpuPortFPGA<CFPGABusyPortDevice> {
public:
    CSyncGenFPGA();
    // The genlock registers for the stored video format.
    void setDefaults() override;
    bool initialize() override { return true; }
    void setVideoStandard(const CReferenceStatus& record) override { mRecord = record; }
    bool isWriteBusy() override;
    bool checkSecondStatus() override { return true; }
    const CReferenceStatus& getRecord() const { return mRecord; }

private:
    CReferenceStatus mRecord;
};
