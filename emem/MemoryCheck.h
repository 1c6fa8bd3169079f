// The E-MEM memory statistics: objects and bytes per counted class, added
// by the constructors of the register leaves under the memory-check mutex.
#pragma once

#include <cstddef>
#include <cstdint>

class CFrFeatureSysState;

class CMemoryCheck {
public:
    // The system state's memory check; the state holds it.
    explicit CMemoryCheck(CFrFeatureSysState* sysState) : mSysState(sysState) {}
    CMemoryCheck(const CMemoryCheck&) = delete;
    CMemoryCheck& operator=(const CMemoryCheck&) = delete;

    // Totals what the counters hold, the objects counted while the tree
    // was built; run once at the end of construction.
    void totalConstruction();
    // The totals of the last totalConstruction (0 before).
    uint32_t getConstructedObjects() const { return mConstructedObjects; }
    uint64_t getConstructedBytes() const { return mConstructedBytes; }
    CFrFeatureSysState* getSysState() const { return mSysState; }

    enum eCounter : uint8_t {
        kShort104B,
        kFloat124A,
        kFloat120A,
        kFloat120B,
        kFloat120D,
        kBoolLevel,
        kUShortLevel,
        kULongLevel,
        kFloatLevel,
        kStringLevel,
        kULongLinked,
        kStringLinked,
        kUShort104B,
        kBool96,
        // The screen-unit and revolution leaves (each with a detent step).
        kFloat124B,
        kFloat124C,
        // The UInt16 step leaf.
        kUShortStep,
        kCounterCount,
    };
    struct CStat {
        uint32_t mObjects = 0;
        uint64_t mBytes = 0;
    };

    // One object of the size.
    static void count(eCounter counter, size_t size);
    static void countShort104B(size_t size) { count(kShort104B, size); }
    static void countFloat124A(size_t size) { count(kFloat124A, size); }
    static void countFloat120A(size_t size) { count(kFloat120A, size); }
    static void countFloat120B(size_t size) { count(kFloat120B, size); }
    static void countFloat120D(size_t size) { count(kFloat120D, size); }
    // A 16-bit unsigned register parameter of the bus kind (104 bytes) and
    // a bool register parameter.
    static void countUShort104B(size_t size) { count(kUShort104B, size); }
    static void countBool96(size_t size) { count(kBool96, size); }

    static CStat get(eCounter counter);
    // The E-MEM space left: the free heap less the 20,000,000 bytes kept in
    // reserve (0 below that); total receives the heap's size. 64-bit: the
    // free figures of a large machine pass 4 GiB.
    static uint64_t getAvailable(uint64_t& total);
    // getAvailable as a fraction of the total (0 to 1; 1 when the total is
    // unknown): the system directory refuses connections below 0.05.
    static double availableFraction();
    // The space and usage lines on standard output.
    static void printReport();
    static constexpr uint32_t kReservedBytes = 20000000;
    // The counter's name ("Short104B"); "" beyond the counters.
    static const char* name(eCounter counter);

private:
    CFrFeatureSysState* mSysState;
    uint32_t mConstructedObjects = 0;
    uint64_t mConstructedBytes = 0;
};
