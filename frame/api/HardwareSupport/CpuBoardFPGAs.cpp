/*
 * Drives the FPGA configuration port of the CPU board and builds the five devices that load
 * through it. The port template does the shared register work: selecting a device, pulsing its
 * configuration bit and reading its status bit. The RAM store, RAM input and half-M/E devices pass
 * defaults, transfer switching and video standard on to IO objects that live for the whole
 * program, while the sync generator goes to the video reference registers. A create function gives
 * the IO object its register base before it returns the device, because much of what those objects
 * do is skipped while the base is zero.
 */
#include "frame/api/HardwareSupport/CpuBoardFPGAs.h"

#include <new>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/VideoReferenceRegisters.h"
#include "platform/hwio.h"
#include "platform/win32.h"

// ---- the port ----

template <class Base>
void CCpuPortFPGA<Base>::select() {
    // The whole register is written, so selecting one device replaces an earlier selection.
    hw::write16(cpuboard::kFpgaSelect, mSelect);
}

template <class Base>
void CCpuPortFPGA<Base>::deselect() {
    hw::write16(cpuboard::kFpgaSelect, 0);
}

template <class Base>
bool CCpuPortFPGA<Base>::statusBit() const {
    return (hw::read16(cpuboard::kFpgaStatus) & (1u << mBit)) != 0;
}

template <class Base>
void CCpuPortFPGA<Base>::setConfigBit(bool on) {
    // The register has one bit per FPGA, so the others must keep their value: bit 4 gives the mask
    // 0x10, and clearing it turns 0x1F into 0x0F. Read and write are separate steps, so calls for
    // two devices must not overlap.
    const uint16_t mask = static_cast<uint16_t>(1u << mBit);
    const uint16_t value = hw::read16(cpuboard::kFpgaConfigControl);
    hw::write16(cpuboard::kFpgaConfigControl, static_cast<uint16_t>(on ? value | mask : value & ~mask));
}

// Leaves the configuration bit low on return; startConfiguration is what raises it again.
template <class Base>
void CCpuPortFPGA<Base>::holdReset() {
    setConfigBit(false);
    Sleep(2);
}

// Sends a low pulse and then waits once more before the status is looked at. True says only that
// the pulse was sent; whether the device answered shows in the status bit.
template <class Base>
bool CCpuPortFPGA<Base>::startConfiguration() {
    setConfigBit(false);
    Sleep(2);
    setConfigBit(true);
    Sleep(2);
    return true;
}

// The member bodies are in this source file, so both bases in use are instantiated here for the
// linker to find.
template class CCpuPortFPGA<CFPGAPortDevice>;
template class CCpuPortFPGA<CFPGABusyPortDevice>;

// ---- the devices ----

CRAMStoreFPGA::CRAMStoreFPGA() : CCpuPortFPGA(0x04, 2) {}

void CRAMStoreFPGA::setDefaults() { CFiImageStoreIO::instance()->clearHeader(); }

bool CRAMStoreFPGA::initialize() {
    enableUpdates(0);
    return true;
}

void CRAMStoreFPGA::disableUpdates(intptr_t) {
    CFiImageStoreIO::instance()->enableTransfer(false);
    showEnableItem();
}

void CRAMStoreFPGA::enableUpdates(intptr_t) {
    CFiImageStoreIO::instance()->enableTransfer(true);
    showDisableItem();
}

void CRAMStoreFPGA::setVideoStandard(const CReferenceStatus& record) {
    mCode = record.mStandard;
    CFiImageStoreIO::instance()->checkFormat(record);
}

CRAMInputFPGA::CRAMInputFPGA() : CCpuPortFPGA(0x10, 4) {}

void CRAMInputFPGA::setDefaults() { CFiImageStoreInputIO::instance()->setDefaults(mCode); }

bool CRAMInputFPGA::initialize() {
    enableUpdates(0);
    return true;
}

void CRAMInputFPGA::disableUpdates(intptr_t) {
    CFiImageStoreInputIO::instance()->enableTransfer(false);
    showEnableItem();
}

void CRAMInputFPGA::enableUpdates(intptr_t) {
    CFiImageStoreInputIO::instance()->enableTransfer(true);
    showDisableItem();
}

void CRAMInputFPGA::setVideoStandard(const CReferenceStatus& record) {
    mCode = record.mStandard;
    CFiImageStoreInputIO::instance()->applyFormat(record);
}

CHalfMEFPGA::CHalfMEFPGA(int index) : CCpuPortFPGA(index == 1 ? 0x02 : 0x01, index == 1 ? 1 : 0), mIndex(index) {}

void CHalfMEFPGA::setDefaults() { CFiHalfMeIO::instance(mIndex)->setDefaults(); }

bool CHalfMEFPGA::initialize() {
    // Comes before the transfer starts and forgets the stored standard, so the next
    // setVideoStandard counts as a change; on the second FPGA that also loads the test pattern.
    CFiHalfMeIO::instance(mIndex)->requestTestPattern();
    enableUpdates(0);
    return true;
}

void CHalfMEFPGA::disableUpdates(intptr_t) {
    CFiHalfMeIO::instance(mIndex)->enableTransfer(false);
    showEnableItem();
}

void CHalfMEFPGA::enableUpdates(intptr_t) {
    CFiHalfMeIO::instance(mIndex)->enableTransfer(true);
    showDisableItem();
}

void CHalfMEFPGA::setVideoStandard(const CReferenceStatus& record) {
    mCode = record.mStandard;
    CFiHalfMeIO::instance(mIndex)->setVideoStandard(record);
}

CSyncGenFPGA::CSyncGenFPGA() : CCpuPortFPGA(0x08, 3) {}

void CSyncGenFPGA::setDefaults() { CVideoReferenceRegisters().programStoredFormat(); }

// Bit 7 low means busy: 0x7F reads as busy, 0x80 as ready.
bool CSyncGenFPGA::isWriteBusy() { return (hw::read16(cpuboard::kFpgaData) & 0x80) == 0; }

// ---- the create functions ----

namespace {

struct DeviceRow {
    uint32_t offset;  // of the register base from the board's base
    const char* name;
};
const DeviceRow kRAMStoreRow = {0x20000000, "RAMStore"};
const DeviceRow kRAMInputRow = {0xA3000, "RAMInput"};
const DeviceRow kHalfME0Row = {0xC0000, "HalfME0"};
const DeviceRow kHalfME1Row = {0xD0000, "HalfME1"};
const DeviceRow kSyncGenRow = {0xA1000, "SyncGen"};

// Returns null for a missing location or a failed allocation, and then the IO object is left
// untouched. The register base is the board's base plus the row's offset, so a base of 0x08000000
// puts RAMInput at 0x080A3000.
template <class Device, class Bind>
CFPGA* makeDevice(const CBoardLocation* location, const DeviceRow& row, Bind bind) {
    if (!location) return nullptr;
    auto* device = new (std::nothrow) Device();
    if (!device) return nullptr;
    const uint32_t base = location->mBaseAddress + row.offset;
    bind(base);
    device->setAccess(base, 2);
    device->setName(row.name);
    return device;
}

}  // namespace

CFPGA* createRAMStoreFPGA(const CBoardLocation* location) {
    return makeDevice<CRAMStoreFPGA>(location, kRAMStoreRow, [](uint32_t b) { CFiImageStoreIO::instance()->init(b); });
}

CFPGA* createRAMInputFPGA(const CBoardLocation* location) {
    return makeDevice<CRAMInputFPGA>(location, kRAMInputRow,
                                     [](uint32_t b) { CFiImageStoreInputIO::instance()->init(b); });
}

CFPGA* createHalfME0FPGA(const CBoardLocation* location) {
    return makeDevice<CHalfME0FPGA>(location, kHalfME0Row, [](uint32_t b) { CFiHalfMeIO::instance(0)->init(b); });
}

CFPGA* createHalfME1FPGA(const CBoardLocation* location) {
    return makeDevice<CHalfME1FPGA>(location, kHalfME1Row, [](uint32_t b) { CFiHalfMeIO::instance(1)->init(b); });
}

// The sync generator has no IO object: its registers are the genlock
// blocks.
CFPGA* createSyncGenFPGA(const CBoardLocation* location) {
    return makeDevice<CSyncGenFPGA>(location, kSyncGenRow, [](uint32_t) {});
}
