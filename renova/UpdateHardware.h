// What the update program hands the shared chassis classes before its
// frame is made: no PCI bridge behind the DMA registers, no remap of the
// reference's standard, the M/E timing IO set up before the second IO, the
// Ethernet addresses printed, and its own CPU service items.
#pragma once

void installUpdateHardware();
