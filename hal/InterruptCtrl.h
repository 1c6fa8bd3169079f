// The interrupt controller: the CPU board's interrupt sources and the PCI
// bridge's two DMA-completion interrupts share one level-triggered PCI line.
// The controller attaches that line's vector, claims the interrupt when one
// of its sources is pending and dispatches each pending source to its
// handler on the platform's interrupt service thread. Its state is
// class-wide: one controller per program, a base of the frame's HAL.
#pragma once

#include <cstddef>
#include <cstdint>

// The bridge's interrupt registers, installed by the hardware side at
// start-up (none: the bridge sources read 0 and their writes go nowhere).
class IInterruptBridge {
public:
    virtual ~IInterruptBridge() = default;
    // Once, when the first controller is made.
    virtual void setUp() = 0;
    virtual uint32_t readInterruptControl() = 0;
    virtual void setInterruptControlBits(uint32_t bits) = 0;
    virtual void clearInterruptControlBits(uint32_t bits) = 0;
    // A channel's done interrupt on or off (mode and INTCSR).
    virtual void enableChannelInterrupt(int channel, bool on) = 0;
    // Clears a channel's done interrupt (its command/status bit 3).
    virtual void clearChannelInterrupt(int channel) = 0;
};

class CInterruptCtrl {
public:
    static constexpr int kNumSources = 6;
    static constexpr int kSerial = 0, kVbi = 1, kPowerFail = 2, kXptOverTemp = 3, kDma0 = 4, kDma1 = 5;
    static constexpr uint16_t kIrq = 9;
    static constexpr int kIstPriority = 0x4F;
    static constexpr int kShownIstPriority = 48;
    // Lines of the activity page: the line and priority, the two run
    // counts, one per source.
    static constexpr int kActivityLines = 2 + kNumSources;

    using Handler = void (*)();

    static void setBridge(IInterruptBridge* bridge);

    // Zeroes the counts and sets the bridge up (once per program).
    CInterruptCtrl();
    // Releases the attached vector.
    virtual ~CInterruptCtrl();

    // Keeps the address of the CPU board's interrupt register block and
    // attaches; 0, or -1 when the attachment failed.
    int init(uint32_t registerBlock);
    int attach();

    // Installs the handler of a source and enables it; -1 when the source
    // has one already (kept), or for a PIC line whose vector could not be
    // saved or set.
    static int SetIntHandler(int source, Handler handler);
    static int removeIntHandler(int source);
    // Only PIC lines (6 and up) are masked and ended here; the dispatcher
    // masks and acknowledges the sources 0 to 5 itself.
    static int maskSource(int source);
    static int endOfInterrupt(int source);
    static int enableSource(int source);
    static int disableSource(int source);
    // The PCI line of sources 0 to 5; 0 for others.
    virtual uint16_t getIrq(int source) const;

    // Writes the activity line of the index and advances it; past the last
    // line the text is empty and the index -1.
    static void getActivityLine(int& index, char* buffer, size_t size);

    // The interrupt-level routine: claims the interrupt when a source is
    // pending. The service-thread routine: runs the dispatcher.
    static int interruptLevelRoutine(void* context);
    static int serviceThreadRoutine(void* context);
    // Handles pending sources pass after pass until none is; true when one
    // was handled.
    static bool dispatch();

    static Handler handlerOf(int source);
    static uint32_t runCount(int source);
    static uint32_t skipCount(int source);
    static bool isAttached();
    static const char* sourceName(int source);
};
