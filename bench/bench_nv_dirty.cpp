// One cycle of the background save's poll over the whole tree: the hubs'
// file queues asked, then every E-MEM and E-DPM register of both masters,
// the working buffers, source memories, profiles, source rules, system
// configuration and remote aux panels asked whether they changed, with
// nothing changed. The NVDirty task runs it every 5000 ms; budget 2 % of
// that (100 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "platform/settings.h"
#include "stillstore/FileOpsManager.h"

namespace {

void BM_NVDirtyCycle(benchmark::State& state) {
    // The NV file set exists only on a drive C.
    char tmpl[] = "/tmp/frame-bench-drive-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root || !platform::settings::set("drive_c", root)) {
        state.SkipWithError("no drive C");
        return;
    }
    {
        CSysResourceMgr tree;
        CFileOpsManager* files = tree.getFileOpsManager();
        if (files == nullptr || files->getSlot(1).owner == 0) {
            state.SkipWithError("no NV file set in the tree");
        } else {
            for (auto _ : state) {
                files->updateNVFlags();
            }
            // The questions reach the master: one as the poll asks it.
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeNVDirtyQuery;
            msg.mTargetDID = CDeviceID(files->getSlot(6).owner);
            msg.mResolveTarget = 1;
            msg.mRouteLocal = 1;
            msg.mArg[1] = 5;
            const uint32_t result = tree.deliver(msg);
            if (result != kIOCSuccess) state.SkipWithError(("the poll does not reach the master: " + std::to_string(result)).c_str());
            // And the hubs' queues read empty, or no owner was asked.
            CFrameMsg queues;
            queues.mOpType = kIOCOpTypeOpActionCustom;
            queues.mCustomAction = 2;
            queues.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
            queues.mRouteLocal = 1;
            queues.mArg[0] = 0;
            const uint32_t asked = tree.deliver(queues);
            if (asked != kIOCSuccess || queues.mArg[0] == 0)
                state.SkipWithError(("the hubs' queues do not read empty: " + std::to_string(asked)).c_str());
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_NVDirtyCycle)->Unit(benchmark::kMillisecond);

}  // namespace
