// The control-processor (CPU) board: the frame's own Ethernet interface and
// the board's console pages. No FPGA, crosspoint map or image store loader
// of the board is simulated, so its start-up is the part that the frame's
// network and console rely on.
#pragma once

#include <atomic>

#include "frame/runtime/MonitorCallback.h"

class CPharLapEthernet;
class CMenuTree;
class CControlProcessorBoard;

// The frame's side of the board, which lives above the hardware: its
// Ethernet interface and the board's console pages. The frame installs it
// when it is made, before the chassis starts the board.
class CCpuBoardFrameLinks {
public:
    virtual ~CCpuBoardFrameLinks() = default;
    // The frame's interface "FrameEthernet" (network 0), configured.
    virtual CPharLapEthernet* createEthernet() = 0;
    virtual void addConsolePages(CControlProcessorBoard& board, CMenuTree& tree) = 0;
};

class CControlProcessorBoard {
public:
    // The board of the program, made on first call; it lives for the
    // program, as its Ethernet interface and its console pages do.
    static CControlProcessorBoard& instance();
    // Without links the board makes no Ethernet interface and adds no pages.
    static void installFrameLinks(CCpuBoardFrameLinks* links);

    // The board's start-up, once per program: clears the CPU board's
    // interrupt register and adds the board's console pages to the tree.
    void start(CMenuTree& tree);

    // The frame's interface "FrameEthernet" (network 0), configured once
    // from the stored or the factory-default settings. The result is not
    // checked here: the frame's network start looks at the device itself.
    void createEthernet();
    CPharLapEthernet* getEthernet() const { return mEthernet; }

    // The callbacks of the pages "XptMap", "I2C", "Load OS/App", "Disk
    // Status" and "Interrupts", in that order.
    static constexpr int kNumMenuCallbacks = 5;
    CMenuCallback* menuCallbacks() { return mMenuCallbacks; }

    CControlProcessorBoard(const CControlProcessorBoard&) = delete;
    CControlProcessorBoard& operator=(const CControlProcessorBoard&) = delete;

private:
    CControlProcessorBoard();
    ~CControlProcessorBoard();

    CPharLapEthernet* mEthernet = nullptr;  // lives for the program, as the board does
    static std::atomic<CCpuBoardFrameLinks*> sLinks;
    CMenuCallback mMenuCallbacks[kNumMenuCallbacks];
    bool mStarted = false;
};

// The CPU board's address of its interrupt register, and its clearing
// (writes 0; answers the address, which the HAL is handed).
uint32_t interruptRegisterAddress();
uint32_t clearInterruptRegister();
