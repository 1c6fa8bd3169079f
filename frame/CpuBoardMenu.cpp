#include "frame/CpuBoardMenu.h"

#include "frame/IPConfigMenu.h"
#include "frame/network/IPConfig.h"
#include "frame/runtime/MenuTree.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"

namespace {
enum { kDiskStatusCallback = 3, kInterruptsCallback = 4 };
}  // namespace

void cpuBoardMenu(CControlProcessorBoard& board, CMenuTree& tree) {
    uint32_t branch = tree.findSubMenu("CPU");
    if (branch == 0) branch = tree.findSubMenu("Debug");
    if (branch == 0) return;
    addIPConfigMenu(tree, branch);
    CMenuCallback* callbacks = board.menuCallbacks();
    tree.addMenuItem(branch, "", "Disk Status", &callbacks[kDiskStatusCallback], diskStatusPage, 0);
    tree.addMenuItem(branch, "", "Interrupts", &callbacks[kInterruptsCallback], interruptsPage, 0);
}

namespace {

class CFrameCpuBoardLinks : public CCpuBoardFrameLinks {
public:
    CPharLapEthernet* createEthernet() override {
        CPharLapEthernet* ethernet = new CPharLapEthernet(0, "FrameEthernet");
        ethernet->configureInterface();
        return ethernet;
    }
    void addConsolePages(CControlProcessorBoard& board, CMenuTree& tree) override { cpuBoardMenu(board, tree); }
    void deleteEthernet(CPharLapEthernet* ethernet) override { delete ethernet; }
};

}  // namespace

void installCpuBoardLinks() {
    static CFrameCpuBoardLinks links;
    CControlProcessorBoard::installFrameLinks(&links);
}
