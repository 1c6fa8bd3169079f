// CpiEventData: streamIn of any bytes, and a stable round trip of what it read;
// what it read goes to a master E-MEM's event entry.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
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

// The events' own thread, started once: a thread per input cost more than
// most events. Never destroyed: its thread waits for the next event until
// the process ends.
class EventThread {
public:
    EventThread() { std::thread([this] { serve(); }).detach(); }

    // The event, run there. A command that waits for fields gets them from
    // this thread: once the event has not ended within a millisecond, one
    // after the other until it ends, as a field task would give them without
    // the time between. One that needs none ends without any: fields given
    // from the start held the event up on the master's locks for some forty
    // of them.
    void run(CFrFeatureMasterEMem& m, CpiEventData& event)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mEvent = &event;
        mChanged.notify_all();
        if (mChanged.wait_for(lock, std::chrono::milliseconds(1), [this] { return mEvent == nullptr; })) return;
        while (mEvent != nullptr) {
            lock.unlock();
            m.DoEMem();
            std::this_thread::yield();
            lock.lock();
        }
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mChanged.wait(lock, [this] { return mEvent != nullptr; });
            CpiEventData* event = mEvent;
            lock.unlock();
            master().enjoyEvent(event);
            lock.lock();
            mEvent = nullptr;
            mChanged.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    CpiEventData* mEvent = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPanelData<CpiEventData>(data, size, [] { return new CpiEventData(); });
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(exact.get(), data, size);
    CpiEventData event;
    event.streamIn(exact.get(), static_cast<uint32_t>(size));
    CFrFeatureMasterEMem& m = master();
    static EventThread* const events = new EventThread();
    events->run(m, event);
    // The field after the event, which takes up what it left.
    m.DoEMem();
    checkFinite(m);
    return 0;
}
