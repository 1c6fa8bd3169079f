/*
 * Connects the HAL and its interrupt controller to the board classes. One CBoardLinks object
 * serves both sides: the HAL asks it for the interrupt block, DMA completion and field, and
 * CInterruptCtrl uses it as the bridge to the DMA chip's interrupt registers. Small adapter
 * classes wrap the GPI, LED and switch code, and a factory makes them on request.
 * installHalBoardLinks registers all of this and has to run before the HAL can reach the boards
 * through it.
 */
#include "frame/api/HardwareSupport/HalBoardLinks.h"

#include <memory>
#include <mutex>
#include <new>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/GpiServices.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "hal/MainHal.h"
#include "platform/hwio.h"

namespace {

constexpr uint8_t kCsrClearInterrupt = 0x08;

class CBoardLinks : public IHalBoardLinks, public IInterruptBridge {
public:
    // ---- the HAL's ----
    uint32_t interruptRegisterBlock() override { return cpuboard::kInterrupt; }
    // Without a DMA control it returns false and leaves routine and source as they were, so the
    // caller must test the result before using them.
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
        // The table is shared by all callers, so the lock covers both its construction and the
        // query.
        std::lock_guard<std::mutex> g(mTableLock);
        static CVideoStandardTable table;
        return table.isFieldOne();
    }

    bool bootSwitchFcnSelected(int selector) override { return CChassisInfoServices().bootSwitchFcnSelected(selector); }

    // ---- the bridge's: nothing reaches it before the PCI set-up found it ----
    void setUp() override { ready(); }
    // A 0 can mean either that no bit is set or that the bridge is not ready; the caller cannot
    // tell them apart.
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
        // The channel's interrupt is cleared by setting a bit in its command/status register, not
        // by clearing one.
        if (ready()) mBridge.setCommandStatusBits(channel, kCsrClearInterrupt);
    }

private:
    // Asked before every register access below setUp: while it is false, writes are dropped and
    // reads give 0.
    bool ready() { return mBridge.DMAHWControlSetup(); }
    CPLX9056DMAHWControl mBridge;
    std::mutex mTableLock;
};

// ---- the services each HAL makes ----

class CHalGpiOut : public IHalGpiOutServices {
public:
    void setOutput(int number) override { mOutputs.setOutput(number); }
    void clearOutput(int number) override { mOutputs.clearOutput(number); }
    void clearAllOutputs() override { mOutputs.clearAllOutputs(); }

private:
    CGpiOutputServices mOutputs;
};

class CHalGpiIn : public IHalGpiInServices {
public:
    // The word passes through uninverted, so a 0 bit still means a closed contact.
    uint32_t readInputs() override { return readGpiInputs(); }
};

// Keeps no state: each call goes through a temporary register object, so separate instances have
// no copies that could disagree.
class CHalLeds : public IHalLedServices {
public:
    uint16_t getLedCount() const override { return CCpuBoardRegisters().getLedCount(); }
    void setLed(uint8_t n) override { CCpuBoardRegisters().setLedBit(n); }
    void clearLed(uint8_t n) override { CCpuBoardRegisters().clearLedBit(n); }
    void setStatusIndicator(bool on) override {
        if (on)
            CCpuBoardRegisters().setStatusIndicator();
        else
            CCpuBoardRegisters().clearStatusIndicator();
    }
};

class CHalSwitches : public IHalSwitchServices {
public:
    uint16_t readSwitches() override { return CCpuBoardSwitchServices().readBootSwitch(); }
};

class CHalServices : public IHalServiceFactory {
public:
    std::unique_ptr<IHalGpiOutServices> createGpiOutServices() override {
        // If the allocation fails the caller gets an empty pointer instead of an exception, here
        // and in the other create methods, so the result needs a null test.
        return std::unique_ptr<IHalGpiOutServices>(new (std::nothrow) CHalGpiOut());
    }
    std::unique_ptr<IHalGpiInServices> createGpiInServices() override {
        return std::unique_ptr<IHalGpiInServices>(new (std::nothrow) CHalGpiIn());
    }
    std::unique_ptr<IHalLedServices> createLedServices() override {
        return std::unique_ptr<IHalLedServices>(new (std::nothrow) CHalLeds());
    }
    std::unique_ptr<IHalSwitchServices> createSwitchServices() override {
        return std::unique_ptr<IHalSwitchServices>(new (std::nothrow) CHalSwitches());
    }
};

}  // namespace

void installHalBoardLinks() {
    // Held by pointer and never deleted, so no destructor runs at exit while the HAL or the
    // interrupt controller still holds the address.
    static CBoardLinks* links = new CBoardLinks();  // lives for the program
    static CHalServices services;
    hallinks::setBoardLinks(links);
    hallinks::setServiceFactory(&services);
    // The same object as above, seen through its IInterruptBridge base.
    CInterruptCtrl::setBridge(links);
}
