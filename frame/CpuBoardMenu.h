// The console pages of the CPU board.
#pragma once

class CControlProcessorBoard;
class CMenuTree;

// Adds "IP Config", "Disk Status" and "Interrupts" under the board's "CPU"
// submenu, or under "Debug" while the tree has no "CPU" submenu (the
// board's generic and diagnostic items, which would make it, are not
// built); nothing when neither exists.
void cpuBoardMenu(CControlProcessorBoard& board, CMenuTree& tree);

// Installs the frame's side of the CPU board (its Ethernet interface and
// these pages); the frame does so when it is made.
void installCpuBoardLinks();
