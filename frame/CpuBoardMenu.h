// The console pages of the CPU board.
#pragma once

class CConsoleIO;
class CControlProcessorBoard;
class CMenuTree;

// The board's menu on "CPU", in this order: the board's memory pages, "IP
// Config", "XptMap", the FPGAs' submenus, "Load OS/App" (on the "RAMStore"
// FPGA's submenu), "I2C", "Disk Status", "Interrupts" and the board's update
// toggle. A submenu that is not there gets none of its items.
void cpuBoardMenu(CControlProcessorBoard& board, CMenuTree& tree);

// A program's own items on "CPU", between "I2C" and "Disk Status" (the
// update program's service items); none unless the program installs them
// before its frame is made.
using CpuServiceItems = void (*)(CMenuTree& tree, unsigned cpu);
void setCpuServiceItems(CpuServiceItems add);

// Installs the frame's side of the CPU board (its Ethernet interface and
// these pages); the frame does so when it is made.
void installCpuBoardLinks();

namespace cpuboardpages {
// The "XptMap" and "I2C" pages on a session, as their items run them.
bool xptMap(CConsoleIO* io);
bool i2c(CConsoleIO* io);
// The pages' selections (EEPROM, fan controller, power supply and the
// supply count) as at program start.
void resetSelections();
}  // namespace cpuboardpages
