// The E-MEM memory accounting: an object count per register-parameter
// family, the E-MEM space left on the heap and in the keyframe record
// pools, whether a number of further keyframes fits, and the warnings to
// the panels and the log when the space runs low. One set of statistics for
// the program, under "MemoryCheckMutex".
//
// Heap and pool figures are computed in 64 bits and saturate: the free heap
// of a large machine passes 4 GiB, and 32-bit sums would wrap to a small
// figure and report the memory gone.
#pragma once

#include <cstddef>
#include <cstdint>

class CFrFeatureSysState;
class CParamPercent;

// The keyframe record pools: records allocated and records free (allocated
// and not in use) of Rkf, kfN and Pkf.
struct CEMemPoolFigures {
    enum ePool : uint8_t { kRkf, kKfN, kPkf, kPoolCount };
    uint32_t mAllocated[kPoolCount] = {0, 0, 0};
    uint32_t mFree[kPoolCount] = {0, 0, 0};
};

class CMemoryCheck {
public:
    // The system state's memory check, publishing the ratio of available to
    // total space through memAvail (kPIDMemAvail) when one is given. It is
    // the program's one memory check while it lives.
    explicit CMemoryCheck(CFrFeatureSysState* sysState, CParamPercent* memAvail = nullptr);
    ~CMemoryCheck();
    CMemoryCheck(const CMemoryCheck&) = delete;
    CMemoryCheck& operator=(const CMemoryCheck&) = delete;

    // Once the tree is built: T from the counts, the total space from the
    // free heap less the reserve (0 below it), then checkLimits.
    void computeTotals();
    CFrFeatureSysState* getSysState() const { return mSysState; }

    // The register-parameter families. The first seventeen keep the names
    // under which the leaves have always counted.
    enum eCounter : uint8_t {
        kShort104B,    // signed 16-bit register parameter, first form
        kFloat124A,    // interpolated float (Float)
        kFloat120A,    // interpolated float (Percent)
        kFloat120B,    // interpolated float (SPercent)
        kFloat120D,    // interpolated float (Degree)
        kBoolLevel,    // bool of the register-parameter layer
        kUShortLevel,  // unsigned 16-bit register number
        kULongLevel,   // unsigned 32-bit of the cue data
        kFloatLevel,   // float of the master E-MEM and the levels
        kStringLevel,  // string register parameter (register names)
        kULongLinked,  // unsigned 32-bit register parameter
        kStringLinked, // string register parameter of machine control
        kUShort104B,   // unsigned 16-bit, first form
        kBool96,       // bool register parameter
        kFloat124B,    // interpolated float (ScreenUnit)
        kFloat124C,    // interpolated float (Revolution)
        kUShortStep,   // unsigned 16-bit, second form
        kFloatRanged,  // ranged float register parameter (Float)
        kFloatPercent, // float register parameter (Percent)
        kFloatIRE,     // float register parameter (IRE)
        kShortLinked,  // signed 16-bit with owner link
        kShortLevel,   // signed 16-bit with its own per-register array
        kIntrpIRE,     // interpolated float (IRE)
        kIntrpClock,   // interpolated float (Clock)
        kRotation,     // rotation of the transform engines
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
    static void countUShort104B(size_t size) { count(kUShort104B, size); }
    static void countBool96(size_t size) { count(kBool96, size); }

    static CStat get(eCounter counter);
    // The counter's name ("Short104B"); "" beyond the counters.
    static const char* name(eCounter counter);
    // Whether the family's objects take keyframe records (counted in T).
    static bool isKeyframed(eCounter counter);

    // The available E-MEM bytes: free heap plus the free pool records' bytes
    // less the reserve (0 below it); total receives the E-MEM total space.
    static uint64_t getAvailable(uint64_t& total);
    // Whether n further keyframes fit (n = 128 for a whole register), then
    // checkLimits.
    static bool canAllocate(uint32_t n);
    // The ratio of available to total space (0 to 1), with the status
    // messages and log lines of its band; published to kPIDMemAvail.
    static float checkLimits();
    // The space and pool lines on standard output.
    static void report();
    // The keyframe total T and the E-MEM total space (100,000,000 until
    // computeTotals).
    static uint64_t getKeyframeTotal();
    static uint64_t getTotalSpace();

    // Where the pools' figures come from (none: every figure 0).
    using PoolFiguresSource = CEMemPoolFigures (*)();
    static void setPoolFiguresSource(PoolFiguresSource source);

    static constexpr uint32_t kReservedBytes = 20000000;
    static constexpr uint32_t kInitialTotalSpace = 100000000;
    static constexpr uint32_t kBlockNeed = 256 * 60 + 256 * 60 + 256 * 40;
    static constexpr float kRunningOutLimit = 0.1f;
    static constexpr float kCriticalLimit = 0.05f;

    // The older names of the same figures, for their callers.
    static double availableFraction() { return checkLimits(); }
    static void printReport() { report(); }

private:
    CFrFeatureSysState* mSysState;
    CParamPercent* mMemAvail;
};
