#include "frame/api/HardwareSupport/Chassis.h"

#include <cstdio>
#include <memory>
#include <new>

#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/PCIDevice.h"
#include "hal/MainHal.h"
#include "platform/hwio.h"
#include "platform/pci.h"

#include "frame/runtime/MenuTree.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"

bool CCorvantaChassis::sFailCreate = false;
bool CCorvantaChassis::sFailControlProcessor = false;

void CVirtualChassis::monitorBoards() {
    std::lock_guard<std::recursive_mutex> g(mLock);
    ++mMonitorPasses;
    monitorChassis();
}

void CVirtualChassis::setReferenceStatus(const CReferenceStatus* status) {
    if (!status) return;
    std::lock_guard<std::recursive_mutex> g(mLock);
    mReference = *status;
}

CReferenceStatus CVirtualChassis::getReferenceStatus() const {
    std::lock_guard<std::recursive_mutex> g(mLock);
    return mReference;
}

namespace {
void transferFieldImages(uint32_t phase) { CFPGA_IOServices::transferImages(phase); }
}  // namespace

// The image-transfer DMA is installed before any transfer image exists,
// since every image's descriptors take their blocks from it. It lives for
// the program: a later chassis of the same program keeps the first one.
CCorvantaChassis::CCorvantaChassis() {
    if (!CFPGA_IOServices::getDMAControl()) {
        auto* control = new (std::nothrow) CPLX9056DMAControl(0);
        if (!control || !CFPGA_IOServices::setDMAControl(control)) {
            delete control;
            std::printf("Could not set Image Transfer DMA control interface object\n");
        }
    }
    if (CFPGA_IOServices::getDMAControl() && !CFPGA_IOServices::setDMAEnable(kAfterVerticalBlanking, true))
        std::printf("Image Transfer DMA not enabled\n");
    CMainHal::setImageTransfer(&transferFieldImages);
    // The frame's Debug items go into this submenu.
    CMenuTree::instance().addSubMenu(0, "", "Debug");
}

CCorvantaChassis* CCorvantaChassis::createInstance() {
    if (sFailCreate) return nullptr;
    return new (std::nothrow) CCorvantaChassis();
}

// The control-processor board is the only board of the simulated frame:
// there is nothing else to find or load yet.
bool CCorvantaChassis::startControlProcessor() {
    if (sFailControlProcessor) return false;
    if (!initPCIDevices()) {
        std::printf("CCorvantaChassis::startControlProcessor(): Could not initialize PCI\n");
        return false;
    }
    CControlProcessorBoard::instance().start(CMenuTree::instance());
    return true;
}

bool CCorvantaChassis::initPCIDevices() {
    ETS_PCI_INFO info{};
    int init = EtsPCIInit(&info);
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
    scanUsedMemoryRanges(used);
    std::unique_ptr<CPCIDevice> bridge(findDevice(CPLX9056DMAHWControl::kDevice, CPLX9056DMAHWControl::kVendor, 0));
    if (!bridge) {
        std::printf("CCorvantaChassis::initPCIDevices: PLX Device not found\n");
        return false;
    }
    bool result = true;
    bridge->assignMemoryWindows(used);
    int irq = 0;
    if (bridge->getIRQ(irq) == 0) bridge->setIRQ(irq);
    if (bridge->writeBAR(2, kVideoBusBase) != 0) {
        std::printf("CCorvantaChassis::initPCIDevices: ERROR: failed setting PLX base address for VID bus\n");
    } else {
        uint32_t bar2 = 0;
        if (bridge->readBAR(2, bar2) != 0) std::printf("CCorvantaChassis::initPCIDevices: Could not get PLX BAR 2\n");
        if (bar2 == kVideoBusBase) {
            if (bridge->writeBAR(3, kRamrecBusBase) != 0)
                std::printf("CCorvantaChassis::initPCIDevices: ERROR: failed setting PLX base address for RAMREC bus\n");
            if (bridge->enableMemoryDecoder() != 0) {
                std::printf("CCorvantaChassis::initPCIDevices: ERROR: failed enabling PLX memory decoder\n");
            } else {
                uint32_t bar0 = 0;
                if (bridge->readBAR(0, bar0) != 0) {
                    std::printf("CCorvantaChassis::initPCIDevices: ERROR: Could not get PLX BAR 0 to enable interrupts\n");
                } else {
                    uint32_t intcsr = (bar0 & ~0xFu) + CPLX9056DMAHWControl::kIntcsr;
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
    if (bridge->readBAR(2, bar2) != 0 || bar2 == 0) {
        std::printf("CCorvantaChassis::initPCIDevices: PCI to VID Base Address is NULL");
    } else {
        setVideoBusBaseAddress(bar2);
    }
    return result;
}
