// Any console lines into the machine pool's page (and through it the
// machines' pages), a machine's page and a panel manager's page (and
// through it its mappers' pages), with their flag pages: the lines of the
// input, split at line ends, typed one by one. The pages end when the lines
// run out; the only state they may change is the manager's and the
// mappers' one flag and the machines' eight trace flags.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/QuietReports.h"
#include "fuzz/TempDrive.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "machinecontrol/panel/MachineControlMapper.h"

namespace {

struct Script {
    std::vector<std::string> lines;
    size_t next = 0;
    static bool print(const char*, uintptr_t) { return true; }
    static bool read(const char*, char* buffer, size_t size, uintptr_t context) {
        auto* s = reinterpret_cast<Script*>(context);
        if (s->next >= s->lines.size() || size == 0) return false;
        const std::string& line = s->lines[s->next++];
        const size_t n = line.size() < size - 1 ? line.size() : size - 1;
        line.copy(buffer, n);
        buffer[n] = '\0';
        return true;
    }
};

CSysResourceMgr& root() {
    static CSysResourceMgr* r = [] {
        makeTempDrive("machine-console");
        quietReports();
        quietConsoleLines();
        return new CSysResourceMgr();
    }();
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSysResourceMgr& r = root();
    Script script;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            script.lines.push_back(line);
            line.clear();
        } else {
            line.push_back(char(data[i]));
        }
    }
    script.lines.push_back(line);
    CMenuTree tree;
    CConsoleIO io(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&script), 0, &tree);
    CFrFeatureSrcMachinePool& pool = *r.getSrcMachinePool();
    pool.runFeatureTests(io);
    pool.getMachine(1 + size % CFrFeatureSrcMachinePool::kNumMachines)->runFeatureTests(io);
    CMachineControlPanelManager& manager = *r.getSuiteComm(0)->getPanelManager(0);
    manager.runFeatureTests(io);
    if (manager.getDebugFlags() > 1u) std::abort();
    for (uint16_t n = 1; n <= CMachineControlPanelManager::kNumMappers; ++n)
        if (manager.getMapper(n)->getDisplayFlags() > 1u) std::abort();
    for (uint16_t m = 1; m <= CFrFeatureSrcMachinePool::kNumMachines; ++m)
        if (pool.getMachine(m)->getTraceFlags() > 0xFFu) std::abort();
    return 0;
}
