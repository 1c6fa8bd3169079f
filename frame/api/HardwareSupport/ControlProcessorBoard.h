// The controller (CPU) board in slot 1: the frame's Ethernet interface, its
// own FPGAs (sync generator, two half-M/E FPGAs, the image store's RAM
// store and input), the crosspoint map, the one-shot load of the image
// store's operating system and the board's console pages.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/runtime/MonitorCallback.h"
#include "platform/win32.h"

class CPharLapEthernet;
class CMenuTree;
class CControlProcessorBoard;

// The frame's side of the board, which lives above the hardware: its
// Ethernet interface and the board's console pages. The frame installs it
// when it is made, before the chassis makes the board.
class CCpuBoardFrameLinks {
public:
    virtual ~CCpuBoardFrameLinks() = default;
    // The frame's interface "FrameEthernet" (network 0), configured.
    virtual CPharLapEthernet* createEthernet() = 0;
    virtual void addConsolePages(CControlProcessorBoard& board, CMenuTree& tree) = 0;
    // Deletes what createEthernet made.
    virtual void deleteEthernet(CPharLapEthernet* ethernet) = 0;
};

// The CPU board's switches: stateless, any number may exist.
class CCpuBoardSwitchServices {
public:
    // S1 to S8: the low byte of the boot switch and frame type register.
    uint16_t readBootSwitch() const;
};

class CControlProcessorBoard : public CFrameBoard {
public:
    // The create function of the "Controller" rows: the NV configuration
    // storage first, then the board with the FPGA set of its identifier and
    // version (none for an identity without one).
    static CVirtualBoard* create(const CBoardLocation& location, const CBoardTypeInfo* row);
    // The controller identity register's high and low bytes.
    static uint16_t readControllerId();
    static uint8_t readControllerVersion();
    // Without links the board makes no Ethernet interface and adds no pages.
    static void installFrameLinks(CCpuBoardFrameLinks* links);

    // Makes the frame's Ethernet interface, the one place it is made.
    explicit CControlProcessorBoard(const CBoardLocation& location);
    ~CControlProcessorBoard() override;

    // The boot switch latched and shown, the board's FPGAs, the interrupt
    // register cleared, the crosspoint map, the half-M/E resets, the image
    // store's loader, the indicator and LEDs cleared, the console pages.
    void postInitialization() override;
    // Also the crosspoint map's transfer.
    void disableBoardUpdates() override;
    void enableBoardUpdates() override;
    // Kept, and handed to the half-M/E FPGAs and the image store input (not
    // to the board's FPGAs).
    void setVideoStandard(const CReferenceStatus& standard) override;
    // The standard-definition or the high-definition names by the standard.
    const char* const* getFPGAFileNameTable() const override;

    CPharLapEthernet* getEthernet() const { return mEthernet; }
    // The callbacks of the pages "XptMap", "I2C", "Load OS/App", "Disk
    // Status" and "Interrupts", in that order.
    static constexpr int kNumMenuCallbacks = 5;
    CMenuCallback* menuCallbacks() { return mMenuCallbacks; }

    // The image store's operating system: its file, whether it loaded, and
    // the loader's end for the program's orderly stop (false, after the
    // report, when a load still runs after the time: it is left running).
    static const char* imageStoreFileName();
    static bool imageStoreLoaded();
    // The file's full path from the chassis; false with the bare name when
    // the chassis cannot give it.
    bool imageStorePath(std::string& path) const;
    // Plays the file into the image store's RAM store and records the
    // result in the loaded flag; loads take turns.
    static bool loadImageStore(const std::string& path);
    static bool stopImageStoreLoader(DWORD timeoutMs);
    // Test hook, as at a restart: the loader stops (within the time) and is
    // forgotten with its result, so the next start makes a new one. False,
    // leaving it, when it still runs.
    static bool forgetImageStoreLoader(DWORD timeoutMs);
    // The program's option: false, the board's start leaves the image store
    // unloaded and starts no "LoadImageStore" task (the update program).
    // Set before the control processor starts.
    static bool sImageStoreLoad;

private:
    void startImageStoreLoader();

    CPharLapEthernet* mEthernet = nullptr;
    CMenuCallback mMenuCallbacks[kNumMenuCallbacks];
    bool mPagesAdded = false;
    static std::atomic<CCpuBoardFrameLinks*> sLinks;
};

// The CPU board's interrupt register, and its clearing (writes 0; answers
// the address, which the HAL is handed).
uint32_t interruptRegisterAddress();
uint32_t clearInterruptRegister();

// The processor's memory: the size found and the nominal size of its
// range (0x8000000 for both when no range holds RAM).
uint32_t probeMemorySize(uint32_t& nominal);
