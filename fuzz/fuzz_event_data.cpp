// CpiEventData: streamIn of any bytes, and a stable round trip of what it read;
// what it read goes to a master E-MEM's event entry.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/ProjectedTimeline.h"
#include "tests/emem/ProjectionSupport.h"
#include "fuzz/PanelDataFuzz.h"
#include "nv/PIEventData.h"

namespace {

// Built once: a master takes a while to build. It has a current register
// and a keyframed level, so the keyframe events reach their handler.
CFrFeatureMasterEMem& master()
{
    static CFrFeatureMasterEMem* const instance = [] {
        auto* m = new CFrFeatureMasterEMem(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        m->getMasterRegisterParam().set(0);
        m->getDiskLoad().set(0);
        CEMemTimelineLevel& level = m->getMasterTimelineLevel();
        level.getCurRegParam().set(0);
        if (CMasterTimeline* timeline = level.getMasterTimeline())
            projectKeyframes(*timeline, {{0.0f, false}, {2.0f, false}, {4.0f, false}});
        return m;
    }();
    return *instance;
}

// A keyframe event must never leave a time that is not finite.
void checkFinite(CFrFeatureMasterEMem& m)
{
    CMasterTimeline* timeline = m.getMasterTimelineLevel().getMasterTimeline();
    if (timeline == nullptr) return;
    if (!std::isfinite(timeline->getTimeCursor()) || !std::isfinite(timeline->getEditCursor())) std::abort();
    for (uint32_t n = 1; n <= timeline->getKeyframeCount(); ++n)
        if (!std::isfinite(timeline->getKeyframeTime(n))) std::abort();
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
    checkFinite(m);
    return 0;
}
