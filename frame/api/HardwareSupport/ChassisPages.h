// The chassis's console pages: the frame status, the power-supply table,
// the boot-switch help, the branches the boards and other subsystems fill
// ("CPU", "ME" with its slot branches, "SS", "Fan Board") and the "Debug"
// tools (GPI and tally output tests, message-report switches, thread
// timing, router trace switches, connection dumps, image and DMA listings,
// the DMA switch, the feature tests).
#pragma once

#include <cstdint>

class CConsoleIO;
class CMenuTree;

// What the Debug pages use of the application above the hardware; the
// frame installs it. Without it those pages do nothing.
class CChassisPageLinks {
public:
    virtual ~CChassisPageLinks() = default;
    // "Feature Tests" and "DumpRDP/CPLInfo".
    virtual bool featureTests(CConsoleIO* console) = 0;
    virtual bool dumpConnections(CConsoleIO* console) = 0;
    // The router controller's trace flag word; false when there is no
    // controller.
    virtual bool getRouterTraceFlags(uint32_t& flags) = 0;
    virtual void setRouterTraceFlags(uint32_t flags) = 0;
    // What "Router Control" prints without a controller, line end included.
    virtual const char* routerUnavailableText() { return "Router controller unavailable\n"; }
    // Whether "Show DMA info" starts with the image transfers' timings (a
    // program that gathers none answers false).
    virtual bool transferTimings() { return true; }
    // What "CPU" > "Interrupts" prints in place of the interrupt handlers'
    // activity, line end included; null: the activity.
    virtual const char* interruptsText() { return nullptr; }
};

namespace chassispages {

void installLinks(CChassisPageLinks* links);
// The installed links, or null.
CChassisPageLinks* links();

// Adds the entries to the tree, in their order; a branch the tree already
// has is filled, not made again. The chassis adds them to the program's
// tree when it is made.
void addPages(CMenuTree& tree);

// The wait between the GPI and tally tests' steps (milliseconds); null
// restores the real wait. Tests step the outputs without the real pacing.
typedef void (*StepWait)(uint32_t ms);
void setStepWait(StepWait wait);

// The "TimeThreads" sort mode: 0 none, 1 time utilisation, 2 priority.
int threadSortMode();
void setThreadSortMode(int mode);

}  // namespace chassispages
