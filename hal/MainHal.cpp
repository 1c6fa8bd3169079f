#include "hal/MainHal.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "platform/rtos.h"

namespace {
CMainHal* gHal = nullptr;
std::atomic<CMainHal::StatusLedsOutput> gStatusLedsOutput{nullptr};
std::atomic<CMainHal::ImageTransfer> gImageTransfer{nullptr};
std::atomic<IHalGpiPort*> gGpiPort{nullptr};
std::atomic<IHalBoardLinks*> gBoardLinks{nullptr};

// The image-transfer completion: nothing to do per transfer.
void transferDone(void*) {}

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}
}

bool CMainHal::sFailCreate = false;
bool CMainHal::sFailInit = false;

bool CMainHal::createInstance(int value) {
    if (gHal || sFailCreate) return false;
    gHal = new (std::nothrow) CMainHal(value);
    return gHal != nullptr;
}

CMainHal* CMainHal::getInstance() { return gHal; }

uint32_t fieldsPerSecond() {
    const uint32_t rate = gReferenceRate.load(std::memory_order_relaxed);
    return rate == 50 || rate == 25 ? 50 : 60;
}

void CMainHal::setBoardLinks(IHalBoardLinks* links) { gBoardLinks.store(links, std::memory_order_release); }
IHalBoardLinks* CMainHal::getBoardLinks() { return gBoardLinks.load(std::memory_order_acquire); }

bool CMainHal::isField1() {
    if (IHalBoardLinks* links = gBoardLinks.load(std::memory_order_acquire)) return links->isFieldOne();
    // No table to ask: progressive, whose answer alternates.
    static std::atomic<uint32_t> queries{0};
    return (queries.fetch_add(1, std::memory_order_relaxed) & 1u) == 0;
}

void CMainHal::resetInstance() {
    delete gHal;
    gHal = nullptr;
}

int CMainHal::halInit() {
    if (sFailInit) return 0;
    IHalBoardLinks* links = gBoardLinks.load(std::memory_order_acquire);
    if (links) links->writeStatusIndicator(1);
    // The common part: the rate of the standard the HAL was made with.
    setFrameRate(mValue == 1 ? 50 : 60);
    mInitialised = true;
    const uint32_t block = links ? links->interruptRegisterBlock() : kInterruptRegisterBlock;
    if (block == 0) {
        say("CMainHal::halInit: The interrupt register address is NULL\n");
        return 0;
    }
    init(block);
    void (*routine)() = nullptr;
    int source = 0;
    if (!links || !links->dmaCompletion(routine, source))
        say("CMainHal::halInit(): Could not get DMA ISR address\n");
    else if (!routine)
        say("CMainHal::halInit(): DMA ISR address is 0\n");
    else if (SetIntHandler(source, routine) == 0)
        mDmaSource = source;
    if (links && !links->setTransferCallback(&transferDone, this))
        say("CMainHal::halInit: Image Transfer callback could not be set\n");
    if (links) links->writeStatusIndicator(0);
    for (std::atomic<uint16_t>& p : mGpiPulses) p = 0;
    return 1;
}

CMainHal::~CMainHal() {
    if (mDmaSource >= 0) removeIntHandler(mDmaSource);
}

uint64_t CMainHal::getFreeHeapBytes() {
    ETS_MEMORY_STATS stats{};
    if (!EtsGetMemoryStats(&stats)) return 0;
    return uint64_t(stats.freeHeapBytes) + stats.freeSystemBytes;
}

void CMainHal::setImageTransfer(ImageTransfer transfer) { gImageTransfer.store(transfer, std::memory_order_release); }

HalCalc::HalCalc(ICrosspointDestinations* destinations, CMainHal* hal)
    : mOwnMapper(hal ? nullptr : new CXptMapper()),
      mMapper(hal ? &hal->getXptMapper() : mOwnMapper.get()),
      mDestinations(destinations),
      mHal(hal) {
    makeRegisterBlocks();
    if (mDestinations) {
        mDestinations->buildCrosspointTable();
        // The crosspoint carries the configured routing from the start, not
        // from the first field on.
        mMapper->routeAllOutputs(*mDestinations);
    }
    initCalculationState();
}

HalCalc::~HalCalc() {
    if (mDestinations) mDestinations->releaseCrosspointTable();
}

void HalCalc::fieldRoutine() {
    ++mFieldRoutines;
    takeVideoStandard();
    if (!mDestinations) return;
    if (mDestinations->takeRoutingChanged()) mDestinations->buildCrosspointTable();
    mMapper->routeAllOutputs(*mDestinations);
    mDestinations->serviceAuxBuses();
    writeCascadeDepths();
    mDestinations->verifyFeedCounts();
    mDestinations->stepAllMEParts();
    mDestinations->fieldPass(0);
    mDestinations->teFieldUpdate();
    mDestinations->fieldPass(1);
    mDestinations->meRegisterCalc();
    calcTestPatternSignal();
    calcBackgroundGenerator(0);
    calcBackgroundGenerator(1);
}

void CMainHal::setStatusLeds(uint16_t value, uint16_t mask) {
    const uint16_t bits = static_cast<uint16_t>(((mLedBits & ~mask) | (value & mask)) & 0xFF);
    if (bits == mLedBits) return;
    mLedBits = bits;
    if (StatusLedsOutput output = gStatusLedsOutput.load(std::memory_order_acquire)) output(bits);
}

void CMainHal::setStatusLedsOutput(StatusLedsOutput output) { gStatusLedsOutput.store(output, std::memory_order_release); }

void CMainHal::latchStatus() {
    mLatchedStatus = readStatus();
    ++mLatchCount;
}

void CMainHal::setGpiPort(IHalGpiPort* port) { gGpiPort.store(port, std::memory_order_release); }

uint32_t CMainHal::readStatus() {
    IHalGpiPort* port = gGpiPort.load(std::memory_order_acquire);
    return port ? port->readInputs() : 0;
}

void CMainHal::driveGpiOutputs() {
    if (IHalGpiPort* port = gGpiPort.load(std::memory_order_acquire))
        for (int i = 0; i < kNumGpiOutputs; ++i) port->driveOutput(i + 1, mGpiStates[i] != 0);
    for (int i = 0; i < kNumGpiOutputs; ++i) {
        // A pulse asked for meanwhile is never lost to the count down.
        uint16_t left = mGpiPulses[i].load();
        while (left > 0 && !mGpiPulses[i].compare_exchange_weak(left, static_cast<uint16_t>(left - 1))) {
        }
        mGpiStates[i] = left > 0 ? 1 : 0;
    }
}

void CMainHal::setGpiOutputPulse(int index, uint16_t fields) {
    if (index >= 0 && index < kNumGpiOutputs) {
        mGpiPulses[index] = fields;
    } else if (index == kNumGpiOutputs) {
        for (std::atomic<uint16_t>& p : mGpiPulses) p = fields;
    }
}

void CMainHal::updateStatusAndTransfer() {
    mStatusWord = readStatus() | mLatchedStatus;
    ++mTransferCount;
    if (!mInitialised) return;
    if (ImageTransfer transfer = gImageTransfer.load(std::memory_order_acquire)) transfer(kAfterVerticalBlankingPhase);
}

