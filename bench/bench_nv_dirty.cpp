// One cycle of the background save's poll over the whole tree: every E-MEM
// and E-DPM register of both masters, both working buffers and the source
// memories asked whether they changed, with nothing changed. The NVDirty
// task runs it every 5000 ms; budget 2 % of that (100 ms).
#include <benchmark/benchmark.h>

#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "stillstore/FileOpsManager.h"

namespace {

void BM_NVDirtyCycle(benchmark::State& state) {
    CSysResourceMgr root;
    CFileOpsManager* files = root.getFileOpsManager();
    if (files == nullptr) {
        state.SkipWithError("no file operations manager in the tree");
        return;
    }
    for (auto _ : state) {
        files->updateNVFlags();
    }
}
BENCHMARK(BM_NVDirtyCycle)->Unit(benchmark::kMillisecond);

}  // namespace
