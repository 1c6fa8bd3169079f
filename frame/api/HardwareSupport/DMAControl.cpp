#include "frame/api/HardwareSupport/DMAControl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "frame/api/HardwareSupport/PCIDevice.h"
#include "frame/runtime/SyncObjects.h"
#include "platform/hwio.h"
#include "platform/settings.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t kDmaMode[2] = {0x80, 0x94};
constexpr uint32_t kDmaDpr[2] = {0x90, 0xA4};
constexpr uint32_t kDmaCsr[2] = {0xA8, 0xA9};
constexpr uint32_t kDmaArb = 0xAC;
constexpr uint32_t kDmaDac[2] = {0xB4, 0xB8};
constexpr uint8_t kCsrEnable = 1u << 0;
constexpr uint8_t kCsrStart = 1u << 1;
constexpr uint8_t kCsrAbort = 1u << 2;
constexpr uint8_t kCsrDone = 1u << 4;
constexpr uint32_t kModeScatterGather = 1u << 9;
constexpr uint32_t kModeDoneInterrupt = 1u << 10;
constexpr uint32_t kIntcsrPciInterrupt = 1u << 8;
constexpr uint32_t kArbPriorityMask = 3u << 19;
constexpr uint32_t kArbChannel0First = 0x80000;
constexpr uint32_t kArbChannel1First = 0x100000;
constexpr uint32_t kBlockBytes = 36;

// Where the bridge's registers are; 0 until set up.
std::atomic<uint32_t> gRegisterBase{0};
std::atomic<bool> gSetUp{false};
std::atomic<bool> gSetupFailureReported{false};
std::atomic<bool> gNoBridgeReported{false};
std::atomic<bool> gNoBaseReported{false};
// Whether the control class has set the bridge up.
std::atomic<bool> gControlSetUp{false};

// Without a bridge (the update program) the registers are words of the
// program: five cells with fixed initial values and the twelve channel
// registers, 0 at first, that keep what is written. Nothing of it reaches
// the bus.
constexpr uint32_t kNoBridge = 0xFFFFFFFFu;
constexpr uint32_t kDmaThreshold = 0xB0;
struct RegisterCell {
    uint32_t offset;
    uint32_t initial;
};
constexpr RegisterCell kFixedCells[5] = {
    {CPLX9056DMAHWControl::kIntcsr, 0x0F000180}, {kDmaArb, 0}, {kDmaThreshold, 0}, {kDmaDac[0], 0}, {kDmaDac[1], 0}};
constexpr uint32_t kChannelCells[12] = {0x80, 0x84, 0x88, 0x8C, 0x90, 0x94, 0x98, 0x9C, 0xA0, 0xA4, 0xA8, 0xA9};
std::atomic<uint32_t> gFixedWords[5];
std::atomic<uint32_t> gChannelWords[12];
// The register pointers: null until a set-up without a bridge.
std::atomic<std::atomic<uint32_t>*> gPointers[17];
std::atomic<bool> gMemoryRegisters{false};
std::mutex gSetupLock;

std::atomic<uint32_t>* cell(uint32_t offset) {
    for (int i = 0; i < 5; ++i)
        if (kFixedCells[i].offset == offset) return gPointers[i].load(std::memory_order_acquire);
    for (int i = 0; i < 12; ++i)
        if (kChannelCells[i] == offset) return gPointers[5 + i].load(std::memory_order_acquire);
    return nullptr;
}

void pointAtMemory() {
    gRegisterBase.store(kNoBridge, std::memory_order_release);
    for (int i = 0; i < 5; ++i) {
        gFixedWords[i].store(kFixedCells[i].initial);
        gPointers[i].store(&gFixedWords[i], std::memory_order_release);
    }
    for (int i = 0; i < 12; ++i) {
        gChannelWords[i].store(0);
        gPointers[5 + i].store(&gChannelWords[i], std::memory_order_release);
    }
    gMemoryRegisters.store(true, std::memory_order_release);
}

bool memoryRegisters() { return gMemoryRegisters.load(std::memory_order_acquire); }

uint32_t reg32(uint32_t offset) {
    if (memoryRegisters()) {
        std::atomic<uint32_t>* c = cell(offset);
        return c ? c->load(std::memory_order_relaxed) : 0;
    }
    return hw::read32(gRegisterBase.load(std::memory_order_acquire) + offset);
}
void setReg32(uint32_t offset, uint32_t v) {
    if (memoryRegisters()) {
        if (std::atomic<uint32_t>* c = cell(offset)) c->store(v, std::memory_order_relaxed);
        return;
    }
    hw::write32(gRegisterBase.load(std::memory_order_acquire) + offset, v);
}
uint8_t reg8(uint32_t offset) {
    if (memoryRegisters()) return static_cast<uint8_t>(reg32(offset));
    return hw::read8(gRegisterBase.load(std::memory_order_acquire) + offset);
}
void setReg8(uint32_t offset, uint8_t v) {
    if (memoryRegisters()) return setReg32(offset, v);
    hw::write8(gRegisterBase.load(std::memory_order_acquire) + offset, v);
}

// INTCSR is shared with the interrupt controller: each change is a
// read-modify-write that interrupt delivery cannot split.
void changeIntcsr(uint32_t setBits, uint32_t clearBits) {
    int was = EtsSetInterruptFlag(0);
    setReg32(CPLX9056DMAHWControl::kIntcsr, (reg32(CPLX9056DMAHWControl::kIntcsr) & ~clearBits) | setBits);
    EtsSetInterruptFlag(was);
}

// The completion of each channel.
struct Completion {
    CDMAControl::DoneCallback callback = nullptr;
    void* context = nullptr;
    CPLX9056DMAHWControl* hw = nullptr;
};

std::mutex& completionLock() {
    static std::mutex* lock = new std::mutex();  // lives for the program
    return *lock;
}
Completion gCompletion[2];

template <int Channel>
void channelRoutine() {
    CDMAControl::DoneCallback callback;
    void* context;
    {
        std::lock_guard<std::mutex> g(completionLock());
        callback = gCompletion[Channel].callback;
        context = gCompletion[Channel].context;
    }
    if (callback) callback(context);
}

uint32_t* hardwareDescriptor(DMABlock block) {
    uint32_t address;
    std::memcpy(&address, block, sizeof address);
    return static_cast<uint32_t*>(hw::hostPointer(address, 16));
}

}  // namespace

// ---- the bridge's registers ----

bool CPLX9056DMAHWControl::sNoBridge = false;

bool CPLX9056DMAHWControl::DMAHWControlSetup() {
    if (gSetUp.load(std::memory_order_acquire)) return true;
    if (sNoBridge) {
        std::lock_guard<std::mutex> g(gSetupLock);
        if (!gSetUp.load(std::memory_order_acquire)) {
            pointAtMemory();
            gSetUp.store(true, std::memory_order_release);
        }
        return true;
    }
    if (!setupPLX()) {
        // Asked again every field while the bridge is missing: one line.
        if (!gSetupFailureReported.exchange(true))
            std::printf("CPLX9056DMAHWControl::DMAHWControlSetup(): setupPLX() failed\n");
        return false;
    }
    gSetupFailureReported.store(false);
    gSetUp.store(true, std::memory_order_release);
    return true;
}

bool CPLX9056DMAHWControl::setupPLX() {
    std::unique_ptr<CPCIDevice> bridge(findDevice(kDevice, kVendor, 0));
    if (!bridge) {
        if (!gNoBridgeReported.exchange(true)) std::printf("PLX setup could not find PLX bridge\n");
        return false;
    }
    bridge->enableBusMaster();  // reports its own failure; the set-up goes on
    uint32_t bar0 = 0;
    if (bridge->readBAR(0, bar0) != 0) {
        if (!gNoBaseReported.exchange(true)) std::printf("PLX setup could not get PLX bridge base address\n");
        return false;
    }
    gRegisterBase.store(bar0 & ~0xFu, std::memory_order_release);
    return true;
}

uint32_t CPLX9056DMAHWControl::registerBase() { return gRegisterBase.load(std::memory_order_acquire); }
uint32_t CPLX9056DMAHWControl::registerValue(uint32_t offset) { return reg32(offset); }

void CPLX9056DMAHWControl::forgetBridge() {
    gMemoryRegisters.store(false);
    for (auto& p : gPointers) p.store(nullptr);
    gSetUp.store(false);
    gControlSetUp.store(false);
    gRegisterBase.store(0);
    gSetupFailureReported.store(false);
    gNoBridgeReported.store(false);
    gNoBaseReported.store(false);
}

void CPLX9056DMAHWControl::setupChannel(int channel) {
    setChannelMode(channel, kChannelMode);
    setDualAddressHigh(channel, 0);
    setChannelPriority(true, false);
}

void CPLX9056DMAHWControl::startChain(int channel, uint32_t descriptorAddress) {
    setChannelMode(channel, reg32(kDmaMode[channel]) | kModeScatterGather);
    setReg32(kDmaDpr[channel], descriptorAddress | 1u);
    uint8_t csr = reg8(kDmaCsr[channel]);
    setReg8(kDmaCsr[channel], static_cast<uint8_t>(csr | kCsrEnable));
    setReg8(kDmaCsr[channel], static_cast<uint8_t>(csr | kCsrEnable | kCsrStart));
}

bool CPLX9056DMAHWControl::stopChannel(int channel) {
    setCommandStatusBits(channel, kCsrEnable);
    setCommandStatusBits(channel, static_cast<uint8_t>(kCsrStart | kCsrAbort));
    bool done = false;
    if (memoryRegisters()) {
        done = waitChannelDone(channel);
    } else {
        for (int i = 0; i < 1000 && !done; ++i) done = channelDone(channel);
    }
    setCommandStatusBits(channel, kCsrAbort);
    return done;
}

// No engine answers the memory words: the wait ends after dma_wait_ms.
bool CPLX9056DMAHWControl::waitChannelDone(int channel) {
    const long limit = platform::settings::getInt("dma_wait_ms");
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (channelDone(channel)) return true;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited >= limit) {
            std::printf("CPLX9056DMAHWControl: DMA channel %d not done after %ld ms, wait given up\n", channel, limit);
            std::fflush(stdout);
            return false;
        }
        Sleep(1);
    }
}

void CPLX9056DMAHWControl::enableDoneInterrupt(int channel, bool on) {
    uint32_t mode = reg32(kDmaMode[channel]);
    uint32_t channelBit = 1u << (18 + channel);
    if (on) {
        setChannelMode(channel, mode | kModeDoneInterrupt);
        changeIntcsr(channelBit | kIntcsrPciInterrupt, 0);
    } else {
        setChannelMode(channel, mode & ~kModeDoneInterrupt);
        changeIntcsr(0, channelBit);
    }
}

uint32_t CPLX9056DMAHWControl::readInterruptControl() { return reg32(kIntcsr); }
void CPLX9056DMAHWControl::clearInterruptControlBits(uint32_t mask) { changeIntcsr(0, mask); }
void CPLX9056DMAHWControl::setInterruptControlBits(uint32_t mask) { changeIntcsr(mask, 0); }

void CPLX9056DMAHWControl::setCommandStatusBits(int channel, uint8_t bits) {
    setReg8(kDmaCsr[channel], static_cast<uint8_t>(reg8(kDmaCsr[channel]) | bits));
}

bool CPLX9056DMAHWControl::channelDone(int channel) { return (reg8(kDmaCsr[channel]) & kCsrDone) != 0; }
void CPLX9056DMAHWControl::setChannelMode(int channel, uint32_t value) { setReg32(kDmaMode[channel], value); }
void CPLX9056DMAHWControl::setDualAddressHigh(int channel, uint32_t value) { setReg32(kDmaDac[channel], value); }

void CPLX9056DMAHWControl::setChannelPriority(bool channel0Present, bool rotating) {
    uint32_t priority = channel0Present && rotating ? 0 : channel0Present ? kArbChannel0First : kArbChannel1First;
    setReg32(kDmaArb, (reg32(kDmaArb) & ~kArbPriorityMask) | priority);
}

// ---- the control ----

CPLX9056DMAControl::CPLX9056DMAControl(int channel)
    : mChannel(channel == 1 ? 1 : 0), mRoutine(mChannel == 0 ? &channelRoutine<0> : &channelRoutine<1>) {}

CPLX9056DMAControl::~CPLX9056DMAControl() = default;

bool CPLX9056DMAControl::init() {
    if (mReady.load(std::memory_order_acquire)) return true;
    if (!gControlSetUp.load(std::memory_order_acquire)) {
        if (!mHW.DMAHWControlSetup()) return false;
        gControlSetUp.store(true, std::memory_order_release);
    }
    mHW.setupChannel(mChannel);
    mReady.store(true, std::memory_order_release);
    return true;
}

void CPLX9056DMAControl::forgetHardware() {
    mReady.store(false);
    mBusy.store(false);
    CPLX9056DMAHWControl::forgetBridge();
}

bool CPLX9056DMAControl::DMAstart(DMABlock first) {
    if (!first) {
        std::printf("CPLX9056DMAControl::DMAstart(): No DMA enabled\n");
        return false;
    }
    if (mRoutine) mHW.enableDoneInterrupt(mChannel, true);
    uint32_t address;
    std::memcpy(&address, first, sizeof address);
    mHW.startChain(mChannel, address);
    return true;
}

bool CPLX9056DMAControl::stopDMA() {
    mHW.stopChannel(mChannel);
    return false;
}

DMABlock CPLX9056DMAControl::allocDescriptor() {
    auto* block = static_cast<unsigned char*>(hw::dmaAlloc(kBlockBytes));
    if (!block) return nullptr;
    uint32_t fifth = hw::busAddress(block + 4);
    uint32_t aligned = (fifth + 15u) & ~15u;
    std::memcpy(block, &aligned, sizeof aligned);
    return block;
}

void CPLX9056DMAControl::freeDescriptor(DMABlock block) { hw::dmaFree(block); }

DMABlock CPLX9056DMAControl::fillDescriptor(DMABlock next, DMABlock block, uint32_t source, uint32_t destination,
                                            uint32_t count, bool localToPci, bool interrupt, bool endOfChain) {
    uint32_t* d = block ? hardwareDescriptor(block) : nullptr;
    if (!d) return nullptr;
    uint32_t nextAddress = 0;
    if (next) std::memcpy(&nextAddress, next, sizeof nextAddress);
    // Only host-to-board copies are made: the addresses keep their roles.
    d[0] = localToPci ? destination : source;
    d[1] = localToPci ? source : destination;
    d[2] = count;
    d[3] = (nextAddress & ~0xFu) | (localToPci ? 8u : 0u) | (interrupt ? 4u : 0u) | (endOfChain ? 2u : 0u) | 1u;
    return block;
}

void CPLX9056DMAControl::dumpDescriptor(char* buffer, size_t size, DMABlock block) {
    if (!buffer || size == 0) return;
    const uint32_t* d = block ? hardwareDescriptor(block) : nullptr;
    if (!d) {
        buffer[0] = '\0';
        return;
    }
    uint32_t address;
    std::memcpy(&address, block, sizeof address);
    std::snprintf(buffer, size, "0x%08x: 0x%08x->0x%08x, num:0x%08x  nxt:0x%08x\n", address, d[0], d[1], d[2], d[3]);
}

bool CPLX9056DMAControl::isRunning() {
    bool busy = !mHW.channelDone(mChannel);
    mBusy.store(busy, std::memory_order_relaxed);
    return busy;
}

bool CPLX9056DMAControl::setDoneCallback(DoneCallback callback, void* context) {
    std::lock_guard<std::mutex> g(completionLock());
    Completion& c = gCompletion[mChannel];
    if (c.callback) return false;
    c.context = context;
    c.hw = &mHW;
    c.callback = callback;
    return true;
}

void CPLX9056DMAControl::clearDoneCallback() {
    std::lock_guard<std::mutex> g(completionLock());
    gCompletion[mChannel] = Completion{};
}

CDMAControl::InterruptRoutine CPLX9056DMAControl::getInterruptRoutine() { return mRoutine; }

// ---- descriptors ----

namespace {

// Every change a chain is built from, on any list: counted after it is
// stored, so that a builder that reads the count reads the change with it.
std::atomic<uint64_t> gDescriptorChanges{0};

void descriptorChanged() { gDescriptorChanges.fetch_add(1, std::memory_order_release); }

}  // namespace

CDMADescriptor::CDMADescriptor(CDMAControl* control, List& all, CSemaphore& allLock, List& enabled,
                               CSemaphore& enabledLock)
    : mRecord(new Record) {
    mRecord->all = &all;
    mRecord->allLock = &allLock;
    mRecord->enabledList = &enabled;
    mRecord->enabledLock = &enabledLock;
    mRecord->control = control;
    mRecord->block = control ? control->allocDescriptor() : nullptr;
    CSyncGuard g(allLock, INFINITE);
    all.push_back(this);
}

CDMADescriptor::~CDMADescriptor() {
    setEnabled(false);
    {
        CSyncGuard g(*mRecord->allLock, INFINITE);
        List& all = *mRecord->all;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    if (mRecord->control) mRecord->control->freeDescriptor(mRecord->block);
    delete mRecord;
}

void CDMADescriptor::setPCIAddress(uint32_t address) {
    CSyncGuard g(*mRecord->allLock, INFINITE);
    mRecord->pciAddress.store(address, std::memory_order_relaxed);
    descriptorChanged();
}

void CDMADescriptor::setLocalAddress(uint32_t address) {
    CSyncGuard g(*mRecord->allLock, INFINITE);
    mRecord->localAddress.store(address, std::memory_order_relaxed);
    descriptorChanged();
}

void CDMADescriptor::setByteCount(uint32_t count) {
    CSyncGuard g(*mRecord->allLock, INFINITE);
    mRecord->byteCount.store(count & ~1u, std::memory_order_relaxed);
    descriptorChanged();
}

void CDMADescriptor::setEnabled(bool on) {
    {
        CSyncGuard g(*mRecord->allLock, INFINITE);
        mRecord->enabled.store(on, std::memory_order_relaxed);
    }
    CSyncGuard g(*mRecord->enabledLock, INFINITE);
    List& enabled = *mRecord->enabledList;
    if (on) {
        if (std::find(enabled.begin(), enabled.end(), this) == enabled.end()) enabled.push_back(this);
    } else {
        enabled.erase(std::remove(enabled.begin(), enabled.end(), this), enabled.end());
    }
    descriptorChanged();
}

DMABlock CDMADescriptor::buildChain(List& enabled, CSemaphore& enabledLock) {
    CSyncGuard g(enabledLock, INFINITE);
    return chainOf(enabled);
}

DMABlock CDMADescriptor::buildChain(List& enabled, CSemaphore& enabledLock, ChainCache& cache) {
    CSyncGuard g(enabledLock, INFINITE);
    const uint64_t changes = gDescriptorChanges.load(std::memory_order_acquire);
    if (cache.built && cache.changes == changes) return cache.chain;
    cache.chain = chainOf(enabled);
    cache.changes = changes;
    cache.built = true;
    return cache.chain;
}

// Under the enabled list's lock.
DMABlock CDMADescriptor::chainOf(const List& enabled) {
    DMABlock chain = nullptr;
    bool endOfChain = true;
    for (auto it = enabled.rbegin(); it != enabled.rend(); ++it) {
        Record* r = (*it)->mRecord;
        uint32_t pci = r->pciAddress.load(std::memory_order_relaxed);
        uint32_t local = r->localAddress.load(std::memory_order_relaxed);
        uint32_t count = r->byteCount.load(std::memory_order_relaxed);
        if (pci == 0 || local == 0 || count == 0 || !r->control || !r->block) continue;
        DMABlock filled = r->control->fillDescriptor(chain, r->block, pci, local, count, false, false, endOfChain);
        if (!filled) continue;
        chain = filled;
        endOfChain = false;
    }
    return chain;
}

void CDMADescriptor::countTransfers(List& enabled, CSemaphore& enabledLock) {
    CSyncGuard g(enabledLock, INFINITE);
    for (CDMADescriptor* d : enabled) d->mRecord->transferCount.fetch_add(1, std::memory_order_relaxed);
}
