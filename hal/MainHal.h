// The hardware abstraction layer: the singleton the frame creates at
// application start, with its interrupt service part.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>

#include "hal/CrosspointInputs.h"
#include "hal/XptMapper.h"

struct CReferenceStatus;

// The HAL's interrupt service part, handed to the serial channel driver.
class CHalInterruptService {
public:
    virtual ~CHalInterruptService() = default;
};

// The frame's GPI inputs and outputs, installed by the hardware side at
// start-up; the HAL reads and drives them from the field task.
class IHalGpiPort {
public:
    virtual ~IHalGpiPort() = default;
    // The 32 inputs (bit n - 1 for input n, 0 = contact closed).
    virtual uint32_t readInputs() = 0;
    // Output 1 to 32 on or off.
    virtual void driveOutput(int number, bool on) = 0;
};

// The frame's fields per second (50 or 60) from the HAL's frame rate; 60
// while there is no HAL. The E-MEM turns seconds into fields with it.
uint32_t fieldsPerSecond();

class CMainHal {
public:
    // Creates the singleton when none exists (true); false and no change
    // when one exists or creation failed.
    static bool createInstance(int value);
    static CMainHal* getInstance();

    virtual ~CMainHal() = default;
    // 0 on failure, non-zero on success.
    virtual int halInit();

    CHalInterruptService& getInterruptService() { return mInterruptService; }

    // ---- the field task's per-field calls ----
    // Interrupt sources of the HAL; the frame HAL has none to switch.
    virtual void enableInterruptSource(int) {}
    virtual void disableInterruptSource(int) {}
    // Each CPU-board LED bit (0 to 7) selected by the mask goes on when the
    // value has it and off otherwise; written only when a bit changes, to
    // the output the frame hands over at start-up (none: nowhere).
    void setStatusLeds(uint16_t value, uint16_t mask);
    using StatusLedsOutput = void (*)(uint32_t bits);
    static void setStatusLedsOutput(StatusLedsOutput output);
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
    using ImageTransfer = void (*)(uint32_t phase);
    static void setImageTransfer(ImageTransfer transfer);
    static constexpr uint32_t kAfterVerticalBlankingPhase = 2;
    bool isInitialised() const { return mInitialised; }
    uint32_t getStatusWord() const { return mStatusWord; }
    uint32_t getLatchCount() const { return mLatchCount; }
    uint32_t getTransferCount() const { return mTransferCount; }
    // The 32 GPI inputs (0 while no GPI port is installed).
    virtual uint32_t readStatus();
    // The port the program's GPI goes through (null: none; it must outlive
    // its use by the field task).
    static void setGpiPort(IHalGpiPort* port);

    static constexpr int kNumGpiOutputs = 32;

    // The status monitor writes the rate; the field interrupt, match
    // definitions and format conversion read it on their own threads.
    uint32_t getFrameRate() const { return mCurrentFrameRate.load(std::memory_order_relaxed); }
    void setFrameRate(uint32_t rate) { mCurrentFrameRate.store(rate, std::memory_order_relaxed); }
    std::atomic<uint32_t> mCurrentVideoStandard{2};

    // Test hooks: make creation or initialisation fail; forget the
    // singleton.
    static bool sFailCreate;
    static bool sFailInit;
    static void resetInstance();

    // The output crosspoint mapper, which the hardware model routes through
    // each field.
    CXptMapper& getXptMapper() { return mXptMapper; }

protected:
    explicit CMainHal(int value) : mValue(value) {}
    int mValue;
    CHalInterruptService mInterruptService;
    CXptMapper mXptMapper;
    uint16_t mLedBits = 0;
    uint32_t mLatchedStatus = 0;
    std::atomic<uint32_t> mStatusWord{0};  // written each field, read on other threads
    uint32_t mLatchCount = 0;
    uint32_t mTransferCount = 0;
    bool mInitialised = false;
    // Pulses are asked for on any thread while the field task counts them down.
    std::atomic<uint16_t> mGpiPulses[kNumGpiOutputs] = {};
    std::atomic<uint8_t> mGpiStates[kNumGpiOutputs] = {};

private:
    std::atomic<uint32_t> mCurrentFrameRate{60};
};

// The field-parity test. Until the video-standard table answers the
// hardware's field identity, every format is taken as progressive: the
// answer alternates with every query, whoever asks.
bool halFieldParity();

// The HAL calculation model that follows the reference status.
class HalCalc {
public:
    // The application's destination table and per-field services that the
    // calculation calls back (none: it calls nothing back). Builds the
    // table and routes every output once.
    explicit HalCalc(ICrosspointDestinations* destinations = nullptr, CMainHal* hal = nullptr);
    // Empties the destination table when it was built from this one's
    // destinations.
    virtual ~HalCalc();
    // The per-field register calculation; counts the fields it ran. It
    // routes every output through the HAL's crosspoint mapper (its own
    // without a HAL), rebuilding the destination table first after a
    // routing change; of its call-backs, the aux buses' service exists so
    // far.
    void fieldRoutine();
    uint32_t fieldRoutines() const { return mFieldRoutines; }
    // The logical source routed to destination 1 to 142 in the last field,
    // or at construction before the first (0 without destinations, for 143,
    // 144 and outside).
    uint16_t getCrosspoint(uint16_t destination) const {
        return destination >= 1 && destination <= kLastDestination ? mMapper->routedSource(destination) : 0;
    }
    CXptMapper& getXptMapper() { return *mMapper; }
    CMainHal* getHal() const { return mHal; }
    // Reconfigures when the standard moves between SD (0, 1) and HD (2, 3).
    void referenceChange(const CReferenceStatus* status);
    bool isHD() const { return mHD; }
    int reconfigurations() const { return mReconfigurations; }

private:
    bool mKnown = false;
    bool mHD = true;
    int mReconfigurations = 0;
    uint32_t mFieldRoutines = 0;
    static constexpr uint16_t kLastDestination = 142;
    std::unique_ptr<CXptMapper> mOwnMapper;
    CXptMapper* mMapper;
    ICrosspointDestinations* mDestinations;
    CMainHal* mHal;
};
