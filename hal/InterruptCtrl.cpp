/*
 * Routes one shared PCI interrupt to six sources by means of a table of masks and a program-wide
 * block of atomics. The interrupt-level routine only looks for pending bits and asks for the
 * service thread, where dispatch() runs the handlers with their sources masked and then turns the
 * handled enables back on. CPU board sources are masked and acknowledged through the register
 * block, DMA sources through the installed bridge. setBridge() has to come before a controller is
 * constructed for that constructor to set the bridge up, and init() supplies the block address
 * without which register accesses do nothing.
 */
#include "hal/InterruptCtrl.h"

#include <atomic>
#include <cstdio>

#include "platform/hwio.h"
#include "platform/interrupts.h"

namespace {

// A source belongs to one side. A non-zero cpuMask means the CPU board's registers and channel -1;
// a zero one means the bridge bits and a DMA channel. handle() and enableSource() choose their
// path by this.
struct Source {
    const char* name;
    uint16_t cpuMask;        // enable and pending bits on the CPU board
    uint32_t bridgeEnable;   // INTCSR enable bit
    uint32_t bridgeActive;   // INTCSR active bit
    int channel;             // DMA channel of a bridge source
    bool ownAcknowledge;     // the handler acknowledges its own device
};

// Indexed by kSerial to kDma1, so the rows must keep the order of those constants.
const Source kSources[CInterruptCtrl::kNumSources] = {
    {"Serial", 0x01FE, 0, 0, -1, true},
    {"VBI", 0x0001, 0, 0, -1, false},
    {"Power Fail", 0x0200, 0, 0, -1, false},
    {"XPT Over Temp", 0x0400, 0, 0, -1, false},
    {"DMA 0 Completion", 0, 0x40000, 0x200000, 0, false},
    {"DMA 1 Completion", 0, 0x80000, 0x400000, 1, false},
};
// The union of the table's CPU masks: 0x0001 | 0x01FE | 0x0200 | 0x0400. A CPU source added to the
// table needs its bits here too, or cpuPending() drops them.
constexpr uint16_t kCpuSourceBits = 0x07FF;
constexpr uint32_t kBridgeActiveBits = 0x200000 | 0x400000;
constexpr uint16_t kSetupValue = 0x01FE;
// The dispatcher's order of the CPU board's sources.
constexpr int kCpuOrder[] = {1, 0, 2, 3};

// Offsets in the CPU board's interrupt register block.
constexpr uint32_t kSetupRegister = 0, kEnableRegister = 2, kStatusRegister = 4;

// Atomic members because the interrupt routine, the service thread and the callers' threads use
// them without a lock. The block address and the handlers outlast a controller object; its
// destructor clears only the attachment and the two displayed values.
struct State {
    std::atomic<uint32_t> block{0};
    std::atomic<CInterruptCtrl::Handler> handlers[CInterruptCtrl::kNumSources] = {};
    std::atomic<uint32_t> runCounts[CInterruptCtrl::kNumSources] = {};
    std::atomic<uint32_t> skipCounts[CInterruptCtrl::kNumSources] = {};
    std::atomic<uint32_t> isrRuns{0};
    std::atomic<uint32_t> istRuns{0};
    std::atomic<int> attachedIrq{0};
    std::atomic<int> shownPriority{0};
    std::atomic<ETS_INTERRUPT_HANDLE> attachment{nullptr};
    std::atomic<IInterruptBridge*> bridge{nullptr};
    std::atomic<bool> bridgeSetUp{false};
};

State& state() {
    static State* s = new State();  // lives for the program: the service thread reads it to the end
    return *s;
}

bool internal(int source) { return source >= 0 && source < CInterruptCtrl::kNumSources; }

// Reads 0 until init() has stored a block address, so no CPU source counts as pending before that.
uint16_t readRegister(uint32_t offset) {
    const uint32_t block = state().block.load(std::memory_order_acquire);
    return block ? hw::read16(block + offset) : 0;
}

void writeRegister(uint32_t offset, uint16_t value) {
    const uint32_t block = state().block.load(std::memory_order_acquire);
    if (block) hw::write16(block + offset, value);
}

// Enable-register changes from any thread cannot split a dispatch's.
uint16_t changeEnables(uint16_t set, uint16_t clear) {
    // No interrupt may come between the read and the write, or a change made there would be
    // overwritten with the old value. Restoring the previous flag keeps interrupts off for a
    // caller that already had them off.
    const int was = EtsSetInterruptFlag(0);
    const uint16_t value = static_cast<uint16_t>((readRegister(kEnableRegister) & ~clear) | set);
    writeRegister(kEnableRegister, value);
    EtsSetInterruptFlag(was);
    return value;
}

IInterruptBridge* bridge() { return state().bridge.load(std::memory_order_acquire); }

// A register that does not answer (no board at the address, a bridge whose
// window moved) reads all ones: nothing of it is pending, or the dispatch
// would take every source as pending for ever.
uint16_t cpuPending() {
    const uint16_t status = readRegister(kStatusRegister);
    // Bits outside the six sources are dropped: a status of 0x0801 leaves 0x0001.
    return status == 0xFFFF ? 0 : static_cast<uint16_t>(status & kCpuSourceBits);
}

uint32_t bridgePending(IInterruptBridge* b) {
    const uint32_t intcsr = b ? b->readInterruptControl() : 0;
    return intcsr == 0xFFFFFFFFu ? 0 : intcsr & kBridgeActiveBits;
}

void handle(int source) {
    State& s = state();
    const Source& src = kSources[source];
    IInterruptBridge* b = bridge();
    // The source is disabled before its handler runs and is enabled again only when dispatch() has
    // finished its passes.
    if (src.cpuMask)
        writeRegister(kEnableRegister, static_cast<uint16_t>(readRegister(kEnableRegister) & ~src.cpuMask));
    else if (b)
        b->clearInterruptControlBits(src.bridgeEnable);
    if (CInterruptCtrl::Handler h = s.handlers[source].load(std::memory_order_acquire)) {
        h();
        s.runCounts[source].fetch_add(1, std::memory_order_relaxed);
    } else {
        // With no handler the interrupt is only counted; the acknowledgement below still follows,
        // except for a source that acknowledges its own device.
        s.skipCounts[source].fetch_add(1, std::memory_order_relaxed);
    }
    if (src.ownAcknowledge) return;
    // The pending bits are write-1-to-clear: the source's own bits alone,
    // so that a source raised meanwhile stays pending.
    if (src.cpuMask)
        writeRegister(kStatusRegister, src.cpuMask);
    else if (b)
        b->clearChannelInterrupt(src.channel);
}

}  // namespace

void CInterruptCtrl::setBridge(IInterruptBridge* b) { state().bridge.store(b, std::memory_order_release); }

CInterruptCtrl::CInterruptCtrl() {
    State& s = state();
    for (int i = 0; i < kNumSources; ++i) {
        s.runCounts[i] = 0;
        s.skipCounts[i] = 0;
    }
    s.attachedIrq = 0;
    s.isrRuns = 0;
    s.istRuns = 0;
    s.shownPriority = 0;
    IInterruptBridge* b = bridge();
    // The bridge is tested first, so a controller made while none is installed does not use up the
    // one setup; a later controller can still do it.
    if (b && !s.bridgeSetUp.exchange(true)) b->setUp();
}

CInterruptCtrl::~CInterruptCtrl() {
    State& s = state();
    // The exchange takes the handle out in one step, so it is released once at most. It is
    // forgotten even when the release fails.
    if (ETS_INTERRUPT_HANDLE h = s.attachment.exchange(nullptr)) {
        if (!ReleaseInterruptVector(h)) std::printf("ERROR: ReleaseInterruptVector() failed\n");
    }
    s.attachedIrq = 0;
    s.shownPriority = 0;
}

int CInterruptCtrl::init(uint32_t registerBlock) {
    // Stored before attaching: attach() writes the setup register through this address, and the
    // interrupt routine needs it for the status as soon as the vector is live.
    state().block.store(registerBlock, std::memory_order_release);
    return attach();
}

int CInterruptCtrl::attach() {
    State& s = state();
    for (int i = 0; i < kNumSources; ++i) writeRegister(kSetupRegister, kSetupValue);
    // A repeated call has rewritten the setup register by now but keeps the existing attachment.
    if (s.attachment.load()) return 0;  // one vector for the program
    const int irq = getIrq(kVbi);
    ETS_INTERRUPT_HANDLE h = AttachInterruptVectorEx(&serviceThreadRoutine, nullptr, kIstPriority, ETS_BUS_PCI, 0, irq,
                                                     TRUE, TRUE, &interruptLevelRoutine);
    if (!h) {
        std::printf("ERROR: Attach to Interrupt Vector Failed for IRQ %d\n", irq);
        return -1;
    }
    s.attachment = h;
    s.attachedIrq = irq;
    s.shownPriority = kShownIstPriority;
    return 0;
}

uint16_t CInterruptCtrl::getIrq(int source) const { return internal(source) ? kIrq : 0; }

int CInterruptCtrl::SetIntHandler(int source, Handler handler) {
    // Only the six sources have table entries: a PIC line of its own has
    // none to mask or acknowledge by.
    if (!internal(source)) return -1;
    State& s = state();
    const Source& src = kSources[source];
    // Discards what was pending before the handler arrived, by writing ones to the source's bits.
    // A DMA source has mask 0, so nothing is cleared for it.
    writeRegister(kStatusRegister, src.cpuMask);
    int result = 0;
    Handler expected = nullptr;
    // Succeeds only on an empty slot. Otherwise expected receives the handler already installed,
    // which the message then prints; removeIntHandler() has to empty the slot before another
    // handler fits.
    if (s.handlers[source].compare_exchange_strong(expected, handler)) {
        EtsPicEnable(kIrq, TRUE);
    } else {
        std::printf("ERROR: Attempt to replace %s ISR 0x%08x with 0x%08x\n", src.name,
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(expected)),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(handler)));
        result = -1;
    }
    // Reached after a refusal too, so the kept handler's source is enabled. For a DMA source the
    // mask is 0 and the register keeps its value; its interrupt is switched on in the bridge by
    // enableSource().
    const uint16_t enables = changeEnables(src.cpuMask, 0);
    std::printf("SetIntHandler(%d): enables(@0x%.8X) = 0x%.4X\n", source,
                static_cast<unsigned>(s.block.load() + kEnableRegister), static_cast<unsigned>(enables));
    return result;
}

int CInterruptCtrl::removeIntHandler(int source) {
    if (!internal(source)) return -1;
    const int was = EtsSetInterruptFlag(0);
    // The slot is emptied before the enable goes off, so an interrupt taken in between counts as
    // skipped and does not call the removed handler.
    state().handlers[source].store(nullptr, std::memory_order_release);
    EtsSetInterruptFlag(was);
    changeEnables(0, kSources[source].cpuMask);
    return 0;
}

// Only checks the number and touches no register.
int CInterruptCtrl::maskSource(int source) { return internal(source) ? 0 : -1; }

int CInterruptCtrl::endOfInterrupt(int source) { return internal(source) ? 0 : -1; }

int CInterruptCtrl::enableSource(int source) {
    if (!internal(source)) return -1;
    const Source& src = kSources[source];
    // A channel number marks a DMA source, whose enable is in the bridge; CPU board sources have
    // -1 and use the enable register.
    if (src.channel >= 0) {
        if (IInterruptBridge* b = bridge()) b->enableChannelInterrupt(src.channel, true);
    } else {
        changeEnables(src.cpuMask, 0);
    }
    EtsPicEnable(kIrq, TRUE);
    return 0;
}

int CInterruptCtrl::disableSource(int source) {
    if (!internal(source)) return -1;
    const Source& src = kSources[source];
    if (src.channel >= 0) {
        if (IInterruptBridge* b = bridge()) b->enableChannelInterrupt(src.channel, false);
    } else {
        changeEnables(0, src.cpuMask);
    }
    EtsPicEnable(kIrq, FALSE);
    return 0;
}

int CInterruptCtrl::interruptLevelRoutine(void*) {
    state().isrRuns.fetch_add(1, std::memory_order_relaxed);
    // The line is shared, so an interrupt that none of the six sources explains is passed on. The
    // bridge is read only when no CPU board source is pending.
    return cpuPending() || bridgePending(bridge()) ? ETS_ISR_CALL_IST : ETS_ISR_PASS_ON;
}

int CInterruptCtrl::serviceThreadRoutine(void*) {
    state().istRuns.fetch_add(1, std::memory_order_relaxed);
    return dispatch() ? TRUE : FALSE;
}

bool CInterruptCtrl::dispatch() {
    uint16_t cpuHandled = 0;
    uint32_t bridgeHandled = 0;
    IInterruptBridge* b = bridge();
    // Passes repeat until one finds nothing, so a source raised while another is handled is served
    // before the enables return. With a status of 0x0003 the VBI runs first, then Serial, because
    // 0x0003 & 0x01FE is 0x0002; cpuHandled becomes 0x01FF.
    for (;;) {
        bool any = false;
        const uint16_t status = cpuPending();
        if (status) {
            for (int source : kCpuOrder) {
                if (!(status & kSources[source].cpuMask)) continue;
                handle(source);
                cpuHandled |= kSources[source].cpuMask;
                any = true;
            }
        }
        const uint32_t intcsr = bridgePending(b);
        if (intcsr) {
            for (int source = kDma0; source <= kDma1; ++source) {
                if (!(intcsr & kSources[source].bridgeActive)) continue;
                handle(source);
                bridgeHandled |= kSources[source].bridgeEnable;
                any = true;
            }
        }
        if (!any) break;
    }
    // One write enables the handled sources together, and the OR leaves the other enables as they
    // are.
    if (cpuHandled) writeRegister(kEnableRegister, static_cast<uint16_t>(readRegister(kEnableRegister) | cpuHandled));
    if (bridgeHandled && b) b->setInterruptControlBits(bridgeHandled);
    return cpuHandled != 0 || bridgeHandled != 0;
}

// The caller starts with index 0 and repeats until it gets -1. Indexes 2 to 7 show sources 0 to 5,
// and 8 ends the page. Without a buffer the index does not move.
void CInterruptCtrl::getActivityLine(int& index, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    const State& s = state();
    if (index == 0) {
        std::snprintf(buffer, size, "IRQ: %d,              ist priority: %d\n", s.attachedIrq.load(),
                      s.shownPriority.load());
        ++index;
    } else if (index == 1) {
        std::snprintf(buffer, size, "isrRunCount: %8ld,   istRunCount: %8ld\n", static_cast<long>(s.isrRuns.load()),
                      static_cast<long>(s.istRuns.load()));
        ++index;
    } else if (index >= 2 && index < kActivityLines) {
        const int source = index - 2;
        std::snprintf(buffer, size, "   runCount: %8ld, skipCount: %8ld    %s\n",
                      static_cast<long>(s.runCounts[source].load()), static_cast<long>(s.skipCounts[source].load()),
                      kSources[source].name);
        ++index;
    } else {
        index = -1;
    }
}

CInterruptCtrl::Handler CInterruptCtrl::handlerOf(int source) {
    return internal(source) ? state().handlers[source].load() : nullptr;
}
uint32_t CInterruptCtrl::runCount(int source) { return internal(source) ? state().runCounts[source].load() : 0; }
uint32_t CInterruptCtrl::skipCount(int source) { return internal(source) ? state().skipCounts[source].load() : 0; }
bool CInterruptCtrl::isAttached() { return state().attachment.load() != nullptr; }
const char* CInterruptCtrl::sourceName(int source) { return internal(source) ? kSources[source].name : ""; }
