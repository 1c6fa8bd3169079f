// The HAL interface the switcher application holds, and the services of the
// CPU board and the GPI that the frame's HAL makes when it is constructed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "hal/XptMapper.h"

// GPI outputs 1 to 32 (a set output is active).
class IHalGpiOutServices {
public:
    virtual ~IHalGpiOutServices() = default;
    virtual void setOutput(int number) = 0;
    virtual void clearOutput(int number) = 0;
    virtual void clearAllOutputs() = 0;
};

// The 32 GPI inputs (bit n - 1 for input n, 0 = contact closed).
class IHalGpiInServices {
public:
    virtual ~IHalGpiInServices() = default;
    virtual uint32_t readInputs() = 0;
};

// The CPU board's status LEDs and its status indicator.
class IHalLedServices {
public:
    virtual ~IHalLedServices() = default;
    virtual uint16_t getLedCount() const = 0;
    virtual void setLed(uint8_t n) = 0;
    virtual void clearLed(uint8_t n) = 0;
    virtual void setStatusIndicator(bool on) = 0;
};

// The CPU board's 8-bit switch register.
class IHalSwitchServices {
public:
    virtual ~IHalSwitchServices() = default;
    virtual uint16_t readSwitches() = 0;
};

// Makes the HAL's services; installed by the hardware side at start-up. A
// null answer: the service could not be created.
class IHalServiceFactory {
public:
    virtual ~IHalServiceFactory() = default;
    virtual std::unique_ptr<IHalGpiOutServices> createGpiOutServices() = 0;
    virtual std::unique_ptr<IHalGpiInServices> createGpiInServices() = 0;
    virtual std::unique_ptr<IHalLedServices> createLedServices() = 0;
    virtual std::unique_ptr<IHalSwitchServices> createSwitchServices() = 0;
};

// The HAL interface. The frame's HAL answers most of it with constants;
// the base versions are those of a HAL without hardware.
class cHal {
public:
    virtual ~cHal() = default;

    // The common initialisation: the configurable addresses, the counters,
    // the field rate of the standard code (1: 50, else 60); true.
    virtual bool init();
    virtual bool isHardwarePresent() { return true; }
    virtual uint16_t readInterruptEnables() { return 0; }
    virtual void beginFieldHook() {}
    virtual void endFieldHook() {}
    virtual uint32_t getEventCount() { return 0; }
    // Sources 3 to 6 are bits 12 to 15 of the interrupt enables; other
    // sources change nothing.
    virtual void enableInterruptSource(int source);
    virtual void disableInterruptSource(int source);
    virtual void writeInterruptEnables(uint16_t) {}
    virtual void setConfigurableAddresses();
    virtual uint16_t readBoardRevision() { return 0; }
    virtual uint32_t getErrorCount() { return 0; }
    virtual uint32_t getSourceStatus(int) { return 0; }
    virtual uint32_t getOverrunCount() { return 0; }
    virtual uint32_t getDroppedCount() { return 0; }
    virtual uint32_t readStatus() { return 0; }

    // The output crosspoint mapper, which the hardware model routes through
    // each field.
    CXptMapper& getXptMapper() { return mXptMapper; }

    // The status monitor posts the rate (with gReferenceRate) and the
    // standard; match definitions and format conversion read them on their
    // own threads.
    uint32_t getFrameRate() const { return mCurrentFrameRate.load(std::memory_order_relaxed); }
    void setFrameRate(uint32_t rate) { mCurrentFrameRate.store(rate, std::memory_order_relaxed); }
    std::atomic<uint32_t> mCurrentVideoStandard;

    bool isInitialised() const { return mInitialised; }
    uint32_t getStatusWord() const { return mStatusWord; }
    uint32_t getLatchCount() const { return mLatchCount; }

protected:
    explicit cHal(int standard) : mCurrentVideoStandard(static_cast<uint32_t>(standard)) {}

    CXptMapper mXptMapper;
    uint32_t mLatchCount = 0;
    uint32_t mEventCount = 0;
    uint32_t mLatchedStatus = 0;
    std::atomic<uint32_t> mStatusWord{0};  // written each field, read on other threads
    bool mInitialised = false;

private:
    // The rate the status monitor posts starts at 60 (one field rate with
    // gReferenceRate); init sets it from the standard code.
    std::atomic<uint32_t> mCurrentFrameRate{60};
};
