/*
 * Keeps the single CMainHal and runs its per-field work on GPI outputs, status inputs, LEDs and
 * the image transfer. The service factory and the board links sit in hallinks: the constructor
 * reads the factory once, and halInit takes the interrupt block and DMA routine from the links, so
 * both are set before those calls. From then on latchStatus and updateStatusAndTransfer share the
 * latched word, and driveGpiOutputs counts down the pulses that setGpiOutputPulse stores. Without
 * a factory the inputs and switches read 0; without links the field parity comes from a counter
 * that nextField advances.
 */
#include "hal/MainHal.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "frame/runtime/ReportLogTask.h"
#include "hal/ReferenceStatus.h"
#include "platform/console.h"
#include "platform/rtos.h"

namespace {
CMainHal* gHal = nullptr;
// Counts the nextField calls; isField1 reads it only when there are no board links.
std::atomic<uint32_t> gFallbackFields{0};

// The image-transfer completion: nothing to do per transfer.
void transferDone(void*) {}

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

// The HAL cannot work without the service: the program ends, its text in
// the log.
void endProgram(const char* text) {
    say(text);
    // Flush and drain come before the exit, since text still queued would be lost with the
    // process.
    if (CReportLogTask* log = CReportLogTask::getExistingInstance()) log->flushForExit(2000);
    platform::console::drain();
    EtsExitProcess(platform::kExitIncomplete);
}
}

// ---- cHal ----

bool cHal::init() {
    // A virtual call: CMainHal overrides it with an empty body, so the message appears only for a
    // HAL that has no override.
    setConfigurableAddresses();
    mLatchCount = 0;
    mEventCount = 0;
    // Standard 1 runs at 50, any other value at 60.
    setFrameRate(mCurrentVideoStandard.load(std::memory_order_relaxed) == 1 ? 50 : 60);
    mInitialised = true;
    return true;
}

// Sources 3 to 6 stand for bits 12 to 15 of the enable word, so source 3 sets 0x1000; other
// sources are ignored.
void cHal::enableInterruptSource(int source) {
    if (source >= 3 && source <= 6)
        writeInterruptEnables(static_cast<uint16_t>(readInterruptEnables() | (1u << (source + 9))));
}

void cHal::disableInterruptSource(int source) {
    if (source >= 3 && source <= 6)
        writeInterruptEnables(static_cast<uint16_t>(readInterruptEnables() & ~(1u << (source + 9))));
}

void cHal::setConfigurableAddresses() { say("*** cHal::setConfigurableAddresses called unexpectedly\n"); }

// ---- CMainHal ----

void CMainHal::setServiceFactory(IHalServiceFactory* factory) { hallinks::setServiceFactory(factory); }

CMainHal::CMainHal(int standard) : cHal(standard) {
    mEventCount = 0;
    IHalServiceFactory* factory = hallinks::serviceFactory();
    // Without a factory every service pointer stays null, which is why the methods below test the
    // pointer before using it.
    if (!factory) return;
    mGpiOutServices = factory->createGpiOutServices();
    if (!mGpiOutServices) {
        endProgram("CMainHal::CMainHal: The GPI Out services were not created\n");
        return;
    }
    mGpiOutServices->clearAllOutputs();
    mGpiInServices = factory->createGpiInServices();
    if (!mGpiInServices) {
        endProgram("CMainHal::CMainHal: The GPI In services were not created\n");
        return;
    }
    mLedServices = factory->createLedServices();
    if (!mLedServices) say("CMainHal::CMainHal: The LED services were not created\n");
    mSwitchServices = factory->createSwitchServices();
    if (!mSwitchServices) {
        endProgram("CMainHal::CMainHal: The switch services were not created\n");
        return;
    }
}

bool CMainHal::sFailCreate = false;
bool CMainHal::sFailInit = false;

bool CMainHal::createInstance(int value) {
    if (gHal || sFailCreate) return false;
    // A failed allocation gives null instead of an exception, so gHal stays null and a later call
    // can try again.
    gHal = new (std::nothrow) CMainHal(value);
    if (gHal) gHal->mEventCount = 0;
    return gHal != nullptr;
}

CMainHal* CMainHal::getInstance() { return gHal; }

uint32_t fieldsPerSecond() {
    const uint32_t rate = gReferenceRate.load(std::memory_order_relaxed);
    // A reference rate of 25 also means 50 fields; everything else, 0 included, counts as 60.
    return rate == 50 || rate == 25 ? 50 : 60;
}

void CMainHal::setBoardLinks(IHalBoardLinks* links) { hallinks::setBoardLinks(links); }
IHalBoardLinks* CMainHal::getBoardLinks() { return hallinks::boardLinks(); }

bool CMainHal::isField1() {
    if (IHalBoardLinks* links = hallinks::boardLinks()) return links->isFieldOne();
    // No table to ask: progressive, whose answer alternates by field. By
    // question it would split the callers of one field: a deferred set asked
    // after the field task's own question could wait for ever.
    return (gFallbackFields.load(std::memory_order_relaxed) & 1u) == 0;
}

// The count starts at 0, which is field 1; after one call isField1 answers false, after two true
// again.
void CMainHal::nextField() { gFallbackFields.fetch_add(1, std::memory_order_relaxed); }

// The destructor takes the DMA routine off its source; the null pointer then lets createInstance
// make a new HAL.
void CMainHal::resetInstance() {
    delete gHal;
    gHal = nullptr;
}

// Only sFailInit or a zero interrupt block makes this fail. A missing DMA routine or a refused
// transfer callback is reported on the console and initialisation goes on.
int CMainHal::halInit() {
    if (sFailInit) return 0;
    IHalBoardLinks* links = hallinks::boardLinks();
    if (mLedServices) mLedServices->setStatusIndicator(true);
    // The qualified name is needed: plain init() is overridden to call halInit and would recurse
    // without end.
    const bool result = cHal::init();
    const uint32_t block = links ? links->interruptRegisterBlock() : kInterruptRegisterBlock;
    if (block == 0) {
        say("CMainHal::halInit: The interrupt register address is NULL\n");
        return 0;
    }
    CInterruptCtrl::init(block);
    void (*routine)() = nullptr;
    int source = 0;
    // mDmaSource is set only when SetIntHandler answers 0, so the destructor never removes a
    // routine that was not installed here.
    if (!links || !links->dmaCompletion(routine, source))
        say("CMainHal::halInit(): Could not get DMA ISR address\n");
    else if (!routine)
        say("CMainHal::halInit(): DMA ISR address is 0\n");
    else if (SetIntHandler(source, routine) == 0)
        mDmaSource = source;
    if (links && !links->setTransferCallback(&transferDone, this))
        say("CMainHal::halInit: Image Transfer callback could not be set\n");
    if (mLedServices) mLedServices->setStatusIndicator(false);
    for (std::atomic<uint16_t>& p : mGpiPulses) p = 0;
    return result ? 1 : 0;
}

CMainHal::~CMainHal() {
    if (mDmaSource >= 0) removeIntHandler(mDmaSource);
}

uint64_t CMainHal::getFreeHeapBytes() {
    ETS_MEMORY_STATS stats{};
    if (!EtsGetMemoryStats(&stats)) return 0;
    // The first term is widened before the addition, so the sum is formed in 64 bits.
    return uint64_t(stats.freeHeapBytes) + stats.freeSystemBytes;
}

void CMainHal::getTransferTimingLine(int& index, char* buffer, size_t size) {
    hallinks::transferTimingLine(index, buffer, size);
}

void CMainHal::setImageTransfer(ImageTransfer transfer) { hallinks::setImageTransfer(transfer); }

void CMainHal::setStatusLeds(uint16_t value, uint16_t mask) {
    // Bits outside the mask keep their old state, and the word is kept even without LED services.
    // With 0x0F stored, value 0xF0 and mask 0x3C give 0x03 | 0x30 = 0x33.
    mLedBits = static_cast<uint16_t>(((mLedBits & ~mask) | (value & mask)) & 0xFF);
    if (!mLedServices) return;
    const uint16_t count = mLedServices->getLedCount();
    for (uint8_t i = 0; i < count && i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        if (value & (1u << i))
            mLedServices->setLed(i);
        else
            mLedServices->clearLed(i);
    }
}

uint16_t CMainHal::readInterruptEnables() { return mSwitchServices ? mSwitchServices->readSwitches() : 0; }

void CMainHal::latchStatus() {
    // Replaces the previous latch; inputs do not build up over several calls.
    mLatchedStatus = readStatus();
    ++mLatchCount;
}

uint32_t CMainHal::readStatus() { return mGpiInServices ? mGpiInServices->readInputs() : 0; }

void CMainHal::driveGpiOutputs() {
    if (mGpiOutServices)
        for (int i = 0; i < kNumGpiOutputs; ++i) {
            // The services number the outputs from 1, so state 0 drives output 1.
            if (mGpiStates[i])
                mGpiOutServices->setOutput(i + 1);
            else
                mGpiOutServices->clearOutput(i + 1);
        }
    for (int i = 0; i < kNumGpiOutputs; ++i) {
        // A pulse asked for meanwhile is never lost to the count down.
        uint16_t left = mGpiPulses[i].load(std::memory_order_relaxed);
        // A failed exchange reloads left, so a count stored by another thread in between is the
        // one counted down. After success left still holds the count before the decrement.
        while (left > 0 && !mGpiPulses[i].compare_exchange_weak(left, static_cast<uint16_t>(left - 1),
                                                                std::memory_order_relaxed)) {
        }
        // With a pulse of 2, the first call drives off and leaves count 1, state 1; the second
        // drives on and leaves count 0, state 1; the third drives on and clears the state; the
        // fourth drives off.
        mGpiStates[i].store(left > 0 ? 1 : 0, std::memory_order_relaxed);
    }
}

// The new count replaces what is left instead of adding to it, so 5 asked for with 3 remaining
// gives 5, and 0 cuts a pulse short. Any index outside 0 to 32 is ignored.
void CMainHal::setGpiOutputPulse(int index, uint16_t fields) {
    // One count per output, nothing else published with it: relaxed.
    if (index >= 0 && index < kNumGpiOutputs) {
        mGpiPulses[index].store(fields, std::memory_order_relaxed);
    } else if (index == kNumGpiOutputs) {
        for (std::atomic<uint16_t>& p : mGpiPulses) p.store(fields, std::memory_order_relaxed);
    }
}

void CMainHal::updateStatusAndTransfer() {
    // An input that was on at the latch still counts here, even if it has dropped since.
    mStatusWord = readStatus() | mLatchedStatus;
    ++mTransferCount;
    if (!mInitialised) return;
    if (ImageTransfer transfer = hallinks::imageTransfer()) transfer(kAfterVerticalBlankingPhase);
}

