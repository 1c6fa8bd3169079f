#include "frame/api/HardwareSupport/ControlProcessorBoard.h"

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

std::atomic<CCpuBoardFrameLinks*> CControlProcessorBoard::sLinks{nullptr};

void CControlProcessorBoard::installFrameLinks(CCpuBoardFrameLinks* links) { sLinks.store(links); }

CControlProcessorBoard::CControlProcessorBoard() { createEthernet(); }

CControlProcessorBoard::~CControlProcessorBoard() = default;

void CControlProcessorBoard::createEthernet() {
    CCpuBoardFrameLinks* links = sLinks.load();
    if (mEthernet || !links) return;
    mEthernet = links->createEthernet();
}

void CControlProcessorBoard::start(CMenuTree& tree) {
    if (mStarted) return;
    mStarted = true;
    clearInterruptRegister();
    createEthernet();
    if (CCpuBoardFrameLinks* links = sLinks.load()) links->addConsolePages(*this, tree);
}
