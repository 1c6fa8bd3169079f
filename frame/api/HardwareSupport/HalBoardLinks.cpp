#include "frame/api/HardwareSupport/HalBoardLinks.h"

#include <mutex>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "hal/MainHal.h"
#include "platform/hwio.h"

namespace {

constexpr uint8_t kCsrClearInterrupt = 0x08;

class CBoardLinks : public IHalBoardLinks, public IInterruptBridge {
public:
    // ---- the HAL's ----
    uint32_t interruptRegisterBlock() override { return cpuboard::kInterrupt; }
    void writeStatusIndicator(uint16_t value) override { hw::write16(cpuboard::kStatusIndicator, value); }
    bool dmaCompletion(void (*&routine)(), int& source) override {
        CDMAControl* control = CFPGA_IOServices::getDMAControl();
        if (!control) return false;
        routine = control->getInterruptRoutine();
        source = control->getInterruptSource();
        return true;
    }
    bool setTransferCallback(void (*callback)(void*), void* context) override {
        CFPGA_IOServices::setTransferCallback(callback, context);
        return true;
    }
    // One table, made on the first question, answers every caller.
    bool isFieldOne() override {
        std::lock_guard<std::mutex> g(mTableLock);
        static CVideoStandardTable table;
        return table.isFieldOne();
    }

    bool bootSwitchFcnSelected(int selector) override { return CChassisInfoServices().bootSwitchFcnSelected(selector); }

    // ---- the bridge's: nothing reaches it before the PCI set-up found it ----
    void setUp() override { ready(); }
    uint32_t readInterruptControl() override { return ready() ? mBridge.readInterruptControl() : 0; }
    void setInterruptControlBits(uint32_t bits) override {
        if (ready()) mBridge.setInterruptControlBits(bits);
    }
    void clearInterruptControlBits(uint32_t bits) override {
        if (ready()) mBridge.clearInterruptControlBits(bits);
    }
    void enableChannelInterrupt(int channel, bool on) override {
        if (ready()) mBridge.enableDoneInterrupt(channel, on);
    }
    void clearChannelInterrupt(int channel) override {
        if (ready()) mBridge.setCommandStatusBits(channel, kCsrClearInterrupt);
    }

private:
    bool ready() { return mBridge.DMAHWControlSetup(); }
    CPLX9056DMAHWControl mBridge;
    std::mutex mTableLock;
};

}  // namespace

void installHalBoardLinks() {
    static CBoardLinks* links = new CBoardLinks();  // lives for the program
    CMainHal::setBoardLinks(links);
    CInterruptCtrl::setBridge(links);
}
