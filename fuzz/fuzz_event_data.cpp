// CpiEventData: streamIn of any bytes, and a stable round trip of what it read;
// what it read goes to a master E-MEM's event entry.
#include <atomic>
#include <memory>
#include <thread>

#include "emem/FrFeatureMasterEMem.h"
#include "fuzz/PanelDataFuzz.h"
#include "nv/PIEventData.h"

namespace {

// Built once: a master takes a while to build.
CFrFeatureMasterEMem& master()
{
    static CFrFeatureMasterEMem* const instance =
        new CFrFeatureMasterEMem(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPanelData<CpiEventData>(data, size, [] { return new CpiEventData(); });
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(exact.get(), data, size);
    CpiEventData event;
    event.streamIn(exact.get(), static_cast<uint32_t>(size));
    // A command that waits for fields gets them from this thread while the
    // event runs on its own.
    CFrFeatureMasterEMem& m = master();
    std::atomic<bool> done{false};
    std::thread command([&] {
        m.enjoyEvent(&event);
        done = true;
    });
    while (!done.load()) {
        m.DoEMem();
        std::this_thread::yield();
    }
    command.join();
    return 0;
}
