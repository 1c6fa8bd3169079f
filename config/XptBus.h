// The crosspoint interface: what every bus-like object (bus features, aux
// buses, keyers, backgrounds, the preview bus, the still-store buses) and
// every source object of the system configuration answers about the source
// it shows and the physical inputs that carry it. Readers (the crosspoint
// destination table, tally, bus linking) call it without knowing the kind.
//
// A crosspoint is also bound to a suite: its alias table (logical source
// numbers and names) and its source remapping (logical to physical). Panels
// and bus parameters hold logical sources 1 to 250; everything compared or
// sent towards the hardware is physical (1 to 146).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "emem/EMemReg.h"

class CPISetData;
class CSourceAliases;
class CSuiteSourceRemapping;
class CSystemConfig;

class CXptBus {
public:
    // The suite of a crosspoint built without one.
    static constexpr int kNoSuite = 2;

    // Suite 0 or 1 binds at once; 2 leaves the crosspoint unbound (and
    // silent) until setSourceAliasSuite.
    explicit CXptBus(int suite = kNoSuite);
    CXptBus(const CXptBus&) = delete;
    CXptBus& operator=(const CXptBus&) = delete;

    // The physical input that carries the video (side A) and the key
    // (side B) of the selected source.
    virtual uint16_t getVideoInput(CSystemConfig* config) = 0;
    virtual uint16_t getKeyInput(CSystemConfig* config) = 0;
    // The physical source numbers that tally counts for each side.
    virtual uint16_t getVideoSource() = 0;
    virtual uint16_t getKeySource() = 0;
    virtual void xptHook() {}
    // A source set handed over by the master bus of a link (mode 0 from a
    // panel set, 1 from internal selection and E-MEM recall). The base takes
    // none.
    virtual bool applyLinkedSourceSet(CPISetData setData, int mode);
    virtual ~CXptBus() = default;
    // The suite the crosspoint was bound to (2 none).
    int getXptSuite() const { return mXptSuite.load(std::memory_order_relaxed); }
    virtual void setXptSuite(int suite) { mXptSuite.store(suite, std::memory_order_relaxed); }

    // Binds to suite 0 or 1: its alias table and its remapping. Another
    // number is reported and keeps the tables bound before.
    void setSourceAliasSuite(int suite);
    // Logical to physical through the suite's remapping; 0 (no source) for
    // 0, above 250 and while unbound.
    uint32_t remapSource(uint16_t logical) const;
    // The first logical source that maps to the physical one; 136 when
    // none does or while unbound.
    uint16_t physicalToLogical(uint16_t physical) const;
    // The alias table's name of a logical source; empty while unbound.
    std::string getSourceName(uint16_t logical) const;
    // kPIDVideoAspect (0 to 2) of the source object behind the logical
    // source; 0 (follow the system) without a configuration.
    int16_t getSourceVideoAspect(uint16_t logical) const;
    // Whether the source has an aspect of its own (not 0) that is not the
    // system's (1 while the system aspect is not 0, else 2): it reaches a
    // bus through a converter of the suite.
    bool needsAspectConversion(uint16_t logical) const;

    CSourceAliases* getSourceAliases() const { return mpSourceAliases.load(std::memory_order_acquire); }
    CSuiteSourceRemapping* getSuiteSourceRemapping() const {
        return mpSuiteSourceRemapping.load(std::memory_order_acquire);
    }

    // The register the owner's register operations last recalled (none
    // once the owner sets it so).
    CEMemReg mLastRecalledRegister{0, 0};

private:
    // Bound on the thread that assigns suites, read by the scheduler and
    // the field task.
    std::atomic<CSourceAliases*> mpSourceAliases{nullptr};
    std::atomic<CSuiteSourceRemapping*> mpSuiteSourceRemapping{nullptr};
    std::atomic<int> mXptSuite;
};

// The masters whose linked sets this thread is handing on, innermost last.
// A bus already in the chain takes no further linked set, so a cyclic link
// configuration ends instead of recursing; the chain is bounded, and a set
// that would go deeper is not handed on.
class CLinkChainScope {
public:
    static constexpr int kMaxDepth = 16;

    // Enters the master unless the chain is full.
    explicit CLinkChainScope(const CXptBus* master);
    ~CLinkChainScope();
    CLinkChainScope(const CLinkChainScope&) = delete;
    CLinkChainScope& operator=(const CLinkChainScope&) = delete;

    bool entered() const { return mEntered; }
    static bool contains(const CXptBus* bus);

private:
    bool mEntered;
};

namespace xptbus {

// Physical source "none".
constexpr uint16_t kNoSource = 136;
// Logical sources run 1 to 250.
constexpr uint16_t kMaxLogicalSource = 250;

}  // namespace xptbus

// The physical source last sent to machine control by the active
// machine-control bus; machine-select events that carry source 0 use it.
extern std::atomic<uint16_t> gMachineControlSource;
