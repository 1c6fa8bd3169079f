#include "frame/api/HardwareSupport/ControlProcessorBoard.h"

#include "frame/CpuBoardMenu.h"
#include "frame/IPConfig.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "platform/hwio.h"

uint32_t interruptRegisterAddress() { return cpuboard::kInterrupt; }

uint32_t clearInterruptRegister() {
    hw::write16(cpuboard::kInterrupt, 0);
    return cpuboard::kInterrupt;
}

CControlProcessorBoard& CControlProcessorBoard::instance() {
    static CControlProcessorBoard* board = new CControlProcessorBoard();  // lives for the program
    return *board;
}

CControlProcessorBoard::CControlProcessorBoard() { createEthernet(); }

CControlProcessorBoard::~CControlProcessorBoard() = default;

void CControlProcessorBoard::createEthernet() {
    if (mEthernet) return;
    mEthernet.reset(new CPharLapEthernet(0, "FrameEthernet"));
    mEthernet->configureInterface();
}

void CControlProcessorBoard::start(CMenuTree& tree) {
    if (mStarted) return;
    mStarted = true;
    clearInterruptRegister();
    cpuBoardMenu(*this, tree);
}
