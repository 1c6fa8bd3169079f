// The image-transfer DMA: the control interface, its implementation on the
// PCI bridge's DMA channels, the bridge's register layer and the software
// descriptors from whose enabled list the per-field chain is built.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CSemaphore;

// A descriptor block: 36 bytes from the bus masters' arena whose first word
// holds the bus address of the 16-byte-aligned hardware descriptor inside it.
using DMABlock = void*;

class CDMAControl {
public:
    using DoneCallback = void (*)(void* context);
    using InterruptRoutine = void (*)();

    virtual ~CDMAControl() = default;
    virtual bool init() { return true; }
    virtual bool DMAstart(DMABlock) { return false; }
    virtual bool stopDMA() { return false; }
    virtual DMABlock allocDescriptor() { return nullptr; }
    virtual void freeDescriptor(DMABlock) {}
    virtual DMABlock fillDescriptor(DMABlock /*next*/, DMABlock /*block*/, uint32_t /*source*/,
                                    uint32_t /*destination*/, uint32_t /*count*/, bool /*localToPci*/,
                                    bool /*interrupt*/, bool /*endOfChain*/) {
        return nullptr;
    }
    virtual void dumpDescriptor(char* /*buffer*/, size_t /*size*/, DMABlock) {}
    virtual bool isRunning() { return false; }
    virtual bool setDoneCallback(DoneCallback, void*) { return false; }
    virtual void clearDoneCallback() {}
    virtual InterruptRoutine getInterruptRoutine() { return nullptr; }
    virtual int getInterruptSource() { return 0; }
    // Test hook, as at a restart: the channel is not ready and the bridge
    // not set up.
    virtual void forgetHardware() {}
};

// The bridge's local configuration registers; no state of its own beyond
// where the bridge's registers are, found once.
class CPLX9056DMAHWControl {
public:
    static constexpr uint16_t kVendor = 0x10B5;
    static constexpr uint16_t kDevice = 0x19E6;
    static constexpr uint32_t kIntcsr = 0x68;
    static constexpr uint32_t kChannelMode = 0x00020149;

    // Once: setupPLX; later calls answer true at once. A failed attempt
    // reports once until an attempt succeeds.
    bool DMAHWControlSetup();
    bool setupPLX();
    void setupChannel(int channel);
    void startChain(int channel, uint32_t descriptorAddress);
    bool stopChannel(int channel);
    void enableDoneInterrupt(int channel, bool on);
    uint32_t readInterruptControl();
    void clearInterruptControlBits(uint32_t mask);
    void setInterruptControlBits(uint32_t mask);
    void setCommandStatusBits(int channel, uint8_t bits);
    bool channelDone(int channel);
    void setChannelMode(int channel, uint32_t value);
    void setDualAddressHigh(int channel, uint32_t value);
    void setChannelPriority(bool channel0Present, bool rotating);

    // Waits up to dma_wait_ms for the channel's done bit; false, with its
    // report, when it never came.
    bool waitChannelDone(int channel);

    // Set by the update program before any set-up: the set-up looks for no
    // bridge (base 0xFFFFFFFF) and points the registers at words of the
    // program, so that nothing reaches the boards by DMA.
    static bool sNoBridge;
    static uint32_t registerBase();
    // A register as this layer reads it.
    static uint32_t registerValue(uint32_t offset);

    // Test hook: forget the bridge (the next set-up finds it again).
    static void forgetBridge();
};

class CPLX9056DMAControl : public CDMAControl {
public:
    explicit CPLX9056DMAControl(int channel);
    ~CPLX9056DMAControl() override;

    bool init() override;
    bool DMAstart(DMABlock first) override;
    bool stopDMA() override;
    DMABlock allocDescriptor() override;
    void freeDescriptor(DMABlock block) override;
    DMABlock fillDescriptor(DMABlock next, DMABlock block, uint32_t source, uint32_t destination, uint32_t count,
                            bool localToPci, bool interrupt, bool endOfChain) override;
    void dumpDescriptor(char* buffer, size_t size, DMABlock block) override;
    bool isRunning() override;
    bool setDoneCallback(DoneCallback callback, void* context) override;
    void clearDoneCallback() override;
    InterruptRoutine getInterruptRoutine() override;
    int getInterruptSource() override { return 4 + mChannel; }

    int getChannel() const { return mChannel; }
    void forgetHardware() override;

private:
    std::atomic<bool> mBusy{false};
    int mChannel;
    InterruptRoutine mRoutine;
    std::atomic<bool> mReady{false};
    CPLX9056DMAHWControl mHW;
};

// A software descriptor: what one block of host RAM should reach on the
// local bus, and whether it is in the enabled list.
class CDMADescriptor {
public:
    using List = std::vector<CDMADescriptor*>;

    // Allocates its block from the control and joins the list of all.
    CDMADescriptor(CDMAControl* control, List& all, CSemaphore& allLock, List& enabled, CSemaphore& enabledLock);
    ~CDMADescriptor();
    CDMADescriptor(const CDMADescriptor&) = delete;
    CDMADescriptor& operator=(const CDMADescriptor&) = delete;

    void setPCIAddress(uint32_t address);
    void setLocalAddress(uint32_t address);
    // Rounded down to even.
    void setByteCount(uint32_t count);
    uint32_t getPCIAddress() const { return mRecord->pciAddress.load(std::memory_order_relaxed); }
    uint32_t getLocalAddress() const { return mRecord->localAddress.load(std::memory_order_relaxed); }
    uint32_t getByteCount() const { return mRecord->byteCount.load(std::memory_order_relaxed); }
    uint32_t getTransferCount() const { return mRecord->transferCount.load(std::memory_order_relaxed); }
    bool isEnabled() const { return mRecord->enabled.load(std::memory_order_relaxed); }
    DMABlock getBlock() const { return mRecord->block; }
    // On: appended to the enabled list unless there already; off: removed.
    void setEnabled(bool on);

    // The chain of the enabled list's valid descriptors in enabling order,
    // the last one ending it; its first block, or null.
    static DMABlock buildChain(List& enabled, CSemaphore& enabledLock);
    // The same chain, kept by its caller from one field to the next: the
    // blocks are written again only after a descriptor changed (an address,
    // a count, an enabling or a descriptor gone), nothing else writes them.
    struct ChainCache {
        bool built = false;
        uint64_t changes = 0;
        DMABlock chain = nullptr;
    };
    static DMABlock buildChain(List& enabled, CSemaphore& enabledLock, ChainCache& cache);
    static void countTransfers(List& enabled, CSemaphore& enabledLock);

private:
    struct Record {
        List* all;
        CSemaphore* allLock;
        List* enabledList;
        CSemaphore* enabledLock;
        CDMAControl* control;
        std::atomic<bool> enabled{false};
        std::atomic<uint32_t> pciAddress{0};
        std::atomic<uint32_t> localAddress{0};
        std::atomic<uint32_t> byteCount{0};
        std::atomic<uint32_t> transferCount{0};
        DMABlock block = nullptr;
    };
    static DMABlock chainOf(const List& enabled);
    Record* mRecord;
};
