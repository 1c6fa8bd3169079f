/*
 * Holds the state shared by the DSP console and the field's packet builder. initializeImages opens
 * one FPGA service per engine and publishes its window as an atomic pointer, so engineBlock needs
 * no table lock. A trace value passes through two words: requestTrace stores it, armRequest moves
 * it to the armed word once that is empty, and disarm makes room for the next. Printed packets go
 * out through a TraceOutput, which keeps the output lock for its whole life.
 */
#include "frame/api/HardwareSupport/TEPacketControl.h"

#include <atomic>

#include "frame/api/HardwareSupport/FPGAIOServices.h"

namespace tepackets {

namespace {

constexpr uint16_t kSlotOfBoard[5] = {3, 4, 5, 2, 6};

// The table: filled once on the field side's first use, before any build.
std::mutex gTableLock;
bool gTableFilled = false;
CFPGA_IOServices gHandles[kNumEngines];
std::atomic<uint8_t*> gBlocks[kNumEngines] = {};

std::atomic<int32_t> gTEPacketTrace{0};
std::atomic<int32_t> gArmedTrace{0};
std::atomic<uint32_t> gSharcTimingMeasurementSelector{0};
std::atomic<bool> gTransformsDisabled{false};
std::atomic<bool> gVersionRequest{false};
std::atomic<uint32_t> gMissingImageMessages{0};

// The trace output: swapped by the console, held by the builder for each
// printed packet.
std::mutex gOutputLock;
std::FILE* gOutput = nullptr;

}  // namespace

int serviceOf(uint32_t engine) { return 49 + static_cast<int>(engine % 4); }

uint16_t slotOf(uint32_t engine) { return engine < kNumEngines ? kSlotOfBoard[engine / 4] : 0; }

void initializeImages() {
    std::lock_guard<std::mutex> g(gTableLock);
    if (gTableFilled) return;
    // Set before the loop, so an engine that fails to open is not tried again by a later call.
    gTableFilled = true;
    for (uint32_t e = 0; e < kNumEngines; ++e) {
        const int service = serviceOf(e);
        // Engine 13 is on board 13 / 4 = 3, in slot 2, so it opens service 50 with key 0.
        const auto key = static_cast<uint16_t>(slotOf(e) - 2);
        if (!CFPGA_IOServices::hasInstance(service, key)) continue;
        uint8_t* window = nullptr;
        uint16_t size = 0;
        gHandles[e].openImagePtr(service, key, window, size);
        // A window shorter than one block is closed again and leaves the pointer null. The release
        // store pairs with the acquire load in engineBlock.
        if (window && size >= kBlockSize) gBlocks[e].store(window, std::memory_order_release);
        else if (gHandles[e].isOpen()) gHandles[e].close();
    }
}

uint8_t* engineBlock(uint32_t engine) {
    return engine < kNumEngines ? gBlocks[engine].load(std::memory_order_acquire) : nullptr;
}

bool requestTrace(int32_t value) {
    // 3999 is channel 39 and passes, 4000 is channel 40 and is refused; the kind, value % 100, is
    // not checked.
    if (value < 0 || value / 100 >= kNumChannels) return false;
    gTEPacketTrace.store(value, std::memory_order_relaxed);
    return true;
}

int32_t requestedTrace() { return gTEPacketTrace.load(std::memory_order_relaxed); }
bool transformsEnabled() { return !gTransformsDisabled.load(std::memory_order_relaxed); }
void setTransformsEnabled(bool enabled) { gTransformsDisabled.store(!enabled, std::memory_order_relaxed); }
bool versionRequested() { return gVersionRequest.load(std::memory_order_relaxed); }
void setVersionRequest(bool on) { gVersionRequest.store(on, std::memory_order_relaxed); }
uint32_t timingSelector() { return gSharcTimingMeasurementSelector.load(std::memory_order_relaxed); }
void setTimingSelector(uint32_t selector) {
    gSharcTimingMeasurementSelector.store(selector, std::memory_order_relaxed);
}

const char* traceHelp() {
    return " packet selectors for channel 0, add 100 for each following channel\n"
           "  1 - System     2 - XForm     3 - Crop/Drop Shadow   4 - Picture\n"
           "  5 - Matte      6 - Warp      7 - Splits             8 - FilterFx\n"
           "  9 - Lighting  10 - Border   11 - Recursive\n"
           " 99 - All\n";
}

int32_t armRequest() {
    int32_t armed = gArmedTrace.load(std::memory_order_relaxed);
    if (armed == 0) {
        // The exchange takes and clears the request in one step, so a value the console stores
        // just afterwards stays for the next arming.
        armed = gTEPacketTrace.exchange(0, std::memory_order_relaxed);
        gArmedTrace.store(armed, std::memory_order_relaxed);
    }
    return armed;
}

int32_t armedTrace() { return gArmedTrace.load(std::memory_order_relaxed); }
void disarm() { gArmedTrace.store(0, std::memory_order_relaxed); }

bool takeMissingImageMessage() {
    uint32_t n = gMissingImageMessages.load(std::memory_order_relaxed);
    // A failed exchange reloads n, so the limit is tested again and the count stops at 32 instead
    // of wrapping.
    while (n < kMaxMissingImageMessages)
        if (gMissingImageMessages.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
    return false;
}

std::FILE* setTraceOutput(std::FILE* stream) {
    // Waits for a live TraceOutput to end; a thread that holds one must not call this, as the
    // mutex is not recursive.
    std::lock_guard<std::mutex> g(gOutputLock);
    std::FILE* previous = gOutput ? gOutput : stdout;
    gOutput = stream;
    return previous;
}

TraceOutput::TraceOutput() {
    gOutputLock.lock();
    mStream = gOutput ? gOutput : stdout;
}

TraceOutput::~TraceOutput() {
    // Flushed before the unlock, since the stream may be closed as soon as setTraceOutput gets the
    // lock.
    std::fflush(mStream);
    gOutputLock.unlock();
}

void resetForTest() {
    {
        std::lock_guard<std::mutex> g(gTableLock);
        for (uint32_t e = 0; e < kNumEngines; ++e) {
            // Cleared before the handle closes, so no later lookup returns a closed window.
            gBlocks[e].store(nullptr);
            if (gHandles[e].isOpen()) gHandles[e].close();
        }
        gTableFilled = false;
    }
    gTEPacketTrace.store(0);
    gArmedTrace.store(0);
    gSharcTimingMeasurementSelector.store(0);
    gTransformsDisabled.store(false);
    gVersionRequest.store(false);
    gMissingImageMessages.store(0);
    setTraceOutput(nullptr);
}

}  // namespace tepackets
