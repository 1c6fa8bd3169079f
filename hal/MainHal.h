// The hardware abstraction layer: the singleton the frame creates at
// application start, with its interrupt service part.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <cstdint>

#include "hal/BkgdGenRegisterBlock.h"
#include "hal/CrosspointInputs.h"
#include "hal/Hal.h"
#include "hal/HalLinks.h"
#include "hal/InterruptCtrl.h"
#include "hal/MeTimingRegisterBlock.h"
#include "hal/ReferenceStatus.h"
#include "hal/VpWipesRegisterBlock.h"
#include "hal/XptMapper.h"
#include "frame/api/vorstBoards/MatteLimit.h"

// The frame's fields per second, 50 or 60, from the rate the status monitor
// posts for the reference (with or without a HAL). The E-MEM turns seconds
// into fields with it.
uint32_t fieldsPerSecond();

class CMainHal : public cHal, public CInterruptCtrl {
public:
    // Creates the singleton when none exists (true); false and no change
    // when one exists or creation failed.
    static bool createInstance(int value);
    static CMainHal* getInstance();

    // Removes the DMA completion routine it installed.
    ~CMainHal() override;
    // Sets the rate from the standard, attaches the interrupt controller to
    // the CPU board's block and installs the DMA completion routine on its
    // source, the status indicator on meanwhile. 0 on failure (no interrupt
    // block), non-zero on success.
    virtual int halInit();
    bool init() override { return halInit() != 0; }
    static void setBoardLinks(IHalBoardLinks* links);
    static IHalBoardLinks* getBoardLinks();

    // The CPU board's fixed interrupt register block.
    static constexpr uint32_t kInterruptRegisterBlock = 0xA08E0410;

    // Whether the current field is field 1, as the video-standard table
    // answers (every caller alike within an interlaced field).
    static bool isField1();
    // The field task's start of a field. Without the boards the answer
    // flips here, so that every caller within a field sees the same parity.
    static void nextField();
    // Free heap bytes of the platform's memory statistics: the arena's free
    // heap and what the heap can still take from the system.
    static uint64_t getFreeHeapBytes();

    // The image transfer's diagnostic lines, one per call from index 0 (the
    // index rises; it is -1 after the last). No timings are gathered, so
    // line 0 says so and there is no other; a null buffer is left alone.
    static void getTransferTimingLine(int& index, char* buffer, size_t size);

    // ---- the field task's per-field calls ----
    // Interrupt sources of the HAL; the frame HAL has none to switch.
    void enableInterruptSource(int) override {}
    void disableInterruptSource(int) override {}
    // The switch services' reading of the CPU board's switches (0 without).
    uint16_t readInterruptEnables() override;
    void setConfigurableAddresses() override {}
    // Each LED of the LED services whose bit the mask selects goes on
    // when the value has it and off otherwise; getStatusLeds answers the
    // bits last set.
    void setStatusLeds(uint16_t value, uint16_t mask);
    uint16_t getStatusLeds() const { return mLedBits; }
    // The 32 GPI inputs into the latched word; counts the latch.
    void latchStatus();
    // Drives each GPI output from its state of the previous call, then
    // counts the pulses down one field (an output pulsed for n fields is on
    // in the n fields after the call that started it).
    void driveGpiOutputs();
    // Output index 0 to 31, or 32 for all: on for that many fields.
    void setGpiOutputPulse(int index, uint16_t fields);
    bool getGpiOutputState(int index) const { return index >= 0 && index < kNumGpiOutputs && mGpiStates[index]; }
    // The status word becomes the inputs now OR the latched word; then,
    // once the HAL is initialised, the images of the phase after vertical
    // blanking go to the boards through the transfer the hardware side
    // installs at start-up (none: nothing is transferred).
    void updateStatusAndTransfer();
    using ImageTransfer = hallinks::ImageTransfer;
    static void setImageTransfer(ImageTransfer transfer);
    static constexpr uint32_t kAfterVerticalBlankingPhase = 2;
    uint32_t getTransferCount() const { return mTransferCount; }
    // The GPI input services' reading of the 32 inputs (0 without).
    uint32_t readStatus() override;

    static constexpr int kNumGpiOutputs = 32;

    // Test hooks: make creation or initialisation fail; forget the
    // singleton.
    static bool sFailCreate;
    static bool sFailInit;
    static void resetInstance();

    // The factory of the services each HAL makes when it is constructed
    // (null: a HAL without the hardware side, which makes none).
    static void setServiceFactory(IHalServiceFactory* factory);

protected:
    // Makes the GPI output and input, LED and switch services in that
    // order; a missing GPI or switch service ends the program with status 1,
    // a missing LED service leaves the HAL without LEDs.
    explicit CMainHal(int standard);
    int mDmaSource = -1;  // the source of the DMA routine it installed
    uint16_t mLedBits = 0;
    uint32_t mTransferCount = 0;
    // Pulses are asked for on any thread while the field task counts them down.
    std::atomic<uint16_t> mGpiPulses[kNumGpiOutputs] = {};
    std::atomic<uint8_t> mGpiStates[kNumGpiOutputs] = {};
    std::unique_ptr<IHalGpiOutServices> mGpiOutServices;
    std::unique_ptr<IHalGpiInServices> mGpiInServices;
    std::unique_ptr<IHalLedServices> mLedServices;
    std::unique_ptr<IHalSwitchServices> mSwitchServices;
};
