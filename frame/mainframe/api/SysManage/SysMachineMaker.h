// The application's physical machines that machine control cannot build
// itself: the disk-recorder client of protocol 1.
#pragma once

// Installs the application's maker for every logical machine (once is
// enough; it keeps no state).
void installSysMachineMaker();
